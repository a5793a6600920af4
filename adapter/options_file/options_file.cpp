#include "adapter/options_file/options_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "adapter/user_options/user_options.h"
#include "os/os.h"
#include "rules/rules.h"

int findOptionsFilePath(char** path) {
    char* own = nullptr;
    int found = getOwnPath(&own);
    if (own == nullptr) {
        return OWN_PATH_UNKNOWN;
    }
    size_t length = strlen(own);
    *path = (char*)(malloc(length + sizeof OPTIONS_FILE_SUFFIX));
    if (*path != nullptr) {
        memcpy(*path, own, length);
        memcpy(*path + length, OPTIONS_FILE_SUFFIX, sizeof OPTIONS_FILE_SUFFIX);
    }
    free(own);
    return *path != nullptr ? found : OWN_PATH_UNKNOWN;
}

int ownOptionsFileExists(void) {
    char* own = ownPathUtf8();
    size_t length = own != nullptr ? strlen(own) : 0;
    char* path = own != nullptr ? (char*)(malloc(length + sizeof OPTIONS_FILE_SUFFIX)) : nullptr;
    int exists = 0;
    if (path != nullptr) {
        memcpy(path, own, length);
        memcpy(path + length, OPTIONS_FILE_SUFFIX, sizeof OPTIONS_FILE_SUFFIX);
        exists = pathExists(path);
    }
    free(path);
    free(own);
    return exists;
}

// The path is exact in the code page, so its UTF-8 form is too.
static FILE* openForReading(const char* path, unsigned trust, OsTrust* verdict) {
    *verdict = OS_TRUST_MISSING;
    char* file = pathFromLaunch(path);
    if (file == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    FILE* input = openTrustedFileForReading(file, trust, verdict);
    int error = errno;
    free(file);
    errno = error;
    return input;
}

void releaseOptionsFile(OptionsFile* file) {
    for (int index = 0; index < file->count; index++) {
        free(file->options[index]);
    }
    free(file->options);
    free(file->lineNumbers);
    free(file->path);
    file->path = nullptr;
    file->count = 0;
    file->options = nullptr;
    file->lineNumbers = nullptr;
}

void removeOptionsFileLine(OptionsFile* file, int index) {
    free(file->options[index]);
    memmove(file->options + index, file->options + index + 1,
            sizeof *file->options * (file->count - index - 1));
    memmove(file->lineNumbers + index, file->lineNumbers + index + 1,
            sizeof *file->lineNumbers * (file->count - index - 1));
    file->count--;
}

int takeOptionsBesideSwitch(OptionsFile* file) {
    int on = 0;
    for (int index = 0; index < file->count;) {
        if (settingValue(file->options[index], OPTIONS_BESIDE_SWITCH) == nullptr) {
            index++;
            continue;
        }
        on = isSwitchedOn(file->options[index], OPTIONS_BESIDE_SWITCH);
        removeOptionsFileLine(file, index);
    }
    return on;
}

// The length of the UTF-8 sequence at text (at most available bytes), or
// 0 when it is not one: overlong forms, surrogates and values above
// U+10FFFF are not.
static size_t utf8SequenceLength(const unsigned char* text, size_t available) {
    unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (available < length || text[1] < low || text[1] > high) {
        return 0;
    }
    for (size_t index = 2; index < length; index++) {
        if (text[index] < 0x80 || text[index] > 0xBF) {
            return 0;
        }
    }
    return length;
}

static int lineNumberAt(const char* bytes, size_t offset) {
    int line = 1;
    for (size_t index = 0; index < offset; index++) {
        line += bytes[index] == '\n';
    }
    return line;
}

// -1 after naming the first NUL byte or broken UTF-8 sequence.
static int checkText(const char* path, const char* bytes, size_t size, Diagnostics* diagnostics) {
    const unsigned char* text = (const unsigned char*)(bytes);
    for (size_t at = 0; at < size;) {
        if (text[at] == 0) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: the options file holds a NUL byte\n", path,
                             lineNumberAt(bytes, at));
            return -1;
        }
        size_t length = utf8SequenceLength(text + at, size - at);
        if (length == 0) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: the options file is not UTF-8 text\n", path,
                             lineNumberAt(bytes, at));
            return -1;
        }
        at += length;
    }
    return 0;
}

