// One instance of an application on Windows: a mutex of the session's
// Local namespace held by the first start for its life, and a named pipe whose
// access list admits this user (or this logon session) alone. Both sides
// check the other's token.
#include <windows.h>

#include <sddl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "os/os.h"
#include "os/os_internal.h"

// What the first start holds while it serves. The name and the security attributes are kept
// because each accepted client needs a further pipe instance made with them, and perSession
// because each client is checked against it.
struct OsInstanceServer {
    HANDLE mutex;
    HANDLE pipe;
    wchar_t* name;
    SECURITY_ATTRIBUTES security;
    int perSession;
};

// Owns its pipe handle. The process id is the one the peer was checked by when the channel was
// made.
struct OsInstanceChannel {
    HANDLE pipe;
    long peerProcess;
};

// Serves both as the buffer size asked for each direction and as the most that one read or write
// moves.
#define PIPE_BUFFER_SIZE 65536

// The SID of this user, or of the logon session, as text (LocalFree).
static char* tokenSidText(int logon) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return nullptr;
    }
    TOKEN_INFORMATION_CLASS kind = logon ? TokenGroups : TokenUser;
    DWORD size = 0;
    // This call is meant to fail: it only reports the size needed.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    void* information = size > 0 ? malloc(size) : nullptr;
    PSID sid = nullptr;
    if (information != nullptr && GetTokenInformation(token, kind, information, size, &size)) {
        if (!logon) {
            sid = ((TOKEN_USER*)(information))->User.Sid;
        }
        TOKEN_GROUPS* groups = (TOKEN_GROUPS*)(information);
        // For the user's SID the loop does not run, because logon is part of its condition;
        // information then holds a TOKEN_USER, not groups.
        for (DWORD index = 0; logon && index < groups->GroupCount; index++) {
            if ((groups->Groups[index].Attributes & SE_GROUP_LOGON_ID) == SE_GROUP_LOGON_ID) {
                sid = groups->Groups[index].Sid;
            }
        }
    }
    char* text = nullptr;
    if (sid != nullptr && !ConvertSidToStringSidA(sid, &text)) {
        text = nullptr;
    }
    // Freed only after the conversion, since sid points into this block.
    free(information);
    CloseHandle(token);
    return text;
}

static long ownSession(void) {
    DWORD session = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &session) ? (long)(session) : -1;
}

// "NAME-SID" or "NAME-SID-sSESSION", in a new UTF-16 text.
static wchar_t* endpointName(const char* prefix, const char* name, int perSession) {
    // The user's SID is part of the name, so two users of one machine never meet at the same mutex
    // or pipe.
    char* sid = tokenSidText(0);
    if (sid == nullptr) {
        return nullptr;
    }
    char text[512];
    int length = perSession
                     ? snprintf(text, sizeof text, "%s%s-%s-s%ld", prefix, name, sid, ownSession())
                     : snprintf(text, sizeof text, "%s%s-%s", prefix, name, sid);
    LocalFree(sid);
    // A text of 512 bytes or more would have been cut and could match another name, so it gives
    // null instead.
    return length > 0 && (size_t)(length) < sizeof text ? wideFromUtf8(text) : nullptr;
}

// The pipe's full name as UTF-8 text, made just as claimInstance makes the name it serves under.
char* instanceEndpoint(const char* name, int perSession, const char** why) {
    wchar_t* wide = endpointName("\\\\.\\pipe\\", name, perSession);
    char* text = wide != nullptr ? utf8FromWide(wide) : nullptr;
    free(wide);
    *why = text == nullptr ? "this user's SID cannot be read" : nullptr;
    return text;
}

