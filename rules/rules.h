// What the adapter and launchline must read alike, written once: where a
// runtime home keeps its VM library, how a runtime's version is written,
// the settings of ours in an options file and how its lines are read,
// and the file names launchline may write.
// Plain rules on texts: nothing here touches the system, so launchline,
// which runs on Linux and writes Windows folders, names the target itself.
#ifndef RULES_RULES_H
#define RULES_RULES_H

#include <stddef.h>

// Settings of ours among the VM options (a line of the options file); the
// adapter takes each out before the VM sees it.
#define CLASS_DATA_CACHE_SWITCH "-Djavalaunch.cache"
#define EXCEPTION_BOX_SWITCH "-Djavalaunch.exceptionbox"
#define RUNTIME_MIN_SETTING "-Djavalaunch.java.min"
#define RUNTIME_MAX_SETTING "-Djavalaunch.java.max"
#define RUNTIME_SEARCH_SETTING "-Djavalaunch.java.search"
#define RUNTIME_DOWNLOAD_SETTING "-Djavalaunch.java.download"
// The service launcher's settings, read from the stored line's words: the
// static method that stops the program (class.method), the seconds a stop
// may take, the logs' folder, the size in megabytes at which a log is
// rolled and how many rolled logs are kept.
#define SERVICE_STOP_SETTING "-Djavalaunch.service.stop"
#define SERVICE_STOP_TIMEOUT_SETTING "-Djavalaunch.service.stoptimeout"
#define SERVICE_LOGS_SETTING "-Djavalaunch.service.logs"
#define SERVICE_LOG_SIZE_SETTING "-Djavalaunch.service.logsize"
#define SERVICE_LOG_COUNT_SETTING "-Djavalaunch.service.logcount"
// Asks the adapter for -Xrs: the VM leaves the system's signals alone.
#define REDUCED_SIGNALS_SWITCH "-Djavalaunch.reducesignals"
// The same as a property of the VM's init record.
#define REDUCED_SIGNALS_PROPERTY "javalaunch.reducesignals=on"

// One instance of the application: INSTANCE_PER_USER or
// INSTANCE_PER_SESSION; the receiver names the static method, Class.method,
// that takes a later start's directory and arguments as a String[].
#define INSTANCE_SETTING "-Djavalaunch.instance"
#define INSTANCE_RECEIVER_SETTING "-Djavalaunch.instance.receiver"
#define INSTANCE_PER_USER "user"
#define INSTANCE_PER_SESSION "session"

// A status main's end asks to be started again with (0 to 255).
#define RESTART_STATUS_SETTING "-Djavalaunch.restart.status"
// The value that switches a switch on; any other leaves it off.
#define SWITCH_ON_VALUE "on"

// A single file's own lines ask with this switch for the options file
// beside the executable to be read too; without it only the user's is.
#define OPTIONS_BESIDE_SWITCH "-Djavalaunch.optionsbeside"

// The places of the runtime search, in the order taken when the options
// do not say.
#define RUNTIME_DEFAULT_SEARCH "app,JAVA_HOME,registry,PATH,system"

// Feature versions above this are taken for misread numbers.
#define RUNTIME_VERSION_LIMIT 999

// The value of option when it is setting: the text after "=", "" for the
// bare name, null for any other option.
const char* settingValue(const char* option, const char* setting);
// Whether option is setting with the value SWITCH_ON_VALUE.
int isSwitchedOn(const char* option, const char* setting);

// A setting's version: digits only, 1 to RUNTIME_VERSION_LIMIT. -1 else.
int parseFeatureVersion(const char* text, int* version);
// The feature version a version text names: "17.0.2", "1.8.0_412" (8),
// "21.0.1.12", and folder or key names holding one ("jdk-17.0.2",
// "zulu-21", "java-17-openjdk-amd64", "jdk1.8.0_412"): the first number,
// or the one after "1.". From 2 to RUNTIME_VERSION_LIMIT; -1 when none.
int parseJavaVersionText(const char* text, int* version);
// The feature version of the JAVA_VERSION line of a runtime's release
// file ("1.8.0_412" is 8, "25.0.1" is 25), by the same rule; the value
// must begin with the number. -1 when there is none.
int parseReleaseVersion(const char* releaseText, int* version);

enum RuntimeSystem {
    RUNTIME_SYSTEM_WINDOWS,
    RUNTIME_SYSTEM_LINUX,
};

enum RuntimeMachine {
    RUNTIME_MACHINE_X86,
    RUNTIME_MACHINE_X64,
    RUNTIME_MACHINE_ARM64,
    // One Java 8 had no directory of its own for.
    RUNTIME_MACHINE_OTHER,
};

#define RUNTIME_MACHINE_COUNT 4
// More than the places of any system, of every machine together.
#define VM_LIBRARY_PLACE_LIMIT 16
#define VM_LIBRARY_PLACE_SIZE 40

// Places of the VM library relative to a runtime home, in search order,
// each written with the separator asked for.
struct VmLibraryPlaces {
    int count;
    char places[VM_LIBRARY_PLACE_LIMIT][VM_LIBRARY_PLACE_SIZE];
};

