// Writing the embedded files into their folder, once per content, and
// checking that folder on every start before anything in it is used.
//
// <base>/apps/NAME-HASH            the files, and RECORD_NAME written last
// <base>/apps/NAME-HASH~partial-N  a start writing them (renamed when done)
// <base>/apps/NAME-HASH~stale-N    a damaged folder on its way out
// <base>/apps/NAME-HASH~source-H   names an executable that carries them
//
// HASH is the table's own hash, so a changed file makes a new folder. The
// folder of another version goes once no executable that carries it is
// left where it was.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmdline/cmdline.h"
#include "common/common.h"
#include "os/os.h"
#include "payload/own_payload.h"
#include "payload/payload.h"

#define BASE_FOLDER "javalaunch"
#define APPS_FOLDER "apps"
#define RECORD_NAME ".javalaunch-files"
#define RECORD_HEADER "javalaunch extracted 1"
#define PARTIAL_MARK "~partial-"
#define STALE_MARK "~stale-"
#define SOURCE_MARK "~source-"
// A partial folder this old is a start that never finished; a stale one
// is removed by the start that made it, or left while in use.
#define PARTIAL_STALE_SECONDS 3600
#define STALE_FOLDER_SECONDS 60
// A folder younger than this may have been published a moment ago by a
// start whose note is on its way: it is not taken for orphaned.
#define ORPHAN_GRACE_SECONDS 60

#define EMBEDDED_FILES_UNREADABLE_MESSAGE "Could not read the application's embedded files: %s"
#define EMBEDDED_FILES_UNWRITABLE_MESSAGE "Could not write the application's files to %s"

static char* formatText(const char* format, const char* first, const char* second) {
    size_t size = strlen(format) + strlen(first) + strlen(second) + 1;
    char* text = (char*)malloc(size);
    if (text != nullptr)
        snprintf(text, size, format, first, second);
    return text;
}

static char* folderName(const PayloadTable* table) {
    char hash[2 * SHA256_SIZE + 1];
    formatSha256(table->tableHash, hash);
    hash[16] = '\0';
    return formatText("%s-%s", table->name, hash);
}

// The record: the table's hash, then for each file its size, time and
// path as the folder holds them.
static char* recordLine(const char* folder, const PayloadFile* file) {
    char* path = joinPath(folder, file->path);
    FileStatus stamp;
    int found = path != nullptr && statEntry(path, &stamp) == 0 && stamp.isRegular &&
                stamp.size == (long long)file->size;
    free(path);
    if (!found)
        return nullptr;
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%lld %lld ", stamp.size, stamp.modified);
    return formatText("%s%s\n", numbers, file->path);
}

static char* recordHead(const PayloadTable* table) {
    char hash[2 * SHA256_SIZE + 1];
    formatSha256(table->tableHash, hash);
    return formatText("%s\n%s\n", RECORD_HEADER, hash);
}

static int hashFile(FILE* stream, unsigned char digest[SHA256_SIZE]) {
    Sha256 hash;
    startSha256(&hash);
    char chunk[65536];
    size_t read = 0;
    while ((read = fread(chunk, 1, sizeof chunk, stream)) > 0)
        addToSha256(&hash, chunk, read);
    finishSha256(&hash, digest);
    return ferror(stream) ? -1 : 0;
}

// The adapter is the one file loaded before the VM, and a record of sizes
// and times is easily forged: its bytes are compared with the table's hash
// on every start. The jars are the VM's to read, after the record.
static int adapterIsIntact(const char* folder, const PayloadTable* table) {
    const char adapter[] = PAYLOAD_BIN_FOLDER "/" PLATFORM_RUNTIME_LIBRARY_NAME;
    for (int index = 0; index < table->count; index++) {
        if (strcmp(table->files[index].path, adapter) != 0)
            continue;
        char* path = joinPath(folder, adapter);
        FILE* stream = path != nullptr ? openFileForReading(path) : nullptr;
        free(path);
        unsigned char digest[SHA256_SIZE];
        int intact = stream != nullptr && hashFile(stream, digest) == 0 &&
                     memcmp(digest, table->files[index].sha256, SHA256_SIZE) == 0;
        if (stream != nullptr)
            fclose(stream);
        return intact;
    }
    return 1;
}

