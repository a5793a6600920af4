// launchline bundle: the request it makes an application folder (or a
// single file) from, the writer, and the note on the class-data cache that
// bundle and check print.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_H
#define TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_H

#include <filesystem>
#include <string>
#include <vector>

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
    int exceptionBox; // whether it asks for a box when an exception ends main (GUI only)
    const char* icon; // an .ico for a Windows launcher, or null
    // Without a runtime: the Java feature versions the options file asks
    // for (javaMax 0 for no bound); the adapter then searches.
    int javaMin;
    int javaMax;
    // The https address a "Java needed" message offers when no Java of
    // the range is found, or null.
    const char* javaDownload;
    // A Windows launcher's process code page, "utf-8" (so that every folder
    // and file name reaches the VM whole) or "ansi"; null leaves it.
    const char* codePage;
    // Whether --code-page was given: then a launcher without a manifest is
    // refused; by default such a launcher keeps the system's code page.
    int codePageGiven;
    const char** dataFolders; // copied into the folder under their names, off the class path
    int dataFolderCount;
    const char** fixedArguments; // class arguments before the user's
    int fixedArgumentCount;
    // One executable at output that carries the adapter, the options and
    // the application (and the data folders) instead of a folder; it
    // names them through EMBEDDED_FILES_WORD.
    int singleFile;
    // Whether the single file reads an options file beside itself (one
    // its owner alone may change); without it only the user's own is read.
    int optionsBeside;
    // A PNG the launcher shows at once (bundle --splash), or null.
    const char* splash;

    // Training (--train, --train-input): the application is run in the
    // folder as a user starts it, each run with its own arguments, and the
    // class-data cache the first run makes is shipped in the folder.
    const char** trainingRuns; // each the arguments of one run, as %* takes them
    int trainingRunCount;
    const char* trainingInput; // the file each run reads as standard input, or null
    // Whether the launcher is the console one; the GUI launcher ends every
    // completed launch with status 1, so 1 is a training run's success too.
    int trainingConsole;

    // One instance of the application (INSTANCE_PER_USER or
    // INSTANCE_PER_SESSION), later starts handing their files to the
    // first; null for a start of its own each time.
    const char* singleInstance;
};

// The launcher bundle takes from beside the tool when none is given: the
// one built for the system the tool runs on, under that system's name for
// a program (launcher, launcher.exe).
std::string defaultLauncherName(int console);

// Writes the folder (or the single file), or nothing (saying why) when it
// cannot.
int writeBundle(const BundleRequest* request);

// Why the adapter will keep the class-data cache off for a runtime home and
// a class path, or empty when it will not (docs/class-data-cache.md has
// the rules). windows: the VM library lies in bin, not lib.
std::string whyCacheStaysOff(const std::filesystem::path& runtime,
                             const std::vector<std::filesystem::path>& classPath, int windows);
// "launchline: COMMAND: note: the class-data cache will stay off: WHY" on
// standard output, when there is a why.
void printCacheNote(const char* command, const std::string& why);

#endif
