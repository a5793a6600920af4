// The operating-system surface every part of the system uses.
//
// On Windows the Win32 names below are the real API (os_win32.cpp adds
// what the API lacks); elsewhere os_posix.cpp and desktop_posix.cpp provide
// the same names, so the callers read the same on every system. Path
// conventions live here too, and only here.
#ifndef OS_OS_H
#define OS_OS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef _WIN32

#include <windows.h>

#define PLATFORM_DIR_SEPARATOR '\\'
#define PLATFORM_DIR_SEPARATOR_TEXT "\\"
#define PLATFORM_RUNTIME_LIBRARY_NAME "javai.dll"

// Takes the current directory out of the DLL search path
// (SetDllDirectoryA("")); called first thing at process entry.
void excludeCurrentDirectoryFromDllSearch(void);

// Running as a service of the Windows service manager
//
// The program's work for the manager: run on the thread the manager starts
// the service on, returning its exit status; stop asked on a thread of its
// own for STOP, PRESHUTDOWN and SHUTDOWN, after which the process is given
// stopWaitSeconds to end before it is ended with
// SERVICE_STOP_TIMED_OUT_STATUS.
struct ServiceHandlers {
    int (*run)(void);
    void (*stop)(void);
    int stopWaitSeconds;
    int stopTimedOutStatus;
};
// Hands the process to the manager until the service has stopped; the
// service's exit status, or -1 when the manager did not start the process.
int runAsService(const ServiceHandlers* handlers);
// The name the manager started the service as (UTF-8), "" before.
const char* runningServiceName(void);
// SERVICE_START_PENDING with the next checkpoint and a wait hint.
void reportServiceStarting(void);
// SERVICE_RUNNING, which accepts the stop controls.
void reportServiceRunning(void);
// SERVICE_STOPPED with the status as the exit code (a non-zero one as the
// service's own code, ERROR_SERVICE_SPECIFIC_ERROR); only the first report
// counts.
void reportServiceStopped(int status);
// An error in the Windows Event Log, the running service's name as its
// source; text in the code page. -1 when it cannot be written.
int writeServiceEventLogError(const char* text);
// The SID of the process's account as text (S-1-5-19), a new text; null
// when it cannot be had.
char* currentAccountSid(void);
// Makes the folder (UTF-8) with the security descriptor (SDDL) when it is
// missing; an existing one must be a folder nobody else may change
// (osCheckTrusted). -1 with *why otherwise.
int makeFolderWithDescriptor(const char* path, const char* descriptor, const char** why);
// Points standard output and error, the handles and descriptors 1 and 2,
// at the file (UTF-8), appended to; libraries loaded later (the VM's own
// runtime) take them from there, and so do this C library's stdout and
// stderr where its streams can be pointed at them (msvcrt). The program's
// own messages go to the stream returned, which reaches the file with any
// C library; null when the file cannot be opened.
FILE* redirectStandardStreams(const char* path);

// Texts between UTF-16 and the process's code page (the ANSI one, or UTF-8
// where the manifest asks for it), the encoding of every byte path the
// launcher and the runtime exchange.

// A new text (malloc) in the code page; *exact tells whether it reads back
// as the same UTF-16 text (no character lost or replaced by a look-alike).
// Null when out of memory.
char* codePageFromWide(const wchar_t* wide, int* exact);

// A new UTF-16 text (malloc) of a code-page text; null when out of memory.
wchar_t* wideFromCodePage(const char* text);
// The same, refusing (null) a text with a byte that is no character of
// the code page, where wideFromCodePage would put a stand-in for it.
wchar_t* exactWideFromCodePage(const char* text);

// A new UTF-16 text (malloc) of a UTF-8 one; null when it is not UTF-8 or
// out of memory. utf8FromWide is the way back.
wchar_t* wideFromUtf8(const char* text);
char* utf8FromWide(const wchar_t* wide);

// The running executable's full path, read at any length, as a new UTF-16
// text; null when it cannot be had. ownPathUtf8 and getOwnPath convert it.
wchar_t* ownPathWide(void);

// An environment variable read in UTF-16 (the C library's code-page copy
// would turn a name it cannot write into a look-alike), as a new UTF-8
// text; null when it is unset or empty.
char* environmentUtf8(const char* name);

#else

#include <pthread.h>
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

// Loads folder/name by that full path, only when the folder and the file
// are trusted by osCheckTrusted's rules: a library anyone else could have
// put or changed there is never loaded. Null otherwise.
HMODULE loadTrustedLibrary(const char* folder, const char* name);

#endif

