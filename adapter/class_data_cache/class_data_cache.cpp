#include "adapter/class_data_cache/class_data_cache.h"

#include <ctype.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/cache_files/cache_files.h"
#include "adapter/launch_trace/launch_trace.h"
#include "adapter/vm_hooks/vm_hooks.h"

// A release file is a few hundred bytes; anything far larger is not one.
#define RELEASE_FILE_LIMIT 65536
// lib/server/libjvm.so lies two levels below its home, Java 8's
// jre/lib/amd64/server/libjvm.so four below the development kit.
#define RELEASE_SEARCH_LEVELS 5
#define CACHE_NAME_LENGTH 32
#define KEY_DIGITS 16

static const uint64_t hashSeed = 0xcbf29ce484222325ULL;

// FNV-1a over the text and its terminator, so that fields cannot run
// into each other.
uint64_t hashText(uint64_t hash, const char* text) {
    const unsigned char* byte = reinterpret_cast<const unsigned char*>(text);
    do {
        hash ^= *byte;
        hash *= 0x100000001b3ULL;
    } while (*byte++ != '\0');
    return hash;
}

static uint64_t hashNumber(uint64_t hash, long long number) {
    char text[32];
    snprintf(text, sizeof text, "%lld", number);
    return hashText(hash, text);
}

uint64_t hashCacheInputs(const CacheInputs* inputs) {
    uint64_t hash = hashText(hashSeed, "class data cache 1");
    hash = hashText(hash, inputs->executable);
    hash = hashText(hash, inputs->home);
    hash = hashText(hash, inputs->releaseText);
    hash = hashText(hash, inputs->vmLibrary);
    hash = hashNumber(hash, inputs->vmLibrarySize);
    hash = hashNumber(hash, inputs->vmLibraryModified);
    hash = hashText(hash, inputs->classPathStamps);
    hash = hashNumber(hash, inputs->options->count);
    for (int index = 0; index < inputs->options->count; index++) {
        hash = hashText(hash, inputs->options->items[index].optionString);
    }
    return hash;
}

static const char* versionValue(const char* text) {
    static const char name[] = "JAVA_VERSION=";
    for (const char* line = text; line != nullptr && *line != '\0';) {
        if (strncmp(line, name, sizeof name - 1) == 0) {
            const char* value = line + sizeof name - 1;
            return *value == '"' ? value + 1 : value;
        }
        line = strchr(line, '\n');
        line = line != nullptr ? line + 1 : nullptr;
    }
    return nullptr;
}

static int readNumber(const char** text, int* number) {
    if (!isdigit(static_cast<unsigned char>(**text))) {
        return -1;
    }
    long value = 0;
    while (isdigit(static_cast<unsigned char>(**text)) && value < 100000) {
        value = value * 10 + (**text - '0');
        (*text)++;
    }
    *number = static_cast<int>(value);
    return 0;
}

int parseReleaseVersion(const char* releaseText, int* major) {
    const char* value = versionValue(releaseText);
    int first = 0;
    if (value == nullptr || readNumber(&value, &first) != 0) {
        return -1;
    }
    // Up to 8 the feature release followed "1.".
    if (first == 1 && *value == '.') {
        value++;
        return readNumber(&value, major);
    }
    *major = first;
    return 0;
}

enum ClassDataMechanism mechanismForVersion(int major) {
    if (major >= 25) {
        return CLASS_DATA_AOT_CACHE;
    }
    if (major >= 19) {
        return CLASS_DATA_AUTO_ARCHIVE;
    }
    return major >= 13 ? CLASS_DATA_ARCHIVE_AT_EXIT : CLASS_DATA_NONE;
}

static bool startsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static void removeVmOption(VmOptionList* options, int index) {
    free(options->items[index].optionString);
    memmove(&options->items[index], &options->items[index + 1],
            sizeof(JavaVMOption) * (options->count - index - 1));
    options->count--;
}

void takeCacheSwitch(VmOptionList* options, bool* on) {
    static const size_t length = sizeof CLASS_DATA_CACHE_SWITCH - 1;
    *on = false;
    for (int index = 0; index < options->count;) {
        const char* text = options->items[index].optionString;
        if (strncmp(text, CLASS_DATA_CACHE_SWITCH, length) != 0 ||
            (text[length] != '\0' && text[length] != '=')) {
            index++;
            continue;
        }
        *on = strcmp(text + length, "=on") == 0;
        removeVmOption(options, index);
    }
}

