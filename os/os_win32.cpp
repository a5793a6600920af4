// The Windows backend of os/os.h: what the system needs beyond the Win32
// API's own declarations.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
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

wchar_t* exactWideFromCodePage(const char* text) {
    int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    wchar_t* wide = length > 0 ? (wchar_t*)calloc((size_t)length, sizeof *wide) : nullptr;
    if (wide != nullptr &&
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide, length) != length) {
        free(wide);
        return nullptr;
    }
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

PSID processUserSid(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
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

// The token's user, for telling the user's own entries from others'.
static PSID currentUserSid(void) {
    return processUserSid(GetCurrentProcess());
}

// NT SERVICE\TrustedInstaller: the service that installs the system's own
// files owns Program Files, and every folder installed below it inherits
// its full control.
static int isTrustedInstaller(PSID sid) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID installer = nullptr;
    if (!AllocateAndInitializeSid(&authority, 6, 80, 956008885u, 3418522649u, 1831038044u,
                                  1853292631u, 2271478464u, 0, 0, &installer))
        return 0;
    int same = EqualSid(sid, installer);
    FreeSid(installer);
    return same;
}

static OsPrincipal principalOf(PSID sid, PSID user) {
    if (sid == nullptr)
        return OS_PRINCIPAL_OTHER;
    if (user != nullptr && EqualSid(sid, user))
        return OS_PRINCIPAL_USER;
    if (IsWellKnownSid(sid, WinLocalSystemSid) || isTrustedInstaller(sid))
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

// The verdict on an owner and access list read from a security descriptor.
static OsTrust judgeOwnerAndList(PSID owner, PACL list, int isReparsePoint, unsigned rules) {
    PSID user = currentUserSid();
    OsSecurityFacts facts = {isReparsePoint, principalOf(owner, user), list != nullptr, nullptr, 0};
    OsAccessEntry* entries =
        list != nullptr ? accessEntriesOf(list, user, &facts.entryCount) : nullptr;
    facts.entries = entries;
    OsTrust verdict = list != nullptr && entries == nullptr ? OS_TRUST_MISSING
                                                            : osJudgeWindowsSecurity(&facts, rules);
    free(entries);
    free(user);
    return verdict;
}

static OsTrust judgeSecurity(const wchar_t* path, int isReparsePoint, unsigned rules) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return OS_TRUST_MISSING;
    OsTrust verdict = judgeOwnerAndList(owner, list, isReparsePoint, rules);
    LocalFree(descriptor);
    return verdict;
}

// The verdict on an opened file, which no rename can swap: its own
// attributes and security descriptor, not those of whatever holds its
// name by now.
static OsTrust judgeOpenedFile(HANDLE file, unsigned rules) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return OS_TRUST_MISSING;
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return OS_TRUST_MISSING;
    int isReparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    OsTrust verdict = judgeOwnerAndList(owner, list, isReparsePoint, rules);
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

// The owner decision alone: the access lists of the profile's folders are
// the profile's (and Wine keeps none).
static int hasTrustedOwner(const char* path) {
    OsTrust verdict = osCheckTrusted(path, OS_TRUST_REFUSE_LINK);
    return verdict == OS_TRUSTED || verdict == OS_TRUST_OTHERS_MAY_WRITE;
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

char* exactTextInWindowsCodePage(const char* text, unsigned codePage, size_t* size) {
    wchar_t* wide = wideFromUtf8(text);
    if (wide == nullptr)
        return nullptr;
    BOOL usedDefault = FALSE;
    int bytes = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr,
                                    &usedDefault);
    char* encoded = bytes > 0 && !usedDefault ? (char*)malloc((size_t)bytes) : nullptr;
    if (encoded != nullptr && WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, -1, encoded,
                                                  bytes, nullptr, &usedDefault) != bytes)
        usedDefault = TRUE;
    // The way back must give the same characters: none a stand-in.
    int units = encoded != nullptr && !usedDefault
                    ? MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, encoded, -1, nullptr, 0)
                    : 0;
    wchar_t* back = units > 0 ? (wchar_t*)calloc((size_t)units, sizeof(wchar_t)) : nullptr;
    int same =
        back != nullptr &&
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, encoded, -1, back, units) == units &&
        wcscmp(back, wide) == 0;
    free(back);
    free(wide);
    if (!same) {
        free(encoded);
        return nullptr;
    }
    *size = (size_t)bytes - 1;
    return encoded;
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
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !hasTrustedOwner(path)) {
        *why = "it is not a folder of this user's";
        return -1;
    }
    return 0;
}

