// What the jobs of the class-data cache share: one launch's plan, the
// runtime it was made for, and the small text helpers each job uses.
#ifndef ADAPTER_CLASS_DATA_CACHE_CACHE_PLAN_H
#define ADAPTER_CLASS_DATA_CACHE_CACHE_PLAN_H

#include <stdint.h>

#include "adapter/class_data_cache/class_data_cache.h"
#include "os/os.h"

#define KEY_DIGITS 16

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

// The runtime that really runs: its release file and VM library.
struct RuntimeFacts {
    char* releaseHome;
    char* releaseText;
    char* vmLibrary;
    FileStatus vmInfo;
};

// key.cpp
bool startsWith(const char* text, const char* prefix);
bool endsWith(const char* text, const char* suffix);
const char* baseName(const char* path);
// The directory part of path in a new text; null when it has none.
char* parentDirectory(const char* path);
int readHexKey(const char** text, uint64_t* key);
const char* cacheExtension(enum ClassDataMechanism mechanism);
// "<directory>/<prefix><key>" followed by suffix.
char* keyedPath(const CachePlan* plan, const char* suffix);
// "<prefix><key>.<process>.<what>.tmp", unique to this start.
char* temporaryPath(const CachePlan* plan, const char* what);

// release.cpp
// The release file nearest above the VM library (through links), else the
// one in the launch's home; -1 when there is none or the library is gone.
int findRelease(const char* home, const char* vmLibraryPath, RuntimeFacts* facts);
bool hasBaseArchive(const char* vmLibrary);

// class_path.cpp
struct ClassPathFolders {
    // The first entry that is a directory with entries (a new text), or null.
    char* firstFilledDirectory;
    // Whether a jar file comes after it.
    bool beforeLastFile;
    // Where the entries' stamps go (a new text, as stampClassPath gives
    // them), found in the same look; null when not wanted.
    char** stamps;
};
// -1 when out of memory.
int findClassPathFolders(const char* classPath, char separator, ClassPathFolders* folders);

// The size of every class path entry that exists, in order: the stamps
// of stampClassPath without their times, in a new text.
char* sizesOfStamps(const char* stamps);

// shipped.cpp
// Uses the cache shipped beside the executable when its key fits the
// launch, the folder's trust rules allow it and the runtime has not
// refused it before here; then plan->cacheFile names it.
bool useShippedCache(CachePlan* plan, const CacheInputs* inputs);

// options.cpp
bool hasAgentOption(const VmOptionList* options);
int addUseOptions(const CachePlan* plan, VmOptionList* list);
int addTrainingOptions(const CachePlan* plan, VmOptionList* list);
// Puts front's options before the list's own; front's array is taken over.
int prependVmOptions(VmOptionList* list, VmOptionList* front);
// The arguments of the AOT cache's assembly run; -1 when out of memory.
int prepareAssembly(CachePlan* plan, const VmOptionList* options);

// store.cpp
// Our folder under the user's cache root, made when missing; null when it
// cannot be used, with what stood against it in facts.
char* openCacheDirectory(ClassDataCacheFacts* facts);
// Removes every file of the executables that were moved or deleted, and
// names this one beside its caches.
void tidyCacheDirectory(const CachePlan* plan, const char* executable);
// The whole cache of the plan's key, or null; sorts out what is stale on
// the way. beingMade: a recent temporary file of the key was seen.
char* findCacheFile(const CachePlan* plan, bool* beingMade);
// Whether the VM can create path: made and removed again.
bool canCreateAt(const char* path);
// Moves a completely written file into place under the name that records
// its size, or removes it.
void publishCache(const CachePlan* plan, const char* written);
long long fileSize(const char* path);
// removeFile for a path in the launch's code page.
int removeLaunchFile(const char* path);

// shutdown.cpp
// Keeps the plan of a training start and moves what the VM writes into
// place at exit.
void finishTrainingAtExit(const CachePlan* plan);

#endif