bool hasSharingOption(const VmOptionList* options) {
    static const char* const sharingOptions[] = {
        "-Xshare:",
        "-XX:SharedArchiveFile",
        "-XX:ArchiveClassesAtExit",
        "-XX:+AutoCreateSharedArchive",
        "-XX:AOTCache",
        "-XX:AOTMode",
        "-XX:AOTConfiguration",
        "-XX:SharedClassListFile",
        "-XX:DumpLoadedClassList",
    };
    for (int index = 0; index < options->count; index++) {
        for (const char* option : sharingOptions) {
            if (startsWith(options->items[index].optionString, option)) {
                return true;
            }
        }
    }
    return false;
}

const char* findClassPathOption(const VmOptionList* options) {
    static const char prefix[] = "-Djava.class.path=";
    const char* found = nullptr;
    for (int index = 0; index < options->count; index++) {
        if (startsWith(options->items[index].optionString, prefix)) {
            found = options->items[index].optionString + sizeof prefix - 1;
        }
    }
    return found;
}

// Calls visit for each non-empty entry of the class path in order, with
// the entry as its own text; stops at the first that returns false.
typedef bool (*EntryVisitor)(const char* entry, int index, void* context);

static int visitClassPath(const char* classPath, char separator, EntryVisitor visit,
                          void* context) {
    char* entry = static_cast<char*>(malloc(strlen(classPath) + 1));
    if (entry == nullptr) {
        return -1;
    }
    int index = 0;
    for (const char* start = classPath;; index++) {
        const char* end = strchr(start, separator);
        size_t length = end != nullptr ? static_cast<size_t>(end - start) : strlen(start);
        memcpy(entry, start, length);
        entry[length] = '\0';
        if (length > 0 && !visit(entry, index, context)) {
            break;
        }
        if (end == nullptr) {
            break;
        }
        start = end + 1;
    }
    free(entry);
    return 0;
}

struct ArchivableScan {
    int lastFile;
    int firstFilledDirectory;
};

static bool noteEntryKind(const char* entry, int index, void* context) {
    ArchivableScan* scan = static_cast<ArchivableScan*>(context);
    CacheFileInfo info;
    if (statCacheFile(entry, &info) != 0) {
        return true;
    }
    if (info.isRegular) {
        scan->lastFile = index;
    } else if (info.isDirectory && scan->firstFilledDirectory < 0 && directoryHasEntries(entry)) {
        scan->firstFilledDirectory = index;
    }
    return true;
}

// The AOT cache is stricter: the VM ends the process at exit when any
// directory with entries stands in the class path.
bool classPathHasFilledDirectory(const char* classPath, char separator) {
    ArchivableScan scan = {-1, -1};
    return visitClassPath(classPath, separator, noteEntryKind, &scan) != 0 ||
           scan.firstFilledDirectory >= 0;
}

bool classPathCanBeArchived(const char* classPath, char separator) {
    ArchivableScan scan = {-1, -1};
    if (visitClassPath(classPath, separator, noteEntryKind, &scan) != 0) {
        return false;
    }
    return scan.firstFilledDirectory < 0 || scan.firstFilledDirectory > scan.lastFile;
}

struct TextBuilder {
    char* text;
    size_t length;
    size_t capacity;
    bool failed;
};

static void appendText(TextBuilder* builder, const char* text) {
    size_t length = strlen(text);
    if (builder->failed) {
        return;
    }
    if (builder->length + length + 1 > builder->capacity) {
        size_t capacity = (builder->length + length + 1) * 2;
        char* grown = static_cast<char*>(realloc(builder->text, capacity));
        if (grown == nullptr) {
            builder->failed = true;
            return;
        }
        builder->text = grown;
        builder->capacity = capacity;
    }
    memcpy(builder->text + builder->length, text, length + 1);
    builder->length += length;
}

static char* finishText(TextBuilder* builder) {
    if (builder->failed) {
        free(builder->text);
        return nullptr;
    }
    return builder->text != nullptr ? builder->text : strdup("");
}

static bool appendEntryStamp(const char* entry, int, void* context) {
    CacheFileInfo info;
    char stamp[64] = "-;";
    if (statCacheFile(entry, &info) == 0) {
        snprintf(stamp, sizeof stamp, "%lld:%lld;", info.size, info.modified);
    }
    appendText(static_cast<TextBuilder*>(context), stamp);
    return true;
}

char* stampClassPath(const char* classPath, char separator) {
    TextBuilder builder = {nullptr, 0, 0, false};
    if (visitClassPath(classPath, separator, appendEntryStamp, &builder) != 0) {
        free(builder.text);
        return nullptr;
    }
    return finishText(&builder);
}

static const char* baseName(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; c++) {
        if (*c == '/' || *c == '\\') {
            name = c + 1;
        }
    }
    return name;
}

