// The POSIX backend of os/os.h: dynamic libraries, the process's
// arguments, the environment's folders, child processes and files. What
// a desktop provides (the own path, the message box, the registry) is in
// desktop_posix.cpp.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "os/os.h"
#include "os/os_internal.h"

extern char** environ;

// A path with a separator is opened as it is; its dependencies follow the
// system's own rules (the library's run path, the loader's cache).
HMODULE loadLibraryConfined(const char* path) {
    return (HMODULE)dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

HMODULE loadTrustedLibrary(const char* folder, const char* name) {
    char* path = joinPath(folder, name);
    void* library = nullptr;
    if (path != nullptr && osCheckTrusted(folder, 0) == OS_TRUSTED &&
        osCheckTrusted(path, 0) == OS_TRUSTED)
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    free(path);
    return (HMODULE)library;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    return (FARPROC)dlsym(module, name);
}

BOOL FreeLibrary(HMODULE module) {
    return dlclose(module) == 0;
}

static int processArgumentCount;
static char** processArgumentTexts;

void hostSetProcessArguments(int count, char** texts) {
    processArgumentCount = count;
    processArgumentTexts = texts;
}

// A library the host loaded has no copy of the host's arguments: the
// system's record of them serves there, read once, each ended by a NUL.
static void readOwnCommandLine(void) {
    FILE* file = fopen("/proc/self/cmdline", "rb");
    if (file == nullptr) {
        return;
    }
    static char* bytes;
    size_t size = 0;
    size_t capacity = 0;
    while (!feof(file) && !ferror(file)) {
        char* grown = (char*)(realloc(bytes, capacity + 4096));
        if (grown == nullptr) {
            break;
        }
        bytes = grown;
        capacity += 4096;
        size += fread(bytes + size, 1, capacity - size, file);
    }
    fclose(file);
    int count = 0;
    for (size_t at = 0; at < size; at++) {
        count += bytes[at] == '\0';
    }
    char** texts = count > 0 ? (char**)(calloc((size_t)(count) + 1, sizeof(char*))) : nullptr;
    if (texts == nullptr) {
        return;
    }
    int index = 0;
    for (size_t at = 0; at < size && index < count; at += strlen(bytes + at) + 1) {
        texts[index++] = bytes + at;
    }
    hostSetProcessArguments(count - 1, texts + 1);
}

int getProcessArguments(ProcessArguments* arguments) {
    static char* none[] = {nullptr};
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    if (processArgumentTexts == nullptr) {
        pthread_once(&once, readOwnCommandLine);
    }
    arguments->count = processArgumentTexts != nullptr ? processArgumentCount : 0;
    arguments->texts = processArgumentTexts != nullptr ? processArgumentTexts : none;
    arguments->wideTexts = nullptr;
    return 0;
}

static int ownerAllowed(uid_t owner, unsigned rules) {
    if (owner == geteuid())
        return 1;
    return (rules & OS_TRUST_OWNED_BY_USER) == 0 && owner == 0;
}

// The sticky bit is no excuse for a folder: others may still add entries.
static OsTrust verdictOfStatus(const struct stat* status, unsigned rules) {
    if (S_ISLNK(status->st_mode))
        return OS_TRUST_LINK;
    if (!ownerAllowed(status->st_uid, rules))
        return OS_TRUST_FOREIGN_OWNER;
    if ((status->st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return OS_TRUST_OTHERS_MAY_WRITE;
    return OS_TRUSTED;
}

OsTrust osCheckTrusted(const char* path, unsigned rules) {
    struct stat status;
    int found = (rules & OS_TRUST_REFUSE_LINK) != 0 ? lstat(path, &status) : stat(path, &status);
    if (found != 0)
        return OS_TRUST_MISSING;
    return verdictOfStatus(&status, rules);
}

// The verdict on an opened descriptor, which no rename can swap; anything
// but a regular file is refused as one that cannot be read (a FIFO would
// block, a device never end).
static OsTrust verdictOfDescriptor(int descriptor, unsigned rules) {
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return OS_TRUST_MISSING;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return OS_TRUST_MISSING;
    }
    return verdictOfStatus(&status, rules);
}

// The stream of a trusted descriptor; a link refused by O_NOFOLLOW is
// told as one. O_NONBLOCK only keeps a FIFO from holding up the open.
static FILE* openTrustedStream(const char* path, int flags, unsigned rules, const char* mode,
                               OsTrust* verdict) {
    *verdict = OS_TRUST_MISSING;
    int descriptor = open(path, flags | O_CLOEXEC | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        if (errno == ELOOP && (flags & O_NOFOLLOW) != 0)
            *verdict = OS_TRUST_LINK;
        return nullptr;
    }
    *verdict = verdictOfDescriptor(descriptor, rules);
    FILE* file = nullptr;
    if (*verdict == OS_TRUSTED && fcntl(descriptor, F_SETFL, flags & O_APPEND) == 0)
        file = fdopen(descriptor, mode);
    if (file == nullptr) {
        int error = errno;
        close(descriptor);
        if (*verdict == OS_TRUSTED)
            *verdict = OS_TRUST_MISSING;
        errno = error;
    }
    return file;
}

FILE* openTrustedFileForReading(const char* path, unsigned rules, OsTrust* verdict) {
    int links = (rules & OS_TRUST_REFUSE_LINK) != 0 ? O_NOFOLLOW : 0;
    return openTrustedStream(path, O_RDONLY | links, rules, "rb", verdict);
}

FILE* openTrustedFileForAppending(const char* path, OsTrust* verdict) {
    return openTrustedStream(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, OS_TRUST_REFUSE_LINK,
                             "ab", verdict);
}

int environmentValueInCodePage(const char* name, char** value) {
    const char* found = getenv(name);
    *value = found != nullptr ? strdup(found) : nullptr;
    if (found == nullptr)
        return OS_VARIABLE_UNSET;
    return *value != nullptr ? OS_VARIABLE_SET : -1;
}

// Another user who could write here could plant a file the launcher or
// the VM would take (a library, a class-data archive), so only a folder of
// this user's own that nobody else may change serves.
int makePrivateFolder(const char* path, const char** why) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        *why = strerror(errno);
        return -1;
    }
    struct stat status;
    if (osCheckTrusted(path, OS_TRUST_REFUSE_LINK | OS_TRUST_OWNED_BY_USER) != OS_TRUSTED ||
        lstat(path, &status) != 0 || !S_ISDIR(status.st_mode)) {
        *why = "it is not a folder of this user's that only this user may change";
        return -1;
    }
    return 0;
}

