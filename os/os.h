// The operating-system surface every part of the system uses.
//
// On Windows the Win32 names below are the real API (os_win32.cpp adds
// what the API lacks); elsewhere os_posix.cpp and desktop_posix.cpp provide
// the same names, so the callers read the same on every system. Path
// conventions live here too, and only here.
#ifndef OS_OS_H
#define OS_OS_H

#include <stdint.h>

#ifdef _WIN32

#include <windows.h>

#define PLATFORM_DIR_SEPARATOR '\\'
#define PLATFORM_DIR_SEPARATOR_TEXT "\\"
#define PLATFORM_RUNTIME_LIBRARY_NAME "javai.dll"

// Takes the current directory out of the DLL search path
// (SetDllDirectoryA("")); called first thing at process entry.
void excludeCurrentDirectoryFromDllSearch(void);

// Texts between UTF-16 and the process's code page (the ANSI one, or UTF-8
// where the manifest asks for it), the encoding of every byte path the
// launcher and the runtime exchange.

// A new text (malloc) in the code page; *exact tells whether it reads back
// as the same UTF-16 text (no character lost or replaced by a look-alike).
// Null when out of memory.
char* codePageFromWide(const wchar_t* wide, int* exact);

// A new UTF-16 text (malloc) of a code-page text; null when out of memory.
wchar_t* wideFromCodePage(const char* text);

// A new UTF-16 text (malloc) of a UTF-8 one; null when it is not UTF-8 or
// out of memory. utf8FromWide is the way back.
wchar_t* wideFromUtf8(const char* text);
char* utf8FromWide(const wchar_t* wide);
// A code-page text in UTF-8; null when out of memory.
char* utf8FromCodePage(const char* text);

// The running executable's full path, read at any length, as a new UTF-16
// text; null when it cannot be had. ownPathUtf8 and getOwnPath convert it.
wchar_t* ownPathWide(void);

// An environment variable read in UTF-16 (the C library's code-page copy
// would turn a name it cannot write into a look-alike), as a new UTF-8
// text; null when it is unset or empty.
char* environmentUtf8(const char* name);
// The same in the code page; null also when the code page cannot write it
// exactly (a look-alike name would be another folder).
char* environmentInCodePage(const char* name);

#else

#include <stdint.h>

typedef uint8_t BYTE;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef unsigned int UINT;
typedef DWORD REGSAM;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef struct HostRegistryKey* HKEY;
typedef HKEY* PHKEY;
typedef struct HostModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef struct HostWindow* HWND;
typedef void (*FARPROC)(void);

#define WINAPI

#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define KEY_READ 0x20019u

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_MORE_DATA 234L

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define MB_OK 0x0u
#define MB_ICONERROR 0x10u
#define IDOK 1

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegCloseKey(HKEY key);

FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Defined by the program; the host's main() calls it with empty arguments.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
// The host's main() hands over its arguments after the program name, for
// getProcessArguments.
void hostSetProcessArguments(int count, char** texts);

#define PLATFORM_DIR_SEPARATOR '/'
#define PLATFORM_DIR_SEPARATOR_TEXT "/"
#define PLATFORM_RUNTIME_LIBRARY_NAME "libjavai.so"

// The host's loader has no current-directory search to take out.
inline void excludeCurrentDirectoryFromDllSearch(void) {}

#endif

// Loads a library by its path, with the libraries it needs searched for only
// in its own folder, the launcher's and the system's: never along PATH nor
// in the current directory. A path that is not a full one is looked for in
// those folders alone. Null when it does not load.
HMODULE loadLibraryConfined(const char* path);

// What getOwnPath found.
#define OWN_PATH_FOUND 0
#define OWN_PATH_UNKNOWN (-1)
// A character of the path has no exact form in the process's code page.
#define OWN_PATH_NOT_IN_CODE_PAGE (-2)

