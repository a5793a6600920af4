// Any text in the embedded field, through what the launch sequence does
// with it before it needs a runtime: the split, the help check and the
// option parser over the resulting tokens.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bridge/jni11.h"
#include "cmdline/cmdline.h"
#include "common/common.h"
#include "tests/support/os_stand_in.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracked_allocations.h"

// The hook runs while allocations are tracked, so it keeps the text in
// storage of its own.
static int messageCount;
static char lastMessage[2 * LAUNCH_MESSAGE_SIZE];

static void keepMessage(const char*, const char* text) {
    messageCount++;
    snprintf(lastMessage, sizeof lastMessage, "%s", text);
}

// The tokens the field should give: maximal runs of bytes other than space.
static std::vector<std::string> referenceTokens(const std::string& text) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && text[start] == ' ')
            start++;
        size_t end = start;
        while (end < text.size() && text[end] != ' ')
            end++;
        if (end > start)
            tokens.push_back(text.substr(start, end - start));
        start = end;
    }
    return tokens;
}

static void checkSplit(const std::string& text, int count, char** entries) {
    std::vector<std::string> expected = referenceTokens(text);
    fuzzRequire(count == (int)expected.size(), "token count differs");
    for (int index = 0; index < count; index++)
        fuzzRequire(entries[index] != NULL && expected[(size_t)index] == entries[index],
                    "token differs");
    fuzzRequire(entries[count] == NULL, "no null entry after the tokens");
}

// The message a failed parse shows, cut as every launch message is cut.
static std::string cutMessage(const std::string& message) {
    return message.substr(0, LAUNCH_MESSAGE_SIZE - 1);
}

// A refused line names, in its one message, an option of the leading run
// of options; a help word ends the run with no message.
static void checkFailure(char** entries, int count) {
    for (int index = 0; index < count && entries[index][0] == '-'; index++) {
        const char* word = entries[index] + 1;
        int takesValue = strcmp(word, "cp") == 0 || strcmp(word, "classpath") == 0;
        if (takesValue && entries[index + 1] == NULL) {
            fuzzRequire(messageCount == 1 &&
                            lastMessage == cutMessage(std::string("No class path given for ") +
                                                      word + " option"),
                        "wrong message for a missing class path");
            return;
        }
        if (isHelpWord(word)) {
            fuzzRequire(messageCount == 0, "a help word showed a message");
            return;
        }
        if (messageCount == 1 && lastMessage == cutMessage(std::string("Illegal option: -") + word))
            return;
        if (takesValue)
            index++;
    }
    fuzzRequire(false, "refused without naming an option of the line");
}

// What the launch sequence parses into.
static HeapOptions heap;
static LaunchSettings settings;

static void checkParse(int count, char** entries, int result, int countAfter, char** cursor,
                       char** items) {
    if (result != 0) {
        checkFailure(entries, count);
        return;
    }
    fuzzRequire(messageCount == 0, "a successful parse showed a message");
    fuzzRequire(cursor >= entries && cursor <= entries + count, "cursor outside the vector");
    fuzzRequire(countAfter == count - (int)(cursor - entries),
                "count not lowered by what was taken");
    fuzzRequire(*cursor == NULL || (*cursor)[0] != '-', "stopped on an option");
    fuzzRequire(items == NULL || items[settings.properties.count] == NULL,
                "property list not terminated");
}

static void resetLaunchState(void) {
    heap = HeapOptions{};
    settings = LaunchSettings{NULL, &heap, PropertyList{0, 0, NULL}};
    messageCount = 0;
    lastMessage[0] = '\0';
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = leadingText(data, size);
    if (text.size() >= EMBEDDED_COMMAND_LINE_SIZE)
        return -1;
    memset(embeddedRecord.embeddedCommandLine, 0, EMBEDDED_COMMAND_LINE_SIZE);
    memcpy(embeddedRecord.embeddedCommandLine, text.data(), text.size());
    hostSetMessageBoxHook(keepMessage);
    resetLaunchState();

    int count;
    char** entries;
    startTrackingAllocations();
    splitEmbeddedCommandLine(&count, &entries);
    stopTrackingAllocations();
    checkSplit(text, count, entries);

    JDK1_1InitArgs args = {};
    int countAfter = count;
    char** cursor = entries;
    startTrackingAllocations();
    // The launch stops at the help check before parsing; the parser meets
    // the same lines anyway, since it must survive them too.
    hasLeadingHelpWord(count, entries);
    settings.args = &args;
    int result = parseLaunchOptions(&countAfter, &cursor, &settings);
    char** items = result == 0 ? finishPropertyList(&settings.properties) : NULL;
    stopTrackingAllocations();
    checkParse(count, entries, result, countAfter, cursor, items);

    releaseTrackedAllocations();
    resetLaunchState();
    return 0;
}