// The system's own link to the running program names its file.
char* ownPathUtf8(void) {
    return realpath("/proc/self/exe", nullptr);
}

// Processes, environment and system services

// Bytes are names here: no text changes on the way.
char* utf8FromCodePage(const char* text) {
    return strdup(text);
}

char* exactUtf8FromCodePage(const char* text) {
    return strdup(text);
}

char* profileFolderFromEnvironment(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? strdup(value) : nullptr;
}

// $VARIABLE when it is a full path, else $HOME/fallback.
static char* folderFromEnvironment(const char* variable, const char* fallback) {
    const char* root = getenv(variable);
    if (root != nullptr && root[0] == '/')
        return strdup(root);
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return nullptr;
    size_t size = strlen(home) + strlen(fallback) + 2;
    char* folder = (char*)malloc(size);
    if (folder != nullptr)
        snprintf(folder, size, "%s/%s", home, fallback);
    return folder;
}

char* userCacheRoot(void) {
    return folderFromEnvironment("XDG_CACHE_HOME", ".cache");
}

char* userConfigRoot(void) {
    return folderFromEnvironment("XDG_CONFIG_HOME", ".config");
}

// The private folder of this user's in root: root/javalaunch-UID, made
// when missing and checked with everything above it. Null with *verdict
// and *refusedFolder (null for a refusal that is no one else's doing).
static char* privateFolderIn(const char* root, char** refusedFolder, OsTrust* verdict) {
    // A link in the root's own path is followed once, here; what is used
    // from then on is where it led.
    char* real = realpath(root, nullptr);
    const char* base = real != nullptr ? real : root;
    size_t size = strlen(base) + 48;
    char* folder = (char*)malloc(size);
    if (folder != nullptr)
        snprintf(folder, size, "%s/javalaunch-%lu", strcmp(base, "/") != 0 ? base : "",
                 (unsigned long)geteuid());
    free(real);
    if (folder == nullptr)
        return nullptr;
    const char* why = nullptr;
    int made = makePrivateFolder(folder, &why);
    OsHeldFolder held = osCheckFolderChain(folder, refusedFolder, verdict);
    osReleaseHeldFolder(held);
    if (made == 0 && held != OS_NO_HELD_FOLDER)
        return folder;
    // Our own folder left open to others, or no folder where one was
    // asked for, is nobody else's doing: the caller's own reason stands.
    int ownOpenFolder = *refusedFolder != nullptr && strcmp(*refusedFolder, folder) == 0 &&
                        *verdict == OS_TRUST_OTHERS_MAY_WRITE;
    if (held != OS_NO_HELD_FOLDER || ownOpenFolder || *verdict == OS_TRUST_MISSING) {
        free(*refusedFolder);
        *refusedFolder = nullptr;
    }
    free(folder);
    return nullptr;
}

// /tmp is shared: the folder carries the user's number, and only one of
// the user's own that nobody else may change or redirect is taken. When
// someone else holds $TMPDIR's place, the user's runtime folder (else
// /tmp itself) serves instead; the first refusal is the one told.
char* userTemporaryFolderTelling(char** refusedFolder, OsTrust* verdict) {
    *refusedFolder = nullptr;
    *verdict = OS_TRUSTED;
    const char* root = getenv("TMPDIR");
    if (root == nullptr || root[0] != '/')
        root = "/tmp";
    char* folder = privateFolderIn(root, refusedFolder, verdict);
    if (folder != nullptr || *refusedFolder == nullptr)
        return folder;
    const char* fallback = getenv("XDG_RUNTIME_DIR");
    if (fallback == nullptr || fallback[0] != '/')
        fallback = strcmp(root, "/tmp") != 0 ? "/tmp" : nullptr;
    char* ignored = nullptr;
    OsTrust ignoredVerdict = OS_TRUSTED;
    folder = fallback != nullptr ? privateFolderIn(fallback, &ignored, &ignoredVerdict) : nullptr;
    free(ignored);
    if (folder != nullptr) {
        free(*refusedFolder);
        *refusedFolder = nullptr;
    }
    return folder;
}