// Sets *converted to the option in the code page, the VM's encoding of
// option strings (UTF-8 on the host). Returns 1 when a character has no
// place there (*converted then shows it as the code page's default
// character).
static int convertToCodePage(const char* option, char** converted) {
    int exact = 0;
    *converted = pathForLaunch(option, &exact);
    if (*converted == nullptr) {
        return -1;
    }
    return exact ? 0 : 1;
}

static int reportOutOfMemory(const char* path, Diagnostics* diagnostics) {
    reportDiagnostic(diagnostics, ADAPTER_NAME ": out of memory reading the options file %s\n",
                     path);
    return -1;
}

// The first entry of option's path list that holds word, with folder put
// in its place by replace; null when none does or out of memory.
static char* entryWithFolder(const char* option, size_t nameLength, const char* word,
                             const char* folder, char* (*replace)(const char*, const char*)) {
    const char separators[] = {PLATFORM_LIST_SEPARATOR, '\0'};
    for (const char* entry = option + nameLength;; entry++) {
        size_t length = strcspn(entry, separators);
        char* raw = (char*)(malloc(length + 1));
        if (raw == nullptr) {
            return nullptr;
        }
        memcpy(raw, entry, length);
        raw[length] = '\0';
        char* expanded = strstr(raw, word) != nullptr ? replace(raw, folder) : nullptr;
        free(raw);
        if (expanded != nullptr || entry[length] == '\0') {
            return expanded;
        }
        entry += length;
    }
}

// A folder that holds the list separator, put into a list of paths, would
// reach the VM as other names, relative ones among them: such an option
// is refused, naming the entry. 0 when it may be used.
static int refuseSplittingFolder(const char* path, int lineNumber, const char* option,
                                 const char* word, const char* folder,
                                 char* (*replace)(const char*, const char*),
                                 Diagnostics* diagnostics) {
    size_t nameLength = pathListOptionLength(option);
    if (nameLength == 0 ||
        separatorSplittingName(folder, strlen(folder), PLATFORM_LIST_SEPARATOR, 0) == 0) {
        return 0;
    }
    char* entry = entryWithFolder(option, nameLength, word, folder, replace);
    if (entry == nullptr) {
        return 0;
    }
    reportDiagnostic(diagnostics,
                     ADAPTER_NAME ": %s:%d: the entry %s of %.*s holds the list separator '%c', "
                                  "which would split it into other names\n",
                     path, lineNumber, entry, (int)(nameLength - 1), option,
                     PLATFORM_LIST_SEPARATOR);
    free(entry);
    return -1;
}

