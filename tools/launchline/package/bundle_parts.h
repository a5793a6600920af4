// What the application folder and the single file share: the target
// system the launcher is for, the refusal, the application's files, the
// options file, the line, and the launcher's icon and code page.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_PARTS_H
#define TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_PARTS_H

#include <filesystem>
#include <string>
#include <vector>

#include "rules/rules.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/bundle.h"

// What the target system's launcher looks for: its file names, the places
// of the VM library in a runtime, and the separator of its paths.
struct BundleTarget {
    const char* launcherSuffix;
    const char* adapterName;
    char separator;
    enum RuntimeSystem system;
};

// The launcher's image decides the target: a PE image is a Windows one.
const BundleTarget* bundleTargetOf(const FileBytes* launcher);
// Prints "launchline: bundle: WHY: WHAT" and returns -1.
int refuseBundle(const char* why, const std::string& what);
// Every regular file under folder, relative to it with "/" between parts,
// in name order (so the same tree gives the same bytes). Links are not
// followed: what whyNotPackaged refuses is refused, naming it, as is a
// tree deeper than 64 or one that cannot be read, saying why.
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
// resources command); a no-op where the request or target has none. shown:
// the launcher's name once moved into place, which messages give.
int setBundleIcon(const BundleRequest* request, const std::filesystem::path& launcher,
                  const std::string& shown);
int setBundleCodePage(const BundleRequest* request, const BundleTarget* target,
                      const std::filesystem::path& launcher, const std::string& shown);
// Reads the resources of the PE image at path, lets change add to them
// and writes the image back in place; placeWhy is the refusal when the
// table cannot be placed in the image.
struct ResourceTable;
int changeImageResources(const std::filesystem::path& path,
                         int (*change)(ResourceTable* table, void* context), void* context,
                         const char* placeWhy);

// Training (bundle_training.cpp): what the request asks for checked
// before anything is written, and the runs in the made folder, whose
// cache is then shipped beside the launcher.
int checkTrainingRequest(const BundleRequest* request, const BundleTarget* target);
int trainBundledFolder(const BundleRequest* request, const BundleTarget* target,
                       const std::filesystem::path& made);
// Why the adapter will keep the class-data cache off, for the request's
// runtime and class path; empty when it will not.
std::string whyBundleCacheStaysOff(const BundleRequest* request, const BundleTarget* target);
// The feature release in the runtime's release file; 0 when it has none.
int releaseVersionOf(const std::filesystem::path& runtime);

// Two paths (with "/" between parts) that cannot both be files of one
// folder: the same name, or a file where the other needs a folder.
enum PathClash { PATH_CLASH_NONE, PATH_CLASH_SAME_NAME, PATH_CLASH_FILE_FOR_FOLDER };
// The first clash among paths, their indices in first and second; foldCase
// for a file system that takes letters alike in either case (Windows).
PathClash findPathClash(const std::vector<std::string>& paths, int foldCase, size_t* first,
                        size_t* second);

#endif