// The pipe's security descriptor, built from its SDDL text.
static int makePipeSecurity(int perSession, SECURITY_ATTRIBUTES* security) {
    // The logon session's SID is read only when asked for, and failing to read it fails the whole:
    // the rules are never built from the user alone in its place.
    char* user = tokenSidText(0);
    char* logon = perSession ? tokenSidText(1) : nullptr;
    char* rules = user != nullptr && (!perSession || logon != nullptr)
                      ? instancePipeAccessText(user, logon)
                      : nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    BOOL made = rules != nullptr && ConvertStringSecurityDescriptorToSecurityDescriptorA(
                                        rules, SDDL_REVISION_1, &descriptor, nullptr);
    free(rules);
    LocalFree(user);
    LocalFree(logon);
    *security = {sizeof(SECURITY_ATTRIBUTES), made ? descriptor : nullptr, FALSE};
    // A null descriptor would give the pipe the system's default access, so the caller must not
    // create it after -1.
    return made ? 0 : -1;
}

// Makes one instance of the pipe, which serves one client. With FILE_FLAG_FIRST_PIPE_INSTANCE as
// first, the call fails if the name is already in use; with 0 it adds an instance. Overlapped mode
// is what lets finishOverlapped limit each wait.
static HANDLE createPipe(OsInstanceServer* server, DWORD first) {
    return CreateNamedPipeW(
        server->name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | first,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, PIPE_BUFFER_SIZE, PIPE_BUFFER_SIZE, 0, &server->security);
}

// Whether the process is this user's (and session's where asked).
static int isOwnProcess(ULONG process, int perSession) {
    // A process that cannot be opened, for instance because it has ended, counts as foreign.
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) {
        return 0;
    }
    PSID theirs = processUserSid(handle);
    PSID ours = processUserSid(GetCurrentProcess());
    CloseHandle(handle);
    int same = theirs != nullptr && ours != nullptr && EqualSid(theirs, ours);
    free(theirs);
    free(ours);
    DWORD session = 0;
    if (same && perSession) {
        // The same user may be logged on in several sessions, so the SID alone does not settle it
        // here.
        same = ProcessIdToSessionId(process, &session) && (long)(session) == ownSession();
    }
    return same;
}

// Takes over the pipe in either case: on failure it is closed here, and the caller must not close
// it again.
static OsInstanceChannel* newChannel(HANDLE pipe, long process) {
    OsInstanceChannel* channel = (OsInstanceChannel*)(malloc(sizeof(OsInstanceChannel)));
    if (channel == nullptr) {
        CloseHandle(pipe);
        return nullptr;
    }
    *channel = {pipe, process};
    return channel;
}

// The running first's pipe, its server checked; it may not be made yet
// when the first has only just taken the mutex.
static int connectToFirst(const wchar_t* name, int perSession, int waitMilliseconds,
                          OsInstanceChannel** channel, const char** why) {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(waitMilliseconds);
    DWORD error = 0;
    while (pipe == INVALID_HANDLE_VALUE && GetTickCount64() < deadline) {
        // Identification only: the server may not act as this user.
        pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
        // Read at once, before another call can replace it; the last value decides the result
        // after the loop.
        error = pipe == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        // Busy means that the pipe exists but each of its instances has a client, so this waits up
        // to 100 milliseconds for a free one. Any other error, such as a pipe not made yet, is
        // simply slept on. Neither wait claims an instance, so opening is tried again.
        if (error == ERROR_PIPE_BUSY) {
            WaitNamedPipeW(name, 100);
        } else if (pipe == INVALID_HANDLE_VALUE) {
            Sleep(100);
        }
    }
    if (pipe == INVALID_HANDLE_VALUE) {
        *why = "the running instance's pipe cannot be opened";
        // A busy pipe proves that something serves it, hence no answer; with any other error
        // nothing could be reached.
        return error == ERROR_PIPE_BUSY ? INSTANCE_NO_ANSWER : INSTANCE_UNAVAILABLE;
    }
    ULONG server = 0;
    // Checked before anything is sent: the pipe's name can be worked out by others, so opening it
    // does not prove who serves it.
    if (!GetNamedPipeServerProcessId(pipe, &server) || !isOwnProcess(server, perSession)) {
        CloseHandle(pipe);
        *why = "the pipe's server is not this user's";
        return INSTANCE_UNAVAILABLE;
    }
    *channel = newChannel(pipe, (long)(server));
    *why = *channel == nullptr ? "out of memory" : nullptr;
    return *channel != nullptr ? INSTANCE_FORWARD : INSTANCE_UNAVAILABLE;
}

