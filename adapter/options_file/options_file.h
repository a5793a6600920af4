// The options file beside the executable: its full path with ".vmoptions"
// appended, one VM option a line, passed after the translated options.
#ifndef ADAPTER_OPTIONS_FILE_H
#define ADAPTER_OPTIONS_FILE_H

#include <stddef.h>

#include "adapter/diagnostics/diagnostics.h"

#define OPTIONS_FILE_SUFFIX ".vmoptions"
// Far more than any set of VM options needs; a larger file is refused.
#define OPTIONS_FILE_LIMIT (1024 * 1024)

struct OptionsFile {
    // Null when there is no file: nothing changes then.
    char* path;
    int count;
    // The options as the VM takes them, and the line each came from.
    char** options;
    int* lineNumbers;
};

// The running executable's path with OPTIONS_FILE_SUFFIX, in a new text,
// with what getOwnPath found: for OWN_PATH_NOT_IN_CODE_PAGE the text is
// only fit for messages; OWN_PATH_UNKNOWN when the system cannot tell.
int findOptionsFilePath(char** path);

// Whether a file stands at the options file's place, looked for by the
// executable's UTF-16 path (Windows; elsewhere no name is ever lost).
int ownOptionsFileExists(void);

// Reads path into file. A missing file gives no options and 0. A file that
// cannot be read, one osCheckTrusted's rules (trust: OS_TRUST_REFUSE_LINK
// and the like) do not trust, or one whose text is refused (see
// parseOptionsText) gives -1 after a diagnostic naming it.
int readOptionsFile(const char* path, const char* ownDirectory, unsigned trust, OptionsFile* file,
                    Diagnostics* diagnostics);

// The text of the file named path: UTF-8 with or without a byte-order
// mark, lines ending in LF or CRLF. Each line is trimmed of spaces and
// tabs at both ends; empty lines and lines starting with '#' are skipped;
// "--name value" becomes "--name=value", the form the VM takes; %~dp0 is
// replaced by ownDirectory (a line using it is refused when that is null).
// A line that is exactly %*NAME% gives the words of the variable NAME
// (see splitOptionWords), each an option of that line, none when NAME is
// unset or empty; a word asking for the options file beside a single file
// is taken out, as only the single file's own lines may ask for it.
// On Windows each option is converted to the ANSI code page. Returns -1,
// after a diagnostic naming the file and line, for a NUL byte, text that
// is not UTF-8, or an option the code page cannot hold; file then holds
// nothing.
int parseOptionsText(const char* path, const char* bytes, size_t size, const char* ownDirectory,
                     OptionsFile* file, Diagnostics* diagnostics);

// The options of the java command's JDK_JAVA_OPTIONS, after the
// application's options and before the user's file: its words (see
// splitOptionWords) as they stand, each named by its place, file->path
// being the variable's name. Unset or without words: nothing. As the java
// command, it notes them on the way ("NOTE: Picked up ..."), and refuses,
// naming it, a word that would start a program of its own (a main class,
// -jar, -m, --module) or an @argfile, which is not read; -1 then, and for
// a value the code page cannot write.
int readJavaOptionsVariable(OptionsFile* file, Diagnostics* diagnostics);

void releaseOptionsFile(OptionsFile* file);
// Drops the option at index, and its line number, from the file.
void removeOptionsFileLine(OptionsFile* file, int index);

// Takes every OPTIONS_BESIDE_SWITCH line out of the file, so the VM never
// sees one; 1 when the last says SWITCH_ON_VALUE, else 0.
int takeOptionsBesideSwitch(OptionsFile* file);

// Replaces %~files in the file's options by folder, the folder a single
// file's embedded files were written to; -1, after a diagnostic naming the
// line, when an option uses it and folder is null (no single file).
int replaceEmbeddedFilesWords(OptionsFile* file, const char* folder, Diagnostics* diagnostics);

// Whether the VM's complaint text names option: the option itself as a
// whole word, or for -XX:[+-]Name[=value] the flag's 'Name in quotes.
int isOptionNamedIn(const char* option, const char* vmText);

#endif
