// Judging the candidates, choosing one, and telling the user when none
// fits.
#include "adapter/runtime_search/runtime_search.h"

#include "adapter/launch_trace/launch_trace.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

// The first failing check gives the verdict, so the order decides what the user is told: a 32-bit
// Java 8 met by a 64-bit launcher that needs 17 is reported for its width, not its age. Trust is
// settled before readVmLibraryKind is given the library.
static CandidateVerdict judgeCandidate(RuntimeCandidate* candidate,
                                       const RuntimeRequirements* requirements) {
    if (candidate->vmLibrary == nullptr) {
        return VERDICT_NO_VM_LIBRARY;
    }
    // On refusal why receives a new text, or null when memory ran out; the candidate owns it from
    // then on.
    if (checkRuntimeHome(candidate->home, candidate->vmLibrary, &candidate->why) != 0) {
        return VERDICT_NOT_TRUSTED;
    }
    if (readVmLibraryKind(candidate->vmLibrary, &candidate->kind) != 0) {
        return VERDICT_DAMAGED;
    }
    VmLibraryKind own = ownVmLibraryKind();
    if (candidate->kind.bits != own.bits) {
        return VERDICT_WRONG_WIDTH;
    }
    if (candidate->kind.machine != own.machine) {
        return VERDICT_OTHER_PROCESSOR;
    }
    // Version 0 stands for unknown, and is refused even when the requirements set no range.
    if (candidate->version == 0) {
        return VERDICT_UNKNOWN_VERSION;
    }
    // A bound of 0 is no bound, and both bounds are inclusive: with a minimum of 17, 16 is too old
    // and 17 fits.
    if (requirements->minVersion != 0 && candidate->version < requirements->minVersion) {
        return VERDICT_TOO_OLD;
    }
    if (requirements->maxVersion != 0 && candidate->version > requirements->maxVersion) {
        return VERDICT_TOO_NEW;
    }
    return VERDICT_FITS;
}

// Among the candidates of one place: the first that fits of PATH, as a
// shell finds java; the highest version that fits of any other place, the
// first listed of equals (the local machine's registrations before the
// user's).
static int chooseAmong(const RuntimeSearch* search, int first, SearchPlace place) {
    int chosen = -1;
    for (int index = first; index < search->count; index++) {
        const RuntimeCandidate* candidate = &search->candidates[index];
        if (candidate->verdict != VERDICT_FITS) {
            continue;
        }
        if (place == SEARCH_PATH) {
            return index;
        }
        // The strict comparison keeps the earlier of equals: versions 17, 21, 21 choose the
        // second.
        if (chosen < 0 || candidate->version > search->candidates[chosen].version) {
            chosen = index;
        }
    }
    return chosen;
}

static const char* verdictText(CandidateVerdict verdict);

static void traceCandidate(const RuntimeCandidate* candidate) {
    if (!launchTraceOn()) {
        return;
    }
    char width[16] = "width unknown";
    if (candidate->kind.bits != 0) {
        snprintf(width, sizeof width, "%d-bit", candidate->kind.bits);
    }
    // A null text must not reach %s, so a missing library is written as "none" and a missing
    // reason leaves its brackets out too.
    traceLaunch("candidate (%s) %s: version %d, %s, VM library %s: %s%s%s%s",
                searchPlaceName(candidate->place), candidate->home, candidate->version, width,
                candidate->vmLibrary != nullptr ? candidate->vmLibrary : "none",
                verdictText(candidate->verdict), candidate->why != nullptr ? " (" : "",
                candidate->why != nullptr ? candidate->why : "",
                candidate->why != nullptr ? ")" : "");
}

// Chooses among the last listed place's candidates, listing the next
// place while none fits.
static int chooseFromPlaces(const RuntimeRequirements* requirements,
                            const SearchLocations* locations, RuntimeSearch* search) {
    // placesListed and placeStart survive between calls, so a call from searchNextRuntime first
    // looks again at the place listed last, then goes on to later ones. Say the first place holds
    // versions 21 and 17, both fitting, and is not PATH: 21 is chosen, then 17 once 21 has failed,
    // and the second place is listed only when 17 fails too.
    search->chosen = -1;
    for (;;) {
        if (search->placesListed > 0) {
            SearchPlace place = requirements->places[search->placesListed - 1];
            search->chosen = chooseAmong(search, search->placeStart, place);
        }
        // Ending without a choice is no error: the result is 0 and chosen stays -1.
        if (search->chosen >= 0 || search->placesListed >= requirements->placeCount) {
            break;
        }
        // Set before listing, so that the loop below judges just the new place's candidates and
        // chooseAmong starts at them.
        search->placeStart = search->count;
        SearchPlace place = requirements->places[search->placesListed++];
        if (listPlaceCandidates(place, locations, search) != 0) {
            return -1;
        }
        for (int index = search->placeStart; index < search->count; index++) {
            RuntimeCandidate* candidate = &search->candidates[index];
            candidate->verdict = judgeCandidate(candidate, requirements);
            traceCandidate(candidate);
        }
    }
    if (search->chosen >= 0) {
        traceLaunch("runtime chosen: %s", search->candidates[search->chosen].home);
    }
    return 0;
}