// Also takes a server that was only partly made: claimInstance sets pipe to INVALID_HANDLE_VALUE
// and calloc leaves the rest null, which free and LocalFree accept.
static void freeServer(OsInstanceServer* server) {
    if (server->pipe != INVALID_HANDLE_VALUE) {
        CloseHandle(server->pipe);
    }
    if (server->mutex != nullptr) {
        ReleaseMutex(server->mutex);
        CloseHandle(server->mutex);
    }
    LocalFree(server->security.lpSecurityDescriptor);
    free(server->name);
    free(server);
}

// The mutex is tried first and the pipe second. Whoever gets both serves; whoever finds either
// taken tries to connect to its holder and, on success, gets INSTANCE_FORWARD with a channel. A
// mutex belongs to the thread that took it, so the calling thread must live on for the claim to
// last.
int claimInstance(const char* name, int perSession, int waitMilliseconds, OsInstanceServer** server,
                  OsInstanceChannel** channel, const char** why) {
    *server = nullptr;
    *channel = nullptr;
    *why = nullptr;
    OsInstanceServer* made = (OsInstanceServer*)(calloc(1, sizeof(OsInstanceServer)));
    wchar_t* mutexName = endpointName("Local\\", name, perSession);
    if (made == nullptr || mutexName == nullptr) {
        free(made);
        free(mutexName);
        *why = "this user's SID cannot be read";
        return INSTANCE_UNAVAILABLE;
    }
    // calloc left zero here, which freeServer would take for an open handle.
    made->pipe = INVALID_HANDLE_VALUE;
    made->perSession = perSession;
    made->name = endpointName("\\\\.\\pipe\\", name, perSession);
    made->mutex = CreateMutexW(nullptr, FALSE, mutexName);
    free(mutexName);
    // Abandoned: the first start died holding it, and this one is first.
    DWORD waited = made->mutex != nullptr ? WaitForSingleObject(made->mutex, 0) : WAIT_FAILED;
    // With a wait of zero, a timeout says at once that another start holds the mutex.
    if (waited == WAIT_TIMEOUT) {
        // This start does not own the mutex, so it is closed here and cleared; freeServer would
        // otherwise try to release it.
        CloseHandle(made->mutex);
        made->mutex = nullptr;
        int connected = connectToFirst(made->name, perSession, waitMilliseconds, channel, why);
        freeServer(made);
        return connected;
    }
    if (waited == WAIT_FAILED || made->name == nullptr ||
        makePipeSecurity(perSession, &made->security) != 0 ||
        (made->pipe = createPipe(made, FILE_FLAG_FIRST_PIPE_INSTANCE)) == INVALID_HANDLE_VALUE) {
        // A first start whose mutex was let go but whose pipe serves (its
        // thread that took the mutex ended), or one of another session of
        // this user's: the pipe is its.
        int connected = made->name != nullptr && made->pipe == INVALID_HANDLE_VALUE &&
                                GetLastError() == ERROR_ACCESS_DENIED
                            ? connectToFirst(made->name, perSession, waitMilliseconds, channel, why)
                            : INSTANCE_UNAVAILABLE;
        // connectToFirst gives a closer reason where it was called, and that one is kept.
        if (connected != INSTANCE_FORWARD && *why == nullptr) {
            *why = "the pipe cannot be made";
        }
        freeServer(made);
        return connected;
    }
    *server = made;
    return INSTANCE_SERVE;
}

