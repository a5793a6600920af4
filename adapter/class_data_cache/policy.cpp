// Whether a launch keeps a class-data cache, and with which mechanism, from
// the facts alone: the adapter's plan and launchline's notes ask the same.
#include "adapter/class_data_cache/class_data_cache.h"

#include <stdio.h>

void startClassDataCacheFacts(ClassDataCacheFacts* facts) {
    facts->switchedOn = true;
    facts->optionsManageSharing = false;
    facts->runtimeVersion = 0;
    facts->hasJavaProgram = true;
    facts->hasBaseArchive = true;
    facts->baseArchivePlace = "classes.jsa beside the VM library";
    facts->hasAgentOption = false;
    facts->classFolder = nullptr;
    facts->classFolderBeforeJar = false;
    facts->cacheRootNameable = true;
    facts->cacheRootUsable = true;
    facts->anotherStartTraining = false;
    facts->trainingStart = false;
    facts->freeBytes = 0;
}

// The AOT cache needs the runtime's java for its assembly run; without one
// the dynamic archive, which every release from 19 on has, serves.
static enum ClassDataMechanism chooseMechanism(const ClassDataCacheFacts* facts) {
    enum ClassDataMechanism mechanism = mechanismForVersion(facts->runtimeVersion);
    return mechanism == CLASS_DATA_AOT_CACHE && !facts->hasJavaProgram ? CLASS_DATA_AUTO_ARCHIVE
                                                                       : mechanism;
}

// What the runtime and the options say against the mechanism. A dynamic
// archive extends the runtime's base archive (without one the VM refuses
// to start), and is refused with an agent (the VM then ends the process
// instead of saying what the agent's own trouble is). The AOT cache is
// stricter about the class path: the VM ends the process at exit when any
// directory with entries stands in it.
static void findRuntimeObjection(const ClassDataCacheFacts* facts,
                                 enum ClassDataMechanism mechanism, char* reason, size_t size) {
    if (mechanism == CLASS_DATA_AOT_CACHE && facts->classFolder != nullptr) {
        snprintf(reason, size,
                 "%s is a folder of classes, and the cache of Java 25 on takes jars only; ship "
                 "the classes as a jar",
                 facts->classFolder);
    } else if (facts->classFolder != nullptr && facts->classFolderBeforeJar) {
        snprintf(reason, size,
                 "%s is a folder of classes before a jar; put it last or ship the classes as a "
                 "jar",
                 facts->classFolder);
    } else if (mechanism != CLASS_DATA_AOT_CACHE && !facts->hasBaseArchive) {
        snprintf(reason, size,
                 "the runtime has no base archive (%s); make the image with jlink "
                 "--generate-cds-archive",
                 facts->baseArchivePlace);
    } else if (mechanism != CLASS_DATA_AOT_CACHE && facts->hasAgentOption) {
        snprintf(reason, size,
                 "an agent option (-javaagent:, -agentlib:, -agentpath:) is given, and the "
                 "archive of Java 13 to 24 is not made with one");
    }
}

// What the place of the cache and the start say against it.
static void findStoreObjection(const ClassDataCacheFacts* facts, char* reason, size_t size) {
    if (!facts->cacheRootNameable) {
        snprintf(reason, size,
                 "the user's cache folder holds the path separator, so the VM "
                 "cannot be given its name");
    } else if (!facts->cacheRootUsable) {
        snprintf(reason, size,
                 "the user's cache folder is not the user's own, or the cache's "
                 "folder cannot be made in it");
    } else if (facts->anotherStartTraining) {
        snprintf(reason, size, "another start is writing the cache");
    } else if (facts->trainingStart && facts->freeBytes < CLASS_DATA_CACHE_MIN_FREE_BYTES) {
        // The VM ends the process when it cannot write the whole archive.
        snprintf(reason, size, "less than %lld MiB is free for the cache to be written",
                 CLASS_DATA_CACHE_MIN_FREE_BYTES / (1024 * 1024));
    }
}

void decideClassDataCache(const ClassDataCacheFacts* facts, ClassDataCacheDecision* decision) {
    char* reason = decision->reason;
    size_t size = sizeof decision->reason;
    reason[0] = '\0';
    decision->mechanism = chooseMechanism(facts);
    if (!facts->switchedOn) {
        snprintf(reason, size, "it is not switched on (%s=on)", CLASS_DATA_CACHE_SWITCH);
    } else if (facts->optionsManageSharing) {
        snprintf(reason, size, "the options manage class-data sharing themselves");
    } else if (facts->runtimeVersion <= 0) {
        snprintf(reason, size,
                 "the runtime's version cannot be read (no JAVA_VERSION in its release file)");
    } else if (decision->mechanism == CLASS_DATA_NONE) {
        snprintf(reason, size, "the runtime is older than Java 13");
    } else {
        findRuntimeObjection(facts, decision->mechanism, reason, size);
        if (reason[0] == '\0') {
            findStoreObjection(facts, reason, size);
        }
    }
    decision->on = reason[0] == '\0';
}
