// launchline: shows, checks and sets the command line embedded in a built
// launcher.
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#ifdef _WIN32
#include "os/os.h"
#endif
#include "common/common.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/package/package.h"

#define STATUS_REFUSED LAUNCHLINE_STATUS_REFUSED
#define STATUS_USAGE LAUNCHLINE_STATUS_USAGE

static const char usage[] =
    "usage: " LAUNCHLINE_TOOL_NAME " show FILE\n"
    "       " LAUNCHLINE_TOOL_NAME " check [--] LINE | --file FILE | --from-file TEXT\n"
    "       " LAUNCHLINE_TOOL_NAME " set [--force] FILE [--] LINE | FILE --from-file TEXT\n"
    "       " LAUNCHLINE_TOOL_NAME " bundle (--runtime DIR | --java-min N [--java-max N])\n"
    "              --main CLASS --name NAME [--output DIR]\n"
    "              [--console] [--launcher FILE] [--adapter FILE] [--vm-option OPTION]...\n"
    "              [--no-cache] [--no-exception-box] [--code-page utf-8|ansi] [--icon ICO]\n"
    "              [--data DIR]... [--arg TEXT]... [--single-file] APP...\n"
    "       " LAUNCHLINE_TOOL_NAME
    " installer FOLDER --name NAME --version X.Y.Z --publisher TEXT\n"
    "              [--upgrade-code GUID] [--per-machine] [--associate .EXT DESCRIPTION]...\n"
    "              [--desktop-shortcut] [--output FILE.msi]\n"
    "       " LAUNCHLINE_TOOL_NAME " resources FILE [--icon ICO] [--file-version N.N.N.N]\n"
    "           [--product-version N.N.N.N] [--product-name TEXT] [--description TEXT]\n"
    "           [--company TEXT] [--copyright TEXT] [--original-filename TEXT]\n"
    "           [--internal-name TEXT] [--code-page utf-8|ansi]\n"
    "FILE is a built launcher; TEXT is a file holding the line (one trailing line end\n"
    "is dropped). set refuses a line that check rejects unless --force is given.\n"
    "resources sets the icon and the version information of a Windows executable, and\n"
    "with --code-page whether its process code page is UTF-8 or the system's ANSI one.\n"
    "bundle writes a folder that runs from anywhere: the runtime DIR, bin/NAME (the\n"
    "launcher beside this tool, stamped to run CLASS from the APP jars or class\n"
    "folders with the user's arguments), the adapter and NAME's options file; with\n"
    "--java-min instead of a runtime, the folder holds none and the adapter looks for\n"
    "an installed Java of that feature version or later (up to --java-max). With\n"
    "--single-file (and --java-min) it writes one executable instead, --output FILE\n"
    "(NAME by default; .exe added for a Windows launcher), that carries the adapter,\n"
    "the options and the APP files (class folders as jars) and the data folders.\n"
    "installer makes one .msi (with wixl) of a Windows folder written by bundle.\n"
    "Status: 0 done, 1 refused or rejected, 2 wrong arguments.\n";

static int printUsage(void) {
    fputs(usage, stderr);
    return STATUS_USAGE;
}

// A line with its length: one read from a file may hold a NUL.
struct LineText {
    char* text;
    size_t length;
};

// Reads the line a text file holds, without the one line end an editor adds.
static int readLineFile(const char* path, LineText* line) {
    FileBytes file;
    if (readWholeFile(path, &file) != 0)
        return -1;
    size_t length = file.size;
    if (length > 0 && file.data[length - 1] == '\n')
        length--;
    if (length > 0 && file.data[length - 1] == '\r')
        length--;
    file.data[length] = '\0';
    line->text = (char*)file.data;
    line->length = length;
    return 0;
}

// Reads a built launcher and the text of its field.
static int readLauncher(const char* path, FileBytes* file, unsigned char** field) {
    if (readWholeFile(path, file) != 0)
        return -1;
    if (findOnlyField(path, file, field) != 0) {
        releaseFileBytes(file);
        return -1;
    }
    return 0;
}

