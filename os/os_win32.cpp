// The Windows backend of os/os.h: what the system needs beyond the Win32
// API's own declarations.
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

#include <aclapi.h>

wchar_t* wideFromCodePage(const char* text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    if (length <= 0)
        length = 1;
    wchar_t* wide = (wchar_t*)calloc((size_t)length, sizeof *wide);
    if (wide != NULL)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
    return wide;
}

char* codePageFromWide(const wchar_t* wide, int* exact) {
    // Without best fit a character the code page lacks becomes its default
    // character instead of a look-alike (Ā as A), which the check below
    // then sees; UTF-8 takes no flags.
    UINT page = GetACP();
    DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(page, flags, wide, -1, NULL, 0, NULL, NULL);
    if (size <= 0)
        size = 1;
    char* text = (char*)calloc((size_t)size, 1);
    if (text == NULL)
        return NULL;
    WideCharToMultiByte(page, flags, wide, -1, text, size, NULL, NULL);
    wchar_t* back = wideFromCodePage(text);
    if (back == NULL) {
        free(text);
        return NULL;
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
    if (wide == NULL)
        return NULL;
    // The default directories are the launcher's, those the runtime adds
    // and System32; the library's own folder only for a full path.
    DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (isFullPath(wide))
        search |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    HMODULE library = LoadLibraryExW(wide, NULL, search);
    free(wide);
    return library;
}

// The longest path the system hands out, in UTF-16 units.
#define LONGEST_PATH 32768

wchar_t* ownPathWide(void) {
    for (DWORD size = MAX_PATH; size <= LONGEST_PATH; size *= 2) {
        wchar_t* buffer = (wchar_t*)calloc(size, sizeof *buffer);
        if (buffer == NULL)
            return NULL;
        DWORD length = GetModuleFileNameW(NULL, buffer, size);
        // A path that fills the buffer was cut: try a larger one.
        if (length > 0 && length < size)
            return buffer;
        free(buffer);
        if (length == 0)
            return NULL;
    }
    return NULL;
}

int getOwnPath(char** path) {
    *path = NULL;
    wchar_t* wide = ownPathWide();
    if (wide == NULL)
        return OWN_PATH_UNKNOWN;
    int exact = 0;
    *path = codePageFromWide(wide, &exact);
    free(wide);
    if (*path == NULL)
        return OWN_PATH_UNKNOWN;
    return exact ? OWN_PATH_FOUND : OWN_PATH_NOT_IN_CODE_PAGE;
}

// The ANSI form of a UTF-16 argument, for the launch options; characters
// the code page lacks become its default character.
static char* toCodePage(const uint16_t* wide) {
    const wchar_t* text = (const wchar_t*)wide;
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    if (size <= 0)
        return (char*)calloc(1, 1);
    char* narrow = (char*)calloc((size_t)size, 1);
    if (narrow != NULL)
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, size, NULL, NULL);
    return narrow;
}

int getProcessArguments(ProcessArguments* arguments) {
    arguments->count = 0;
    arguments->texts = NULL;
    arguments->wideTexts = NULL;
    int count;
    uint16_t** wide;
    if (splitWindowsCommandLine((const uint16_t*)GetCommandLineW(), &count, &wide) != 0)
        return -1;
    char** texts = (char**)calloc((size_t)count + 1, sizeof *texts);
    if (texts == NULL)
        return -1;
    for (int index = 0; index < count; index++) {
        texts[index] = toCodePage(wide[index]);
        if (texts[index] == NULL)
            return -1;
    }
    arguments->count = count;
    arguments->texts = texts;
    arguments->wideTexts = wide;
    return 0;
}

// The token's user, for telling the user's own entries from others'.
static PSID currentUserSid(void) {
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return NULL;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, NULL, 0, &size);
    TOKEN_USER* user = size > 0 ? (TOKEN_USER*)malloc(size) : NULL;
    PSID sid = NULL;
    if (user != NULL && GetTokenInformation(token, TokenUser, user, size, &size)) {
        DWORD length = GetLengthSid(user->User.Sid);
        sid = malloc(length);
        if (sid != NULL)
            CopySid(length, sid, user->User.Sid);
    }
    free(user);
    CloseHandle(token);
    return sid;
}

static OsPrincipal principalOf(PSID sid, PSID user) {
    if (sid == NULL)
        return OS_PRINCIPAL_OTHER;
    if (user != NULL && EqualSid(sid, user))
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
    for (DWORD index = 0; entries != NULL && index < list->AceCount; index++) {
        ACE_HEADER* header = NULL;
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
    PSID owner = NULL;
    PACL list = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, NULL,
                              &list, NULL, &descriptor) != ERROR_SUCCESS)
        return OS_TRUST_MISSING;
    PSID user = currentUserSid();
    OsSecurityFacts facts = {isReparsePoint, principalOf(owner, user), list != NULL, NULL, 0};
    OsAccessEntry* entries = list != NULL ? accessEntriesOf(list, user, &facts.entryCount) : NULL;
    facts.entries = entries;
    OsTrust verdict =
        list != NULL && entries == NULL ? OS_TRUST_MISSING : osJudgeWindowsSecurity(&facts, rules);
    free(entries);
    free(user);
    LocalFree(descriptor);
    return verdict;
}

OsTrust osCheckTrusted(const char* path, unsigned rules) {
    wchar_t* wide = wideFromUtf8(path);
    DWORD attributes = wide != NULL ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    OsTrust verdict = OS_TRUST_MISSING;
    if (attributes != INVALID_FILE_ATTRIBUTES)
        verdict = judgeSecurity(wide, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, rules);
    free(wide);
    return verdict;
}

wchar_t* wideFromUtf8(const char* text) {
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    wchar_t* wide = units > 0 ? (wchar_t*)calloc((size_t)units, sizeof(wchar_t)) : NULL;
    if (wide != NULL &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, units) != units) {
        free(wide);
        return NULL;
    }
    return wide;
}

char* utf8FromWide(const wchar_t* wide) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    char* text = bytes > 0 ? (char*)malloc((size_t)bytes) : NULL;
    if (text != NULL &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, bytes, NULL, NULL) != bytes) {
        free(text);
        return NULL;
    }
    return text;
}

char* ownPathUtf8(void) {
    wchar_t* wide = ownPathWide();
    char* path = wide != NULL ? utf8FromWide(wide) : NULL;
    free(wide);
    return path;
}

static wchar_t* environmentWide(const char* name) {
    wchar_t* wideName = wideFromUtf8(name);
    DWORD size = wideName != NULL ? GetEnvironmentVariableW(wideName, NULL, 0) : 0;
    wchar_t* wide = size > 1 ? (wchar_t*)calloc(size, sizeof(wchar_t)) : NULL;
    if (wide != NULL && GetEnvironmentVariableW(wideName, wide, size) >= size) {
        free(wide);
        wide = NULL;
    }
    free(wideName);
    return wide;
}

char* environmentUtf8(const char* name) {
    wchar_t* wide = environmentWide(name);
    char* value = wide != NULL ? utf8FromWide(wide) : NULL;
    free(wide);
    return value;
}

char* environmentInCodePage(const char* name) {
    wchar_t* wide = environmentWide(name);
    int exact = 0;
    char* value = wide != NULL ? codePageFromWide(wide, &exact) : NULL;
    free(wide);
    if (value != NULL && !exact) {
        free(value);
        return NULL;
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
    if (wide == NULL) {
        *why = "out of memory";
        return -1;
    }
    if (!CreateDirectoryW(wide, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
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
