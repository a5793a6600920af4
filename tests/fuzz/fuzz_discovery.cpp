// Runtime discovery against a registry and an own path built from the
// input: present and absent product and version keys, values of every
// type and size (zero included, data without a terminator), and module
// paths of any length.
//
// Input: records of a selector byte, a type byte, a two-byte length and
// that many data bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "discovery/discovery.h"
#include "platform/host/host_testing.h"
#include "tests/fuzz/tracked_allocations.h"

static const char* const productKeys[] = {RUNTIME_PRODUCT_KEY, DEVELOPMENT_KIT_PRODUCT_KEY};
static const char* const versionValues[] = {"JavaHome", "RuntimeLib", "ClassPath", "Compiler",
                                            "MicroVersion"};
static const DWORD valueTypes[] = {REG_SZ,    REG_EXPAND_SZ, REG_BINARY,
                                   REG_DWORD, REG_MULTI_SZ,  REG_NONE};

// What the input stored, for the checks after the routes ran.
struct Planted {
    std::vector<std::string> homes; // REG_SZ JavaHome texts, as read
    std::vector<std::string> versionKeys;
    bool runtimeProductKey;
    std::string modulePath;
    bool hasModulePath;
};

static void require(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "discovery: %s\n", what);
        abort();
    }
}

static std::string textOf(const uint8_t* data, size_t size) {
    return std::string((const char*)data, strnlen((const char*)data, size));
}

static std::string versionKeyPath(int product, const std::string& version) {
    return std::string(productKeys[product]) + "\\" + version;
}

static void plantValue(Planted* planted, const std::string& key, const char* name, DWORD type,
                       const uint8_t* data, size_t size) {
    hostRegistrySetValue(key.c_str(), name, type, data, (DWORD)size);
    if (strcmp(name, "JavaHome") == 0 && type == REG_SZ)
        planted->homes.push_back(textOf(data, size));
    if (key == RUNTIME_PRODUCT_KEY)
        planted->runtimeProductKey = true;
}

// One record: the selector chooses what the data becomes.
static void plantRecord(Planted* planted, uint8_t selector, DWORD type, const uint8_t* data,
                        size_t size) {
    int product = selector & 1;
    switch ((selector >> 1) % 6) {
    case 0: // the current version, under either product key
        plantValue(planted, productKeys[product], "CurrentVersion", type, data, size);
        break;
    case 1: // a version key named by the data
        planted->versionKeys.push_back(versionKeyPath(product, textOf(data, size)));
        hostRegistryCreateKey(planted->versionKeys.back().c_str());
        if (product == 0)
            planted->runtimeProductKey = true;
        break;
    case 2: // a value of the latest version key, or of 1.1
    case 3: {
        std::string key = planted->versionKeys.empty() ? versionKeyPath(product, "1.1")
                                                       : planted->versionKeys.back();
        const char* name = versionValues[(selector >> 4) % 5];
        plantValue(planted, key, name, type, data, size);
        if (key.compare(0, strlen(RUNTIME_PRODUCT_KEY) + 1,
                        std::string(RUNTIME_PRODUCT_KEY) + "\\") == 0)
            planted->runtimeProductKey = true;
        break;
    }
    case 4: // a product key alone
        hostRegistryCreateKey(productKeys[product]);
        if (product == 0)
            planted->runtimeProductKey = true;
        break;
    case 5: // the launcher's own path
        planted->modulePath = textOf(data, size);
        planted->hasModulePath = true;
        break;
    }
}

static void plantInput(Planted* planted, const uint8_t* data, size_t size) {
    while (size >= 4) {
        uint8_t selector = data[0];
        DWORD type = valueTypes[data[1] % (sizeof valueTypes / sizeof valueTypes[0])];
        size_t length = (size_t)data[2] | (size_t)data[3] << 8;
        data += 4, size -= 4;
        if (length > size)
            length = size;
        plantRecord(planted, selector, type, data, length);
        data += length, size -= length;
    }
}

static bool endsWithBinIgnoringCase(const std::string& text) {
    if (text.size() < 4)
        return false;
    std::string tail = text.substr(text.size() - 4);
    for (char& c : tail)
        c = (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == std::string(PLATFORM_DIR_SEPARATOR_TEXT) + "bin";
}

// The home the own path gives, or false when it gives none.
static bool referenceOwnHome(const std::string& path, std::string* home) {
    if (path.empty() || path.size() >= OWN_PATH_BUFFER_SIZE)
        return false;
    size_t separator = path.rfind(PLATFORM_DIR_SEPARATOR);
    if (separator == std::string::npos || !endsWithBinIgnoringCase(path.substr(0, separator)))
        return false;
    *home = path.substr(0, separator - 4);
    return true;
}

static void checkFound(const InstalledRuntime& runtime) {
    require(runtime.home != NULL && runtime.library != NULL && runtime.classPath != NULL,
            "a found runtime lacks its home, library or class path");
}

static void checkRegistryRoute(const Planted& planted) {
    InstalledRuntime runtime = {};
    startTrackingAllocations();
    int result = locateFromRegistry(runtime);
    stopTrackingAllocations();
    require(hostRegistryOpenKeys() == 0, "the registry route left a key open");
    if (result != 0)
        return;
    require(planted.runtimeProductKey, "found without the runtime's product key");
    checkFound(runtime);
    bool plantedHome = false;
    for (const std::string& home : planted.homes)
        plantedHome = plantedHome || home == runtime.home;
    require(plantedHome, "the home is no JavaHome text that was stored");
}

static void checkOwnPathRoute(const Planted& planted) {
    hostSetModuleFileName(planted.modulePath.c_str());
    InstalledRuntime runtime = {};
    startTrackingAllocations();
    int result = locateFromOwnPath(runtime);
    stopTrackingAllocations();
    hostSetModuleFileName(NULL);
    std::string home;
    bool expected = referenceOwnHome(planted.modulePath, &home);
    require((result == 0) == expected, "own path accepted differently");
    if (result != 0)
        return;
    checkFound(runtime);
    require(home == runtime.home, "own path gives another home");
    require(runtime.compiler == NULL && runtime.major == NULL && runtime.minor == NULL &&
                runtime.micro == NULL,
            "own path filled registry-only fields");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hostRegistryClear();
    Planted planted = {{}, {}, false, "", false};
    plantInput(&planted, data, size);
    checkRegistryRoute(planted);
    if (planted.hasModulePath)
        checkOwnPathRoute(planted);
    releaseTrackedAllocations();
    return 0;
}
