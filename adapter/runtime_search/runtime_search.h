// Finding an installed Java runtime when the launch's home holds no VM
// library: the places to look, each candidate's version and width, the
// one chosen, and what the user is told when none fits.
#ifndef ADAPTER_RUNTIME_SEARCH_H
#define ADAPTER_RUNTIME_SEARCH_H

#include <stddef.h>

#include "adapter/diagnostics/diagnostics.h"
#include "adapter/options_file/options_file.h"
#include "rules/rules.h"

enum SearchPlace {
    SEARCH_APP,
    SEARCH_JAVA_HOME,
    SEARCH_REGISTRY,
    SEARCH_PATH,
    SEARCH_SYSTEM,
    SEARCH_PLACE_COUNT,
};

struct RuntimeRequirements {
    // Feature versions; 0 where the application sets no bound.
    int minVersion;
    int maxVersion;
    int placeCount;
    enum SearchPlace places[SEARCH_PLACE_COUNT];
    // An https address, or null.
    char* downloadAddress;
};

// A folder whose subfolders are candidates: those whose name holds
// nameContains (any case), or all when it is null.
struct SystemFolder {
    const char* directory;
    const char* nameContains;
};

// What each place looks at. A launch fills it from the process; tests
// from a fixture of their own.
struct SearchLocations {
    // The folder above the executable's directory (for app), or null.
    const char* applicationFolder;
    // The values of JAVA_HOME and PATH, or null.
    const char* javaHome;
    const char* path;
    const struct SystemFolder* systemFolders;
    int systemFolderCount;
    // Whether the registry is read (Windows only).
    int readRegistry;
};

// What a VM library's header says about the code inside.
struct VmLibraryKind {
    int bits;
    // PE machine or ELF e_machine.
    int machine;
};

enum CandidateVerdict {
    VERDICT_FITS,
    VERDICT_NO_VM_LIBRARY,
    // Someone else could have changed the home or its VM (see why).
    VERDICT_NOT_TRUSTED,
    VERDICT_DAMAGED,
    VERDICT_WRONG_WIDTH,
    VERDICT_OTHER_PROCESSOR,
    VERDICT_UNKNOWN_VERSION,
    VERDICT_TOO_OLD,
    VERDICT_TOO_NEW,
    // Chosen, but its VM library did not load (see why).
    VERDICT_DOES_NOT_LOAD,
};

struct RuntimeCandidate {
    char* home;
    // Null when the home holds none.
    char* vmLibrary;
    enum SearchPlace place;
    // 0 when not known.
    int version;
    struct VmLibraryKind kind;
    enum CandidateVerdict verdict;
    // For a home not trusted or a VM that did not load: what and why, in a
    // new text; else null.
    char* why;
};

struct RuntimeSearch {
    int count;
    int capacity;
    struct RuntimeCandidate* candidates;
    // Index of the runtime taken, or -1.
    int chosen;
    // How many of the requirements' places have been listed, and where
    // the candidates of the last one begin: a search taken up again after
    // a VM that did not load goes on from there.
    int placesListed;
    int placeStart;
};

// The version of a runtime home: its release file's JAVA_VERSION, else
// the name given (a key or folder name). 0 when neither tells.
int findRuntimeVersion(const char* home, const char* name);

// Reads the kind from the first bytes of a PE or ELF file; -1 for
// anything else or a header cut short.
int parseVmLibraryHeader(const unsigned char* bytes, size_t size, struct VmLibraryKind* kind);
int readVmLibraryKind(const char* path, struct VmLibraryKind* kind);
// The kind of library this build loads.
struct VmLibraryKind ownVmLibraryKind(void);

// The defaults: no bounds, the default order, no address.
void startRuntimeRequirements(struct RuntimeRequirements* requirements);
// Takes the search settings out of the file's options, so the VM never
// sees them; they change what requirements held before. -1, after a
// diagnostic naming the file and line, for a value that is refused;
// requirements then hold the defaults.
int takeRuntimeSettings(OptionsFile* file, struct RuntimeRequirements* requirements,
                        Diagnostics* diagnostics);
void releaseRuntimeRequirements(struct RuntimeRequirements* requirements);
// Reads a comma-separated list of place names; -1 at the first unknown
// one, whose start is then in *unknown.
int parseSearchPlaces(const char* text, struct RuntimeRequirements* requirements,
                      const char** unknown);

// The process's own places: its folder, JAVA_HOME, PATH, the usual
// install folders, the registry.
void fillSearchLocations(struct SearchLocations* locations, char* applicationFolder);

// Adds the candidates of one place to search, each home once.
int listPlaceCandidates(enum SearchPlace place, const struct SearchLocations* locations,
                        struct RuntimeSearch* search);
// Lists the places in the requirements' order, judges each candidate and
// chooses: the first that fits of PATH, whose entries are taken in order
// as a shell takes them, the highest version that fits of any other
// place. Later places are listed only while none fits. -1 when out of
// memory.
int searchRuntimes(const struct RuntimeRequirements* requirements,
                   const struct SearchLocations* locations, struct RuntimeSearch* search);
// After the chosen runtime's VM library failed to load for why: passes it
// over and chooses the next, as searchRuntimes would have without it.
int searchNextRuntime(const struct RuntimeRequirements* requirements,
                      const struct SearchLocations* locations, struct RuntimeSearch* search,
                      const char* why);

// Whether a runtime home may be run: the home, the folders from it down to
// its VM library, the library and the release file (which gives the
// version) are each this user's or the system's and nobody else may change
// them; where a folder's writer may rename what it holds, the folder
// holding the home too. 0, or -1 with the path that failed and why in a
// new text in *why.
int checkRuntimeHome(const char* home, const char* vmLibrary, char** why);
// The directory above path's last component (trailing separators
// ignored), in a new text; null at the top.
char* parentOfPath(const char* path);
// The search of a launch, from the process's own places: search's chosen
// candidate, or -1 there (search then says what was passed over).
void findInstalledRuntime(const struct RuntimeRequirements* requirements,
                          struct RuntimeSearch* search);
// The same, taken up again after the chosen VM failed to load for why.
void findNextInstalledRuntime(const struct RuntimeRequirements* requirements,
                              struct RuntimeSearch* search, const char* why);
void releaseRuntimeSearch(struct RuntimeSearch* search);

// "MyApp needs Java 17 or later (64-bit).", a line for each Java passed
// over ("No Java was found." without any; a home holding no VM library is
// no Java), then what to do: with a download address, on a console start
// "Java can be downloaded from ADDRESS", in a box the question whether to
// open it (Yes opens it with the system's handler; where the system has
// no boxes nothing is asked or run); without one, to install one (when
// any place is searched) or copy one into runtimeFolder (when not null: the
// application's own home, where its bundled runtime would be). A null or
// empty name reads "This application".
void reportJavaNeeded(const struct RuntimeRequirements* requirements,
                      const struct RuntimeSearch* search, const char* applicationName,
                      const char* runtimeFolder, Diagnostics* diagnostics);
// The first line of that text, in buffer.
void describeNeededJava(const struct RuntimeRequirements* requirements, const char* applicationName,
                        char* buffer, size_t size);
// "Java 11 in DIR: too old", in buffer; a home not trusted or a VM that
// did not load adds why in parentheses.
void describeCandidate(const struct RuntimeCandidate* candidate, char* buffer, size_t size);
const char* searchPlaceName(enum SearchPlace place);

#endif
