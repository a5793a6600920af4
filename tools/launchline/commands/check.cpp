// launchline check: what the launcher would do with a line, given as text
// or stored in a file, in the launcher's own words.
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "cmdline/cmdline.h"
#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/package/package.h"

// A line using %~dp0 in a launcher whose folder holds ';' would have its
// class path split there.
static int refuseSplitOwnDirectory(const char* path, const char* line) {
    if (strstr(line, OWN_DIRECTORY_WORD) == NULL)
        return 0;
    std::error_code error;
    std::string folder = std::filesystem::absolute(path, error).parent_path().string();
    if (error || folder.find(';') == std::string::npos)
        return 0;
    fprintf(stderr,
            "%s: %s: the launcher's folder holds the class path separator ';', which would "
            "split the class path at %s\n",
            LAUNCHLINE_TOOL_NAME, path, OWN_DIRECTORY_WORD);
    return -1;
}

static int checkStoredLine(const char* path) {
    FileBytes file;
    unsigned char* field = NULL;
    if (readLauncher(path, &file, &field) != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    if (!isWellFormedField(field)) {
        refuseFile(path, "the embedded command line is not a terminated, zero-padded text");
        return LAUNCHLINE_STATUS_REFUSED;
    }
    int result = explainLine((const char*)field, stdout) == 0 ? 0 : LAUNCHLINE_STATUS_REFUSED;
    if (result == 0 && refuseSplitOwnDirectory(path, (const char*)field) != 0)
        result = LAUNCHLINE_STATUS_REFUSED;
    if (result == 0)
        noteStoredCacheOff(path, (const char*)field);
    releaseFileBytes(&file);
    return result;
}

int runCheckCommand(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[0], "--file") == 0) {
        int status = checkStoredLine(argv[1]);
        int single = status == 0 ? explainSingleFile(argv[1], stdout) : 0;
        if (single < 0)
            return LAUNCHLINE_STATUS_REFUSED;
        if (status == 0 && single == 0)
            explainRuntimeFinding(argv[1], stdout);
        return status;
    }
    LineText line;
    int taken = takeLine(argc, argv, &line);
    if (taken != LINE_TAKEN)
        return statusOfTaking(taken);
    return explainLine(line.text, stdout) == 0 ? 0 : LAUNCHLINE_STATUS_REFUSED;
}
