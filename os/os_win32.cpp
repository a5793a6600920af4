// The Windows backend of os/os.h: what the system needs beyond the Win32
// API's own declarations.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "os/os_internal.h"

#include <aclapi.h>

wchar_t* wideFromCodePage(const char* text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0)
        length = 1;
    wchar_t* wide = (wchar_t*)calloc((size_t)length, sizeof *wide);
    if (wide != nullptr)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
    return wide;
}

char* codePageFromWide(const wchar_t* wide, int* exact) {
    // Without best fit a character the code page lacks becomes its default
    // character instead of a look-alike (Ā as A), which the check below
    // then sees; UTF-8 takes no flags.
    UINT page = GetACP();
    DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(page, flags, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        size = 1;
    char* text = (char*)calloc((size_t)size, 1);
    if (text == nullptr)
        return nullptr;
    WideCharToMultiByte(page, flags, wide, -1, text, size, nullptr, nullptr);
    wchar_t* back = wideFromCodePage(text);
    if (back == nullptr) {
        free(text);
        return nullptr;
    }
    *exact = wcscmp(back, wide) == 0;
    free(back);
    return text;
}

void excludeCurrentDirectoryFromDllSearch(void) {
    // An empty directory takes the current directory out of the search
    // order of LoadLibrary (the standard measure against planted DLLs) for
    // whatever the runtime loads by name itself.
    SetDllDirectoryA("");
}

// A drive letter with its root, or a UNC or device path: the only forms the
// load-directory flag accepts.
static int isFullPath(const wchar_t* path) {
    if (path[0] == L'\\' && path[1] == L'\\')
        return 1;
    return path[0] != L'\0' && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

HMODULE loadLibraryConfined(const char* path) {
    wchar_t* wide = wideFromCodePage(path);
    if (wide == nullptr)
        return nullptr;
    // The default directories are the launcher's, those the runtime adds
    // and System32; the library's own folder only for a full path.
    DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (isFullPath(wide))
        search |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    HMODULE library = LoadLibraryExW(wide, nullptr, search);
    free(wide);
    return library;
}

// The longest path the system hands out, in UTF-16 units.
#define LONGEST_PATH 32768

wchar_t* ownPathWide(void) {
    for (DWORD size = MAX_PATH; size <= LONGEST_PATH; size *= 2) {
        wchar_t* buffer = (wchar_t*)calloc(size, sizeof *buffer);
        if (buffer == nullptr)
            return nullptr;
        DWORD length = GetModuleFileNameW(nullptr, buffer, size);
        // A path that fills the buffer was cut: try a larger one.
        if (length > 0 && length < size)
            return buffer;
        free(buffer);
        if (length == 0)
            return nullptr;
    }
    return nullptr;
}

int getOwnPath(char** path) {
    *path = nullptr;
    wchar_t* wide = ownPathWide();
    if (wide == nullptr)
        return OWN_PATH_UNKNOWN;
    int exact = 0;
    *path = codePageFromWide(wide, &exact);
    free(wide);
    if (*path == nullptr)
        return OWN_PATH_UNKNOWN;
    return exact ? OWN_PATH_FOUND : OWN_PATH_NOT_IN_CODE_PAGE;
}

// The ANSI form of a UTF-16 argument, for the launch options; characters
// the code page lacks become its default character.
static char* toCodePage(const uint16_t* wide) {
    const wchar_t* text = (const wchar_t*)wide;
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return (char*)calloc(1, 1);
    char* narrow = (char*)calloc((size_t)size, 1);
    if (narrow != nullptr)
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, size, nullptr, nullptr);
    return narrow;
}

int getProcessArguments(ProcessArguments* arguments) {
    arguments->count = 0;
    arguments->texts = nullptr;
    arguments->wideTexts = nullptr;
    int count;
    uint16_t** wide;
    if (splitWindowsCommandLine((const uint16_t*)GetCommandLineW(), &count, &wide) != 0)
        return -1;
    char** texts = (char**)calloc((size_t)count + 1, sizeof *texts);
    if (texts == nullptr)
        return -1;
    for (int index = 0; index < count; index++) {
        texts[index] = toCodePage(wide[index]);
        if (texts[index] == nullptr)
            return -1;
    }
    arguments->count = count;
    arguments->texts = texts;
    arguments->wideTexts = wide;
    return 0;
}

// The token's user, for telling the user's own entries from others'.
static PSID currentUserSid(void) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    TOKEN_USER* user = size > 0 ? (TOKEN_USER*)malloc(size) : nullptr;
    PSID sid = nullptr;
    if (user != nullptr && GetTokenInformation(token, TokenUser, user, size, &size)) {
        DWORD length = GetLengthSid(user->User.Sid);
        sid = malloc(length);
        if (sid != nullptr)
            CopySid(length, sid, user->User.Sid);
    }
    free(user);
    CloseHandle(token);
    return sid;
}