// A UTF-8 text in the Windows code page numbered codePage (1252, 1251,
// 932 and the like), whatever the process's own, as a new text (malloc)
// of *size bytes; null when the code page cannot write every character
// exactly (no default character, no look-alike, no letter taken apart into
// a base and an accent), the text is no UTF-8, or out of memory.
char* exactTextInWindowsCodePage(const char* text, unsigned codePage, size_t* size);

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

// Splits a Windows command line as the C runtime's startup code does (the
// rules the java command follows: those of CommandLineToArgvW, but "" inside
// quotes is one literal quote and the quotes stay open) and drops the
// program name; -1 when out of memory.
int splitWindowsCommandLine(const uint16_t* line, int* count, uint16_t*** arguments);
// The way back: one command line (malloc) that splitWindowsCommandLine
// and the C runtime split into exactly these arguments, the first taken as
// the program name (which holds no quote); null when out of memory.
uint16_t* joinWindowsCommandLine(int count, const uint16_t* const* arguments);

// The splash window: an image shown at once, centred on the screen, in a
// borderless window of its own that a thread of its own keeps drawn while
// the launch goes on. rgba is width * height pixels of red, green, blue
// and alpha, row after row; it is copied. The call returns once the image
// is on the screen, or null when none can be shown (no display, no X
// library on Linux, not yet on Windows): the launch goes on either way.
// The window closes itself after timeoutSeconds.
#define OS_SPLASH_WINDOW_NAME "javalaunch-splash"
struct OsSplashWindow;
OsSplashWindow* osShowSplashWindow(uint32_t width, uint32_t height, const unsigned char* rgba,
                                   int timeoutSeconds);
// Closes the window and waits for its thread; null is ignored.
void osCloseSplashWindow(OsSplashWindow* window);
// Asks every splash window of this process to close, from any code of it
// (the runtime library's, which does not hold the window), so that no
// window stands over a message box that follows. Returns at once.
void osDismissSplashWindows(void);

// Processes, environment and system services

// The registry, in the process's own view. The Linux product's has no keys
// (tests link an in-memory one in its place).
#ifndef _WIN32
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#endif
// The text (REG_SZ or REG_EXPAND_SZ, not expanded) of an open key's value,
// read in UTF-16 at any length up to its first NUL, as a new UTF-8 text;
// null when it is missing, of another type, holds no bytes or cannot be
// read.
char* readRegistryText(HKEY key, const char* name);
// The name of the index-th key below key as the code page writes it, in
// name (size bytes); -1 when there is none more, or it does not fit.
int registrySubkeyName(HKEY key, unsigned index, char* name, size_t size);

// How a program's file name ends (".exe", in any case), empty where a
// program has no such mark.
#ifdef _WIN32
#define PLATFORM_PROGRAM_SUFFIX ".exe"
#else
#define PLATFORM_PROGRAM_SUFFIX ""
#endif

// What the running executable carries for itself: resources of its image
// on Windows; elsewhere bytes in its own file, read where they lie.

// Whether the executable's own data are resources of its image.
int ownDataAreResources(void);
// The bytes of the resource named id of the (ASCII) type in the mapped
// image, and their count; null when there is none (always off Windows).
const void* findOwnResource(int id, const char* type, size_t* size);
// The executable's own file opened for reading: a descriptor, or -1 (always
// on Windows, where the data are resources).
int openOwnFile(void);
// The file's size in bytes, or -1.
long long ownFileSize(int file);
// Exactly size bytes at offset into data; -1 when they cannot all be read.
int readOwnFileAt(int file, void* data, size_t size, uint64_t offset);
void closeOwnFile(int file);

// Argument index of arguments in the code page, from its UTF-16 form on
// Windows, as a new text; *exact is 0 when a character was lost on the way
// (it then shows as the code page's default one). Elsewhere the bytes as
// given, always exact.
char* argumentInCodePage(const ProcessArguments* arguments, int index, int* exact);

// How the system's lists of folders (PATH, a class path) are separated, and
// whether its names match in either case of their ASCII letters.
#ifdef _WIN32
#define PLATFORM_LIST_SEPARATOR ';'
#define PLATFORM_NAMES_IGNORE_CASE 1
#else
#define PLATFORM_LIST_SEPARATOR ':'
#define PLATFORM_NAMES_IGNORE_CASE 0
#endif
// Whether path starts from a root: a drive's (C:\ or C:/) or a server's
// (\\server) on Windows, / elsewhere. A relative one would depend on the
// current directory, which anyone may choose.
int startsFromRoot(const char* path);