char* cacheNamePrefix(const char* executable) {
    char name[CACHE_NAME_LENGTH + 1];
    size_t length = 0;
    for (const char* c = baseName(executable); *c != '\0' && length < CACHE_NAME_LENGTH; c++) {
        if (isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '_') {
            name[length++] = *c;
        }
    }
    name[length] = '\0';
    char* prefix = static_cast<char*>(malloc(length + KEY_DIGITS + 3));
    if (prefix != nullptr) {
        sprintf(prefix, "%s-%016" PRIx64 "-", name, hashText(hashSeed, executable));
    }
    return prefix;
}

static int readHexKey(const char** text, uint64_t* key) {
    uint64_t value = 0;
    for (int digit = 0; digit < KEY_DIGITS; digit++) {
        char c = (*text)[digit];
        int nibble = isdigit(static_cast<unsigned char>(c)) ? c - '0'
                     : c >= 'a' && c <= 'f'                 ? c - 'a' + 10
                                                            : -1;
        if (nibble < 0) {
            return -1;
        }
        value = value << 4 | static_cast<uint64_t>(nibble);
    }
    *text += KEY_DIGITS;
    *key = value;
    return 0;
}

static bool isCacheExtension(const char* text) {
    return strcmp(text, ".jsa") == 0 || strcmp(text, ".aot") == 0;
}

int parseCacheName(const char* name, const char* prefix, uint64_t* key, long long* size) {
    if (!startsWith(name, prefix)) {
        return -1;
    }
    const char* text = name + strlen(prefix);
    if (readHexKey(&text, key) != 0 || *text++ != '-' ||
        !isdigit(static_cast<unsigned char>(*text))) {
        return -1;
    }
    long long value = 0;
    while (isdigit(static_cast<unsigned char>(*text)) && value < (1LL << 50)) {
        value = value * 10 + (*text++ - '0');
    }
    if (!isCacheExtension(text)) {
        return -1;
    }
    *size = value;
    return 0;
}

static char* parentDirectory(const char* path) {
    const char* name = baseName(path);
    if (name == path) {
        return nullptr;
    }
    size_t length = static_cast<size_t>(name - path - 1);
    char* parent = static_cast<char*>(malloc(length + 1));
    if (parent != nullptr) {
        memcpy(parent, path, length);
        parent[length] = '\0';
    }
    return parent;
}

// Everything one launch decided about its cache. The texts live until the
// process ends: a training start needs them in its exit handler.
struct CachePlan {
    enum ClassDataMechanism mechanism;
    char* directory;
    char* namePrefix;
    uint64_t key;
    // The file to use, or null for a training start.
    char* cacheFile;
    // What the VM of a training start writes; for the AOT cache, the
    // configuration the assembly run reads.
    char* writtenFile;
    // AOT cache: what the assembly run writes, and the runtime's own java.
    char* assembledFile;
    char* javaProgram;
    const char** assemblyArguments;
    // The space held for the VM's writing, or null.
    char* reserveFile;
};

struct RuntimeFacts {
    char* releaseHome;
    char* releaseText;
    char* vmLibrary;
    CacheFileInfo vmInfo;
};

static char* readReleaseIn(const char* directory) {
    char* release = joinPath(directory, "release");
    char* text = release != nullptr ? readSmallFile(release, RELEASE_FILE_LIMIT) : nullptr;
    free(release);
    return text;
}

// The release file nearest above the VM library (through links, so the
// runtime that really runs), else the one in the launch's home.
static int findRelease(const char* home, const char* vmLibraryPath, RuntimeFacts* facts) {
    facts->vmLibrary = resolvedPath(vmLibraryPath);
    if (facts->vmLibrary == nullptr || statCacheFile(facts->vmLibrary, &facts->vmInfo) != 0) {
        return -1;
    }
    char* directory = parentDirectory(facts->vmLibrary);
    for (int level = 0; directory != nullptr && level < RELEASE_SEARCH_LEVELS; level++) {
        facts->releaseText = readReleaseIn(directory);
        if (facts->releaseText != nullptr) {
            facts->releaseHome = directory;
            return 0;
        }
        char* parent = parentDirectory(directory);
        free(directory);
        directory = parent;
    }
    free(directory);
    facts->releaseText = readReleaseIn(home);
    facts->releaseHome = strdup(home);
    return facts->releaseText != nullptr && facts->releaseHome != nullptr ? 0 : -1;
}

// The VM takes its archive options as lists split at the path separator
// (and on Windows reads no ':' past the drive), so such a folder cannot be
// named to it.
static bool isNameableToVm(const char* path) {
#ifdef _WIN32
    const char* rest =
        isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' ? path + 2 : path;
    return strchr(path, HOST_PATH_SEPARATOR) == nullptr && strchr(rest, ':') == nullptr;
#else
    return strchr(path, HOST_PATH_SEPARATOR) == nullptr;
#endif
}

