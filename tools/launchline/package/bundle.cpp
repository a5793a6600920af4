// launchline bundle: from a runtime and an application's jars or class
// folders to a folder that runs from anywhere. The folder is the runtime
// home itself, so the launcher in its bin finds the runtime from its own
// place: the runtime's files, bin/NAME with a line that names the
// application files beside it and passes the user's arguments, the adapter
// beside it, the options file, and app/ with the application.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter/class_data_cache/class_data_cache.h"
#include "cmdline/cmdline.h"
#include "os/os.h"
#include "payload/payload.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/package/bundle_parts.h"
#include "tools/launchline/package/bundle_splash.h"
#include "tools/launchline/package/packaged_entries.h"
#include "tools/launchline/package/single_file.h"

namespace fs = std::filesystem;

static const BundleTarget windowsTarget = {".exe", "javai.dll", '\\', RUNTIME_SYSTEM_WINDOWS};
static const BundleTarget linuxTarget = {"", "libjavai.so", '/', RUNTIME_SYSTEM_LINUX};

// The launcher of the system launchline itself runs on.
std::string defaultLauncherName(int console) {
    return std::string(console ? "launcher-console" : "launcher") + PLATFORM_PROGRAM_SUFFIX;
}

int refuseBundle(const char* why, const std::string& what) {
    fprintf(stderr, "%s: bundle: %s%s%s\n", LAUNCHLINE_TOOL_NAME, why, what.empty() ? "" : ": ",
            what.c_str());
    return -1;
}

static int refuse(const char* why, const std::string& what) {
    return refuseBundle(why, what);
}

// Beyond the file-name rule (checked first, with its own message): no
// space or %, which the line would split or expand.
static int isPlainName(const char* name) {
    return strpbrk(name, " %") == nullptr;
}

// The launcher's image decides the target: a PE image is a Windows one.
const BundleTarget* bundleTargetOf(const FileBytes* launcher) {
    return launcher->size >= 2 && launcher->data[0] == 'M' && launcher->data[1] == 'Z'
               ? &windowsTarget
               : &linuxTarget;
}

// The launcher's machine is not known here: any place an adapter of the
// target system looks at will do.
static int hasVmLibrary(const fs::path& runtime, const BundleTarget* target) {
    std::error_code error;
    VmLibraryPlaces places;
    listVmLibraryPlacesOfSystem(target->system, '/', &places);
    for (int index = 0; index < places.count; index++)
        if (fs::is_regular_file(runtime / places.places[index], error))
            return 1;
    return 0;
}

// A folder of jars rather than of classes: one that holds a jar itself.
int holdsJars(const fs::path& item) {
    std::error_code error;
    if (!fs::is_directory(item, error))
        return 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(item, error)) {
        std::string extension = entry.path().extension().string();
        if ((extension == ".jar" || extension == ".JAR") && entry.is_regular_file(error))
            return 1;
    }
    return 0;
}

// The class path of the line: each application file under app/, in the
// order given, reached from bin through %~dp0; a folder of jars stands
// for its jars.
static std::string applicationClassPath(const BundleRequest* request, const BundleTarget* target) {
    std::string classPath;
    for (int index = 0; index < request->applicationCount; index++) {
        fs::path item = request->application[index];
        if (!classPath.empty())
            classPath += ';';
        classPath += std::string(OWN_DIRECTORY_WORD) + ".." + target->separator + "app" +
                     target->separator + item.filename().string();
        if (holdsJars(item))
            classPath += std::string(1, target->separator) + "*";
    }
    return classPath;
}

int finishBundleLine(const BundleRequest* request, const std::string& classPath,
                     std::string* line) {
    *line = "-classpath " + classPath + " " + request->mainClass + " ";
    for (int index = 0; index < request->fixedArgumentCount; index++)
        *line += std::string(request->fixedArguments[index]) + " ";
    *line += LAUNCH_ARGUMENTS_WORD;
    if (checkLineFits(line->c_str(), line->size()) != LINE_FITS)
        return refuse("the launcher's line would not fit in its field (2047 bytes); put the "
                      "jars in one folder and give that folder",
                      "");
    if (explainLine(line->c_str(), nullptr) != 0)
        return refuse("the launcher would not start with the line", *line);
    return 0;
}

static int makeLine(const BundleRequest* request, const BundleTarget* target, std::string* line) {
    return finishBundleLine(request, applicationClassPath(request, target), line);
}

