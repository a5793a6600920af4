// Reading, checking and rewriting the command line embedded in a built
// launcher. The field is found through the marker that stands right before
// it, so any executable format works, stripped or not.
#ifndef TOOLS_LAUNCHLINE_LINE_LINE_H
#define TOOLS_LAUNCHLINE_LINE_LINE_H

#include <stddef.h>
#include <stdio.h>

#include "os/os.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"

// Whether the field holds what the launcher writes there: a terminated
// text followed by zeros only.
int isWellFormedField(const unsigned char* field);

enum LineProblem { LINE_FITS, LINE_TOO_LONG, LINE_HAS_NUL };
// Whether a line of length bytes can be stored in the field.
LineProblem checkLineFits(const char* line, size_t length);
const char* describeLineProblem(LineProblem problem);

// Stores the line (which must fit) and zeros the rest of the field.
void writeFieldLine(unsigned char* field, const char* line, size_t length);

// Finds the one field of a built launcher image; *field points into file.
// Prints why when there is none or more than one.
int findOnlyField(const char* path, const FileBytes* file, unsigned char** field);
// Reads a built launcher and finds its one field in it (as findOnlyField).
int readLauncher(const char* path, FileBytes* file, unsigned char** field);
// Stores the line (which must fit) into the field of the image in memory
// and refreshes a PE checksum, refusing, with a message, what would leave
// a launcher that cannot be read or stamped again. On -1 the bytes may be
// changed and must not be written out.
int stampImage(const char* path, FileBytes* file, const char* line, size_t length, int force);
// Prints to out (when not null) what the launcher would do with the line:
// tokens, options, class path, class name and arguments. Returns 0 when the
// launcher would start the class, -1 when it would stop; why goes to
// standard error in the launcher's own words.
int explainLine(const char* line, FILE* out);

// The placeholders in explanations: the runtime's class path, the
// launcher's directory (%~dp0, with its separator) and the arguments the
// program is started with (%*).
#define RUNTIME_CLASS_PATH_TEXT "<runtime class path>"
#define OWN_DIRECTORY_PLACEHOLDER_TEXT "<launcher directory>" PLATFORM_DIR_SEPARATOR_TEXT
#define ARGUMENTS_PLACEHOLDER_TEXT "<arguments given to the program>"
// A single file's folder of embedded files (%~files, without a separator).
#define EMBEDDED_FILES_PLACEHOLDER_TEXT "<embedded files folder>"

#endif
