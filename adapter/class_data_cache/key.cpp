// The cache's key and names: what makes a cache invalid, hashed, and the
// file names built from it.
#include "adapter/class_data_cache/cache_plan.h"

#include <ctype.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Chains everything a cache depends on through one running 64-bit hash, then writes that hash into
// file names and reads it back out of them. The name prefix carries a second hash, taken over the
// executable's path alone, so one executable's caches share a prefix while their keys differ.
// Paths are built from the prefix, key and directory already set in the plan. Nothing is kept
// between calls, and returned paths and prefixes are allocated for the caller to free.
#define CACHE_NAME_LENGTH 32

static const uint64_t hashSeed = 0xcbf29ce484222325ULL;

// FNV-1a over the text and its terminator, so that fields cannot run
// into each other.
uint64_t hashText(uint64_t hash, const char* text) {
    const unsigned char* byte = (const unsigned char*)(text);
    do {
        hash ^= *byte;
        hash *= 0x100000001b3ULL;
    } while (*byte++ != '\0');
    return hash;
}

static uint64_t hashNumber(uint64_t hash, long long number) {
    char text[32];
    snprintf(text, sizeof text, "%lld", number);
    return hashText(hash, text);
}

uint64_t hashCacheInputs(const CacheInputs* inputs) {
    // Changing this leading text changes every key, so caches named under the old one no longer
    // match.
    uint64_t hash = hashText(hashSeed, "class data cache 1");
    hash = hashText(hash, inputs->executable);
    hash = hashText(hash, inputs->home);
    hash = hashText(hash, inputs->releaseText);
    hash = hashText(hash, inputs->vmLibrary);
    hash = hashNumber(hash, inputs->vmLibrarySize);
    hash = hashNumber(hash, inputs->vmLibraryModified);
    hash = hashText(hash, inputs->classPathStamps);
    // Options are hashed in order after their count, so the same options in another order give
    // another key.
    hash = hashNumber(hash, inputs->options->count);
    for (int index = 0; index < inputs->options->count; index++) {
        hash = hashText(hash, inputs->options->items[index].optionString);
    }
    return hash;
}

bool startsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool endsWith(const char* text, const char* suffix) {
    size_t length = strlen(text);
    size_t suffixLength = strlen(suffix);
    // The length test must come first: with a longer suffix the unsigned subtraction would wrap.
    return length >= suffixLength && strcmp(text + length - suffixLength, suffix) == 0;
}

const char* baseName(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; c++) {
        if (*c == '/' || *c == '\\') {
            name = c + 1;
        }
    }
    return name;
}

char* cacheNamePrefix(const char* executable) {
    char name[CACHE_NAME_LENGTH + 1];
    size_t length = 0;
    for (const char* c = baseName(executable); *c != '\0' && length < CACHE_NAME_LENGTH; c++) {
        if (isalnum((unsigned char)(*c)) || *c == '.' || *c == '_') {
            name[length++] = *c;
        }
    }
    name[length] = '\0';
    // Room for the name, the digits, two hyphens and the terminator; "/opt/my app" gives "myapp-",
    // 16 digits and "-".
    char* prefix = (char*)(malloc(length + KEY_DIGITS + 3));
    if (prefix != nullptr) {
        sprintf(prefix, "%s-%016" PRIx64 "-", name, hashText(hashSeed, executable));
    }
    return prefix;
}

// Takes lowercase digits only and moves text past them only on success. A short text stops at its
// terminator, which is no digit.
int readHexKey(const char** text, uint64_t* key) {
    uint64_t value = 0;
    for (int digit = 0; digit < KEY_DIGITS; digit++) {
        char c = (*text)[digit];
        int nibble = isdigit((unsigned char)(c)) ? c - '0'
                     : c >= 'a' && c <= 'f'      ? c - 'a' + 10
                                                 : -1;
        if (nibble < 0) {
            return -1;
        }
        value = value << 4 | (uint64_t)(nibble);
    }
    *text += KEY_DIGITS;
    *key = value;
    return 0;
}

static bool isCacheExtension(const char* text) {
    return strcmp(text, ".jsa") == 0 || strcmp(text, ".aot") == 0;
}

int parseCacheName(const char* name, const char* prefix, uint64_t* key, long long* size) {
    if (!startsWith(name, prefix)) {
        return -1;
    }
    const char* text = name + strlen(prefix);
    // Needing a digit here refuses an empty size. The key may already be set when a later check
    // fails, so callers may use it only after 0.
    if (readHexKey(&text, key) != 0 || *text++ != '-' || !isdigit((unsigned char)(*text))) {
        return -1;
    }
    long long value = 0;
    // The bound is tested before each step, so the multiplication cannot overflow; digits left
    // over then fail the extension test.
    while (isdigit((unsigned char)(*text)) && value < (1LL << 50)) {
        value = value * 10 + (*text++ - '0');
    }
    if (!isCacheExtension(text)) {
        return -1;
    }
    *size = value;
    return 0;
}

char* parentDirectory(const char* path) {
    const char* name = baseName(path);
    if (name == path) {
        return nullptr;
    }
    // Leaves out the separator: "lib/app" gives "lib", and "/app" gives an empty text.
    size_t length = (size_t)(name - path - 1);
    char* parent = (char*)(malloc(length + 1));
    if (parent != nullptr) {
        memcpy(parent, path, length);
        parent[length] = '\0';
    }
    return parent;
}

const char* cacheExtension(enum ClassDataMechanism mechanism) {
    // Must stay in step with isCacheExtension, or parseCacheName would refuse the names built with
    // it.
    return mechanism == CLASS_DATA_AOT_CACHE ? "aot" : "jsa";
}

// "<directory>/<prefix><key>" followed by suffix.
char* keyedPath(const CachePlan* plan, const char* suffix) {
    char name[256];
    int length =
        snprintf(name, sizeof name, "%s%016" PRIx64 "%s", plan->namePrefix, plan->key, suffix);
    // A cut name could lose key digits or its suffix, so none is returned.
    if (length < 0 || length >= (int)(sizeof name)) {
        return nullptr;
    }
    return joinPath(plan->directory, name);
}

// "<prefix><key>.<process>.<what>.tmp", unique to this start.
char* temporaryPath(const CachePlan* plan, const char* what) {
    char suffix[64];
    // The dot after the key keeps parseCacheName from taking a temporary file for a finished
    // cache.
    snprintf(suffix, sizeof suffix, ".%ld.%s.tmp", currentProcessId(), what);
    return keyedPath(plan, suffix);
}