// Appends the option of one tidy line, converted and with %~dp0 replaced.
static int addFileOption(const char* path, int lineNumber, const char* tidy,
                         const char* ownDirectory, OptionsFile* file, Diagnostics* diagnostics) {
    char* converted = nullptr;
    int conversion = convertToCodePage(tidy, &converted);
    if (conversion < 0) {
        return reportOutOfMemory(path, diagnostics);
    }
    if (conversion > 0) {
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": %s:%d: the option cannot be written in the system's "
                                      "code page: %s\n",
                         path, lineNumber, converted);
        free(converted);
        return -1;
    }
    char* missing = nullptr;
    char* named = nullptr;
    int expansion = expandEnvironmentNames(converted, &named, &missing);
    if (expansion != 0) {
        free(converted);
        if (expansion < 0) {
            return reportOutOfMemory(path, diagnostics);
        }
        if (expansion == ENVIRONMENT_NAME_UNSET) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: the environment variable %s is not set\n", path,
                             lineNumber, missing);
        } else {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: the environment variable %s holds a "
                                          "character the system's code page cannot write\n",
                             path, lineNumber, missing);
        }
        free(missing);
        return -1;
    }
    if (named != nullptr) {
        free(converted);
        converted = named;
    }
    char* option = converted;
    if (holdsOwnDirectoryWord(converted)) {
        if (ownDirectory == nullptr) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: the executable's directory is not known, so "
                                          "%s cannot be replaced\n",
                             path, lineNumber, OWN_DIRECTORY_WORD);
            free(converted);
            return -1;
        }
        if (refuseSplittingFolder(path, lineNumber, converted, OWN_DIRECTORY_WORD, ownDirectory,
                                  replaceOwnDirectoryWord, diagnostics) != 0) {
            free(converted);
            return -1;
        }
        option = replaceOwnDirectoryWord(converted, ownDirectory);
        free(converted);
        if (option == nullptr) {
            return reportOutOfMemory(path, diagnostics);
        }
    }
    file->options[file->count] = option;
    file->lineNumbers[file->count] = lineNumber;
    file->count++;
    return 0;
}

static int countLines(const char* bytes, size_t size) {
    int lines = 1;
    for (size_t index = 0; index < size; index++) {
        lines += bytes[index] == '\n';
    }
    return lines;
}

// Goes through the lines of checked text, adding each option.
static int addFileOptions(const char* path, const char* bytes, size_t size,
                          const char* ownDirectory, OptionsFile* file, Diagnostics* diagnostics) {
    OptionsLineReader reader;
    startOptionsLines(&reader, bytes, size);
    char* option = nullptr;
    int lineNumber = 0;
    int next = 0;
    while ((next = nextOptionsLine(&reader, &option, &lineNumber)) > 0) {
        int result = addFileOption(path, lineNumber, option, ownDirectory, file, diagnostics);
        free(option);
        if (result != 0) {
            return -1;
        }
    }
    return next < 0 ? reportOutOfMemory(path, diagnostics) : 0;
}

int parseOptionsText(const char* path, const char* bytes, size_t size, const char* ownDirectory,
                     OptionsFile* file, Diagnostics* diagnostics) {
    *file = {nullptr, 0, nullptr, nullptr};
    skipByteOrderMark(&bytes, &size);
    if (checkText(path, bytes, size, diagnostics) != 0) {
        return -1;
    }
    int lines = countLines(bytes, size);
    file->path = strdup(path);
    file->options = (char**)(calloc(lines, sizeof *file->options));
    file->lineNumbers = (int*)(calloc(lines, sizeof *file->lineNumbers));
    if (file->path == nullptr || file->options == nullptr || file->lineNumbers == nullptr) {
        releaseOptionsFile(file);
        return reportOutOfMemory(path, diagnostics);
    }
    if (addFileOptions(path, bytes, size, ownDirectory, file, diagnostics) != 0) {
        releaseOptionsFile(file);
        return -1;
    }
    return 0;
}

// The whole file in *bytes (malloc), or -1 with errno set; a file above
// the limit sets *tooLarge.
static int readWholeFile(FILE* input, char** bytes, size_t* size, bool* tooLarge) {
    char* buffer = (char*)(malloc(OPTIONS_FILE_LIMIT + 1));
    if (buffer == nullptr) {
        return -1;
    }
    size_t got = fread(buffer, 1, OPTIONS_FILE_LIMIT + 1, input);
    if (ferror(input)) {
        int error = errno;
        free(buffer);
        errno = error != 0 ? error : EIO;
        return -1;
    }
    *tooLarge = got > OPTIONS_FILE_LIMIT;
    *bytes = buffer;
    *size = got;
    return 0;
}

