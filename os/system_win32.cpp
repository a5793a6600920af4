// The Windows backend of os/os.h for processes, the environment and the
// system's services. Kept apart from os_win32.cpp so that a program takes
// in only what it calls.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

// Processes, environment and system services

char* utf8FromCodePage(const char* text) {
    // Goes by way of UTF-16; null from either step is passed on, and the caller frees the result.
    wchar_t* wide = wideFromCodePage(text);
    char* utf8 = wide != nullptr ? utf8FromWide(wide) : nullptr;
    free(wide);
    return utf8;
}

// Differs from utf8FromCodePage only in the first step: when exactWideFromCodePage gives null, so
// does this.
char* exactUtf8FromCodePage(const char* text) {
    wchar_t* wide = exactWideFromCodePage(text);
    char* utf8 = wide != nullptr ? utf8FromWide(wide) : nullptr;
    free(wide);
    return utf8;
}

char* profileFolderFromEnvironment(const char* name) {
    return environmentUtf8(name);
}

char* userCacheRoot(void) {
    return environmentUtf8("LOCALAPPDATA");
}

char* userConfigRoot(void) {
    return environmentUtf8("APPDATA");
}

// %TEMP%\javalaunch, made when missing and checked with the folders above.
char* userTemporaryFolderTelling(char** refusedFolder, OsTrust* verdict) {
    *refusedFolder = nullptr;
    *verdict = OS_TRUSTED;
    wchar_t wide[MAX_PATH + 2];
    DWORD length = GetTempPathW(MAX_PATH + 1, wide);
    // On a buffer too small the call returns the size it needs, not a length, so a large result
    // means that wide holds no usable path.
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    while (length > 3 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/'))
        wide[--length] = L'\0';
    char* root = utf8FromWide(wide);
    // The sizeof counts the terminator: C:\Temp needs 7 + 12 = 19 bytes.
    size_t size = root != nullptr ? strlen(root) + sizeof "\\javalaunch" : 0;
    char* folder = size > 0 ? (char*)malloc(size) : nullptr;
    if (folder != nullptr)
        snprintf(folder, size, "%s\\javalaunch", root);
    free(root);
    const char* why = nullptr;
    // The chain is checked below even when making the folder failed, so that the caller can be
    // told which folder was refused.
    int made = folder != nullptr ? makePrivateFolder(folder, &why) : -1;
    OsHeldFolder held =
        folder != nullptr ? osCheckFolderChain(folder, refusedFolder, verdict) : OS_NO_HELD_FOLDER;
    // Released at once; the comparisons below only look at the value, to see whether the check
    // succeeded.
    osReleaseHeldFolder(held);
    if (made == 0 && held != OS_NO_HELD_FOLDER)
        return folder;
    // Only what someone else did is told; a missing place is not.
    if (held != OS_NO_HELD_FOLDER || *verdict == OS_TRUST_MISSING) {
        free(*refusedFolder);
        *refusedFolder = nullptr;
    }
    // After a refusal *refusedFolder and *verdict stay set for the caller.
    free(folder);
    return nullptr;
}

long currentProcessId(void) {
    return (long)GetCurrentProcessId();
}

// The arguments quoted into one command line; null when one is no UTF-8
// or out of memory.
static wchar_t* commandLineOf(const char* const* arguments) {
    size_t count = 0;
    while (arguments[count] != nullptr)
        count++;
    // Zeroed, so that after a failed conversion the slots not reached are null and the freeing
    // loop below can pass over all of them.
    wchar_t** wide = (wchar_t**)calloc(count + 1, sizeof *wide);
    bool converted = wide != nullptr;
    for (size_t index = 0; converted && index < count; index++) {
        wide[index] = wideFromUtf8(arguments[index]);
        converted = wide[index] != nullptr;
    }
    wchar_t* line = converted
                        ? (wchar_t*)joinWindowsCommandLine((int)count, (const uint16_t* const*)wide)
                        : nullptr;
    // The joined line is a text of its own, so the parts are freed on success too.
    for (size_t index = 0; wide != nullptr && index < count; index++)
        free(wide[index]);
    free(wide);
    return line;
}

static int waitForExitStatus(HANDLE process) {
    // The result when the exit code cannot be read.
    DWORD status = 1;
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &status);
    return (int)status;
}

