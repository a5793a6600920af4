// The options of a launch as the cache reads and changes them: the switch,
// the options that manage sharing themselves, the options each mechanism
// puts in front of the launch's own, and those its assembly run takes.
#include "adapter/class_data_cache/cache_plan.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/vm_hooks/vm_hooks.h"

static void removeVmOption(VmOptionList* options, int index) {
    free(options->items[index].optionString);
    memmove(&options->items[index], &options->items[index + 1],
            sizeof(JavaVMOption) * (options->count - index - 1));
    options->count--;
}

void takeCacheSwitch(VmOptionList* options, bool* on) {
    *on = false;
    for (int index = 0; index < options->count;) {
        const char* text = options->items[index].optionString;
        if (settingValue(text, CLASS_DATA_CACHE_SWITCH) == nullptr) {
            index++;
            continue;
        }
        *on = isSwitchedOn(text, CLASS_DATA_CACHE_SWITCH) != 0;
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

bool hasAgentOption(const VmOptionList* options) {
    for (int index = 0; index < options->count; index++) {
        const char* text = options->items[index].optionString;
        if (startsWith(text, "-javaagent:") || startsWith(text, "-agentlib:") ||
            startsWith(text, "-agentpath:")) {
            return true;
        }
    }
    return false;
}

static int addPrefixed(VmOptionList* list, const char* prefix, const char* path) {
    size_t length = strlen(prefix);
    char* option = (char*)(malloc(length + strlen(path) + 1));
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

int addUseOptions(const CachePlan* plan, VmOptionList* list) {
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
    char* line = (char*)(malloc(sizeof said + strlen(plan->writtenFile)));
    if (line != nullptr) {
        sprintf(line, "%s%s", said, plan->writtenFile);
        hideVmLine(line);
        free(line);
    }
}

int addTrainingOptions(const CachePlan* plan, VmOptionList* list) {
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
int prependVmOptions(VmOptionList* list, VmOptionList* front) {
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
int prepareAssembly(CachePlan* plan, const VmOptionList* options) {
    static const char* const fixed[] = {"-XX:AOTMode=create", "-Xlog:cds*=off,aot*=off"};
    size_t fixedCount = sizeof fixed / sizeof fixed[0];
    const char** arguments = (const char**)(calloc(options->count + fixedCount + 4, sizeof(char*)));
    char* configuration = (char*)(malloc(strlen(plan->writtenFile) + 32));
    char* cache = (char*)(malloc(strlen(plan->assembledFile) + 32));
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
