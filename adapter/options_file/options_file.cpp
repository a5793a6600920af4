/*
 * Turns an options file's text, or the words of an environment variable, into an OptionsFile:
 * option strings with a parallel array of line numbers for messages. For a file, readOptionsFile
 * reads the bytes and parseOptionsText checks them; each line is then converted to the code page,
 * has its variables and the launcher's directory filled in, and is appended. The words of
 * JAVA_OPTIONS_VARIABLE skip those replacements. The folder of embedded files goes in through a
 * separate pass over a finished list. A failed read reports itself and leaves the OptionsFile
 * empty.
 */
#include "adapter/options_file/options_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "adapter/user_options/user_options.h"
#include "os/os.h"
#include "rules/rules.h"

// Passes on getOwnPath's result once the path is built; an unknown own path and a failed
// allocation both give OWN_PATH_UNKNOWN. *path is left untouched in the first of these cases and
// is null in the second; otherwise the caller frees it.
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
        // sizeof counts the suffix's closing NUL, so this copy also ends the text.
        memcpy(*path + length, OPTIONS_FILE_SUFFIX, sizeof OPTIONS_FILE_SUFFIX);
    }
    free(own);
    return *path != nullptr ? found : OWN_PATH_UNKNOWN;
}

// Builds its own path from the UTF-8 form of the launcher's, so it does not depend on
// findOptionsFilePath. 0 is also the answer when that path is unknown or memory runs out, so it
// does not prove that the file is absent.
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
    // free may change errno, and readOptionsFile needs the value from the failed open to tell an
    // absent file from an unreadable one.
    int error = errno;
    free(file);
    errno = error;
    return input;
}

// Clears the fields as well as freeing them, so a second call does no harm: count is then 0 and
// free accepts null. The same holds for a record that was only set to nulls.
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

// Shifts both arrays so that an option and its line number keep the same index. With 4 options and
// index 1, two entries move down; for the last option the moved size is 0. index must be below
// count.
void removeOptionsFileLine(OptionsFile* file, int index) {
    free(file->options[index]);
    memmove(file->options + index, file->options + index + 1,
            sizeof *file->options * (file->count - index - 1));
    memmove(file->lineNumbers + index, file->lineNumbers + index + 1,
            sizeof *file->lineNumbers * (file->count - index - 1));
    file->count--;
}

// Each matching line overwrites the result, so the last one decides. After a removal index stays
// where it is, because the next option has moved into that place.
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
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte needs special bounds. After 0xE0 a value below 0xA0 would encode
        // something under U+0800, which fits in two bytes; after 0xED a value above 0x9F would
        // reach the surrogates from U+D800 on.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // 0xF0 0x90 begins at U+10000, the first value that needs four bytes, and 0xF4 0x8F ends
        // at U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first so that a sequence cut off by the end of the text is refused
    // before its second byte is read.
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
        // Tested before the sequence check, which would accept a zero byte as a character of
        // length 1. The options are handled as NUL-terminated texts later, so such a byte would
        // cut one short.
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
    // -1 stands for out of memory and leaves nothing to free. With 0 and 1 the caller owns
    // *converted, and after 1 it uses the text only to quote it in the message.
    if (*converted == nullptr) {
        return -1;
    }
    return exact ? 0 : 1;
}

// Returns -1 so that callers can report and fail in one return statement.
static int reportOutOfMemory(const char* path, Diagnostics* diagnostics) {
    reportDiagnostic(diagnostics, ADAPTER_NAME ": out of memory reading the options file %s\n",
                     path);
    return -1;
}

