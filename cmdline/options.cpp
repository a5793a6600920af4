/*
 * Turns the leading '-' tokens of a launch command into settings. parseLaunchOptions walks the
 * null-terminated token array; for each option, applyLaunchOption finds the first matching row of
 * launchOptionRows and applyRow acts on that row's effect, storing a number at the row's offset,
 * adding a property or changing the class path. Numbers outside the accepted range leave their
 * field as it was, while an unknown option, a missing class path value or a help word ends the
 * parse with -1.
 */
#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bridge/jni11.h"
#include "cmdline/cmdline.h"
#include "common/common.h"

#define CLASS_PATH_SEPARATOR LINE_CLASS_PATH_SEPARATOR
#define MINIMUM_STACK_OR_HEAP 1000

// strtol in 64 bits; whatever the width of long, a number beyond 64 bits
// reads as the nearest 64-bit one, which is out of 32-bit range either way.
static long long readDecimal(const char* text, const char** end) {
    // With no digits, strtoll returns 0 and leaves stop at text, so empty text reads as 0 with end
    // on the NUL.
    char* stop;
    long long value = strtoll(text, &stop, 10);
    *end = stop;
    return value;
}

// A value above the 32-bit range is too large to be a size; one below it
// is negative, which no option takes, and is kept at the lowest value.
static SizeReading fitSize(long long value, int32_t* size) {
    if (value > INT32_MAX)
        return SIZE_TOO_LARGE;
    *size = value < INT32_MIN ? INT32_MIN : (int32_t)value;
    return SIZE_READ;
}

// The suffix must be a single letter, so "64kb" is malformed. With factor 1024 the largest value
// let through is 2147483647 / 1024 = 2097151, giving 2147482624; 2097152 would reach 2^31. A value
// below the 32-bit range is raised to INT32_MIN before multiplying, and fitSize clamps the
// product.
static SizeReading scaleSize(long long value, const char* suffix, long long factor, int32_t* size) {
    if (suffix[1] != '\0')
        return SIZE_MALFORMED;
    // Checked before multiplying, so the product is never undefined.
    if (value > INT32_MAX / factor)
        return SIZE_TOO_LARGE;
    return fitSize(value < INT32_MIN ? INT32_MIN * factor : value * factor, size);
}

// Writes size only when it returns SIZE_READ. The character where the digits stop selects the
// unit: "64m" gives 64 * 0x100000 = 67108864.
SizeReading readSizeValue(const char* text, int32_t* size) {
    const char* end;
    long long value = readDecimal(text, &end);
    switch (*end) {
    case '\0':
        return fitSize(value, size);
    case 'k':
    case 'K':
        return scaleSize(value, end, 1024, size);
    case 'm':
    case 'M':
        return scaleSize(value, end, 0x100000, size);
    default:
        return SIZE_MALFORMED;
    }
}

// Malformed and too large both become -1, and a negative number comes back negative, so callers
// must test against a lower bound of zero or more.
int parseSizeValue(const char* text) {
    int32_t size;
    return readSizeValue(text, &size) == SIZE_READ ? size : -1;
}

static const char* skipDigits(const char* text) {
    while (isdigit((unsigned char)*text))
        text++;
    return text;
}

// Length of the longest decimal floating-point prefix (after white space):
// sign, digits, point, digits, exponent. Infinity, NaN and hexadecimal
// forms are not numbers here.
static size_t decimalNumberLength(const char* text) {
    const char* cursor = text;
    while (isspace((unsigned char)*cursor))
        cursor++;
    if (*cursor == '+' || *cursor == '-')
        cursor++;
    const char* digits = cursor;
    cursor = skipDigits(cursor);
    int sawDigits = cursor != digits;
    if (*cursor == '.') {
        const char* fraction = cursor + 1;
        const char* fractionEnd = skipDigits(fraction);
        sawDigits = sawDigits || fractionEnd != fraction;
        cursor = fractionEnd;
    }
    if (!sawDigits)
        return 0;
    // An exponent without digits is left off: "0.5e+" has length 3, for "0.5".
    if (*cursor == 'e' || *cursor == 'E') {
        const char* exponent = cursor + 1;
        if (*exponent == '+' || *exponent == '-')
            exponent++;
        if (isdigit((unsigned char)*exponent))
            cursor = skipDigits(exponent);
    }
    return (size_t)(cursor - text);
}