static int showLine(const char* path) {
    FileBytes file;
    unsigned char* field = NULL;
    if (readLauncher(path, &file, &field) != 0)
        return STATUS_REFUSED;
    if (memchr(field, '\0', EMBEDDED_COMMAND_LINE_SIZE) == NULL) {
        refuseFile(path, "the embedded command line has no terminator");
        return STATUS_REFUSED;
    }
    if (!isWellFormedField(field))
        refuseFile(path, "warning: bytes other than zero follow the embedded command line");
    printf("%s\n", (const char*)field);
    return 0;
}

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
        return STATUS_REFUSED;
    if (!isWellFormedField(field)) {
        refuseFile(path, "the embedded command line is not a terminated, zero-padded text");
        return STATUS_REFUSED;
    }
    int result = explainLine((const char*)field, stdout) == 0 ? 0 : STATUS_REFUSED;
    if (result == 0 && refuseSplitOwnDirectory(path, (const char*)field) != 0)
        result = STATUS_REFUSED;
    if (result == 0)
        noteStoredCacheOff(path, (const char*)field);
    releaseFileBytes(&file);
    return result;
}

#define LINE_TAKEN 0
#define LINE_REFUSED -1
#define LINE_USAGE -2

// The line from the last arguments: LINE, -- LINE or --from-file TEXT. A
// line that cannot be stored in the field is refused here.
static int takeLine(int argc, char** argv, LineText* line) {
    if (argc == 1 && strcmp(argv[0], "--from-file") != 0 && strcmp(argv[0], "--") != 0)
        *line = {argv[0], strlen(argv[0])};
    else if (argc == 2 && strcmp(argv[0], "--") == 0)
        *line = {argv[1], strlen(argv[1])};
    else if (argc == 2 && strcmp(argv[0], "--from-file") == 0) {
        if (readLineFile(argv[1], line) != 0)
            return LINE_REFUSED;
    } else
        return LINE_USAGE;
    LineProblem problem = checkLineFits(line->text, line->length);
    if (problem != LINE_FITS) {
        fprintf(stderr, "%s: %s\n", LAUNCHLINE_TOOL_NAME, describeLineProblem(problem));
        return LINE_REFUSED;
    }
    return LINE_TAKEN;
}

static int statusOfTaking(int taken) {
    return taken == LINE_USAGE ? printUsage() : STATUS_REFUSED;
}

static int checkLine(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[0], "--file") == 0) {
        int status = checkStoredLine(argv[1]);
        int single = status == 0 ? explainSingleFile(argv[1], stdout) : 0;
        if (single < 0)
            return STATUS_REFUSED;
        if (status == 0 && single == 0)
            explainRuntimeFinding(argv[1], stdout);
        return status;
    }
    LineText line;
    int taken = takeLine(argc, argv, &line);
    if (taken != LINE_TAKEN)
        return statusOfTaking(taken);
    return explainLine(line.text, stdout) == 0 ? 0 : STATUS_REFUSED;
}

static void warnOfSignature(const char* path, const FileBytes* file) {
    if (hasPeCertificateTable(file->data, file->size))
        fprintf(stderr,
                "%s: %s: warning: this Windows executable carries a signature; the new command "
                "line invalidates it, so sign the file again\n",
                LAUNCHLINE_TOOL_NAME, path);
}

static int setLine(int argc, char** argv) {
    int force = argc > 0 && strcmp(argv[0], "--force") == 0;
    if (argc - force < 2)
        return printUsage();
    const char* path = argv[force];
    LineText line;
    int taken = takeLine(argc - force - 1, argv + force + 1, &line);
    if (taken != LINE_TAKEN)
        return statusOfTaking(taken);
    if (!force && explainLine(line.text, NULL) != 0) {
        refuseFile(path, "not changed: the launcher would not start a class with this line; use "
                         "--force to store it anyway");
        return STATUS_REFUSED;
    }
    FileLock lock;
    if (lockFileForChange(path, &lock) != 0)
        return STATUS_REFUSED;
    FileBytes file;
    if (readWholeFile(path, &file) != 0) {
        unlockFile(&lock);
        return STATUS_REFUSED;
    }
    int result = stampImage(path, &file, line.text, line.length, force);
    if (result == 0)
        result = replaceFileAtomically(path, file.data, file.size);
    unlockFile(&lock);
    if (result == 0)
        warnOfSignature(path, &file);
    releaseFileBytes(&file);
    if (result != 0)
        return STATUS_REFUSED;
    printf("%s: embedded command line set (%zu bytes)\n", path, line.length);
    return 0;
}

