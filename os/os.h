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