// A root that is missing is made only inside a directory of this user's,
// and one that exists must be this user's: never a folder in someone
// else's home.
static bool mayUseCacheRoot(const char* root) {
    CacheFileInfo info;
    if (statCacheFile(root, &info) == 0) {
        return isOwnDirectory(root);
    }
    char* parent = parentDirectory(root);
    bool ours = parent != nullptr && isOwnDirectory(parent) && makePrivateDirectory(root) == 0;
    free(parent);
    return ours;
}

static char* cacheDirectory(void) {
    char* root = userCacheRoot();
    if (root == nullptr || !isNameableToVm(root) || !mayUseCacheRoot(root)) {
        free(root);
        return nullptr;
    }
    char* directory = joinPath(root, CLASS_DATA_CACHE_FOLDER);
    free(root);
    if (directory == nullptr || makePrivateDirectory(directory) != 0) {
        free(directory);
        return nullptr;
    }
    return directory;
}

struct DirectoryScan {
    const CachePlan* plan;
    long long now;
    char* found;
    // A recent temporary file of our key: another start is making it.
    bool beingMade;
};

static bool endsWith(const char* text, const char* suffix) {
    size_t length = strlen(text);
    size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(text + length - suffixLength, suffix) == 0;
}

// Beside the caches of each executable, "<prefix>source" names it, so a
// later start of any application can tell that it is gone.
#define SOURCE_SUFFIX "source"

static char* keyedSourcePath(const CachePlan* plan) {
    size_t length = strlen(plan->namePrefix);
    char* name = static_cast<char*>(malloc(length + sizeof SOURCE_SUFFIX));
    if (name == nullptr) {
        return nullptr;
    }
    memcpy(name, plan->namePrefix, length);
    strcpy(name + length, SOURCE_SUFFIX);
    char* path = joinPath(plan->directory, name);
    free(name);
    return path;
}

// Keeps the first whole cache of our key; removes caches of other keys for
// the same executable, ones whose size is not the one written, and
// temporary files of starts that ended long ago.
static void sortCacheEntry(const char* name, void* context) {
    DirectoryScan* scan = static_cast<DirectoryScan*>(context);
    const CachePlan* plan = scan->plan;
    if (!startsWith(name, plan->namePrefix)) {
        return;
    }
    char* path = joinPath(plan->directory, name);
    CacheFileInfo info;
    if (path == nullptr || statCacheFile(path, &info) != 0 || !info.isRegular) {
        free(path);
        return;
    }
    uint64_t key = 0;
    long long size = 0;
    bool keep = true;
    if (endsWith(name, ".tmp")) {
        // A time in the future is no sign of a start still running.
        long long age = scan->now - info.modified;
        keep = age >= 0 && age < CLASS_DATA_CACHE_STALE_SECONDS;
        const char* keyText = name + strlen(plan->namePrefix);
        scan->beingMade |= keep && readHexKey(&keyText, &key) == 0 && key == plan->key;
        key = 0;
    } else if (parseCacheName(name, plan->namePrefix, &key, &size) == 0) {
        keep = key == plan->key && size == info.size && scan->found == nullptr;
    }
    if (!keep) {
        removeFile(path);
        free(path);
    } else if (key == plan->key && size > 0) {
        scan->found = path;
    } else {
        free(path);
    }
}

// Beside the caches of each executable, "<prefix>source" names it, so a
// later start of any application can tell that it is gone.

struct PrefixList {
    char** prefixes;
    int count;
};

static void addPrefix(PrefixList* list, const char* name, size_t length) {
    char** grown = static_cast<char**>(realloc(list->prefixes, sizeof(char*) * (list->count + 1)));
    char* prefix = static_cast<char*>(malloc(length + 1));
    if (grown == nullptr || prefix == nullptr) {
        free(prefix);
        if (grown != nullptr) {
            list->prefixes = grown;
        }
        return;
    }
    memcpy(prefix, name, length);
    prefix[length] = '\0';
    list->prefixes = grown;
    list->prefixes[list->count++] = prefix;
}

struct GoneScan {
    const char* directory;
    PrefixList gone;
};

// Notes the prefix of a source file whose executable no longer exists.
static void noteGoneSource(const char* name, void* context) {
    GoneScan* scan = static_cast<GoneScan*>(context);
    if (!endsWith(name, "-" SOURCE_SUFFIX)) {
        return;
    }
    char* path = joinPath(scan->directory, name);
    char* executable = path != nullptr ? readSmallFile(path, 65536) : nullptr;
    CacheFileInfo info;
    if (executable != nullptr && executable[0] != '\0' && statCacheFile(executable, &info) != 0) {
        addPrefix(&scan->gone, name, strlen(name) - strlen(SOURCE_SUFFIX));
    }
    free(executable);
    free(path);
}

