/*
 * Works out where a user's own options file for this program lies, what the program is called, and
 * what a text becomes once its %NAME% parts are replaced from the environment. Path and name both
 * come from the executable's file name, cut out by programNameIn without copying. The find
 * functions fetch the real path in the code page and pass it to userOptionsPathFor or
 * programNameOf, which work on any path given. Texts handed out are new and belong to the caller.
 */
#include "adapter/user_options/user_options.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "common/common.h"
#include "os/os.h"

// The two literals join into one, so sizeof below counts both and one closing zero.
#define USER_OPTIONS_SUFFIX PLATFORM_PROGRAM_SUFFIX ".vmoptions"

static bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// The executable's file name without the program suffix: its start, and
// its length in *length (0 when there is none).
static const char* programNameIn(const char* executablePath, size_t* length) {
    // Moves behind each separator in turn, so the part after the last one remains. A path that
    // ends in a separator leaves an empty name.
    const char* name = executablePath;
    for (const char* at = executablePath; *at != '\0'; at++) {
        if (isPathSeparator(*at)) {
            name = at + 1;
        }
    }
    *length = strlen(name);
    size_t suffixLength = strlen(PLATFORM_PROGRAM_SUFFIX);
    // The name must be longer than the suffix, so a file called just like the suffix keeps its
    // name. Case is ignored: where the suffix is ".exe", "App.EXE" gives "App".
    if (suffixLength > 0 && *length > suffixLength &&
        strcasecmp(name + *length - suffixLength, PLATFORM_PROGRAM_SUFFIX) == 0) {
        *length -= suffixLength;
    }
    return name;
}

char* userOptionsPathFor(const char* executablePath, const char* configRoot) {
    size_t length = 0;
    const char* name = programNameIn(executablePath, &length);
    if (length == 0) {
        return nullptr;
    }
    // Room for the root, the name twice, two separators, the suffix and the closing zero. With no
    // program suffix, "/cfg" and "app" give "/cfg/app/app.vmoptions": 4 + 6 + 11 + 2 = 23 bytes
    // for 22 characters.
    size_t size = strlen(configRoot) + 2 * length + sizeof USER_OPTIONS_SUFFIX + 2;
    char* path = (char*)(malloc(size));
    if (path != nullptr) {
        // The precision is needed because name is not ended at length; the program suffix may
        // still follow it.
        snprintf(path, size, "%s%c%.*s%c%.*s%s", configRoot, PLATFORM_DIR_SEPARATOR, (int)(length),
                 name, PLATFORM_DIR_SEPARATOR, (int)(length), name, USER_OPTIONS_SUFFIX);
    }
    return path;
}

// The per-user configuration folder in the code page, as the executable's
// path; null when the code page cannot write its name exactly (a look-alike
// name would be another folder).
static char* userConfigRootInCodePage(void) {
    char* utf8 = userConfigRoot();
    char* root = utf8 != nullptr ? exactCodePageFromUtf8(utf8) : nullptr;
    free(utf8);
    return root;
}

// A path the code page loses would name another program's file.
static char* ownPathInCodePage(void) {
    char* path = nullptr;
    if (getOwnPath(&path) != OWN_PATH_FOUND) {
        free(path);
        return nullptr;
    }
    return path;
}

// Returns 0 with a path the caller frees, or -1 with null when either part is missing. It does not
// look whether the file exists.
int findUserOptionsFilePath(char** path) {
    char* executable = ownPathInCodePage();
    char* root = userConfigRootInCodePage();
    *path =
        executable != nullptr && root != nullptr ? userOptionsPathFor(executable, root) : nullptr;
    free(executable);
    free(root);
    return *path != nullptr ? 0 : -1;
}

// Returns a copy, since the name found lies inside executablePath, which findProgramName frees
// right afterwards.
char* programNameOf(const char* executablePath) {
    size_t length = 0;
    const char* name = programNameIn(executablePath, &length);
    char* copy = length > 0 ? (char*)(malloc(length + 1)) : nullptr;
    if (copy != nullptr) {
        memcpy(copy, name, length);
        copy[length] = '\0';
    }
    return copy;
}

char* findProgramName(void) {
    char* executable = ownPathInCodePage();
    char* name = executable != nullptr ? programNameOf(executable) : nullptr;
    free(executable);
    return name;
}

// A digit cannot begin a name, so "%1%" stays as it is written.
static bool startsName(char c) {
    return isalpha((unsigned char)(c)) || c == '_';
}

static bool continuesName(char c) {
    return isalnum((unsigned char)(c)) || c == '_';
}

// The length of the name of a %NAME% at text (which is at a '%'), or 0.
static size_t nameLengthAt(const char* text) {
    // A '%' at the very end is followed by the closing zero, which starts no name, so nothing
    // beyond the text is read.
    if (!startsName(text[1])) {
        return 0;
    }
    size_t length = 1;
    while (continuesName(text[1 + length])) {
        length++;
    }
    // Only a closing '%' makes it a name: "%HOME%" gives 4, while "%HOME/x" gives 0.
    return text[1 + length] == '%' ? length : 0;
}

// A return of 0 with *expanded null means there was no name to replace and the text holds as it
// stands. For a variable that is unset or does not fit the code page, *missing receives its name,
// which the caller frees.
int expandEnvironmentNames(const char* text, char** expanded, char** missing) {
    *expanded = nullptr;
    *missing = nullptr;
    TextBuffer out = {};
    bool found = false;
    for (const char* at = text; *at != '\0';) {
        const char* percent = strchr(at, '%');
        size_t nameLength = percent != nullptr ? nameLengthAt(percent) : 0;
        if (percent == nullptr || nameLength == 0) {
            // Without a name here, the text is kept up to and including this '%', and the search
            // goes on behind it. In "50%%HOME%" the first round keeps "50%", and the second
            // replaces %HOME%.
            size_t keep = percent == nullptr ? strlen(at) : (size_t)(percent - at) + 1;
            if (appendBytesToText(&out, at, keep) != 0) {
                releaseText(&out);
                return -1;
            }
            at += keep;
            continue;
        }
        // The whole name: a cut one could be another variable's.
        char* name = (char*)(malloc(nameLength + 1));
        if (name != nullptr) {
            memcpy(name, percent + 1, nameLength);
            name[nameLength] = '\0';
        }
        char* value = nullptr;
        // A failed allocation of the name takes the same path as a failed lookup.
        int lookup = name != nullptr ? environmentValueInCodePage(name, &value) : -1;
        if (lookup != OS_VARIABLE_SET) {
            releaseText(&out);
            if (lookup < 0) {
                free(name);
                return -1;
            }
            *missing = name;
            return lookup == OS_VARIABLE_UNSET ? ENVIRONMENT_NAME_UNSET
                                               : ENVIRONMENT_NAME_NOT_IN_CODE_PAGE;
        }
        free(name);
        // The value goes straight to the output and is not searched again, so a '%' inside it
        // stays.
        int appended = appendBytesToText(&out, at, (size_t)(percent - at)) == 0 &&
                       appendToText(&out, value) == 0;
        free(value);
        if (!appended) {
            releaseText(&out);
            return -1;
        }
        found = true;
        // Skips the name and both signs: 4 + 2 characters for "%HOME%".
        at = percent + nameLength + 2;
    }
    if (!found) {
        releaseText(&out);
        return 0;
    }
    *expanded = takeText(&out);
    return *expanded != nullptr ? 0 : -1;
}