// Who may change the entry of the folder below: a folder others may
// write to lets them rename or replace it, unless it is sticky and that
// entry is ours (then only we, the folder's owner and root may).
static OsTrust judgeFolderAbove(const struct stat* folder, const struct stat* below) {
    if (folder->st_uid != geteuid() && folder->st_uid != 0)
        return OS_TRUST_FOREIGN_OWNER;
    if ((folder->st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return OS_TRUSTED;
    int sticky = (folder->st_mode & S_ISVTX) != 0;
    return sticky && below != nullptr && below->st_uid == geteuid() ? OS_TRUSTED
                                                                    : OS_TRUST_OTHERS_MAY_WRITE;
}

static OsTrust judgeOwnFolder(const struct stat* folder) {
    if (folder->st_uid != geteuid())
        return OS_TRUST_FOREIGN_OWNER;
    return (folder->st_mode & (S_IWGRP | S_IWOTH)) != 0 ? OS_TRUST_OTHERS_MAY_WRITE : OS_TRUSTED;
}

// Why the entry name below parent could not be opened as a folder.
static OsTrust whyNotOpened(int parent, const char* name) {
    struct stat entry;
    if (fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return OS_TRUST_MISSING;
    return S_ISLNK(entry.st_mode) ? OS_TRUST_LINK : OS_TRUST_MISSING;
}

static OsHeldFolder refuseChain(int held, const char* path, size_t length, OsTrust why,
                                char** refusedFolder, OsTrust* verdict) {
    if (held >= 0)
        close(held);
    *refusedFolder = length > 0 ? strndup(path, length) : strdup("/");
    *verdict = why;
    return OS_NO_HELD_FOLDER;
}

// The VM is given paths, not descriptors: a /proc/self/fd path would reach
// the VM's class path, its class-data archive and every message, and the
// VM resolves it to the folder's path anyway. So the chain is judged on
// the descriptors it was opened as, each below the one before it, and a
// chain nobody else can change keeps its path on the folder held; the
// caller confirms with osIsHeldFolder before the VM is given the path.
OsHeldFolder osCheckFolderChain(const char* path, char** refusedFolder, OsTrust* verdict) {
    *refusedFolder = nullptr;
    *verdict = OS_TRUSTED;
    if (path[0] != '/')
        return refuseChain(-1, path, strlen(path), OS_TRUST_MISSING, refusedFolder, verdict);
    int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat above;
    if (folder < 0 || fstat(folder, &above) != 0)
        return refuseChain(folder, path, 0, OS_TRUST_MISSING, refusedFolder, verdict);
    size_t end = 0, aboveEnd = 0;
    for (size_t at = 1; path[end] != '\0'; at = end + 1) {
        while (path[at] == '/')
            at++;
        for (end = at; path[end] != '\0' && path[end] != '/';)
            end++;
        if (end == at)
            break;
        char name[NAME_MAX + 1];
        size_t length = end - at;
        if (length > NAME_MAX || (length <= 2 && strncmp(path + at, "..", length) == 0))
            return refuseChain(folder, path, end, OS_TRUST_MISSING, refusedFolder, verdict);
        memcpy(name, path + at, length);
        name[length] = '\0';
        int below = openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status;
        if (below < 0 || fstat(below, &status) != 0) {
            OsTrust why = whyNotOpened(folder, name);
            if (below >= 0)
                close(below);
            return refuseChain(folder, path, end, why, refusedFolder, verdict);
        }
        OsTrust judged = judgeFolderAbove(&above, &status);
        close(folder);
        // In a sticky folder it is the other user's entry that is refused.
        if (judged == OS_TRUST_OTHERS_MAY_WRITE && (above.st_mode & S_ISVTX) != 0)
            return refuseChain(below, path, end, OS_TRUST_FOREIGN_OWNER, refusedFolder, verdict);
        if (judged != OS_TRUSTED)
            return refuseChain(below, path, aboveEnd, judged, refusedFolder, verdict);
        folder = below;
        above = status;
        aboveEnd = end;
    }
    OsTrust own = judgeOwnFolder(&above);
    if (own != OS_TRUSTED)
        return refuseChain(folder, path, aboveEnd, own, refusedFolder, verdict);
    return (OsHeldFolder)folder;
}

int osIsHeldFolder(OsHeldFolder held, const char* path) {
    struct stat checked, reached;
    return held != OS_NO_HELD_FOLDER && fstat((int)held, &checked) == 0 &&
           lstat(path, &reached) == 0 && S_ISDIR(reached.st_mode) &&
           checked.st_dev == reached.st_dev && checked.st_ino == reached.st_ino;
}

void osReleaseHeldFolder(OsHeldFolder held) {
    if (held != OS_NO_HELD_FOLDER)
        close((int)held);
}

long currentProcessId(void) {
    return (long)getpid();
}

int runQuietly(const char* program, const char* const* arguments) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int failed = posix_spawn(&child, program, &actions, nullptr, (char* const*)arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything from 3 up, so nothing that waits on one of our pipes waits for
// the detached process too.
static void closeInheritedDescriptors(void) {
    for (;;) {
        int found[256];
        int count = 0;
        DIR* directory = opendir("/proc/self/fd");
        if (directory == nullptr)
            return;
        int own = dirfd(directory);
        for (struct dirent* entry = readdir(directory); entry != nullptr && count < 256;
             entry = readdir(directory)) {
            int descriptor = atoi(entry->d_name);
            if (descriptor > 2 && descriptor != own)
                found[count++] = descriptor;
        }
        closedir(directory);
        for (int index = 0; index < count; index++)
            close(found[index]);
        if (count < 256)
            return;
    }
}

int runDetached(void (*work)(const void* context), const void* context) {
    pid_t child = fork();
    if (child != 0)
        return child > 0 ? 0 : -1;
    setsid();
    int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
    }
    closeInheritedDescriptors();
    work(context);
    _exit(0);
}

double monotonicMilliseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void pauseMilliseconds(int milliseconds) {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

int standardErrorUsable(void) {
    int flags = fcntl(2, F_GETFL);
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

OsSystem ownSystem(void) {
    return OS_SYSTEM_LINUX;
}

HMODULE loadVmLibraryConfined(const char* path, char* reason, size_t reasonSize) {
    void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr)
        snprintf(reason, reasonSize, "%s", dlerror());
    return (HMODULE)library;
}

int isExistingFile(const char* path) {
    return access(path, F_OK) == 0;
}

void acquireLock(OsLock* lock) {
    pthread_mutex_lock(lock);
}

void releaseLock(OsLock* lock) {
    pthread_mutex_unlock(lock);
}

// One C library serves every image.
int printToForeignStream(FILE* stream, const char* format, va_list values) {
    return vfprintf(stream, format, values);
}

int askYesNoInBox(const char*, const char*) {
    return -1;
}

void openAddress(const char*) {}

// Bytes are names here, so the single-byte call reads the same text.
char* readRegistryText(HKEY key, const char* name) {
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return nullptr;
    char* data = (char*)calloc((size_t)size + 1, 1);
    DWORD got = size;
    if (data == nullptr ||
        RegQueryValueExA(key, name, nullptr, &type, (LPBYTE)data, &got) != ERROR_SUCCESS) {
        free(data);
        return nullptr;
    }
    data[got < size ? got : size] = '\0';
    char* text = strdup(data);
    free(data);
    return text;
}

// No key of this registry has keys below it to list.
int registrySubkeyName(HKEY, unsigned, char*, size_t) {
    return -1;
}

int startsFromRoot(const char* path) {
    return path[0] == '/';
}

int finalPathOf(const char*, char** real) {
    *real = nullptr;
    return -1;
}

char* pathEntriesInCodePage(void) {
    const char* path = getenv("PATH");
    return path != nullptr ? strdup(path) : nullptr;
}

int ownDataAreResources(void) {
    return 0;
}

const void* findOwnResource(int, const char*, size_t*) {
    return nullptr;
}

int openOwnFile(void) {
    return open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
}

long long ownFileSize(int file) {
    struct stat status;
    return fstat(file, &status) == 0 ? (long long)status.st_size : -1;
}

int readOwnFileAt(int file, void* data, size_t size, uint64_t offset) {
    char* bytes = (char*)data;
    while (size > 0) {
        ssize_t got = pread(file, bytes, size, (off_t)offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        bytes += got;
        size -= (size_t)got;
        offset += (uint64_t)got;
    }
    return 0;
}

void closeOwnFile(int file) {
    if (file >= 0)
        close(file);
}

char* argumentInCodePage(const ProcessArguments* arguments, int index, int* exact) {
    *exact = 1;
    return strdup(arguments->texts[index]);
}

// The child's side: its output into the pipe, then the program.
static void runInChild(const char* const* arguments, const char* folder, int pipeEnds[2]) {
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(folder) == 0)
        execvp(arguments[0], (char* const*)arguments);
    fprintf(stderr, "cannot run %s: %s\n", arguments[0], strerror(errno));
    _exit(127);
}

// All the pipe gives until it ends, in a new text.
static char* gatherPipe(int input) {
    size_t length = 0, capacity = 4096;
    char* text = (char*)malloc(capacity + 1);
    char buffer[4096];
    ssize_t got;
    while (text != nullptr && (got = read(input, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        if (length + (size_t)got > capacity) {
            capacity = (length + (size_t)got) * 2;
            char* grown = (char*)realloc(text, capacity + 1);
            if (grown == nullptr) {
                free(text);
                text = nullptr;
                break;
            }
            text = grown;
        }
        memcpy(text + length, buffer, (size_t)got);
        length += (size_t)got;
    }
    if (text != nullptr)
        text[length] = '\0';
    return text;
}

int runGatheringOutput(const char* const* arguments, const char* folder, char** said,
                       const char** why) {
    *said = nullptr;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        *why = strerror(errno);
        return -1;
    }
    pid_t child = fork();
    if (child < 0) {
        *why = strerror(errno);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return -1;
    }
    if (child == 0)
        runInChild(arguments, folder, pipeEnds);
    close(pipeEnds[1]);
    *said = gatherPipe(pipeEnds[0]);
    close(pipeEnds[0]);
    int status;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) {
            *why = strerror(errno);
            return -1;
        }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In the child: a process group of its own, so that a time-out ends
// whatever it started too, and the streams as LimitedRun says.
static void runLimitedChild(const LimitedRun* run) {
    setpgid(0, 0);
    int input = open(run->input != nullptr ? run->input : "/dev/null", O_RDONLY);
    int nothing = open("/dev/null", O_WRONLY);
    if (input < 0 || nothing < 0)
        _exit(127);
    dup2(input, 0);
    dup2(nothing, 1);
    dup2(nothing, 2);
    closeInheritedDescriptors();
    for (const char* const* setting = run->environment; setting != nullptr && *setting != nullptr;
         setting++)
        putenv((char*)*setting);
    execv(run->program, (char* const*)run->arguments);
    _exit(127);
}

// Polls the child until it ends or its time is up; -1 when waiting fails.
static int waitWithin(pid_t child, int seconds, int* status, int* timedOut) {
    double deadline = monotonicMilliseconds() + seconds * 1000.0;
    for (;;) {
        pid_t ended = waitpid(child, status, WNOHANG);
        if (ended == child)
            return 0;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (monotonicMilliseconds() >= deadline) {
            *timedOut = 1;
            kill(-child, SIGKILL);
            while (waitpid(child, status, 0) < 0)
                if (errno != EINTR)
                    return -1;
            return 0;
        }
        pauseMilliseconds(20);
    }
}

int runWithTimeLimit(const LimitedRun* run, int* timedOut, const char** why) {
    *timedOut = 0;
    if (run->input != nullptr && access(run->input, R_OK) != 0) {
        *why = strerror(errno);
        return -1;
    }
    pid_t child = fork();
    if (child < 0) {
        *why = strerror(errno);
        return -1;
    }
    if (child == 0)
        runLimitedChild(run);
    // Set from both sides, so the group exists before a time-out ends it.
    setpgid(child, child);
    int status = 0;
    if (waitWithin(child, run->seconds, &status, timedOut) != 0) {
        *why = strerror(errno);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int makeUniqueFolder(char* pattern, const char** why) {
    if (mkdtemp(pattern) == nullptr) {
        *why = strerror(errno);
        return -1;
    }
    return 0;
}

// Files and folders

static void fillStatus(const struct stat* found, FileStatus* status) {
    status->isRegular = S_ISREG(found->st_mode);
    status->isDirectory = S_ISDIR(found->st_mode);
    status->size = (long long)found->st_size;
    status->modified = (long long)found->st_mtim.tv_sec * 1000000000LL + found->st_mtim.tv_nsec;
    status->modifiedSeconds = (long long)found->st_mtim.tv_sec;
}

int isDirSeparator(char c) {
    return c == '/';
}

int statPath(const char* path, FileStatus* status) {
    struct stat found;
    if (stat(path, &found) != 0)
        return -1;
    fillStatus(&found, status);
    return 0;
}

int statEntry(const char* path, FileStatus* status) {
    struct stat found;
    if (lstat(path, &found) != 0)
        return -1;
    fillStatus(&found, status);
    return 0;
}

FILE* openFileForReading(const char* path) {
    return fopen(path, "rb");
}

int pathExists(const char* path) {
    struct stat found;
    return lstat(path, &found) == 0;
}

FILE* openFileForReadingAs(const char* path, int links) {
    int flags = O_RDONLY | O_CLOEXEC | (links == READ_REFUSING_LINKS ? O_NOFOLLOW : 0);
    int descriptor = open(path, flags);
    if (descriptor < 0)
        return nullptr;
    FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr)
        close(descriptor);
    return file;
}

// Running as another user (root with a user's HOME) must leave that
// user's folders alone: a folder made there would be ours, not theirs.
int isOwnFolder(const char* path) {
    struct stat found;
    return stat(path, &found) == 0 && S_ISDIR(found.st_mode) && found.st_uid == geteuid();
}

static FolderEntryType entryTypeOf(const struct dirent* entry) {
#ifdef DT_UNKNOWN
    switch (entry->d_type) {
    case DT_UNKNOWN:
        return FOLDER_ENTRY_UNKNOWN;
    case DT_REG:
        return FOLDER_ENTRY_FILE;
    case DT_DIR:
        return FOLDER_ENTRY_DIRECTORY;
    case DT_LNK:
        return FOLDER_ENTRY_LINK;
    default:
        return FOLDER_ENTRY_OTHER;
    }
#else
    (void)entry;
    return FOLDER_ENTRY_UNKNOWN;
#endif
}

int listFolderEntries(const char* path, FolderEntryVisitor visit, void* context,
                      unsigned long* error) {
    DIR* folder = opendir(path[0] != '\0' ? path : ".");
    if (folder == nullptr) {
        *error = (unsigned long)errno;
        return errno == ENOENT || errno == ENOTDIR ? LIST_FOLDER_MISSING : -1;
    }
    for (struct dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            FolderEntry found = {entry->d_name, entryTypeOf(entry)};
            visit(&found, context);
        }
    }
    closedir(folder);
    return 0;
}

struct NewFile {
    int descriptor;
    int error;
};

NewFile* createNewFile(const char* path, const char** why) {
    NewFile* file = (NewFile*)calloc(1, sizeof(NewFile));
    if (file == nullptr) {
        *why = "out of memory";
        return nullptr;
    }
    file->descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file->descriptor < 0) {
        *why = strerror(errno);
        free(file);
        return nullptr;
    }
    return file;
}

// All size bytes; 0, or the error number (ENOSPC for a write that takes
// nothing).
static int writeAll(int descriptor, const void* data, size_t size) {
    const char* bytes = (const char*)data;
    while (size > 0) {
        ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        bytes += written;
        size -= (size_t)written;
    }
    return 0;
}

int writeToNewFile(NewFile* file, const void* data, size_t size, const char** why) {
    file->error = writeAll(file->descriptor, data, size);
    if (file->error != 0) {
        *why = strerror(file->error);
        return -1;
    }
    return 0;
}

int closeNewFile(NewFile* file, const char** why) {
    int closed = close(file->descriptor) == 0;
    int error = file->error != 0 ? file->error : closed ? 0 : errno;
    free(file);
    if (error != 0) {
        *why = strerror(error);
        return -1;
    }
    return 0;
}

int reserveDiskSpace(const char* path, long long size) {
    int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        return -1;
    // posix_fallocate would write the blocks where the file system cannot
    // reserve them; fallocate says so instead.
    int result = fallocate(file, 0, 0, (off_t)size) == 0 ? 0 : errno == ENOSPC ? -1 : 1;
    close(file);
    if (result != 0)
        unlink(path);
    return result;
}

long long freeDiskSpace(const char* folder) {
    struct statvfs volume;
    if (statvfs(folder, &volume) != 0)
        return -1;
    return (long long)volume.f_bavail * (long long)volume.f_frsize;
}

int removeFile(const char* path) {
    return unlink(path);
}

static void removeChild(const char* name, void* context) {
    char* path = joinPath((const char*)context, name);
    if (path != nullptr)
        removeFolderTree(path);
    free(path);
}

// lstat: a link goes by itself, and what it leads to stays.
int removeFolderTree(const char* path) {
    struct stat found;
    if (lstat(path, &found) != 0)
        return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(found.st_mode))
        return unlink(path);
    listFolder(path, removeChild, (void*)path);
    return rmdir(path);
}

int moveIntoPlace(const char* from, const char* to) {
    return rename(from, to);
}

int moveFolder(const char* from, const char* to, const char** why) {
    if (rename(from, to) == 0)
        return 0;
    if (errno == EEXIST || errno == ENOTEMPTY)
        return 1;
    *why = strerror(errno);
    return -1;
}

char* resolvedPath(const char* path) {
    char* resolved = realpath(path, nullptr);
    return resolved != nullptr ? resolved : strdup(path);
}

int isSamePath(const char* a, const char* b) {
    return strcmp(a, b) == 0;
}

char* pathForLaunch(const char* path, int* exact) {
    *exact = 1;
    return strdup(path);
}

char* pathFromLaunch(const char* path) {
    return strdup(path);
}

size_t driveLength(const char*) {
    return 0;
}

// Files a tool changes in place

static int failWith(OsFailure* failure, const char* what, const char* path, int error) {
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

static void startFailure(OsFailure* failure) {
    failure->what = nullptr;
    failure->path = nullptr;
    failure->error = 0;
    failure->hasError = 0;
    failure->holder = 0;
}

void describeSystemError(unsigned long error, char* text, size_t size) {
    snprintf(text, size, "%s", strerror((int)error));
}

// The open regular file's bytes, read from where it starts.
static int readOpenedBytes(int descriptor, const struct stat* status, const char* path,
                           unsigned char** data, size_t* size, OsFailure* failure) {
    if ((unsigned long long)status->st_size >= SIZE_MAX)
        return failWith(failure, "cannot read", path, EFBIG);
    size_t length = (size_t)status->st_size;
    unsigned char* bytes = (unsigned char*)malloc(length + 1);
    errno = 0;
    if (bytes == nullptr || readOwnFileAt(descriptor, bytes, length, 0) != 0) {
        // A file that shrank meanwhile ends early without an error.
        int error = bytes == nullptr ? ENOMEM : errno != 0 ? errno : EIO;
        free(bytes);
        return failWith(failure, "cannot read", path, error);
    }
    *data = bytes;
    *size = length;
    return 0;
}

// O_NONBLOCK: a FIFO given as the file must not hang the open; reads of a
// regular file ignore the flag.
int readWholeFileBytes(const char* path, unsigned char** data, size_t* size, OsFailure* failure) {
    startFailure(failure);
    *data = nullptr;
    *size = 0;
    int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return failWith(failure, "cannot open", path, errno);
    struct stat status;
    int result = fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
                     ? refuseWith(failure, "not a regular file", path)
                     : readOpenedBytes(descriptor, &status, path, data, size, failure);
    close(descriptor);
    return result;
}

// Writes, sets the mode, flushes and closes; the descriptor is closed
// whatever happens. 0, or the first error number.
static int fillTemporaryFile(int descriptor, const void* data, size_t size, mode_t mode) {
    int error = writeAll(descriptor, data, size);
    if (error == 0 && fchmod(descriptor, mode) != 0)
        error = errno;
    if (error == 0 && fsync(descriptor) != 0)
        error = errno;
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    return error;
}

struct OsOpenedFile {
    // The path as given, for messages.
    char* given;
    // The final folder, links resolved, for messages; its descriptor and
    // the file's name there.
    char* folderPath;
    int folder;
    char* name;
    int file;
    struct stat status;
};

void releaseOpenedFile(OsOpenedFile* opened) {
    if (opened == nullptr)
        return;
    if (opened->file >= 0)
        close(opened->file);
    if (opened->folder >= 0)
        close(opened->folder);
    free(opened->given);
    free(opened->folderPath);
    free(opened->name);
    free(opened);
}

// The folder part and the name of a final path, which starts with '/'.
static int splitFinalPath(const char* target, OsOpenedFile* opened) {
    const char* slash = strrchr(target, '/');
    size_t folderLength = slash == target ? 1 : (size_t)(slash - target);
    opened->folderPath = strndup(target, folderLength);
    opened->name = strdup(slash + 1);
    return opened->folderPath != nullptr && opened->name != nullptr ? 0 : -1;
}

// Where the file is to be read from: the descriptor alone needs no right
// to read.
#ifdef O_PATH
#define OPEN_TO_REPLACE O_PATH
#else
#define OPEN_TO_REPLACE O_RDONLY
#endif
#define OPEN_TO_READ (O_RDONLY | O_NONBLOCK)

// The path's links resolved once; then its folder is opened, and the file
// in that folder without following a link, so that nothing another user
// changes later in the path leads elsewhere. missing words a path that
// leads nowhere.
static OsOpenedFile* openToChange(const char* path, int access, const char* missing,
                                  OsFailure* failure) {
    OsOpenedFile* opened = (OsOpenedFile*)calloc(1, sizeof(OsOpenedFile));
    if (opened == nullptr || (opened->given = strdup(path)) == nullptr) {
        free(opened);
        refuseWith(failure, "out of memory", nullptr);
        return nullptr;
    }
    opened->folder = -1;
    opened->file = -1;
    char target[PATH_MAX];
    if (realpath(path, target) == nullptr)
        failWith(failure, missing, path, errno);
    else if (splitFinalPath(target, opened) != 0)
        refuseWith(failure, "out of memory", nullptr);
    else if ((opened->folder =
                  open(opened->folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)) < 0 ||
             (opened->file =
                  openat(opened->folder, opened->name, access | O_CLOEXEC | O_NOFOLLOW)) < 0)
        failWith(failure, missing, path, errno);
    else if (fstat(opened->file, &opened->status) != 0 || !S_ISREG(opened->status.st_mode))
        refuseWith(failure, "not a regular file", path);
    else
        return opened;
    releaseOpenedFile(opened);
    return nullptr;
}

OsOpenedFile* readFileToChange(const char* path, unsigned char** data, size_t* size,
                               OsFailure* failure) {
    startFailure(failure);
    *data = nullptr;
    *size = 0;
    OsOpenedFile* opened = openToChange(path, OPEN_TO_READ, "cannot open", failure);
    if (opened != nullptr &&
        readOpenedBytes(opened->file, &opened->status, path, data, size, failure) != 0) {
        releaseOpenedFile(opened);
        return nullptr;
    }
    return opened;
}

// ".NAME.XXXXXX" made anew in the folder, its last six letters chosen at
// random; a descriptor, or -1 with errno.
static int createTemporaryIn(int folder, const char* name, char* temporary, size_t size) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random)
            return -1;
        char suffix[sizeof random + 1];
        for (size_t at = 0; at < sizeof random; at++)
            suffix[at] = letters[random[at] % (sizeof letters - 1)];
        suffix[sizeof random] = '\0';
        snprintf(temporary, size, ".%s.%s", name, suffix);
        int descriptor =
            openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
}

// Whether the name still leads to the file that was opened: not a link,
// nor another file moved over it.
static int stillNamesOpenedFile(const OsOpenedFile* opened) {
    struct stat named;
    return fstatat(opened->folder, opened->name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == opened->status.st_dev && named.st_ino == opened->status.st_ino;
}

static int failOnTemporary(OsFailure* failure, const OsOpenedFile* opened, const char* temporary,
                           int error) {
    unlinkat(opened->folder, temporary, 0);
    char* named = joinPath(opened->folderPath, temporary);
    failWith(failure, "cannot write the temporary file", named, error);
    free(named);
    return REPLACE_FAILED;
}

int replaceOpenedFile(OsOpenedFile* opened, const void* data, size_t size, OsFailure* failure) {
    startFailure(failure);
    // A rename would replace a read-only file too; honour its protection.
    if (faccessat(opened->folder, opened->name, W_OK, 0) != 0)
        return failWith(failure, "cannot write the file", opened->given, errno);
    char temporary[NAME_MAX + 1];
    if (strlen(opened->name) + sizeof "..XXXXXX" > sizeof temporary)
        return refuseWith(failure, "path too long", opened->given);
    int descriptor = createTemporaryIn(opened->folder, opened->name, temporary, sizeof temporary);
    if (descriptor < 0)
        return failWith(failure, "cannot create a temporary file", opened->folderPath, errno);
    int error = fillTemporaryFile(descriptor, data, size, opened->status.st_mode & 07777);
    if (error != 0)
        return failOnTemporary(failure, opened, temporary, error);
    if (!stillNamesOpenedFile(opened)) {
        unlinkat(opened->folder, temporary, 0);
        return refuseWith(failure, "the file changed while it was being changed", opened->given);
    }
    if (renameat(opened->folder, temporary, opened->folder, opened->name) != 0) {
        error = errno;
        unlinkat(opened->folder, temporary, 0);
        return failWith(failure, "cannot replace the file", opened->given, error);
    }
    close(opened->file);
    opened->file = -1;
    // The rename is only durable once the folder's entry is on disk.
    if (fsync(opened->folder) != 0) {
        failWith(failure, "warning: could not flush the directory", opened->folderPath, errno);
        return REPLACE_DONE_UNFLUSHED;
    }
    return REPLACE_DONE;
}

// A symbolic link stays a link: its target is what gets replaced.
int replaceFileContents(const char* path, const void* data, size_t size, OsFailure* failure) {
    startFailure(failure);
    OsOpenedFile* opened = openToChange(path, OPEN_TO_REPLACE, "cannot find the file", failure);
    int result =
        opened != nullptr ? replaceOpenedFile(opened, data, size, failure) : REPLACE_FAILED;
    releaseOpenedFile(opened);
    return result;
}

// A hard link fails where the name exists, which rename would replace; on
// a file system without links (FAT) rename is all there is.
int moveFileToNewName(const char* from, const char* to, OsFailure* failure) {
    startFailure(failure);
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EMLINK) ||
        rename(from, to) != 0)
        return failWith(failure, "cannot move the file into place", to, errno);
    return 0;
}

struct FileChangeLock {
    char* path;
    // -1 where no lock file could be made.
    int descriptor;
};

// Beside the link's target: two links to one file share its lock.
static char* lockPathOf(const char* path) {
    char target[PATH_MAX];
    const char* named = realpath(path, target) != nullptr ? target : path;
    size_t length = strlen(named);
    char* lockPath = (char*)malloc(length + sizeof ".lock");
    if (lockPath != nullptr) {
        memcpy(lockPath, named, length);
        memcpy(lockPath + length, ".lock", sizeof ".lock");
    }
    return lockPath;
}

static FileChangeLock* dropLock(FileChangeLock* lock, int descriptor) {
    if (descriptor >= 0)
        close(descriptor);
    free(lock->path);
    free(lock);
    return nullptr;
}

// The process holding an flock on the open file, as /proc/locks lists it
// ("1: FLOCK  ADVISORY  WRITE PID MAJOR:MINOR:INODE 0 EOF", a waiter's
// line with "->" after the number); 0 when it cannot be told.
static long lockHolderOf(int descriptor) {
    struct stat status;
    FILE* locks = fstat(descriptor, &status) == 0 ? fopen("/proc/locks", "re") : nullptr;
    if (locks == nullptr)
        return 0;
    long holder = 0;
    char line[256];
    while (holder == 0 && fgets(line, sizeof line, locks) != nullptr) {
        char kind[16];
        long process = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &process, &major, &minor,
                   &inode) == 5 &&
            strcmp(kind, "FLOCK") == 0 && major == major(status.st_dev) &&
            minor == minor(status.st_dev) && inode == (unsigned long long)status.st_ino)
            holder = process;
    }
    fclose(locks);
    return holder;
}