// Waits without limit for the program and returns its exit status, or -1 when it could not be
// started.
int runQuietly(const char* program, const char* const* arguments) {
    wchar_t* wideProgram = wideFromUtf8(program);
    wchar_t* line = commandLineOf(arguments);
    // The child can use the NUL handle only if it is inheritable and CreateProcessW is told to
    // pass handles on.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    if (wideProgram == nullptr || line == nullptr || nothing == INVALID_HANDLE_VALUE) {
        // A failed CreateFileW gives INVALID_HANDLE_VALUE, not null, and that must not be closed;
        // the two texts may be null for free.
        if (nothing != INVALID_HANDLE_VALUE)
            CloseHandle(nothing);
        free(wideProgram);
        free(line);
        return -1;
    }
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    // Without this flag the three handles below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    PROCESS_INFORMATION process;
    // CreateProcessW may write into the command line, so it gets the allocated buffer and never a
    // constant.
    BOOL started = CreateProcessW(wideProgram, line, nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process);
    free(wideProgram);
    free(line);
    // The child has its own inherited handle by now, so this one is closed whether or not the
    // start succeeded.
    CloseHandle(nothing);
    if (!started)
        return -1;
    int status = waitForExitStatus(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// A process cannot be split off here: the caller does the work itself.
int runDetached(void (*)(const void*), const void*) {
    return -1;
}

double monotonicMilliseconds(void) {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    // The frequency is in counts per second: 25,000,000 counts at 10,000,000 give 2500 ms.
    // Multiplying as double avoids an integer overflow. Only the difference of two results has a
    // meaning.
    return 1000.0 * (double)count.QuadPart / (double)frequency.QuadPart;
}

void pauseMilliseconds(int milliseconds) {
    // Must not be negative: the cast would turn -1 into INFINITE.
    Sleep((DWORD)milliseconds);
}

int standardErrorUsable(void) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    // Null means the process has no such handle; an unknown type also covers a handle that is no
    // longer valid.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

OsSystem ownSystem(void) {
    return OS_SYSTEM_WINDOWS;
}

// The runtime's bin directory is the parent of the library's directory; its
// C++ runtime libraries live there. Null when it could not be added.
static DLL_DIRECTORY_COOKIE addRuntimeBinDirectory(const wchar_t* libraryPath) {
    wchar_t* bin = _wcsdup(libraryPath);
    if (bin == nullptr)
        return nullptr;
    // Cuts the last two parts: C:\jre\bin\server\jvm.dll becomes C:\jre\bin\server, then
    // C:\jre\bin.
    for (int cut = 0; cut < 2; cut++) {
        wchar_t* separator = wcsrchr(bin, L'\\');
        if (separator != nullptr)
            *separator = L'\0';
    }
    // The cookie is the only way to take the directory out again.
    DLL_DIRECTORY_COOKIE added = AddDllDirectory(bin);
    free(bin);
    return added;
}

// The full form of path, of any length; null when the system cannot tell.
static wchar_t* fullPathOf(const wchar_t* path) {
    // Asked without a buffer, the call returns the size with the terminator; with one, the length
    // without it. A second result of size or more thus means the path grew in between and did not
    // fit.
    DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (size == 0)
        return nullptr;
    wchar_t* full = (wchar_t*)calloc(size, sizeof(wchar_t));
    if (full != nullptr && GetFullPathNameW(path, size, full, nullptr) >= size) {
        free(full);
        full = nullptr;
    }
    return full;
}

// Dependencies are looked for in the library's own folder, the added directories and System32, not
// in the current directory or PATH. On failure the result is null and reason holds a short text.
HMODULE loadVmLibraryConfined(const char* path, char* reason, size_t reasonSize) {
    // The search flags need a full path; the home may be relative.
    wchar_t* wide = wideFromCodePage(path);
    wchar_t* fullPath = wide != nullptr ? fullPathOf(wide) : nullptr;
    free(wide);
    if (fullPath == nullptr) {
        snprintf(reason, reasonSize, "no full path");
        return nullptr;
    }
    DLL_DIRECTORY_COOKIE bin = addRuntimeBinDirectory(fullPath);
    HMODULE library =
        LoadLibraryExW(fullPath, nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                           LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A runtime that did not load must not serve the next one's
    // dependencies from its bin.
    if (library == nullptr) {
        // The error is read before RemoveDllDirectory can change it. After a successful load the
        // directory stays added.
        snprintf(reason, reasonSize, "error %lu", (unsigned long)GetLastError());
        if (bin != nullptr)
            RemoveDllDirectory(bin);
    }
    free(fullPath);
    return library;
}

// The UTF-16 call has no limit of length.
int isExistingFile(const char* path) {
    wchar_t* wide = wideFromCodePage(path);
    DWORD attributes = wide != nullptr ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    // False for a folder, a missing file and a failed conversion alike.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Not recursive: a thread that takes the lock twice waits for itself forever.
void acquireLock(OsLock* lock) {
    AcquireSRWLockExclusive(lock);
}

void releaseLock(OsLock* lock) {
    ReleaseSRWLockExclusive(lock);
}

// Two shapes, because msvcrt exports vfprintf itself, while the universal runtime exports the
// common function that its inline vfprintf calls.
typedef int(__cdecl* CrtPrint)(FILE* stream, const char* format, va_list values);
typedef int(__cdecl* CrtCommonPrint)(unsigned long long options, FILE* stream, const char* format,
                                     void* locale, va_list values);

// A FILE may be used only by the C runtime that made it. The standard streams lie in their
// runtime's static data, so the stream's address leads to the module whose print function fits.
int printToForeignStream(FILE* stream, const char* format, va_list values) {
    HMODULE runtime = nullptr;
    DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    // The reference count is left unchanged, so there is no module handle to free.
    if (GetModuleHandleExA(flags, (LPCSTR)stream, &runtime)) {
        FARPROC print = GetProcAddress(runtime, "vfprintf");
        if (print != nullptr)
            return ((CrtPrint)(void*)print)(stream, format, values);
        FARPROC common = GetProcAddress(runtime, "__stdio_common_vfprintf");
        if (common != nullptr)
            return ((CrtCommonPrint)(void*)common)(0, stream, format, nullptr, values);
    }
    // Without a matching runtime the text goes to this program's own stderr, not to the given
    // stream.
    return vfprintf(stderr, format, values);
}

// The value's bytes and their size; the size may grow between the two
// calls, so a value that outgrew its buffer is read again.
static wchar_t* queryRegistryWide(HKEY key, const wchar_t* name, DWORD* type, DWORD* size) {
    // Bounded, so that a value that keeps growing cannot hold the loop forever.
    for (int attempt = 0; attempt < 4; attempt++) {
        *size = 0;
        if (RegQueryValueExW(key, name, nullptr, type, nullptr, size) != ERROR_SUCCESS)
            return nullptr;
        // Room for a terminator the value may lack, and an odd byte.
        DWORD room = *size + 2 * sizeof(wchar_t);
        wchar_t* data = (wchar_t*)calloc(room, 1);
        if (data == nullptr)
            return nullptr;
        DWORD got = *size;
        LONG status = RegQueryValueExW(key, name, nullptr, type, (BYTE*)data, &got);
        if (status == ERROR_SUCCESS) {
            *size = got;
            return data;
        }
        free(data);
        // Only a value that outgrew the buffer is worth another try.
        if (status != ERROR_MORE_DATA)
            return nullptr;
    }
    return nullptr;
}

char* readRegistryText(HKEY key, const char* name) {
    wchar_t* wideName = wideFromCodePage(name);
    DWORD type = REG_NONE, size = 0;
    wchar_t* data = wideName != nullptr ? queryRegistryWide(key, wideName, &type, &size) : nullptr;
    free(wideName);
    char* text = nullptr;
    // Other types and empty values give null. A REG_EXPAND_SZ text is returned with its %NAME%
    // parts unexpanded.
    if (data != nullptr && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
        // Stays inside the extra room: a value of 7 bytes has 11 allocated, and index 3 covers
        // bytes 6 and 7, clearing the odd byte.
        data[size / sizeof(wchar_t)] = L'\0';
        text = utf8FromWide(data);
    }
    free(data);
    return text;
}

// The caller counts index up from 0 until -1, which also comes for a name that does not fit in
// size bytes.
int registrySubkeyName(HKEY key, unsigned index, char* name, size_t size) {
    DWORD length = (DWORD)size;
    return RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                   ERROR_SUCCESS
               ? 0
               : -1;
}

int startsFromRoot(const char* path) {
    // The 0x20 bit folds upper case into lower. C:\x and \\server\x pass; C:x and \x depend on the
    // current drive or folder and do not. Each test guards the next, so a short path is not read
    // past its end.
    int drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                isDirSeparator(path[2]);
    return drive || (isDirSeparator(path[0]) && isDirSeparator(path[1]));
}

// Read in UTF-16, so that a target the code page cannot write exactly is
// told apart rather than taken for its look-alike.
int finalPathOf(const char* path, char** real) {
    *real = nullptr;
    wchar_t* widePath = wideFromCodePage(path);
    // No access right is asked for, only the handle, and all sharing is allowed, so files in use
    // open too. The backup flag is needed to open a folder.
    HANDLE file =
        widePath != nullptr
            ? CreateFileW(widePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
            : INVALID_HANDLE_VALUE;
    free(widePath);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    // Room for the system's longest path, 32767 characters, and the terminator.
    wchar_t* final = (wchar_t*)calloc(32768, sizeof *final);
    DWORD length =
        final != nullptr ? GetFinalPathNameByHandleW(file, final, 32768, FILE_NAME_NORMALIZED) : 0;
    CloseHandle(file);
    // A drive path comes back as \\?\C:\...; other forms are left alone.
    if (length == 0 || length >= 32768 || wcsncmp(final, L"\\\\?\\", 4) != 0 || final[5] != L':') {
        free(final);
        return -1;
    }
    // Index 4 is the drive letter and 5 its colon; \\?\UNC\... has an N there and was refused
    // above. Dropping the first 4 characters leaves C:\...
    int exact = 0;
    *real = codePageFromWide(final + 4, &exact);
    free(final);
    // A result of -2 means the target was found but has no exact code-page text, or memory ran
    // out; -1 means no usable final path.
    if (*real != nullptr && !exact) {
        free(*real);
        *real = nullptr;
        return -2;
    }
    return *real != nullptr ? 0 : -2;
}

// Each entry is judged on its own.
char* pathEntriesInCodePage(void) {
    // The size counts the terminator, so an unset PATH (0) and an empty one (1) both give null.
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    wchar_t* wide = size > 1 ? (wchar_t*)calloc(size, sizeof(wchar_t)) : nullptr;
    char* kept = wide != nullptr ? (char*)calloc(1, 1) : nullptr;
    // On success the length without the terminator is below size; otherwise PATH grew since it was
    // measured.
    if (kept == nullptr || GetEnvironmentVariableW(L"PATH", wide, size) >= size) {
        free(wide);
        free(kept);
        return nullptr;
    }
    size_t keptLength = 0;
    for (wchar_t* entry = wide; entry != nullptr;) {
        wchar_t* end = wcschr(entry, L';');
        if (end != nullptr) {
            *end = L'\0';
        }
        int exact = 0;
        char* text = codePageFromWide(entry, &exact);
        size_t length = text != nullptr ? strlen(text) : 0;
        // Empty entries and those the code page cannot write exactly are left out. The 2 is for
        // the separator and the terminator: 4 kept and 5 new characters need 11 bytes.
        char* grown = exact && length > 0 ? (char*)realloc(kept, keptLength + length + 2) : nullptr;
        // When realloc fails, kept is still valid and only this entry is lost.
        if (grown != nullptr) {
            kept = grown;
            if (keptLength > 0) {
                kept[keptLength++] = ';';
            }
            memcpy(kept + keptLength, text, length + 1);
            keptLength += length;
        }
        free(text);
        entry = end != nullptr ? end + 1 : nullptr;
    }
    free(wide);
    // An empty text, not null, when no entry could be kept.
    return kept;
}

// Tells callers to use findOwnResource; the own-file functions below only fail.
int ownDataAreResources(void) {
    return 1;
}

const void* findOwnResource(int id, const char* type, size_t* size) {
    wchar_t* wideType = wideFromCodePage(type);
    HRSRC found =
        wideType != nullptr ? FindResourceW(nullptr, MAKEINTRESOURCEW(id), wideType) : nullptr;
    free(wideType);
    HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    if (loaded == nullptr)
        return nullptr;
    *size = SizeofResource(nullptr, found);
    // The memory belongs to the loaded program and must not be freed. *size is set only when the
    // resource is found.
    return LockResource(loaded);
}

// The own data are resources here: the file itself is never read.
int openOwnFile(void) {
    return -1;
}

long long ownFileSize(int) {
    return -1;
}

int readOwnFileAt(int, void*, size_t, uint64_t) {
    return -1;
}

void closeOwnFile(int) {}

char* argumentInCodePage(const ProcessArguments* arguments, int index, int* exact) {
    *exact = 0;
    // The index must be below arguments->count. *exact is cleared first because codePageFromWide
    // leaves it alone when memory runs out.
    return codePageFromWide((const wchar_t*)arguments->wideTexts[index], exact);
}

int runGatheringOutput(const char* const*, const char*, char** said, const char** why) {
    *said = nullptr;
    *why = "the system has no such service";
    return -1;
}

int runWithTimeLimit(const LimitedRun*, int* timedOut, const char** why) {
    *timedOut = 0;
    *why = "the system has no such service";
    return -1;
}

int makeUniqueFolder(char*, const char** why) {
    *why = "the system has no such service";
    return -1;
}

// Starting the program again

// This process's arguments after the program name, split from its command
// line as its own startup code did, behind the full path of the program.
static wchar_t* ownCommandLineAgain(const wchar_t* program) {
    int count = 0;
    uint16_t** arguments = nullptr;
    if (splitWindowsCommandLine((const uint16_t*)GetCommandLineW(), &count, &arguments) != 0)
        return nullptr;
    // One more slot for the program's path: two arguments make three entries.
    const uint16_t** all = (const uint16_t**)calloc((size_t)count + 1, sizeof *all);
    wchar_t* line = nullptr;
    if (all != nullptr) {
        all[0] = (const uint16_t*)program;
        for (int index = 0; index < count; index++)
            all[index + 1] = arguments[index];
        line = (wchar_t*)joinWindowsCommandLine(count + 1, all);
    }
    // The array only borrows its texts: the program's path stays the caller's, and the arguments
    // are freed one by one below.
    free(all);
    for (int index = 0; index < count; index++)
        free(arguments[index]);
    free(arguments);
    return line;
}

int startOwnExecutableAgain(const char* name, const char* value) {
    wchar_t* program = ownPathWide();
    wchar_t* line = program != nullptr ? ownCommandLineAgain(program) : nullptr;
    wchar_t* wideName = wideFromUtf8(name);
    wchar_t* wideValue = wideFromUtf8(value);
    int started = -1;
    // The variable is set in this process, and the child gets it because CreateProcessW is given
    // no environment of its own. It stays set here afterwards.
    if (line != nullptr && wideName != nullptr && wideValue != nullptr &&
        SetEnvironmentVariableW(wideName, wideValue)) {
        STARTUPINFOW startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        if (CreateProcessW(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process)) {
            // The new process is not waited for; closing its handles leaves it running.
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            started = 0;
        }
    }
    free(wideValue);
    free(wideName);
    free(line);
    free(program);
    return started;
}

void clearEnvironmentVariable(const char* name) {
    wchar_t* wideName = wideFromUtf8(name);
    // A null value removes the variable, where an empty text would not say so as plainly. When
    // memory runs out it stays set.
    if (wideName != nullptr)
        SetEnvironmentVariableW(wideName, nullptr);
    free(wideName);
}
