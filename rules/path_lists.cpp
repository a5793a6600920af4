/*
 * Matches an option against a fixed table of prefixes and returns the matched length, 0 for none.
 */
#include "rules/rules.h"

#include <string.h>

// Each with the text that ends its name: the value follows it.
static const char* const pathListOptions[] = {
    "-Djava.class.path=",     "-Djava.library.path=",       "-Djava.ext.dirs=",
    "-Djava.endorsed.dirs=",  "-Dsun.boot.class.path=",     "-Dsun.boot.library.path=",
    "-Djdk.module.path=",     "-Djdk.module.upgrade.path=", "--module-path=",
    "--upgrade-module-path=", "-Xbootclasspath:",           "-Xbootclasspath/a:",
    "-Xbootclasspath/p:",
};

size_t pathListOptionLength(const char* option) {
    for (const char* name : pathListOptions) {
        size_t length = strlen(name);
        // No entry is a prefix of another, so their order is free: "-Xbootclasspath/a:x" fails
        // "-Xbootclasspath:" and gives 18.
        if (strncmp(option, name, length) == 0)
            return length;
    }
    return 0;
}
