// The service manager's side of a service: the dispatcher, the control
// handler, the status reports, the Event Log and the logs' folder.
#include "os/os.h"

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The wait hint of each pending report: the VM's start may take a while.
#define SERVICE_START_WAIT_HINT_MS 30000
// The Event Log's event number of a failed service launch.
#define SERVICE_FAILURE_EVENT_ID 1

// Set by runAsService before the dispatcher starts, so serviceMain and the stop threads read it
// without the lock.
static const ServiceHandlers* serviceHandlers;
static SERVICE_STATUS_HANDLE statusHandle;
static SERVICE_STATUS serviceStatus;
// Guards serviceStatus and the storing of finalStatus: the service's thread, the control handler
// and the timer thread may report at the same time.
static OsLock statusLock = OS_LOCK_INIT;
static wchar_t* serviceNameWide;
static char* serviceNameUtf8;
static HANDLE stoppedEvent;
static LONG stopAsked;
// Stays -1 until a stopped report is made; runAsService turns that into 1.
static int finalStatus = -1;

// Empty rather than null before serviceMain has stored the name. The text stays owned here and
// must not be freed.
const char* runningServiceName(void) {
    return serviceNameUtf8 != nullptr ? serviceNameUtf8 : "";
}

// Once stopped the service stays so: later reports change nothing.
static void setServiceState(DWORD state, int status, DWORD waitHint) {
    // Held over SetServiceStatus too, so that reports reach the manager in order. When run()
    // returns just as the stop time ends, the first stopped report wins and the second is dropped
    // here.
    acquireLock(&statusLock);
    if (statusHandle == nullptr || serviceStatus.dwCurrentState == SERVICE_STOPPED) {
        releaseLock(&statusLock);
        return;
    }
    int pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    serviceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    serviceStatus.dwCurrentState = state;
    // Controls are accepted only while running; in a pending state the manager sends no stop.
    serviceStatus.dwControlsAccepted =
        state == SERVICE_RUNNING
            ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN | SERVICE_ACCEPT_SHUTDOWN
            : 0;
    // With ERROR_SERVICE_SPECIFIC_ERROR the manager takes the code from the second field: status 3
    // is reported as that error and 3, status 0 as NO_ERROR and 0.
    serviceStatus.dwWin32ExitCode = status != 0 ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    serviceStatus.dwServiceSpecificExitCode = (DWORD)status;
    // The manager sees progress by a rising check point: two starting reports give 1 and 2,
    // running resets it to 0, and a later stop begins at 1 again.
    serviceStatus.dwCheckPoint = pending ? serviceStatus.dwCheckPoint + 1 : 0;
    serviceStatus.dwWaitHint = pending ? waitHint : 0;
    if (state == SERVICE_STOPPED)
        finalStatus = status;
    SetServiceStatus(statusHandle, &serviceStatus);
    releaseLock(&statusLock);
    // Set last, after finalStatus is stored and the manager told, because the waiting thread ends
    // the process as soon as it wakes.
    if (state == SERVICE_STOPPED && stoppedEvent != nullptr)
        SetEvent(stoppedEvent);
}

void reportServiceStarting(void) {
    setServiceState(SERVICE_START_PENDING, 0, SERVICE_START_WAIT_HINT_MS);
}

void reportServiceRunning(void) {
    setServiceState(SERVICE_RUNNING, 0, 0);
}

void reportServiceStopped(int status) {
    setServiceState(SERVICE_STOPPED, status, 0);
}

// Runs on its own thread so that a slow stop() does not hold up the control handler.
static DWORD WINAPI askProgramToStop(void*) {
    serviceHandlers->stop();
    return 0;
}

// The process is given the stop time from the control on, however long
// the program's own stop takes; then it is ended.
static DWORD WINAPI endProcessAfterStopTime(void*) {
    DWORD wait = (DWORD)serviceHandlers->stopWaitSeconds * 1000u;
    if (WaitForSingleObject(stoppedEvent, wait) == WAIT_TIMEOUT)
        reportServiceStopped(serviceHandlers->stopTimedOutStatus);
    // Reached after a stop in time as well as after a timeout; a stopped report has set
    // finalStatus in both cases.
    ExitProcess((UINT)finalStatus);
}

static void beginStop(void) {
    // A stop may be followed by a shutdown control; the exchange lets only the first one start the
    // threads.
    if (InterlockedExchange(&stopAsked, 1) != 0)
        return;
    // The hint given to the manager is the same time that endProcessAfterStopTime waits: 20
    // seconds become 20000 ms.
    DWORD wait = (DWORD)serviceHandlers->stopWaitSeconds * 1000u;
    setServiceState(SERVICE_STOP_PENDING, 0, wait);
    // Started before the program is asked to stop, so that its time covers the whole stop.
    HANDLE timer = CreateThread(nullptr, 0, endProcessAfterStopTime, nullptr, 0, nullptr);
    HANDLE stopper = CreateThread(nullptr, 0, askProgramToStop, nullptr, 0, nullptr);
    // Closing a handle does not end its thread.
    if (timer != nullptr)
        CloseHandle(timer);
    if (stopper != nullptr)
        CloseHandle(stopper);
}

static DWORD WINAPI handleControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_PRESHUTDOWN:
    case SERVICE_CONTROL_SHUTDOWN:
        beginStop();
        return NO_ERROR;
    // The manager already holds the last reported status, so no new report is needed.
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