// Waits for an overlapped operation; the bytes it moved in *moved.
static int finishOverlapped(HANDLE pipe, OVERLAPPED* overlapped, BOOL started, DWORD wait,
                            DWORD* moved) {
    // An overlapped call normally returns FALSE with ERROR_IO_PENDING, which is no failure.
    // ERROR_PIPE_CONNECTED comes from ConnectNamedPipe when the client arrived before the call;
    // nothing is pending then and the event is not set, so waiting would never end.
    if (!started && GetLastError() != ERROR_IO_PENDING) {
        return GetLastError() == ERROR_PIPE_CONNECTED ? 0 : -1;
    }
    // Returns 1 on a timeout, yet moved may be above zero if bytes went through before the cancel
    // took hold; callers must count them.
    if (WaitForSingleObject(overlapped->hEvent, wait) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Waits until the cancelled operation has really ended. Until then the system may still
        // write to the caller's buffer and to overlapped, which lives in the caller's frame.
        GetOverlappedResult(pipe, overlapped, moved, TRUE);
        return 1;
    }
    return GetOverlappedResult(pipe, overlapped, moved, FALSE) ? 0 : -1;
}

// Blocks until a start connects. Returns 0 with a channel, 1 when the client was refused and the
// caller may accept again, -1 on failure. peerUser stays -1 here, as Windows users have no number
// to report.
int acceptInstanceStart(OsInstanceServer* server, OsInstanceChannel** channel, long* peerUser) {
    *channel = nullptr;
    *peerUser = -1;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        return -1;
    }
    DWORD moved = 0;
    BOOL started = ConnectNamedPipe(server->pipe, &overlapped);
    int connected = finishOverlapped(server->pipe, &overlapped, started, INFINITE, &moved);
    CloseHandle(overlapped.hEvent);
    if (connected != 0) {
        return -1;
    }
    // The next start's instance of the pipe, before this one is handed on.
    HANDLE taken = server->pipe;
    // Made while taken is still open, so the name never disappears and no other process can become
    // the first to create it in between.
    server->pipe = createPipe(server, 0);
    ULONG client = 0;
    int own =
        GetNamedPipeClientProcessId(taken, &client) && isOwnProcess(client, server->perSession);
    if (!own) {
        DisconnectNamedPipe(taken);
        CloseHandle(taken);
    }
    // Without a next instance no further start could be served, so this fails even when the
    // present client is the user's own.
    if (server->pipe == INVALID_HANDLE_VALUE) {
        if (own) {
            CloseHandle(taken);
        }
        return -1;
    }
    if (!own) {
        return 1;
    }
    *channel = newChannel(taken, (long)(client));
    return *channel != nullptr ? 0 : -1;
}

// The pipe goes with its last handle and the mutex with its process:
// nothing is left behind to withdraw.
void withdrawInstanceEndpoint(OsInstanceServer*) {}

void releaseInstanceServer(OsInstanceServer* server) {
    if (server != nullptr) {
        freeServer(server);
    }
}

// Sends in parts of at most 65536 bytes: 150000 go as 65536, 65536 and 18928. Returns 0 when all
// is written, 1 when time ran out, -1 on failure; after the last two a part may have arrived.
int sendInstanceBytes(OsInstanceChannel* channel, const void* data, size_t size,
                      int waitMilliseconds) {
    const char* bytes = (const char*)(data);
    ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(waitMilliseconds);
    while (size > 0) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return 1;
        }
        OVERLAPPED overlapped = {};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // moved, not part, advances the loop below, so a write that was cut short goes on from the
        // right byte.
        DWORD part = size > PIPE_BUFFER_SIZE ? PIPE_BUFFER_SIZE : (DWORD)(size);
        DWORD moved = 0;
        BOOL started = overlapped.hEvent != nullptr &&
                       WriteFile(channel->pipe, bytes, part, nullptr, &overlapped);
        int written = overlapped.hEvent != nullptr
                          ? finishOverlapped(channel->pipe, &overlapped, started,
                                             (DWORD)(deadline - now), &moved)
                          : -1;
        if (overlapped.hEvent != nullptr) {
            CloseHandle(overlapped.hEvent);
        }
        // A timeout that still moved bytes is not reported here: they are counted below, and the
        // next turn finds the deadline past or the work done.
        if (written == 1 && moved == 0) {
            return 1;
        }
        if (written < 0 || moved == 0) {
            return -1;
        }
        bytes += moved;
        size -= moved;
    }
    return 0;
}