static OsPrincipal principalOf(PSID sid, PSID user) {
    if (sid == nullptr)
        return OS_PRINCIPAL_OTHER;
    if (user != nullptr && EqualSid(sid, user))
        return OS_PRINCIPAL_USER;
    if (IsWellKnownSid(sid, WinLocalSystemSid))
        return OS_PRINCIPAL_SYSTEM;
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
        return OS_PRINCIPAL_ADMINISTRATORS;
    return OS_PRINCIPAL_OTHER;
}

// The allowing and denying entries of the list; others (audit, object
// entries) grant nothing here and count as none.
static OsAccessEntry* accessEntriesOf(PACL list, PSID user, int* count) {
    *count = 0;
    OsAccessEntry* entries =
        (OsAccessEntry*)calloc(list->AceCount > 0 ? list->AceCount : 1, sizeof *entries);
    for (DWORD index = 0; entries != nullptr && index < list->AceCount; index++) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(list, index, (void**)&header))
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
            continue;
        // Both kinds share one layout: header, mask, then the principal.
        ACCESS_ALLOWED_ACE* entry = (ACCESS_ALLOWED_ACE*)header;
        OsAccessEntry* fact = &entries[(*count)++];
        fact->allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        fact->inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        fact->principal = principalOf((PSID)&entry->SidStart, user);
        fact->mask = entry->Mask;
    }
    return entries;
}

static OsTrust judgeSecurity(const wchar_t* path, int isReparsePoint, unsigned rules) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return OS_TRUST_MISSING;
    PSID user = currentUserSid();
    OsSecurityFacts facts = {isReparsePoint, principalOf(owner, user), list != nullptr, nullptr, 0};
    OsAccessEntry* entries =
        list != nullptr ? accessEntriesOf(list, user, &facts.entryCount) : nullptr;
    facts.entries = entries;
    OsTrust verdict = list != nullptr && entries == nullptr ? OS_TRUST_MISSING
                                                            : osJudgeWindowsSecurity(&facts, rules);
    free(entries);
    free(user);
    LocalFree(descriptor);
    return verdict;
}

OsTrust osCheckTrusted(const char* path, unsigned rules) {
    wchar_t* wide = wideFromUtf8(path);
    DWORD attributes = wide != nullptr ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    OsTrust verdict = OS_TRUST_MISSING;
    if (attributes != INVALID_FILE_ATTRIBUTES)
        verdict = judgeSecurity(wide, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, rules);
    free(wide);
    return verdict;
}

wchar_t* wideFromUtf8(const char* text) {
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    wchar_t* wide = units > 0 ? (wchar_t*)calloc((size_t)units, sizeof(wchar_t)) : nullptr;
    if (wide != nullptr &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, units) != units) {
        free(wide);
        return nullptr;
    }
    return wide;
}

char* utf8FromWide(const wchar_t* wide) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* text = bytes > 0 ? (char*)malloc((size_t)bytes) : nullptr;
    if (text != nullptr &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, bytes, nullptr, nullptr) != bytes) {
        free(text);
        return nullptr;
    }
    return text;
}

char* ownPathUtf8(void) {
    wchar_t* wide = ownPathWide();
    char* path = wide != nullptr ? utf8FromWide(wide) : nullptr;
    free(wide);
    return path;
}

static wchar_t* environmentWide(const char* name) {
    wchar_t* wideName = wideFromUtf8(name);
    DWORD size = wideName != nullptr ? GetEnvironmentVariableW(wideName, nullptr, 0) : 0;
    wchar_t* wide = size > 1 ? (wchar_t*)calloc(size, sizeof(wchar_t)) : nullptr;
    if (wide != nullptr && GetEnvironmentVariableW(wideName, wide, size) >= size) {
        free(wide);
        wide = nullptr;
    }
    free(wideName);
    return wide;
}

char* environmentUtf8(const char* name) {
    wchar_t* wide = environmentWide(name);
    char* value = wide != nullptr ? utf8FromWide(wide) : nullptr;
    free(wide);
    return value;
}

char* environmentInCodePage(const char* name) {
    wchar_t* wide = environmentWide(name);
    int exact = 0;
    char* value = wide != nullptr ? codePageFromWide(wide, &exact) : nullptr;
    free(wide);
    if (value != nullptr && !exact) {
        free(value);
        return nullptr;
    }
    return value;
}