// The first entry of option's path list that holds word and, with folder
// put in its place by replace (which makes it canonical: a ".." may take
// the folder's name away), the list separator; null when none does or out
// of memory.
static char* entryWithFolder(const char* option, size_t nameLength, const char* word,
                             const char* folder, char* (*replace)(const char*, const char*)) {
    const char separators[] = {PLATFORM_LIST_SEPARATOR, '\0'};
    // Walks the list one entry at a time. For "a;WORD/b" with ';' as separator, the first round
    // sees "a", moves on by its length to the ';', and the loop's entry++ then steps over it to
    // "WORD/b".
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
        // An entry whose expanded form no longer holds the separator would not be split, so it is
        // dropped and the walk goes on to the next one.
        if (expanded != nullptr &&
            separatorSplittingName(expanded, strlen(expanded), PLATFORM_LIST_SEPARATOR, 0) == 0) {
            free(expanded);
            expanded = nullptr;
        }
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
    // A length of 0 means the option is not a path list, where a separator in the folder splits
    // nothing. Only a path list combined with a folder that holds the separator needs the walk
    // over the entries.
    size_t nameLength = pathListOptionLength(option);
    if (nameLength == 0 ||
        separatorSplittingName(folder, strlen(folder), PLATFORM_LIST_SEPARATOR, 0) == 0) {
        return 0;
    }
    char* entry = entryWithFolder(option, nameLength, word, folder, replace);
    if (entry == nullptr) {
        return 0;
    }
    // nameLength reaches up to the first entry, so the precision of nameLength - 1 prints the
    // option's name without the character that precedes the list.
    reportDiagnostic(diagnostics,
                     ADAPTER_NAME ": %s:%d: the entry %s of %.*s holds the list separator '%c', "
                                  "which would split it into other names\n",
                     path, lineNumber, entry, (int)(nameLength - 1), option,
                     PLATFORM_LIST_SEPARATOR);
    free(entry);
    return -1;
}

// Adds option (taken over) to the file; -1 when out of memory.
static int appendFileOption(OptionsFile* file, char* option, int lineNumber) {
    size_t count = (size_t)(file->count) + 1;
    char** options = (char**)(realloc(file->options, count * sizeof *options));
    // Stored at once, because realloc may have moved the array and the old pointer would be stale.
    // If growing the line numbers then fails, count is unchanged and the file can still be
    // released; the extra slot is simply unused.
    if (options != nullptr) {
        file->options = options;
    }
    int* lines = options != nullptr
                     ? (int*)(realloc(file->lineNumbers, count * sizeof *file->lineNumbers))
                     : nullptr;
    if (lines == nullptr) {
        // Freed on failure too, so a caller has given option away whatever the result is.
        free(option);
        return -1;
    }
    file->lineNumbers = lines;
    file->options[file->count] = option;
    file->lineNumbers[file->count] = lineNumber;
    file->count++;
    return 0;
}

// Adds option (taken over, in the code page) with %~dp0 replaced.
static int addOptionWithOwnDirectory(const char* path, int lineNumber, char* option,
                                     const char* ownDirectory, OptionsFile* file,
                                     Diagnostics* diagnostics) {
    // option is used up on every path: freed, replaced or handed to appendFileOption. A null
    // ownDirectory is an error only for an option that holds the word, so other lines work without
    // a known directory.
    if (holdsOwnDirectoryWord(option)) {
        if (ownDirectory == nullptr) {
            reportDiagnostic(diagnostics,
                             ADAPTER_NAME ": %s:%d: the executable's directory is not known, so "
                                          "%s cannot be replaced\n",
                             path, lineNumber, OWN_DIRECTORY_WORD);
            free(option);
            return -1;
        }
        // This has to come before the replacement: afterwards a separator from the folder's name
        // looks the same as one that divides the list.
        if (refuseSplittingFolder(path, lineNumber, option, OWN_DIRECTORY_WORD, ownDirectory,
                                  replaceOwnDirectoryWord, diagnostics) != 0) {
            free(option);
            return -1;
        }
        char* replaced = replaceOwnDirectoryWord(option, ownDirectory);
        free(option);
        if (replaced == nullptr) {
            return reportOutOfMemory(path, diagnostics);
        }
        option = replaced;
    }
    return appendFileOption(file, option, lineNumber) == 0 ? 0
                                                           : reportOutOfMemory(path, diagnostics);
}

static void reportVariableNotInCodePage(const char* path, int lineNumber, const char* name,
                                        Diagnostics* diagnostics) {
    reportDiagnostic(diagnostics,
                     ADAPTER_NAME ": %s:%d: the environment variable %s holds a character the "
                                  "system's code page cannot write\n",
                     path, lineNumber, name);
}

