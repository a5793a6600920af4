// launchline bundle: an application folder, or one executable, from a
// runtime or a Java version range, a launcher and the application's files.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "rules/rules.h"
#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/package.h"

// A file of this tool's own folder: where a release keeps the launchers
// and the adapter beside it. In a build tree (tools/launchline/ of it) the
// file is taken from where the tree builds it (buildPlace, under the
// tree) when the tool's folder does not hold it.
static std::string besideThisTool(const char* name, const char* buildPlace) {
    char* directory = nullptr;
    if (findOwnDirectory(&directory) != OWN_PATH_FOUND) {
        free(directory);
        return name;
    }
    std::string beside = std::string(directory) + name;
    std::string inTree = std::string(directory) + "../../" + buildPlace + name;
    free(directory);
    FILE* file = fopen(beside.c_str(), "rb");
    if (file == nullptr && (file = fopen(inTree.c_str(), "rb")) != nullptr)
        beside = inTree;
    if (file != nullptr)
        fclose(file);
    return beside;
}

// Training: --train "ARGS" (repeatable) and --train-input FILE. 1 when
// the word at *at was one of them (its value taken), 0 when it was not, -1
// when its value is missing.
static int takeTrainingOption(int argc, char** argv, int* at, std::vector<const char*>* runs,
                              BundleRequest* request) {
    const char* word = argv[*at];
    if (strcmp(word, "--train") != 0 && strcmp(word, "--train-input") != 0)
        return 0;
    const char* value = optionValue(argc, argv, at);
    if (value == nullptr)
        return -1;
    if (strcmp(word, "--train") == 0)
        runs->push_back(value);
    else
        request->trainingInput = value;
    return 1;
}

#define SINGLE_INSTANCE_FLAG "--single-instance"

// --single-instance, or with =user: one instance a user; =session: one a
// user's logon session. -1 for another value.
static int takeSingleInstance(const char* word, const char** mode) {
    const char* value = settingValue(word, SINGLE_INSTANCE_FLAG);
    bool bare = value == word + strlen(SINGLE_INSTANCE_FLAG);
    if (value != nullptr && (bare || strcmp(value, INSTANCE_PER_USER) == 0)) {
        *mode = INSTANCE_PER_USER;
        return 0;
    }
    *mode = INSTANCE_PER_SESSION;
    return value != nullptr && strcmp(value, INSTANCE_PER_SESSION) == 0 ? 0 : -1;
}

int runBundleCommand(int argc, char** argv) {
    BundleRequest request = {};
    request.cache = 1;
    request.exceptionBox = 1;
    request.codePage = "utf-8";
    std::vector<const char*> application, vmOptions, dataFolders, fixedArguments;
    const char *launcher = nullptr, *adapter = nullptr;
    int console = 0;
    std::vector<const char*> trainingRuns;
    for (int at = 0; at < argc; at++) {
        int training = takeTrainingOption(argc, argv, &at, &trainingRuns, &request);
        if (training != 0) {
            if (training < 0)
                return LAUNCHLINE_STATUS_USAGE;
            continue;
        }
        const char* word = argv[at];
        const char** value = strcmp(word, "--runtime") == 0         ? &request.runtime
                             : strcmp(word, "--main") == 0          ? &request.mainClass
                             : strcmp(word, "--name") == 0          ? &request.name
                             : strcmp(word, "--output") == 0        ? &request.output
                             : strcmp(word, "--launcher") == 0      ? &launcher
                             : strcmp(word, "--adapter") == 0       ? &adapter
                             : strcmp(word, "--icon") == 0          ? &request.icon
                             : strcmp(word, "--splash") == 0        ? &request.splash
                             : strcmp(word, "--code-page") == 0     ? &request.codePage
                             : strcmp(word, "--java-download") == 0 ? &request.javaDownload
                                                                    : nullptr;
        if (value != nullptr) {
            if ((*value = optionValue(argc, argv, &at)) == nullptr)
                return LAUNCHLINE_STATUS_USAGE;
            request.codePageGiven |= value == &request.codePage;
        } else if (strcmp(word, "--vm-option") == 0) {
            const char* option = optionValue(argc, argv, &at);
            if (option == nullptr)
                return LAUNCHLINE_STATUS_USAGE;
            vmOptions.push_back(option);
        } else if (strcmp(word, "--java-min") == 0 || strcmp(word, "--java-max") == 0) {
            const char* number = optionValue(argc, argv, &at);
            int* bound = strcmp(word, "--java-min") == 0 ? &request.javaMin : &request.javaMax;
            if (number == nullptr || parseFeatureVersion(number, bound) != 0)
                return LAUNCHLINE_STATUS_USAGE;
        } else if (strcmp(word, "--data") == 0 || strcmp(word, "--arg") == 0) {
            const char* text = optionValue(argc, argv, &at);
            if (text == nullptr)
                return LAUNCHLINE_STATUS_USAGE;
            (word[2] == 'd' ? dataFolders : fixedArguments).push_back(text);
        } else if (strcmp(word, "--console") == 0) {
            console = 1;
        } else if (strcmp(word, "--single-file") == 0) {
            request.singleFile = 1;
        } else if (strcmp(word, "--options-beside") == 0) {
            request.optionsBeside = 1;
        } else if (strcmp(word, "--no-cache") == 0) {
            request.cache = 0;
        } else if (strcmp(word, "--no-exception-box") == 0) {
            request.exceptionBox = 0;
        } else if (settingValue(word, SINGLE_INSTANCE_FLAG) != nullptr) {
            if (takeSingleInstance(word, &request.singleInstance) != 0)
                return LAUNCHLINE_STATUS_USAGE;
        } else if (strncmp(word, "--", 2) == 0) {
            return LAUNCHLINE_STATUS_USAGE;
        } else {
            application.push_back(word);
        }
    }
    if ((request.runtime == nullptr && request.javaMin == 0) || request.mainClass == nullptr ||
        request.name == nullptr || (request.optionsBeside && !request.singleFile))
        return LAUNCHLINE_STATUS_USAGE;
    // A console launcher shows no box: its options ask for none.
    if (console)
        request.exceptionBox = 0;
    // Defaults: the release's files beside this tool, the folder NAME here.
    std::string defaultLauncher = besideThisTool(defaultLauncherName(console).c_str(), "launcher/");
    std::string defaultAdapter = besideThisTool(PLATFORM_RUNTIME_LIBRARY_NAME, "adapter/");
    request.launcher = launcher != nullptr ? launcher : defaultLauncher.c_str();
    request.adapter = adapter != nullptr ? adapter : defaultAdapter.c_str();
    if (request.output == nullptr)
        request.output = request.name;
    request.application = application.data();
    request.applicationCount = (int)application.size();
    request.vmOptions = vmOptions.data();
    request.vmOptionCount = (int)vmOptions.size();
    request.dataFolders = dataFolders.data();
    request.dataFolderCount = (int)dataFolders.size();
    request.fixedArguments = fixedArguments.data();
    request.fixedArgumentCount = (int)fixedArguments.size();
    request.trainingRuns = trainingRuns.data();
    request.trainingRunCount = (int)trainingRuns.size();
    request.trainingConsole = console;
    if (writeBundle(&request) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    // The single file's writer names what it wrote, suffix and all.
    if (!request.singleFile)
        printf("%s: application folder written\n", request.output);
    return 0;
}
