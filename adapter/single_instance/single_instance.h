// One instance of an application, asked for by INSTANCE_SETTING among the
// options (launchline bundle --single-instance writes it). The first start
// listens, once its VM runs, for the next starts; each of those hands over
// its current directory and arguments and ends with status 0, no VM
// loaded. The decision is taken right after the options files are read,
// before a runtime is looked for.
#ifndef ADAPTER_SINGLE_INSTANCE_H
#define ADAPTER_SINGLE_INSTANCE_H

#include <stddef.h>
#include <stdint.h>

#include "adapter/diagnostics/diagnostics.h"
#include "adapter/modern_vm/modern_jni.h"
#include "adapter/options_file/options_file.h"
#include "os/os.h"

enum InstanceMode { INSTANCE_OFF, INSTANCE_ONE_PER_USER, INSTANCE_ONE_PER_SESSION };

struct InstanceSettings {
    InstanceMode mode;
    // "com.example.App.openFiles", or null to bring the windows to the
    // front instead.
    char* receiver;
};

// Takes every INSTANCE_SETTING and INSTANCE_RECEIVER_SETTING line out of
// the file, so the VM never sees one; the later lines win over earlier
// ones and earlier files. -1, after a diagnostic naming the line, for a
// mode other than user or session, or a receiver that is not
// Class.method.
int takeInstanceSettings(OptionsFile* file, InstanceSettings* settings, Diagnostics* diagnostics);
void releaseInstanceSettings(InstanceSettings* settings);

// A receiver "a.b.C.m" as the class's JNI name "a/b/C" and the method's
// "m", in new texts; -1 when it is not Java names joined by dots, with at
// least a class and a method.
int splitReceiverName(const char* receiver, char** className, char** methodName);

// The endpoint's name of the application whose executable has the
// resolved path: "javalaunch-" and 16 hex digits of the path's hash.
char* instanceNameOf(const char* executablePath);

// The variable that sets, in seconds, how long a later start waits for
// the first one's answer.
#define INSTANCE_WAIT_VARIABLE "JAVALAUNCH_INSTANCE_WAIT"
#define INSTANCE_WAIT_SECONDS 10

// Messages between starts: frames of a 32-bit little-endian byte count
// and the bytes. The first frame holds INSTANCE_MESSAGE_MARK, the second
// the count of texts as 4 bytes, then one frame a text: the directory
// first, then each argument, UTF-16LE on Windows and UTF-8 elsewhere. The
// first start answers with the one byte INSTANCE_ANSWER once it has it all.
#define INSTANCE_MESSAGE_MARK "javalaunch instance 1"
#define INSTANCE_ANSWER 0x06
// Far more than any start's arguments; a larger message is refused.
#define INSTANCE_TEXT_LIMIT (1024 * 1024)
#define INSTANCE_TEXT_COUNT_LIMIT 65536
#define INSTANCE_MESSAGE_LIMIT (16 * 1024 * 1024)

struct InstanceText {
    const void* bytes;
    size_t size;
};

// The message of count texts in a new buffer; -1 when out of memory or
// beyond the limits.
int encodeInstanceMessage(const InstanceText* texts, int count, unsigned char** message,
                          size_t* size);

// A message received: each text ends in two zero bytes beyond its size, so
// that it is a C text or, on Windows, a UTF-16 one.
struct InstanceMessage {
    int count;
    char** texts;
    size_t* sizes;
};

// 0 with the message; 1 when it did not all come within waitMilliseconds;
// -1 when the other end closed, or sent something else or too much.
int receiveInstanceMessage(OsInstanceChannel* channel, int waitMilliseconds,
                           InstanceMessage* message);
void releaseInstanceMessage(InstanceMessage* message);

// What startInstance decided.
enum InstanceStart {
    // The first start: the VM is started, and serveInstance called once it
    // runs (or abandonInstance when it does not).
    INSTANCE_START_FIRST,
    // Handed to the running first start: end with status 0.
    INSTANCE_START_HANDED_OVER,
    // One instance is not asked for, or cannot be had here (the trace
    // says why): start as usual.
    INSTANCE_START_ALONE,
    // The first start did not answer: a diagnostic says so.
    INSTANCE_START_NO_ANSWER,
};

InstanceStart startInstance(const InstanceSettings* settings, Diagnostics* diagnostics);

// Serves the later starts on a thread of its own: each start's directory
// and arguments go as a String[] to the receiver, called on a thread
// attached to the VM, or without one the application's windows are
// brought to the front. What the receiver throws is described and
// cleared. The settings are copied.
void serveInstance(JavaVM* vm, const InstanceSettings* settings);
// The VM did not start: the next start becomes the first.
void abandonInstance(void);

#endif
