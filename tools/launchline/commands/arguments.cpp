// The arguments the commands share: an option's value, and the line check
// and set take from their last arguments.
#include <string.h>

#include "tools/launchline/commands/commands.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"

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

int takeLine(int argc, char** argv, LineText* line) {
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

int statusOfTaking(int taken) {
    return taken == LINE_USAGE ? LAUNCHLINE_STATUS_USAGE : LAUNCHLINE_STATUS_REFUSED;
}

const char* optionValue(int argc, char** argv, int* at) {
    if (*at + 1 >= argc)
        return nullptr;
    return argv[++*at];
}
