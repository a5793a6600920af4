#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "bridge/jni11.h"
#include "cmdline/cmdline.h"
#include "tools/launchline/line/line.h"

// A value no option ever stores, so a field that changed from it was set.
#define UNSET_NUMBER INT32_MIN
#define UNSET_FRACTION -1.0f
#define CLASS_PATH_SO_FAR_TEXT "<class path so far>"

// A probe's own settings: each option is applied to a fresh one.
struct OptionProbe {
    JDK1_1InitArgs args;
    HeapOptions heap;
    LaunchSettings settings;
};

// Marks the field the row writes as not set.
static void unsetRowField(OptionProbe* probe, const LaunchOptionRow* row) {
    if (row->effect == OPTION_SETS_SIZE || row->effect == OPTION_SETS_FLAG)
        *rowNumberField(&probe->args, row) = UNSET_NUMBER;
    else if (row->effect == OPTION_SETS_HEAP_FRACTION)
        *rowFractionField(&probe->heap, row) = UNSET_FRACTION;
    else if (row->effect == OPTION_SETS_HEAP_EXPANSION)
        *rowExpansionField(&probe->heap, row) = UNSET_NUMBER;
}

// Option state in which every field reads as not set.
static void resetProbe(OptionProbe* probe, const char* classPath) {
    releasePropertyList(&probe->settings.properties);
    memset(&probe->args, 0, sizeof probe->args);
    memset(&probe->heap, 0, sizeof probe->heap);
    for (size_t index = 0; index < launchOptionRowCount; index++)
        unsetRowField(probe, &launchOptionRows[index]);
    probe->args.classpath = (char*)classPath;
    probe->settings.args = &probe->args;
    probe->settings.heap = &probe->heap;
}

// Bytes outside printable ASCII are shown as \xHH, so tabs and line ends
// inside a token can be seen. Backslashes stay as they are: Windows paths
// are full of them.
static void printVisible(FILE* out, const char* text) {
    for (const unsigned char* at = (const unsigned char*)text; *at != '\0'; at++) {
        if (*at < 0x20 || *at >= 0x7f)
            fprintf(out, "\\x%02x", *at);
        else
            fputc(*at, out);
    }
}

static int printNumberChange(FILE* out, const char* name, int32_t value) {
    if (value == UNSET_NUMBER)
        return 0;
    fprintf(out, "      sets %s = %d\n", name, (int)value);
    return 1;
}

static int printFractionChange(FILE* out, const char* name, float value) {
    if (value == UNSET_FRACTION)
        return 0;
    fprintf(out, "      sets %s = %.9g\n", name, (double)value);
    return 1;
}

static int printClassPathChange(FILE* out, const char* classPath, const char* classPathBefore) {
    if (classPath == classPathBefore)
        return 0;
    fputs("      sets classpath = ", out);
    printVisible(out, classPath);
    fputc('\n', out);
    return 1;
}

static int printPropertyChanges(FILE* out, const PropertyList* properties) {
    for (int index = 0; index < properties->count; index++) {
        fputs("      adds property ", out);
        printVisible(out, properties->items[index]);
        fputc('\n', out);
    }
    return properties->count;
}

// What the option of the row changed in the probe state; returns how many
// fields.
static int printChanges(FILE* out, const LaunchOptionRow* row, OptionProbe* probe,
                        const char* classPathBefore) {
    switch (row->effect) {
    case OPTION_REPLACES_CLASS_PATH:
    case OPTION_PREPENDS_CLASS_PATH:
        return printClassPathChange(out, probe->args.classpath, classPathBefore);
    case OPTION_ADDS_PROPERTY:
    case OPTION_ADDS_FIXED_PROPERTY:
        return printPropertyChanges(out, &probe->settings.properties);
    case OPTION_SETS_SIZE:
    case OPTION_SETS_FLAG:
        return printNumberChange(out, row->settingName, *rowNumberField(&probe->args, row));
    case OPTION_SETS_HEAP_FRACTION:
        return printFractionChange(out, row->settingName, *rowFractionField(&probe->heap, row));
    case OPTION_SETS_HEAP_EXPANSION:
        return printNumberChange(out, row->settingName, *rowExpansionField(&probe->heap, row));
    case OPTION_ASKS_FOR_HELP:
        return 0;
    }
    return 0;
}

