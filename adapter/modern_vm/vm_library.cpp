#include "adapter/modern_vm/vm_library.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>

#include "os/os.h"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

RuntimeSystem ownRuntimeSystem(void) {
#ifdef _WIN32
    return RUNTIME_SYSTEM_WINDOWS;
#else
    return RUNTIME_SYSTEM_LINUX;
#endif
}

RuntimeMachine ownRuntimeMachine(void) {
#if defined(__x86_64__)
    return RUNTIME_MACHINE_X64;
#elif defined(__i386__)
    return RUNTIME_MACHINE_X86;
#elif defined(__aarch64__)
    return RUNTIME_MACHINE_ARM64;
#else
    return RUNTIME_MACHINE_OTHER;
#endif
}

void listOwnVmLibraryPlaces(VmLibraryPlaces* places) {
    listVmLibraryPlaces(ownRuntimeSystem(), ownRuntimeMachine(),
                        runtimePathSeparator(ownRuntimeSystem()), places);
}

static bool fileExists(const char* path) {
#ifdef _WIN32
    // The UTF-16 call has no limit of length.
    wchar_t* wide = wideFromCodePage(path);
    DWORD attributes = wide != nullptr ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    return access(path, F_OK) == 0;
#endif
}

int findVmLibrary(const char* home, char** path) {
    VmLibraryPlaces places;
    listOwnVmLibraryPlaces(&places);
    size_t homeLength = strlen(home);
    for (int index = 0; index < places.count; index++) {
        const char* place = places.places[index];
        char* candidate = static_cast<char*>(malloc(homeLength + strlen(place) + 2));
        if (candidate == nullptr) {
            return -1;
        }
        sprintf(candidate, "%s%c%s", home, runtimePathSeparator(ownRuntimeSystem()), place);
        if (fileExists(candidate)) {
            *path = candidate;
            return 0;
        }
        free(candidate);
    }
    return -1;
}

#ifdef _WIN32

// The runtime's bin directory is the parent of the library's directory; its
// C++ runtime libraries live there.
static void addRuntimeBinDirectory(const wchar_t* libraryPath) {
    wchar_t* bin = _wcsdup(libraryPath);
    if (bin == nullptr) {
        return;
    }
    for (int cut = 0; cut < 2; cut++) {
        wchar_t* separator = wcsrchr(bin, L'\\');
        if (separator != nullptr) {
            *separator = L'\0';
        }
    }
    AddDllDirectory(bin);
    free(bin);
}

// The full form of path, of any length; null when the system cannot tell.
static wchar_t* fullPathOf(const wchar_t* path) {
    DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (size == 0) {
        return nullptr;
    }
    wchar_t* full = static_cast<wchar_t*>(calloc(size, sizeof(wchar_t)));
    if (full != nullptr && GetFullPathNameW(path, size, full, nullptr) >= size) {
        free(full);
        full = nullptr;
    }
    return full;
}

void* loadVmLibrary(const char* path, char* reason, size_t reasonSize) {
    // The search flags need a full path; the home may be relative.
    wchar_t* wide = wideFromCodePage(path);
    wchar_t* fullPath = wide != nullptr ? fullPathOf(wide) : nullptr;
    free(wide);
    if (fullPath == nullptr) {
        snprintf(reason, reasonSize, "no full path");
        return nullptr;
    }
    addRuntimeBinDirectory(fullPath);
    // Dependencies come from the library's own directory, the runtime's bin
    // directory and the system, never from the launcher's or the current
    // directory, nor along PATH.
    HMODULE library =
        LoadLibraryExW(fullPath, nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                           LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) {
        snprintf(reason, reasonSize, "error %lu", static_cast<unsigned long>(GetLastError()));
    }
    free(fullPath);
    return reinterpret_cast<void*>(library);
}

void* findVmEntry(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

#else

void* loadVmLibrary(const char* path, char* reason, size_t reasonSize) {
    void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        snprintf(reason, reasonSize, "%s", dlerror());
    }
    return library;
}

void* findVmEntry(void* library, const char* name) {
    return dlsym(library, name);
}

#endif