// The final path of a code-page path, links followed, in a new code-page
// text (*real). 0 when found; -1 when the system cannot tell (off Windows
// always: the C library's realpath serves there); -2 when the final path
// has a name the code page cannot write exactly, or out of memory.
int finalPathOf(const char* path, char** real);

// A code-page text in UTF-8 (a copy off Windows, where bytes are names);
// null when out of memory.
char* utf8FromCodePage(const char* text);
// The same, refusing (null) a text with a byte that is no character of
// the code page; off Windows a copy, as above.
char* exactUtf8FromCodePage(const char* text);
// A UTF-8 text in the process's code page, in a new text (malloc); null
// when it is no UTF-8, out of memory, or when the code page cannot write it
// exactly (a look-alike name would be another file).
char* exactCodePageFromUtf8(const char* text);

// A folder of the user's profile named by an environment variable
// (APPDATA, JAVA_HOME) in UTF-8, read in UTF-16 on Windows so that no
// character is lost; null when unset, or on Windows empty.
char* profileFolderFromEnvironment(const char* name);
// PATH in the code page, with the entries the code page cannot write
// exactly left out (read in UTF-16 on Windows; as it is elsewhere); null
// when unset or empty on Windows.
char* pathEntriesInCodePage(void);
// The per-user cache root in UTF-8: %LOCALAPPDATA%, else $XDG_CACHE_HOME
// or ~/.cache (full paths only); null when there is none.
char* userCacheRoot(void);
// The per-user configuration root in UTF-8: %APPDATA%, else
// $XDG_CONFIG_HOME or ~/.config (full paths only); null when there is none.
char* userConfigRoot(void);
// A private folder of this user's among the temporary files, made when
// missing: %TEMP%\javalaunch, or $TMPDIR (else /tmp)/javalaunch-UID, in
// UTF-8; null when it cannot be had.
char* userTemporaryFolder(void);

long currentProcessId(void);
// Seconds since the epoch.
long long currentTime(void);
// A clock that only moves forward, in milliseconds, for timing steps.
double monotonicMilliseconds(void);
// Sleeps about that long.
void pauseMilliseconds(int milliseconds);

// The system and the processor the program was built for.
enum OsSystem { OS_SYSTEM_WINDOWS, OS_SYSTEM_LINUX };
enum OsMachine { OS_MACHINE_X86, OS_MACHINE_X64, OS_MACHINE_ARM64, OS_MACHINE_OTHER };
OsSystem ownSystem(void);
OsMachine ownMachine(void);

// Loads a Java VM library by its code-page path (made full first), with its
// dependencies taken only from its own folder, the runtime's bin folder
// (the parent of the library's folder) and the system's: never from the
// launcher's folder, the current directory or PATH. Elsewhere the system's
// own rules apply, and its symbols serve the libraries loaded after it.
// Null with a short reason in reason when it does not load.
HMODULE loadVmLibraryConfined(const char* path, char* reason, size_t reasonSize);
// Whether a code-page path names an existing file that is no folder, read
// at any length.
int isExistingFile(const char* path);

// A lock between threads that needs no setting up: a static OsLock starts
// as OS_LOCK_INIT.
#ifdef _WIN32
typedef SRWLOCK OsLock;
#define OS_LOCK_INIT SRWLOCK_INIT
#else
typedef pthread_mutex_t OsLock;
#define OS_LOCK_INIT PTHREAD_MUTEX_INITIALIZER
#endif
void acquireLock(OsLock* lock);
void releaseLock(OsLock* lock);

// vfprintf to a stream of whichever C runtime it belongs to: on Windows
// the VM's runtime need not be ours, and its stream goes to the print
// function of the image that holds it (to our standard error when none
// can be reached).
int printToForeignStream(FILE* stream, const char* format, va_list values);

// A Yes/No question in an error box: 1 for Yes, 0 for No, -1 where the
// system has no boxes (nothing is shown).
int askYesNoInBox(const char* caption, const char* text);
// Opens an address (a code-page text) in the user's handler for it, the
// browser for https; nothing where the system has none.
void openAddress(const char* address);

// Whether the process has a standard error to write to: on Windows a
// handle of a known type, elsewhere an open descriptor 2 that is not
// read-only.
int standardErrorUsable(void);

// Runs program (a full path, UTF-8) with the null-terminated arguments
// (arguments[0] is the program's name), standard streams on the null
// device, and waits. The exit status, or -1 when it could not be run.
int runQuietly(const char* program, const char* const* arguments);