// A size too large for 32 bits is told apart from a malformed one.
static void describeDroppedValue(FILE* out, const LaunchOptionRow* row, const char* option) {
    int takesSize = row->effect == OPTION_SETS_SIZE || row->effect == OPTION_SETS_HEAP_EXPANSION;
    int32_t value;
    if (takesSize && readSizeValue(option + 1 + strlen(row->word), &value) == SIZE_TOO_LARGE)
        fputs("      value does not fit in 32 bits: dropped: too large, nothing set\n", out);
    else
        fputs("      value malformed or out of range: dropped, nothing set\n", out);
}

static void describeOption(FILE* out, char** option, char** last, OptionProbe* probe) {
    fputs("  ", out);
    printVisible(out, *option);
    if (last != option) {
        fputc(' ', out);
        printVisible(out, *last);
    }
    fputc('\n', out);
    const LaunchOptionRow* row = findLaunchOption(*option + 1);
    if (printChanges(out, row, probe, CLASS_PATH_SO_FAR_TEXT) == 0)
        describeDroppedValue(out, row, *option);
}

// Why the launcher stops at this option. The parser has already shown its
// own message, except for a help word, which it answers silently.
static void reportRejectedOption(FILE* out, const char* option) {
    if (out != nullptr) {
        fputs("  ", out);
        printVisible(out, option);
        fputs("\n      rejected: the launcher stops here\n", out);
    }
    if (isHelpWord(option + 1))
        fprintf(stderr,
                "%s: %s asks for help: the launcher would end with status 1 and show "
                "nothing\n",
                LAUNCHLINE_TOOL_NAME, option);
}

// Applies each option on its own to a fresh probe state, so what each one
// sets can be seen. Returns -1 where the parser would stop the launch.
static int explainOptions(FILE* out, char** entries) {
    if (out != nullptr)
        fputs("options:\n", out);
    OptionProbe probe = {};
    char** entry = entries;
    int result = 0;
    for (; *entry != nullptr && (*entry)[0] == '-'; entry++) {
        resetProbe(&probe, CLASS_PATH_SO_FAR_TEXT);
        char** option = entry;
        if (applyLaunchOption(&entry, &probe.settings) != 0) {
            reportRejectedOption(out, *option);
            result = -1;
            break;
        }
        if (out != nullptr)
            describeOption(out, option, entry, &probe);
    }
    if (result == 0 && out != nullptr && entry == entries)
        fputs("  none\n", out);
    releasePropertyList(&probe.settings.properties);
    return result;
}

static void printClassName(FILE* out, const char* dotted) {
    fputs("class: ", out);
    printVisible(out, dotted);
    fputs(" (looked up as ", out);
    for (const char* at = dotted; *at != '\0'; at++) {
        char slashed[2] = {*at == '.' ? '/' : *at, '\0'};
        printVisible(out, slashed);
    }
    fputs(")\n", out);
}

static void printList(FILE* out, const char* title, int count, char** items) {
    fprintf(out, "%s: %d\n", title, count);
    for (int index = 0; index < count; index++) {
        fprintf(out, "  %d: ", index + 1);
        printVisible(out, items[index]);
        fputc('\n', out);
    }
}

static void printOutcome(FILE* out, const OptionProbe* probe, char** cursor, int count) {
    fputs("class path: ", out);
    printVisible(out, probe->args.classpath);
    fputc('\n', out);
    printList(out, "properties from the options", probe->settings.properties.count,
              probe->settings.properties.items);
    printClassName(out, *cursor);
    printList(out, "arguments", count - 1, cursor + 1);
}

static size_t countEmbeddedFilesWords(const char* text) {
    size_t count = 0;
    for (const char* at = strstr(text, EMBEDDED_FILES_WORD); at != nullptr;
         at = strstr(at + strlen(EMBEDDED_FILES_WORD), EMBEDDED_FILES_WORD))
        count++;
    return count;
}