static void noteSkippedLink(const fs::path& link) {
    fprintf(stderr, "%s: bundle: note: skipped a link that leads nowhere: %s\n",
            LAUNCHLINE_TOOL_NAME, link.string().c_str());
}

// How a tree's links are taken. The runtime's are followed: the folder
// must hold what they name, not point back into the machine it was made
// on. Among the application's files and the data folders a link is
// refused: it would carry whatever it names on this machine (a secret, a
// whole home) into the folder.
enum TreeLinks { FOLLOW_LINKS, REFUSE_LINKS };

// The folder being filled under its temporary name, and the name it has
// once complete, which is the one every message gives.
struct FolderInMaking {
    fs::path made;
    fs::path shown;
};

static std::string shownPath(const FolderInMaking* folder, const fs::path& path) {
    return (folder->shown / path.lexically_relative(folder->made)).lexically_normal().string();
}

static int makeFolder(const fs::path& placed, const FolderInMaking* folder) {
    std::error_code error;
    fs::create_directories(placed, error);
    if (error)
        return refuse("cannot make", shownPath(folder, placed) + ": " + error.message());
    return 0;
}

static int copyFile(const fs::path& from, const fs::path& placed) {
    std::error_code error;
    if (!fs::copy_file(from, placed, error))
        return refuse("cannot copy", from.string() + ": " + error.message());
    return 0;
}

static int copyRuntimeEntry(const fs::directory_entry& entry, const fs::path& placed,
                            const FolderInMaking* folder) {
    std::error_code error;
    if (entry.is_directory(error))
        return makeFolder(placed, folder);
    // A link that leads nowhere (Debian's runtime has one for its sources)
    // holds nothing the folder needs.
    if (entry.is_symlink(error) && !fs::exists(entry.path(), error)) {
        noteSkippedLink(entry.path());
        return 0;
    }
    return copyFile(entry.path(), placed);
}

// Checked before anything was written, and again here: a link put in
// since is refused all the same.
static int copyPackagedEntry(const fs::directory_entry& entry, const fs::path& placed,
                             const FolderInMaking* folder) {
    PackagedEntryKind kind = lookAtPackagedEntry(entry.path());
    const char* why = whyNotPackaged(entry.path(), kind);
    if (why != nullptr)
        return refuse(why, entry.path().string());
    return kind == PACKAGED_FOLDER ? makeFolder(placed, folder) : copyFile(entry.path(), placed);
}

// A failure names the file it failed on.
static int copyTree(const fs::path& from, const fs::path& to, TreeLinks links,
                    const FolderInMaking* folder) {
    std::error_code error;
    if (makeFolder(to, folder) != 0)
        return -1;
    fs::recursive_directory_iterator walk(from,
                                          links == FOLLOW_LINKS
                                              ? fs::directory_options::follow_directory_symlink
                                              : fs::directory_options::none,
                                          error);
    if (error)
        return refuse("cannot read", from.string() + ": " + error.message());
    for (fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            return refuse("cannot read", walk->path().string() + ": " + error.message());
        fs::path placed = to / walk->path().lexically_relative(from);
        if ((links == FOLLOW_LINKS ? copyRuntimeEntry(*walk, placed, folder)
                                   : copyPackagedEntry(*walk, placed, folder)) != 0)
            return -1;
    }
    if (error)
        return refuse("cannot read", from.string() + ": " + error.message());
    return 0;
}

static int copyApplication(const BundleRequest* request, const FolderInMaking* folder) {
    std::error_code error;
    fs::path app = folder->made / "app";
    fs::create_directories(app, error);
    for (int index = 0; index < request->applicationCount; index++) {
        fs::path item = request->application[index];
        fs::path placed = app / item.filename();
        if (fs::exists(placed, error))
            return refuse("two application files have the same name", item.filename().string());
        if (fs::is_directory(item, error)) {
            if (copyTree(item, placed, REFUSE_LINKS, folder) != 0)
                return -1;
        } else if (!fs::copy_file(item, placed, error)) {
            return refuse("cannot copy", item.string() + ": " + error.message());
        }
    }
    return 0;
}

// A --data folder without the separator it may end in, so it has a name.
fs::path dataFolderPath(const char* text) {
    fs::path data = fs::path(text).lexically_normal();
    return data.has_filename() ? data : data.parent_path();
}