static float parseFraction(const char* text) {
    size_t length = decimalNumberLength(text);
    if (length == 0)
        return 0.0f;
    // strtod gets only the accepted prefix, since on the whole text it would also read the
    // excluded forms: "0x10" is cut to "0" instead of reading as 16. The zeroed extra byte ends
    // the copy.
    char* number = (char*)callocOrExit(length + 1);
    memcpy(number, text, length);
    double value = strtod(number, nullptr);
    free(number);
    return (float)value;
}

static int startsWith(const char* word, const char* prefix) {
    return strncmp(word, prefix, strlen(prefix)) == 0;
}

// Rows store byte offsets, so one row type can address fields of either structure. The effect
// decides which structure the offset is applied to, so the macro and the effect in a row must
// agree.
#define INIT_ARGS_FIELD(name) offsetof(JDK1_1InitArgs, name)
#define HEAP_FIELD(name) offsetof(HeapOptions, name)

// The launcher's options, in the order they are tried.
const LaunchOptionRow launchOptionRows[] = {
    {"classpath", OPTION_WORD_EXACT, OPTION_REPLACES_CLASS_PATH, 0, nullptr, 0, nullptr},
    {"cp", OPTION_WORD_EXACT, OPTION_PREPENDS_CLASS_PATH, 0, nullptr, 0, nullptr},
    {"D", OPTION_WORD_PREFIX, OPTION_ADDS_PROPERTY, 0, nullptr, 0, nullptr},
    {"ss", OPTION_WORD_PREFIX, OPTION_SETS_SIZE, INIT_ARGS_FIELD(nativeStackSize),
     "nativeStackSize", 0, nullptr},
    {"oss", OPTION_WORD_PREFIX, OPTION_SETS_SIZE, INIT_ARGS_FIELD(javaStackSize), "javaStackSize",
     0, nullptr},
    {"ms", OPTION_WORD_PREFIX, OPTION_SETS_SIZE, INIT_ARGS_FIELD(minHeapSize), "minHeapSize", 0,
     nullptr},
    {"mx", OPTION_WORD_PREFIX, OPTION_SETS_SIZE, INIT_ARGS_FIELD(maxHeapSize), "maxHeapSize", 0,
     nullptr},
    {"maxf", OPTION_WORD_PREFIX, OPTION_SETS_HEAP_FRACTION, HEAP_FIELD(maxf), "heap maxf", 0,
     nullptr},
    {"minf", OPTION_WORD_PREFIX, OPTION_SETS_HEAP_FRACTION, HEAP_FIELD(minf), "heap minf", 0,
     nullptr},
    {"maxe", OPTION_WORD_PREFIX, OPTION_SETS_HEAP_EXPANSION, HEAP_FIELD(maxe), "heap maxe", 0,
     nullptr},
    {"mine", OPTION_WORD_PREFIX, OPTION_SETS_HEAP_EXPANSION, HEAP_FIELD(mine), "heap mine", 0,
     nullptr},
    {"noasyncgc", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(disableAsyncGC),
     "disableAsyncGC", 1, nullptr},
    {"noclassgc", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(enableClassGC),
     "enableClassGC", 0, nullptr},
    {"verify", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(verifyMode), "verifyMode", 2,
     nullptr},
    {"verifyremote", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(verifyMode), "verifyMode",
     1, nullptr},
    {"noverify", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(verifyMode), "verifyMode", 0,
     nullptr},
    {"nojit", OPTION_WORD_EXACT, OPTION_ADDS_FIXED_PROPERTY, 0, nullptr, 0, "java.compiler="},
    {"v", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(verbose), "verbose", 1, nullptr},
    {"verbose", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(verbose), "verbose", 1,
     nullptr},
    {"verbosegc", OPTION_WORD_EXACT, OPTION_SETS_FLAG, INIT_ARGS_FIELD(enableVerboseGC),
     "enableVerboseGC", 1, nullptr},
    {"?", OPTION_WORD_EXACT, OPTION_ASKS_FOR_HELP, 0, nullptr, 0, nullptr},
    {"h", OPTION_WORD_EXACT, OPTION_ASKS_FOR_HELP, 0, nullptr, 0, nullptr},
    {"help", OPTION_WORD_EXACT, OPTION_ASKS_FOR_HELP, 0, nullptr, 0, nullptr},
};