int readOptionsFile(const char* path, const char* ownDirectory, unsigned trust, OptionsFile* file,
                    Diagnostics* diagnostics) {
    *file = {nullptr, 0, nullptr, nullptr};
    errno = 0;
    OsTrust verdict = OS_TRUST_MISSING;
    FILE* input = openForReading(path, trust, &verdict);
    if (input == nullptr && verdict == OS_TRUST_MISSING && (errno == ENOENT || errno == ENOTDIR)) {
        return 0;
    }
    // Someone else's lines would run as this user: the launch stops.
    if (input == nullptr && verdict != OS_TRUST_MISSING) {
        reportDiagnostic(diagnostics, ADAPTER_NAME ": the options file %s is refused: %s\n", path,
                         osTrustReason(verdict));
        return -1;
    }
    char* bytes = nullptr;
    size_t size = 0;
    bool tooLarge = false;
    if (input == nullptr || readWholeFile(input, &bytes, &size, &tooLarge) != 0) {
        int error = errno;
        if (input != nullptr) {
            fclose(input);
        }
        reportDiagnostic(diagnostics, ADAPTER_NAME ": could not read the options file %s: %s\n",
                         path, strerror(error));
        return -1;
    }
    fclose(input);
    int result = -1;
    if (tooLarge) {
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": the options file %s is larger than %d bytes\n", path,
                         OPTIONS_FILE_LIMIT);
    } else {
        result = parseOptionsText(path, bytes, size, ownDirectory, file, diagnostics);
    }
    free(bytes);
    return result;
}

int replaceEmbeddedFilesWords(OptionsFile* file, const char* folder, Diagnostics* diagnostics) {
    for (int index = 0; index < file->count; index++) {
        if (!holdsEmbeddedFilesWord(file->options[index])) {
            continue;
        }
        if (folder == nullptr) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: %s names the embedded files of a single "
                                          "file, and this launcher carries none\n",
                             file->path, file->lineNumbers[index], EMBEDDED_FILES_WORD);
            return -1;
        }
        if (refuseSplittingFolder(file->path, file->lineNumbers[index], file->options[index],
                                  EMBEDDED_FILES_WORD, folder, replaceEmbeddedFilesWord,
                                  diagnostics) != 0) {
            return -1;
        }
        char* replaced = replaceEmbeddedFilesWord(file->options[index], folder);
        if (replaced == nullptr) {
            return reportOutOfMemory(file->path, diagnostics);
        }
        free(file->options[index]);
        file->options[index] = replaced;
    }
    return 0;
}

static bool isWordEnd(char c) {
    return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '\'' || c == '"';
}

// Whether word stands in text with a word end after it, and before it the
// start, a space, a quote or ": ".
static bool containsWord(const char* text, const char* word, size_t length) {
    if (length == 0) {
        return false;
    }
    for (const char* at = strstr(text, word); at != nullptr; at = strstr(at + 1, word)) {
        bool startsWord =
            at == text || at[-1] == ' ' || at[-1] == '\'' || at[-1] == '"' || at[-1] == '\n';
        if (startsWord && isWordEnd(at[length])) {
            return true;
        }
    }
    return false;
}

// For -XX:[+-]Name[=value] the VM speaks of 'Name' or 'Name=value'.
static bool namesFlag(const char* option, const char* vmText) {
    if (strncmp(option, "-XX:", 4) != 0) {
        return false;
    }
    const char* name = option + 4;
    if (*name == '+' || *name == '-') {
        name++;
    }
    size_t length = strcspn(name, "=");
    for (const char* at = strchr(vmText, '\''); at != nullptr; at = strchr(at + 1, '\'')) {
        if (length > 0 && strncmp(at + 1, name, length) == 0 &&
            (at[1 + length] == '\'' || at[1 + length] == '=')) {
            return true;
        }
    }
    return false;
}

int isOptionNamedIn(const char* option, const char* vmText) {
    return containsWord(vmText, option, strlen(option)) || namesFlag(option, vmText);
}