// Each --data folder under its own name beside bin and app.
static int copyDataFolders(const BundleRequest* request, const FolderInMaking* folder) {
    std::error_code error;
    for (int index = 0; index < request->dataFolderCount; index++) {
        fs::path data = dataFolderPath(request->dataFolders[index]);
        fs::path placed = folder->made / data.filename();
        if (fs::exists(placed, error) && !fs::is_directory(placed, error))
            return refuse("a data folder's name is a file in the application folder",
                          data.filename().string());
        if (copyTree(data, placed, REFUSE_LINKS, folder) != 0)
            return -1;
    }
    return 0;
}

// A file the folder will hold: its path there, with "/" between parts,
// and where it comes from.
struct FolderFile {
    std::string path;
    std::string source;
};

// The runtime's files as copyTree takes them: links followed, one that
// leads nowhere left out (it is skipped with a note).
static int addRuntimeFiles(const fs::path& runtime, std::vector<FolderFile>* files) {
    std::error_code error;
    fs::recursive_directory_iterator walk(runtime, fs::directory_options::follow_directory_symlink,
                                          error);
    for (fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error))
        if (!walk->is_directory(error) && fs::exists(walk->path(), error))
            files->push_back(
                {walk->path().lexically_relative(runtime).generic_string(), walk->path().string()});
    if (error)
        return refuse("cannot read", runtime.string() + ": " + error.message());
    return 0;
}

static int addTreeFiles(const fs::path& folder, const std::string& prefix,
                        std::vector<FolderFile>* files) {
    std::vector<std::string> relatives;
    if (listTreeFiles(folder.string(), &relatives) != 0)
        return -1;
    for (const std::string& relative : relatives)
        files->push_back({prefix + "/" + relative, (folder / relative).string()});
    return 0;
}

// Every file the folder will hold, from the runtime, the application, the
// data folders and this tool.
static int planFolderFiles(const BundleRequest* request, const BundleTarget* target,
                           std::vector<FolderFile>* files) {
    if (request->runtime != nullptr && addRuntimeFiles(request->runtime, files) != 0)
        return -1;
    std::error_code error;
    for (int index = 0; index < request->applicationCount; index++) {
        fs::path item = request->application[index];
        std::string placed = "app/" + item.filename().string();
        if (!fs::is_directory(item, error))
            files->push_back({placed, item.string()});
        else if (addTreeFiles(item, placed, files) != 0)
            return -1;
    }
    for (int index = 0; index < request->dataFolderCount; index++) {
        fs::path data = dataFolderPath(request->dataFolders[index]);
        if (addTreeFiles(data, data.filename().string(), files) != 0)
            return -1;
    }
    std::string launcher = "bin/" + std::string(request->name) + target->launcherSuffix;
    files->push_back({launcher, "the launcher " + std::string(request->launcher)});
    files->push_back({launcher + ".vmoptions", "the options file"});
    files->push_back({std::string("bin/") + target->adapterName,
                      "the adapter " + std::string(request->adapter)});
    return 0;
}

// No file of the folder takes another's place: a data folder named bin
// that holds a file named like the launcher, two data folders of one name
// with a file in common, a name alike but for case on Windows. Merging a
// data folder into one of the runtime's folders (Maven's conf/ into its
// conf/) is fine as long as no file meets another.
static int refuseFolderClashes(const BundleRequest* request, const BundleTarget* target) {
    for (int index = 0; index < request->applicationCount; index++)
        for (int earlier = 0; earlier < index; earlier++)
            if (fs::path(request->application[index]).filename() ==
                fs::path(request->application[earlier]).filename())
                return refuse("two application files have the same name",
                              fs::path(request->application[index]).filename().string());
    std::vector<FolderFile> files;
    if (planFolderFiles(request, target, &files) != 0)
        return -1;
    std::vector<std::string> paths;
    for (const FolderFile& file : files)
        paths.push_back(file.path);
    size_t first = 0, second = 0;
    int windows = target == &windowsTarget;
    PathClash clash = findPathClash(paths, windows, &first, &second);
    if (clash == PATH_CLASH_NONE)
        return 0;
    std::string both = files[first].path + " (" + files[first].source + ") and " +
                       files[second].path + " (" + files[second].source + ")";
    if (clash == PATH_CLASH_FILE_FOR_FOLDER)
        return refuse("a file would stand where a folder of others must", both);
    return refuse(windows ? "two files would have one name in the application folder (letters "
                            "alike in either case, as on Windows)"
                          : "two files would have one name in the application folder",
                  both);
}