const size_t launchOptionRowCount = sizeof launchOptionRows / sizeof launchOptionRows[0];

static int rowMatches(const LaunchOptionRow* row, const char* word) {
    if (row->match == OPTION_WORD_EXACT)
        return strcmp(word, row->word) == 0;
    return startsWith(word, row->word);
}

// The first match wins, so a prefix row placed before a longer word that starts with it would hide
// that word. The result points into the static table and must not be freed.
const LaunchOptionRow* findLaunchOption(const char* word) {
    for (size_t index = 0; index < launchOptionRowCount; index++)
        if (rowMatches(&launchOptionRows[index], word))
            return &launchOptionRows[index];
    return nullptr;
}

int32_t* rowNumberField(JDK1_1InitArgs* args, const LaunchOptionRow* row) {
    return (jint*)((char*)args + row->field);
}

float* rowFractionField(HeapOptions* heap, const LaunchOptionRow* row) {
    return (float*)((char*)heap + row->field);
}

int32_t* rowExpansionField(HeapOptions* heap, const LaunchOptionRow* row) {
    return (int32_t*)((char*)heap + row->field);
}

// Anything below the minimum, including the -1 for unreadable text, leaves the field alone: "1k"
// stores 1024, "999" changes nothing.
static void setSize(jint* field, const char* text) {
    int value = parseSizeValue(text);
    if (value >= MINIMUM_STACK_OR_HEAP)
        *field = value;
}

static void setExpansion(int32_t* field, const char* text) {
    int value = parseSizeValue(text);
    if (value >= 0)
        *field = value;
}

static void setFraction(float* field, const char* text) {
    float value = parseFraction(text);
    if (value >= 0.0f && value <= 1.0f)
        *field = value;
}

static char* prependClassPath(const char* entry, const char* classPath) {
    // With nothing before, the entry stands alone: a trailing empty entry
    // would silently add the current directory.
    int hasPrevious = classPath != nullptr && classPath[0] != '\0';
    // The 2 covers the separator and the closing NUL: "a.jar" before "lib" takes 5 + 3 + 2 = 10
    // bytes.
    size_t size = strlen(entry) + (hasPrevious ? strlen(classPath) : 0) + 2;
    char* joined = (char*)malloc(size);
    if (joined == nullptr) {
        perror("malloc");
        exit(1);
    }
    if (hasPrevious)
        snprintf(joined, size, "%s%c%s", entry, CLASS_PATH_SEPARATOR, classPath);
    else
        snprintf(joined, size, "%s", entry);
    return joined;
}

// Takes the value token of a class path option; -1 when there is none.
static int takeClassPathValue(const char* word, char*** entry, char** value) {
    // The array ends in a null entry, so looking one past the current token is valid even at the
    // last one. A value is taken even if it starts with '-'.
    char* next = (*entry)[1];
    if (next == nullptr) {
        reportFormattedLaunchError("No class path given for %s option", word);
        return -1;
    }
    (*entry)++;
    *value = next;
    return 0;
}

