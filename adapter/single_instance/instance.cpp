// The decision of a start: the first one, or one that hands its directory
// and arguments to the first and ends.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <wchar.h>
#endif

#include "adapter/launch_trace/launch_trace.h"
#include "adapter/single_instance/instance_state.h"
#include "adapter/single_instance/single_instance.h"
#include "adapter/user_options/user_options.h"

// startInstance decides whether this process is the first start, hands itself to a running one, or
// runs on its own. It turns the executable's path into a name and claims that name; the result of
// the claim chooses the branch. To forward, handOver gathers the directory and arguments, encodes
// them as one message, sends it and waits for a one-byte answer. Apart from a missing answer, the
// failures here end in an ordinary start and a trace line. instanceServer is set only after a
// successful claim; the exit handler, the serving thread and abandonInstance all work on it.
OsInstanceServer* instanceServer;

// The result is in milliseconds and must fit an int: 10 seconds give 10000, and 600 would give
// 600000.
int instanceWaitMilliseconds(void) {
    return 1000 * secondsFromEnvironment(INSTANCE_WAIT_VARIABLE, INSTANCE_WAIT_SECONDS, 600);
}

// One name for one executable, however its path was typed: the system
// resolves it, and where names match in either case the letters are
// taken in one.
static char* ownInstanceName(void) {
    char* path = ownPathUtf8();
    if (path == nullptr) {
        return nullptr;
    }
    // The platform constant is part of the condition, so where case matters the loop ends before
    // its first step. The cast keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (char* at = path; PLATFORM_NAMES_IGNORE_CASE && *at != '\0'; at++) {
        *at = (char)(tolower((unsigned char)(*at)));
    }
    char* name = instanceNameOf(path);
    free(path);
    return name;
}

// The start's texts as they travel: the system's UTF-16 on Windows.
struct StartTexts {
    // Set last by collectStartTexts, so it stays 0 when collecting fails.
    int count;
    InstanceText* texts;
    char* directory;
    // On Windows this holds the wide copy that texts[0] points into; elsewhere it stays null.
    void* directoryUnits;
};

// Counts up to the zero unit and leaves it out, at two bytes a unit: "ab" gives 4.
static size_t unitBytes(const uint16_t* units) {
    size_t length = 0;
    while (units[length] != 0) {
        length++;
    }
    return 2 * length;
}

// Needs start->texts allocated already, since it fills slot 0. The slot only borrows its bytes;
// the buffers belong to start and must outlive the encoding.
static int directoryText(StartTexts* start) {
    start->directory = currentDirectoryText();
    if (start->directory == nullptr) {
        return -1;
    }
#ifdef _WIN32
    wchar_t* wide = wideFromUtf8(start->directory);
    start->directoryUnits = wide;
    start->texts[0] = {wide, wide != nullptr ? 2 * wcslen(wide) : 0};
    return wide != nullptr ? 0 : -1;
#else
    start->texts[0] = {start->directory, strlen(start->directory)};
    return 0;
#endif
}

// Frees the array and the directory's buffers, but not the argument texts, which are borrowed. It
// also works after a partial failure, because collectStartTexts sets every pointer to null before
// anything can fail.
static void releaseStartTexts(StartTexts* start) {
    free(start->texts);
    free(start->directory);
    free(start->directoryUnits);
}

static int collectStartTexts(StartTexts* start) {
    *start = {0, nullptr, nullptr, nullptr};
    ProcessArguments arguments;
    if (getProcessArguments(&arguments) != 0) {
        return -1;
    }
    // One slot more than the arguments, for the directory: three arguments take four slots, with
    // argument 0 in slot 1.
    start->texts = (InstanceText*)(calloc((size_t)(arguments.count) + 1, sizeof(InstanceText)));
    if (start->texts == nullptr || directoryText(start) != 0) {
        // What was allocated so far stays in start; handOver releases it on success and failure
        // alike.
        return -1;
    }
    for (int index = 0; index < arguments.count; index++) {
        if (arguments.wideTexts != nullptr) {
            const uint16_t* units = arguments.wideTexts[index];
            start->texts[index + 1] = {units, unitBytes(units)};
        } else {
            start->texts[index + 1] = {arguments.texts[index], strlen(arguments.texts[index])};
        }
    }
    start->count = arguments.count + 1;
    return 0;
}