// Appends the option of one tidy line, converted and with %NAME% and
// %~dp0 replaced.
static int addFileOption(const char* path, int lineNumber, const char* tidy,
                         const char* ownDirectory, OptionsFile* file, Diagnostics* diagnostics) {
    // The order of the steps matters. Names are expanded after the conversion, and the launcher's
    // directory goes in last, so a %~dp0 that came out of a variable's value is replaced as well,
    // while percent signs in the directory's own name are not taken for a variable.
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
            reportVariableNotInCodePage(path, lineNumber, missing, diagnostics);
        }
        free(missing);
        return -1;
    }
    // null here means that expansion produced no new text, and converted is used as it stands.
    if (named != nullptr) {
        free(converted);
        converted = named;
    }
    return addOptionWithOwnDirectory(path, lineNumber, converted, ownDirectory, file, diagnostics);
}

// The words of an environment variable are options the user gives, as
// the user's own options file does: only a single file's own lines may
// ask for the file beside it, so such a word is taken out.
static bool isUsersWord(const char* word) {
    return settingValue(word, OPTIONS_BESIDE_SWITCH) == nullptr;
}

// Appends the words of the variable a %*NAME% line names, each with %~dp0
// replaced as in a %NAME% value; an unset or empty one adds nothing.
static int addEnvironmentWords(const char* path, int lineNumber, const char* name,
                               const char* ownDirectory, OptionsFile* file,
                               Diagnostics* diagnostics) {
    char* value = nullptr;
    int lookup = environmentValueInCodePage(name, &value);
    if (lookup == OS_VARIABLE_UNSET) {
        return 0;
    }
    if (lookup == OS_VARIABLE_NOT_IN_CODE_PAGE) {
        reportVariableNotInCodePage(path, lineNumber, name, diagnostics);
        return -1;
    }
    char** words = nullptr;
    // A lookup result other than the three named ones is treated like a failed split, so both end
    // in the out of memory message.
    int count = lookup == OS_VARIABLE_SET ? splitOptionWords(value, &words) : -1;
    free(value);
    if (count < 0) {
        return reportOutOfMemory(path, diagnostics);
    }
    int result = 0;
    for (int index = 0; index < count; index++) {
        char* word = words[index];
        // The word now belongs to this loop, which frees it or gives it away; the null keeps
        // releaseOptionWords from freeing it again. After a first failure the remaining words are
        // only freed, so one message is reported. The words share the number of the line that
        // named the variable.
        words[index] = nullptr;
        if (!isUsersWord(word)) {
            free(word);
        } else if (result == 0) {
            result =
                addOptionWithOwnDirectory(path, lineNumber, word, ownDirectory, file, diagnostics);
        } else {
            free(word);
        }
    }
    releaseOptionWords(words, count);
    return result;
}

// One line: a %*NAME% line's words, or the line as one option.
static int addFileLine(const char* path, int lineNumber, const char* tidy, const char* ownDirectory,
                       OptionsFile* file, Diagnostics* diagnostics) {
    size_t nameLength = environmentWordsNameLength(tidy);
    if (nameLength == 0) {
        return addFileOption(path, lineNumber, tidy, ownDirectory, file, diagnostics);
    }
    char* name = (char*)(malloc(nameLength + 1));
    if (name == nullptr) {
        return reportOutOfMemory(path, diagnostics);
    }
    // sizeof counts the mark's NUL, so subtracting 1 gives the offset of the name. For %*ABC% the
    // copy is ABC, 3 characters, without the closing percent sign.
    memcpy(name, tidy + sizeof ENVIRONMENT_WORDS_MARK - 1, nameLength);
    name[nameLength] = '\0';
    int result = addEnvironmentWords(path, lineNumber, name, ownDirectory, file, diagnostics);
    free(name);
    return result;
}