// Runs the program arguments[0], looked for along PATH, in folder, with its
// standard output and errors gathered in *said (a new text, malloc). Its
// exit status, 128 and the signal's number when a signal ended it, 127 when
// it could not be started; -1 with *why when it could not be run, and
// always on Windows, which has no such service here.
int runGatheringOutput(const char* const* arguments, const char* folder, char** said,
                       const char** why);
// A program run to its end or to a time limit: program is a full path
// (no search along PATH), arguments[0] its name, environment settings
// ("NAME=VALUE", null-terminated, or null) added to ours, input the file
// its standard input reads (null for the null device). Its output and
// errors go to the null device.
struct LimitedRun {
    const char* program;
    const char* const* arguments;
    const char* const* environment;
    const char* input;
    int seconds;
};
// The exit status (128 and the signal's number when a signal ended it,
// 127 when the program could not be started); *timedOut when the limit
// ended it, its whole process group killed. -1 with *why when it could
// not be run (always on Windows, which has no such service here).
int runWithTimeLimit(const LimitedRun* run, int* timedOut, const char** why);
// Makes a new folder of this user's only, named pattern with its last six
// characters (XXXXXX) made unique in place; -1 with *why when it cannot be
// (always on Windows).
int makeUniqueFolder(char* pattern, const char** why);

// Runs work(context) in a process of its own that outlives this one, with
// the standard streams on the null device and no other descriptor of ours.
// 0 in this process once it is started; -1 when it cannot be (always on
// Windows), and the caller does the work itself.
int runDetached(void (*work)(const void* context), const void* context);

// Starting the program again

// Starts the running executable once more, by its full resolved path and
// never by a search, with the very arguments this process was started
// with (program name included) and the environment variable name set to
// value; the standard streams are shared. It does not wait. 0 once the new
// process started, -1 when it could not be.
int startOwnExecutableAgain(const char* name, const char* value);
#ifndef _WIN32
// As on Windows: the variable in a new text (its bytes as they are); null
// when it is unset or empty.
char* environmentUtf8(const char* name);
#endif
// Takes name out of this process's environment, so that programs started
// from here do not see it.
void clearEnvironmentVariable(const char* name);

// Files and folders
//
// Paths are UTF-8 on Windows, made UTF-16 only at each call so that any
// name works, and the system's bytes elsewhere. Every returned text is a
// new allocation (malloc).

// Whether c separates folders in a path: on Windows '/' does too.
int isDirSeparator(char c);

// folder, the separator and name, with each '/' of name made the system's
// separator; joinPathPart takes only the folder's first length bytes. Null
// when out of memory.
char* joinPath(const char* folder, const char* name);
char* joinPathPart(const char* folder, size_t length, const char* name);

struct FileStatus {
    int isRegular;
    int isDirectory;
    long long size;
    // The system's finest modification time (ns, or 100 ns ticks).
    long long modified;
    long long modifiedSeconds;
};

// 0 and status filled when path exists, links followed (on Windows a
// reparse point is described itself); -1 otherwise.
int statPath(const char* path, FileStatus* status);
// The same without following links: a link is neither a regular file nor
// a directory.
int statEntry(const char* path, FileStatus* status);
// Whether anything, a link included, has that name.
int pathExists(const char* path);

// The file opened for reading in binary, as the C library's stream; null
// with errno set when it cannot be.
FILE* openFileForReading(const char* path);

// How readSmallFile treats a link at path.
#define READ_FOLLOWING_LINKS 0
#define READ_REFUSING_LINKS 1
// The whole file as a NUL-terminated text when it holds at most limit
// bytes; null otherwise.
char* readSmallFile(const char* path, size_t limit, int links);

// Whether path is an existing directory of this user's, in which a private
// folder of ours may be made (on Windows: any directory that is no reparse
// point). makePrivateFolder, above, makes one.
int isOwnFolder(const char* path);

typedef void (*FolderVisitor)(const char* name, void* context);
// What the listing itself tells of an entry, so that a caller asks the
// system by name only where it must: the entry's d_type on POSIX systems,
// its attributes on Windows.
enum FolderEntryType {
    // The file system did not say (DT_UNKNOWN): stat the name.
    FOLDER_ENTRY_UNKNOWN,
    FOLDER_ENTRY_FILE,
    FOLDER_ENTRY_DIRECTORY,
    // A symbolic link, or on Windows any reparse point: what it leads to
    // is only known by following it.
    FOLDER_ENTRY_LINK,
    // A device, a pipe or a socket.
    FOLDER_ENTRY_OTHER,
};
struct FolderEntry {
    const char* name;
    FolderEntryType type;
};
typedef void (*FolderEntryVisitor)(const FolderEntry* entry, void* context);
// Calls visit with each name in the folder but "." and ".."; -1 when it
// cannot be listed. An empty path is the current folder, and a path that
// ends in a separator is listed as it stands.
int listFolder(const char* path, FolderVisitor visit, void* context);
// What listFolderTelling found when it listed nothing.
#define LIST_FOLDER_MISSING (-2)
// listFolder telling a missing folder (LIST_FOLDER_MISSING) from one that
// cannot be listed (-1), with the system's error number in *error.
int listFolderTelling(const char* path, FolderVisitor visit, void* context, unsigned long* error);
// listFolderTelling with each entry's type as the listing gives it.
int listFolderEntries(const char* path, FolderEntryVisitor visit, void* context,
                      unsigned long* error);
