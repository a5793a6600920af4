// The service launcher's entry: the launch, under the service manager.
// The manager hears how the start goes (pending, then running once main is
// called), a stop control reaches the program through its stop method or
// System.exit, and every failure ends the service with a non-zero exit
// code, its text in the Event Log and the log, never in a box: a service
// has no desktop.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "launcher/launcher.h"
#include "launcher/service/service.h"
#include "os/os.h"
#include "rules/rules.h"

static ServiceSettings settings;
// Where the service's own messages go: the log, else nowhere but the
// Event Log.
static FILE* serviceLog;
static JavaVM* volatile runningVm;

static void JNICALL reportVmExit(jint status) {
    reportServiceStopped((int)status);
}

// The line's properties and the one that asks the adapter for -Xrs, so
// that a console's signals never end the VM behind the manager's back.
static char** withReducedSignals(char** properties) {
    static char reduced[] = REDUCED_SIGNALS_PROPERTY;
    int count = 0;
    while (properties != nullptr && properties[count] != nullptr)
        count++;
    char** list = (char**)callocOrExit(sizeof(char*) * (size_t)(count + 2));
    for (int index = 0; index < count; index++)
        list[index] = properties[index];
    list[count] = reduced;
    return list;
}

static void prepareVm(JDK1_1InitArgs* initArgs) {
    reportServiceStarting();
    initArgs->properties = withReducedSignals(initArgs->properties);
    // System.exit's status becomes the service's exit code.
    initArgs->exit = reportVmExit;
}

static void reportMainStarting(JavaVM* vm) {
    runningVm = vm;
    reportServiceRunning();
}

static void recordFailure(const char* caption, const char* text) {
    if (serviceLog != nullptr)
        fprintf(serviceLog, "%s: %s\n", caption, text);
    char message[LAUNCH_MESSAGE_SIZE + 64];
    snprintf(message, sizeof message, "%s: %s", caption, text);
    writeServiceEventLogError(message);
}

static void recordMainException(const char* description) {
    recordFailure(MAIN_EXCEPTION_CAPTION, description);
}

static const LaunchHooks serviceHooks = {prepareVm, reportMainStarting, recordMainException};

// A launch that ends the process on its way out (every failure does)
// leaves the service stopped with status 1, unless the VM said otherwise.
static void reportEndedLaunch(void) {
    reportServiceStopped(1);
}

static void stopProgram(void);
static ServiceHandlers handlers = {nullptr, stopProgram, SERVICE_STOP_TIMEOUT_DEFAULT,
                                   SERVICE_STOP_TIMED_OUT_STATUS};

static void stopProgram(void) {
    stopJavaProgram(runningVm, &settings, serviceLog);
}

// %ProgramData%\NAME\logs unless the line names the folder, in UTF-8;
// the service's own folder above it is made as the logs' one is.
static char* logsFolder(const char* descriptor, const char** why) {
    if (settings.logsFolder != nullptr)
        return utf8FromCodePage(settings.logsFolder);
    char* data = environmentUtf8("ProgramData");
    char* service = data != nullptr ? joinPath(data, runningServiceName()) : nullptr;
    char* folder = service != nullptr && makeFolderWithDescriptor(service, descriptor, why) == 0
                       ? joinPath(service, "logs")
                       : nullptr;
    free(data);
    free(service);
    return folder;
}

// The log NAME.log in the logs' folder, made for the service's account and
// the administrators alone, rolled when full; standard output and error go
// there. -1 with the reason told when it cannot be.
static int openServiceLog(void) {
    char* account = currentAccountSid();
    char* descriptor = account != nullptr ? logsFolderDescriptor(account) : nullptr;
    const char* why = "its folder is not known";
    char* folder = descriptor != nullptr ? logsFolder(descriptor, &why) : nullptr;
    char* name = nullptr;
    int opened = -1;
    if (folder != nullptr && makeFolderWithDescriptor(folder, descriptor, &why) == 0) {
        size_t size = strlen(runningServiceName()) + sizeof ".log";
        char* file = (char*)callocOrExit(size);
        snprintf(file, size, "%s.log", runningServiceName());
        name = joinPath(folder, file);
        free(file);
        rollLogWhenFull(name, settings.logLimitBytes, settings.logCount);
        why = "it cannot be opened";
        serviceLog = name != nullptr ? redirectStandardStreams(name) : nullptr;
        opened = serviceLog != nullptr ? 0 : -1;
    }
    if (opened != 0) {
        char message[LAUNCH_MESSAGE_SIZE];
        snprintf(message, sizeof message, "The service's log in %s cannot be written: %s",
                 folder != nullptr ? folder : "", why);
        writeServiceEventLogError(message);
    }
    free(folder);
    free(account);
    free(descriptor);
    free(name);
    return opened;
}

static int runService(void) {
    int count;
    char** words;
    splitEmbeddedCommandLine(&count, &words);
    const char* bad = nullptr;
    int read = readServiceSettings(count, words, &settings, &bad);
    if (read != 0) {
        char message[LAUNCH_MESSAGE_SIZE];
        snprintf(message, sizeof message, "Illegal service setting: %s", bad);
        recordFailure(LAUNCH_ERROR_CAPTION, message);
        return 1;
    }
    handlers.stopWaitSeconds = settings.stopTimeoutSeconds;
    openServiceLog();
    return runLaunch();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    excludeCurrentDirectoryFromDllSearch();
    selectConsoleLauncher();
    setLaunchErrorSink(recordFailure);
    setLaunchHooks(&serviceHooks);
    atexit(reportEndedLaunch);
    handlers.run = runService;
    int status = runAsService(&handlers);
    if (status < 0) {
        fprintf(stderr, "%s: this program runs as a service, started by the service manager\n",
                LAUNCH_ERROR_CAPTION);
        return 1;
    }
    return status;
}
