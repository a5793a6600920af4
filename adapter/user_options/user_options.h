// Options a user may change: a per-user options file read after the
// application's own, and %NAME% in an options-file line standing for the
// environment variable NAME.
#ifndef ADAPTER_USER_OPTIONS_H
#define ADAPTER_USER_OPTIONS_H

#include <stddef.h>

// For an executable named name (without .exe): on Windows
// %APPDATA%\name\name.exe.vmoptions, elsewhere
// $XDG_CONFIG_HOME/name/name.vmoptions (~/.config without it). A new text,
// or -1 when the executable or the folder is not known.
int findUserOptionsFilePath(char** path);
// The same from the parts, for a given executable path and folder.
char* userOptionsPathFor(const char* executablePath, const char* configRoot);

// The name the application goes by: the executable's file name without
// .exe (MyApp for C:\Apps\MyApp\bin\MyApp.exe), in a new text; null when
// it is not known.
char* findProgramName(void);
char* programNameOf(const char* executablePath);

// What expandEnvironmentNames found besides 0 (done) and -1.
#define ENVIRONMENT_NAME_UNSET 1
// The code page cannot write the value exactly: a look-alike of it would
// be another option.
#define ENVIRONMENT_NAME_NOT_IN_CODE_PAGE 2

// Replaces every %NAME% (NAME a letter or '_', then letters, digits and
// '_') by the variable's value in the code page, in one pass: values are
// not looked into. 0 with *expanded a new text, or null when text holds
// none; ENVIRONMENT_NAME_UNSET or ENVIRONMENT_NAME_NOT_IN_CODE_PAGE for a
// variable that cannot stand there, its whole name then in *missing (a new
// text); -1 when out of memory.
int expandEnvironmentNames(const char* text, char** expanded, char** missing);

#endif