static void removeGoneEntry(const char* name, void* context) {
    GoneScan* scan = static_cast<GoneScan*>(context);
    for (int index = 0; index < scan->gone.count; index++) {
        if (startsWith(name, scan->gone.prefixes[index])) {
            char* path = joinPath(scan->directory, name);
            if (path != nullptr) {
                removeFile(path);
            }
            free(path);
            return;
        }
    }
}

// Removes every file of the executables that were moved or deleted, and
// names this one beside its caches.
static void tidyCacheDirectory(const CachePlan* plan, const char* executable) {
    GoneScan scan = {plan->directory, {nullptr, 0}};
    listDirectory(plan->directory, noteGoneSource, &scan);
    if (scan.gone.count > 0) {
        listDirectory(plan->directory, removeGoneEntry, &scan);
    }
    for (int index = 0; index < scan.gone.count; index++) {
        free(scan.gone.prefixes[index]);
    }
    free(scan.gone.prefixes);
    char* source = keyedSourcePath(plan);
    CacheFileInfo info;
    if (source != nullptr && statCacheFile(source, &info) != 0) {
        writeNewFile(source, executable);
    }
    free(source);
}

static const char* cacheExtension(enum ClassDataMechanism mechanism) {
    return mechanism == CLASS_DATA_AOT_CACHE ? "aot" : "jsa";
}

// "<directory>/<prefix><key>" followed by suffix.
static char* keyedPath(const CachePlan* plan, const char* suffix) {
    char name[256];
    int length =
        snprintf(name, sizeof name, "%s%016" PRIx64 "%s", plan->namePrefix, plan->key, suffix);
    if (length < 0 || length >= static_cast<int>(sizeof name)) {
        return nullptr;
    }
    return joinPath(plan->directory, name);
}

// "<prefix><key>.<process>.<what>.tmp", unique to this start.
static char* temporaryPath(const CachePlan* plan, const char* what) {
    char suffix[64];
    snprintf(suffix, sizeof suffix, ".%ld.%s.tmp", currentProcessId(), what);
    return keyedPath(plan, suffix);
}

// Whether the VM will be able to write at path: the file is made and
// removed again, since some VMs take an existing file for an archive to
// read. The VM ends the process when it cannot write the whole archive, so
// a nearly full volume is refused too.
static bool canWriteAt(const CachePlan* plan, const char* path) {
    if (freeDiskSpace(plan->directory) < CLASS_DATA_CACHE_MIN_FREE_BYTES ||
        createNewFile(path) != 0) {
        return false;
    }
    removeFile(path);
    return true;
}

static bool isHookOption(const JavaVMOption* option) {
    return option->extraInfo != nullptr;
}

// Options by which a VM writes files or runs code of the launch's (logs,
// dumps, recordings, agents): the assembly leaves them out, so that it
// never writes over what the program itself wrote.
static bool writesOwnFiles(const char* option) {
    static const char* const prefixes[] = {
        "-Xlog",
        "-Xloggc",
        "-XX:LogFile",
        "-XX:+LogVMOutput",
        "-XX:ErrorFile",
        "-XX:HeapDumpPath",
        "-XX:+HeapDumpOn",
        "-XX:StartFlightRecording",
        "-XX:FlightRecorderOptions",
        "-XX:PerfDataSaveFile",
        "-XX:+PerfDataSaveToFile",
        "-javaagent:",
        "-agentlib:",
        "-agentpath:",
        "-XX:OnError",
        "-XX:OnOutOfMemoryError",
        "-verbose",
    };
    for (const char* prefix : prefixes) {
        if (startsWith(option, prefix)) {
            return true;
        }
    }
    return false;
}

// The runtime's java creates the AOT cache from the recorded configuration,
// with the launch's options so that the cache fits the VM that uses it.
static int prepareAssembly(CachePlan* plan, const VmOptionList* options) {
    static const char* const fixed[] = {"-XX:AOTMode=create", "-Xlog:cds*=off,aot*=off"};
    size_t fixedCount = sizeof fixed / sizeof fixed[0];
    const char** arguments =
        static_cast<const char**>(calloc(options->count + fixedCount + 4, sizeof(char*)));
    char* configuration = static_cast<char*>(malloc(strlen(plan->writtenFile) + 32));
    char* cache = static_cast<char*>(malloc(strlen(plan->assembledFile) + 32));
    if (arguments == nullptr || configuration == nullptr || cache == nullptr) {
        free(arguments);
        free(configuration);
        free(cache);
        return -1;
    }
    sprintf(configuration, "-XX:AOTConfiguration=%s", plan->writtenFile);
    sprintf(cache, "-XX:AOTCache=%s", plan->assembledFile);
    size_t count = 0;
    arguments[count++] = plan->javaProgram;
    for (const char* argument : fixed) {
        arguments[count++] = argument;
    }
    arguments[count++] = configuration;
    arguments[count++] = cache;
    for (int index = 0; index < options->count; index++) {
        if (!isHookOption(&options->items[index]) &&
            !writesOwnFiles(options->items[index].optionString)) {
            arguments[count++] = options->items[index].optionString;
        }
    }
    plan->assemblyArguments = arguments;
    return 0;
}