// Whether the folder holds every file as it was written, unchanged since.
static int isCompleteFolder(const char* folder, const PayloadTable* table) {
    char* recordPath = joinPath(folder, RECORD_NAME);
    size_t limit = 128 + (size_t)table->count * (PAYLOAD_MAX_PATH + 64);
    char* record =
        recordPath != nullptr ? readSmallFile(recordPath, limit, READ_REFUSING_LINKS) : nullptr;
    free(recordPath);
    char* head = record != nullptr ? recordHead(table) : nullptr;
    int complete = head != nullptr && strncmp(record, head, strlen(head)) == 0;
    const char* at = complete ? record + strlen(head) : nullptr;
    for (int index = 0; complete && index < table->count; index++) {
        char* line = recordLine(folder, &table->files[index]);
        complete = line != nullptr && strncmp(at, line, strlen(line)) == 0;
        if (complete)
            at += strlen(line);
        free(line);
    }
    complete = complete && *at == '\0' && adapterIsIntact(folder, table);
    free(head);
    free(record);
    return complete;
}

// The parents of a file inside the folder, made as the folder is.
static int makeParents(const char* folder, const char* relative, const char** why) {
    char* path = joinPath(folder, relative);
    if (path == nullptr) {
        *why = "out of memory";
        return -1;
    }
    int result = 0;
    for (char* at = path + strlen(folder) + 1; *at != '\0' && result == 0; at++) {
        if (*at != PLATFORM_DIR_SEPARATOR)
            continue;
        *at = '\0';
        result = makePrivateFolder(path, why);
        *at = PLATFORM_DIR_SEPARATOR;
    }
    free(path);
    return result;
}

struct FileWriting {
    NewFile* out;
    Sha256 hash;
};

static int writeAndHash(const void* data, size_t size, void* context, const char** why) {
    FileWriting* writing = (FileWriting*)context;
    addToSha256(&writing->hash, data, size);
    return writeToNewFile(writing->out, data, size, why);
}

static int writeOneFile(OwnPayload* payload, int index, const char* folder, const char** why) {
    const PayloadFile* file = &payload->table.files[index];
    if (makeParents(folder, file->path, why) != 0)
        return -1;
    char* path = joinPath(folder, file->path);
    FileWriting writing = {path != nullptr ? createNewFile(path, why) : nullptr, {}};
    free(path);
    if (writing.out == nullptr)
        return -1;
    // Of all the files: many small jars are as much work as one large one.
    startSha256For(&writing.hash, payload->table.totalSize);
    // Unpacked on the way to the file, so no file is ever whole in memory.
    PayloadUnpacking unpacking;
    int result = startPayloadUnpacking(&unpacking, file, writeAndHash, &writing, why);
    if (result == 0) {
        result = readOwnPayloadFile(payload, index, unpackPayloadBytes, &unpacking, why);
        if (result == 0)
            result = finishPayloadUnpacking(&unpacking, why);
        else
            releasePayloadUnpacking(&unpacking);
    }
    if (closeNewFile(writing.out, why) != 0)
        result = -1;
    unsigned char digest[SHA256_SIZE];
    finishSha256(&writing.hash, digest);
    if (unpacking.damaged)
        return -2;
    if (result == 0 && memcmp(digest, file->sha256, SHA256_SIZE) != 0) {
        *why = "an embedded file is damaged (its hash is not the table's)";
        return -2;
    }
    return result;
}

static int writeRecord(const char* folder, const PayloadTable* table, const char** why) {
    char* path = joinPath(folder, RECORD_NAME);
    NewFile* out = path != nullptr ? createNewFile(path, why) : nullptr;
    free(path);
    if (out == nullptr)
        return -1;
    char* head = recordHead(table);
    int result = head != nullptr ? writeToNewFile(out, head, strlen(head), why) : -1;
    free(head);
    for (int index = 0; index < table->count && result == 0; index++) {
        char* line = recordLine(folder, &table->files[index]);
        result = line != nullptr ? writeToNewFile(out, line, strlen(line), why) : -1;
        if (line == nullptr)
            *why = "a file just written changed";
        free(line);
    }
    if (closeNewFile(out, why) != 0)
        result = -1;
    return result;
}

