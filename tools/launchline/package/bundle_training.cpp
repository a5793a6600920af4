// launchline bundle --train: the application is run in the folder just
// made, as a user starts it (its launcher, the arguments split as the
// line's words are, no shell), each run with a time limit, and the
// class-data cache the first run makes is shipped beside the launcher, so
// that the first start on any machine maps it. The runs use a cache folder
// of their own, so the user's is left alone.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adapter/class_data_cache/class_data_cache.h"
#include "adapter/launch_trace/launch_trace.h"
#include "cmdline/cmdline.h"
#include "os/os.h"
#include "tools/launchline/package/bundle_parts.h"

namespace fs = std::filesystem;

// Each run, and the wait for the cache it leaves, ends by this limit.
#define TRAINING_SECONDS 600
// The first release whose cache stays valid when the folder is moved,
// copied or installed (new paths, new file times): the archive of 13 to 24
// is refused then ("shared class paths mismatch").
#define SHIPPABLE_CACHE_RELEASE 25

static const char* systemOfTarget(const BundleTarget* target) {
    return target->system == RUNTIME_SYSTEM_WINDOWS ? "Windows" : "Linux";
}

int checkTrainingRequest(const BundleRequest* request, const BundleTarget* target) {
    if (request->trainingRunCount == 0)
        return request->trainingInput != nullptr
                   ? refuseBundle("--train-input is the input of a --train run; give --train", "")
                   : 0;
    if (request->singleFile)
        return refuseBundle("--train is for a folder, not a single file", "");
    if (request->runtime == nullptr)
        return refuseBundle("--train needs the runtime in the folder (--runtime)", "");
    if (!request->cache)
        return refuseBundle("--train makes the class-data cache, which --no-cache turns off", "");
    // The process service a run needs is there on Linux only.
    if (ownSystem() == OS_SYSTEM_WINDOWS)
        return refuseBundle("--train runs the application, which launchline does on Linux only",
                            "");
    if (target->system == RUNTIME_SYSTEM_WINDOWS)
        return refuseBundle("--train runs the application, so the launcher must be one for this "
                            "system; this one is for",
                            systemOfTarget(target));
    std::error_code error;
    if (request->trainingInput != nullptr && !fs::is_regular_file(request->trainingInput, error))
        return refuseBundle("no such training input file", request->trainingInput);
    std::string why = whyBundleCacheStaysOff(request, target);
    if (!why.empty())
        return refuseBundle("--train makes no cache here, as the class-data cache will stay off",
                            why);
    return 0;
}

// The run's words, split as the line splits its own.
static std::vector<std::string> splitTrainingWords(const char* text) {
    int count = 0;
    char** entries = nullptr;
    splitCommandLine(text, &count, &entries);
    std::vector<std::string> words;
    for (int index = 0; index < count; index++) {
        words.push_back(entries[index]);
        free(entries[index]);
    }
    free(entries);
    return words;
}

static std::string runFailure(int status, int timedOut, const char* why) {
    if (timedOut)
        return "it did not end within " + std::to_string(TRAINING_SECONDS) + " seconds";
    if (status < 0)
        return std::string("it could not be run: ") + why;
    return "it ended with status " + std::to_string(status);
}

// One run of the launcher; its cache folder and trace are in place.
static int runTraining(const fs::path& launcher, const char* words, const BundleRequest* request,
                       const std::vector<std::string>& environment) {
    std::vector<std::string> split = splitTrainingWords(words);
    std::string name = launcher.filename().string();
    std::vector<const char*> arguments = {name.c_str()};
    for (const std::string& word : split)
        arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    std::vector<const char*> settings;
    for (const std::string& setting : environment)
        settings.push_back(setting.c_str());
    settings.push_back(nullptr);
    std::string program = launcher.string();
    LimitedRun run = {program.c_str(), arguments.data(), settings.data(), request->trainingInput,
                      TRAINING_SECONDS};
    int timedOut = 0;
    const char* why = "";
    int status = runWithTimeLimit(&run, &timedOut, &why);
    bool completed = status == 0 || (status == 1 && !request->trainingConsole);
    if (completed && !timedOut)
        return 0;
    return refuseBundle("the training run failed, so no folder is written",
                        std::string("--train \"") + words +
                            "\": " + runFailure(status, timedOut, why));
}

