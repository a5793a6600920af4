// One instance of an application on POSIX systems: a Unix socket in the
// user's runtime folder, its peer's user checked with SO_PEERCRED.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/os.h"
#include "os/os_internal.h"

// Made by listenAt and owned by the caller of claimInstance; releaseInstanceServer closes the
// descriptor and frees the path.
struct OsInstanceServer {
    int descriptor;
    char* path;
    // The socket file bound, so that one put in its place is never removed.
    dev_t device;
    ino_t inode;
};

// One checked connection, the same type on both sides: connectTo makes it for a later start,
// acceptInstanceStart for the running one.
struct OsInstanceChannel {
    int descriptor;
    long peerProcess;
};

// Only a folder of this user's that nobody else may enter keeps others
// from the socket, from planting one in its place or from removing it.
static const char* runtimeFolderRefusal(const char* folder) {
    if (folder == nullptr || folder[0] != '/') {
        return "XDG_RUNTIME_DIR is not set to a full path";
    }
    // lstat looks at the name itself, so a link is seen as a link and not as the folder it leads
    // to.
    struct stat status;
    if (lstat(folder, &status) != 0) {
        return "XDG_RUNTIME_DIR cannot be examined";
    }
    if (S_ISLNK(status.st_mode)) {
        return "XDG_RUNTIME_DIR is a link";
    }
    if (!S_ISDIR(status.st_mode)) {
        return "XDG_RUNTIME_DIR is not a folder";
    }
    if (status.st_uid != geteuid()) {
        return "XDG_RUNTIME_DIR belongs to another user";
    }
    // Compares the nine permission bits exactly: 0700 passes, while 0750 and also the stricter
    // 0500 are refused.
    if ((status.st_mode & 0777) != 0700) {
        return "XDG_RUNTIME_DIR is open to other users (its mode is not 0700)";
    }
    return nullptr;
}

// The logon session: the audit session the login gave the process, else
// the process's own session.
static long logonSession(void) {
    // A missing or unreadable file gives null here, which leads to the getsid fallback below.
    char* text = readSmallFile("/proc/self/sessionid", 32, READ_FOLLOWING_LINKS);
    char* end = nullptr;
    unsigned long session = text != nullptr ? strtoul(text, &end, 10) : 0;
    // No digits leave end at text, and 4294967295 is what Linux reports for a process without a
    // login session; both count as unknown.
    bool known = text != nullptr && end != text && session != 0xFFFFFFFFul;
    free(text);
    return known ? (long)(session) : (long)(getsid(0));
}

// Builds the socket's path, for example /run/user/1000/demo-s3.socket for the name demo in session
// 3, or demo.socket when sessions share one instance. The caller frees the result; on null, why
// holds the reason.
char* instanceEndpoint(const char* name, int perSession, const char** why) {
    const char* folder = getenv("XDG_RUNTIME_DIR");
    *why = runtimeFolderRefusal(folder);
    if (*why != nullptr) {
        return nullptr;
    }
    // Sized like sun_path, so that a path accepted here also fits the address fillAddress writes.
    char path[sizeof(((struct sockaddr_un*)nullptr)->sun_path)];
    int length =
        perSession ? snprintf(path, sizeof path, "%s/%s-s%ld.socket", folder, name, logonSession())
                   : snprintf(path, sizeof path, "%s/%s.socket", folder, name);
    // snprintf returns the length the whole text needs, so a length equal to the buffer's size
    // already means that it was cut. A cut path could name another socket, so it is refused.
    if (length < 0 || (size_t)(length) >= sizeof path) {
        *why = "the socket's path in XDG_RUNTIME_DIR is too long";
        return nullptr;
    }
    char* copy = strdup(path);
    if (copy == nullptr) {
        *why = "out of memory";
    }
    return copy;
}