// Overwrites search without freeing anything, so one that holds candidates must go through
// releaseRuntimeSearch first.
int searchRuntimes(const RuntimeRequirements* requirements, const SearchLocations* locations,
                   RuntimeSearch* search) {
    *search = {0, 0, nullptr, -1, 0, 0};
    return chooseFromPlaces(requirements, locations, search);
}

// For a chosen runtime whose library would not load: marks it so, which keeps chooseAmong from
// taking it again, and chooses among the rest. The result is 0 also when nothing is left;
// search->chosen tells.
int searchNextRuntime(const RuntimeRequirements* requirements, const SearchLocations* locations,
                      RuntimeSearch* search, const char* why) {
    if (search->chosen < 0) {
        return 0;
    }
    RuntimeCandidate* failed = &search->candidates[search->chosen];
    failed->verdict = VERDICT_DOES_NOT_LOAD;
    free(failed->why);
    failed->why = strdup(why);
    traceCandidate(failed);
    return chooseFromPlaces(requirements, locations, search);
}

// Frees the texts each candidate owns, then the array; the reset to an empty search leaves a
// second call nothing to free.
void releaseRuntimeSearch(RuntimeSearch* search) {
    for (int index = 0; index < search->count; index++) {
        free(search->candidates[index].home);
        free(search->candidates[index].vmLibrary);
        free(search->candidates[index].why);
    }
    free(search->candidates);
    *search = {0, 0, nullptr, -1, 0, 0};
}

// "Java 17 or later (64-bit)": the versions and the width needed.
static void describeJavaRange(const RuntimeRequirements* requirements, char* buffer, size_t size) {
    int low = requirements->minVersion, high = requirements->maxVersion;
    char range[64] = "";
    // Each range text brings its own leading space, so no bounds at all leave "Java (64-bit)"; 17
    // and 17 give "Java 17 (64-bit)", 11 and 17 give "Java 11 to 17 (64-bit)".
    if (low != 0 && low == high) {
        snprintf(range, sizeof range, " %d", low);
    } else if (low != 0 && high != 0) {
        snprintf(range, sizeof range, " %d to %d", low, high);
    } else if (low != 0) {
        snprintf(range, sizeof range, " %d or later", low);
    } else if (high != 0) {
        snprintf(range, sizeof range, " %d or earlier", high);
    }
    snprintf(buffer, size, "Java%s (%d-bit)", range, ownVmLibraryKind().bits);
}

void describeNeededJava(const RuntimeRequirements* requirements, const char* applicationName,
                        char* buffer, size_t size) {
    char java[128];
    describeJavaRange(requirements, java, sizeof java);
    // With a null or empty name, a minimum of 17 on a 64-bit launcher reads "This application
    // needs Java 17 or later (64-bit)."
    const char* who = applicationName != nullptr && applicationName[0] != '\0' ? applicationName
                                                                               : "This application";
    snprintf(buffer, size, "%s needs %s.", who, java);
}

static const char* verdictText(CandidateVerdict verdict) {
    // There is no default case, so a compiler that checks enum switches can point out a verdict
    // added without a text.
    switch (verdict) {
    case VERDICT_FITS:
        return "fits";
    case VERDICT_NO_VM_LIBRARY:
        return "no Java VM library";
    case VERDICT_NOT_TRUSTED:
        return "not trusted";
    case VERDICT_DOES_NOT_LOAD:
        return "its VM library did not load";
    case VERDICT_DAMAGED:
        return "its VM library is damaged";
    case VERDICT_WRONG_WIDTH:
        // Names the width needed, the launcher's own; describeCandidate puts the candidate's width
        // in the label.
        return ownVmLibraryKind().bits == 64 ? "a 64-bit Java is needed"
                                             : "a 32-bit Java is needed";
    case VERDICT_OTHER_PROCESSOR:
        return "built for another processor";
    case VERDICT_UNKNOWN_VERSION:
        return "its version is not known";
    case VERDICT_TOO_OLD:
        return "too old";
    case VERDICT_TOO_NEW:
        return "too new";
    }
    return "";
}

