// A class-data cache per application, kept in the user's cache directory:
// the first start records which classes the application uses and the VM
// writes them out; later starts map them instead of loading them again.
// Switched on by the property javalaunch.cache=on among the VM options.
#ifndef ADAPTER_CLASS_DATA_CACHE_CLASS_DATA_CACHE_H
#define ADAPTER_CLASS_DATA_CACHE_CLASS_DATA_CACHE_H

#include <stdint.h>

#include "adapter/modern_vm/vm_option_list.h"
#include "rules/rules.h"

// The folder of ours under the user's cache root.
#define CLASS_DATA_CACHE_FOLDER "javalaunch"
// A training start is skipped with less free space than this: the VM ends
// the process when it cannot finish writing an archive.
#define CLASS_DATA_CACHE_MIN_FREE_BYTES (256LL * 1024 * 1024)
// Held on the volume through a training start and given back as the
// program ends, just before the VM writes what it recorded: a disk that
// fills meanwhile must not make that fail, which ends the process with an
// error and status 1.
#define CLASS_DATA_CACHE_RESERVE_BYTES (128LL * 1024 * 1024)
// Temporary files older than this belong to starts that never finished.
#define CLASS_DATA_CACHE_STALE_SECONDS 3600

// What the VM of a given feature release offers.
enum ClassDataMechanism {
    CLASS_DATA_NONE,
    // 13 to 18: -XX:ArchiveClassesAtExit, then -XX:SharedArchiveFile.
    CLASS_DATA_ARCHIVE_AT_EXIT,
    // 19 to 24: -XX:+AutoCreateSharedArchive -XX:SharedArchiveFile.
    CLASS_DATA_AUTO_ARCHIVE,
    // 25 on: -XX:AOTMode=record, an assembly run, then -XX:AOTCache.
    CLASS_DATA_AOT_CACHE,
};

enum ClassDataMechanism mechanismForVersion(int major);

// Removes every javalaunch.cache property from the options; on is whether
// the last one says "on".
void takeCacheSwitch(VmOptionList* options, bool* on);
// Whether the options already manage class-data sharing themselves.
bool hasSharingOption(const VmOptionList* options);
// The value of the last -Djava.class.path option, or null.
const char* findClassPathOption(const VmOptionList* options);
// The VM refuses to write an archive when a directory with entries comes
// before the last jar file of the class path.
bool classPathCanBeArchived(const char* classPath, char separator);

// What decides whether a launch keeps a cache, as facts: the adapter
// gathers them as it plans the cache, launchline from a folder it lays
// out. startClassDataCacheFacts fills them so that nothing stands against
// the cache but the runtime's version, which the caller gives.
struct ClassDataCacheFacts {
    // The last javalaunch.cache property says "on".
    bool switchedOn;
    bool optionsManageSharing;
    // The feature release in the runtime's release file; 0 when none.
    int runtimeVersion;
    // The runtime's own java, which assembles the cache of 25 on.
    bool hasJavaProgram;
    // A base archive beside the VM library, which the archive of 13 to 24
    // extends, and where it was looked for, as a reason names it.
    bool hasBaseArchive;
    const char* baseArchivePlace;
    // A -javaagent:, -agentlib: or -agentpath: option.
    bool hasAgentOption;
    // The first class path entry that is a folder with entries, as a
    // reason names it, or null; and whether a jar comes after it.
    const char* classFolder;
    bool classFolderBeforeJar;
    // The user's cache root: whether the VM can be given its name, and
    // whether it and our folder in it are the user's own.
    bool cacheRootNameable;
    bool cacheRootUsable;
    // A recent temporary file of the same key: another start is training.
    bool anotherStartTraining;
    // A training start, and the bytes free on the cache's volume then.
    bool trainingStart;
    long long freeBytes;
};

struct ClassDataCacheDecision {
    bool on;
    // The mechanism the runtime offers and the VM gets when on.
    enum ClassDataMechanism mechanism;
    // Why the cache stays off, or "" when it is on.
    char reason[512];
};

void startClassDataCacheFacts(ClassDataCacheFacts* facts);
// The first rule the facts break decides: the switch, the options, the
// runtime, the class path, the cache's folder, then the start itself.
void decideClassDataCache(const ClassDataCacheFacts* facts, ClassDataCacheDecision* decision);

// Everything that makes a cache invalid when it changes.
struct CacheInputs {
    // The executable, or the owner that stands for it.
    const char* executable;
    const char* home;
    const char* releaseText;
    const char* vmLibrary;
    long long vmLibrarySize;
    long long vmLibraryModified;
    // Size and time of each class path entry, as text.
    const char* classPathStamps;
    const VmOptionList* options;
};

uint64_t hashText(uint64_t hash, const char* text);
uint64_t hashCacheInputs(const CacheInputs* inputs);
// The size and time of every class path entry that exists, in order.
char* stampClassPath(const char* classPath, char separator);
// The key of a cache shipped in the folder: the inputs (their class path
// stamps the sizes alone) less what a move, a copy or an installation
// changes, every text with the folder's path written as a mark.
uint64_t hashShippedInputs(const CacheInputs* inputs, const char* folder,
                           enum ClassDataMechanism mechanism);

// The file name prefix shared by every cache of one executable:
// "<name>-<hash of the path>-", its name cut to letters, digits, '.', '_'.
char* cacheNamePrefix(const char* executable);
// Reads "<prefix><16 hex key>-<size>.<extension>": 0 with key and size, -1
// for any other name.
int parseCacheName(const char* name, const char* prefix, uint64_t* key, long long* size);

// A cache shipped in the application's folder, made by a training run of
// launchline bundle: "<prefix><16 hex key>-<size>.aot" beside the
// executable, its key taken over what stays when the folder is moved,
// copied or installed (no path above the folder, no file time).
// The prefix is the executable's file name and "-".
char* shippedCachePrefix(const char* executable);
// The trace line that gives the shipped key a start looks for, followed
// by the key in 16 hex digits.
#define SHIPPED_KEY_TRACE "class-data cache: shipped key "

// Called once the launch's options are translated: when the switch is on
// and the runtime offers a mechanism, adds the options that use or make
// the cache (in front, so the launch's own options still win), and
// arranges for a newly written cache to be moved into place at exit.
// owner is what the cache belongs to in place of the running executable:
// the folder of a single file's embedded files, named for their table's
// hash, so that every copy of one single file shares one cache and a copy
// of another table never meets it; null for the executable. Never fails
// the launch: -1 only when out of memory.
int applyClassDataCache(const char* home, const char* vmLibraryPath, const char* owner,
                        VmOptionList* options);

// Once the VM of a training start is created: reserves the space and has
// the VM give it back in its shutdown (java.io.File.deleteOnExit), which
// comes before it writes; where that cannot be arranged, nothing is held.
void holdCacheReserveUntilShutdown(JNIEnv* env);
// Once the VM of a start given a shipped cache is created: when the VM
// runs without it, notes the refusal in the user's cache folder, so that
// later starts go to the user's own cache instead.
void noteShippedCacheRefusal(JNIEnv* env);

#endif