// How often a held lock is tried again while it is waited for.
#define LOCK_RETRY_MILLISECONDS 50

// flock until the deadline; 0 locked, -1 with errno.
static int lockBefore(int descriptor, double deadline) {
    for (;;) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || monotonicMilliseconds() >= deadline)
            return -1;
        struct timespec pause = {0, LOCK_RETRY_MILLISECONDS * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Whether the lock file still has its name; one removed by whoever
// unlocked it is no lock.
static int stillNamed(int descriptor, const char* path) {
    struct stat held;
    struct stat named;
    return fstat(descriptor, &held) == 0 && lstat(path, &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The lock file made anew (*made), or else the one that is there, never
// through a link; a descriptor, or -1 with errno.
static int openLockFile(const char* path, int* made) {
    for (;;) {
        int descriptor = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        *made = descriptor >= 0;
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
        descriptor = open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        // Gone meanwhile, as its holder let go: it is made anew.
        if (descriptor >= 0 || errno != ENOENT)
            return descriptor;
    }
}

// The lock file is removed by whoever unlocks it, so one that was locked
// after its name went is no lock: it is taken again under the name.
FileChangeLock* takeFileChangeLock(const char* path, int waitSeconds, OsFailure* failure) {
    startFailure(failure);
    FileChangeLock* lock = (FileChangeLock*)calloc(1, sizeof(FileChangeLock));
    if (lock != nullptr)
        lock->path = lockPathOf(path);
    if (lock == nullptr || lock->path == nullptr) {
        free(lock);
        refuseWith(failure, "out of memory", nullptr);
        return nullptr;
    }
    double deadline = monotonicMilliseconds() + 1000.0 * (waitSeconds > 0 ? waitSeconds : 0);
    for (;;) {
        int made = 0;
        int descriptor = openLockFile(lock->path, &made);
        int error = errno;
        // One that was there already may have been planted.
        const char* refusal =
            made ? nullptr
                 : lockFileRefusal(lock->path, OS_TRUST_REFUSE_LINK | OS_TRUST_OWNED_BY_USER);
        if (refusal != nullptr) {
            refuseWith(failure, refusal, lock->path);
            return dropLock(lock, descriptor);
        }
        // Where nothing may be made, nothing can be replaced either.
        if (descriptor < 0 && !pathExists(lock->path) &&
            (error == EACCES || error == EROFS || error == EPERM)) {
            lock->descriptor = -1;
            return lock;
        }
        if (descriptor < 0) {
            failWith(failure, "cannot make the lock file", lock->path, error);
            return dropLock(lock, -1);
        }
        if (lockBefore(descriptor, deadline) != 0) {
            error = errno;
            if (error == EWOULDBLOCK) {
                refuseWith(failure, "held by another run", lock->path);
                failure->holder = lockHolderOf(descriptor);
            } else {
                failWith(failure, "cannot make the lock file", lock->path, error);
            }
            return dropLock(lock, descriptor);
        }
        if (stillNamed(descriptor, lock->path)) {
            lock->descriptor = descriptor;
            return lock;
        }
        close(descriptor);
    }
}

// Unlinked before it is let go, so a run waiting on it finds it gone and
// takes the name afresh.
void releaseFileChangeLock(FileChangeLock* lock) {
    if (lock == nullptr)
        return;
    if (lock->descriptor >= 0) {
        unlink(lock->path);
        close(lock->descriptor);
    }
    free(lock->path);
    free(lock);
}

int secondsFromEnvironment(const char* variable, int fallback, int most) {
    return secondsFromText(getenv(variable), fallback, most);
}

void setLineBufferedOutput(void) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

// iconv's whole conversion of size bytes at text, as a new text (malloc)
// of *converted bytes; null at a character the target lacks, a malformed
// one, or out of memory.
static char* convertWhole(const char* to, const char* from, const char* text, size_t size,
                          size_t* converted) {
    iconv_t converter = iconv_open(to, from);
    if (converter == (iconv_t)-1)
        return nullptr;
    // No character of these pages takes more than 4 bytes in UTF-8 or 2 in
    // a code page, nor less than 1: four times the input always has room.
    size_t room = size * 4 + 4;
    char* out = (char*)malloc(room + 1);
    char* in = (char*)text;
    size_t left = size;
    char* at = out;
    int failed = out == nullptr || iconv(converter, &in, &left, &at, &room) == (size_t)-1 ||
                 iconv(converter, nullptr, nullptr, &at, &room) == (size_t)-1;
    iconv_close(converter);
    if (failed) {
        free(out);
        return nullptr;
    }
    *at = '\0';
    *converted = (size_t)(at - out);
    return out;
}

static size_t utf8Characters(const char* text) {
    size_t count = 0;
    for (const char* at = text; *at != '\0'; at++)
        count += ((unsigned char)*at & 0xc0) != 0x80;
    return count;
}

char* exactTextInWindowsCodePage(const char* text, unsigned codePage, size_t* size) {
    char name[16];
    snprintf(name, sizeof name, "CP%u", codePage);
    size_t encodedSize = 0, backSize = 0;
    char* encoded = convertWhole(name, "UTF-8", text, strlen(text), &encodedSize);
    char* back =
        encoded != nullptr ? convertWhole("UTF-8", name, encoded, encodedSize, &backSize) : nullptr;
    // iconv writes a letter a single-byte page lacks as its base and a
    // combining accent (1258's ằ), which reads back composed; Windows
    // reads the two apart. Such a page writes each character as one byte.
    int doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    int exact = back != nullptr && backSize == strlen(text) && memcmp(back, text, backSize) == 0 &&
                (doubleByte || encodedSize == utf8Characters(text));
    free(back);
    if (!exact) {
        free(encoded);
        return nullptr;
    }
    *size = encodedSize;
    return encoded;
}

// Starting the program again

int startOwnExecutableAgain(const char* name, const char* value) {
    char* program = ownPathUtf8();
    ProcessArguments given;
    getProcessArguments(&given);
    // The program by its resolved path, then the arguments as given.
    char** arguments =
        program != nullptr ? (char**)calloc((size_t)given.count + 2, sizeof(char*)) : nullptr;
    int started = -1;
    if (arguments != nullptr && setenv(name, value, 1) == 0) {
        arguments[0] = program;
        for (int index = 0; index < given.count; index++)
            arguments[index + 1] = given.texts[index];
        pid_t child = 0;
        started = posix_spawn(&child, program, nullptr, nullptr, arguments, environ) == 0 ? 0 : -1;
    }
    free(arguments);
    free(program);
    return started;
}

char* environmentUtf8(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? strdup(value) : nullptr;
}

void clearEnvironmentVariable(const char* name) {
    unsetenv(name);
}
