/*
 * Fills an InstalledRuntime from the local machine's registry. locateFromRegistry reads the
 * current version's text; readVersionedKey splits it, opens the "major.minor" key below a product
 * key and has readRuntimeValues collect the values there. The micro part is checked last, against
 * a value read from that same key. Texts put into the runtime are newly allocated and stay with
 * it.
 */
#include <stdlib.h>
#include <string.h>

#include "discovery/discovery.h"
#include "common/common.h"

char* readStringValue(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    // The call without a buffer asks for type and size alone; a value of another type,
    // REG_EXPAND_SZ included, counts as absent.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return nullptr;
    // One byte more than reported: stored text need not carry its terminator.
    char* text = (char*)callocOrExit((size_t)size + 1);
    DWORD readSize = size;
    if (RegQueryValueExA(key, name, nullptr, &type, (LPBYTE)text, &readSize) != ERROR_SUCCESS) {
        free(text);
        return nullptr;
    }
    return text;
}

int readRuntimeValues(InstalledRuntime& runtime, HKEY key) {
    // Only the home is required: library and class path fall back to defaults below it, while
    // compiler and micro may stay null.
    char* home = readStringValue(key, "JavaHome");
    if (home == nullptr)
        return -1;
    runtime.home = home;
    runtime.library = readStringValue(key, "RuntimeLib");
    if (runtime.library == nullptr)
        runtime.library = defaultLibraryPath(home);
    runtime.classPath = readStringValue(key, "ClassPath");
    if (runtime.classPath == nullptr)
        runtime.classPath = defaultClassPath(home);
    runtime.compiler = readStringValue(key, "Compiler");
    runtime.micro = readStringValue(key, "MicroVersion");
    return 0;
}

// With no micro asked for, any runtime matches; with one, a runtime lacking MicroVersion does not.
static int microMatches(const InstalledRuntime& runtime, const char* micro) {
    return micro == nullptr || (runtime.micro != nullptr && strcmp(runtime.micro, micro) == 0);
}

static int readVersionKey(InstalledRuntime& runtime, HKEY productKey, const char* keyName,
                          const char* micro) {
    HKEY versionKey;
    if (RegOpenKeyExA(productKey, keyName, 0, KEY_READ, &versionKey) != ERROR_SUCCESS)
        return -1;
    int result = readRuntimeValues(runtime, versionKey);
    if (result == 0 && !microMatches(runtime, micro))
        result = -1;
    RegCloseKey(versionKey);
    return result;
}

int readVersionedKey(InstalledRuntime& runtime, const char* version, const char* productKeyName) {
    HKEY productKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKeyName, 0, KEY_READ, &productKey) !=
        ERROR_SUCCESS)
        return -1;
    char *major = nullptr, *minor = nullptr, *micro = nullptr;
    if (splitVersion(version, &major, &minor, &micro) != 0) {
        RegCloseKey(productKey);
        return -1;
    }
    // "1.1.8" leads to the key "1.1" and compares "8" with MicroVersion; "1.1" leaves micro null,
    // so nothing is compared.
    char* keyName = joinVersion(major, minor);
    runtime.major = major;
    runtime.minor = minor;
    int result = readVersionKey(runtime, productKey, keyName, micro);
    free(micro);
    free(keyName);
    RegCloseKey(productKey);
    return result;
}

int locateFromRegistry(InstalledRuntime& runtime) {
    HKEY runtimeKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RUNTIME_PRODUCT_KEY, 0, KEY_READ, &runtimeKey) !=
        ERROR_SUCCESS)
        return -1;
    int result = -1;
    char* version = readStringValue(runtimeKey, "CurrentVersion");
    if (version != nullptr) {
        // Both attempts use the version named by the runtime product's key.
        result = readVersionedKey(runtime, version, RUNTIME_PRODUCT_KEY);
        if (result != 0)
            result = readVersionedKey(runtime, version, DEVELOPMENT_KIT_PRODUCT_KEY);
        free(version);
    }
    RegCloseKey(runtimeKey);
    return result;
}
