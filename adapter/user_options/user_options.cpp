#include "adapter/user_options/user_options.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "adapter/cache_files/cache_files.h"
#include "os/os.h"

#ifdef _WIN32
#define USER_OPTIONS_SUFFIX ".exe.vmoptions"
#else
#define USER_OPTIONS_SUFFIX ".vmoptions"
#endif

static bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

char* userOptionsPathFor(const char* executablePath, const char* configRoot) {
    const char* name = executablePath;
    for (const char* at = executablePath; *at != '\0'; at++) {
        if (isPathSeparator(*at)) {
            name = at + 1;
        }
    }
    size_t length = strlen(name);
#ifdef _WIN32
    if (length > 4 && strcasecmp(name + length - 4, ".exe") == 0) {
        length -= 4;
    }
#endif
    if (length == 0) {
        return nullptr;
    }
    size_t size = strlen(configRoot) + 2 * length + sizeof USER_OPTIONS_SUFFIX + 2;
    char* path = static_cast<char*>(malloc(size));
    if (path != nullptr) {
        snprintf(path, size, "%s%c%.*s%c%.*s%s", configRoot, PLATFORM_DIR_SEPARATOR,
                 static_cast<int>(length), name, PLATFORM_DIR_SEPARATOR, static_cast<int>(length),
                 name, USER_OPTIONS_SUFFIX);
    }
    return path;
}

// The per-user configuration folder, or null.
static char* userConfigRoot(void) {
#ifdef _WIN32
    return profileFolderFromEnvironment("APPDATA");
#else
    const char* root = getenv("XDG_CONFIG_HOME");
    if (root != nullptr && root[0] == '/') {
        return strdup(root);
    }
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return nullptr;
    }
    size_t size = strlen(home) + sizeof "/.config";
    char* path = static_cast<char*>(malloc(size));
    if (path != nullptr) {
        snprintf(path, size, "%s/.config", home);
    }
    return path;
#endif
}

int findUserOptionsFilePath(char** path) {
    char* executable = ownExecutablePath();
    char* root = userConfigRoot();
    *path =
        executable != nullptr && root != nullptr ? userOptionsPathFor(executable, root) : nullptr;
    free(executable);
    free(root);
    return *path != nullptr ? 0 : -1;
}

static bool startsName(char c) {
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

static bool continuesName(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The length of the name of a %NAME% at text (which is at a '%'), or 0.
static size_t nameLengthAt(const char* text) {
    if (!startsName(text[1])) {
        return 0;
    }
    size_t length = 1;
    while (continuesName(text[1 + length])) {
        length++;
    }
    return text[1 + length] == '%' ? length : 0;
}

struct Growing {
    char* text;
    size_t length;
    size_t capacity;
};

static int append(Growing* out, const char* text, size_t length) {
    if (out->length + length + 1 > out->capacity) {
        size_t capacity = (out->length + length + 1) * 2;
        char* grown = static_cast<char*>(realloc(out->text, capacity));
        if (grown == nullptr) {
            return -1;
        }
        out->text = grown;
        out->capacity = capacity;
    }
    memcpy(out->text + out->length, text, length);
    out->length += length;
    out->text[out->length] = '\0';
    return 0;
}

int expandEnvironmentNames(const char* text, char** expanded, char** missing) {
    *expanded = nullptr;
    *missing = nullptr;
    Growing out = {nullptr, 0, 0};
    bool found = false;
    for (const char* at = text; *at != '\0';) {
        const char* percent = strchr(at, '%');
        size_t nameLength = percent != nullptr ? nameLengthAt(percent) : 0;
        if (percent == nullptr || nameLength == 0) {
            size_t keep = percent == nullptr ? strlen(at) : static_cast<size_t>(percent - at) + 1;
            if (append(&out, at, keep) != 0) {
                free(out.text);
                return -1;
            }
            at += keep;
            continue;
        }
        // The whole name: a cut one could be another variable's.
        char* name = static_cast<char*>(malloc(nameLength + 1));
        if (name != nullptr) {
            memcpy(name, percent + 1, nameLength);
            name[nameLength] = '\0';
        }
        const char* value = name != nullptr ? getenv(name) : nullptr;
        if (value == nullptr) {
            free(out.text);
            *missing = name;
            return name != nullptr ? 1 : -1;
        }
        free(name);
        if (append(&out, at, static_cast<size_t>(percent - at)) != 0 ||
            append(&out, value, strlen(value)) != 0) {
            free(out.text);
            return -1;
        }
        found = true;
        at = percent + nameLength + 2;
    }
    if (!found) {
        free(out.text);
        return 0;
    }
    if (out.text == nullptr) {
        out.text = strdup("");
    }
    *expanded = out.text;
    return *expanded != nullptr ? 0 : -1;
}