// A new folder of this start's own beside the final one.
static char* makePartialFolder(const char* apps, const char* name, const char** why) {
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[64];
        snprintf(suffix, sizeof suffix, PARTIAL_MARK "%ld-%d", currentProcessId(), attempt);
        char* leaf = formatText("%s%s", name, suffix);
        char* path = leaf != nullptr ? joinPath(apps, leaf) : nullptr;
        free(leaf);
        if (path == nullptr) {
            *why = "out of memory";
            return nullptr;
        }
        if (!pathExists(path) && makePrivateFolder(path, why) == 0)
            return path;
        free(path);
        if (!pathExists(apps))
            return nullptr;
    }
    *why = "no new folder could be made";
    return nullptr;
}

// Moves a damaged final folder aside and the new one into its place; a
// start that got there first with whole files wins.
static int publishFolder(const char* partial, const char* final, const PayloadTable* table,
                         const char** why) {
    for (int attempt = 0; attempt < 3; attempt++) {
        int moved = moveFolder(partial, final, why);
        if (moved <= 0)
            return moved;
        if (isCompleteFolder(final, table)) {
            removeFolderTree(partial);
            return 0;
        }
        char suffix[64];
        snprintf(suffix, sizeof suffix, STALE_MARK "%ld-%d", currentProcessId(), attempt);
        char* stale = formatText("%s%s", final, suffix);
        int aside = stale != nullptr ? moveFolder(final, stale, why) : -1;
        if (aside == 0)
            removeFolderTree(stale);
        free(stale);
        if (aside < 0)
            return -1;
    }
    *why = "the folder kept changing";
    return -1;
}

static int extractInto(OwnPayload* payload, const char* apps, const char* name, const char* final,
                       const char** why) {
    char* partial = makePartialFolder(apps, name, why);
    if (partial == nullptr)
        return -1;
    int result = 0;
    for (int index = 0; index < payload->table.count && result == 0; index++)
        result = writeOneFile(payload, index, partial, why);
    if (result == 0)
        result = writeRecord(partial, &payload->table, why);
    if (result == 0)
        result = publishFolder(partial, final, &payload->table, why);
    if (result != 0)
        removeFolderTree(partial);
    free(partial);
    return result;
}

// base/apps, made private; a missing base only inside a folder of the
// user's, so nothing is made in another user's profile.
static char* appsFolder(const char* base, int mayMakeBase, const char** why) {
    if (!pathExists(base) && !mayMakeBase) {
        *why = "the folder does not exist";
        return nullptr;
    }
    if (makePrivateFolder(base, why) != 0)
        return nullptr;
    char* apps = joinPath(base, APPS_FOLDER);
    if (apps != nullptr && makePrivateFolder(apps, why) != 0) {
        free(apps);
        return nullptr;
    }
    return apps;
}

static int isOwnParentOf(const char* root) {
    return pathExists(root) ? isOwnFolder(root) : 0;
}

// A folder the line can name: one the code page writes whole and that
// holds no separator the class path would split at, nor a word the line's
// next pass would replace.
static char* launchFormOf(const char* folder) {
    int exact = 0;
    char* text = pathForLaunch(folder, &exact);
    if (text == nullptr)
        return nullptr;
    if (!exact || separatorSplittingName(text, strlen(text), PLATFORM_LIST_SEPARATOR, 1) != 0 ||
        strstr(text, OWN_DIRECTORY_WORD) != nullptr) {
        free(text);
        return nullptr;
    }
    return text;
}

// Whether the files written under the folder could be named in the line:
// their own names are always plain ASCII, so the folder's path decides.
static int canNameFilesIn(const char* folder) {
    char* text = launchFormOf(folder);
    int nameable = text != nullptr;
    free(text);
    return nameable;
}