static int writeText(const fs::path& path, const std::string& text, const std::string& shown) {
    FILE* file = fopen(path.string().c_str(), "wb");
    if (file == nullptr)
        return refuse("cannot write", shown);
    int written = fwrite(text.data(), 1, text.size(), file) == text.size();
    if (fclose(file) != 0 || !written)
        return refuse("cannot write", shown);
    return 0;
}

std::string bundleOptionsText(const BundleRequest* request, const char* wordNote) {
    std::string text =
        "# VM options of " + std::string(request->name) + ", one a line; " + wordNote + ".\n";
    if (request->cache)
        text += CLASS_DATA_CACHE_SWITCH "=" SWITCH_ON_VALUE "\n";
    if (request->javaMin > 0)
        text += RUNTIME_MIN_SETTING "=" + std::to_string(request->javaMin) + "\n";
    if (request->javaMax > 0)
        text += RUNTIME_MAX_SETTING "=" + std::to_string(request->javaMax) + "\n";
    if (request->javaDownload != nullptr)
        text += RUNTIME_DOWNLOAD_SETTING "=" + std::string(request->javaDownload) + "\n";
    if (request->exceptionBox)
        text += EXCEPTION_BOX_SWITCH "=" SWITCH_ON_VALUE "\n";
    if (request->optionsBeside)
        text += OPTIONS_BESIDE_SWITCH "=" SWITCH_ON_VALUE "\n";
    if (request->singleInstance != nullptr)
        text += INSTANCE_SETTING "=" + std::string(request->singleInstance) + "\n";
    for (int index = 0; index < request->vmOptionCount; index++)
        text += std::string(request->vmOptions[index]) + "\n";
    return text;
}

static int placeLauncher(const FileBytes* launcher, const fs::path& path, const std::string& line,
                         const std::string& shown) {
    FileBytes copy = {new unsigned char[launcher->size], launcher->size};
    memcpy(copy.data, launcher->data, launcher->size);
    std::string pathText = path.string();
    int result = stampImage(pathText.c_str(), &copy, line.c_str(), line.size(), 0);
    FILE* file = result == 0 ? fopen(pathText.c_str(), "wb") : nullptr;
    if (result == 0 && file == nullptr)
        result = refuse("cannot write", shown);
    if (file != nullptr) {
        if (fwrite(copy.data, 1, copy.size, file) != copy.size)
            result = refuse("cannot write", shown);
        if (fclose(file) != 0)
            result = refuse("cannot write", shown);
    }
    delete[] copy.data;
    std::error_code error;
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, error);
    return result;
}

// As launchline resources sets it, which checks the icon and the image.
int setBundleIcon(const BundleRequest* request, const fs::path& launcher,
                  const std::string& shown) {
    if (request->icon == nullptr)
        return 0;
    std::string path = launcher.string();
    ResourceRequest icon = {};
    icon.path = path.c_str();
    icon.shownPath = shown.c_str();
    icon.iconPath = request->icon;
    if (setFileResources(&icon) != 0)
        return refuse("cannot set the icon", request->icon);
    return 0;
}

// Whether the image carries a manifest resource, where the code page is set.
static int hasManifest(const std::string& path) {
    FileBytes file;
    if (readWholeFile(path.c_str(), &file) != 0)
        return 0;
    PeLayout layout;
    ResourceTable table = {};
    const char* why = nullptr;
    int found = 0;
    if (readPeLayout(file.data, file.size, &layout, &why) == 0 &&
        readResourceTable(file.data, file.size, &layout, &table, &why) == 0)
        for (size_t index = 0; index < table.count && !found; index++)
            found = table.entries[index].type.text.units == nullptr &&
                    table.entries[index].type.id == RESOURCE_TYPE_MANIFEST;
    releaseResourceTable(&table);
    releaseFileBytes(&file);
    return found;
}

// As launchline resources sets it, editing the manifest; a folder for
// another system has no manifest to switch.
int setBundleCodePage(const BundleRequest* request, const BundleTarget* target,
                      const fs::path& launcher, const std::string& shown) {
    if (request->codePage == nullptr || target != &windowsTarget)
        return 0;
    std::string path = launcher.string();
    if (!request->codePageGiven && !hasManifest(path)) {
        printf("%s: bundle: note: the launcher has no manifest, so its process code page stays "
               "the system's\n",
               LAUNCHLINE_TOOL_NAME);
        return 0;
    }
    ResourceRequest codePage = {};
    codePage.path = path.c_str();
    codePage.shownPath = shown.c_str();
    codePage.codePageName = request->codePage;
    if (parseManifestCodePage(request->codePage, &codePage.codePage) != 0 ||
        setFileResources(&codePage) != 0)
        return refuse("cannot set the code page", request->codePage);
    return 0;
}