// Goes through the lines of checked text, adding each option.
static int addFileOptions(const char* path, const char* bytes, size_t size,
                          const char* ownDirectory, OptionsFile* file, Diagnostics* diagnostics) {
    OptionsLineReader reader;
    startOptionsLines(&reader, bytes, size);
    char* option = nullptr;
    int lineNumber = 0;
    int next = 0;
    // A positive result is a line, 0 the end of the text and a negative one out of memory.
    // addFileLine only reads option, so it is freed here each round. The first bad line ends the
    // loop with a plain -1, as its message has already been given.
    while ((next = nextOptionsLine(&reader, &option, &lineNumber)) > 0) {
        int result = addFileLine(path, lineNumber, option, ownDirectory, file, diagnostics);
        free(option);
        if (result != 0) {
            return -1;
        }
    }
    return next < 0 ? reportOutOfMemory(path, diagnostics) : 0;
}

// file is overwritten without being released, so it must not own anything yet. The whole text is
// checked before the first line is added: a broken byte in the last line fails the file even when
// the earlier lines are good.
int parseOptionsText(const char* path, const char* bytes, size_t size, const char* ownDirectory,
                     OptionsFile* file, Diagnostics* diagnostics) {
    *file = {nullptr, 0, nullptr, nullptr};
    skipByteOrderMark(&bytes, &size);
    if (checkText(path, bytes, size, diagnostics) != 0) {
        return -1;
    }
    // Kept for messages that come after parsing, such as those of replaceEmbeddedFilesWords.
    file->path = strdup(path);
    if (file->path == nullptr) {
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
    // Asks for one byte more than the limit to tell a full file from one too large:
    // OPTIONS_FILE_LIMIT bytes are accepted, one more is not. The buffer gets no closing NUL, so
    // its size must travel with it.
    size_t got = fread(buffer, 1, OPTIONS_FILE_LIMIT + 1, input);
    if (ferror(input)) {
        int error = errno;
        free(buffer);
        // A failed read need not set errno; EIO then gives the caller a reason to print instead of
        // the text for error 0.
        errno = error != 0 ? error : EIO;
        return -1;
    }
    *tooLarge = got > OPTIONS_FILE_LIMIT;
    *bytes = buffer;
    *size = got;
    return 0;
}

// An absent file is not a failure: the result is 0 and file->path stays null, whereas a file that
// was read, even an empty one, has its path set. Each -1 has already been reported.
int readOptionsFile(const char* path, const char* ownDirectory, unsigned trust, OptionsFile* file,
                    Diagnostics* diagnostics) {
    *file = {nullptr, 0, nullptr, nullptr};
    // Cleared so that an ENOENT left by an earlier call cannot pass for an absent file.
    errno = 0;
    OsTrust verdict = OS_TRUST_MISSING;
    FILE* input = openForReading(path, trust, &verdict);
    // Only these two errors count as absent. A file that exists but cannot be opened, for example
    // for lack of permission, falls through to the message about reading.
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
        // Saved before fclose, which may change errno.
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

// Words the java command refuses in JDK_JAVA_OPTIONS, as they would
// start a program of their own; null for one that may stand there.
static const char* javaOptionsRefusal(const char* word) {
    // '@' is tested before the general test for '-', which would also catch it but give the wrong
    // reason.
    if (word[0] == '@') {
        return "names an argument file, which is not read";
    }
    if (word[0] != '-') {
        return "cannot name a main class";
    }
    // The 9 is the length of "--module=" with its equals sign, so --module=app is refused while
    // --module-path is let through.
    bool startsProgram = strcmp(word, "-jar") == 0 || strcmp(word, "-m") == 0 ||
                         strcmp(word, "--module") == 0 || strncmp(word, "--module=", 9) == 0;
    return startsProgram ? "cannot name the program to run" : nullptr;
}

// Takes the variable's words, as they stand, into file; -1 after naming
// the first the java command would refuse there.
static int takeJavaOptionsWords(OptionsFile* file, char** words, int count,
                                Diagnostics* diagnostics) {
    // Every word is checked before the first is taken, so a refusal leaves file without options
    // and all the words with the caller.
    for (int index = 0; index < count; index++) {
        const char* refusal = javaOptionsRefusal(words[index]);
        if (refusal != nullptr) {
            reportDiagnostic(diagnostics, ADAPTER_NAME ": the environment variable %s %s: %s\n",
                             JAVA_OPTIONS_VARIABLE, refusal, words[index]);
            return -1;
        }
    }
    for (int index = 0; index < count; index++) {
        char* word = words[index];
        words[index] = nullptr;
        // The word's position, counted from 1, stands in for a line number: the third word gets 3.
        if (appendFileOption(file, word, index + 1) != 0) {
            return reportOutOfMemory(file->path, diagnostics);
        }
    }
    return 0;
}

int readJavaOptionsVariable(OptionsFile* file, Diagnostics* diagnostics) {
    *file = {nullptr, 0, nullptr, nullptr};
    char* value = nullptr;
    int lookup = environmentValueInCodePage(JAVA_OPTIONS_VARIABLE, &value);
    if (lookup == OS_VARIABLE_UNSET) {
        return 0;
    }
    if (lookup == OS_VARIABLE_NOT_IN_CODE_PAGE) {
        reportDiagnostic(diagnostics,
                         ADAPTER_NAME ": the environment variable %s holds a character the "
                                      "system's code page cannot write\n",
                         JAVA_OPTIONS_VARIABLE);
        return -1;
    }
    char** words = nullptr;
    int count = value != nullptr ? splitOptionWords(value, &words) : -1;
    // The variable's name takes the place of a path, so later messages about these options can say
    // where they came from.
    file->path = strdup(JAVA_OPTIONS_VARIABLE);
    // Either allocation may have failed while the other succeeded, so both are released. A
    // negative count is passed on as 0, since there are then no words to go through.
    if (count < 0 || file->path == nullptr) {
        free(value);
        releaseOptionWords(words, count > 0 ? count : 0);
        releaseOptionsFile(file);
        return reportOutOfMemory(JAVA_OPTIONS_VARIABLE, diagnostics);
    }
    // As the java command does, so that options nobody typed are seen.
    if (count > 0) {
        reportDiagnostic(diagnostics, "NOTE: Picked up %s: %s\n", JAVA_OPTIONS_VARIABLE, value);
    }
    // The words are allocations of their own, so the value can go before they are used.
    free(value);
    int result = takeJavaOptionsWords(file, words, count, diagnostics);
    releaseOptionWords(words, count);
    if (result != 0) {
        releaseOptionsFile(file);
    }
    return result;
}

// A null folder is an error only when some option holds the word. On failure the options before
// the bad one are already replaced, and file still belongs to the caller to release.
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
        // The old text is freed only once its replacement exists, so the entry never points to
        // freed memory.
        free(file->options[index]);
        file->options[index] = replaced;
    }
    return 0;
}

