#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"

#define CLASS_PATH_SEPARATOR ';'
#define MINIMUM_STACK_OR_HEAP 1000

// strtol in 64 bits; whatever the width of long, a number beyond 64 bits
// reads as the nearest 64-bit one, which is out of 32-bit range either way.
static long long readDecimal(const char* text, const char** end) {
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

static SizeReading scaleSize(long long value, const char* suffix, long long factor, int32_t* size) {
    if (suffix[1] != '\0')
        return SIZE_MALFORMED;
    // Checked before multiplying, so the product is never undefined.
    if (value > INT32_MAX / factor)
        return SIZE_TOO_LARGE;
    return fitSize(value < INT32_MIN ? INT32_MIN * factor : value * factor, size);
}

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
    char* number = (char*)callocOrExit(length + 1);
    memcpy(number, text, length);
    double value = strtod(number, NULL);
    free(number);
    return (float)value;
}

static int startsWith(const char* word, const char* prefix) {
    return strncmp(word, prefix, strlen(prefix)) == 0;
}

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
    int hasPrevious = classPath != NULL && classPath[0] != '\0';
    size_t size = strlen(entry) + (hasPrevious ? strlen(classPath) : 0) + 2;
    char* joined = (char*)malloc(size);
    if (joined == NULL) {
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
    char* next = (*entry)[1];
    if (next == NULL) {
        reportFormattedLaunchError("No class path given for %s option", word);
        return -1;
    }
    (*entry)++;
    *value = next;
    return 0;
}

int isHelpWord(const char* word) {
    return strcmp(word, "?") == 0 || strcmp(word, "h") == 0 || strcmp(word, "help") == 0;
}

int hasLeadingHelpWord(int count, char** entries) {
    for (int index = 0; index < count && entries[index][0] == '-'; index++)
        if (isHelpWord(entries[index] + 1))
            return 1;
    return 0;
}

int applyLaunchOption(char*** entry, JDK1_1InitArgs* args) {
    char* word = **entry + 1;
    char* value;
    if (strcmp(word, "classpath") == 0) {
        if (takeClassPathValue(word, entry, &value) != 0)
            return -1;
        args->classpath = value;
    } else if (strcmp(word, "cp") == 0) {
        if (takeClassPathValue(word, entry, &value) != 0)
            return -1;
        args->classpath = prependClassPath(value, args->classpath);
    } else if (startsWith(word, "D"))
        addProperty(word + 1);
    else if (startsWith(word, "ss"))
        setSize(&args->nativeStackSize, word + 2);
    else if (startsWith(word, "oss"))
        setSize(&args->javaStackSize, word + 3);
    else if (startsWith(word, "ms"))
        setSize(&args->minHeapSize, word + 2);
    else if (startsWith(word, "mx"))
        setSize(&args->maxHeapSize, word + 2);
    else if (startsWith(word, "maxf"))
        setFraction(&heapOptions.maxf, word + 4);
    else if (startsWith(word, "minf"))
        setFraction(&heapOptions.minf, word + 4);
    else if (startsWith(word, "maxe"))
        setExpansion(&heapOptions.maxe, word + 4);
    else if (startsWith(word, "mine"))
        setExpansion(&heapOptions.mine, word + 4);
    else if (strcmp(word, "noasyncgc") == 0)
        args->disableAsyncGC = 1;
    else if (strcmp(word, "noclassgc") == 0)
        args->enableClassGC = 0;
    else if (strcmp(word, "verify") == 0)
        args->verifyMode = 2;
    else if (strcmp(word, "verifyremote") == 0)
        args->verifyMode = 1;
    else if (strcmp(word, "noverify") == 0)
        args->verifyMode = 0;
    else if (strcmp(word, "nojit") == 0)
        addProperty((char*)"java.compiler=");
    else if (strcmp(word, "v") == 0 || strcmp(word, "verbose") == 0)
        args->verbose = 1;
    else if (strcmp(word, "verbosegc") == 0)
        args->enableVerboseGC = 1;
    else if (isHelpWord(word))
        return -1;
    else {
        reportFormattedLaunchError("Illegal option: -%s", word);
        return -1;
    }
    return 0;
}

int parseLaunchOptions(int* count, char*** cursor, JDK1_1InitArgs* args) {
    char** entry = *cursor;
    while (*entry != NULL && (*entry)[0] == '-') {
        if (applyLaunchOption(&entry, args) != 0)
            return -1;
        entry++;
    }
    *count -= (int)(entry - *cursor);
    *cursor = entry;
    return 0;
}
