// launchline: shows, checks and sets the command line embedded in a built
// launcher. Each command lives in a file of its own (commands/); this one
// finds it by its word.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"
#include "os/os.h"
#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"

// main prints this text for one status only, LAUNCHLINE_STATUS_USAGE. The pieces join into a
// single literal at compile time, so LAUNCHLINE_TOOL_NAME has to be a string literal macro. The
// commands table below does not feed this text: a command added there needs its lines here too.
static const char usage[] =
    "usage: " LAUNCHLINE_TOOL_NAME " show FILE\n"
    "       " LAUNCHLINE_TOOL_NAME " check [--] LINE | --file FILE | --from-file TEXT\n"
    "       " LAUNCHLINE_TOOL_NAME " set [--force] FILE [--] LINE | FILE --from-file TEXT\n"
    "       " LAUNCHLINE_TOOL_NAME " bundle (--runtime DIR | --java-min N [--java-max N])\n"
    "              --main CLASS --name NAME [--output DIR] [--java-download URL]\n"
    "              [--console] [--launcher FILE] [--adapter FILE] [--vm-option OPTION]...\n"
    "              [--no-cache] [--no-exception-box] [--code-page utf-8|ansi] [--icon ICO]\n"
    "              [--data DIR]... [--arg TEXT]... [--single-file [--options-beside]]\n"
    "              [--splash PNG] [--single-instance[=session]]\n"
    "              [--train ARGS]... [--train-input FILE] APP...\n"
    "       " LAUNCHLINE_TOOL_NAME
    " installer FOLDER|FILE.exe --name NAME --version X.Y.Z --publisher TEXT\n"
    "              [--upgrade-code GUID] [--per-machine] [--associate .EXT DESCRIPTION]...\n"
    "              [--content-type .EXT TYPE]... [--associate-default] [--desktop-shortcut]\n"
    "              [--display-name TEXT] [--description TEXT] [--help-url URL]\n"
    "              [--about-url URL] [--license FILE] [--choose-folder] [--choose-shortcut]\n"
    "              [--choose-menu-group] [--output FILE.msi]\n"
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
    "the options and the APP files (class folders as jars) and the data folders;\n"
    "it reads an options file beside itself only when built with --options-beside.\n"
    "--single-instance makes later starts hand their arguments to the running one\n"
    "(one a user; =session: one a logon session).\n"
    "installer makes one .msi (with wixl) of a Windows folder written by bundle, or of\n"
    "its single file.\n"
    "Status: 0 done, 1 refused or rejected, 2 wrong arguments.\n";

// The launcher's complaints as one line on standard error, as the host
// build shows its boxes; a console tool must not wait on a box.
static void printLaunchError(const char* caption, const char* text) {
    fprintf(stderr, "%s: %s\n", caption, text);
    // Flushed at once, so the complaint keeps its place among the other messages even where
    // standard error is buffered.
    fflush(stderr);
}

// An argument the code page cannot write exactly reaches main as a
// look-alike (Āpp as App), which would name another file.
static int refuseLostArguments(void) {
    ProcessArguments process;
    if (getProcessArguments(&process) != 0)
        return -1;
    // Stops at the first argument that is not exact, so one run names at most one of them.
    for (int index = 0; index < process.count; index++) {
        // Starts as not exact, so a conversion that fails without setting it counts as a refusal
        // rather than a pass.
        int exact = 0;
        char* text = argumentInCodePage(&process, index, &exact);
        // Without a converted text there is nothing to print; the test of exact below still
        // decides whether the run goes on.
        if (text != nullptr && !exact)
            fprintf(stderr,
                    "%s: %s: the system's code page cannot write this argument exactly, and it "
                    "would name another file\n",
                    LAUNCHLINE_TOOL_NAME, text);
        // The converted text belongs to this loop and is freed before the return below, so the
        // refusing path does not leak it.
        free(text);
        if (!exact)
            return -1;
    }
    return 0;
}

// One row of the dispatch table: word is compared with the first argument, and run returns the
// status that main turns into the exit code.
struct Command {
    const char* word;
    int (*run)(int argc, char** argv);
};

static const Command commands[] = {
    {"show", runShowCommand},
    {"check", runCheckCommand},
    {"set", runSetCommand},
    {"bundle", runBundleCommand},
    {"installer", runInstallerCommand},
    {"resources", runResourcesCommand},
};

// The command named by the first argument, given the ones after it.
static int runCommand(int argc, char** argv) {
    // Needs the program, the command word and at least one argument after it: "launchline show"
    // alone has argc 2 and gets the usage text without reaching runShowCommand.
    if (argc < 3)
        return LAUNCHLINE_STATUS_USAGE;
    // The match is exact and case-sensitive. A command sees neither the program name nor its own
    // word: for "launchline show app.exe", argc 3 becomes 1 and its argv[0] is "app.exe", so
    // commands must read their arguments from index 0.
    for (const Command& command : commands)
        if (strcmp(argv[1], command.word) == 0)
            return command.run(argc - 2, argv + 2);
    return LAUNCHLINE_STATUS_USAGE;
}

int main(int argc, char** argv) {
    // Explanations and messages interleave in the order they happen.
    setLineBufferedOutput();
    // Set before any command runs, because commands can reach explainLine, which gives its reasons
    // in the launcher's own words, and those have to arrive on standard error.
    setLaunchErrorSink(printLaunchError);
    // Comes before the dispatch, so no command opens or writes a file under a look-alike name.
    if (refuseLostArguments() != 0)
        return LAUNCHLINE_STATUS_REFUSED;
    int status = runCommand(argc, argv);
    // The status is compared before it is translated below, so LAUNCHLINE_STATUS_ARGUMENT_SAID
    // does not bring up the long usage text.
    if (status == LAUNCHLINE_STATUS_USAGE)
        fputs(usage, stderr);
    // Callers see the same exit code for both kinds of wrong arguments, with or without the usage
    // text; every other status passes through unchanged.
    return status == LAUNCHLINE_STATUS_ARGUMENT_SAID ? LAUNCHLINE_STATUS_USAGE : status;
}