// The closing NUL counts, so a word at the very end of the text matches. A comma or full stop does
// not end a word, as either may be part of an option.
static bool isWordEnd(char c) {
    return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '\'' || c == '"';
}

// Whether word stands in text with a word end after it, and before it the
// start, a space, a quote or ": ".
static bool containsWord(const char* text, const char* word, size_t length) {
    // strstr finds an empty word at every position, the end included, from where at + 1 would lie
    // outside the text.
    if (length == 0) {
        return false;
    }
    // The search resumes one character on, since a hit inside a longer word may be followed by a
    // real one: "-Xfoo" is passed over in "-Xfoobar" but found in "option: -Xfoo".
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
    // For -XX:+UseFoo the name is UseFoo with length 6, and for -XX:Size=5 it is Size with length
    // 4, so the value plays no part in the comparison.
    size_t length = strcspn(name, "=");
    for (const char* at = strchr(vmText, '\''); at != nullptr; at = strchr(at + 1, '\'')) {
        // Closing quotes are tried as well as opening ones. The character after the name must be a
        // quote or '=', so UseFoo does not match 'UseFooBar'. Without the length test, a bare
        // "-XX:" would match any pair of adjacent quotes.
        if (length > 0 && strncmp(at + 1, name, length) == 0 &&
            (at[1 + length] == '\'' || at[1 + length] == '=')) {
            return true;
        }
    }
    return false;
}

// The first search finds an option the VM repeats in full; the second finds a -XX flag that is
// quoted without its prefix and sign.
int isOptionNamedIn(const char* option, const char* vmText) {
    return containsWord(vmText, option, strlen(option)) || namesFlag(option, vmText);
}
