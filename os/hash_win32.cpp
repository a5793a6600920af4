// The system's SHA-256: CNG's hash calls of bcrypt.dll, loaded at run time
// from the system folder alone, so that the launchers import nothing more
// and still start where it is missing.
#include <bcrypt.h>
#include <stdlib.h>

#include "os/os.h"

typedef decltype(&BCryptOpenAlgorithmProvider) OpenProvider;
typedef decltype(&BCryptCreateHash) CreateHash;
typedef decltype(&BCryptHashData) HashData;
typedef decltype(&BCryptFinishHash) FinishHash;
typedef decltype(&BCryptDestroyHash) DestroyHash;

struct Cng {
    const char* name;
    BCRYPT_ALG_HANDLE provider;
    CreateHash create;
    HashData add;
    FinishHash finish;
    DestroyHash destroy;
};

struct OsSystemHash {
    BCRYPT_HASH_HANDLE handle;
    int failed;
};

static Cng cng;
static INIT_ONCE cngOnce = INIT_ONCE_STATIC_INIT;

static int ntSuccess(NTSTATUS status) {
    return status >= 0;
}

// The provider is opened once and kept for the process, as the library.
static BOOL CALLBACK loadCng(PINIT_ONCE, PVOID, PVOID*) {
    HMODULE library = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        return TRUE;
    OpenProvider open = (OpenProvider)(void*)GetProcAddress(library, "BCryptOpenAlgorithmProvider");
    Cng found = {"bcrypt.dll",
                 nullptr,
                 (CreateHash)(void*)GetProcAddress(library, "BCryptCreateHash"),
                 (HashData)(void*)GetProcAddress(library, "BCryptHashData"),
                 (FinishHash)(void*)GetProcAddress(library, "BCryptFinishHash"),
                 (DestroyHash)(void*)GetProcAddress(library, "BCryptDestroyHash")};
    if (open != nullptr && found.create != nullptr && found.add != nullptr &&
        found.finish != nullptr && found.destroy != nullptr &&
        ntSuccess(open(&found.provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        cng = found;
        return TRUE;
    }
    FreeLibrary(library);
    return TRUE;
}

const char* systemHashLibrary(void) {
    InitOnceExecuteOnce(&cngOnce, loadCng, nullptr, nullptr);
    return cng.name;
}

OsSystemHash* startSystemSha256(void) {
    if (systemHashLibrary() == nullptr)
        return nullptr;
    OsSystemHash* hash = (OsSystemHash*)calloc(1, sizeof *hash);
    if (hash == nullptr)
        return nullptr;
    // Without a buffer of ours the system keeps the hash's state itself.
    if (!ntSuccess(cng.create(cng.provider, &hash->handle, nullptr, 0, nullptr, 0, 0))) {
        free(hash);
        return nullptr;
    }
    return hash;
}

int addToSystemHash(OsSystemHash* hash, const void* data, size_t size) {
    const unsigned char* bytes = (const unsigned char*)data;
    // The call takes at most a ULONG's worth at once.
    while (!hash->failed && size > 0) {
        ULONG piece = size > 0x40000000u ? 0x40000000u : (ULONG)size;
        if (!ntSuccess(cng.add(hash->handle, (PUCHAR)bytes, piece, 0)))
            hash->failed = 1;
        bytes += piece;
        size -= piece;
    }
    return hash->failed ? -1 : 0;
}

int finishSystemHash(OsSystemHash* hash, unsigned char digest[OS_SHA256_SIZE]) {
    int ok = !hash->failed && ntSuccess(cng.finish(hash->handle, digest, OS_SHA256_SIZE, 0));
    cng.destroy(hash->handle);
    free(hash);
    return ok ? 0 : -1;
}
