// The system's SHA-256: CNG's hash calls of bcrypt.dll, loaded at run time
// from the system folder alone, so that the launchers import nothing more
// and still start where it is missing.
#include "os/os.h"
#include "os/os_internal.h"

// After <windows.h>, whose types it uses.
#include <bcrypt.h>
#include <stdlib.h>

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

// Without a buffer of ours the system keeps the hash's state itself.
void* openSystemHashState(void) {
    BCRYPT_HASH_HANDLE handle = nullptr;
    return ntSuccess(cng.create(cng.provider, &handle, nullptr, 0, nullptr, 0, 0)) ? handle
                                                                                   : nullptr;
}

int addToSystemHashState(void* state, const void* data, size_t size) {
    const unsigned char* bytes = (const unsigned char*)data;
    // The call takes at most a ULONG's worth at once.
    for (; size > 0;) {
        ULONG piece = size > 0x40000000u ? 0x40000000u : (ULONG)size;
        if (!ntSuccess(cng.add((BCRYPT_HASH_HANDLE)state, (PUCHAR)bytes, piece, 0)))
            return -1;
        bytes += piece;
        size -= piece;
    }
    return 0;
}

int closeSystemHashState(void* state, unsigned char* digest) {
    int ok = digest != nullptr &&
             ntSuccess(cng.finish((BCRYPT_HASH_HANDLE)state, digest, OS_SHA256_SIZE, 0));
    cng.destroy((BCRYPT_HASH_HANDLE)state);
    return ok ? 0 : -1;
}