// The user's cache folder's javalaunch/apps.
static char* cacheAppsFolder(char** shown, const char** why) {
    char* root = userCacheRoot();
    if (root != nullptr && pathExists(root)) {
        // A link on its way is followed once, here: what is checked and
        // used is where it leads.
        char* resolved = resolvedPath(root);
        free(root);
        root = resolved;
    }
    if (root == nullptr) {
        *why = "no cache folder is set for this user";
        return nullptr;
    }
    char* base = joinPath(root, BASE_FOLDER);
    *shown = base != nullptr ? joinPath(base, APPS_FOLDER) : nullptr;
    if (*shown == nullptr || !canNameFilesIn(*shown)) {
        // Nothing is written where the VM could not be given it.
        *why = *shown == nullptr ? "out of memory" : "its name cannot be given to the Java VM";
        free(base);
        free(root);
        return nullptr;
    }
    int rootOk = isOwnParentOf(root);
    if (!rootOk) {
        // A missing root is made inside a folder of the user's only.
        const char* ignored = nullptr;
        char* parentEnd = strrchr(root, PLATFORM_DIR_SEPARATOR);
        if (parentEnd != nullptr && parentEnd != root) {
            *parentEnd = '\0';
            int parentOk = isOwnFolder(root);
            *parentEnd = PLATFORM_DIR_SEPARATOR;
            rootOk = parentOk && !pathExists(root) && makePrivateFolder(root, &ignored) == 0;
        }
    }
    char* apps = nullptr;
    if (!rootOk)
        *why = "it is not in a folder of this user's";
    else if (base != nullptr)
        apps = appsFolder(base, 1, why);
    free(base);
    free(root);
    return apps;
}

// The private temporary folder's apps; *refused names the folder
// refused when someone else's doing kept it from being had.
static char* temporaryAppsFolder(char** refused, OsTrust* verdict) {
    char* base = userTemporaryFolderTelling(refused, verdict);
    const char* why = nullptr;
    char* apps = base != nullptr && canNameFilesIn(base) ? appsFolder(base, 0, &why) : nullptr;
    free(base);
    return apps;
}

struct SourceSweep {
    const char* apps;
    const char* ownName;
    const char* ownPath;
    // Folders still named by a note, NAME-HASH each.
    NameList named;
};

static int isNamed(const SourceSweep* sweep, const char* name) {
    for (int index = 0; index < sweep->named.count; index++)
        if (strcmp(sweep->named.names[index], name) == 0)
            return 1;
    return 0;
}

static int olderThan(const char* path, long long seconds) {
    FileStatus stamp;
    if (statEntry(path, &stamp) != 0)
        return 0;
    long long age = currentTime() - stamp.modifiedSeconds;
    return age >= seconds || age < -seconds;
}

// A note stays while its executable is where it was and, for our own
// path, while it names our folder. An empty one is being written by a
// start that created it a moment ago: it stays, and names its folder.
static void sortNote(const char* name, void* context) {
    SourceSweep* sweep = (SourceSweep*)context;
    const char* mark = strstr(name, SOURCE_MARK);
    if (mark == nullptr)
        return;
    char* path = joinPath(sweep->apps, name);
    char* source = path != nullptr ? readSmallFile(path, 32768, READ_REFUSING_LINKS) : nullptr;
    size_t folderLength = (size_t)(mark - name);
    int ours =
        strlen(sweep->ownName) == folderLength && memcmp(name, sweep->ownName, folderLength) == 0;
    int writing = source != nullptr && source[0] == '\0' && !olderThan(path, ORPHAN_GRACE_SECONDS);
    int keep = writing || (source != nullptr && pathExists(source) &&
                           (ours || !isSamePath(source, sweep->ownPath)));
    if (keep)
        addPartToNameList(&sweep->named, name, folderLength);
    else if (path != nullptr)
        removeFile(path);
    free(source);
    free(path);
}

static void sortFolder(const char* name, void* context) {
    SourceSweep* sweep = (SourceSweep*)context;
    if (strstr(name, SOURCE_MARK) != nullptr || strcmp(name, sweep->ownName) == 0)
        return;
    char* path = joinPath(sweep->apps, name);
    if (path == nullptr)
        return;
    long long limit = strstr(name, PARTIAL_MARK) != nullptr ? PARTIAL_STALE_SECONDS
                      : strstr(name, STALE_MARK) != nullptr ? STALE_FOLDER_SECONDS
                      : isNamed(sweep, name)                ? -1
                                                            : ORPHAN_GRACE_SECONDS;
    if (limit >= 0 && olderThan(path, limit))
        removeFolderTree(path);
    free(path);
}