// Fills data with exactly size bytes. A negative wait has no limit; otherwise 1 means that time
// ran out, perhaps after part of the bytes came.
int receiveInstanceBytes(OsInstanceChannel* channel, void* data, size_t size,
                         int waitMilliseconds) {
    char* bytes = (char*)(data);
    ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(waitMilliseconds);
    while (size > 0) {
        ULONGLONG now = GetTickCount64();
        // For a negative wait the deadline computed above means nothing, so it is neither compared
        // here nor used for the wait below.
        if (waitMilliseconds >= 0 && now >= deadline) {
            return 1;
        }
        DWORD wait = waitMilliseconds < 0 ? INFINITE : (DWORD)(deadline - now);
        OVERLAPPED overlapped = {};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (overlapped.hEvent == nullptr) {
            return -1;
        }
        DWORD part = size > PIPE_BUFFER_SIZE ? PIPE_BUFFER_SIZE : (DWORD)(size);
        DWORD moved = 0;
        BOOL started = ReadFile(channel->pipe, bytes, part, nullptr, &overlapped);
        int read = finishOverlapped(channel->pipe, &overlapped, started, wait, &moved);
        CloseHandle(overlapped.hEvent);
        if (read == 1 && moved == 0) {
            return 1;
        }
        // A read that ends without bytes brings the loop no further and is taken as a failure,
        // like a broken pipe.
        if (read < 0 || (read == 0 && moved == 0)) {
            return -1;
        }
        bytes += moved;
        size -= moved;
    }
    return 0;
}

long instancePeerProcess(const OsInstanceChannel* channel) {
    return channel->peerProcess;
}

void closeInstanceChannel(OsInstanceChannel* channel) {
    if (channel != nullptr) {
        // On the server's end this waits until the client has read everything sent, so closing can
        // block while the peer is slow.
        FlushFileBuffers(channel->pipe);
        CloseHandle(channel->pipe);
        free(channel);
    }
}

// Windows lets a process take the foreground only under certain conditions; one that may do so can
// pass the right on. Ids of zero and below are left out, as -1 would become ASFW_ANY and let any
// process do it.
void allowForegroundFor(long processId) {
    if (processId > 0) {
        AllowSetForegroundWindow((DWORD)(processId));
    }
}

static DWORD WINAPI runDetachedWork(void* start) {
    runDetachedWorkRecord(start);
    return 0;
}

// Once the thread exists the record is its own and is not touched here again. On failure it is
// freed and the work never runs, so context remains the caller's.
int startDetachedThread(void (*work)(void* context), void* context) {
    void* start = newDetachedWorkRecord(work, context);
    HANDLE thread =
        start != nullptr ? CreateThread(nullptr, 0, runDetachedWork, start, 0, nullptr) : nullptr;
    if (thread == nullptr) {
        free(start);
        return -1;
    }
    // Closes only the handle; the thread runs on.
    CloseHandle(thread);
    return 0;
}

char* currentDirectoryText(void) {
    // With no buffer the call returns the size including the final zero, but on success the length
    // without it: for C:\Work first 8, then 7.
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    wchar_t* wide = size > 0 ? (wchar_t*)(malloc(size * sizeof(wchar_t))) : nullptr;
    DWORD length = wide != nullptr ? GetCurrentDirectoryW(size, wide) : 0;
    // A length of size or more means that the directory changed to a longer one between the two
    // calls and wide was not filled, so the result is null.
    char* text = length > 0 && length < size ? utf8FromWide(wide) : nullptr;
    free(wide);
    return text;
}