static int planTraining(CachePlan* plan, const VmOptionList* options) {
    if (plan->mechanism == CLASS_DATA_AOT_CACHE) {
        plan->writtenFile = temporaryPath(plan, "aotconf");
        plan->assembledFile = temporaryPath(plan, "aot");
        if (plan->writtenFile == nullptr || plan->assembledFile == nullptr ||
            !canWriteAt(plan, plan->writtenFile)) {
            return -1;
        }
        return prepareAssembly(plan, options);
    }
    plan->writtenFile = temporaryPath(plan, "jsa");
    return plan->writtenFile != nullptr && canWriteAt(plan, plan->writtenFile) ? 0 : -1;
}

// The AOT cache needs the runtime's java for its assembly run; without one
// the dynamic archive, which every release from 19 on has, serves.
static void chooseMechanism(CachePlan* plan, const RuntimeFacts* facts, int major) {
    plan->mechanism = mechanismForVersion(major);
    if (plan->mechanism != CLASS_DATA_AOT_CACHE) {
        return;
    }
    plan->javaProgram = joinPath(facts->releaseHome, CACHE_JAVA_PROGRAM);
    CacheFileInfo info;
    if (plan->javaProgram == nullptr || statCacheFile(plan->javaProgram, &info) != 0 ||
        !info.isRegular) {
        plan->mechanism = CLASS_DATA_AUTO_ARCHIVE;
    }
}

// A dynamic archive extends the runtime's base archive; without one (a
// jlink image made without it) the VM refuses to start.
static bool hasBaseArchive(const char* vmLibrary) {
    char* directory = strdup(vmLibrary);
    char* slash = directory != nullptr ? strrchr(directory, '/') : nullptr;
#ifdef _WIN32
    char* backslash = directory != nullptr ? strrchr(directory, '\\') : nullptr;
    slash = backslash > slash ? backslash : slash;
#endif
    bool found = false;
    if (slash != nullptr) {
        *slash = '\0';
        static const char* const names[] = {"classes.jsa", "classes_nocoops.jsa"};
        for (const char* name : names) {
            char* path = joinPath(directory, name);
            CacheFileInfo info;
            found = found || (path != nullptr && statCacheFile(path, &info) == 0 && info.isRegular);
            free(path);
        }
    }
    free(directory);
    return found;
}

static bool hasAgentOption(const VmOptionList* options) {
    for (int index = 0; index < options->count; index++) {
        const char* text = options->items[index].optionString;
        if (startsWith(text, "-javaagent:") || startsWith(text, "-agentlib:") ||
            startsWith(text, "-agentpath:")) {
            return true;
        }
    }
    return false;
}

// Whether the chosen mechanism can work with this runtime, class path and
// options; where it cannot, the launch runs without a cache rather than
// fail. A dynamic archive is refused with an agent (the VM then ends the
// process instead of saying what the agent's own trouble is).
static bool mechanismFits(const CachePlan* plan, const RuntimeFacts* facts, const char* classPath,
                          const VmOptionList* options) {
    if (plan->mechanism == CLASS_DATA_AOT_CACHE) {
        return classPath == nullptr || !classPathHasFilledDirectory(classPath, HOST_PATH_SEPARATOR);
    }
    return hasBaseArchive(facts->vmLibrary) && !hasAgentOption(options);
}