// Whether the folder lists any entry.
int folderHasEntries(const char* path);

// A file that must not exist yet, for writing; null with *why.
struct NewFile;
NewFile* createNewFile(const char* path, const char** why);
int writeToNewFile(NewFile* file, const void* data, size_t size, const char** why);
// Closes; -1 with *why when a write or the close failed.
int closeNewFile(NewFile* file, const char** why);
// A new file holding text; -1 (and no file) when it exists or cannot be
// written.
int writeNewFile(const char* path, const char* text);

// Creates path holding size bytes of disk space without writing them: 0
// done, -1 when the volume has no room (nothing is left), 1 when the file
// system cannot reserve space that way (nothing is left either).
int reserveDiskSpace(const char* path, long long size);
// Bytes free for this user on the folder's volume, or -1.
long long freeDiskSpace(const char* folder);

int removeFile(const char* path);
// Removes a file, or a directory with all it holds, never following a
// link out of it. 0 also when nothing was there; -1 when something is left.
int removeFolderTree(const char* path);

// Renames from to to, replacing a file there; -1 (and from is left) when
// it cannot. A process that has the old file open keeps it on POSIX
// systems; on Windows a file another process has mapped is not replaced.
int moveIntoPlace(const char* from, const char* to);
// Renames from to to, which must not exist: 0 moved; 1 when to exists
// already (from is left); -1 with *why.
int moveFolder(const char* from, const char* to, const char** why);

// The full path with links resolved where the system can; a copy
// otherwise (on Windows the full path, which resolves no link).
char* resolvedPath(const char* path);
// Whether two full paths name one file as the file system compares names:
// on Windows letters alike in either case, elsewhere byte for byte.
int isSamePath(const char* a, const char* b);

// The path as the VM and the launch options take it: the process code page
// on Windows; *exact is 0 when a character would be lost. The system's
// bytes, unchanged, elsewhere.
char* pathForLaunch(const char* path, int* exact);
// The way back: a code-page path as these services take it. Null when out
// of memory.
char* pathFromLaunch(const char* path);
// statPath and resolvedPath for a path in the launch's form, which the
// adapter holds its paths in; the resolved path comes back in that form,
// a character the code page lacks as its default one (no such file).
int statLaunchPath(const char* path, FileStatus* status);
char* resolvedLaunchPath(const char* path);
// listFolder for such a folder, each name in that form; a name the code
// page cannot write exactly is passed over, as no file has the name the
// code page would give it.
int listLaunchFolder(const char* path, FolderVisitor visit, void* context);

// The length of the drive that begins path ("C:" on Windows); 0 when it
// has none, and always elsewhere.
size_t driveLength(const char* path);

// Names in lists of paths
//
// The stored line separates the entries of its class path by ';' on every
// system; the VM's lists of paths (java.class.path, java.library.path) are
// separated by PLATFORM_LIST_SEPARATOR, so on Linux an entry that holds
// either would reach the VM as other names, relative ones among them.
#define LINE_CLASS_PATH_SEPARATOR ';'
// The separator among the first length bytes of name that would split it
// into other names as one entry of a list separated by listSeparator (the
// VM's: PLATFORM_LIST_SEPARATOR here, or a target system's), and where
// inLineClassPath is set also as one of the line's class path:
// LINE_CLASS_PATH_SEPARATOR or listSeparator. 0 when it holds neither.
char separatorSplittingName(const char* name, size_t length, char listSeparator,
                            int inLineClassPath);
// Whether the first length bytes of name are a Windows name on a drive
// ("c:vornsource.jar", "C:\\lib"): a letter, ':' and no other ':'. A line
// written for Windows holds such names; where ':' separates the VM's lists
// they cannot be written, and are left out rather than split.
int isWindowsDriveName(const char* name, size_t length);

