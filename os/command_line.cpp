// Splitting a Windows command line into arguments, by the rules of the C
// runtime's startup code (those since 2008, which the java command follows):
// the same as CommandLineToArgvW's but for "" inside quotes. Plain code on
// UTF-16 units, so it builds and is tested on every system.
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

static int isBlank(uint16_t unit) {
    return unit == ' ' || unit == '\t';
}

// The program name ends at the next quote when it starts with one, else at
// the first blank; backslashes mean nothing in it.
static const uint16_t* skipProgramName(const uint16_t* line) {
    if (*line == '"') {
        line++;
        while (*line != 0 && *line != '"')
            line++;
        return *line == '"' ? line + 1 : line;
    }
    while (*line != 0 && !isBlank(*line))
        line++;
    return line;
}

static const uint16_t* skipBlanks(const uint16_t* line) {
    while (isBlank(*line))
        line++;
    return line;
}

// Decodes one argument starting at line into out (when not null); returns
// where it ends and its length in *length.
//   - A run of backslashes is literal unless a quote follows it: then 2n
//     of them give n and the quote is special, 2n+1 give n and a literal
//     quote.
//   - Outside quotes a special quote opens a quoted part. Inside, a second
//     quote right after it makes the pair one literal quote and the part
//     stays open; else the quote closes the part.
//   - A blank outside quotes ends the argument.
static const uint16_t* decodeArgument(const uint16_t* line, uint16_t* out, size_t* length) {
    size_t written = 0;
    int quoted = 0;
    while (*line != 0 && (quoted || !isBlank(*line))) {
        size_t backslashes = 0;
        while (line[backslashes] == '\\')
            backslashes++;
        if (line[backslashes] != '"') {
            size_t literal = backslashes > 0 ? backslashes : 1;
            if (out != nullptr)
                memcpy(out + written, line, literal * sizeof *line);
            written += literal;
            line += literal;
            continue;
        }
        if (out != nullptr)
            for (size_t i = 0; i < backslashes / 2; i++)
                out[written + i] = '\\';
        written += backslashes / 2;
        line += backslashes + 1;
        if (backslashes % 2 == 1) {
            if (out != nullptr)
                out[written] = '"';
            written++;
        } else if (!quoted) {
            quoted = 1;
        } else if (*line == '"') {
            if (out != nullptr)
                out[written] = '"';
            written++;
            line++;
        } else {
            quoted = 0;
        }
    }
    *length = written;
    return line;
}

static void releaseArguments(uint16_t** arguments, int count) {
    for (int i = 0; i < count; i++)
        free(arguments[i]);
    free(arguments);
}

int splitWindowsCommandLine(const uint16_t* line, int* count, uint16_t*** arguments) {
    *count = 0;
    *arguments = nullptr;
    const uint16_t* rest = skipBlanks(skipProgramName(line));
    int total = 0;
    for (const uint16_t* at = rest; *at != 0; total++) {
        size_t length;
        at = skipBlanks(decodeArgument(at, nullptr, &length));
    }
    uint16_t** array = (uint16_t**)calloc((size_t)total + 1, sizeof *array);
    if (array == nullptr)
        return -1;
    const uint16_t* at = rest;
    for (int index = 0; index < total; index++) {
        size_t length;
        decodeArgument(at, nullptr, &length);
        array[index] = (uint16_t*)calloc(length + 1, sizeof **array);
        if (array[index] == nullptr) {
            releaseArguments(array, index);
            return -1;
        }
        at = skipBlanks(decodeArgument(at, array[index], &length));
    }
    *count = total;
    *arguments = array;
    return 0;
}

// Appends one argument quoted the way the C runtime splits a command line:
// backslashes are literal except before a quote.
static void appendQuoted(uint16_t* line, size_t* length, const uint16_t* argument) {
    line[(*length)++] = '"';
    size_t backslashes = 0;
    for (const uint16_t* c = argument; *c != 0; c++) {
        if (*c == '\\') {
            backslashes++;
            continue;
        }
        size_t repeat = *c == '"' ? backslashes * 2 + 1 : backslashes;
        for (size_t i = 0; i < repeat; i++)
            line[(*length)++] = '\\';
        backslashes = 0;
        line[(*length)++] = *c;
    }
    for (size_t i = 0; i < backslashes * 2; i++)
        line[(*length)++] = '\\';
    line[(*length)++] = '"';
    line[(*length)++] = ' ';
}

static size_t wideLength(const uint16_t* text) {
    size_t length = 0;
    while (text[length] != 0)
        length++;
    return length;
}

uint16_t* joinWindowsCommandLine(int count, const uint16_t* const* arguments) {
    size_t size = 1;
    for (int index = 0; index < count; index++)
        size += wideLength(arguments[index]) * 2 + 4;
    uint16_t* line = (uint16_t*)malloc(size * sizeof *line);
    if (line == nullptr)
        return nullptr;
    size_t length = 0;
    for (int index = 0; index < count; index++)
        appendQuoted(line, &length, arguments[index]);
    line[length > 0 ? length - 1 : 0] = 0;
    return line;
}