// Asks the kernel, not the peer, who is at the other end. On failure the answer is no, peerUser is
// -1 and peerProcess stays as the caller set it.
static int peerIsThisUser(int descriptor, long* peerUser, long* peerProcess) {
    struct ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        *peerUser = -1;
        return 0;
    }
    *peerUser = (long)(credentials.uid);
    *peerProcess = (long)(credentials.pid);
    return credentials.uid == geteuid();
}

// Copies without a check of its own: the path must fit sun_path with its end, which
// instanceEndpoint has made sure of.
static void fillAddress(struct sockaddr_un* address, const char* path) {
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, path, strlen(path) + 1);
}

// 0 connected to a listener of this user's; ECONNREFUSED or ENOENT when
// nobody listens; ETIMEDOUT when the listener took no connection before
// the deadline (its queue stays full); another error number otherwise.
// The channel does not block: each transfer waits as long as it is told.
static int connectTo(const char* path, double deadline, OsInstanceChannel** channel,
                     const char** why) {
    // Being non-blocking, connect fails with EAGAIN while the listener's queue is full, where a
    // blocking socket would wait without regard to the deadline.
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        *why = "no socket can be made";
        return errno;
    }
    struct sockaddr_un address;
    fillAddress(&address, path);
    int connected = -1;
    // Only a full queue is worth another try, every 20 milliseconds; any other error ends the loop
    // at once.
    while ((connected = connect(descriptor, (struct sockaddr*)&address, sizeof address)) != 0 &&
           errno == EAGAIN && monotonicMilliseconds() < deadline) {
        usleep(20000);
    }
    if (connected != 0) {
        // Taken before close, which may change errno.
        int error = errno == EAGAIN ? ETIMEDOUT : errno;
        close(descriptor);
        *why = "the running instance cannot be reached";
        return error;
    }
    long user = -1;
    long process = 0;
    // Checked before the channel is handed out, so no byte goes to a listener of another user.
    if (!peerIsThisUser(descriptor, &user, &process)) {
        close(descriptor);
        *why = "the socket's listener is not this user's";
        return EACCES;
    }
    *channel = (OsInstanceChannel*)(malloc(sizeof(OsInstanceChannel)));
    if (*channel == nullptr) {
        close(descriptor);
        *why = "out of memory";
        return ENOMEM;
    }
    **channel = {descriptor, process};
    return 0;
}

// A socket left by a start that died is removed only when it is a socket
// of this user's: anything else at its name stays, and blocks.
static int removeStaleSocket(const char* path, const char** why) {
    struct stat status;
    if (lstat(path, &status) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != geteuid()) {
        *why = "something else than a socket of this user's has the socket's name";
        return -1;
    }
    // ENOENT means that the socket vanished after lstat, which is as good as having removed it.
    return unlink(path) == 0 || errno == ENOENT ? 0 : -1;
}

// Call this only with the lock held and after connectTo found no listener: it unlinks the socket
// at the path, which would cut off an instance that still serves there.
static int listenAt(const char* path, OsInstanceServer** server, const char** why) {
    if (removeStaleSocket(path, why) != 0) {
        return -1;
    }
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    fillAddress(&address, path);
    // Creates the socket file with mode 0600 (0777 without 0177) from its first moment. The mask
    // belongs to the whole process, so it is put back right after bind.
    mode_t mask = umask(0177);
    int bound = descriptor >= 0 ? bind(descriptor, (struct sockaddr*)&address, sizeof address) : -1;
    umask(mask);
    struct stat status;
    // The status read here, after bind, gives the device and inode by which
    // withdrawInstanceEndpoint later knows its own file.
    if (bound != 0 || listen(descriptor, 8) != 0 || lstat(path, &status) != 0) {
        *why = "the socket cannot be made";
        if (descriptor >= 0) {
            close(descriptor);
        }
        return -1;
    }
    *server = (OsInstanceServer*)(malloc(sizeof(OsInstanceServer)));
    char* copy = strdup(path);
    // Either allocation may have failed; free accepts the null one. The socket file exists by now
    // and has to go too.
    if (*server == nullptr || copy == nullptr) {
        free(*server);
        free(copy);
        close(descriptor);
        unlink(path);
        *why = "out of memory";
        return -1;
    }
    **server = {descriptor, copy, status.st_dev, status.st_ino};
    return 0;
}