// Files a tool changes in place
//
// For a tool that rewrites a file it is given: the whole file read, its
// bytes replaced so that it is never seen half written, a file given a
// new name, and a lock between runs that change one file. Paths are UTF-8
// on Windows, as above. Each service says what went wrong in an OsFailure,
// which the caller words in its own messages.

// What a service could not do: what failed, a fixed English text ("cannot
// open"); the path it concerns, a new text (the one given, the temporary
// file, its folder or the lock file; null when out of memory, and for
// "out of memory" itself); and, when hasError is set, the system's error
// number (errno, or GetLastError's on Windows).
// A lock another run holds also names, where the system can tell, the
// process that holds it (holder; 0 when unknown).
struct OsFailure {
    const char* what;
    char* path;
    unsigned long error;
    int hasError;
    long holder;
};
// Frees the path; a record may be released more than once.
void releaseOsFailure(OsFailure* failure);
// The system's words for an error number, in text (size bytes): strerror's
// on POSIX systems; on Windows "error N", then ": " and the system's
// message when it has one.
void describeSystemError(unsigned long error, char* text, size_t size);

// The whole file, which must be a regular one, in a new buffer (malloc) of
// *size bytes and one spare, so that an empty file has a buffer too. -1
// with failure: "cannot open", "not a regular file" (no error number) or
// "cannot read".
int readWholeFileBytes(const char* path, unsigned char** data, size_t* size, OsFailure* failure);

// What replaceFileContents did.
#define REPLACE_DONE 0
#define REPLACE_FAILED (-1)
// Replaced, but the folder could not be flushed, so the new name may not
// survive a crash yet: failure tells why, as a warning.
#define REPLACE_DONE_UNFLUSHED 1

// Replaces the file at path with size bytes through a temporary file in
// the same folder, flushed and moved over it, so that no reader sees half
// a file. On POSIX systems the temporary takes the old mode bits, a
// symbolic link's target is what is replaced, and a file this user may
// not write is refused; on Windows it takes the old attributes and a
// read-only file is refused (a move would replace either). On failure the
// original is left as it was, no temporary stays, and failure tells:
// "cannot find the file", "not a regular file" (no error number), "cannot
// write the file", "path too long" (no error number), "cannot create a
// temporary file" (with the folder), "cannot write the temporary file"
// (with the temporary), "cannot replace the file" or "the file changed
// while it was being changed" (no error number): the path is opened once,
// as readFileToChange does below.
int replaceFileContents(const char* path, const void* data, size_t size, OsFailure* failure);

// A file opened once to be read and then replaced, so that both steps
// work on what one resolution of its path found. On POSIX systems a link
// given as the path is resolved once, and the file is opened in its folder
// without following a link there; the folder stays open, the temporary is
// made in it and the replacement is renamed into it. On Windows the file
// is held open so that nobody may move, delete or write it meanwhile.
// Either way, before the new bytes take the file's name, the name must
// still lead to the file that was read (device and inode, or volume and
// file index): a file put in its place meanwhile is refused, "the file
// changed while it was being changed", and neither file is touched.
struct OsOpenedFile;

// Opens the file, which must be a regular one, and reads it whole into a
// new buffer (malloc) of *size bytes and one spare. Null with failure:
// "cannot open", "not a regular file" (no error number), "cannot read" or
// "out of memory".
OsOpenedFile* readFileToChange(const char* path, unsigned char** data, size_t* size,
                               OsFailure* failure);
// Replaces the opened file with size bytes as replaceFileContents does;
// the file's handle is given up on the way, so a file is replaced once.
int replaceOpenedFile(OsOpenedFile* file, const void* data, size_t size, OsFailure* failure);
// Closes what is still open; null is no file.
void releaseOpenedFile(OsOpenedFile* file);

// Gives the file from the name to, which must not exist: a file there is
// never replaced. -1 with failure ("cannot move the file into place", to)
// when it cannot be.
int moveFileToNewName(const char* from, const char* to, OsFailure* failure);