// 0 handed over and answered; 1 sent but not answered in time; -1 when
// the first start could not be given it.
static int handOver(OsInstanceChannel* channel) {
    StartTexts start;
    unsigned char* message = nullptr;
    size_t size = 0;
    int encoded = collectStartTexts(&start) == 0
                      ? encodeInstanceMessage(start.texts, start.count, &message, &size)
                      : -1;
    // The encoded message holds copies of the bytes, so the texts can go before anything is sent.
    releaseStartTexts(&start);
    if (encoded != 0) {
        return -1;
    }
    // Before it hears of us, so that it may come to the front.
    allowForegroundFor(instancePeerProcess(channel));
    // The same wait is given to the sending and again to the receiving, so the two together can
    // take up to twice as long.
    int wait = instanceWaitMilliseconds();
    int sent = sendInstanceBytes(channel, message, size, wait);
    free(message);
    unsigned char answer = 0;
    // When sending failed, its result stands for the whole exchange and no answer is waited for.
    int got = sent == 0 ? receiveInstanceBytes(channel, &answer, 1, wait) : sent;
    // A byte other than INSTANCE_ANSWER counts as not handed over, so forwardTo lets this start
    // run as usual.
    if (got == 0 && answer != INSTANCE_ANSWER) {
        got = -1;
    }
    return got;
}

static void withdrawAtExit(void) {
    // abandonInstance may have cleared the pointer after this handler was registered.
    if (instanceServer != nullptr) {
        withdrawInstanceEndpoint(instanceServer);
    }
}

static InstanceStart reportNoAnswer(Diagnostics* diagnostics) {
    char* name = findProgramName();
    reportDiagnostic(diagnostics,
                     ADAPTER_NAME ": %s is running already but does not answer; try again "
                                  "once it does, or end it first\n",
                     name != nullptr ? name : "the application");
    free(name);
    return INSTANCE_START_NO_ANSWER;
}

static InstanceStart forwardTo(OsInstanceChannel* channel, Diagnostics* diagnostics) {
    // Asked for while the channel is still open, since the trace lines below come after it is
    // closed.
    long process = instancePeerProcess(channel);
    int handed = handOver(channel);
    closeInstanceChannel(channel);
    if (handed == 0) {
        traceLaunch("one instance: handed over to process %ld", process);
        return INSTANCE_START_HANDED_OVER;
    }
    if (handed > 0) {
        return reportNoAnswer(diagnostics);
    }
    traceLaunch("one instance: process %ld did not take the start; starting as usual", process);
    return INSTANCE_START_ALONE;
}

InstanceStart startInstance(const InstanceSettings* settings, Diagnostics* diagnostics) {
    if (settings->mode == INSTANCE_OFF) {
        return INSTANCE_START_ALONE;
    }
    char* name = ownInstanceName();
    if (name == nullptr) {
        traceLaunch("one instance: the executable's path is not known; starting as usual");
        return INSTANCE_START_ALONE;
    }
    OsInstanceServer* server = nullptr;
    OsInstanceChannel* channel = nullptr;
    const char* why = nullptr;
    int claimed = claimInstance(name, settings->mode == INSTANCE_ONE_PER_SESSION,
                                instanceWaitMilliseconds(), &server, &channel, &why);
    free(name);
    if (claimed == INSTANCE_FORWARD) {
        return forwardTo(channel, diagnostics);
    }
    if (claimed == INSTANCE_NO_ANSWER) {
        return reportNoAnswer(diagnostics);
    }
    // Whatever else the claim returns is no reason to refuse the launch; it goes on without the
    // single instance.
    if (claimed != INSTANCE_SERVE) {
        traceLaunch("one instance: %s; starting as usual", why);
        return INSTANCE_START_ALONE;
    }
    instanceServer = server;
    // Keeps the handler from being registered twice. If atexit fails the flag stays false, so
    // another call would try again.
    static bool registered;
    if (!registered) {
        registered = atexit(withdrawAtExit) == 0;
    }
    traceLaunch("one instance: this start is the first");
    return INSTANCE_START_FIRST;
}

// Clearing the pointer matters as much as the release: serveInstance then returns at once, and
// withdrawAtExit has nothing to withdraw.
void abandonInstance(void) {
    releaseInstanceServer(instanceServer);
    instanceServer = nullptr;
}
