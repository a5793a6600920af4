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
#include "tests/support/os_stand_in.h"
#include "tests/fuzz/fuzz_support.h"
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
    std::vector<std::string> keys; // every key a record wrote or created
    std::string modulePath;
    bool hasModulePath;
};

static std::string versionKeyPath(int product, const std::string& version) {
    return std::string(productKeys[product]) + "\\" + version;
}

static void plantValue(Planted* planted, const std::string& key, const char* name, DWORD type,
                       const uint8_t* data, size_t size) {
    hostRegistrySetValue(key.c_str(), name, type, data, (DWORD)size);
    planted->keys.push_back(key);
    if (strcmp(name, "JavaHome") == 0 && type == REG_SZ)
        planted->homes.push_back(leadingText(data, size));
}

static void plantKey(Planted* planted, const std::string& key) {
    hostRegistryCreateKey(key.c_str());
    planted->keys.push_back(key);
}

// Whether a record put the runtime's product key, or a key below it, in
// place: the registry route cannot succeed without one.
static bool plantedRuntimeProductKey(const Planted& planted) {
    const std::string product = RUNTIME_PRODUCT_KEY;
    for (const std::string& key : planted.keys)
        if (key == product || key.compare(0, product.size() + 1, product + "\\") == 0)
            return true;
    return false;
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
        planted->versionKeys.push_back(versionKeyPath(product, leadingText(data, size)));
        plantKey(planted, planted->versionKeys.back());
        break;
    case 2: // a value of the latest version key, or of 1.1
    case 3: {
        std::string key = planted->versionKeys.empty() ? versionKeyPath(product, "1.1")
                                                       : planted->versionKeys.back();
        const char* name = versionValues[(selector >> 4) % 5];
        plantValue(planted, key, name, type, data, size);
        break;
    }
    case 4: // a product key alone
        plantKey(planted, productKeys[product]);
        break;
    case 5: // the launcher's own path
        planted->modulePath = leadingText(data, size);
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
    if (path.empty())
        return false;
    size_t separator = path.rfind(PLATFORM_DIR_SEPARATOR);
    if (separator == std::string::npos || !endsWithBinIgnoringCase(path.substr(0, separator)))
        return false;
    *home = path.substr(0, separator - 4);
    return true;
}

static void checkFound(const InstalledRuntime& runtime) {
    fuzzRequire(runtime.home != NULL && runtime.library != NULL && runtime.classPath != NULL,
                "a found runtime lacks its home, library or class path");
}

static void checkRegistryRoute(const Planted& planted) {
    InstalledRuntime runtime = {};
    startTrackingAllocations();
    int result = locateFromRegistry(runtime);
    stopTrackingAllocations();
    fuzzRequire(hostRegistryOpenKeys() == 0, "the registry route left a key open");
    if (result != 0)
        return;
    fuzzRequire(plantedRuntimeProductKey(planted), "found without the runtime's product key");
    checkFound(runtime);
    bool plantedHome = false;
    for (const std::string& home : planted.homes)
        plantedHome = plantedHome || home == runtime.home;
    fuzzRequire(plantedHome, "the home is no JavaHome text that was stored");
}

static void checkOwnPathRoute(const Planted& planted) {
    std::string home;
    bool expected = referenceOwnHome(planted.modulePath, &home);
    // A home that holds a list separator ends the launch with its message
    // (the launch tests show it), which no fuzz run survives.
    if (expected && home.find_first_of(std::string(1, PLATFORM_LIST_SEPARATOR) +
                                       LINE_CLASS_PATH_SEPARATOR) != std::string::npos)
        return;
    hostSetModuleFileName(planted.modulePath.c_str());
    InstalledRuntime runtime = {};
    startTrackingAllocations();
    int result = locateFromOwnPath(runtime);
    stopTrackingAllocations();
    hostSetModuleFileName(NULL);
    fuzzRequire((result == 0) == expected, "own path accepted differently");
    if (result != 0)
        return;
    checkFound(runtime);
    fuzzRequire(home == runtime.home, "own path gives another home");
    fuzzRequire(runtime.compiler == NULL && runtime.major == NULL && runtime.minor == NULL &&
                    runtime.micro == NULL,
                "own path filled registry-only fields");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hostRegistryClear();
    Planted planted = {{}, {}, {}, "", false};
    plantInput(&planted, data, size);
    checkRegistryRoute(planted);
    if (planted.hasModulePath)
        checkOwnPathRoute(planted);
    releaseTrackedAllocations();
    return 0;
}
