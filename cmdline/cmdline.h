// The launch command line: the field embedded in the executable, its
// splitting into tokens, and the launch options those tokens carry.
#ifndef CMDLINE_CMDLINE_H
#define CMDLINE_CMDLINE_H

#include <stddef.h>
#include <stdint.h>

#include "os/os.h"

// The runtime's records the options write (bridge/jni11.h); this header
// only hands them on.
struct JDK1_1InitArgs;
struct HeapOptions;

#define EMBEDDED_COMMAND_LINE_SIZE 2048
#define EMBEDDED_MARKER_SIZE 16
// Stands right before the field, so tools find it in a stripped executable.
#define EMBEDDED_MARKER_TEXT "<<launch-line>>"

// The marker and the field form one record, so nothing can come between.
struct EmbeddedCommandLineRecord {
    char marker[EMBEDDED_MARKER_SIZE];
    char embeddedCommandLine[EMBEDDED_COMMAND_LINE_SIZE];
};

extern EmbeddedCommandLineRecord embeddedRecord;

// The tokens of the embedded command line, each its own copy, followed by
// a null entry.
struct ArgumentVector {
    int count;
    char** entries;
    // Null, or beside entries the UTF-16 form of each token that came from
    // the process's own arguments on Windows (null for the line's tokens).
    uint16_t** wideEntries;
};

void splitEmbeddedCommandLine(int* count, char*** entries);
// The same splitting of any text; the embedded field goes through it too.
void splitCommandLine(const char* text, int* count, char*** entries);

// System-property texts name=value for the VM; the list keeps the pointers
// it is given and never copies the texts.
struct PropertyList {
    int capacity;
    int count;
    char** items;
};

void addProperty(PropertyList* list, char* text);
char** finishPropertyList(PropertyList* list);
// Releases the finished array (not its texts) once the VM holds them.
void releasePropertyList(PropertyList* list);

// What the launch options write: the VM's initialization record, the heap
// record exchanged with the runtime and the properties. Whoever parses
// owns one: the launcher for its launch, launchline check for each probe.
struct LaunchSettings {
    JDK1_1InitArgs* args;
    HeapOptions* heap;
    PropertyList properties;
};

// How a row's word is compared with the option word (the token without
// its "-"): the whole word, or its beginning, the rest being the value.
enum LaunchOptionMatch { OPTION_WORD_EXACT, OPTION_WORD_PREFIX };

// What an option does, and so what kind of value it takes.
enum LaunchOptionEffect {
    OPTION_REPLACES_CLASS_PATH, // the next token becomes the class path
    OPTION_PREPENDS_CLASS_PATH, // the next token goes in front of it
    OPTION_ADDS_PROPERTY,       // the rest of the word, name=value
    OPTION_ADDS_FIXED_PROPERTY, // the row's property text
    OPTION_SETS_SIZE,           // a size of at least 1000, into args
    OPTION_SETS_HEAP_FRACTION,  // 0.0 to 1.0, into heap
    OPTION_SETS_HEAP_EXPANSION, // a size of at least 0, into heap
    OPTION_SETS_FLAG,           // the row's flag value, into args
    OPTION_ASKS_FOR_HELP,       // stops the launch without a message
};

// One launch option. The parser tries the rows in table order and the
// first whose word matches decides; a word no row matches is illegal.
struct LaunchOptionRow {
    const char* word;
    LaunchOptionMatch match;
    LaunchOptionEffect effect;
    // The field written: an offset in JDK1_1InitArgs for sizes and flags,
    // in HeapOptions for fractions and expansions.
    size_t field;
    // The field as launchline check names it; null for the class path,
    // properties and help.
    const char* settingName;
    int32_t flagValue;
    const char* fixedProperty;
};

extern const LaunchOptionRow launchOptionRows[];
extern const size_t launchOptionRowCount;

// The row that decides the option word; null for an illegal option.
const LaunchOptionRow* findLaunchOption(const char* word);

// The field a row writes: a size or flag of args (a jint), a fraction or
// an expansion of heap.
int32_t* rowNumberField(JDK1_1InitArgs* args, const LaunchOptionRow* row);
float* rowFractionField(HeapOptions* heap, const LaunchOptionRow* row);
int32_t* rowExpansionField(HeapOptions* heap, const LaunchOptionRow* row);

