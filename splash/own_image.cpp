// The image the running executable carries: a resource of its own on
// Windows, a trusted file beside it elsewhere.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "splash/splash.h"

// Gives the resource path the same ownership as the file path: a block the caller frees.
static unsigned char* copyOf(const void* data, size_t size) {
    unsigned char* copy = (unsigned char*)malloc(size);
    if (copy != nullptr)
        memcpy(copy, data, size);
    return copy;
}

static unsigned char* readTrustedFile(const char* path, size_t* size) {
    OsTrust verdict = OS_TRUSTED;
    FILE* file = openTrustedFileForReading(path, OS_TRUST_REFUSE_LINK, &verdict);
    if (file == nullptr)
        return nullptr;
    // The extra byte reveals a file that is too large: reading it makes read exceed the limit,
    // with no need to ask for the size first.
    unsigned char* data = (unsigned char*)malloc(SPLASH_MAX_FILE_SIZE + 1);
    size_t read = data != nullptr ? fread(data, 1, SPLASH_MAX_FILE_SIZE + 1, file) : 0;
    // Must be asked before fclose, after which the stream may no longer be used.
    int failed = ferror(file);
    fclose(file);
    // An empty file counts as no image. free accepts the null of a failed malloc.
    if (data == nullptr || failed || read == 0 || read > SPLASH_MAX_FILE_SIZE) {
        free(data);
        return nullptr;
    }
    *size = read;
    return data;
}

unsigned char* readOwnSplashImage(size_t* size) {
    *size = 0;
    if (ownDataAreResources()) {
        size_t found = 0;
        const void* data = findOwnResource(SPLASH_RESOURCE_ID, SPLASH_RESOURCE_TYPE, &found);
        if (data == nullptr || found == 0 || found > SPLASH_MAX_FILE_SIZE)
            return nullptr;
        *size = found;
        return copyOf(data, found);
    }
    char* own = ownPathUtf8();
    if (own == nullptr)
        return nullptr;
    size_t length = strlen(own);
    // sizeof counts the suffix's terminating zero, so the second memcpy also ends the string:
    // "/opt/app" becomes "/opt/app.splash.png".
    char* path = (char*)malloc(length + sizeof SPLASH_FILE_SUFFIX);
    unsigned char* data = nullptr;
    if (path != nullptr) {
        memcpy(path, own, length);
        memcpy(path + length, SPLASH_FILE_SUFFIX, sizeof SPLASH_FILE_SUFFIX);
        data = readTrustedFile(path, size);
    }
    free(path);
    free(own);
    return data;
}
