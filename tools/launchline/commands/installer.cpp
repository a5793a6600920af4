// launchline installer: one .msi of a Windows folder written by bundle.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/package.h"

int runInstallerCommand(int argc, char** argv) {
    InstallerRequest request = {};
    std::vector<InstallerAssociation> associations;
    for (int at = 0; at < argc; at++) {
        const char* word = argv[at];
        const char** value = strcmp(word, "--name") == 0           ? &request.name
                             : strcmp(word, "--version") == 0      ? &request.version
                             : strcmp(word, "--publisher") == 0    ? &request.publisher
                             : strcmp(word, "--upgrade-code") == 0 ? &request.upgradeCode
                             : strcmp(word, "--output") == 0       ? &request.output
                             : strcmp(word, "--license") == 0      ? &request.license
                                                                   : nullptr;
        if (value != nullptr) {
            if ((*value = optionValue(argc, argv, &at)) == nullptr)
                return LAUNCHLINE_STATUS_USAGE;
        } else if (strcmp(word, "--associate") == 0) {
            if (at + 2 >= argc)
                return LAUNCHLINE_STATUS_USAGE;
            associations.push_back({argv[at + 1], argv[at + 2]});
            at += 2;
        } else if (strcmp(word, "--per-machine") == 0) {
            request.perMachine = 1;
        } else if (strcmp(word, "--desktop-shortcut") == 0) {
            request.desktopShortcut = 1;
        } else if (strcmp(word, "--choose-folder") == 0) {
            request.chooseFolder = 1;
        } else if (strcmp(word, "--choose-shortcut") == 0) {
            request.chooseShortcut = 1;
        } else if (strncmp(word, "--", 2) == 0 || request.folder != nullptr) {
            return LAUNCHLINE_STATUS_USAGE;
        } else {
            request.folder = word;
        }
    }
    if (request.folder == nullptr || request.name == nullptr || request.version == nullptr ||
        request.publisher == nullptr)
        return LAUNCHLINE_STATUS_USAGE;
    std::string defaultOutput = std::string(request.name) + "-" + request.version + ".msi";
    if (request.output == nullptr)
        request.output = defaultOutput.c_str();
    request.associations = associations.data();
    request.associationCount = (int)associations.size();
    if (writeInstaller(&request) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    printf("%s: installer written\n", request.output);
    return 0;
}
