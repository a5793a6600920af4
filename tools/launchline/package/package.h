// Making applications: launchline bundle writes an application folder
// from a runtime, a launcher, the adapter and the application's files;
// launchline installer turns a Windows folder into one .msi.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_PACKAGE_H
#define TOOLS_LAUNCHLINE_PACKAGE_PACKAGE_H

#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "rules/rules.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"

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
};

// The launchers bundle takes from beside the tool when none is given.
#ifdef _WIN32
#define BUNDLE_LAUNCHER_NAME "launcher.exe"
#define BUNDLE_CONSOLE_LAUNCHER_NAME "launcher-console.exe"
#else
#define BUNDLE_LAUNCHER_NAME "launcher"
#define BUNDLE_CONSOLE_LAUNCHER_NAME "launcher-console"
#endif

// Writes the folder (or the single file), or nothing (saying why) when it
// cannot.
int writeBundle(const BundleRequest* request);

// What the target system's launcher looks for: its file names, the places
// of the VM library in a runtime, and the separator of its paths.
struct BundleTarget {
    const char* launcherSuffix;
    const char* adapterName;
    char separator;
    enum RuntimeSystem system;
};

// What the folder and the single file share.
// The launcher's image decides the target: a PE image is a Windows one.
const BundleTarget* bundleTargetOf(const FileBytes* launcher);
// Prints "launchline: bundle: WHY: WHAT" and returns -1.
int refuseBundle(const char* why, const std::string& what);
// Every regular file under folder, relative to it with "/" between parts,
// in name order (so the same tree gives the same bytes). Links are
// followed, and one that leads nowhere holds nothing; a tree deeper than
// 64 is taken for a loop of links and refused, as is one that cannot be
// read, saying why.
int listTreeFiles(const std::string& folder, std::vector<std::string>* relatives);
// A folder of jars rather than of classes: one that holds a jar itself.
int holdsJars(const std::filesystem::path& item);
// A --data folder without the separator it may end in, so it has a name.
std::filesystem::path dataFolderPath(const char* text);
// The options file's text; wordNote says in its comment what the folder
// words of its lines stand for.
std::string bundleOptionsText(const BundleRequest* request, const char* wordNote);
// The line with the class path, checked as the launcher will read it.
int finishBundleLine(const BundleRequest* request, const std::string& classPath, std::string* line);
// The icon and the code page of a launcher written at path (through the
// resources command); a no-op where the request or target has none.
int setBundleIcon(const BundleRequest* request, const std::filesystem::path& launcher);
int setBundleCodePage(const BundleRequest* request, const BundleTarget* target,
                      const std::filesystem::path& launcher);

// The single file: the launcher (checked request, its field found) with
// the embedded files, written under a temporary name beside the output
// and renamed into place when complete; nothing is left on failure.
int writeSingleFile(const BundleRequest* request, const FileBytes* launcher,
                    const BundleTarget* target);

// A class folder as a jar: the folder's files, in name order, as stored
// entries with a fixed date, so the same folder gives the same bytes.
// How large the jar of the folder will be, read from the files' sizes
// alone; -1 (saying why) when the folder cannot be a jar.
int measureClassJar(const std::filesystem::path& folder, uint64_t* size);
// The jar's bytes appended to out; -1 (saying why) on failure, or when a
// file's size is not what it was measured as.
int packClassJar(const std::filesystem::path& folder, ByteBuffer* out);

// The embedded files of a single file in memory: its table, and each
// file's bytes (data[i] for table.files[i]) in image or in resources.
struct EmbeddedFiles {
    PayloadTable table;
    ResourceTable resources; // a Windows image's, which hold the bytes
    std::vector<const unsigned char*> data;
};

// Finds and checks the files an image carries: the table read strictly,
// each file where the table says with its size and hash. 1 when found
// (release them), 0 when the image carries none, -1 (with *why) when they
// are damaged.
int readEmbeddedFiles(const FileBytes* image, EmbeddedFiles* files, const char** why);
void releaseEmbeddedFiles(EmbeddedFiles* files);

// Why the adapter will keep the class-data cache off for a runtime home and
// a class path, or empty when it will not (docs/class-data-cache.md has
// the rules). windows: the VM library lies in bin, not lib.
std::string whyCacheStaysOff(const std::filesystem::path& runtime,
                             const std::vector<std::filesystem::path>& classPath, int windows);
// "launchline: COMMAND: note: the class-data cache will stay off: WHY" on
// standard output, when there is a why.
void printCacheNote(const char* command, const std::string& why);

// One --associate: ".EXT" and the description of its file type.
struct InstallerAssociation {
    const char* extension;
    const char* description;
};

// What launchline installer makes an .msi from; the texts are the command
// line's own.
struct InstallerRequest {
    const char* folder;      // made by launchline bundle with a Windows launcher
    const char* name;        // bin/NAME.exe, the product and its folder
    const char* version;     // 1 to 4 numbers
    const char* publisher;   // the installed-programs entry's publisher
    const char* upgradeCode; // a GUID, or null: derived from name and publisher
    int perMachine;          // else per user, needing no administrator
    int desktopShortcut;
    const InstallerAssociation* associations;
    int associationCount;
    const char* output; // the .msi
};

// Checks every input, writes the WiX source and has wixl make the .msi
// under a temporary name, renamed into place when complete; on refusal or
// failure (saying why) leaves no output.
int writeInstaller(const InstallerRequest* request);

// The installer's checked inputs and the folder's tree, in name order:
// directories[0] is the folder itself, installed as NAME.
struct PlannedDirectory {
    std::string name;
    int parent;           // index in the plan, -1 for the folder itself
    std::string relative; // from the folder, with a trailing /; empty for it
    std::vector<std::string> files;
};

struct InstallerPlan {
    const InstallerRequest* request;
    std::string folder; // absolute
    int is64;           // the launcher's image is x64 (else x86)
    std::string upgradeCode;
    std::string productCode;
    std::vector<PlannedDirectory> directories;
};

// The WiX source of the plan; wixl runs in the folder, so sources are
// relative to it.
std::string installerSource(const InstallerPlan* plan);
// Has wixl make the package from the source under a temporary name beside
// output, renamed into place when complete; reports wixl's own message
// when it fails, and leaves nothing then.
int buildPackage(const InstallerPlan* plan, const std::string& source, const std::string& output);

// Text for an attribute of the WiX source: XML's five characters as
// entities, and $ (which wixl's preprocessor would expand) through the
// source's Dollar variable.
std::string wixAttributeText(const std::string& text);
// Text for a formatted column of the installer tables (registry values,
// shortcut targets, launch-condition messages): [ ] { } as their escapes,
// so no property or component is referred to. (A string value's leading #,
// which would make a number of it, wixl doubles itself.)
std::string formattedText(const std::string& text);
// Whether the installer tables can carry the text: UTF-8 whose characters
// are in the database's code page (Windows-1252), none of them a control.
int isInstallerText(const char* text);

// A name-based UUID (version 5, SHA-1) of the bytes under the namespace,
// as upper-case text in 8-4-4-4-12 groups.
std::string nameBasedUuid(const uint8_t namespaceUuid[16], const std::string& name);

#endif
