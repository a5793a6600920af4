// What os/os.h gives alike on every system.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "os/os.h"
#include "os/os_internal.h"

// Builds portable helpers on calls that each system implements for itself, such as
// openFileForReadingAs, listFolderEntries, createNewFile and pathForLaunch. Launch paths pass
// through pathFromLaunch before they reach the file system, and results go back through
// pathForLaunch. Texts built here are allocated with malloc and belong to the caller, with null
// for failure. A system hash goes through start, any number of adds and one finish, which releases
// it. Nothing is kept between calls in file-level variables; state travels in records and context
// pointers.
const char* osTrustReason(OsTrust verdict) {
    switch (verdict) {
    case OS_TRUSTED:
        return "it may be trusted";
    case OS_TRUST_MISSING:
        return "it does not exist or cannot be examined";
    case OS_TRUST_LINK:
        return "it is a link";
    case OS_TRUST_FOREIGN_OWNER:
        return "it belongs to another user";
    case OS_TRUST_OTHERS_MAY_WRITE:
        return "other users may change it";
    }
    return "it cannot be examined";
}

static int ownerAllowed(OsPrincipal owner, unsigned rules) {
    if (owner == OS_PRINCIPAL_USER)
        return 1;
    // Under OS_TRUST_OWNED_BY_USER even the system and the administrators are refused as owners;
    // without it they pass as well as the user.
    if ((rules & OS_TRUST_OWNED_BY_USER) != 0)
        return 0;
    return owner == OS_PRINCIPAL_SYSTEM || owner == OS_PRINCIPAL_ADMINISTRATORS;
}

// Denying entries only take rights away, and an inherit-only one does not
// apply to the object itself: neither can let anyone in.
static int letsOthersWrite(const OsAccessEntry* entry) {
    return entry->allows && !entry->inheritOnly && entry->principal == OS_PRINCIPAL_OTHER &&
           (entry->mask & OS_WRITE_ACCESS_RIGHTS) != 0;
}

// The first matching refusal is the one told: link, then owner, then write access. An object with
// several faults therefore reports only the earliest.
OsTrust osJudgeWindowsSecurity(const OsSecurityFacts* facts, unsigned rules) {
    if (facts->isReparsePoint && (rules & OS_TRUST_REFUSE_LINK) != 0)
        return OS_TRUST_LINK;
    if (!ownerAllowed(facts->owner, rules))
        return OS_TRUST_FOREIGN_OWNER;
    // On Windows an object without an access list is open to everyone, whereas a list with no
    // entries admits nobody and falls through the loop as trusted.
    if (!facts->hasAccessList)
        return OS_TRUST_OTHERS_MAY_WRITE;
    for (int index = 0; index < facts->entryCount; index++)
        if (letsOthersWrite(&facts->entries[index]))
            return OS_TRUST_OTHERS_MAY_WRITE;
    return OS_TRUSTED;
}

// Processes, environment and system services

OsMachine ownMachine(void) {
#if defined(__x86_64__)
    return OS_MACHINE_X64;
#elif defined(__i386__)
    return OS_MACHINE_X86;
#elif defined(__aarch64__)
    return OS_MACHINE_ARM64;
#else
    return OS_MACHINE_OTHER;
#endif
}

long long currentTime(void) {
    return (long long)time(nullptr);
}

// Files and folders

char* joinPathPart(const char* folder, size_t length, const char* name) {
    // The 2 extra bytes hold the separator and the final NUL. The folder is taken by length, so it
    // may be a piece of a longer text.
    char* path = (char*)malloc(length + strlen(name) + 2);
    if (path == nullptr)
        return nullptr;
    memcpy(path, folder, length);
    path[length] = PLATFORM_DIR_SEPARATOR;
    strcpy(path + length + 1, name);
    // Only the name's slashes are converted; the folder stays as given. With '\' as separator,
    // "C:/a" and "b/c" become "C:/a\b\c".
    for (char* at = path + length + 1; *at != '\0'; at++)
        if (*at == '/')
            *at = PLATFORM_DIR_SEPARATOR;
    return path;
}

char* joinPath(const char* folder, const char* name) {
    return joinPathPart(folder, strlen(folder), name);
}