// Held while a file is read, changed and replaced, so that two runs on it
// take turns and neither's change is lost: PATH.lock beside the file
// (beside a link's target on POSIX systems), locked with flock there and
// opened alone and deleted on close on Windows, so that it goes with the
// process that holds it. Where no lock file may be made nothing can be
// replaced either; the lock is then taken holding no file, and the change
// itself says why it cannot be made. A lock file that is there already
// must be this user's own: one that is a link, belongs to another user or
// that others may write is refused, since whoever planted it could hold
// it for ever or point it elsewhere.
struct FileChangeLock;
// How long a run waits for a lock another run holds, unless told.
#define FILE_CHANGE_LOCK_WAIT_SECONDS 30
// Waits for the lock of path at most waitSeconds (0: one try); null with
// failure when it cannot be taken: "out of memory", "cannot make the lock
// file", "held by another run" (with the holder where it can be told),
// "refused as the lock file: it is a link", "... it belongs to another
// user" or "... other users may change it" (no error number).
FileChangeLock* takeFileChangeLock(const char* path, int waitSeconds, OsFailure* failure);
// Lets go and removes the lock file; null is no lock.
void releaseFileChangeLock(FileChangeLock* lock);
// A count of seconds from the environment variable: a whole number from 0
// to most, else (unset, or anything else) fallback.
int secondsFromEnvironment(const char* variable, int fallback, int most);

// Folders nobody else can redirect
//
// For the folders a launch writes files into and then hands to the VM by
// path (the single file's): checked once, on handles, and held for the
// whole launch, so that the path the VM is given keeps reaching the
// folder that was checked.

// What osCheckFolderChain holds: a descriptor (a handle on Windows), or
// OS_NO_HELD_FOLDER.
typedef intptr_t OsHeldFolder;
#define OS_NO_HELD_FOLDER ((OsHeldFolder)-1)

// Checks the full path of a folder of this user's and every folder above
// it, and holds the folder. On POSIX systems each folder is opened below
// the one before it from the root, never through a link; the folder must
// be this user's and nobody else may write to it, and every folder above
// must be this user's or root's and writable by nobody else, except a
// sticky one (/tmp) whose entry on the way is this user's, as then nobody
// else may rename or remove it. On Windows no folder on the path may be a
// reparse point, the folder's owner must be this user, SYSTEM or the
// administrators, and it is held open so that it cannot be renamed or
// removed. OS_NO_HELD_FOLDER with *refusedFolder (a new text: the folder
// that failed) and *verdict when it does not hold.
OsHeldFolder osCheckFolderChain(const char* path, char** refusedFolder, OsTrust* verdict);
// Whether the path still reaches the held folder (the same file system
// object).
int osIsHeldFolder(OsHeldFolder held, const char* path);
void osReleaseHeldFolder(OsHeldFolder held);

// userTemporaryFolder, telling why none could be had: when the folder
// was refused because someone else could redirect or had made it (another
// user's, a link, or a place inside a folder others may write to),
// *refusedFolder names it (a new text) and *verdict says why; otherwise
// *refusedFolder stays null. On POSIX systems such a refusal of
// $TMPDIR's folder falls back to $XDG_RUNTIME_DIR's, else to /tmp's.
char* userTemporaryFolderTelling(char** refusedFolder, OsTrust* verdict);

// Standard output flushed at each line end, or at once where the C library
// has no line buffering (Windows), so that it interleaves in order with
// standard error.
void setLineBufferedOutput(void);

// Files a launch takes its options from or writes its trace to

// The file opened for reading in binary, as openFileForReading does, only
// when it may be trusted by osCheckTrusted's rules (rules as there). The
// verdict is taken on the opened file itself, so a file put in its place
// after a look is never what is read; a regular file only. Null with
// *verdict OS_TRUST_MISSING and errno set when it cannot be opened (ENOENT
// when there is none), or with the verdict (and the file closed) when it
// is not trusted.
FILE* openTrustedFileForReading(const char* path, unsigned rules, OsTrust* verdict);

// The file opened for appending in binary, made (readable and writable by
// its owner only) when missing. A link (a reparse point) at path is never
// opened, and an existing file is used only when osCheckTrusted's rules
// trust it. Null with *verdict as openTrustedFileForReading gives it.
FILE* openTrustedFileForAppending(const char* path, OsTrust* verdict);

// What environmentValueInCodePage found.
#define OS_VARIABLE_SET 0
#define OS_VARIABLE_UNSET 1
// Set, but the code page cannot write its value exactly.
#define OS_VARIABLE_NOT_IN_CODE_PAGE 2
// An environment variable's value in the process's code page, the
// encoding of the launch's options, in *value (a new text; "" for a
// variable set empty). On Windows it is read in UTF-16 and never given
// with look-alike characters; *value is null unless OS_VARIABLE_SET.
// -1 when out of memory.
int environmentValueInCodePage(const char* name, char** value);

// The system's own SHA-256