// The running executable's full path as the process's code page writes it,
// in a new text (malloc). On Windows it is read through the UTF-16 call, at
// any length, and a path the code page cannot hold exactly is refused
// rather than given with look-alike characters. *path is set for
// OWN_PATH_FOUND and for OWN_PATH_NOT_IN_CODE_PAGE, where it shows each
// lost character as the code page's default one, for messages only.
int getOwnPath(char** path);

// Whether a file or folder may be trusted: nobody but this user and the
// system's administrators could have put it there or changed it since.
enum OsTrust {
    OS_TRUSTED = 0,
    // Nothing by that name, or it cannot be examined.
    OS_TRUST_MISSING,
    // A symbolic link (a reparse point on Windows), where links are refused.
    OS_TRUST_LINK,
    // Owned by someone else than this user, root (SYSTEM) or the
    // administrators.
    OS_TRUST_FOREIGN_OWNER,
    // Someone else may write to it (or, a folder, add and remove entries).
    OS_TRUST_OTHERS_MAY_WRITE,
};

// What osCheckTrusted asks for beyond its rules above.
#define OS_TRUST_REFUSE_LINK 1u
// Only this user may own it; root or the administrators will not do.
#define OS_TRUST_OWNED_BY_USER 2u

// The verdict on path, which is not followed when OS_TRUST_REFUSE_LINK is
// asked for. On POSIX systems the owner is this user or root and neither
// group nor others have a write bit; a sticky folder that others may write
// to is not trusted either, since they may still add entries to it. On
// Windows the owner is this user, SYSTEM or the administrators and no entry
// of the access list lets anyone else write.
OsTrust osCheckTrusted(const char* path, unsigned rules);
// A short English reason for a verdict, for messages.
const char* osTrustReason(OsTrust verdict);

// The facts of a Windows security descriptor that osCheckTrusted weighs,
// separated from reading them so that the rules can be tried anywhere.
enum OsPrincipal {
    OS_PRINCIPAL_USER,
    OS_PRINCIPAL_SYSTEM,
    OS_PRINCIPAL_ADMINISTRATORS,
    // Anyone else: another user, a group such as Users or Everyone.
    OS_PRINCIPAL_OTHER,
};

struct OsAccessEntry {
    // 1 for an allowing entry, 0 for a denying one.
    int allows;
    // The entry applies only to what is created below, not to the object.
    int inheritOnly;
    OsPrincipal principal;
    uint32_t mask;
};

struct OsSecurityFacts {
    int isReparsePoint;
    OsPrincipal owner;
    // A missing access list lets everyone do everything.
    int hasAccessList;
    const OsAccessEntry* entries;
    int entryCount;
};

// The access rights that change an object or what a folder holds: write
// and append data, extended attributes, attributes, delete a child,
// delete, change the access list or the owner, and the generic write and
// all rights.
#define OS_WRITE_ACCESS_RIGHTS 0x500D0156u

OsTrust osJudgeWindowsSecurity(const OsSecurityFacts* facts, unsigned rules);

// Makes the folder, readable by its owner only, when missing (a UTF-8 path
// on Windows). 0 when it then is a folder of this user's that nobody else
// may change; on Windows, where the profile's own access rules keep other
// users out, a folder that is no reparse point. -1 with *why otherwise.
int makePrivateFolder(const char* path, const char** why);

// The running executable's full path with links resolved, in UTF-8 on
// Windows and the system's bytes elsewhere, as a new text (malloc); null
// when it cannot be had. Unlike getOwnPath no code page is involved.
char* ownPathUtf8(void);

// The arguments the process was started with, after the program name.
struct ProcessArguments {
    int count;
    // Single-byte texts: the ANSI code page on Windows, as given elsewhere.
    char** texts;
    // The same in UTF-16 on Windows, where no character may be lost to the
    // code page; null elsewhere.
    uint16_t** wideTexts;
};

// Fills arguments (count 0 when there are none); -1 when out of memory.
int getProcessArguments(ProcessArguments* arguments);

// Splits a Windows command line by the system's rules (those of
// CommandLineToArgvW) and drops the program name; -1 when out of memory.
int splitWindowsCommandLine(const uint16_t* line, int* count, uint16_t*** arguments);

#endif
