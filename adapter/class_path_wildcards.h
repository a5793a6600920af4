// Class path entries whose last component is "*" stand for the .jar and
// .JAR files of that directory, as the java command reads them; the VM
// itself takes such an entry as a plain name.
#ifndef ADAPTER_CLASS_PATH_WILDCARDS_H
#define ADAPTER_CLASS_PATH_WILDCARDS_H

#include <stddef.h>

#include "adapter/diagnostics/diagnostics.h"

#define CLASS_PATH_OPTION "-Djava.class.path="

// While held, each wildcard's folder is listed once, by the first
// expansion that names it, and every later one takes that listing: the
// launch's check, its translation and the options files of one start see
// the same jars. Released, each expansion lists again.
void holdClassPathListings(void);
void releaseClassPathListings(void);

// Whether entry (length bytes) is "*" or ends in a separator and "*".
int isClassPathWildcard(const char* entry, size_t length);

// A new text (malloc) of the class path, entries separated by separator,
// with each wildcard entry replaced by the directory's jar files sorted by
// name (byte order). A directory that does not exist or holds no jar adds
// nothing. Null when out of memory.
char* expandClassPathWildcards(const char* classPath, char separator);

// What a checked expansion found; every trouble but a missing folder
// refuses the class path.
enum ClassPathTrouble {
    CLASS_PATH_TAKEN,
    // Nothing is left: the VM would read the current directory instead.
    CLASS_PATH_EMPTY,
    // A wildcard's folder does not exist, and nothing else is left.
    CLASS_PATH_FOLDER_MISSING,
    // A wildcard's folder exists but cannot be listed.
    CLASS_PATH_FOLDER_UNLISTABLE,
    // A jar of the folder has a name the code page cannot write exactly.
    CLASS_PATH_NAME_NOT_IN_CODE_PAGE,
};

struct ClassPathCheck {
    ClassPathTrouble trouble;
    // The wildcard's folder (malloc) for the folder troubles, else null.
    char* folder;
    // The system's error for an unlistable folder.
    unsigned long error;
};

// As expandClassPathWildcards, and checked: where the class path has a
// wildcard, or strict is set (a class path of the options file), empty
// entries are left out and a class path left empty is refused; a folder a
// wildcard cannot list is refused always. Null when out of memory; else
// the expansion, with check telling whether it may be used (release it
// with releaseClassPathCheck).
char* expandClassPathChecked(const char* classPath, char separator, bool strict,
                             ClassPathCheck* check);
void releaseClassPathCheck(ClassPathCheck* check);

// The option with its class path expanded when it is -Djava.class.path=,
// else a copy as it stands. Null when out of memory.
char* expandClassPathOption(const char* option, char separator);

// Checks the class path the launch hands over, in the line's form
// (LINE_CLASS_PATH_SEPARATOR between entries), as the VM will get it in
// the host's form with separator: an entry that holds the host's separator
// (other than a Windows drive name, which is left out) is refused, and so
// is a class path left without entries, wildcards or not; then as
// expandClassPathChecked. 0 when it may be used, 1 after a diagnostic
// when not, -1 when out of memory. Null stands for no class path and
// passes.
int checkLaunchClassPath(const char* lineClassPath, char separator, Diagnostics* diagnostics);

// As expandClassPathOption, checked strictly for a line of the options
// file: *refused is set after a diagnostic naming file and line. Null when
// out of memory.
char* expandFileClassPathOption(const char* option, const char* file, int line, char separator,
                                Diagnostics* diagnostics, int* refused);

#endif