// The token with each %~files as the placeholder, in a new text; the token
// itself when it has none or memory runs out.
static char* withEmbeddedFilesPlaceholder(char* token) {
    size_t count = countEmbeddedFilesWords(token);
    size_t wordLength = strlen(EMBEDDED_FILES_WORD);
    size_t placeholderLength = strlen(EMBEDDED_FILES_PLACEHOLDER_TEXT);
    char* expanded =
        count == 0 ? nullptr
                   : (char*)malloc(strlen(token) + 1 + count * (placeholderLength - wordLength));
    if (expanded == nullptr)
        return token;
    char* out = expanded;
    for (const char* at = token; *at != '\0';) {
        if (strncmp(at, EMBEDDED_FILES_WORD, wordLength) == 0) {
            memcpy(out, EMBEDDED_FILES_PLACEHOLDER_TEXT, placeholderLength);
            out += placeholderLength;
            at += wordLength;
        } else {
            *out++ = *at++;
        }
    }
    *out = '\0';
    return expanded;
}

// A single file's launcher replaces %~files before anything else reads
// the tokens; the explanation shows the folder as a placeholder.
static void explainEmbeddedFilesWord(int count, char** entries, FILE* out) {
    int holdsWord = 0;
    for (int index = 0; index < count; index++) {
        char* expanded = withEmbeddedFilesPlaceholder(entries[index]);
        if (expanded == entries[index])
            continue;
        holdsWord = 1;
        free(entries[index]);
        entries[index] = expanded;
    }
    if (holdsWord && out != nullptr)
        fputs(EMBEDDED_FILES_WORD ": the folder the single file's embedded files are written "
                                  "to, shown as " EMBEDDED_FILES_PLACEHOLDER_TEXT "\n",
              out);
}

// The tokens as the launcher sees them once the words are replaced: the
// directory and the program's arguments stand as placeholders, and the
// parse below runs as for a start without arguments.
static void expandForExplanation(int* count, char*** entries, FILE* out) {
    if (!lineUsesWords(*count, *entries))
        return;
    static char argumentsPlaceholder[] = ARGUMENTS_PLACEHOLDER_TEXT;
    char* placeholderTexts[] = {argumentsPlaceholder, nullptr};
    ProcessArguments placeholders = {1, placeholderTexts, nullptr};
    ArgumentVector shown = {*count, *entries, nullptr};
    expandLaunchWords(&shown, &placeholders, OWN_DIRECTORY_PLACEHOLDER_TEXT);
    if (out != nullptr)
        printList(out, "tokens after expansion", shown.count, shown.entries);

    char* noTexts[] = {nullptr};
    ProcessArguments none = {0, noTexts, nullptr};
    ArgumentVector parsed = {*count, *entries, nullptr};
    expandLaunchWords(&parsed, &none, OWN_DIRECTORY_PLACEHOLDER_TEXT);
    *count = parsed.count;
    *entries = parsed.entries;
}

int explainLine(const char* line, FILE* out) {
    int count;
    char** entries;
    splitCommandLine(line, &count, &entries);
    if (out != nullptr)
        printList(out, "tokens", count, entries);
    explainEmbeddedFilesWord(count, entries, out);
    expandForExplanation(&count, &entries, out);
    // The launcher looks for a help word before it parses anything.
    if (hasLeadingHelpWord(count, entries)) {
        fprintf(stderr,
                "%s: the line asks for help: the launcher would end with status 1 and "
                "show nothing\n",
                LAUNCHLINE_TOOL_NAME);
        return -1;
    }
    if (explainOptions(out, entries) != 0)
        return -1;

    // The whole parse once more, as the launcher runs it, for the outcome.
    OptionProbe whole = {};
    resetProbe(&whole, RUNTIME_CLASS_PATH_TEXT);
    char** cursor = entries;
    int result = parseLaunchOptions(&count, &cursor, &whole.settings);
    if (result == 0 && *cursor == nullptr) {
        fprintf(stderr,
                "%s: no class name after the options: the launcher would end with "
                "status 1 and show nothing\n",
                LAUNCHLINE_TOOL_NAME);
        result = -1;
    }
    if (result == 0 && out != nullptr)
        printOutcome(out, &whole, cursor, count);
    releasePropertyList(&whole.settings.properties);
    return result;
}