static int planCache(const char* home, const char* vmLibraryPath, const VmOptionList* options,
                     CachePlan* plan) {
    RuntimeFacts facts = {nullptr, nullptr, nullptr, {false, false, 0, 0}};
    int major = 0;
    const char* classPath = findClassPathOption(options);
    if (findRelease(home, vmLibraryPath, &facts) != 0 ||
        parseReleaseVersion(facts.releaseText, &major) != 0 ||
        (classPath != nullptr && !classPathCanBeArchived(classPath, HOST_PATH_SEPARATOR))) {
        return -1;
    }
    chooseMechanism(plan, &facts, major);
    if (plan->mechanism != CLASS_DATA_NONE && !mechanismFits(plan, &facts, classPath, options)) {
        return -1;
    }
    char* executable = ownExecutablePath();
    char* stamps = stampClassPath(classPath != nullptr ? classPath : "", HOST_PATH_SEPARATOR);
    plan->directory = cacheDirectory();
    plan->namePrefix = executable != nullptr ? cacheNamePrefix(executable) : nullptr;
    if (plan->mechanism == CLASS_DATA_NONE || stamps == nullptr || plan->directory == nullptr ||
        plan->namePrefix == nullptr) {
        return -1;
    }
    CacheInputs inputs = {executable,
                          home,
                          facts.releaseText,
                          facts.vmLibrary,
                          facts.vmInfo.size,
                          facts.vmInfo.modified,
                          stamps,
                          options};
    plan->key = hashText(hashCacheInputs(&inputs), cacheExtension(plan->mechanism));
    tidyCacheDirectory(plan, executable);
    DirectoryScan scan = {plan, currentTime(), nullptr, false};
    listDirectory(plan->directory, sortCacheEntry, &scan);
    plan->cacheFile = scan.found;
    if (plan->cacheFile == nullptr && scan.beingMade) {
        return -1;
    }
    return plan->cacheFile != nullptr ? 0 : planTraining(plan, options);
}

static int addPrefixed(VmOptionList* list, const char* prefix, const char* path) {
    size_t length = strlen(prefix);
    char* option = static_cast<char*>(malloc(length + strlen(path) + 1));
    if (option == nullptr) {
        return -1;
    }
    memcpy(option, prefix, length);
    strcpy(option + length, path);
    int result = addVmOption(list, option, nullptr);
    free(option);
    return result;
}

static int addAll(VmOptionList* list, const char* const* texts) {
    for (const char* const* text = texts; *text != nullptr; text++) {
        if (addVmOption(list, *text, nullptr) != 0) {
            return -1;
        }
    }
    return 0;
}

// The VM's own complaints about an archive it cannot use or write are
// switched off, so the user never sees them; -Xshare:auto runs on without
// an archive that does not fit.
static const char* const quietArchive[] = {"-Xshare:auto", "-Xlog:cds*=off", nullptr};
static const char* const quietAotCache[] = {"-Xlog:cds*=off,aot*=off", nullptr};

static int addUseOptions(const CachePlan* plan, VmOptionList* list) {
    if (plan->mechanism == CLASS_DATA_AOT_CACHE) {
        return addPrefixed(list, "-XX:AOTCache=", plan->cacheFile) != 0
                   ? -1
                   : addAll(list, quietAotCache);
    }
    return addPrefixed(list, "-XX:SharedArchiveFile=", plan->cacheFile) != 0
               ? -1
               : addAll(list, quietArchive);
}

// Recording ends with a line of its own on the VM's output, naming the
// file; only that line is hidden, so whatever else the VM says is seen.
static void hideRecordingLine(const CachePlan* plan) {
    static const char said[] = "AOTConfiguration recorded: ";
    char* line = static_cast<char*>(malloc(sizeof said + strlen(plan->writtenFile)));
    if (line != nullptr) {
        sprintf(line, "%s%s", said, plan->writtenFile);
        hideVmLine(line);
        free(line);
    }
}

static int addTrainingOptions(const CachePlan* plan, VmOptionList* list) {
    switch (plan->mechanism) {
    case CLASS_DATA_AOT_CACHE:
        if (addVmOption(list, "-XX:AOTMode=record", nullptr) != 0 ||
            addPrefixed(list, "-XX:AOTConfiguration=", plan->writtenFile) != 0) {
            return -1;
        }
        hideRecordingLine(plan);
        return addAll(list, quietAotCache);
    case CLASS_DATA_AUTO_ARCHIVE:
        if (addVmOption(list, "-XX:+AutoCreateSharedArchive", nullptr) != 0 ||
            addPrefixed(list, "-XX:SharedArchiveFile=", plan->writtenFile) != 0) {
            return -1;
        }
        return addAll(list, quietArchive);
    case CLASS_DATA_ARCHIVE_AT_EXIT:
        if (addPrefixed(list, "-XX:ArchiveClassesAtExit=", plan->writtenFile) != 0) {
            return -1;
        }
        return addAll(list, quietArchive);
    case CLASS_DATA_NONE:
        break;
    }
    return 0;
}

// Puts front's options before the list's own; front's array is taken over.
static int prependVmOptions(VmOptionList* list, VmOptionList* front) {
    for (int index = 0; index < list->count; index++) {
        if (addVmOption(front, "", nullptr) != 0) {
            return -1;
        }
        free(front->items[front->count - 1].optionString);
        front->items[front->count - 1] = list->items[index];
    }
    free(list->items);
    *list = *front;
    return 0;
}

static CachePlan pendingTraining;

static long long fileSize(const char* path) {
    CacheFileInfo info;
    return path != nullptr && statCacheFile(path, &info) == 0 && info.isRegular ? info.size : -1;
}

