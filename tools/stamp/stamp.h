// Reading, checking and rewriting the command line embedded in a built
// launcher. The field is found through the marker that stands right before
// it, so any executable format works, stripped or not.
#ifndef TOOLS_STAMP_STAMP_H
#define TOOLS_STAMP_STAMP_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "tools/stamp/resources.h"

#define STAMP_TOOL_NAME "launchline"
// Exit statuses: 0 done, 1 refused or rejected, 2 wrong arguments.
#define STAMP_STATUS_REFUSED 1
#define STAMP_STATUS_USAGE 2

// Little-endian fields of the executable formats.
inline uint32_t little16(const unsigned char* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8;
}

inline uint32_t little32(const unsigned char* at) {
    return little16(at) | little16(at + 2) << 16;
}

inline void putLittle16(unsigned char* at, uint32_t value) {
    at[0] = (unsigned char)value;
    at[1] = (unsigned char)(value >> 8);
}

inline void putLittle32(unsigned char* at, uint32_t value) {
    putLittle16(at, value & 0xffff);
    putLittle16(at + 2, value >> 16);
}

// A whole file in memory.
struct FileBytes {
    unsigned char* data;
    size_t size;
};

// Reads the whole file; prints why on failure.
int readWholeFile(const char* path, FileBytes* file);
void releaseFileBytes(FileBytes* file);

// How many marker-and-field records the bytes hold; *fieldOffset is where
// the field of the first one starts. A marker without a whole field after
// it does not count.
int countLineFields(const unsigned char* data, size_t size, size_t* fieldOffset);

// Whether the field holds what the launcher writes there: a terminated
// text followed by zeros only.
int isWellFormedField(const unsigned char* field);

enum LineProblem { LINE_FITS, LINE_TOO_LONG, LINE_HAS_NUL };
// Whether a line of length bytes can be stored in the field.
LineProblem checkLineFits(const char* line, size_t length);
const char* describeLineProblem(LineProblem problem);

// Stores the line (which must fit) and zeros the rest of the field.
void writeFieldLine(unsigned char* field, const char* line, size_t length);

// Whether the bytes are a PE image whose certificate table is not empty.
int hasPeCertificateTable(const unsigned char* data, size_t size);
// Where a PE image keeps its header checksum; -1 when it is no PE image.
int findPeChecksum(const unsigned char* data, size_t size, size_t* checksumOffset);
uint32_t computePeChecksum(const unsigned char* data, size_t size, size_t checksumOffset);
// Recomputes the checksum of a PE image that has one (not zero); returns 1
// when it was rewritten.
int refreshPeChecksum(unsigned char* data, size_t size);

// Prints "launchline: PATH: WHY" on standard error and returns -1.
int refuseFile(const char* path, const char* why);
// Finds the one field of a built launcher image; *field points into file.
// Prints why when there is none or more than one.
int findOnlyField(const char* path, const FileBytes* file, unsigned char** field);
// Stores the line (which must fit) into the field of the image in memory
// and refreshes a PE checksum, refusing, with a message, what would leave
// a launcher that cannot be read or stamped again. On -1 the bytes may be
// changed and must not be written out.
int stampImage(const char* path, FileBytes* file, const char* line, size_t length, int force);
// Replaces path with the bytes through a temporary file in the same
// directory, flushed and moved over it: with the old mode bits on POSIX
// systems (a symbolic link's target is replaced), with the old attributes
// on Windows. On any failure the original file is left as it was; prints
// why.
int replaceFileAtomically(const char* path, const unsigned char* data, size_t size);

// An argument of the tool's command line as UTF-16: UTF-8 on POSIX
// systems, the ANSI code page on Windows. -1 when it cannot be decoded.
int argumentToWide(const char* text, WideText* wide);
// Standard output flushed at each line end (or at once where the C
// library has no line buffering), so it interleaves with errors in order.
void setLineBufferedOutput(void);

// Prints to out (when not null) what the launcher would do with the line:
// tokens, options, class path, class name and arguments. Returns 0 when the
// launcher would start the class, -1 when it would stop; why goes to
// standard error in the launcher's own words.
int explainLine(const char* line, FILE* out);

// What launchline bundle makes an application folder from; the texts are
// the command line's own.
struct BundleRequest {
    const char* runtime; // a runtime directory: a JDK or a jlink image
    const char* mainClass;
    const char* name;         // bin/NAME (NAME.exe for a Windows launcher)
    const char* output;       // the folder to make; it must not exist
    const char* launcher;     // the launcher to copy, GUI or console
    const char* adapter;      // the adapter library to put beside it
    const char** application; // jars or class folders, in class-path order
    int applicationCount;
    const char** vmOptions; // lines for the options file
    int vmOptionCount;
    int cache;        // whether the options file switches the class-data cache on
    const char* icon; // an .ico for a Windows launcher, or null
};

// The launchers bundle takes from beside the tool when none is given.
#ifdef _WIN32
#define BUNDLE_LAUNCHER_NAME "launcher.exe"
#define BUNDLE_CONSOLE_LAUNCHER_NAME "launcher-console.exe"
#else
#define BUNDLE_LAUNCHER_NAME "launcher"
#define BUNDLE_CONSOLE_LAUNCHER_NAME "launcher-console"
#endif

// Writes the folder, or nothing (saying why) when it cannot.
int writeBundle(const BundleRequest* request);

// launchline resources FILE OPTIONS...: sets the icon and version
// information of a PE image. Returns the exit status.
int setResourcesCommand(int argc, char** argv);

// The placeholders in explanations: the runtime's class path, the
// launcher's directory (%~dp0, with its separator) and the arguments the
// program is started with (%*).
#define RUNTIME_CLASS_PATH_TEXT "<runtime class path>"
#define OWN_DIRECTORY_PLACEHOLDER_TEXT "<launcher directory>" PLATFORM_DIR_SEPARATOR_TEXT
#define ARGUMENTS_PLACEHOLDER_TEXT "<arguments given to the program>"

#endif