static uint64_t pathHash(const char* path) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char* at = (const unsigned char*)path; *at != '\0'; at++)
        hash = (hash ^ *at) * 1099511628211ull;
    return hash;
}

// Names this executable beside its folder, before the folder is used, so
// no other start takes the folder for orphaned.
static void noteOwnSource(const char* apps, const char* name, const char* ownPath) {
    char suffix[64];
    snprintf(suffix, sizeof suffix, SOURCE_MARK "%016llx", (unsigned long long)pathHash(ownPath));
    char* leaf = formatText("%s%s", name, suffix);
    char* path = leaf != nullptr ? joinPath(apps, leaf) : nullptr;
    free(leaf);
    const char* why = nullptr;
    NewFile* out = path != nullptr && !pathExists(path) ? createNewFile(path, &why) : nullptr;
    if (out != nullptr) {
        int written = writeToNewFile(out, ownPath, strlen(ownPath), &why) == 0;
        if (closeNewFile(out, &why) != 0 || !written)
            removeFile(path);
    }
    free(path);
}

// Takes out what no executable needs any more: notes of executables gone
// or changed, the folders no note names, partial folders long left.
static void sweepApps(const char* apps, const char* name, const char* ownPath) {
    SourceSweep sweep = {apps, name, ownPath, {}};
    listFolder(apps, sortNote, &sweep);
    listFolder(apps, sortFolder, &sweep);
    releaseNameList(&sweep.named);
}

// One place the files may go, and what became of it.
struct ExtractionPlace {
    char* apps;
    // The folder a failure names, and why it failed.
    char* shown;
    const char* why;
    // Refused for what someone else did there: told before any other reason.
    int refusedByOthers;
    int damaged;
    OsHeldFolder held;
};

static void refusePlace(ExtractionPlace* place, char* folder, OsTrust verdict) {
    free(place->shown);
    place->shown = folder;
    place->why = osTrustReason(verdict);
    place->refusedByOthers = 1;
}

// Whatever stands at NAME-HASH that is not a folder of ours alone (a link,
// a junction, another user's folder) is taken out of the way, never used;
// a link goes by itself, and what it leads to stays.
static void setAsideUnlessOwn(const char* final) {
    if (!pathExists(final))
        return;
    char* refused = nullptr;
    OsTrust verdict = OS_TRUSTED;
    OsHeldFolder held = osCheckFolderChain(final, &refused, &verdict);
    free(refused);
    osReleaseHeldFolder(held);
    if (held != OS_NO_HELD_FOLDER)
        return;
    char suffix[64];
    snprintf(suffix, sizeof suffix, STALE_MARK "%ld-aside", currentProcessId());
    char* stale = formatText("%s%s", final, suffix);
    const char* why = nullptr;
    if (stale != nullptr && moveFolder(final, stale, &why) == 0)
        removeFolderTree(stale);
    else
        removeFolderTree(final);
    free(stale);
}

// The folder just checked or written, held for the launch: still reached
// by the path that was checked, and a folder of ours alone.
static OsHeldFolder holdFinalFolder(ExtractionPlace* place, const char* final) {
    char* refused = nullptr;
    OsTrust verdict = OS_TRUSTED;
    OsHeldFolder held = osIsHeldFolder(place->held, place->apps)
                            ? osCheckFolderChain(final, &refused, &verdict)
                            : OS_NO_HELD_FOLDER;
    if (held == OS_NO_HELD_FOLDER && refused == nullptr) {
        free(place->shown);
        place->shown = strdup(place->apps);
        place->why = "it was replaced while in use";
        place->refusedByOthers = 1;
    } else if (held == OS_NO_HELD_FOLDER) {
        refusePlace(place, refused, verdict);
    }
    return held;
}

