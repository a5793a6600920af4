#include "rules/rules.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

static bool startsName(char c) {
    return isalpha((unsigned char)(c)) || c == '_';
}

static bool continuesName(char c) {
    return isalnum((unsigned char)(c)) || c == '_';
}

size_t environmentWordsNameLength(const char* line) {
    size_t markLength = sizeof ENVIRONMENT_WORDS_MARK - 1;
    if (strncmp(line, ENVIRONMENT_WORDS_MARK, markLength) != 0 || !startsName(line[markLength])) {
        return 0;
    }
    size_t length = 1;
    while (continuesName(line[markLength + length])) {
        length++;
    }
    bool closed = line[markLength + length] == '%' && line[markLength + length + 1] == '\0';
    return closed ? length : 0;
}

// White space as the java command reads it in JDK_JAVA_OPTIONS.
static bool isWordSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decodes the word at text into out (when not null): quotes taken away,
// their contents kept whole. Returns where the word ends and its length.
static const char* decodeWord(const char* text, char* out, size_t* length) {
    size_t written = 0;
    char quote = '\0';
    for (; *text != '\0' && (quote != '\0' || !isWordSpace(*text)); text++) {
        if (quote == '\0' && (*text == '"' || *text == '\'')) {
            quote = *text;
        } else if (*text == quote) {
            quote = '\0';
        } else {
            if (out != nullptr) {
                out[written] = *text;
            }
            written++;
        }
    }
    *length = written;
    return text;
}

// The java command's long options whose value may stand apart; the VM
// takes them only as --name=value.
static const char* const longOptionsWithValue[] = {
    "--add-modules",         "--add-exports",   "--add-opens",
    "--add-reads",           "--limit-modules", "--module-path",
    "--upgrade-module-path", "--patch-module",  "--enable-native-access",
};

static bool takesValueApart(const char* word) {
    for (const char* name : longOptionsWithValue) {
        if (strcmp(word, name) == 0) {
            return true;
        }
    }
    return false;
}

static char* joinWithValue(const char* name, const char* value) {
    size_t nameLength = strlen(name);
    size_t valueLength = strlen(value);
    char* joined = (char*)(malloc(nameLength + valueLength + 2));
    if (joined != nullptr) {
        memcpy(joined, name, nameLength);
        joined[nameLength] = '=';
        memcpy(joined + nameLength + 1, value, valueLength + 1);
    }
    return joined;
}

// Joins each long option that takes its value apart to the word after it.
static int joinLongOptionValues(char** words, int count) {
    int kept = 0;
    for (int index = 0; index < count; index++) {
        if (index + 1 < count && takesValueApart(words[index])) {
            char* joined = joinWithValue(words[index], words[index + 1]);
            if (joined == nullptr) {
                return -1;
            }
            free(words[index]);
            free(words[index + 1]);
            words[index] = words[index + 1] = nullptr;
            words[kept++] = joined;
            index++;
            continue;
        }
        // Moved down and cleared, so a failure later frees each word once.
        char* word = words[index];
        words[index] = nullptr;
        words[kept++] = word;
    }
    return kept;
}

void releaseOptionWords(char** words, int count) {
    for (int index = 0; index < count; index++) {
        free(words[index]);
    }
    free(words);
}

// Each word of text in words (room for them all), empty ones left out.
static int decodeWords(const char* text, char** words) {
    int count = 0;
    for (const char* at = text; *at != '\0';) {
        if (isWordSpace(*at)) {
            at++;
            continue;
        }
        size_t length = 0;
        const char* end = decodeWord(at, nullptr, &length);
        if (length > 0) {
            char* word = (char*)(malloc(length + 1));
            if (word == nullptr) {
                releaseOptionWords(words, count);
                return -1;
            }
            decodeWord(at, word, &length);
            word[length] = '\0';
            words[count++] = word;
        }
        at = end;
    }
    return count;
}

int splitOptionWords(const char* text, char*** words) {
    *words = nullptr;
    // No word is shorter than one byte and the space after it.
    size_t room = strlen(text) / 2 + 1;
    char** found = (char**)(calloc(room, sizeof *found));
    if (found == nullptr) {
        return -1;
    }
    int count = decodeWords(text, found);
    if (count < 0) {
        return -1;
    }
    int joined = joinLongOptionValues(found, count);
    if (joined < 0) {
        releaseOptionWords(found, count);
        return -1;
    }
    *words = found;
    return joined;
}
