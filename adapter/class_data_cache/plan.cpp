// A launch's cache, planned: the facts gathered step by step (the cache's
// folder is looked at only once the runtime and the options allow a
// cache), the policy asked at each step, and the options that use or make
// the cache put in front of the launch's own.
#include "adapter/class_data_cache/cache_plan.h"

#include <stdlib.h>
#include <string.h>

#include "adapter/launch_trace/launch_trace.h"

// A path the code page loses would key the cache on another program's.
static char* ownPathInCodePage(void) {
    char* path = nullptr;
    if (getOwnPath(&path) != OWN_PATH_FOUND) {
        free(path);
        return nullptr;
    }
    return path;
}

static bool cacheAllowed(const ClassDataCacheFacts* facts) {
    ClassDataCacheDecision decision;
    decideClassDataCache(facts, &decision);
    return decision.on;
}

// What the runtime, the class path and the options say, and the class
// path's stamps (*stamps); -1 when out of memory.
static int gatherLaunchFacts(const char* home, const char* vmLibraryPath,
                             const VmOptionList* options, RuntimeFacts* runtime,
                             ClassDataCacheFacts* facts, char** stamps) {
    const char* classPath = findClassPathOption(options);
    ClassPathFolders folders = {nullptr, false, stamps};
    if (findClassPathFolders(classPath != nullptr ? classPath : "", PLATFORM_LIST_SEPARATOR,
                             &folders) != 0) {
        return -1;
    }
    facts->classFolder = folders.firstFilledDirectory;
    facts->classFolderBeforeJar = folders.beforeLastFile;
    facts->hasAgentOption = hasAgentOption(options);
    int version = 0;
    if (findRelease(home, vmLibraryPath, runtime) != 0 ||
        parseReleaseVersion(runtime->releaseText, &version) != 0) {
        return 0;
    }
    facts->runtimeVersion = version;
    facts->hasBaseArchive = hasBaseArchive(runtime->vmLibrary);
    return 0;
}

static char* findJavaProgram(const RuntimeFacts* runtime) {
    char* program = joinPath(runtime->releaseHome, "bin/java" PLATFORM_PROGRAM_SUFFIX);
    FileStatus info;
    if (program != nullptr && (statLaunchPath(program, &info) != 0 || !info.isRegular)) {
        free(program);
        return nullptr;
    }
    return program;
}

static int planTraining(CachePlan* plan, const VmOptionList* options, ClassDataCacheFacts* facts) {
    facts->trainingStart = true;
    char* folder = pathFromLaunch(plan->directory);
    facts->freeBytes = folder != nullptr ? freeDiskSpace(folder) : -1;
    free(folder);
    if (plan->mechanism == CLASS_DATA_AOT_CACHE) {
        plan->writtenFile = temporaryPath(plan, "aotconf");
        plan->assembledFile = temporaryPath(plan, "aot");
        if (plan->writtenFile == nullptr || plan->assembledFile == nullptr ||
            !cacheAllowed(facts) || !canCreateAt(plan->writtenFile)) {
            return -1;
        }
        return prepareAssembly(plan, options);
    }
    plan->writtenFile = temporaryPath(plan, "jsa");
    return plan->writtenFile != nullptr && cacheAllowed(facts) && canCreateAt(plan->writtenFile)
               ? 0
               : -1;
}

// The key and the cache of it, once the folder is known: what is stale is
// sorted out, and a cache another start is still writing is left to it.
static int findOrTrain(CachePlan* plan, const CacheInputs* inputs, const VmOptionList* options,
                       ClassDataCacheFacts* facts) {
    plan->key = hashText(hashCacheInputs(inputs), cacheExtension(plan->mechanism));
    tidyCacheDirectory(plan, inputs->executable);
    bool beingMade = false;
    plan->cacheFile = findCacheFile(plan, &beingMade);
    facts->anotherStartTraining = plan->cacheFile == nullptr && beingMade;
    if (!cacheAllowed(facts)) {
        return -1;
    }
    return plan->cacheFile != nullptr ? 0 : planTraining(plan, options, facts);
}

// Only called with the switch on and no sharing option of the launch's,
// which the facts' defaults say.
static int planCache(const char* home, const char* vmLibraryPath, const char* owner,
                     const VmOptionList* options, CachePlan* plan) {
    ClassDataCacheFacts facts;
    startClassDataCacheFacts(&facts);
    RuntimeFacts runtime = {nullptr, nullptr, nullptr, {0, 0, 0, 0, 0}};
    char* stamps = nullptr;
    if (gatherLaunchFacts(home, vmLibraryPath, options, &runtime, &facts, &stamps) != 0) {
        return -1;
    }
    if (facts.runtimeVersion > 0) {
        plan->javaProgram = findJavaProgram(&runtime);
        facts.hasJavaProgram = plan->javaProgram != nullptr;
    }
    ClassDataCacheDecision decision;
    decideClassDataCache(&facts, &decision);
    if (!decision.on) {
        return -1;
    }
    plan->mechanism = decision.mechanism;
    char* executable = owner != nullptr ? strdup(owner) : ownPathInCodePage();
    plan->directory = openCacheDirectory(&facts);
    plan->namePrefix = executable != nullptr ? cacheNamePrefix(executable) : nullptr;
    if (stamps == nullptr || plan->directory == nullptr || plan->namePrefix == nullptr ||
        !cacheAllowed(&facts)) {
        return -1;
    }
    CacheInputs inputs = {executable,
                          home,
                          runtime.releaseText,
                          runtime.vmLibrary,
                          runtime.vmInfo.size,
                          runtime.vmInfo.modifiedSeconds,
                          stamps,
                          options};
    // What a shipped cache does not cover, the user's own cache does.
    if (plan->mechanism == CLASS_DATA_AOT_CACHE && useShippedCache(plan, &inputs)) {
        return 0;
    }
    return findOrTrain(plan, &inputs, options, &facts);
}

int applyClassDataCache(const char* home, const char* vmLibraryPath, const char* owner,
                        VmOptionList* options) {
    bool on = false;
    takeCacheSwitch(options, &on);
    CachePlan plan;
    memset(&plan, 0, sizeof plan);
    if (!on || hasSharingOption(options) ||
        planCache(home, vmLibraryPath, owner, options, &plan) != 0) {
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
        finishTrainingAtExit(&plan);
    }
    return 0;
}
