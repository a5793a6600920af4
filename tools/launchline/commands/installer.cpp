// launchline installer: one .msi of a Windows folder written by bundle,
// or of its single file.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/package.h"

// A wrong argument, said by itself: the usage would bury it.
static int wrongArgument(const std::string& why) {
    // The message goes to stderr after the tool's and the command's name. The status returned
    // tells the caller that the error has been said, so callers pass it on and print nothing more.
    fprintf(stderr, "%s: installer: %s\n", LAUNCHLINE_TOOL_NAME, why.c_str());
    return LAUNCHLINE_STATUS_ARGUMENT_SAID;
}

// The option's text value, or null when word is no such option.
static const char** textOption(InstallerRequest* request, const char* word) {
    // The table is built anew on each call because its entries point into the request handed in.
    // For --name the caller gets the address of request->name and stores the value through it.
    struct Named {
        const char* word;
        const char** value;
    };
    const Named options[] = {
        {"--name", &request->name},
        {"--version", &request->version},
        {"--publisher", &request->publisher},
        {"--upgrade-code", &request->upgradeCode},
        {"--output", &request->output},
        {"--display-name", &request->displayName},
        {"--description", &request->description},
        {"--help-url", &request->helpUrl},
        {"--about-url", &request->aboutUrl},
        {"--license", &request->license},
    };
    // The whole word must match, so --name=App is no text option and ends up refused as an unknown
    // one.
    for (const Named& option : options)
        if (strcmp(word, option.word) == 0)
            return option.value;
    return nullptr;
}

// --content-type .EXT TYPE for an extension associated before it.
static int takeContentType(std::vector<InstallerAssociation>* associations, const char* extension,
                           const char* type) {
    // The first association with exactly this extension gets the type, so .TXT does not find .txt.
    // A second --content-type for the same extension replaces the first.
    for (InstallerAssociation& association : *associations)
        if (strcmp(association.extension, extension) == 0) {
            association.contentType = type;
            return 0;
        }
    return wrongArgument(std::string("--content-type names an extension no --associate before "
                                     "it gives: ") +
                         extension);
}

// The arguments into request and associations; 0, or the status.
static int takeArguments(int argc, char** argv, InstallerRequest* request,
                         std::vector<InstallerAssociation>* associations) {
    // Options with values move at past them themselves; the loop's own step then goes on to the
    // next word.
    for (int at = 0; at < argc; at++) {
        const char* word = argv[at];
        const char** value = textOption(request, word);
        // Found out before the branches so that one length check guards both reads of argv[at + 1]
        // and argv[at + 2]. With argc 5, a pair at 2 fits (2 + 2 = 4), while one at 3 is refused.
        int pair = strcmp(word, "--associate") == 0 || strcmp(word, "--content-type") == 0;
        if (value != nullptr) {
            // A repeated text option silently replaces the earlier value.
            if ((*value = optionValue(argc, argv, &at)) == nullptr)
                return wrongArgument(std::string(word) + " needs a value");
        } else if (pair && at + 2 >= argc) {
            // The letter after the two dashes tells the pair options apart: a for --associate, c
            // for --content-type.
            return wrongArgument(std::string(word) +
                                 (word[2] == 'a' ? " takes an extension and a description of its "
                                                   "file type: --associate .EXT DESCRIPTION"
                                                 : " takes an extension and its type: "
                                                   "--content-type .EXT TYPE/SUBTYPE"));
        } else if (strcmp(word, "--associate") == 0) {
            // The strings stay argv's own. The content type is null until a later --content-type
            // names this extension.
            associations->push_back({argv[at + 1], argv[at + 2], nullptr});
            at += 2;
        } else if (strcmp(word, "--content-type") == 0) {
            // The message is already printed on failure, so only the status is passed on.
            if (takeContentType(associations, argv[at + 1], argv[at + 2]) != 0)
                return LAUNCHLINE_STATUS_ARGUMENT_SAID;
            at += 2;
        } else if (strcmp(word, "--per-machine") == 0) {
            request->perMachine = 1;
        } else if (strcmp(word, "--desktop-shortcut") == 0) {
            request->desktopShortcut = 1;
        } else if (strcmp(word, "--associate-default") == 0) {
            request->associateDefault = 1;
        } else if (strcmp(word, "--choose-folder") == 0) {
            request->chooseFolder = 1;
        } else if (strcmp(word, "--choose-shortcut") == 0) {
            request->chooseShortcut = 1;
        } else if (strcmp(word, "--choose-menu-group") == 0) {
            request->chooseMenuGroup = 1;
        } else if (strncmp(word, "--", 2) == 0) {
            // This test comes after all known options, so it catches just the unknown ones. A word
            // with a single dash passes it and is taken as the folder or file.
            return wrongArgument(std::string("no such option: ") + word);
        } else if (request->folder != nullptr) {
            return wrongArgument(std::string("one folder or file makes a package; a second is "
                                             "given: ") +
                                 word);
        } else {
            request->folder = word;
        }
    }
    return 0;
}

// The options every package needs, each named when missing.
static int checkNeeded(const InstallerRequest* request) {
    // Called after all arguments are read, so their order does not matter.
    if (request->folder == nullptr)
        return wrongArgument("no folder or file is given to make the package of");
    // Only the first one missing is named, in the order name, version, publisher. An empty value
    // counts as given, since the test is for null.
    const char* missing = request->name == nullptr        ? "--name"
                          : request->version == nullptr   ? "--version"
                          : request->publisher == nullptr ? "--publisher"
                                                          : nullptr;
    if (missing != nullptr)
        return wrongArgument(std::string(missing) + " is needed");
    return 0;
}

int runInstallerCommand(int argc, char** argv) {
    // Zeroed so that an option not given reads as null or 0, which the checks for missing and
    // repeated arguments rely on.
    InstallerRequest request = {};
    std::vector<InstallerAssociation> associations;
    int status = takeArguments(argc, argv, &request, &associations);
    if (status == 0)
        status = checkNeeded(&request);
    if (status != 0)
        return status;
    // Must follow checkNeeded, since a string cannot be made from a null name or version. Name App
    // and version 1.2 give App-1.2.msi. The string lives to the end of the function because
    // request.output may point into it.
    std::string defaultOutput = std::string(request.name) + "-" + request.version + ".msi";
    if (request.output == nullptr)
        request.output = defaultOutput.c_str();
    // Taken once the vector is complete: adding another association could move its storage and
    // leave this pointer dangling.
    request.associations = associations.data();
    request.associationCount = (int)associations.size();
    if (writeInstaller(&request) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    printf("%s: installer written\n", request.output);
    return 0;
}
