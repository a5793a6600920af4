// The POSIX backend of os/os.h: dynamic libraries, the process's
// arguments, the environment's folders, child processes and files. What
// a desktop provides (the own path, the message box, the registry) is in
// desktop_posix.cpp.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

int getProcessArguments(ProcessArguments* arguments) {
    static char* none[] = {nullptr};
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
OsTrust osCheckTrusted(const char* path, unsigned rules) {
    struct stat status;
    int found = (rules & OS_TRUST_REFUSE_LINK) != 0 ? lstat(path, &status) : stat(path, &status);
    if (found != 0)
        return OS_TRUST_MISSING;
    if (S_ISLNK(status.st_mode))
        return OS_TRUST_LINK;
    if (!ownerAllowed(status.st_uid, rules))
        return OS_TRUST_FOREIGN_OWNER;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return OS_TRUST_OTHERS_MAY_WRITE;
    return OS_TRUSTED;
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

char* userTemporaryFolder(void) {
    char* refused = nullptr;
    OsTrust verdict = OS_TRUSTED;
    char* folder = userTemporaryFolderTelling(&refused, &verdict);
    free(refused);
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

int listFolderTelling(const char* path, FolderVisitor visit, void* context, unsigned long* error) {
    DIR* folder = opendir(path[0] != '\0' ? path : ".");
    if (folder == nullptr) {
        *error = (unsigned long)errno;
        return errno == ENOENT || errno == ENOTDIR ? LIST_FOLDER_MISSING : -1;
    }
    for (struct dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name, context);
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
}

void describeSystemError(unsigned long error, char* text, size_t size) {
    snprintf(text, size, "%s", strerror((int)error));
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
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return refuseWith(failure, "not a regular file", path);
    }
    if ((unsigned long long)status.st_size >= SIZE_MAX) {
        close(descriptor);
        return failWith(failure, "cannot read", path, EFBIG);
    }
    size_t length = (size_t)status.st_size;
    unsigned char* bytes = (unsigned char*)malloc(length + 1);
    errno = 0;
    if (bytes == nullptr || readOwnFileAt(descriptor, bytes, length, 0) != 0) {
        // A file that shrank meanwhile ends early without an error.
        int error = bytes == nullptr ? ENOMEM : errno != 0 ? errno : EIO;
        free(bytes);
        close(descriptor);
        return failWith(failure, "cannot read", path, error);
    }
    close(descriptor);
    *data = bytes;
    *size = length;
    return 0;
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

// The rename is only durable once the folder's entry is on disk.
static int flushFolder(const char* folder) {
    int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = descriptor < 0 || fsync(descriptor) != 0 ? errno : 0;
    if (descriptor >= 0)
        close(descriptor);
    return error;
}

// "FOLDER/.NAME.XXXXXX" beside target; folder receives FOLDER.
static int makeTemporaryName(const char* target, char* temporary, char* folder) {
    char copy[PATH_MAX];
    snprintf(copy, sizeof copy, "%s", target);
    snprintf(folder, PATH_MAX, "%s", dirname(copy));
    snprintf(copy, sizeof copy, "%s", target);
    int length = snprintf(temporary, PATH_MAX, "%s/.%s.XXXXXX", folder, basename(copy));
    return length > 0 && length < PATH_MAX ? 0 : -1;
}

int replaceFileContents(const char* path, const void* data, size_t size, OsFailure* failure) {
    startFailure(failure);
    // A symbolic link stays a link: its target is what gets replaced.
    char target[PATH_MAX];
    struct stat status;
    if (realpath(path, target) == nullptr || stat(target, &status) != 0)
        return failWith(failure, "cannot find the file", path, errno);
    // A rename would replace a read-only file too; honour its protection.
    if (access(target, W_OK) != 0)
        return failWith(failure, "cannot write the file", path, errno);
    char temporary[PATH_MAX];
    char folder[PATH_MAX];
    if (makeTemporaryName(target, temporary, folder) != 0)
        return refuseWith(failure, "path too long", path);
    int descriptor = mkstemp(temporary);
    if (descriptor < 0)
        return failWith(failure, "cannot create a temporary file", folder, errno);
    int error = fillTemporaryFile(descriptor, data, size, status.st_mode & 07777);
    if (error != 0) {
        unlink(temporary);
        return failWith(failure, "cannot write the temporary file", temporary, error);
    }
    if (rename(temporary, target) != 0) {
        error = errno;
        unlink(temporary);
        return failWith(failure, "cannot replace the file", path, error);
    }
    error = flushFolder(folder);
    if (error != 0) {
        failWith(failure, "warning: could not flush the directory", folder, error);
        return REPLACE_DONE_UNFLUSHED;
    }
    return REPLACE_DONE;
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

// The lock file is removed by whoever unlocks it, so one that was locked
// after its name went is no lock: it is taken again under the name.
FileChangeLock* takeFileChangeLock(const char* path, OsFailure* failure) {
    startFailure(failure);
    FileChangeLock* lock = (FileChangeLock*)calloc(1, sizeof(FileChangeLock));
    if (lock != nullptr)
        lock->path = lockPathOf(path);
    if (lock == nullptr || lock->path == nullptr) {
        free(lock);
        refuseWith(failure, "out of memory", nullptr);
        return nullptr;
    }
    for (;;) {
        int descriptor = open(lock->path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Where nothing may be made, nothing can be replaced either.
        if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            lock->descriptor = -1;
            return lock;
        }
        if (descriptor < 0) {
            failWith(failure, "cannot make the lock file", lock->path, errno);
            free(lock->path);
            free(lock);
            return nullptr;
        }
        struct stat held;
        struct stat named;
        if (flock(descriptor, LOCK_EX) == 0 && fstat(descriptor, &held) == 0 &&
            stat(lock->path, &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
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

void setLineBufferedOutput(void) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
}