// The places of this tool's own files were checked free before anything
// was written; a file copied there since is refused, not replaced.
static int refuseTakenPlace(const fs::path& placed, const FolderInMaking* folder) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(placed, error)))
        return refuse("a copied file stands where bundle writes its own",
                      shownPath(folder, placed));
    return 0;
}

static int fillBundle(const BundleRequest* request, const FileBytes* launcher,
                      const BundleTarget* target, const std::string& line,
                      const FolderInMaking* folder) {
    // Without a runtime the folder is the small download: the adapter
    // finds an installed Java.
    if ((request->runtime != nullptr &&
         copyTree(request->runtime, folder->made, FOLLOW_LINKS, folder) != 0) ||
        copyApplication(request, folder) != 0 || copyDataFolders(request, folder) != 0)
        return -1;
    fs::path bin = folder->made / "bin";
    if (makeFolder(bin, folder) != 0)
        return -1;
    std::error_code error;
    std::string launcherName = std::string(request->name) + target->launcherSuffix;
    fs::path placed = bin / launcherName;
    fs::path options = bin / (launcherName + ".vmoptions");
    fs::path adapter = bin / target->adapterName;
    std::string shown = shownPath(folder, placed);
    if (refuseTakenPlace(placed, folder) != 0 || refuseTakenPlace(options, folder) != 0 ||
        refuseTakenPlace(adapter, folder) != 0 ||
        placeLauncher(launcher, placed, line, shown) != 0 ||
        setBundleIcon(request, placed, shown) != 0 ||
        setBundleCodePage(request, target, placed, shown) != 0 ||
        placeBundleSplash(request, target, placed, shown) != 0)
        return -1;
    if (!fs::copy_file(request->adapter, adapter, error))
        return refuse("cannot copy the adapter",
                      std::string(request->adapter) + ": " + error.message());
    return writeText(options, bundleOptionsText(request, "%~dp0 is the folder of the launcher"),
                     shownPath(folder, options));
}

// A folder of classes, not of jars, that holds files: on the class path it
// keeps the VM from writing an archive before the last jar, and Java 25's
// cache from being made at all.
static int isClassFolder(const fs::path& item) {
    std::error_code error;
    return fs::is_directory(item, error) && !holdsJars(item) && !fs::is_empty(item, error);
}

static int isJarItem(const fs::path& item) {
    std::error_code error;
    return !fs::is_directory(item, error) || holdsJars(item);
}

int releaseVersionOf(const fs::path& runtime) {
    FILE* file = fopen((runtime / "release").string().c_str(), "rb");
    char text[8192] = "";
    if (file != nullptr) {
        text[fread(text, 1, sizeof text - 1, file)] = '\0';
        fclose(file);
    }
    int major = 0;
    return parseReleaseVersion(text, &major) == 0 ? major : 0;
}

// The first class folder of the class path, by the name a reason gives
// it, and whether a jar comes after it; 0 when there is none.
static int findClassFolder(const std::vector<fs::path>& classPath, std::string* name,
                           bool* beforeJar) {
    for (size_t index = 0; index < classPath.size(); index++) {
        if (!isClassFolder(classPath[index]))
            continue;
        *name = classPath[index].filename().string();
        *beforeJar = false;
        for (size_t later = index + 1; later < classPath.size(); later++)
            *beforeJar = *beforeJar || isJarItem(classPath[later]);
        return 1;
    }
    return 0;
}