// A file of this tool's own folder: where a release keeps the launchers
// and the adapter beside it. In a build tree (tools/launchline/ of it) the
// file is taken from where the tree builds it (buildPlace, under the
// tree) when the tool's folder does not hold it.
static std::string besideThisTool(const char* name, const char* buildPlace) {
    char* directory = NULL;
    if (findOwnDirectory(&directory) != OWN_PATH_FOUND) {
        free(directory);
        return name;
    }
    std::string beside = std::string(directory) + name;
    std::string inTree = std::string(directory) + "../../" + buildPlace + name;
    free(directory);
    FILE* file = fopen(beside.c_str(), "rb");
    if (file == NULL && (file = fopen(inTree.c_str(), "rb")) != NULL)
        beside = inTree;
    if (file != NULL)
        fclose(file);
    return beside;
}

// The next argument as an option's value; null (after the usage) when
// there is none.
static const char* optionValue(int argc, char** argv, int* at) {
    if (*at + 1 >= argc)
        return NULL;
    return argv[++*at];
}

// A Java feature version: 1 to 999, digits only.
static int parseFeatureVersion(const char* text, int* version) {
    char* end = NULL;
    long value = strtol(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || value < 1 || value > 999)
        return -1;
    *version = (int)value;
    return 0;
}

static int bundle(int argc, char** argv) {
    BundleRequest request = {};
    request.cache = 1;
    request.exceptionBox = 1;
    request.codePage = "utf-8";
    std::vector<const char*> application, vmOptions, dataFolders, fixedArguments;
    const char *launcher = NULL, *adapter = NULL;
    int console = 0;
    for (int at = 0; at < argc; at++) {
        const char* word = argv[at];
        const char** value = strcmp(word, "--runtime") == 0     ? &request.runtime
                             : strcmp(word, "--main") == 0      ? &request.mainClass
                             : strcmp(word, "--name") == 0      ? &request.name
                             : strcmp(word, "--output") == 0    ? &request.output
                             : strcmp(word, "--launcher") == 0  ? &launcher
                             : strcmp(word, "--adapter") == 0   ? &adapter
                             : strcmp(word, "--icon") == 0      ? &request.icon
                             : strcmp(word, "--code-page") == 0 ? &request.codePage
                                                                : NULL;
        if (value != NULL) {
            if ((*value = optionValue(argc, argv, &at)) == NULL)
                return printUsage();
            request.codePageGiven |= value == &request.codePage;
        } else if (strcmp(word, "--vm-option") == 0) {
            const char* option = optionValue(argc, argv, &at);
            if (option == NULL)
                return printUsage();
            vmOptions.push_back(option);
        } else if (strcmp(word, "--java-min") == 0 || strcmp(word, "--java-max") == 0) {
            const char* number = optionValue(argc, argv, &at);
            int* bound = strcmp(word, "--java-min") == 0 ? &request.javaMin : &request.javaMax;
            if (number == NULL || parseFeatureVersion(number, bound) != 0)
                return printUsage();
        } else if (strcmp(word, "--data") == 0 || strcmp(word, "--arg") == 0) {
            const char* text = optionValue(argc, argv, &at);
            if (text == NULL)
                return printUsage();
            (word[2] == 'd' ? dataFolders : fixedArguments).push_back(text);
        } else if (strcmp(word, "--console") == 0) {
            console = 1;
        } else if (strcmp(word, "--single-file") == 0) {
            request.singleFile = 1;
        } else if (strcmp(word, "--no-cache") == 0) {
            request.cache = 0;
        } else if (strcmp(word, "--no-exception-box") == 0) {
            request.exceptionBox = 0;
        } else if (strncmp(word, "--", 2) == 0) {
            return printUsage();
        } else {
            application.push_back(word);
        }
    }
    if ((request.runtime == NULL && request.javaMin == 0) || request.mainClass == NULL ||
        request.name == NULL)
        return printUsage();
    // Defaults: the release's files beside this tool, the folder NAME here.
    std::string defaultLauncher =
        besideThisTool(console ? BUNDLE_CONSOLE_LAUNCHER_NAME : BUNDLE_LAUNCHER_NAME, "launcher/");
    std::string defaultAdapter = besideThisTool(PLATFORM_RUNTIME_LIBRARY_NAME, "adapter/");
    request.launcher = launcher != NULL ? launcher : defaultLauncher.c_str();
    request.adapter = adapter != NULL ? adapter : defaultAdapter.c_str();
    if (request.output == NULL)
        request.output = request.name;
    request.application = application.data();
    request.applicationCount = (int)application.size();
    request.vmOptions = vmOptions.data();
    request.vmOptionCount = (int)vmOptions.size();
    request.dataFolders = dataFolders.data();
    request.dataFolderCount = (int)dataFolders.size();
    request.fixedArguments = fixedArguments.data();
    request.fixedArgumentCount = (int)fixedArguments.size();
    if (writeBundle(&request) != 0)
        return STATUS_REFUSED;
    // The single file's writer names what it wrote, suffix and all.
    if (!request.singleFile)
        printf("%s: application folder written\n", request.output);
    return 0;
}

