/*
 * Gives callers the process and folder services of the platform: the clock, the process id, the
 * executable's path, the user's cache root and two ways to run work in another process. The
 * Windows and POSIX halves define the same functions, so callers need no platform checks. One way
 * starts a program with its streams on the null device and blocks until it ends; the other returns
 * at once while a forked copy of this process does the work, and is refused on Windows. Failures
 * come back as null or -1, never as a message.
 */
#include "adapter/cache_files/cache_files.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifdef _WIN32
#include <windows.h>

#include "os/os.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/os.h"

extern char** environ;
#endif

long long currentTime(void) {
    return static_cast<long long>(time(nullptr));
}

#ifdef _WIN32

// A path the code page loses would key the cache on another program's.
char* ownExecutablePath(void) {
    char* path = nullptr;
    // The path may be filled in even when the result is not OWN_PATH_FOUND, so it is freed on that
    // way out too.
    if (getOwnPath(&path) != OWN_PATH_FOUND) {
        free(path);
        return nullptr;
    }
    return path;
}

// Read in UTF-16: a profile named outside the code page (C:\\Users\\Иван)
// has no such folder here rather than a look-alike one.
char* profileFolderFromEnvironment(const char* name) {
    return environmentInCodePage(name);
}

char* userCacheRoot(void) {
    return profileFolderFromEnvironment("LOCALAPPDATA");
}

long currentProcessId(void) {
    return static_cast<long>(GetCurrentProcessId());
}

// Appends one argument quoted the way the C runtime splits a command line:
// backslashes are literal except before a quote.
static void appendQuoted(char* line, size_t* length, const char* argument) {
    line[(*length)++] = '"';
    size_t backslashes = 0;
    for (const char* c = argument; *c != '\0'; c++) {
        if (*c == '\\') {
            backslashes++;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: one backslash and
        // a quote become three backslashes and a quote. Before another character they stay as they
        // are.
        size_t repeat = *c == '"' ? backslashes * 2 + 1 : backslashes;
        for (size_t i = 0; i < repeat; i++) {
            line[(*length)++] = '\\';
        }
        backslashes = 0;
        line[(*length)++] = *c;
    }
    for (size_t i = 0; i < backslashes * 2; i++) {
        line[(*length)++] = '\\';
    }
    line[(*length)++] = '"';
    line[(*length)++] = ' ';
}

static char* commandLine(const char* const* arguments) {
    size_t size = 1;
    for (const char* const* argument = arguments; *argument != nullptr; argument++) {
        // The worst case doubles each character and adds two quotes and a space, so 2n + 3 fits in
        // 2n + 4; the 1 above holds the terminator.
        size += strlen(*argument) * 2 + 4;
    }
    char* line = static_cast<char*>(malloc(size));
    if (line == nullptr) {
        return nullptr;
    }
    size_t length = 0;
    for (const char* const* argument = arguments; *argument != nullptr; argument++) {
        appendQuoted(line, &length, *argument);
    }
    // Overwrites the space after the last argument; with no arguments the line is empty.
    line[length > 0 ? length - 1 : 0] = '\0';
    return line;
}

int runQuietly(const char* program, const char* const* arguments) {
    char* line = commandLine(arguments);
    // The handle must be inheritable, and CreateProcessA told to inherit, for the child to use it
    // as its streams.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE nothing =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    if (line == nullptr || nothing == INVALID_HANDLE_VALUE) {
        free(line);
        return -1;
    }
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(program, line, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &startup, &process);
    free(line);
    CloseHandle(nothing);
    if (!started) {
        return -1;
    }
    // Starts as a failure, so a status that cannot be read does not pass for success.
    DWORD status = 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

// The work is not called here: the caller must cope with -1.
int runDetached(void (*)(const void*), const void*) {
    return -1;
}

#else

char* ownExecutablePath(void) {
    return ownPathUtf8();
}

static char* joinTexts(const char* first, const char* second) {
    size_t length = strlen(first);
    char* text = static_cast<char*>(malloc(length + strlen(second) + 1));
    if (text != nullptr) {
        memcpy(text, first, length);
        strcpy(text + length, second);
    }
    return text;
}

char* userCacheRoot(void) {
    const char* root = getenv("XDG_CACHE_HOME");
    // A relative value is ignored, as it would move the cache with the current directory.
    if (root != nullptr && root[0] == '/') {
        return strdup(root);
    }
    const char* home = getenv("HOME");
    return home != nullptr && home[0] == '/' ? joinTexts(home, "/.cache") : nullptr;
}

long currentProcessId(void) {
    return static_cast<long>(getpid());
}

int runQuietly(const char* program, const char* const* arguments) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int failed = posix_spawn(&child, program, &actions, nullptr,
                             const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    // A signal may interrupt the wait, which is then taken up again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal has no exit status and gives -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything from 3 up, so nothing that waits on one of our pipes waits for
// the detached process too.
static void closeInheritedDescriptors(void) {
    for (;;) {
        // Descriptors are gathered before any is closed, as closing changes the directory being
        // read. A full batch calls for another pass: 300 take two, of 256 and 44.
        int found[256];
        int count = 0;
        DIR* directory = opendir("/proc/self/fd");
        if (directory == nullptr) {
            return;
        }
        int own = dirfd(directory);
        for (struct dirent* entry = readdir(directory); entry != nullptr && count < 256;
             entry = readdir(directory)) {
            int descriptor = atoi(entry->d_name);
            // The names "." and ".." read as 0 and drop out here; the directory's own descriptor
            // is left to closedir.
            if (descriptor > 2 && descriptor != own) {
                found[count++] = descriptor;
            }
        }
        closedir(directory);
        for (int index = 0; index < count; index++) {
            close(found[index]);
        }
        if (count < 256) {
            return;
        }
    }
}

int runDetached(void (*work)(const void* context), const void* context) {
    pid_t child = fork();
    // The parent returns without waiting; 0 says only that the fork succeeded, not that the work
    // did.
    if (child != 0) {
        return child > 0 ? 0 : -1;
    }
    // A session of its own keeps the child from the hangup of the parent's terminal.
    setsid();
    int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
    }
    closeInheritedDescriptors();
    work(context);
    // Skips the exit handlers and stdio buffers copied from the parent, which would otherwise run
    // or be written twice.
    _exit(0);
}

#endif