int isHelpWord(const char* word) {
    for (size_t index = 0; index < launchOptionRowCount; index++) {
        const LaunchOptionRow* row = &launchOptionRows[index];
        if (row->effect == OPTION_ASKS_FOR_HELP && strcmp(word, row->word) == 0)
            return 1;
    }
    return 0;
}

// Applies nothing. The scan ends at the first entry without a leading '-': "-v -help" gives 1,
// "Main -help" gives 0.
int hasLeadingHelpWord(int count, char** entries) {
    for (int index = 0; index < count && entries[index][0] == '-'; index++)
        if (isHelpWord(entries[index] + 1))
            return 1;
    return 0;
}

// On success *entry stands on the value token, so the caller's own step moves past both. A
// replaced class path points at the token itself, a prepended one at a new allocation, so
// args->classpath cannot be freed without knowing which it is.
static int applyClassPathRow(const LaunchOptionRow* row, const char* word, char*** entry,
                             JDK1_1InitArgs* args) {
    char* value;
    if (takeClassPathValue(word, entry, &value) != 0)
        return -1;
    if (row->effect == OPTION_REPLACES_CLASS_PATH)
        args->classpath = value;
    else
        args->classpath = prependClassPath(value, args->classpath);
    return 0;
}

static int applyRow(const LaunchOptionRow* row, char* word, char*** entry,
                    LaunchSettings* settings) {
    // For a prefix row this is the text after the option word: "mx64m" gives "64m". For an exact
    // row it is the empty end of the word and goes unused.
    char* value = word + strlen(row->word);
    switch (row->effect) {
    case OPTION_REPLACES_CLASS_PATH:
    case OPTION_PREPENDS_CLASS_PATH:
        return applyClassPathRow(row, word, entry, settings->args);
    case OPTION_ADDS_PROPERTY:
        // The list keeps this pointer into the token, not a copy, so the tokens must outlive the
        // list.
        addProperty(&settings->properties, value);
        return 0;
    case OPTION_ADDS_FIXED_PROPERTY:
        // releasePropertyList frees the array but not the texts in it, so a string literal can
        // stand beside tokens.
        addProperty(&settings->properties, (char*)row->fixedProperty);
        return 0;
    case OPTION_SETS_SIZE:
        setSize(rowNumberField(settings->args, row), value);
        return 0;
    case OPTION_SETS_HEAP_FRACTION:
        setFraction(rowFractionField(settings->heap, row), value);
        return 0;
    case OPTION_SETS_HEAP_EXPANSION:
        setExpansion(rowExpansionField(settings->heap, row), value);
        return 0;
    case OPTION_SETS_FLAG:
        *rowNumberField(settings->args, row) = row->flagValue;
        return 0;
    // Ends the parse as an error does, but reports nothing here.
    case OPTION_ASKS_FOR_HELP:
        return -1;
    }
    return -1;
}

int applyLaunchOption(char*** entry, LaunchSettings* settings) {
    // Skips the '-'. A lone "-" leaves an empty word, which matches no row and is reported as
    // illegal.
    char* word = **entry + 1;
    const LaunchOptionRow* row = findLaunchOption(word);
    if (row == nullptr) {
        reportFormattedLaunchError("Illegal option: -%s", word);
        return -1;
    }
    return applyRow(row, word, entry, settings);
}

// Count and cursor move only on success; after -1 they are untouched, though options applied
// before the failing one stay in settings. For -v -cp lib Main x, entry advances by 3, so a count
// of 5 becomes 2 and the cursor stands on Main.
int parseLaunchOptions(int* count, char*** cursor, LaunchSettings* settings) {
    char** entry = *cursor;
    while (*entry != nullptr && (*entry)[0] == '-') {
        if (applyLaunchOption(&entry, settings) != 0)
            return -1;
        entry++;
    }
    *count -= (int)(entry - *cursor);
    *cursor = entry;
    return 0;
}