static void WINAPI serviceMain(DWORD count, LPWSTR* names) {
    serviceNameWide = _wcsdup(count > 0 && names[0] != nullptr ? names[0] : L"");
    serviceNameUtf8 = serviceNameWide != nullptr ? utf8FromWide(serviceNameWide) : nullptr;
    // A manual-reset event, so it stays set for a timer that starts waiting late. It is made
    // before the handler is registered, since a control may use it from then on.
    stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    statusHandle = RegisterServiceCtrlHandlerExW(serviceNameWide, handleControl, nullptr);
    if (statusHandle == nullptr || serviceNameUtf8 == nullptr || stoppedEvent == nullptr)
        return;
    // Works only after the registration above: setServiceState drops reports while statusHandle is
    // null. The service counts as stopped once run() returns, with its result as the status.
    reportServiceStarting();
    reportServiceStopped(serviceHandlers->run());
}

// Blocks until the service has ended. Returns -1 when the dispatcher cannot connect, as in a
// process the service manager did not start.
int runAsService(const ServiceHandlers* handlers) {
    serviceHandlers = handlers;
    wchar_t ownProcess[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{ownProcess, serviceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table))
        return -1;
    return finalStatus >= 0 ? finalStatus : 1;
}

// Needs the name stored by serviceMain; before that it writes nothing and returns -1.
int writeServiceEventLogError(const char* text) {
    wchar_t* wide = wideFromCodePage(text);
    HANDLE log = serviceNameWide != nullptr && wide != nullptr
                     ? RegisterEventSourceW(nullptr, serviceNameWide)
                     : nullptr;
    const wchar_t* strings[] = {wide};
    BOOL written =
        log != nullptr && ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, SERVICE_FAILURE_EVENT_ID,
                                       nullptr, 1, 0, strings, nullptr);
    if (log != nullptr)
        DeregisterEventSource(log);
    free(wide);
    return written ? 0 : -1;
}

char* currentAccountSid(void) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    // Expected to fail: it only tells the size. The SID lies inside the same buffer, so it is
    // turned into text before the buffer is freed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    TOKEN_USER* user = size > 0 ? (TOKEN_USER*)malloc(size) : nullptr;
    wchar_t* text = nullptr;
    if (user != nullptr && GetTokenInformation(token, TokenUser, user, size, &size))
        ConvertSidToStringSidW(user->User.Sid, &text);
    CloseHandle(token);
    free(user);
    char* sid = text != nullptr ? utf8FromWide(text) : nullptr;
    LocalFree(text);
    return sid;
}

// Makes the folder with the descriptor; 0 also when it was there.
static int createFolderWithDescriptor(const wchar_t* wide, const char* descriptor) {
    wchar_t* sddl = wideFromUtf8(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    int converted =
        sddl != nullptr && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                               sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr);
    free(sddl);
    if (!converted)
        return -1;
    BOOL made = CreateDirectoryW(wide, &attributes);
    // Read before LocalFree, which may change the last error. A folder that was already there
    // keeps its own descriptor.
    DWORD error = GetLastError();
    LocalFree(attributes.lpSecurityDescriptor);
    return made || error == ERROR_ALREADY_EXISTS ? 0 : -1;
}

int makeFolderWithDescriptor(const char* path, const char* descriptor, const char** why) {
    wchar_t* wide = wideFromUtf8(path);
    int made = wide != nullptr ? createFolderWithDescriptor(wide, descriptor) : -1;
    free(wide);
    if (made != 0) {
        *why = "it cannot be made";
        return -1;
    }
    // The folder may have existed before with another descriptor, so making it is not enough and
    // the path is checked afterwards.
    OsTrust verdict = osCheckTrusted(path, OS_TRUST_REFUSE_LINK);
    if (verdict != OS_TRUSTED) {
        *why = osTrustReason(verdict);
        return -1;
    }
    return 0;
}

// A process started without standard handles has the C library's stdout
// and stderr on no descriptor, and freopen will not reopen such a stream.
// msvcrt's streams, which the libraries loaded with it share, are pointed
// at the descriptors here; the universal runtime's are opaque and stay.
static void attachStream(FILE* stream, int descriptor) {
#ifndef _UCRT
    if (_fileno(stream) < 0)
        stream->_file = descriptor;
#else
    (void)stream;
    (void)descriptor;
#endif
}

FILE* redirectStandardStreams(const char* path) {
    wchar_t* wide = wideFromUtf8(path);
    // Append access without general write access puts each write at the file's end. Others may
    // read and write the file meanwhile, but not delete it.
    HANDLE file = wide != nullptr ? CreateFileW(wide, FILE_APPEND_DATA | SYNCHRONIZE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                                  : INVALID_HANDLE_VALUE;
    free(wide);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    SetStdHandle(STD_ERROR_HANDLE, file);
    // Descriptors 1 and 2 too, for what writes to them directly.
    int descriptor = _open_osfhandle((intptr_t)file, _O_APPEND | _O_BINARY);
    if (descriptor < 0)
        return nullptr;
    // The descriptor must be in place before the stream is pointed at it.
    if (_dup2(descriptor, 1) == 0)
        attachStream(stdout, 1);
    if (_dup2(descriptor, 2) == 0)
        attachStream(stderr, 2);
    setvbuf(stderr, nullptr, _IONBF, 0);
    setLineBufferedOutput();
    // The stream takes over the descriptor, and with it the file handle; descriptors 1 and 2 are
    // duplicates of their own.
    FILE* stream = _fdopen(descriptor, "ab");
    if (stream != nullptr)
        setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}