// "?", "h" and "help": the words that ask for help instead of a launch.
int isHelpWord(const char* word);
// Whether a help word stands among the leading tokens that begin with "-".
// Class path values are examined like any other token, so -cp -h asks for
// help too.
int hasLeadingHelpWord(int count, char** entries);
// How a size value reads: a number with an optional k or m ending the
// text. One whose true value does not fit in 32 bits is too large (never
// wrapped or clamped into a wrong size); negative ones are kept, and no
// option takes them.
enum SizeReading { SIZE_READ, SIZE_MALFORMED, SIZE_TOO_LARGE };
SizeReading readSizeValue(const char* text, int32_t* size);
// The size, or -1 when the text is malformed or too large.
int parseSizeValue(const char* text);
int parseLaunchOptions(int* count, char*** cursor, LaunchSettings* settings);
// One step of parseLaunchOptions: applies the option under *entry (which
// begins with "-") and leaves *entry on the last token it consumed, the
// option itself or its value. Returns -1, after any message, where the
// parser would.
int applyLaunchOption(char*** entry, LaunchSettings* settings);

// The words of a stored line: %* as a whole token stands for the process's
// own arguments, %~dp0 anywhere in a token for the executable's directory
// with a trailing separator. A line without them is taken as it stands.
#define LAUNCH_ARGUMENTS_WORD "%*"
#define OWN_DIRECTORY_WORD "%~dp0"
// A single-file launcher's word: the folder its embedded files were written
// to, without a trailing separator.
#define EMBEDDED_FILES_WORD "%~files"
int holdsEmbeddedFilesWord(const char* text);
// A new text (malloc) with every %~files replaced by folder; null when out
// of memory. As for %~dp0, the path each begins is made canonical.
char* replaceEmbeddedFilesWord(const char* text, const char* folder);
// Whether a token of the line holds %~files.
int lineUsesEmbeddedFiles(int count, char** entries);
// Replaces %~files in every token by folder; run before the other words,
// so the process's own arguments are never touched.
void expandEmbeddedFilesWord(ArgumentVector* vector, const char* folder);
int isLaunchArgumentsWord(const char* text);
int holdsOwnDirectoryWord(const char* text);
// A new text (malloc) with every %~dp0 replaced by directory; null when
// out of memory. The path each begins, up to the next entry of a list (';'
// or the system's list separator), is made canonical, the directory
// taken to hold no link: "%~dp0..\lib" is the lib folder beside it.
char* replaceOwnDirectoryWord(const char* text, const char* directory);
// canonicalPathText for a path of the system this runs on.
char* canonicalOwnPathText(const char* path, size_t linkFreeLength);
// The running executable's directory with its trailing separator, in a new
// text (malloc), as getOwnPath reads it, whose result this returns:
// *directory is null for OWN_PATH_UNKNOWN and only fit for messages for
// OWN_PATH_NOT_IN_CODE_PAGE.
int findOwnDirectory(char** directory);

// The launch stops with these when the line uses %~dp0 and that directory
// cannot stand in it: lost to the code page, or holding a class path
// separator (the %c, as separatorSplittingName names it), which would
// split it.
#define OWN_DIRECTORY_NOT_IN_CODE_PAGE_MESSAGE                                                     \
    "The launcher's directory has a name the system's code page cannot write: %s"
#define OWN_DIRECTORY_HOLDS_SEPARATOR_MESSAGE                                                      \
    "The launcher's directory holds the class path separator '%c': %s"

#define UNKNOWN_OWN_DIRECTORY_MESSAGE                                                              \
    "Could not find the launcher's own directory for " OWN_DIRECTORY_WORD

// Whether any of the tokens is %* or holds %~dp0.
int lineUsesWords(int count, char** entries);
// Replaces the words in the vector: each %* token by the process's
// arguments, every %~dp0 by ownDirectory. A vector without words is left
// as it is. Returns -1, after a message, when a token needs the directory
// and ownDirectory is null.
int expandLaunchWords(ArgumentVector* vector, const ProcessArguments* process,
                      const char* ownDirectory);

#endif