// The finished cache in the training's own cache folder once nothing is
// being made there any more (the assembly of the cache goes on after the
// run), or empty at the time limit.
static fs::path waitForCache(const fs::path& folder) {
    double deadline = monotonicMilliseconds() + TRAINING_SECONDS * 1000.0;
    while (monotonicMilliseconds() < deadline) {
        std::error_code error;
        fs::path found;
        bool making = false;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            std::string extension = entry.path().extension().string();
            making = making || extension == ".tmp";
            if (extension == ".aot")
                found = entry.path();
        }
        if (!making)
            return found;
        pauseMilliseconds(50);
    }
    return fs::path();
}

// The key the adapter traced for the shipped cache, as 16 hex digits.
static std::string tracedShippedKey(const fs::path& trace) {
    FILE* file = fopen(trace.string().c_str(), "rb");
    std::string key;
    char line[4096];
    while (file != nullptr && fgets(line, sizeof line, file) != nullptr) {
        const char* found = strstr(line, SHIPPED_KEY_TRACE);
        if (found != nullptr && strlen(found) >= strlen(SHIPPED_KEY_TRACE) + 16)
            key = std::string(found + strlen(SHIPPED_KEY_TRACE), 16);
    }
    if (file != nullptr)
        fclose(file);
    return key;
}

// Copies the cache of the first run beside the launcher under the name the
// adapter looks for.
static int shipCache(const fs::path& bin, const std::string& launcherName,
                     const fs::path& training) {
    fs::path cache = waitForCache(training / CLASS_DATA_CACHE_FOLDER);
    std::string key = tracedShippedKey(training / "trace");
    std::error_code error;
    if (cache.empty() || key.size() != 16)
        return refuseBundle("the training run made no class-data cache to ship", "");
    char* prefix = shippedCachePrefix(launcherName.c_str());
    if (prefix == nullptr)
        return refuseBundle("out of memory", "");
    std::string name =
        std::string(prefix) + key + "-" + std::to_string(fs::file_size(cache, error)) + ".aot";
    free(prefix);
    if (error || !fs::copy_file(cache, bin / name, error))
        return refuseBundle("cannot ship the class-data cache", "bin/" + name);
    printf("%s: bundle: the class-data cache of the training run is shipped as bin/%s; the first "
           "start uses it wherever the folder is put\n",
           LAUNCHLINE_TOOL_NAME, name.c_str());
    return 0;
}

static int trainInFolder(const BundleRequest* request, const fs::path& launcher,
                         const fs::path& training) {
    std::vector<std::string> environment = {"XDG_CACHE_HOME=" + training.string(),
                                            std::string(LAUNCH_TRACE_VARIABLE) + "=" +
                                                (training / "trace").string()};
    if (runTraining(launcher, request->trainingRuns[0], request, environment) != 0 ||
        shipCache(launcher.parent_path(), launcher.filename().string(), training) != 0)
        return -1;
    // The later runs start with the shipped cache in place.
    for (int index = 1; index < request->trainingRunCount; index++)
        if (runTraining(launcher, request->trainingRuns[index], request, environment) != 0)
            return -1;
    return 0;
}

int trainBundledFolder(const BundleRequest* request, const BundleTarget* target,
                       const fs::path& made) {
    if (request->trainingRunCount == 0)
        return 0;
    if (releaseVersionOf(request->runtime) < SHIPPABLE_CACHE_RELEASE) {
        printf("%s: bundle: note: no class-data cache is shipped: the archive of a runtime before "
               "Java %d is refused once the folder is moved, copied or installed, so the first "
               "start on each machine makes the user's own\n",
               LAUNCHLINE_TOOL_NAME, SHIPPABLE_CACHE_RELEASE);
        return 0;
    }
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "launchline-train-XXXXXX").string();
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    const char* why = "";
    if (error || makeUniqueFolder(folder.data(), &why) != 0)
        return refuseBundle("cannot make a folder for the training run",
                            error ? error.message() : why);
    fs::path training = folder.data();
    fs::path launcher = made / "bin" / (std::string(request->name) + target->launcherSuffix);
    int result = trainInFolder(request, launcher, training);
    fs::remove_all(training, error);
    return result;
}