// Moves a completely written file into place under the name that records
// its size, or removes it.
static void publishCache(const CachePlan* plan, const char* written) {
    long long size = fileSize(written);
    char suffix[64];
    snprintf(suffix, sizeof suffix, "-%lld.%s", size, cacheExtension(plan->mechanism));
    char* target = size > 0 ? keyedPath(plan, suffix) : nullptr;
    if (target == nullptr || moveIntoPlace(written, target) != 0) {
        removeFile(written);
    }
    free(target);
}

static void assembleAotCache(const void* context) {
    const CachePlan* plan = static_cast<const CachePlan*>(context);
    if (runQuietly(plan->javaProgram, plan->assemblyArguments) == 0) {
        publishCache(plan, plan->assembledFile);
    } else {
        removeFile(plan->assembledFile);
    }
    removeFile(plan->writtenFile);
}

// Runs at exit, after the VM has written what it records at its own exit
// (at DestroyJavaVM and at System.exit alike). The assembly of an AOT cache
// takes several times as long as the start itself, so where the system
// allows it runs on after this process has ended.
static void finishTraining(void) {
    const CachePlan* plan = &pendingTraining;
    if (plan->reserveFile != nullptr) {
        removeFile(plan->reserveFile);
    }
    if (plan->mechanism != CLASS_DATA_AOT_CACHE) {
        publishCache(plan, plan->writtenFile);
        return;
    }
    if (fileSize(plan->writtenFile) <= 0) {
        removeFile(plan->writtenFile);
        return;
    }
    if (runDetached(assembleAotCache, plan) != 0) {
        assembleAotCache(plan);
    }
}

int applyClassDataCache(const char* home, const char* vmLibraryPath, VmOptionList* options) {
    bool on = false;
    takeCacheSwitch(options, &on);
    CachePlan plan;
    memset(&plan, 0, sizeof plan);
    if (!on || hasSharingOption(options) || planCache(home, vmLibraryPath, options, &plan) != 0) {
        traceLaunch("class-data cache: %s", !on                         ? "off"
                                            : hasSharingOption(options) ? "left to the options"
                                                                        : "not made or used");
        return 0;
    }
    VmOptionList front = {0, 0, nullptr};
    bool training = plan.cacheFile == nullptr;
    traceLaunch("class-data cache: %s %s", training ? "training start, writing" : "using",
                training ? plan.writtenFile : plan.cacheFile);
    int added = training ? addTrainingOptions(&plan, &front) : addUseOptions(&plan, &front);
    if (added != 0 || prependVmOptions(options, &front) != 0) {
        return -1;
    }
    if (training) {
        pendingTraining = plan;
        atexit(finishTraining);
    }
    return 0;
}

static bool isAscii(const char* text) {
    for (const char* at = text; *at != '\0'; at++) {
        if (static_cast<unsigned char>(*at) >= 0x80) {
            return false;
        }
    }
    return true;
}

// new java.io.File(path).deleteOnExit(); false when any step fails. Only
// an ASCII path is the same file to Java whatever its encoding.
static bool deleteAtShutdown(JNIEnv* env, const char* path) {
    if (!isAscii(path)) {
        return false;
    }
    jclass fileClass = (*env)->FindClass(env, "java/io/File");
    jmethodID create = fileClass != nullptr
                           ? (*env)->GetMethodID(env, fileClass, "<init>", "(Ljava/lang/String;)V")
                           : nullptr;
    jmethodID deleteOnExit =
        create != nullptr ? (*env)->GetMethodID(env, fileClass, "deleteOnExit", "()V") : nullptr;
    jstring name = deleteOnExit != nullptr ? (*env)->NewStringUTF(env, path) : nullptr;
    jobject file = name != nullptr ? (*env)->NewObject(env, fileClass, create, name) : nullptr;
    if (file != nullptr) {
        (*env)->CallVoidMethod(env, file, deleteOnExit);
    }
    bool armed = file != nullptr && (*env)->ExceptionOccurred(env) == nullptr;
    (*env)->ExceptionClear(env);
    return armed;
}

// Made only once the VM runs: a VM that ends the process while it starts
// leaves nothing behind.
void holdCacheReserveUntilShutdown(JNIEnv* env) {
    CachePlan* plan = &pendingTraining;
    if (plan->writtenFile == nullptr) {
        return;
    }
    char* reserve = temporaryPath(plan, "reserve");
    if (reserve == nullptr || reserveDiskSpace(reserve, CLASS_DATA_CACHE_RESERVE_BYTES) != 0) {
        free(reserve);
        return;
    }
    if (!deleteAtShutdown(env, reserve)) {
        removeFile(reserve);
        free(reserve);
        return;
    }
    plan->reserveFile = reserve;
}
