#include "cmdline/cmdline.h"

// Kept in initialized writable data, so a built launcher can be given
// another command line by rewriting these bytes.
EmbeddedCommandLineRecord embeddedRecord = {
    EMBEDDED_MARKER_TEXT,
    "-cp c:vornsource.jar -cp d:vornsource.jar  -cp e:vornsource.jar -cp f:vornsource.jar "
    "-cp z:vornsource.jar -cp dontrunthis.zip TrivialApplication ",
};

void splitEmbeddedCommandLine(int* count, char*** entries) {
    splitCommandLine(embeddedRecord.embeddedCommandLine, count, entries);
}