// Why the adapter will keep the class-data cache off for a runtime home and
// a class path, or empty when it will not: the facts a folder shows, put
// to the adapter's own policy. windows: the VM library lies in bin, not
// lib, and java is java.exe.
std::string whyCacheStaysOff(const fs::path& runtime, const std::vector<fs::path>& classPath,
                             int windows) {
    std::error_code error;
    ClassDataCacheFacts facts;
    startClassDataCacheFacts(&facts);
    facts.runtimeVersion = releaseVersionOf(runtime);
    facts.hasJavaProgram =
        fs::is_regular_file(runtime / (windows ? "bin/java.exe" : "bin/java"), error);
    facts.baseArchivePlace = windows ? "bin/server/classes.jsa" : "lib/server/classes.jsa";
    facts.hasBaseArchive = fs::exists(runtime / facts.baseArchivePlace, error);
    std::string classFolder;
    if (findClassFolder(classPath, &classFolder, &facts.classFolderBeforeJar))
        facts.classFolder = classFolder.c_str();
    ClassDataCacheDecision decision;
    decideClassDataCache(&facts, &decision);
    return decision.reason;
}

void printCacheNote(const char* command, const std::string& why) {
    if (!why.empty())
        printf("%s: %s: note: the class-data cache will stay off: %s\n", LAUNCHLINE_TOOL_NAME,
               command, why.c_str());
}

// Without a runtime in the folder the one the adapter finds decides, at
// each start.
std::string whyBundleCacheStaysOff(const BundleRequest* request, const BundleTarget* target) {
    std::vector<fs::path> classPath;
    for (int index = 0; index < request->applicationCount; index++)
        classPath.push_back(request->application[index]);
    return whyCacheStaysOff(request->runtime, classPath, target == &windowsTarget);
}

static void noteCacheOff(const BundleRequest* request, const BundleTarget* target) {
    if (!request->cache || request->runtime == nullptr)
        return;
    printCacheNote("bundle", whyBundleCacheStaysOff(request, target));
}

// An application item or a data folder as named, and every file and
// folder it brings, before anything is written. The item itself is taken
// as the user named it (a link to a jar is that jar); what lies inside a
// folder is not followed.
static int checkPackagedItem(const fs::path& item) {
    std::error_code error;
    if (!isSafeFileName(item.filename().string().c_str()))
        return refuse(SAFE_FILE_NAME_RULE, item.string());
    PackagingFault fault;
    if (fs::is_directory(item, error) && checkPackagedTree(item, &fault) != 0)
        return refuse(fault.why, fault.what);
    return 0;
}

// The download address of --java-download, and of any --vm-option that
// names one, as the adapter reads it at each start: one it would refuse
// would stop every start of the folder.
static int checkDownloadAddresses(const BundleRequest* request) {
    if (request->javaDownload != nullptr && !isWebAddress(request->javaDownload))
        return refuse("the Java download address must be an https address", request->javaDownload);
    for (int index = 0; index < request->vmOptionCount; index++) {
        const char* address = settingValue(request->vmOptions[index], RUNTIME_DOWNLOAD_SETTING);
        if (address != nullptr && !isWebAddress(address))
            return refuse("the Java download address must be an https address",
                          request->vmOptions[index]);
    }
    return 0;
}

