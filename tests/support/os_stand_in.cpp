// The stand-ins of os/desktop_posix.cpp. The registry keeps what the
// launcher relies on: keys and value names match without regard to case,
// values keep their type and their exact bytes.
#include "tests/support/os_stand_in.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

// A key is its whole path below HKEY_LOCAL_MACHINE in one flat list, with no links to parents or
// children. The list owns both the node and the path.
struct StoredKey {
    char* path;
    StoredKey* next;
};

// Values have a list of their own and name their key by text, not by a pointer to a StoredKey.
// keyPath, name and data are heap copies that hostRegistryClear frees.
struct StoredValue {
    char* keyPath;
    char* name;
    DWORD type;
    BYTE* data;
    DWORD size;
    StoredValue* next;
};

// An open handle has its own copy of the path, so it outlives hostRegistryClear; a query through
// it then finds no value.
struct HostRegistryKey {
    char* path;
};

static StoredKey* keys;
static StoredValue* values;
// hostRegistryClear leaves this count alone, so a handle opened before a clear still counts until
// RegCloseKey.
static int openKeys;

static char* copyText(const char* text) {
    size_t size = strlen(text) + 1;
    char* copy = (char*)malloc(size);
    memcpy(copy, text, size);
    return copy;
}

static StoredKey* findKey(const char* path) {
    for (StoredKey* key = keys; key != NULL; key = key->next)
        if (strcasecmp(key->path, path) == 0)
            return key;
    return NULL;
}

static StoredValue* findValue(const char* keyPath, const char* name) {
    for (StoredValue* value = values; value != NULL; value = value->next)
        if (strcasecmp(value->keyPath, keyPath) == 0 && strcasecmp(value->name, name) == 0)
            return value;
    return NULL;
}

void hostRegistryClear(void) {
    while (keys != NULL) {
        StoredKey* next = keys->next;
        free(keys->path);
        free(keys);
        keys = next;
    }
    while (values != NULL) {
        StoredValue* next = values->next;
        free(values->keyPath);
        free(values->name);
        free(values->data);
        free(values);
        values = next;
    }
}

void hostRegistryCreateKey(const char* keyPath) {
    // The loop writes terminators into the text, so it works on a copy. For A\B it stops at the
    // backslash, where path reads A, adds that key, puts the backslash back, and at the end adds
    // A\B.
    char* path = copyText(keyPath);
    // Every prefix that ends before a backslash is a parent key.
    for (char* cut = path;; cut++) {
        char kept = *cut;
        if (kept != '\\' && kept != '\0')
            continue;
        *cut = '\0';
        // A key that exists in another case is kept with its first spelling, so no duplicate
        // arises.
        if (findKey(path) == NULL) {
            StoredKey* key = (StoredKey*)calloc(1, sizeof *key);
            key->path = copyText(path);
            key->next = keys;
            keys = key;
        }
        *cut = kept;
        if (kept == '\0')
            break;
    }
    free(path);
}

void hostRegistrySetValue(const char* keyPath, const char* name, DWORD type, const void* data,
                          DWORD size) {
    hostRegistryCreateKey(keyPath);
    StoredValue* value = findValue(keyPath, name);
    if (value == NULL) {
        value = (StoredValue*)calloc(1, sizeof *value);
        value->keyPath = copyText(keyPath);
        value->name = copyText(name);
        value->next = values;
        values = value;
    }
    // For a new value data is still null from calloc, which free accepts; for an existing one this
    // drops the old bytes.
    free(value->data);
    value->type = type;
    value->size = size;
    // malloc(0) may return null, which memcpy must not get even for zero bytes, so at least one
    // byte is asked for.
    value->data = (BYTE*)malloc(size > 0 ? size : 1);
    memcpy(value->data, data, size);
}

int hostRegistryOpenKeys(void) {
    return openKeys;
}

static char* childPath(HKEY parent, const char* subKey) {
    // Stored paths begin below the root, so here the subkey is already the full path.
    if (parent == HKEY_LOCAL_MACHINE)
        return copyText(subKey);
    // The 2 is for the backslash and the terminator: A and BC need 1 + 2 + 2 = 5 bytes for A\BC.
    size_t size = strlen(parent->path) + strlen(subKey) + 2;
    char* path = (char*)malloc(size);
    strcpy(path, parent->path);
    strcat(path, "\\");
    strcat(path, subKey);
    return path;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (key == NULL)
        return ERROR_INVALID_HANDLE;
    char* path = childPath(key, subKey);
    if (findKey(path) == NULL) {
        free(path);
        return ERROR_FILE_NOT_FOUND;
    }
    HKEY opened = (HKEY)malloc(sizeof *opened);
    // The handle takes over path, and RegCloseKey frees it.
    opened->path = path;
    openKeys++;
    *result = opened;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // The root does not come from RegOpenKeyExA, so it must be neither freed nor counted.
    if (key == NULL || key == HKEY_LOCAL_MACHINE)
        return ERROR_INVALID_HANDLE;
    free(key->path);
    free(key);
    openKeys--;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (key == NULL || key == HKEY_LOCAL_MACHINE)
        return ERROR_INVALID_HANDLE;
    StoredValue* value = findValue(key->path, name != NULL ? name : "");
    if (value == NULL)
        return ERROR_FILE_NOT_FOUND;
    if (type != NULL)
        *type = value->type;
    // With null data the call only reports type and size, so a caller can ask for the length first
    // and then fetch the bytes.
    if (data != NULL) {
        // A short buffer gets no bytes, only the size needed: for a 4-byte value and *size 2,
        // *size becomes 4 and the result is ERROR_MORE_DATA.
        if (size == NULL || *size < value->size) {
            if (size != NULL)
                *size = value->size;
            return ERROR_MORE_DATA;
        }
        memcpy(data, value->data, value->size);
    }
    if (size != NULL)
        *size = value->size;
    return ERROR_SUCCESS;
}

// Only the pointer is kept, so the caller's string must stay alive until another path or null is
// set.
static const char* ownPathOverride;

void hostSetModuleFileName(const char* path) {
    ownPathOverride = path;
}

int getOwnPath(char** path) {
    *path = NULL;
    if (ownPathOverride != NULL) {
        *path = strdup(ownPathOverride);
        return *path != NULL ? OWN_PATH_FOUND : OWN_PATH_UNKNOWN;
    }
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path without an error and adds no terminator. A result that fills all
    // 4096 bytes may be cut, so it counts as unknown.
    if (length <= 0 || (size_t)length >= sizeof buffer)
        return OWN_PATH_UNKNOWN;
    *path = strndup(buffer, (size_t)length);
    return *path != NULL ? OWN_PATH_FOUND : OWN_PATH_UNKNOWN;
}

static HostMessageBoxHook messageBoxHook;

void hostSetMessageBoxHook(HostMessageBoxHook hook) {
    messageBoxHook = hook;
}

// Without a hook the box is the product's line on standard error.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // The hook takes the caption first, the reverse of MessageBoxA's order.
    if (messageBoxHook != NULL) {
        messageBoxHook(caption, text);
        return IDOK;
    }
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    return IDOK;
}