static int installer(int argc, char** argv) {
    InstallerRequest request = {};
    std::vector<InstallerAssociation> associations;
    for (int at = 0; at < argc; at++) {
        const char* word = argv[at];
        const char** value = strcmp(word, "--name") == 0           ? &request.name
                             : strcmp(word, "--version") == 0      ? &request.version
                             : strcmp(word, "--publisher") == 0    ? &request.publisher
                             : strcmp(word, "--upgrade-code") == 0 ? &request.upgradeCode
                             : strcmp(word, "--output") == 0       ? &request.output
                                                                   : NULL;
        if (value != NULL) {
            if ((*value = optionValue(argc, argv, &at)) == NULL)
                return printUsage();
        } else if (strcmp(word, "--associate") == 0) {
            if (at + 2 >= argc)
                return printUsage();
            associations.push_back({argv[at + 1], argv[at + 2]});
            at += 2;
        } else if (strcmp(word, "--per-machine") == 0) {
            request.perMachine = 1;
        } else if (strcmp(word, "--desktop-shortcut") == 0) {
            request.desktopShortcut = 1;
        } else if (strncmp(word, "--", 2) == 0 || request.folder != NULL) {
            return printUsage();
        } else {
            request.folder = word;
        }
    }
    if (request.folder == NULL || request.name == NULL || request.version == NULL ||
        request.publisher == NULL)
        return printUsage();
    std::string defaultOutput = std::string(request.name) + "-" + request.version + ".msi";
    if (request.output == NULL)
        request.output = defaultOutput.c_str();
    request.associations = associations.data();
    request.associationCount = (int)associations.size();
    if (writeInstaller(&request) != 0)
        return STATUS_REFUSED;
    printf("%s: installer written\n", request.output);
    return 0;
}

// The launcher's complaints as one line on standard error, as the host
// build shows its boxes; a console tool must not wait on a box.
static void printLaunchError(const char* caption, const char* text) {
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
}

#ifdef _WIN32
// An argument the code page cannot write exactly reaches main as a
// look-alike (Āpp as App), which would name another file.
static int refuseLostArguments(void) {
    ProcessArguments process;
    if (getProcessArguments(&process) != 0)
        return -1;
    for (int index = 0; index < process.count; index++) {
        int exact = 0;
        char* text = codePageFromWide((const wchar_t*)process.wideTexts[index], &exact);
        if (text != NULL && !exact)
            fprintf(stderr,
                    "%s: %s: the system's code page cannot write this argument exactly, and it "
                    "would name another file\n",
                    LAUNCHLINE_TOOL_NAME, text);
        free(text);
        if (!exact)
            return -1;
    }
    return 0;
}
#else
static int refuseLostArguments(void) {
    return 0;
}
#endif

int main(int argc, char** argv) {
    // Explanations and messages interleave in the order they happen.
    setLineBufferedOutput();
    setLaunchErrorSink(printLaunchError);
    if (refuseLostArguments() != 0)
        return STATUS_REFUSED;
    if (argc >= 3 && strcmp(argv[1], "show") == 0)
        return argc == 3 ? showLine(argv[2]) : printUsage();
    if (argc >= 3 && strcmp(argv[1], "check") == 0)
        return checkLine(argc - 2, argv + 2);
    if (argc >= 3 && strcmp(argv[1], "set") == 0)
        return setLine(argc - 2, argv + 2);
    if (argc >= 3 && strcmp(argv[1], "bundle") == 0)
        return bundle(argc - 2, argv + 2);
    if (argc >= 3 && strcmp(argv[1], "installer") == 0)
        return installer(argc - 2, argv + 2);
    if (argc >= 3 && strcmp(argv[1], "resources") == 0) {
        int status = setResourcesCommand(argc - 2, argv + 2);
        if (status == STATUS_USAGE)
            fputs(usage, stderr);
        return status;
    }
    return printUsage();
}
