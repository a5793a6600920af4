#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "tools/launchline/line/line.h"

// A value no option ever stores, so a field that changed from it was set.
#define UNSET_NUMBER INT32_MIN
#define UNSET_FRACTION -1.0f
#define CLASS_PATH_SO_FAR_TEXT "<class path so far>"

struct NumberField {
    const char* name;
    size_t offset;
};

static const NumberField initArgsNumbers[] = {
    {"nativeStackSize", offsetof(JDK1_1InitArgs, nativeStackSize)},
    {"javaStackSize", offsetof(JDK1_1InitArgs, javaStackSize)},
    {"minHeapSize", offsetof(JDK1_1InitArgs, minHeapSize)},
    {"maxHeapSize", offsetof(JDK1_1InitArgs, maxHeapSize)},
    {"verifyMode", offsetof(JDK1_1InitArgs, verifyMode)},
    {"enableClassGC", offsetof(JDK1_1InitArgs, enableClassGC)},
    {"enableVerboseGC", offsetof(JDK1_1InitArgs, enableVerboseGC)},
    {"disableAsyncGC", offsetof(JDK1_1InitArgs, disableAsyncGC)},
    {"verbose", offsetof(JDK1_1InitArgs, verbose)},
};

static jint* numberIn(JDK1_1InitArgs* args, const NumberField& field) {
    return (jint*)((char*)args + field.offset);
}

