// A small Windows console program built from the launcher's own
// command-line sources: the same record, in a PE32 or PE32+ image. It prints
// the embedded line, so a stamped copy shows what it now reads.
#include <stdio.h>

#include "cmdline/cmdline.h"

int main() {
    printf("[%s]\n", embeddedRecord.embeddedCommandLine);
    return 0;
}