// Held open without FILE_SHARE_DELETE: nobody can rename or remove the
// folder while the launch runs from it. The system keeps the sharing of
// an open that reads, so the folder is opened for listing.
static HANDLE holdFolder(const wchar_t* path) {
    return CreateFileW(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Why a folder on the way cannot be used, or OS_TRUSTED.
static OsTrust judgeFolderOnPath(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return OS_TRUST_MISSING;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? OS_TRUST_LINK : OS_TRUSTED;
}

// Where the first folder below the root begins: after C:\ or after
// \\server\share\.
static size_t firstFolderOf(const wchar_t* path) {
    if (path[0] != L'\\')
        return 3;
    size_t at = 2;
    for (int part = 0; part < 2 && path[at] != L'\0'; at++)
        if (path[at] == L'\\' || path[at] == L'/')
            part++;
    return at;
}

static OsHeldFolder refuseFolder(const wchar_t* folder, OsTrust why, char** refusedFolder,
                                 OsTrust* verdict) {
    *refusedFolder = utf8FromWide(folder);
    *verdict = why;
    return OS_NO_HELD_FOLDER;
}

// The folders above are the system's and the profile's, whose own access
// rules keep other users out; none of them may lead elsewhere.
OsHeldFolder osCheckFolderChain(const char* path, char** refusedFolder, OsTrust* verdict) {
    *refusedFolder = nullptr;
    *verdict = OS_TRUSTED;
    wchar_t* wide = wideFromUtf8(path);
    if (wide == nullptr || !isFullPath(wide))
        return refuseFolder(wide != nullptr ? wide : L"", OS_TRUST_MISSING, refusedFolder, verdict);
    OsTrust judged = OS_TRUSTED;
    // Each folder from the first below the root: C:\a, C:\a\b, ...
    size_t start = firstFolderOf(wide);
    for (size_t at = start; judged == OS_TRUSTED && at <= wcslen(wide); at++) {
        if (wide[at] != L'\\' && wide[at] != L'/' && wide[at] != L'\0')
            continue;
        wchar_t kept = wide[at];
        wide[at] = L'\0';
        judged = judgeFolderOnPath(wide);
        if (judged != OS_TRUSTED)
            refuseFolder(wide, judged, refusedFolder, verdict);
        wide[at] = kept;
    }
    if (judged == OS_TRUSTED && !hasTrustedOwner(path))
        refuseFolder(wide, judged = OS_TRUST_FOREIGN_OWNER, refusedFolder, verdict);
    HANDLE held = judged == OS_TRUSTED ? holdFolder(wide) : INVALID_HANDLE_VALUE;
    if (judged == OS_TRUSTED && held == INVALID_HANDLE_VALUE)
        refuseFolder(wide, OS_TRUST_MISSING, refusedFolder, verdict);
    free(wide);
    return held != INVALID_HANDLE_VALUE ? (OsHeldFolder)held : OS_NO_HELD_FOLDER;
}

static int sameObject(HANDLE first, HANDLE second) {
    BY_HANDLE_FILE_INFORMATION one, other;
    return GetFileInformationByHandle(first, &one) && GetFileInformationByHandle(second, &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

int osIsHeldFolder(OsHeldFolder held, const char* path) {
    wchar_t* wide = held != OS_NO_HELD_FOLDER ? wideFromUtf8(path) : nullptr;
    HANDLE reached = wide != nullptr ? holdFolder(wide) : INVALID_HANDLE_VALUE;
    free(wide);
    int same = reached != INVALID_HANDLE_VALUE && sameObject((HANDLE)held, reached);
    if (reached != INVALID_HANDLE_VALUE)
        CloseHandle(reached);
    return same;
}

void osReleaseHeldFolder(OsHeldFolder held) {
    if (held != OS_NO_HELD_FOLDER)
        CloseHandle((HANDLE)held);
}

// Files and folders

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

static int errnoOfOpenError(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return ENOENT;
    return error == ERROR_NOT_ENOUGH_MEMORY ? ENOMEM : EACCES;
}

// The C library's stream over a handle, which it then owns; the handle is
// closed when no stream can be made.
static FILE* streamOfHandle(HANDLE file, int flags, const char* mode) {
    int descriptor = _open_osfhandle((intptr_t)file, flags | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}

// With FILE_FLAG_OPEN_REPARSE_POINT the handle is the reparse point
// itself, which the verdict then names, never what it leads to. A
// directory does not open without backup semantics.
static FILE* openTrustedHandle(const char* path, DWORD access, DWORD disposition, DWORD flags,
                               int streamFlags, const char* mode, unsigned rules,
                               OsTrust* verdict) {
    *verdict = OS_TRUST_MISSING;
    wchar_t* wide = wideFromUtf8(path);
    if (wide == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    HANDLE file = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    DWORD error = GetLastError();
    free(wide);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errnoOfOpenError(error);
        return nullptr;
    }
    // A file this call made is the user's, with its folder's access rules.
    int made = disposition == OPEN_ALWAYS && error != ERROR_ALREADY_EXISTS;
    *verdict = made ? OS_TRUSTED : judgeOpenedFile(file, rules);
    if (*verdict != OS_TRUSTED) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = streamOfHandle(file, streamFlags, mode);
    if (stream == nullptr) {
        *verdict = OS_TRUST_MISSING;
        errno = ENOMEM;
    }
    return stream;
}

FILE* openTrustedFileForReading(const char* path, unsigned rules, OsTrust* verdict) {
    DWORD flags = (rules & OS_TRUST_REFUSE_LINK) != 0 ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    return openTrustedHandle(path, GENERIC_READ, OPEN_EXISTING, flags, _O_RDONLY, "rb", rules,
                             verdict);
}

FILE* openTrustedFileForAppending(const char* path, OsTrust* verdict) {
    DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
    return openTrustedHandle(path, access, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT,
                             _O_WRONLY | _O_APPEND, "ab", OS_TRUST_REFUSE_LINK, verdict);
}

// A variable set empty is told apart from an unset one by the error.
static wchar_t* environmentWideTelling(const wchar_t* name, int* unset) {
    *unset = 0;
    for (DWORD size = 64;;) {
        wchar_t* wide = (wchar_t*)calloc(size, sizeof(wchar_t));
        if (wide == nullptr)
            return nullptr;
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetEnvironmentVariableW(name, wide, size);
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            free(wide);
            *unset = 1;
            return nullptr;
        }
        if (length < size)
            return wide;
        free(wide);
        size = length + 1;
    }
}

int environmentValueInCodePage(const char* name, char** value) {
    *value = nullptr;
    wchar_t* wideName = wideFromUtf8(name);
    int unset = 0;
    wchar_t* wide = wideName != nullptr ? environmentWideTelling(wideName, &unset) : nullptr;
    free(wideName);
    if (unset)
        return OS_VARIABLE_UNSET;
    int exact = 0;
    char* text = wide != nullptr ? codePageFromWide(wide, &exact) : nullptr;
    free(wide);
    if (text == nullptr)
        return -1;
    if (!exact) {
        free(text);
        return OS_VARIABLE_NOT_IN_CODE_PAGE;
    }
    *value = text;
    return OS_VARIABLE_SET;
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

static FolderEntryType entryTypeOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FOLDER_ENTRY_LINK;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FOLDER_ENTRY_DIRECTORY;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? FOLDER_ENTRY_OTHER : FOLDER_ENTRY_FILE;
}

// The basic information level leaves out the short names, which nothing
// here uses; a system older than Windows 7 refuses it and gets the
// standard one.
static HANDLE findFirstEntry(const wchar_t* pattern, WIN32_FIND_DATAW* entry) {
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, entry, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
        search = FindFirstFileW(pattern, entry);
    return search;
}

int listFolderEntries(const char* path, FolderEntryVisitor visit, void* context,
                      unsigned long* error) {
    char* pattern = searchPatternOf(path);
    wchar_t* wide = pattern != nullptr ? wideFromUtf8(pattern) : nullptr;
    free(pattern);
    *error = ERROR_NOT_ENOUGH_MEMORY;
    if (wide == nullptr)
        return -1;
    WIN32_FIND_DATAW entry;
    HANDLE search = findFirstEntry(wide, &entry);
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
        FolderEntry found = {name, entryTypeOf(entry.dwFileAttributes)};
        if (name != nullptr)
            visit(&found, context);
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

// All size bytes; 0, or the system's error (ERROR_WRITE_FAULT for a write
// that takes less than it was given).
static DWORD writeAll(HANDLE handle, const void* data, size_t size) {
    const char* bytes = (const char*)data;
    while (size > 0) {
        DWORD chunk = size > (1u << 24) ? (1u << 24) : (DWORD)size;
        DWORD written = 0;
        if (!WriteFile(handle, bytes, chunk, &written, nullptr))
            return GetLastError();
        if (written != chunk)
            return ERROR_WRITE_FAULT;
        bytes += chunk;
        size -= chunk;
    }
    return 0;
}

int writeToNewFile(NewFile* file, const void* data, size_t size, const char** why) {
    file->error = writeAll(file->handle, data, size);
    if (file->error != 0) {
        *why = reasonOf(file->error);
        return -1;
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

// Files a tool changes in place

static void startFailure(OsFailure* failure) {
    failure->what = nullptr;
    failure->path = nullptr;
    failure->error = 0;
    failure->hasError = 0;
    failure->holder = 0;
}

static int failWith(OsFailure* failure, const char* what, const char* path, DWORD error) {
    failure->what = what;
    failure->path = path != nullptr ? strdup(path) : nullptr;
    failure->error = (unsigned long)error;
    failure->hasError = 1;
    return -1;
}

static int refuseWith(OsFailure* failure, const char* what, const char* path) {
    failWith(failure, what, path, 0);
    failure->hasError = 0;
    return -1;
}

void describeSystemError(unsigned long error, char* text, size_t size) {
    char message[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   (DWORD)error, 0, message, sizeof message, nullptr);
    // The system's text ends in a line end of its own.
    size_t length = strlen(message);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r'))
        message[--length] = '\0';
    snprintf(text, size, "error %lu%s%s", error, length > 0 ? ": " : "", message);
}

// All size bytes, in pieces a call takes; 0, or the system's error.
static DWORD readAll(HANDLE file, unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD chunk = size - done > 0x40000000 ? 0x40000000 : (DWORD)(size - done);
        DWORD got = 0;
        if (!ReadFile(file, data + done, chunk, &got, nullptr))
            return GetLastError();
        // A file that shrank meanwhile ends early without an error.
        if (got == 0)
            return ERROR_HANDLE_EOF;
        done += got;
    }
    return 0;
}

// The open file's bytes, which must be a disk file's, read from where it
// starts.
static int readOpenedBytes(HANDLE handle, const char* path, unsigned char** data, size_t* size,
                           OsFailure* failure) {
    LARGE_INTEGER length;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length) ||
        (unsigned long long)length.QuadPart >= SIZE_MAX)
        return refuseWith(failure, "not a regular file", path);
    size_t count = (size_t)length.QuadPart;
    unsigned char* bytes = (unsigned char*)malloc(count + 1);
    DWORD error = bytes == nullptr ? ERROR_NOT_ENOUGH_MEMORY : readAll(handle, bytes, count);
    if (error != 0) {
        free(bytes);
        return failWith(failure, "cannot read", path, error);
    }
    *data = bytes;
    *size = count;
    return 0;
}

int readWholeFileBytes(const char* path, unsigned char** data, size_t* size, OsFailure* failure) {
    startFailure(failure);
    *data = nullptr;
    *size = 0;
    wchar_t* wide = wideFromUtf8(path);
    if (wide == nullptr)
        return failWith(failure, "cannot open", path, ERROR_NOT_ENOUGH_MEMORY);
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        free(wide);
        return refuseWith(failure, "not a regular file", path);
    }
    HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    free(wide);
    if (handle == INVALID_HANDLE_VALUE)
        return failWith(failure, "cannot open", path, error);
    int result = readOpenedBytes(handle, path, data, size, failure);
    CloseHandle(handle);
    return result;
}

// The folder part of path with its separator ("." when it has none), as a
// new text.
static char* folderPartOf(const char* path) {
    size_t length = 0;
    for (const char* at = path; *at != '\0'; at++)
        if (isDirSeparator(*at) || (*at == ':' && at == path + 1))
            length = (size_t)(at - path) + 1;
    if (length == 0)
        return strdup(".");
    char* folder = (char*)malloc(length + 1);
    if (folder != nullptr) {
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
    return folder;
}

// 0, or the system's error; the temporary stays for the caller to remove.
static DWORD fillTemporaryFile(const wchar_t* temporary, const void* data, size_t size) {
    HANDLE handle = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = writeAll(handle, data, size);
    if (error == 0 && !FlushFileBuffers(handle))
        error = GetLastError();
    if (!CloseHandle(handle) && error == 0)
        error = GetLastError();
    return error;
}

// GetTempFileNameW writes at most MAX_PATH units, 14 of them its own.
#define TEMPORARY_NAME_ROOM 14

struct OsOpenedFile {
    // The path as given, and its folder.
    char* given;
    wchar_t* wide;
    char* folder;
    wchar_t* wideFolder;
    HANDLE file;
    // Its volume, index and attributes when it was opened.
    BY_HANDLE_FILE_INFORMATION identity;
};

void releaseOpenedFile(OsOpenedFile* opened) {
    if (opened == nullptr)
        return;
    if (opened->file != INVALID_HANDLE_VALUE)
        CloseHandle(opened->file);
    free(opened->given);
    free(opened->wide);
    free(opened->folder);
    free(opened->wideFolder);
    free(opened);
}

static OsOpenedFile* newOpenedFile(const char* path) {
    OsOpenedFile* opened = (OsOpenedFile*)calloc(1, sizeof(OsOpenedFile));
    if (opened == nullptr)
        return nullptr;
    opened->file = INVALID_HANDLE_VALUE;
    opened->given = strdup(path);
    opened->wide = wideFromUtf8(path);
    opened->folder = folderPartOf(path);
    opened->wideFolder = opened->folder != nullptr ? wideFromUtf8(opened->folder) : nullptr;
    if (opened->given == nullptr || opened->wide == nullptr || opened->wideFolder == nullptr) {
        releaseOpenedFile(opened);
        return nullptr;
    }
    return opened;
}

// Shared with readers alone: while it is open nobody may write, move or
// delete the file, so its name cannot be given to another file. missing
// words a path that leads nowhere.
static OsOpenedFile* openToChange(const char* path, const char* missing, OsFailure* failure) {
    OsOpenedFile* opened = newOpenedFile(path);
    if (opened == nullptr) {
        refuseWith(failure, "out of memory", nullptr);
        return nullptr;
    }
    DWORD attributes = GetFileAttributesW(opened->wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        refuseWith(failure, "not a regular file", path);
    } else {
        opened->file = CreateFileW(opened->wide, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened->file == INVALID_HANDLE_VALUE)
            failWith(failure, missing, path, GetLastError());
        else if (GetFileType(opened->file) != FILE_TYPE_DISK ||
                 !GetFileInformationByHandle(opened->file, &opened->identity))
            refuseWith(failure, "not a regular file", path);
        else
            return opened;
    }
    releaseOpenedFile(opened);
    return nullptr;
}

OsOpenedFile* readFileToChange(const char* path, unsigned char** data, size_t* size,
                               OsFailure* failure) {
    startFailure(failure);
    *data = nullptr;
    *size = 0;
    OsOpenedFile* opened = openToChange(path, "cannot open", failure);
    if (opened != nullptr && readOpenedBytes(opened->file, path, data, size, failure) != 0) {
        releaseOpenedFile(opened);
        return nullptr;
    }
    return opened;
}

// Whether the path still leads to the file that was opened (its volume
// and index), asked through a handle that reads no data, so that the
// opened file's sharing does not refuse it.
static int stillNamesOpenedFile(const OsOpenedFile* opened) {
    HANDLE named = CreateFileW(opened->wide, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION now;
    int same = GetFileInformationByHandle(named, &now) &&
               now.dwVolumeSerialNumber == opened->identity.dwVolumeSerialNumber &&
               now.nFileIndexHigh == opened->identity.nFileIndexHigh &&
               now.nFileIndexLow == opened->identity.nFileIndexLow;
    CloseHandle(named);
    return same;
}

static int failOnTemporary(OsFailure* failure, const wchar_t* temporary, DWORD error) {
    DeleteFileW(temporary);
    char* named = utf8FromWide(temporary);
    failWith(failure, "cannot write the temporary file", named, error);
    free(named);
    return REPLACE_FAILED;
}

// The opened file's handle is closed just before the move, which needs to
// delete what it replaces.
int replaceOpenedFile(OsOpenedFile* opened, const void* data, size_t size, OsFailure* failure) {
    startFailure(failure);
    DWORD attributes = opened->identity.dwFileAttributes;
    // Moving over a read-only file would replace it; honour its protection.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return failWith(failure, "cannot write the file", opened->given, ERROR_ACCESS_DENIED);
    if (wcslen(opened->wideFolder) >= MAX_PATH - TEMPORARY_NAME_ROOM)
        return refuseWith(failure, "path too long", opened->given);
    wchar_t temporary[MAX_PATH];
    if (GetTempFileNameW(opened->wideFolder, L"lnl", 0, temporary) == 0)
        return failWith(failure, "cannot create a temporary file", opened->folder, GetLastError());
    DWORD error = fillTemporaryFile(temporary, data, size);
    if (error != 0)
        return failOnTemporary(failure, temporary, error);
    SetFileAttributesW(temporary, attributes & ~(DWORD)FILE_ATTRIBUTE_TEMPORARY);
    if (!stillNamesOpenedFile(opened)) {
        DeleteFileW(temporary);
        return refuseWith(failure, "the file changed while it was being changed", opened->given);
    }
    CloseHandle(opened->file);
    opened->file = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(temporary, opened->wide, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DeleteFileW(temporary);
        return failWith(failure, "cannot replace the file", opened->given, error);
    }
    return REPLACE_DONE;
}

int replaceFileContents(const char* path, const void* data, size_t size, OsFailure* failure) {
    startFailure(failure);
    OsOpenedFile* opened = openToChange(path, "cannot find the file", failure);
    int result =
        opened != nullptr ? replaceOpenedFile(opened, data, size, failure) : REPLACE_FAILED;
    releaseOpenedFile(opened);
    return result;
}

// Without MOVEFILE_REPLACE_EXISTING an existing file stays.
int moveFileToNewName(const char* from, const char* to, OsFailure* failure) {
    startFailure(failure);
    DWORD error = 0;
    if (!moveWith(from, to, MOVEFILE_WRITE_THROUGH, &error))
        return failWith(failure, "cannot move the file into place", to, error);
    return 0;
}

struct FileChangeLock {
    char* path;
    // Null where no lock file could be made.
    HANDLE handle;
};

// A lock file that is being deleted as another run lets go refuses access
// for a moment; one that goes on refusing is in a folder where nothing may
// be made, or is not this user's to open.
#define LOCK_ACCESS_RETRIES 250

static FileChangeLock* dropLock(FileChangeLock* lock) {
    free(lock->path);
    free(lock);
    return nullptr;
}

static int isReparsePointAt(const wchar_t* wide) {
    DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opened alone, so a second run waits here until the first one's handle
// closes, or until the deadline. The link itself is opened, never what it
// leads to; a lock file this run did not make must pass the trusted check.
static FileChangeLock* waitForLockFile(FileChangeLock* lock, const wchar_t* wide, int waitSeconds,
                                       OsFailure* failure) {
    double deadline = monotonicMilliseconds() + 1000.0 * (waitSeconds > 0 ? waitSeconds : 0);
    for (int denied = 0;;) {
        if (isReparsePointAt(wide)) {
            refuseWith(failure, "refused as the lock file: it is a link", lock->path);
            return dropLock(lock);
        }
        HANDLE handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE |
                                        FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
        DWORD error = GetLastError();
        if (handle != INVALID_HANDLE_VALUE) {
            const char* refusal = error == ERROR_ALREADY_EXISTS || isReparsePointAt(wide)
                                      ? lockFileRefusal(lock->path, OS_TRUST_REFUSE_LINK)
                                      : nullptr;
            if (refusal == nullptr) {
                lock->handle = handle;
                return lock;
            }
            CloseHandle(handle);
            refuseWith(failure, refusal, lock->path);
            return dropLock(lock);
        }
        int exists = GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
        if (error == ERROR_WRITE_PROTECT ||
            (error == ERROR_ACCESS_DENIED && !exists && ++denied > LOCK_ACCESS_RETRIES)) {
            lock->handle = nullptr;
            return lock;
        }
        if (error == ERROR_ACCESS_DENIED && exists && ++denied > LOCK_ACCESS_RETRIES) {
            const char* refusal = lockFileRefusal(lock->path, OS_TRUST_REFUSE_LINK);
            if (refusal != nullptr)
                refuseWith(failure, refusal, lock->path);
            else
                failWith(failure, "cannot make the lock file", lock->path, error);
            return dropLock(lock);
        }
        if (error == ERROR_SHARING_VIOLATION && monotonicMilliseconds() >= deadline) {
            refuseWith(failure, "held by another run", lock->path);
            return dropLock(lock);
        }
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
            failWith(failure, "cannot make the lock file", lock->path, error);
            return dropLock(lock);
        }
        Sleep(20);
    }
}

FileChangeLock* takeFileChangeLock(const char* path, int waitSeconds, OsFailure* failure) {
    startFailure(failure);
    size_t length = strlen(path);
    FileChangeLock* lock = (FileChangeLock*)calloc(1, sizeof(FileChangeLock));
    if (lock != nullptr)
        lock->path = (char*)malloc(length + sizeof ".lock");
    if (lock != nullptr && lock->path != nullptr) {
        memcpy(lock->path, path, length);
        memcpy(lock->path + length, ".lock", sizeof ".lock");
    }
    wchar_t* wide = lock != nullptr && lock->path != nullptr ? wideFromUtf8(lock->path) : nullptr;
    if (wide == nullptr) {
        if (lock != nullptr)
            free(lock->path);
        free(lock);
        refuseWith(failure, "out of memory", nullptr);
        return nullptr;
    }
    lock = waitForLockFile(lock, wide, waitSeconds, failure);
    free(wide);
    return lock;
}

// Deleted on close: the lock file goes with the handle.
void releaseFileChangeLock(FileChangeLock* lock) {
    if (lock == nullptr)
        return;
    if (lock->handle != nullptr)
        CloseHandle(lock->handle);
    free(lock->path);
    free(lock);
}

// Read in UTF-16: a look-alike digit the code page would make one is none.
int secondsFromEnvironment(const char* variable, int fallback, int most) {
    char* text = environmentUtf8(variable);
    int seconds = secondsFromText(text, fallback, most);
    free(text);
    return seconds;
}

// The Windows C library has no line buffering.
void setLineBufferedOutput(void) {
    setvbuf(stdout, nullptr, _IONBF, 0);
}