char* readSmallFile(const char* path, size_t limit, int links) {
    FILE* file = openFileForReadingAs(path, links);
    if (file == nullptr)
        return nullptr;
    // One byte past the limit tells a file that is too long.
    char* text = (char*)malloc(limit + 2);
    // With a limit of 10 the buffer has 12 bytes: up to 11 are read, and the twelfth leaves room
    // for the NUL. Reading 11 means the file is too long, and null is returned rather than a cut
    // text.
    size_t length = text != nullptr ? fread(text, 1, limit + 1, file) : 0;
    int failed = ferror(file);
    fclose(file);
    if (text == nullptr || failed || length > limit) {
        free(text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

// Carries the caller's visitor and context through the single context pointer of
// listFolderEntries, so that visitName can pass on the bare name.
struct NameListing {
    FolderVisitor visit;
    void* context;
};

static void visitName(const FolderEntry* entry, void* context) {
    NameListing* listing = (NameListing*)context;
    listing->visit(entry->name, listing->context);
}

int listFolderTelling(const char* path, FolderVisitor visit, void* context, unsigned long* error) {
    NameListing listing = {visit, context};
    return listFolderEntries(path, visitName, &listing, error);
}

int listFolder(const char* path, FolderVisitor visit, void* context) {
    unsigned long error = 0;
    // A missing folder and one that cannot be listed both become -1 here; listFolderTelling keeps
    // them apart.
    return listFolderTelling(path, visit, context, &error) == 0 ? 0 : -1;
}

static void noteEntry(const char*, void* context) {
    *(int*)context = 1;
}

int folderHasEntries(const char* path) {
    int found = 0;
    // The result of the listing is dropped, so a missing or unreadable folder counts as having no
    // entries.
    listFolder(path, noteEntry, &found);
    return found;
}

// A file half written is no file of ours: it goes.
int writeNewFile(const char* path, const char* text) {
    const char* why = nullptr;
    NewFile* file = createNewFile(path, &why);
    if (file == nullptr)
        return -1;
    int written = writeToNewFile(file, text, strlen(text), &why);
    // The close stands first in the condition so that it runs even after a failed write; it also
    // frees file. When createNewFile itself fails, nothing is removed, so a file already at path
    // is left alone.
    if (closeNewFile(file, &why) != 0 || written != 0) {
        removeFile(path);
        return -1;
    }
    return 0;
}

int statLaunchPath(const char* path, FileStatus* status) {
    char* file = pathFromLaunch(path);
    int found = file != nullptr ? statPath(file, status) : -1;
    free(file);
    return found;
}

char* resolvedLaunchPath(const char* path) {
    char* file = pathFromLaunch(path);
    char* resolved = file != nullptr ? resolvedPath(file) : nullptr;
    int exact = 0;
    // Unlike exactCodePageFromUtf8, this ignores exact and returns an inexact launch form too.
    char* launchForm = resolved != nullptr ? pathForLaunch(resolved, &exact) : nullptr;
    free(resolved);
    free(file);
    return launchForm;
}

struct LaunchListing {
    FolderVisitor visit;
    void* context;
};

static void visitInLaunchForm(const char* name, void* context) {
    LaunchListing* listing = (LaunchListing*)context;
    int exact = 0;
    char* launchName = pathForLaunch(name, &exact);
    // A name that the launch form cannot express exactly is skipped, since it would lead to
    // another file or none. The converted name is freed after the visit, so a visitor that keeps
    // it must copy it.
    if (launchName != nullptr && exact)
        listing->visit(launchName, listing->context);
    free(launchName);
}

int listLaunchFolder(const char* path, FolderVisitor visit, void* context) {
    char* folder = pathFromLaunch(path);
    LaunchListing listing = {visit, context};
    int listed = folder != nullptr ? listFolder(folder, visitInLaunchForm, &listing) : -1;
    free(folder);
    return listed;
}

// The one way a path becomes the VM's bytes is pathForLaunch; this is its
// exact-or-nothing form.
char* exactCodePageFromUtf8(const char* text) {
    int exact = 0;
    char* converted = pathForLaunch(text, &exact);
    if (converted != nullptr && !exact) {
        free(converted);
        return nullptr;
    }
    return converted;
}

// Names in lists of paths

char separatorSplittingName(const char* name, size_t length, char listSeparator,
                            int inLineClassPath) {
    // The class path separator wins when the name holds both; 0 means that neither splits it.
    if (inLineClassPath && memchr(name, LINE_CLASS_PATH_SEPARATOR, length) != nullptr)
        return LINE_CLASS_PATH_SEPARATOR;
    return memchr(name, listSeparator, length) != nullptr ? listSeparator : 0;
}

int isWindowsDriveName(const char* name, size_t length) {
    // The length test comes first, so name[1] is read only when it exists: a shorter name gives
    // letter 0, which fails the range test. "C:" and "C:\a" pass, while "C:\a:b" fails on its
    // second colon.
    unsigned char letter = length >= 2 ? (unsigned char)name[0] : 0;
    return ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) &&
           name[1] == ':' && memchr(name + 2, ':', length - 2) == nullptr;
}

// Files a tool changes in place

void releaseOsFailure(OsFailure* failure) {
    free(failure->path);
    // Cleared so that releasing the same failure twice frees nothing the second time.
    failure->path = nullptr;
}

// Digits only: a sign, a space or a fraction is no count of seconds.
int secondsFromText(const char* text, int fallback, int most) {
    if (text == nullptr || text[0] == '\0')
        return fallback;
    long seconds = 0;
    for (const char* at = text; *at != '\0'; at++) {
        if (*at < '0' || *at > '9')
            return fallback;
        seconds = seconds * 10 + (*at - '0');
        // Checked after each digit, so reading stops as soon as the limit is passed: with most 60,
        // "75" reaches 7, then 75, and gives fallback, not 60. The fallback itself is not held to
        // most.
        if (seconds > most)
            return fallback;
    }
    return (int)seconds;
}

const char* lockFileRefusal(const char* path, unsigned rules) {
    switch (osCheckTrusted(path, rules)) {
    case OS_TRUST_LINK:
        return "refused as the lock file: it is a link";
    case OS_TRUST_FOREIGN_OWNER:
        return "refused as the lock file: it belongs to another user";
    case OS_TRUST_OTHERS_MAY_WRITE:
        return "refused as the lock file: other users may change it";
    case OS_TRUSTED:
    // A missing file is no refusal: it may have gone since the caller opened it, and the POSIX
    // takeFileChangeLock then finds the name changed and tries again.
    case OS_TRUST_MISSING:
        break;
    }
    return nullptr;
}

char* userTemporaryFolder(void) {
    char* refused = nullptr;
    OsTrust verdict = OS_TRUSTED;
    char* folder = userTemporaryFolderTelling(&refused, &verdict);
    free(refused);
    return folder;
}

struct OsSystemHash {
    void* state;
    int failed;
};

OsSystemHash* startSystemSha256(void) {
    if (systemHashLibrary() == nullptr)
        return nullptr;
    OsSystemHash* hash = (OsSystemHash*)calloc(1, sizeof *hash);
    // calloc leaves failed at 0, and a hash is handed out only with a state, so the add and finish
    // calls need not test for one.
    if (hash != nullptr && (hash->state = openSystemHashState()) == nullptr) {
        free(hash);
        return nullptr;
    }
    return hash;
}

int addToSystemHash(OsSystemHash* hash, const void* data, size_t size) {
    // A failure sticks: later data is no longer passed on, and every further call returns -1.
    if (!hash->failed && size > 0 && addToSystemHashState(hash->state, data, size) != 0)
        hash->failed = 1;
    return hash->failed ? -1 : 0;
}

int finishSystemHash(OsSystemHash* hash, unsigned char digest[OS_SHA256_SIZE]) {
    // After a failed add the digest is dropped by passing null, but the state is still released.
    // The hash must not be used after this call.
    int result = closeSystemHashState(hash->state, hash->failed ? nullptr : digest);
    free(hash);
    return result;
}

char* instancePipeAccessText(const char* userSid, const char* logonSid) {
    // The logon SID, when there is one, narrows access to that logon session; otherwise the user's
    // SID is admitted. The owner is the user in both cases.
    const char* admitted = logonSid != nullptr ? logonSid : userSid;
    size_t size = strlen(userSid) + strlen(admitted) + 32;
    char* text = (char*)(malloc(size));
    if (text != nullptr) {
        // In this security descriptor text, P keeps inherited entries out, and the single A entry
        // grants GA, full access, to the admitted SID. The fixed characters and the NUL take 16 of
        // the 32 spare bytes.
        snprintf(text, size, "O:%sD:P(A;;GA;;;%s)", userSid, admitted);
    }
    return text;
}

struct DetachedWork {
    void (*work)(void* context);
    void* context;
};

void* newDetachedWorkRecord(void (*work)(void* context), void* context) {
    DetachedWork* record = (DetachedWork*)(malloc(sizeof(DetachedWork)));
    if (record != nullptr) {
        *record = {work, context};
    }
    return record;
}

void runDetachedWorkRecord(void* record) {
    // Copied and freed before the work starts, so the record is released even if the work never
    // returns. A record can therefore be run only once.
    DetachedWork work = *(DetachedWork*)(record);
    free(record);
    work.work(work.context);
}
