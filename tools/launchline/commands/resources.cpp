// launchline resources: the icon and the version information of a built
// executable.
#include <stdlib.h>
#include <string.h>

#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

// The text options, each stored as one version string.
struct TextOption {
    const char* option;
    VersionString string;
};

// Each entry's version string is the index of its slot in the request's texts, so a new text
// option needs just a row here.
static const TextOption textOptions[] = {
    {"--company", VERSION_COMPANY_NAME},
    {"--description", VERSION_FILE_DESCRIPTION},
    {"--internal-name", VERSION_INTERNAL_NAME},
    {"--copyright", VERSION_LEGAL_COPYRIGHT},
    {"--original-filename", VERSION_ORIGINAL_FILENAME},
    {"--product-name", VERSION_PRODUCT_NAME},
};

// Stores an option's value; a second one of the same kind is wrong.
static int takeValue(const char** slot, const char* option, const char* value) {
    // A filled slot marks a repeat, which works because parseRequest zeroes the request first.
    if (*slot != nullptr)
        return resourcesUsageError("given twice: ", option);
    *slot = value;
    return 0;
}

// Returns the slot's address rather than its content: parseRequest stores through it and also
// compares it to tell which kind of option was given.
static const char** slotOf(ResourceRequest* request, const char* option) {
    if (strcmp(option, "--icon") == 0)
        return &request->iconPath;
    if (strcmp(option, "--file-version") == 0)
        return &request->fileVersion;
    if (strcmp(option, "--product-version") == 0)
        return &request->productVersion;
    if (strcmp(option, "--code-page") == 0)
        return &request->codePageName;
    for (const TextOption& text : textOptions)
        if (strcmp(option, text.option) == 0)
            return &request->texts[text.string];
    return nullptr;
}

static int parseRequest(int argc, char** argv, ResourceRequest* request) {
    memset(request, 0, sizeof *request);
    if (argc < 1)
        return resourcesUsageError("no file given", "");
    request->path = argv[0];
    // After the file, options and values come in pairs. With argc 4, as in app.exe --icon a.ico
    // --company, the option at 3 has no value and is refused.
    for (int at = 1; at < argc; at += 2) {
        const char** slot = slotOf(request, argv[at]);
        if (slot == nullptr)
            return resourcesUsageError("unknown option: ", argv[at]);
        if (at + 1 >= argc)
            return resourcesUsageError("no value after ", argv[at]);
        int status = takeValue(slot, argv[at], argv[at + 1]);
        if (status != 0)
            return status;
        // Every slot but the icon's and the code page's belongs to the version information. Once
        // set, the flag stays set whatever options follow.
        request->wantsVersion |= slot != &request->iconPath && slot != &request->codePageName;
    }
    // The name is kept beside the parsed value because the final report prints it.
    if (request->codePageName != nullptr &&
        parseManifestCodePage(request->codePageName, &request->codePage) != 0)
        return resourcesUsageError("the code page is utf-8 or ansi: ", request->codePageName);
    // A file with no option is a usage error, so the file is not opened or rewritten for nothing.
    if (request->iconPath == nullptr && !request->wantsVersion &&
        request->codePage == CODE_PAGE_KEPT)
        return resourcesUsageError("nothing to set: give --icon, --code-page or a version option",
                                   "");
    return 0;
}

// The request borrows argv's strings. A parse error returns before the file is touched.
int runResourcesCommand(int argc, char** argv) {
    ResourceRequest request;
    int status = parseRequest(argc, argv, &request);
    if (status != 0)
        return status;
    return setFileResources(&request);
}