// A SHA-256 the system provides, faster than a portable one where the
// processor has instructions for it: CNG (bcrypt.dll, from the system
// folder only) on Windows, libcrypto elsewhere (by full path, from the
// system's library folders only, and only when root's and writable by
// nobody else). The library is loaded at run time on first use, so a
// program still starts where there is none.
#define OS_SHA256_SIZE 32
struct OsSystemHash;
// A new hash, or null when the system offers none (the caller then hashes
// by itself).
OsSystemHash* startSystemSha256(void);
// -1 when the system failed; the hash must still be finished.
int addToSystemHash(OsSystemHash* hash, const void* data, size_t size);
// The digest, and the hash released; -1 when the system failed at any step.
int finishSystemHash(OsSystemHash* hash, unsigned char digest[OS_SHA256_SIZE]);
// The library startSystemSha256 uses ("bcrypt.dll", "libcrypto.so.3"), or
// null when there is none.
const char* systemHashLibrary(void);

// One instance of an application
//
// The first start of an application that asks for one instance listens at
// an endpoint only this user (and, for a session's instance, this logon
// session) can reach: a Unix socket in $XDG_RUNTIME_DIR, or on Windows a
// named pipe whose access list admits this user alone, beside a mutex of
// the Local\ namespace. Later starts connect, check that the listener is
// this user's, and hand their files over.
struct OsInstanceServer;
struct OsInstanceChannel;

// What claimInstance found.
// This start is the first: *server listens.
#define INSTANCE_SERVE 0
// Another start of this user's listens: *channel reaches it.
#define INSTANCE_FORWARD 1
// No private place for an endpoint, or it failed: *why; start as usual.
#define INSTANCE_UNAVAILABLE (-1)
// Another start holds the endpoint but took no connection within the wait.
#define INSTANCE_NO_ANSWER 2

// The endpoint of name (letters, digits, '-' and '.') for this user, and
// for this logon session when perSession is set, in a new text: the
// socket's path, or the pipe's name on Windows. Null with *why when there
// is no private place for one (off Windows: $XDG_RUNTIME_DIR unset, not a
// folder of this user's, a link, or open to anyone else).
char* instanceEndpoint(const char* name, int perSession, const char** why);
// The access rules of a Windows instance's pipe in SDDL, a new text: owned
// by the user (a SID's text), protected from inherited entries, and full
// access for the user alone, or with a logon session's SID (logonSid, not
// null) for that session's processes alone. Null when out of memory.
char* instancePipeAccessText(const char* userSid, const char* logonSid);
// Connects to the endpoint, or listens there when nobody does: an endpoint
// its first start left behind when it died is taken over (on POSIX
// systems removed first, once it is known to be this user's own socket).
// A listener of another user's is never talked to. Waits at most
// waitMilliseconds for a listener that takes no connection, or for
// another start that is claiming at the same time.
int claimInstance(const char* name, int perSession, int waitMilliseconds, OsInstanceServer** server,
                  OsInstanceChannel** channel, const char** why);
// Waits for the next start. 0 with *channel for one of this user's (and
// session's); 1 when a start of someone else's was turned away (*peerUser
// is its user id where the system tells, else -1); -1 when the server
// fails.
int acceptInstanceStart(OsInstanceServer* server, OsInstanceChannel** channel, long* peerUser);
// Takes the endpoint's name away when it is still this one, so that no
// later start finds it, while a thread may still wait on the server: for
// the process's end.
void withdrawInstanceEndpoint(OsInstanceServer* server);
// Withdraws the endpoint and stops listening.
void releaseInstanceServer(OsInstanceServer* server);

// 0 when every byte went; 1 when they did not all go within
// waitMilliseconds (the other end reads nothing); -1 otherwise.
int sendInstanceBytes(OsInstanceChannel* channel, const void* data, size_t size,
                      int waitMilliseconds);
// Exactly size bytes: 0; 1 when they did not all come within
// waitMilliseconds (negative: no limit); -1 when the other end closed or
// the channel failed.
int receiveInstanceBytes(OsInstanceChannel* channel, void* data, size_t size, int waitMilliseconds);
// The process at the other end, or 0 when the system cannot tell.
long instancePeerProcess(const OsInstanceChannel* channel);
void closeInstanceChannel(OsInstanceChannel* channel);

// Lets the process take the foreground when it asks (Windows gives it only
// to a process the foreground one allows); nothing elsewhere.
void allowForegroundFor(long processId);

// Runs work(context) on a thread of its own, not waited for: 0 once it
// runs, -1 when it cannot be started.
int startDetachedThread(void (*work)(void* context), void* context);

// The current directory, UTF-8 on Windows and the system's bytes
// elsewhere, in a new text; null when it cannot be had.
char* currentDirectoryText(void);

#endif