// Option state in which every field reads as not set.
static void resetProbe(JDK1_1InitArgs* args, const char* classPath) {
    memset(args, 0, sizeof *args);
    for (const NumberField& field : initArgsNumbers)
        *numberIn(args, field) = UNSET_NUMBER;
    args->classpath = (char*)classPath;
    heapOptions.minf = UNSET_FRACTION;
    heapOptions.maxf = UNSET_FRACTION;
    heapOptions.mine = UNSET_NUMBER;
    heapOptions.maxe = UNSET_NUMBER;
    releasePropertyList();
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

// What one option changed in the probe state; returns how many fields.
static int printChanges(FILE* out, JDK1_1InitArgs* args, const char* classPathBefore) {
    int changes = 0;
    for (const NumberField& field : initArgsNumbers) {
        if (*numberIn(args, field) == UNSET_NUMBER)
            continue;
        fprintf(out, "      sets %s = %d\n", field.name, (int)*numberIn(args, field));
        changes++;
    }
    const float fractions[] = {heapOptions.minf, heapOptions.maxf};
    const char* fractionNames[] = {"minf", "maxf"};
    for (int index = 0; index < 2; index++) {
        if (fractions[index] == UNSET_FRACTION)
            continue;
        fprintf(out, "      sets heap %s = %.9g\n", fractionNames[index], (double)fractions[index]);
        changes++;
    }
    const int32_t expansions[] = {heapOptions.mine, heapOptions.maxe};
    const char* expansionNames[] = {"mine", "maxe"};
    for (int index = 0; index < 2; index++) {
        if (expansions[index] == UNSET_NUMBER)
            continue;
        fprintf(out, "      sets heap %s = %d\n", expansionNames[index], (int)expansions[index]);
        changes++;
    }
    if (args->classpath != classPathBefore) {
        fputs("      sets classpath = ", out);
        printVisible(out, args->classpath);
        fputc('\n', out);
        changes++;
    }
    for (int index = 0; index < propertyList.count; index++) {
        fputs("      adds property ", out);
        printVisible(out, propertyList.items[index]);
        fputc('\n', out);
        changes++;
    }
    return changes;
}

// The value text of an option the parser reads as a size, in the parser's
// order of rows; null for other options.
static const char* sizeValueOf(const char* option) {
    static const char* const nonSizes[] = {"D", "maxf", "minf"};
    static const char* const sizes[] = {"ss", "oss", "ms", "mx", "maxe", "mine"};
    const char* word = option + 1;
    for (const char* prefix : nonSizes)
        if (strncmp(word, prefix, strlen(prefix)) == 0)
            return NULL;
    for (const char* prefix : sizes)
        if (strncmp(word, prefix, strlen(prefix)) == 0)
            return word + strlen(prefix);
    return NULL;
}

static void describeDroppedValue(FILE* out, const char* option) {
    const char* size = sizeValueOf(option);
    int32_t value;
    if (size != NULL && readSizeValue(size, &value) == SIZE_TOO_LARGE)
        fputs("      value does not fit in 32 bits: dropped: too large, nothing set\n", out);
    else
        fputs("      value malformed or out of range: dropped, nothing set\n", out);
}

static void describeOption(FILE* out, char** option, char** last, JDK1_1InitArgs* probe) {
    fputs("  ", out);
    printVisible(out, *option);
    if (last != option) {
        fputc(' ', out);
        printVisible(out, *last);
    }
    fputc('\n', out);
    if (printChanges(out, probe, CLASS_PATH_SO_FAR_TEXT) == 0)
        describeDroppedValue(out, *option);
}

// Why the launcher stops at this option. The parser has already shown its
// own message, except for a help word, which it answers silently.
static void reportRejectedOption(FILE* out, const char* option) {
    if (out != NULL) {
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
    if (out != NULL)
        fputs("options:\n", out);
    JDK1_1InitArgs probe;
    char** entry = entries;
    for (; *entry != NULL && (*entry)[0] == '-'; entry++) {
        resetProbe(&probe, CLASS_PATH_SO_FAR_TEXT);
        char** option = entry;
        if (applyLaunchOption(&entry, &probe) != 0) {
            reportRejectedOption(out, *option);
            return -1;
        }
        if (out != NULL)
            describeOption(out, option, entry, &probe);
    }
    if (out != NULL && entry == entries)
        fputs("  none\n", out);
    return 0;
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

static void printOutcome(FILE* out, const JDK1_1InitArgs* args, char** cursor, int count) {
    fputs("class path: ", out);
    printVisible(out, args->classpath);
    fputc('\n', out);
    printList(out, "properties from the options", propertyList.count, propertyList.items);
    printClassName(out, *cursor);
    printList(out, "arguments", count - 1, cursor + 1);
}

static size_t countEmbeddedFilesWords(const char* text) {
    size_t count = 0;
    for (const char* at = strstr(text, EMBEDDED_FILES_WORD); at != NULL;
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
        count == 0 ? NULL
                   : (char*)malloc(strlen(token) + 1 + count * (placeholderLength - wordLength));
    if (expanded == NULL)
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
    if (holdsWord && out != NULL)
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
    char* placeholderTexts[] = {argumentsPlaceholder, NULL};
    ProcessArguments placeholders = {1, placeholderTexts, NULL};
    ArgumentVector shown = {*count, *entries, NULL};
    expandLaunchWords(&shown, &placeholders, OWN_DIRECTORY_PLACEHOLDER_TEXT);
    if (out != NULL)
        printList(out, "tokens after expansion", shown.count, shown.entries);

    char* noTexts[] = {NULL};
    ProcessArguments none = {0, noTexts, NULL};
    ArgumentVector parsed = {*count, *entries, NULL};
    expandLaunchWords(&parsed, &none, OWN_DIRECTORY_PLACEHOLDER_TEXT);
    *count = parsed.count;
    *entries = parsed.entries;
}

int explainLine(const char* line, FILE* out) {
    int count;
    char** entries;
    splitCommandLine(line, &count, &entries);
    if (out != NULL)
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
    JDK1_1InitArgs args;
    resetProbe(&args, RUNTIME_CLASS_PATH_TEXT);
    char** cursor = entries;
    if (parseLaunchOptions(&count, &cursor, &args) != 0)
        return -1;
    if (*cursor == NULL) {
        fprintf(stderr,
                "%s: no class name after the options: the launcher would end with "
                "status 1 and show nothing\n",
                LAUNCHLINE_TOOL_NAME);
        return -1;
    }
    if (out != NULL)
        printOutcome(out, &args, cursor, count);
    return 0;
}