// The folder of the files in the place, written when missing or damaged,
// checked and held; null with the place's why. Nothing is written before
// the place's folders, and every one above them, are found to be out of
// anyone else's reach.
static char* folderIn(OwnPayload* payload, ExtractionPlace* place, const char* ownPath) {
    char* refused = nullptr;
    OsTrust verdict = OS_TRUSTED;
    place->held = osCheckFolderChain(place->apps, &refused, &verdict);
    if (place->held == OS_NO_HELD_FOLDER) {
        refusePlace(place, refused, verdict);
        return nullptr;
    }
    char* name = folderName(&payload->table);
    char* final = name != nullptr ? joinPath(place->apps, name) : nullptr;
    if (final == nullptr) {
        free(name);
        place->why = "out of memory";
        return nullptr;
    }
    noteOwnSource(place->apps, name, ownPath);
    setAsideUnlessOwn(final);
    int result = 0;
    if (!isCompleteFolder(final, &payload->table))
        result = extractInto(payload, place->apps, name, final, &place->why);
    place->damaged = result == -2;
    OsHeldFolder held = result == 0 ? holdFinalFolder(place, final) : OS_NO_HELD_FOLDER;
    if (held != OS_NO_HELD_FOLDER)
        sweepApps(place->apps, name, ownPath);
    free(name);
    osReleaseHeldFolder(place->held);
    // Kept for the whole launch: the VM reads the files by their paths.
    place->held = held;
    if (held == OS_NO_HELD_FOLDER) {
        free(final);
        return nullptr;
    }
    return final;
}

[[noreturn]] static void failPayload(const char* format, const char* first, const char* second) {
    char* value = second != nullptr ? formatText("%s: %s", first, second) : nullptr;
    reportFormattedLaunchError(format, value != nullptr ? value : first);
    exit(1);
}

// The folder's path as the line names it, when the place serves.
static char* launchFormIn(OwnPayload* payload, ExtractionPlace* place, const char* ownPath) {
    char* folder = place->apps != nullptr ? folderIn(payload, place, ownPath) : nullptr;
    char* launchForm = folder != nullptr ? launchFormOf(folder) : nullptr;
    free(folder);
    if (launchForm == nullptr) {
        osReleaseHeldFolder(place->held);
        place->held = OS_NO_HELD_FOLDER;
    }
    return launchForm;
}

char* preparePayloadFolder(void) {
    OwnPayload payload;
    const char* why = nullptr;
    char* ownPath = ownPathUtf8();
    if (ownPath == nullptr)
        failPayload(EMBEDDED_FILES_UNREADABLE_MESSAGE, "the executable's own path is unknown",
                    nullptr);
    if (openOwnPayload(&payload, &why) != 0)
        failPayload(EMBEDDED_FILES_UNREADABLE_MESSAGE, why, nullptr);
    ExtractionPlace cache = {nullptr, nullptr, nullptr, 0, 0, OS_NO_HELD_FOLDER};
    cache.apps = cacheAppsFolder(&cache.shown, &cache.why);
    char* launchForm = launchFormIn(&payload, &cache, ownPath);
    ExtractionPlace temporary = {nullptr, nullptr, nullptr, 0, 0, OS_NO_HELD_FOLDER};
    if (launchForm == nullptr && !cache.damaged) {
        // The cache cannot serve this start: a private folder among the
        // temporary files does.
        OsTrust verdict = OS_TRUSTED;
        char* refused = nullptr;
        temporary.apps = temporaryAppsFolder(&refused, &verdict);
        if (refused != nullptr)
            refusePlace(&temporary, refused, verdict);
        launchForm = launchFormIn(&payload, &temporary, ownPath);
    }
    closeOwnPayload(&payload);
    if (launchForm == nullptr) {
        if (cache.damaged || temporary.damaged)
            failPayload(EMBEDDED_FILES_UNREADABLE_MESSAGE,
                        cache.damaged ? cache.why : temporary.why, nullptr);
        // What someone else did to the temporary place is what the user
        // needs to hear of; the cache's own reason otherwise.
        const ExtractionPlace* told =
            temporary.refusedByOthers && !cache.refusedByOthers ? &temporary : &cache;
        failPayload(EMBEDDED_FILES_UNWRITABLE_MESSAGE,
                    told->shown != nullptr ? told->shown : "the cache folder",
                    told->why != nullptr ? told->why : "its name cannot be given to the Java VM");
    }
    free(cache.apps);
    free(cache.shown);
    free(temporary.apps);
    free(temporary.shown);
    free(ownPath);
    return launchForm;
}