void describeCandidate(const RuntimeCandidate* candidate, char* buffer, size_t size) {
    char label[64] = "Java";
    if (candidate->version != 0) {
        snprintf(label, sizeof label, "Java %d", candidate->version);
    }
    // The label shows the width only where it is the reason: "Java 17 (32-bit) in /opt/java: a
    // 64-bit Java is needed".
    if (candidate->verdict == VERDICT_WRONG_WIDTH) {
        size_t length = strlen(label);
        snprintf(label + length, sizeof label - length, " (%d-bit)", candidate->kind.bits);
    }
    int length = snprintf(buffer, size, "%s in %s: %s", label, candidate->home,
                          verdictText(candidate->verdict));
    // snprintf returns the length the whole text would have had. When that reaches size the line
    // was cut, and size - length would be zero or wrap round to a huge bound, so the reason is
    // left out.
    if (candidate->why != nullptr && length >= 0 && (size_t)(length) < size) {
        snprintf(buffer + length, size - length, " (%s)", candidate->why);
    }
}

// A home without any VM library is no Java (a source or documentation
// package, a leftover folder): the trace names it, the user is not told.
static bool isJavaFound(const RuntimeCandidate* candidate) {
    return candidate->verdict != VERDICT_NO_VM_LIBRARY;
}

// Where the system has no boxes, a console start is told the address and
// a boxed one is asked nothing.
static void offerJavaDownload(Diagnostics* diagnostics, const char* address) {
    if (!diagnostics->toBox) {
        reportDiagnostic(diagnostics, "Java can be downloaded from %s\n", address);
        return;
    }
    static const char question[] = "Open %s to download Java?";
    // sizeof counts the closing NUL and the two characters of %s, so the sum is two bytes more
    // than the text needs.
    size_t size = sizeof question + strlen(address);
    char* text = (char*)(malloc(size));
    if (text == nullptr) {
        return;
    }
    snprintf(text, size, question, address);
    int answer = askInLaunchFailureBox(diagnostics, text);
    free(text);
    // The address was checked to be https: the handler is the browser.
    if (answer == 1) {
        openAddress(address);
    }
}

// Without an address: what would let the application start. A single
// file's home is a folder of its own making, no place for a runtime.
static void reportWhereJavaGoes(const RuntimeRequirements* requirements, const char* runtimeFolder,
                                Diagnostics* diagnostics) {
    char java[128];
    describeJavaRange(requirements, java, sizeof java);
    bool searched = requirements->placeCount > 0;
    // Advice is given only where it can help: installing Java when some place is searched, copying
    // when there is a folder to copy into. With neither, nothing is printed.
    if (searched && runtimeFolder != nullptr) {
        reportDiagnostic(diagnostics, "Install %s, or copy a Java runtime into %s.\n", java,
                         runtimeFolder);
    } else if (searched) {
        reportDiagnostic(diagnostics, "Install %s.\n", java);
    } else if (runtimeFolder != nullptr) {
        reportDiagnostic(diagnostics, "Copy a Java runtime into %s.\n", runtimeFolder);
    }
}

// Tells the need first, then each Java found with its verdict, then the way to get one. It does
// not look at search->chosen, so it is for the caller to know that nothing fits.
void reportJavaNeeded(const RuntimeRequirements* requirements, const RuntimeSearch* search,
                      const char* applicationName, const char* runtimeFolder,
                      Diagnostics* diagnostics) {
    char line[1024];
    describeNeededJava(requirements, applicationName, line, sizeof line);
    reportDiagnostic(diagnostics, "%s\n", line);
    int found = 0;
    for (int index = 0; index < search->count; index++) {
        if (isJavaFound(&search->candidates[index])) {
            describeCandidate(&search->candidates[index], line, sizeof line);
            reportDiagnostic(diagnostics, "%s\n", line);
            found++;
        }
    }
    // found leaves out homes without a VM library, so this can appear even though the search
    // listed candidates.
    if (found == 0) {
        reportDiagnostic(diagnostics, "No Java was found.\n");
    }
    if (requirements->downloadAddress != nullptr) {
        offerJavaDownload(diagnostics, requirements->downloadAddress);
    } else {
        reportWhereJavaGoes(requirements, runtimeFolder, diagnostics);
    }
}