static int checkRequest(const BundleRequest* request, const BundleTarget* target) {
    std::error_code error;
    if (checkBundleSplash(request, target) != 0)
        return -1;
    // bin/NAME, and NAME.exe on Windows, where a device name is no file.
    if (!isSafeFileName(request->name))
        return refuse(SAFE_FILE_NAME_RULE, request->name);
    if (!isPlainName(request->name))
        return refuse("the name must be a plain file name without spaces", request->name);
    // The name also names the folder the files are written to.
    if (request->singleFile && !isPayloadName(request->name, strlen(request->name)))
        return refuse("a single file's name is letters, digits, '.', '_' and '-' (at most 64, "
                      "not beginning with '.')",
                      request->name);
    if (request->singleFile && request->runtime != nullptr)
        return refuse("a single file carries no runtime: give --java-min instead of --runtime",
                      request->runtime);
    if (request->mainClass[0] == '\0' || request->mainClass[0] == '-' ||
        strchr(request->mainClass, ' ') != nullptr)
        return refuse("not a class name", request->mainClass);
    if (request->applicationCount == 0)
        return refuse("no application jar or class folder given", "");
    for (int index = 0; index < request->applicationCount; index++)
        if (strchr(fs::path(request->application[index]).filename().string().c_str(), ';') !=
            nullptr)
            return refuse("the name holds the class path separator ';', which would split it",
                          request->application[index]);
    for (int index = 0; index < request->applicationCount; index++) {
        const char* item = request->application[index];
        if (!fs::exists(item, error))
            return refuse("no such application file", item);
        if (checkPackagedItem(item) != 0)
            return -1;
        if (!isPlainName(fs::path(item).filename().string().c_str()))
            return refuse("an application file's name must be a plain file name without spaces",
                          item);
    }
    for (int index = 0; index < request->dataFolderCount; index++) {
        fs::path data = dataFolderPath(request->dataFolders[index]);
        if (!fs::is_directory(data, error))
            return refuse("no such data folder", request->dataFolders[index]);
        if (data.filename().empty() || data.filename() == "..")
            return refuse("a data folder needs a name of its own", request->dataFolders[index]);
        if (checkPackagedItem(data) != 0)
            return -1;
    }
    for (int index = 0; index < request->fixedArgumentCount; index++) {
        const char* argument = request->fixedArguments[index];
        // The line has no quoting: a space would make two arguments.
        if (argument[0] == '\0' || strchr(argument, ' ') != nullptr ||
            strcmp(argument, LAUNCH_ARGUMENTS_WORD) == 0)
            return refuse("an argument must be one word without spaces", argument);
    }
    if (request->icon != nullptr && target != &windowsTarget)
        return refuse("an icon is for a Windows launcher", request->icon);
    if (request->runtime == nullptr && request->javaMin <= 0)
        return refuse("without --runtime, --java-min N names the Java the application needs", "");
    if (request->runtime != nullptr && (request->javaMin != 0 || request->javaMax != 0))
        return refuse("--java-min and --java-max are for a folder without --runtime", "");
    if (request->javaMax != 0 && request->javaMax < request->javaMin)
        return refuse("--java-max is below --java-min", std::to_string(request->javaMax));
    if (checkDownloadAddresses(request) != 0)
        return -1;
    if (request->codePage != nullptr && strcmp(request->codePage, "utf-8") != 0 &&
        strcmp(request->codePage, "ansi") != 0)
        return refuse("the code page is utf-8 or ansi", request->codePage);
    if (request->runtime != nullptr && !hasVmLibrary(request->runtime, target))
        return refuse("not a runtime for this launcher (no Java VM library in it)",
                      request->runtime);
    if (!fs::is_regular_file(request->adapter, error))
        return refuse("no adapter library", request->adapter);
    // The single file's own name and checks come with its suffix.
    if (request->singleFile)
        return 0;
    if (fs::exists(request->output, error))
        return refuse("the output folder exists already", request->output);
    fs::path parent = fs::absolute(request->output, error).parent_path();
    if (!fs::is_directory(parent, error))
        return refuse("the folder of the output does not exist", parent.string());
    return 0;
}

int writeBundle(const BundleRequest* request) {
    FileBytes launcher;
    if (readWholeFile(request->launcher, &launcher) != 0)
        return -1;
    const BundleTarget* target = bundleTargetOf(&launcher);
    unsigned char* field = nullptr;
    if (findOnlyField(request->launcher, &launcher, &field) != 0 ||
        checkRequest(request, target) != 0 || checkTrainingRequest(request, target) != 0) {
        releaseFileBytes(&launcher);
        return -1;
    }
    if (request->singleFile) {
        int written = writeSingleFile(request, &launcher, target);
        releaseFileBytes(&launcher);
        return written;
    }
    std::string line;
    if (makeLine(request, target, &line) != 0 || refuseFolderClashes(request, target) != 0) {
        releaseFileBytes(&launcher);
        return -1;
    }
    // Made beside the output and renamed into place once complete, so a
    // failure leaves no half-made folder under the output's name.
    fs::path output = request->output;
    fs::path partial = output;
    partial += ".partial";
    // Only a folder this run made is filled, and removed on failure: one
    // that exists may hold someone's work.
    std::error_code error;
    if (!fs::create_directory(partial, error)) {
        releaseFileBytes(&launcher);
        return refuse(error ? "cannot make"
                            : "a folder of that name exists; it was not made by "
                              "this run, so it is left alone",
                      partial.string() + (error ? ": " + error.message() : ""));
    }
    FolderInMaking folder = {partial, output};
    int result = fillBundle(request, &launcher, target, line, &folder);
    releaseFileBytes(&launcher);
    if (result == 0)
        result = trainBundledFolder(request, target, partial);
    if (result == 0) {
        fs::rename(partial, output, error);
        if (error)
            result = refuse("cannot move the finished folder into place",
                            output.string() + ": " + error.message());
    }
    if (result != 0)
        fs::remove_all(partial, error);
    else
        noteCacheOff(request, target);
    return result;
}
