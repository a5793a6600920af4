// Making applications: launchline bundle writes an application folder
// from a runtime, a launcher, the adapter and the application's files.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_PACKAGE_H
#define TOOLS_LAUNCHLINE_PACKAGE_PACKAGE_H

#include <stdio.h>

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
    int exceptionBox; // whether it asks for a box when an exception ends main
    const char* icon; // an .ico for a Windows launcher, or null
    // Without a runtime: the Java feature versions the options file asks
    // for (javaMax 0 for no bound); the adapter then searches.
    int javaMin;
    int javaMax;
    // A Windows launcher's process code page, "utf-8" (so that every folder
    // and file name reaches the VM whole) or "ansi"; null leaves it.
    const char* codePage;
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

// For launchline check --file: how the launcher at path finds its
// runtime, from the folder above its own and its options file.
void explainRuntimeFinding(const char* path, FILE* out);

#endif
