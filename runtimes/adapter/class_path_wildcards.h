// Class path entries whose last component is "*" stand for the .jar and
// .JAR files of that directory, as the java command reads them; the VM
// itself takes such an entry as a plain name.
#ifndef RUNTIMES_ADAPTER_CLASS_PATH_WILDCARDS_H
#define RUNTIMES_ADAPTER_CLASS_PATH_WILDCARDS_H

#include <stddef.h>

#define CLASS_PATH_OPTION "-Djava.class.path="

// Whether entry (length bytes) is "*" or ends in a separator and "*".
int isClassPathWildcard(const char* entry, size_t length);

// A new text (malloc) of the class path, entries separated by separator,
// with each wildcard entry replaced by the directory's jar files sorted by
// name (byte order). A directory that does not exist or holds no jar adds
// nothing. Null when out of memory.
char* expandClassPathWildcards(const char* classPath, char separator);

// The option with its class path expanded when it is -Djava.class.path=,
// else a copy as it stands. Null when out of memory.
char* expandClassPathOption(const char* option, char separator);

#endif