// Two starts at once take turns: the lock file beside the socket is held
// while one looks for a listener and, finding none, becomes it. -2 when
// another held it beyond the deadline.
static int lockClaim(const char* path, double deadline) {
    char lockPath[PATH_MAX];
    if (snprintf(lockPath, sizeof lockPath, "%s.lock", path) >= (int)(sizeof lockPath)) {
        return -1;
    }
    // O_CLOEXEC matters for the lock: a child that inherited the descriptor would keep it held
    // after this process closed its own.
    int descriptor = open(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    int locked = -1;
    // flock has no time limit of its own, so it is tried without blocking every 20 milliseconds
    // until the deadline.
    while (descriptor >= 0 && (locked = flock(descriptor, LOCK_EX | LOCK_NB)) != 0 &&
           errno == EWOULDBLOCK && monotonicMilliseconds() < deadline) {
        usleep(20000);
    }
    if (descriptor >= 0 && locked != 0) {
        int error = errno;
        close(descriptor);
        return error == EWOULDBLOCK ? -2 : -1;
    }
    return descriptor;
}

// Decides the role of this start: INSTANCE_FORWARD with a channel to the running instance,
// INSTANCE_SERVE with a server, otherwise neither. INSTANCE_NO_ANSWER means that another start
// held the lock, or a listener's queue stayed full, until the deadline.
int claimInstance(const char* name, int perSession, int waitMilliseconds, OsInstanceServer** server,
                  OsInstanceChannel** channel, const char** why) {
    *server = nullptr;
    *channel = nullptr;
    char* path = instanceEndpoint(name, perSession, why);
    if (path == nullptr) {
        return INSTANCE_UNAVAILABLE;
    }
    // One deadline covers both waits: if the lock takes 300 of 1000 milliseconds, 700 remain for
    // connecting.
    double deadline = monotonicMilliseconds() + waitMilliseconds;
    int lock = lockClaim(path, deadline);
    int claimed = lock == -2 ? INSTANCE_NO_ANSWER : INSTANCE_UNAVAILABLE;
    if (lock < 0) {
        *why = "the socket's lock file cannot be taken";
    } else {
        int error = connectTo(path, deadline, channel, why);
        if (error == 0) {
            claimed = INSTANCE_FORWARD;
        } else if (error == ETIMEDOUT) {
            claimed = INSTANCE_NO_ANSWER;
        } else if ((error == ECONNREFUSED || error == ENOENT) && listenAt(path, server, why) == 0) {
            claimed = INSTANCE_SERVE;
        }
        // Closing the descriptor lets go of the lock. By now a new server is listening, so the
        // next start in turn finds it.
        close(lock);
    }
    free(path);
    return claimed;
}

// Blocks until a start connects. Returns 0 with a channel, 1 when the peer was refused and the
// caller may accept again, -1 when no channel could be made.
int acceptInstanceStart(OsInstanceServer* server, OsInstanceChannel** channel, long* peerUser) {
    *channel = nullptr;
    *peerUser = -1;
    int descriptor = -1;
    do {
        // An interrupted call or a connection given up while queued says nothing about the
        // listener, so both are tried again. The accepted socket blocks, unlike the one connectTo
        // makes.
        descriptor = accept4(server->descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    } while (descriptor < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (descriptor < 0) {
        return -1;
    }
    long process = 0;
    if (!peerIsThisUser(descriptor, peerUser, &process)) {
        close(descriptor);
        return 1;
    }
    *channel = (OsInstanceChannel*)(malloc(sizeof(OsInstanceChannel)));
    if (*channel == nullptr) {
        close(descriptor);
        return -1;
    }
    **channel = {descriptor, process};
    return 0;
}

// Removes only the name: later starts no longer find this instance, while the descriptor stays
// open and can still accept connections already queued.
void withdrawInstanceEndpoint(OsInstanceServer* server) {
    struct stat status;
    if (lstat(server->path, &status) == 0 && status.st_dev == server->device &&
        status.st_ino == server->inode) {
        unlink(server->path);
    }
}

void releaseInstanceServer(OsInstanceServer* server) {
    if (server == nullptr) {
        return;
    }
    withdrawInstanceEndpoint(server);
    close(server->descriptor);
    free(server->path);
    free(server);
}

// Returns 0 once all bytes are handed to the socket, 1 when time ran out and -1 on failure. After
// 1 or -1 a part may have been sent, so the stream cannot simply be started over.
int sendInstanceBytes(OsInstanceChannel* channel, const void* data, size_t size,
                      int waitMilliseconds) {
    const char* bytes = (const char*)(data);
    double deadline = monotonicMilliseconds() + waitMilliseconds;
    while (size > 0) {
        // MSG_NOSIGNAL turns a peer that has gone into an error instead of a SIGPIPE that would
        // end the process; MSG_DONTWAIT keeps the accepted, blocking socket within the deadline
        // too.
        ssize_t sent = send(channel->descriptor, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && errno == EAGAIN) {
            // Less than a whole millisecond left becomes 0 and counts as run out.
            int left = (int)(deadline - monotonicMilliseconds());
            struct pollfd waiting = {channel->descriptor, POLLOUT, 0};
            if (left <= 0 || (poll(&waiting, 1, left) == 0)) {
                return 1;
            }
            continue;
        }
        if (sent <= 0) {
            return -1;
        }
        bytes += sent;
        size -= (size_t)(sent);
    }
    return 0;
}

// Reads exactly size bytes, over as many calls as it takes. A negative wait has no limit;
// otherwise 1 means that time ran out, perhaps with part of data already filled.
int receiveInstanceBytes(OsInstanceChannel* channel, void* data, size_t size,
                         int waitMilliseconds) {
    char* bytes = (char*)(data);
    double deadline = monotonicMilliseconds() + waitMilliseconds;
    while (size > 0) {
        // poll takes -1 as no limit. The rest is worked out anew each turn, so a peer sending byte
        // by byte cannot stretch the wait.
        int left = waitMilliseconds < 0 ? -1 : (int)(deadline - monotonicMilliseconds());
        if (waitMilliseconds >= 0 && left <= 0) {
            return 1;
        }
        struct pollfd waiting = {channel->descriptor, POLLIN, 0};
        int ready = poll(&waiting, 1, left);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return -1;
        }
        if (ready == 0) {
            return 1;
        }
        ssize_t got = recv(channel->descriptor, bytes, size, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // Zero means that the peer closed before all the bytes came, which is a failure here.
        if (got <= 0) {
            return -1;
        }
        bytes += got;
        size -= (size_t)(got);
    }
    return 0;
}

long instancePeerProcess(const OsInstanceChannel* channel) {
    return channel->peerProcess;
}

void closeInstanceChannel(OsInstanceChannel* channel) {
    if (channel != nullptr) {
        close(channel->descriptor);
        free(channel);
    }
}

// Does nothing here; it lets callers stay the same on both systems.
void allowForegroundFor(long) {}

static void* runDetachedWork(void* start) {
    runDetachedWorkRecord(start);
    return nullptr;
}

// After pthread_create succeeds the record belongs to the new thread and is not touched here
// again. On failure it is freed and the work never runs, so context remains the caller's.
int startDetachedThread(void (*work)(void* context), void* context) {
    void* start = newDetachedWorkRecord(work, context);
    pthread_t thread;
    if (start == nullptr || pthread_create(&thread, nullptr, runDetachedWork, start) != 0) {
        free(start);
        return -1;
    }
    // Nobody joins the thread, so detaching lets the system take back its resources when it ends.
    pthread_detach(thread);
    return 0;
}

// With a null buffer the C library allocates one of the size needed; the caller frees it. Null on
// failure.
char* currentDirectoryText(void) {
    return getcwd(nullptr, 0);
}