char runtimePathSeparator(enum RuntimeSystem system);
// Where an adapter built for system and machine looks for the VM library.
void listVmLibraryPlaces(enum RuntimeSystem system, enum RuntimeMachine machine, char separator,
                         struct VmLibraryPlaces* places);
// Where a runtime of system keeps its splash-screen library, relative to
// its home and written with the system's separator.
const char* runtimeSplashLibraryPlace(enum RuntimeSystem system);
// Where an adapter of any machine of system looks, each place once: for
// a home whose machine is not known.
void listVmLibraryPlacesOfSystem(enum RuntimeSystem system, char separator,
                                 struct VmLibraryPlaces* places);

// Drops a UTF-8 byte-order mark at the start of an options file's text.
void skipByteOrderMark(const char** bytes, size_t* size);

// Reads an options file's text one option at a time: lines end in LF or
// CRLF; each is trimmed of spaces and tabs at both ends; empty lines and
// lines starting with '#' are skipped; "--name value" becomes
// "--name=value", the form the VM takes.
struct OptionsLineReader {
    const char* bytes;
    size_t size;
    size_t at;
    int lineNumber;
    int finished;
};

void startOptionsLines(struct OptionsLineReader* reader, const char* bytes, size_t size);
// The next option in a new text, with its line number: 1, or 0 at the
// end, or -1 out of memory.
int nextOptionsLine(struct OptionsLineReader* reader, char** option, int* lineNumber);

// VM options whose value is a list of paths
//
// java.class.path, java.library.path and the like, and the VM's own
// module and boot paths: the VM splits their values at the host's list
// separator, so a folder put into one must not hold it. The length of
// option's name with the '=' or ':' that ends it when option is one of
// them, else 0.
size_t pathListOptionLength(const char* option);
// Options from the environment
//
// An options line that is exactly %*NAME% (NAME a letter or '_', then
// letters, digits and '_') takes the words of the environment variable
// NAME as options, as JAVA_OPTS-like variables are read; the java
// command's own variable is read the same way.
#define ENVIRONMENT_WORDS_MARK "%*"
#define JAVA_OPTIONS_VARIABLE "JDK_JAVA_OPTIONS"
// The length of NAME when line is exactly %*NAME% (NAME from line + 2),
// else 0.
size_t environmentWordsNameLength(const char* line);
// The words of text as options, by the java command's rule for
// JDK_JAVA_OPTIONS: white space separates them; a ' or " opens a quoted
// part that runs to the same quote (or the end) and is taken without the
// quotes; empty words are dropped. A long option of the java command's
// that takes its value apart (--add-opens, --module-path and the like)
// is joined to the next word with '=', the form the VM takes. The count
// and the words in *words (new texts), or -1 when out of memory.
int splitOptionWords(const char* text, char*** words);
void releaseOptionWords(char** words, int count);
// Canonical path text
//
// path without "." names and with each ".." taken away together with the
// name before it, as the system resolves them. Windows resolves them on
// the text alone (either separator); a \\?\ or \\.\ path, which it takes
// as written, is kept. On Linux a ".." after a symbolic link leads to the
// parent of the link's target, so a ".." is taken away only with a name
// within the first linkFreeLength bytes, a folder known to hold no link
// (the executable's own, resolved by the system); later ones stay as
// written. The parent of the root is the root; a trailing separator stays;
// an empty result is ".". A new text, null when out of memory.
char* canonicalPathText(const char* path, enum RuntimeSystem system, size_t linkFreeLength);

// File and folder names of what launchline makes for either system: a
// name Windows would alter (trailing dots and spaces dropped), split (\ /
// and the others), refuse or take for a device is never written, so what
// was packaged is what a Windows machine installs.
#define SAFE_FILE_NAME_RULE                                                                        \
    "a file or folder name must not hold \\ / | : * ? \" < > or control characters, be "           \
    "dots alone, end in a dot or a space, or be a Windows device name (CON, PRN, AUX, NUL, "       \
    "COM0-9, LPT0-9, with any extension)"
// Whether name, one name of a path (no folder in it), keeps to
// SAFE_FILE_NAME_RULE.
int isSafeFileName(const char* name);
// The next character of strict UTF-8 at *at (no overlong forms, no
// surrogates), *at moved past it; -1 at a malformed one.
long nextUtf8Character(const unsigned char** at);
// Writes character as UTF-8 to out (room for 4 bytes); its length.
size_t putUtf8Character(long character, char* out);
// The name (UTF-8) with its letters in the case Windows compares file
// names in, so two names Windows takes for one are equal; a new text
// (malloc), null when the name is not strict UTF-8 or out of memory.
char* windowsUpperCaseName(const char* name);

// Web addresses launchline writes and the adapter opens (the Java
// download, an installer's help and about links): https with a host, and
// nothing a command line or the system's handler could take for more than
// an address.
int isWebAddress(const char* text);

#endif