static const char* reasonOf(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_WRITE_PROTECT:
        return "the medium is write-protected";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return "the folder does not exist";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "a file of that name exists";
    default:
        return "the system refused it";
    }
}

// The profile's own access rules keep other users out of its folders; a
// reparse point could lead anywhere, so none is taken.
int makePrivateFolder(const char* path, const char** why) {
    wchar_t* wide = wideFromUtf8(path);
    if (wide == nullptr) {
        *why = "out of memory";
        return -1;
    }
    if (!CreateDirectoryW(wide, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *why = reasonOf(GetLastError());
        free(wide);
        return -1;
    }
    DWORD attributes = GetFileAttributesW(wide);
    free(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = "it is not a folder of this user's";
        return -1;
    }
    return 0;
}

// Files and folders

#include <stdio.h>

int isDirSeparator(char c) {
    return c == '\\' || c == '/';
}

static long long ticksOf(FILETIME time) {
    return (long long)(((unsigned long long)time.dwHighDateTime << 32) | time.dwLowDateTime);
}

// A reparse point is described itself; followLinks tells whether one that
// is a directory counts as one (statPath) or as neither kind (statEntry).
static int statWith(const char* path, int followLinks, FileStatus* status) {
    wchar_t* wide = wideFromUtf8(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    BOOL found = wide != nullptr && GetFileAttributesExW(wide, GetFileExInfoStandard, &data);
    free(wide);
    if (!found)
        return -1;
    int link = !followLinks && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    int directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status->isDirectory = directory && !link;
    status->isRegular = !directory && !link && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    status->size = (long long)(((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow);
    status->modified = ticksOf(data.ftLastWriteTime);
    // FILETIME counts 100 ns steps from 1601.
    status->modifiedSeconds = (status->modified - 116444736000000000LL) / 10000000LL;
    return 0;
}

int statPath(const char* path, FileStatus* status) {
    return statWith(path, 1, status);
}

int statEntry(const char* path, FileStatus* status) {
    return statWith(path, 0, status);
}

static DWORD attributesOf(const char* path) {
    wchar_t* wide = wideFromUtf8(path);
    DWORD attributes = wide != nullptr ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    return attributes;
}

int pathExists(const char* path) {
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

// The system follows a link it opens; links are only refused through
// statEntry, where the callers need it.
// The C library's fopen reads names in the code page with its own limit of
// length.
FILE* openFileForReading(const char* path) {
    wchar_t* wide = wideFromUtf8(path);
    if (wide == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    FILE* file = _wfopen(wide, L"rb");
    free(wide);
    return file;
}

FILE* openFileForReadingAs(const char* path, int) {
    return openFileForReading(path);
}

int isOwnFolder(const char* path) {
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// "lib\\" gives "lib\\*", "" gives "*".
static char* searchPatternOf(const char* path) {
    size_t length = strlen(path);
    if (length == 0 || isDirSeparator(path[length - 1])) {
        char* pattern = (char*)malloc(length + 2);
        if (pattern != nullptr) {
            memcpy(pattern, path, length);
            memcpy(pattern + length, "*", 2);
        }
        return pattern;
    }
    return joinPath(path, "*");
}

int listFolderTelling(const char* path, FolderVisitor visit, void* context, unsigned long* error) {
    char* pattern = searchPatternOf(path);
    wchar_t* wide = pattern != nullptr ? wideFromUtf8(pattern) : nullptr;
    free(pattern);
    *error = ERROR_NOT_ENOUGH_MEMORY;
    if (wide == nullptr)
        return -1;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wide, &entry);
    free(wide);
    if (search == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return *error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND
                   ? LIST_FOLDER_MISSING
                   : -1;
    }
    *error = 0;
    do {
        if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0)
            continue;
        char* name = utf8FromWide(entry.cFileName);
        if (name != nullptr)
            visit(name, context);
        free(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return 0;
}

struct NewFile {
    HANDLE handle;
    DWORD error;
};

static HANDLE createNewHandle(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

NewFile* createNewFile(const char* path, const char** why) {
    NewFile* file = (NewFile*)calloc(1, sizeof(NewFile));
    wchar_t* wide = file != nullptr ? wideFromUtf8(path) : nullptr;
    if (wide == nullptr) {
        free(file);
        *why = "out of memory";
        return nullptr;
    }
    file->handle = createNewHandle(wide);
    DWORD error = GetLastError();
    free(wide);
    if (file->handle == INVALID_HANDLE_VALUE) {
        *why = reasonOf(error);
        free(file);
        return nullptr;
    }
    return file;
}

int writeToNewFile(NewFile* file, const void* data, size_t size, const char** why) {
    const char* bytes = (const char*)data;
    while (size > 0) {
        DWORD chunk = size > (1u << 24) ? (1u << 24) : (DWORD)size;
        DWORD written = 0;
        if (!WriteFile(file->handle, bytes, chunk, &written, nullptr) || written != chunk) {
            file->error = GetLastError();
            *why = reasonOf(file->error);
            return -1;
        }
        bytes += chunk;
        size -= chunk;
    }
    return 0;
}

int closeNewFile(NewFile* file, const char** why) {
    int result = CloseHandle(file->handle) && file->error == 0 ? 0 : -1;
    if (result != 0)
        *why = reasonOf(file->error != 0 ? file->error : GetLastError());
    free(file);
    return result;
}

// NTFS allocates the clusters of a file that is extended.
int reserveDiskSpace(const char* path, long long size) {
    wchar_t* wide = wideFromUtf8(path);
    HANDLE file = wide != nullptr ? createNewHandle(wide) : INVALID_HANDLE_VALUE;
    free(wide);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER end;
    end.QuadPart = size;
    BOOL reserved = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!reserved) {
        removeFile(path);
        return error == ERROR_DISK_FULL ? -1 : 1;
    }
    return 0;
}

long long freeDiskSpace(const char* folder) {
    wchar_t* wide = wideFromUtf8(folder);
    ULARGE_INTEGER available;
    BOOL found = wide != nullptr && GetDiskFreeSpaceExW(wide, &available, nullptr, nullptr);
    free(wide);
    return found ? (long long)available.QuadPart : -1;
}

int removeFile(const char* path) {
    wchar_t* wide = wideFromUtf8(path);
    BOOL removed = wide != nullptr && DeleteFileW(wide);
    free(wide);
    return removed ? 0 : -1;
}

static void removeChild(const char* name, void* context) {
    char* path = joinPath((const char*)context, name);
    if (path != nullptr)
        removeFolderTree(path);
    free(path);
}

// A reparse point goes by itself; what it leads to stays.
int removeFolderTree(const char* path) {
    FileStatus status;
    if (statEntry(path, &status) != 0)
        return 0;
    wchar_t* wide = wideFromUtf8(path);
    if (wide == nullptr)
        return -1;
    if (status.isDirectory)
        listFolder(path, removeChild, (void*)path);
    DWORD attributes = GetFileAttributesW(wide);
    BOOL removed =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(wide) : DeleteFileW(wide);
    free(wide);
    return removed ? 0 : -1;
}

static BOOL moveWith(const char* from, const char* to, DWORD flags, DWORD* error) {
    wchar_t* wideFrom = wideFromUtf8(from);
    wchar_t* wideTo = wideFromUtf8(to);
    BOOL moved = wideFrom != nullptr && wideTo != nullptr && MoveFileExW(wideFrom, wideTo, flags);
    *error = GetLastError();
    free(wideFrom);
    free(wideTo);
    return moved;
}

int moveIntoPlace(const char* from, const char* to) {
    DWORD error = 0;
    return moveWith(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, &error) ? 0 : -1;
}

int moveFolder(const char* from, const char* to, const char** why) {
    DWORD error = 0;
    if (moveWith(from, to, 0, &error))
        return 0;
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return 1;
    *why = reasonOf(error);
    return -1;
}

char* resolvedPath(const char* path) {
    wchar_t* wide = wideFromUtf8(path);
    DWORD size = wide != nullptr ? GetFullPathNameW(wide, 0, nullptr, nullptr) : 0;
    wchar_t* full = size > 0 ? (wchar_t*)calloc(size, sizeof(wchar_t)) : nullptr;
    char* resolved = nullptr;
    if (full != nullptr && GetFullPathNameW(wide, size, full, nullptr) < size)
        resolved = utf8FromWide(full);
    free(full);
    free(wide);
    return resolved != nullptr ? resolved : strdup(path);
}

int isSamePath(const char* a, const char* b) {
    wchar_t* wideA = wideFromUtf8(a);
    wchar_t* wideB = wideFromUtf8(b);
    int same = wideA != nullptr && wideB != nullptr &&
               CompareStringOrdinal(wideA, -1, wideB, -1, TRUE) == CSTR_EQUAL;
    free(wideA);
    free(wideB);
    return same;
}

char* pathForLaunch(const char* path, int* exact) {
    wchar_t* wide = wideFromUtf8(path);
    *exact = 0;
    char* text = wide != nullptr ? codePageFromWide(wide, exact) : nullptr;
    free(wide);
    return text;
}

char* pathFromLaunch(const char* path) {
    return utf8FromCodePage(path);
}

size_t driveLength(const char* path) {
    int letter = (path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z';
    return letter && path[1] == ':' ? 2 : 0;
}
