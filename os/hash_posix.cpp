// The system's SHA-256: libcrypto's digest calls, looked up at run time in
// the library of the system's own library folders, so that a program
// still starts where none is installed.
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "os/os.h"
#include "os/os_internal.h"

// The few calls of libcrypto's public interface this needs, declared as it
// documents them, with its structures kept opaque.
typedef int (*InitCrypto)(uint64_t options, const void* settings);
typedef void* (*NewDigestContext)(void);
typedef void (*FreeDigestContext)(void* context);
typedef const void* (*Sha256Method)(void);
typedef int (*DigestInit)(void* context, const void* method, void* engine);
typedef int (*DigestUpdate)(void* context, const void* data, size_t size);
typedef int (*DigestFinal)(void* context, unsigned char* digest, unsigned int* size);

// Initialisation without reading the configuration file, which could load
// modules of its own into the process.
#define CRYPTO_INIT_NO_LOAD_CONFIG 0x00000080ull

struct Crypto {
    const char* name;
    NewDigestContext newContext;
    FreeDigestContext freeContext;
    Sha256Method sha256;
    DigestInit init;
    DigestUpdate update;
    DigestFinal finish;
};

static Crypto crypto;
static pthread_once_t cryptoOnce = PTHREAD_ONCE_INIT;

static const char* const cryptoNames[] = {"libcrypto.so.3", "libcrypto.so.1.1"};

// The folder of the C library this process runs with is the system's
// library folder for its architecture (/usr/lib/x86_64-linux-gnu,
// /usr/lib64, ...); the same below /usr or without it, then the usual ones.
static int systemLibraryFolders(char folders[][256], int most) {
    int count = 0;
    Dl_info info;
    if (dladdr((void*)&getpid, &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        const char* slash = strrchr(info.dli_fname, '/');
        int length = (int)(slash - info.dli_fname);
        if (length > 0 && length < 200) {
            snprintf(folders[count++], 256, "%.*s", length, info.dli_fname);
            if (strncmp(info.dli_fname, "/usr/", 5) == 0 && length > 4)
                snprintf(folders[count++], 256, "%.*s", length - 4, info.dli_fname + 4);
            else
                snprintf(folders[count++], 256, "/usr%.*s", length, info.dli_fname);
        }
    }
    static const char* const usual[] = {"/usr/lib64", "/lib64", "/usr/lib", "/lib"};
    for (const char* folder : usual)
        if (count < most)
            snprintf(folders[count++], 256, "%s", folder);
    return count;
}

static int takeCalls(void* library, Crypto* found) {
    InitCrypto initCrypto = (InitCrypto)dlsym(library, "OPENSSL_init_crypto");
    found->newContext = (NewDigestContext)dlsym(library, "EVP_MD_CTX_new");
    found->freeContext = (FreeDigestContext)dlsym(library, "EVP_MD_CTX_free");
    found->sha256 = (Sha256Method)dlsym(library, "EVP_sha256");
    found->init = (DigestInit)dlsym(library, "EVP_DigestInit_ex");
    found->update = (DigestUpdate)dlsym(library, "EVP_DigestUpdate");
    found->finish = (DigestFinal)dlsym(library, "EVP_DigestFinal_ex");
    if (initCrypto == nullptr || found->newContext == nullptr || found->freeContext == nullptr ||
        found->sha256 == nullptr || found->init == nullptr || found->update == nullptr ||
        found->finish == nullptr)
        return -1;
    return initCrypto(CRYPTO_INIT_NO_LOAD_CONFIG, nullptr) == 1 ? 0 : -1;
}

// Kept loaded for the process: the library cannot be unloaded safely once
// initialised.
static void loadCrypto(void) {
    char folders[8][256];
    int count = systemLibraryFolders(folders, 8);
    for (const char* name : cryptoNames) {
        for (int index = 0; index < count; index++) {
            void* library = (void*)loadTrustedLibrary(folders[index], name);
            if (library == nullptr)
                continue;
            Crypto found = {name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
            if (takeCalls(library, &found) == 0) {
                crypto = found;
                return;
            }
            dlclose(library);
        }
    }
}

const char* systemHashLibrary(void) {
    pthread_once(&cryptoOnce, loadCrypto);
    return crypto.name;
}

void* openSystemHashState(void) {
    void* context = crypto.newContext();
    if (context != nullptr && crypto.init(context, crypto.sha256(), nullptr) != 1) {
        crypto.freeContext(context);
        return nullptr;
    }
    return context;
}

int addToSystemHashState(void* state, const void* data, size_t size) {
    return crypto.update(state, data, size) == 1 ? 0 : -1;
}

int closeSystemHashState(void* state, unsigned char* digest) {
    unsigned int size = 0;
    int ok =
        digest != nullptr && crypto.finish(state, digest, &size) == 1 && size == OS_SHA256_SIZE;
    crypto.freeContext(state);
    return ok ? 0 : -1;
}
