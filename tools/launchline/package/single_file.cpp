// launchline bundle --single-file: one executable that carries the adapter,
// the options lines and the application inside itself. The launcher writes
// them once into a per-user folder and names it in its line through
// %~files; the adapter then finds an installed Java, as for a folder made
// without a runtime. A Windows launcher carries each file as a resource of
// its own, any other the files after its bytes with the table and the
// trailer that finds them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "payload/payload.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/package/bundle_parts.h"
#include "tools/launchline/package/class_jar.h"
#include "tools/launchline/package/packaged_entries.h"
#include "tools/launchline/package/single_file.h"
#include "tools/launchline/package/bundle_splash.h"

namespace fs = std::filesystem;

// Deeper than this no application's folders go; the files' paths would
// not fit the table either.
#define TREE_MAX_DEPTH 64

enum EmbeddedKind { EMBED_COPY, EMBED_TEXT, EMBED_CLASS_JAR };

// One file of the table before its bytes are read: where it comes from and
// how large it will be.
struct PlannedFile {
    std::string path; // in the table
    EmbeddedKind kind;
    fs::path source; // the file, or the class folder of a jar
    std::string text;
    uint64_t size;
};

struct SingleFilePlan {
    std::vector<PlannedFile> files;
    std::string classPath;
    uint64_t totalSize;
};

static int isWindows(const BundleTarget* target) {
    return target->separator == '\\';
}

static int addCopy(SingleFilePlan* plan, const std::string& path, const fs::path& source) {
    std::error_code error;
    uint64_t size = fs::file_size(source, error);
    if (error)
        return refuseBundle("cannot read", source.string() + ": " + error.message());
    plan->files.push_back({path, EMBED_COPY, source, "", size});
    return 0;
}

int listTreeFiles(const std::string& top, std::vector<std::string>* relatives) {
    fs::path folder = top;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error)
        return refuseBundle("cannot read", folder.string() + ": " + error.message());
    for (fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error)
            return refuseBundle("cannot read", walk->path().string() + ": " + error.message());
        if (walk.depth() > TREE_MAX_DEPTH)
            return refuseBundle("a folder is nested too deep", walk->path().string());
        PackagedEntryKind kind = lookAtPackagedEntry(walk->path());
        const char* why = whyNotPackaged(walk->path(), kind);
        if (why != nullptr)
            return refuseBundle(why, walk->path().string());
        // A pipe or a device holds no file to carry.
        if (kind == PACKAGED_FILE)
            relatives->push_back(walk->path().lexically_relative(folder).generic_string());
    }
    if (error)
        return refuseBundle("cannot read", folder.string() + ": " + error.message());
    std::sort(relatives->begin(), relatives->end());
    return 0;
}

// Every file of the folder's tree as prefix/RELATIVE.
static int addTree(SingleFilePlan* plan, const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> relatives;
    if (listTreeFiles(folder.string(), &relatives) != 0)
        return -1;
    for (const std::string& relative : relatives)
        if (addCopy(plan, prefix + "/" + relative, folder / relative) != 0)
            return -1;
    return 0;
}

// The line's name of an embedded file: %~files, then the path with the
// target's separator.
static std::string linePath(const BundleTarget* target, const std::string& path) {
    std::string text = std::string(EMBEDDED_FILES_WORD) + target->separator + path;
    std::replace(text.begin(), text.end(), '/', target->separator);
    return text;
}

// Under app/: a jar as it is, a folder of jars as its tree (the class path
// takes its jars), a folder of classes packed into FOLDER.jar.
static int planApplicationItem(SingleFilePlan* plan, const BundleTarget* target,
                               const fs::path& item) {
    std::error_code error;
    std::string name = item.filename().string();
    std::string placed = std::string(PAYLOAD_APPLICATION_FOLDER) + "/" + name;
    std::string entry;
    if (!fs::is_directory(item, error)) {
        entry = linePath(target, placed);
        if (addCopy(plan, placed, item) != 0)
            return -1;
    } else if (holdsJars(item)) {
        entry = linePath(target, placed) + target->separator + "*";
        if (addTree(plan, item, placed) != 0)
            return -1;
    } else {
        placed += ".jar";
        entry = linePath(target, placed);
        uint64_t size = 0;
        if (measureClassJar(item, &size) != 0)
            return -1;
        plan->files.push_back({placed, EMBED_CLASS_JAR, item, "", size});
    }
    plan->classPath += (plan->classPath.empty() ? "" : ";") + entry;
    return 0;
}

// The files from their sizes alone, nothing read yet: the adapter, the
// options, the application, the data folders under their names.
static int planFiles(const BundleRequest* request, const BundleTarget* target,
                     SingleFilePlan* plan) {
    if (addCopy(plan, std::string(PAYLOAD_BIN_FOLDER "/") + target->adapterName,
                request->adapter) != 0)
        return -1;
    std::string options =
        bundleOptionsText(request, EMBEDDED_FILES_WORD " is the folder of the embedded files");
    plan->files.push_back({PAYLOAD_OPTIONS_PATH, EMBED_TEXT, "", options, options.size()});
    for (int index = 0; index < request->applicationCount; index++)
        if (planApplicationItem(plan, target, request->application[index]) != 0)
            return -1;
    for (int index = 0; index < request->dataFolderCount; index++) {
        fs::path data = dataFolderPath(request->dataFolders[index]);
        if (addTree(plan, data, data.filename().string()) != 0)
            return -1;
    }
    plan->totalSize = 0;
    for (const PlannedFile& file : plan->files)
        plan->totalSize += file.size;
    return 0;
}

static std::string sourceOf(const PlannedFile& file) {
    return file.kind == EMBED_TEXT ? "the options lines" : file.source.string();
}

// Two files of one name (letters alike in either case, as on Windows), or
// a file where another needs a folder.
static int refuseClashes(const SingleFilePlan* plan) {
    std::vector<std::string> paths;
    for (const PlannedFile& file : plan->files)
        paths.push_back(file.path);
    size_t first = 0, second = 0;
    PathClash clash = findPathClash(paths, 1, &first, &second);
    if (clash == PATH_CLASH_NONE)
        return 0;
    const PlannedFile& a = plan->files[first];
    const PlannedFile& b = plan->files[second];
    return refuseBundle(clash == PATH_CLASH_SAME_NAME
                            ? "two embedded files would have one name (letters alike in either "
                              "case, as on Windows)"
                            : "an embedded file would stand where a folder of others must",
                        a.path + " (" + sourceOf(a) + ") and " + b.path + " (" + sourceOf(b) + ")");
}

// The most a launcher's image can carry: a 32-bit process must map it.
static uint64_t payloadLimit(const FileBytes* launcher, const BundleTarget* target) {
    if (!isWindows(target))
        return PAYLOAD_MAX_TOTAL_64;
    PeLayout layout;
    const char* why = nullptr;
    if (readPeLayout(launcher->data, launcher->size, &layout, &why) != 0)
        return PAYLOAD_MAX_TOTAL_32;
    return layout.is64 ? PAYLOAD_MAX_TOTAL_64 : PAYLOAD_MAX_TOTAL_32;
}

static int checkPlan(const SingleFilePlan* plan, uint64_t limit) {
    for (const PlannedFile& file : plan->files)
        if (!isPayloadPath(file.path.c_str(), file.path.size()))
            return refuseBundle("a single file cannot carry this name (it takes printable ASCII "
                                "without spaces, quotes or any of \\ : * ? < > | ; %, at most "
                                "240 bytes)",
                                file.path + " (" + sourceOf(file) + ")");
    if (plan->files.size() > PAYLOAD_MAX_FILES)
        return refuseBundle("a single file carries at most 4096 files",
                            std::to_string(plan->files.size()) + " given");
    if (refuseClashes(plan) != 0)
        return -1;
    if (plan->totalSize > limit)
        return refuseBundle(limit == PAYLOAD_MAX_TOTAL_32
                                ? "the files are too large for a 32-bit launcher (at most 512 MB)"
                                : "the files are too large for a single file (at most 2047 MB)",
                            std::to_string(plan->totalSize) + " bytes");
    return 0;
}

// The file's bytes in a new allocation (released with free), which must
// still be as many as were planned.
static int readPlannedFile(const PlannedFile& file, unsigned char** data) {
    ByteBuffer buffer = {};
    if (file.kind == EMBED_TEXT) {
        appendBytes(&buffer, file.text.data(), file.text.size());
    } else if (file.kind == EMBED_CLASS_JAR) {
        if (packClassJar(file.source, &buffer) != 0) {
            releaseByteBuffer(&buffer);
            return -1;
        }
    } else {
        FileBytes bytes;
        if (readWholeFile(file.source.string().c_str(), &bytes) != 0)
            return -1;
        buffer = {bytes.data, bytes.size, bytes.size, 0};
    }
    if (buffer.failed || buffer.size != file.size) {
        releaseByteBuffer(&buffer);
        return refuseBundle(buffer.failed ? "out of memory for"
                                          : "a file changed while the "
                                            "single file was made",
                            sourceOf(file));
    }
    // An empty buffer may have no allocation; the caller frees what it gets.
    *data = buffer.data != nullptr ? buffer.data : (unsigned char*)malloc(1);
    return *data != nullptr ? 0 : refuseBundle("out of memory for", sourceOf(file));
}

// A file as the payload carries it: its bytes, deflated where that makes
// them smaller, and its line of the table (the hash of its own bytes).
struct PackedFile {
    unsigned char* data;
    size_t size;
    std::string line;
};

static std::string tableLine(const PlannedFile& file, const unsigned char digest[SHA256_SIZE],
                             int deflated, size_t packedSize) {
    char hex[2 * SHA256_SIZE + 1];
    formatSha256(digest, hex);
    std::string sizes = std::to_string(file.size);
    if (deflated)
        return "deflated " + sizes + " " + std::to_string(packedSize) + " " + hex + " " +
               file.path + "\n";
    return "file " + sizes + " " + hex + " " + file.path + "\n";
}

// The data (released with free) are the file's bytes or their deflated form.
static int packPlannedFile(const PlannedFile& file, PackedFile* packed) {
    unsigned char* data = nullptr;
    if (readPlannedFile(file, &data) != 0)
        return -1;
    unsigned char digest[SHA256_SIZE];
    computeSha256(data, (size_t)file.size, digest);
    unsigned char* deflated = nullptr;
    size_t deflatedSize = 0;
    int smaller = deflatePayloadBytes(data, (size_t)file.size, &deflated, &deflatedSize);
    if (smaller < 0) {
        free(data);
        return refuseBundle("out of memory for", sourceOf(file));
    }
    if (smaller) {
        free(data);
        *packed = {deflated, deflatedSize, tableLine(file, digest, 1, deflatedSize)};
    } else {
        *packed = {data, (size_t)file.size, tableLine(file, digest, 0, 0)};
    }
    return 0;
}

// The table's text, read back as the launcher will read it.
static int finishTable(const BundleRequest* request, const std::string& fileLines,
                       std::string* table) {
    *table = std::string(PAYLOAD_TABLE_HEADER) + "\nname " + request->name + "\n" + fileLines;
    PayloadTable read;
    const char* why = nullptr;
    if (readPayloadTable((const unsigned char*)table->data(), table->size(), &read, &why) != 0)
        return refuseBundle("the table of embedded files would not read back", why);
    releasePayloadTable(&read);
    return 0;
}

static int writeAll(FILE* file, const void* data, size_t size, const fs::path& path) {
    if (size > 0 && fwrite(data, 1, size, file) != size)
        return refuseBundle("cannot write", path.string());
    return 0;
}

// The launcher, then each file's bytes, the table and the trailer.
static int writeAppended(const BundleRequest* request, const SingleFilePlan* plan,
                         const FileBytes* launcher, const fs::path& path) {
    FILE* file = fopen(path.string().c_str(), "wb");
    if (file == nullptr)
        return refuseBundle("cannot write", path.string());
    int result = writeAll(file, launcher->data, launcher->size, path);
    std::string lines;
    uint64_t packedTotal = 0;
    for (size_t index = 0; result == 0 && index < plan->files.size(); index++) {
        PackedFile packed;
        if (packPlannedFile(plan->files[index], &packed) != 0) {
            result = -1;
            break;
        }
        lines += packed.line;
        packedTotal += packed.size;
        result = writeAll(file, packed.data, packed.size, path);
        free(packed.data);
    }
    std::string table;
    if (result == 0)
        result = finishTable(request, lines, &table);
    if (result == 0) {
        unsigned char trailer[PAYLOAD_TRAILER_SIZE];
        writePayloadTrailer(table.size(), packedTotal + table.size() + PAYLOAD_TRAILER_SIZE,
                            trailer);
        result = writeAll(file, table.data(), table.size(), path);
        if (result == 0)
            result = writeAll(file, trailer, sizeof trailer, path);
    }
    if (fclose(file) != 0 && result == 0)
        result = refuseBundle("cannot write", path.string());
    std::error_code error;
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, error);
    return result;
}

// Takes over data (released with the table, even on failure).
static int addPayloadResource(ResourceTable* table, uint32_t id, unsigned char* data, size_t size) {
    ResourceEntry entry = {};
    if (decodeUtf8(PAYLOAD_RESOURCE_TYPE, &entry.type.text) != 0) {
        free(data);
        return refuseBundle("out of memory for the resources", "");
    }
    entry.name.id = id;
    // Language neutral: the launcher's lookup takes any language, and
    // none is the files' own.
    entry.language = 0;
    entry.data = data;
    entry.size = (uint32_t)size;
    if (addResourceEntry(table, &entry) != 0)
        return refuseBundle("out of memory for the resources", "");
    return 0;
}

// Each file a resource of the payload type, the table at its own id.
static int addPayloadResources(const BundleRequest* request, const SingleFilePlan* plan,
                               ResourceTable* table) {
    std::string lines;
    for (size_t index = 0; index < plan->files.size(); index++) {
        PackedFile packed;
        if (packPlannedFile(plan->files[index], &packed) != 0)
            return -1;
        lines += packed.line;
        if (addPayloadResource(table, PAYLOAD_FIRST_FILE_ID + (uint32_t)index, packed.data,
                               packed.size) != 0)
            return -1;
    }
    std::string text;
    if (finishTable(request, lines, &text) != 0)
        return -1;
    unsigned char* copy = (unsigned char*)malloc(text.size());
    if (copy == nullptr)
        return refuseBundle("out of memory for the resources", "");
    memcpy(copy, text.data(), text.size());
    if (addPayloadResource(table, PAYLOAD_TABLE_ID, copy, text.size()) != 0)
        return -1;
    sortResourceTable(table);
    return 0;
}

// Adds the plan's files to the table, for changeImageResources.
struct PayloadChange {
    const BundleRequest* request;
    const SingleFilePlan* plan;
};

static int addPlannedResources(ResourceTable* table, void* context) {
    const PayloadChange* change = (const PayloadChange*)context;
    return addPayloadResources(change->request, change->plan, table);
}

int changeImageResources(const fs::path& path, int (*change)(ResourceTable* table, void* context),
                         void* context, const char* placeWhy) {
    FileBytes image;
    if (readWholeFile(path.string().c_str(), &image) != 0)
        return -1;
    PeLayout layout;
    ResourceTable table = {};
    const char* why = nullptr;
    unsigned char* placed = nullptr;
    size_t placedSize = 0;
    int result = readPeLayout(image.data, image.size, &layout, &why) == 0 &&
                         readResourceTable(image.data, image.size, &layout, &table, &why) == 0
                     ? 0
                     : refuseBundle("cannot read the launcher's resources", why);
    if (result == 0)
        result = change(&table, context);
    if (result == 0 &&
        placeResources(image.data, image.size, &layout, &table, &placed, &placedSize, &why) != 0)
        result = refuseBundle(placeWhy, why);
    releaseResourceTable(&table);
    releaseFileBytes(&image);
    if (result == 0)
        result = replaceFileAtomically(path.string().c_str(), placed, placedSize);
    free(placed);
    return result;
}

static int writeStampedLauncher(const FileBytes* launcher, const std::string& line,
                                const fs::path& path) {
    FileBytes copy = {(unsigned char*)malloc(launcher->size), launcher->size};
    if (copy.data == nullptr)
        return refuseBundle("out of memory for the launcher", "");
    memcpy(copy.data, launcher->data, launcher->size);
    std::string pathText = path.string();
    int result = stampImage(pathText.c_str(), &copy, line.c_str(), line.size(), 0);
    FILE* file = result == 0 ? fopen(pathText.c_str(), "wb") : nullptr;
    if (result == 0 && file == nullptr)
        result = refuseBundle("cannot write", pathText);
    if (file != nullptr) {
        result = writeAll(file, copy.data, copy.size, path);
        if (fclose(file) != 0 && result == 0)
            result = refuseBundle("cannot write", pathText);
    }
    releaseFileBytes(&copy);
    return result;
}

// The written file read back whole, as check and the launcher read it:
// one line field, and every embedded file as the table says.
// path is the file as written, shown the output it becomes.
static int verifyWritten(const fs::path& path, const fs::path& shown, const SingleFilePlan* plan) {
    FileBytes written;
    if (readWholeFile(path.string().c_str(), &written) != 0)
        return -1;
    size_t fieldOffset = 0;
    int fields = countLineFields(written.data, written.size, &fieldOffset);
    EmbeddedFiles files;
    const char* why = nullptr;
    int found = readEmbeddedFiles(&written, &files, &why);
    int count = found == 1 ? files.table.count : 0;
    if (found == 1)
        releaseEmbeddedFiles(&files);
    releaseFileBytes(&written);
    if (fields != 1)
        return refuseBundle(
            "an embedded file holds the launcher's line marker " EMBEDDED_MARKER_TEXT
            ", so the line could not be found again",
            shown.string());
    if (found != 1 || count != (int)plan->files.size())
        return refuseBundle("the written file does not read back", why != nullptr ? why : "");
    return 0;
}

// Refused: a launcher that already carries files would carry two sets.
static int refuseCarryingLauncher(const BundleRequest* request, const FileBytes* launcher) {
    EmbeddedFiles files;
    const char* why = nullptr;
    int found = readEmbeddedFiles(launcher, &files, &why);
    if (found == 1)
        releaseEmbeddedFiles(&files);
    if (found < 0)
        return refuseBundle("the launcher's embedded files or resources cannot be read",
                            std::string(request->launcher) + ": " + (why != nullptr ? why : ""));
    if (found == 1)
        return refuseBundle("the launcher already carries embedded files", request->launcher);
    return 0;
}

static int fillSingleFile(const BundleRequest* request, const FileBytes* launcher,
                          const BundleTarget* target, const SingleFilePlan* plan,
                          const std::string& line, const fs::path& path, const fs::path& output) {
    if (!isWindows(target)) {
        FileBytes stamped = {(unsigned char*)malloc(launcher->size), launcher->size};
        if (stamped.data == nullptr)
            return refuseBundle("out of memory for the launcher", "");
        memcpy(stamped.data, launcher->data, launcher->size);
        int result = stampImage(request->launcher, &stamped, line.c_str(), line.size(), 0);
        if (result == 0)
            result = writeAppended(request, plan, &stamped, path);
        releaseFileBytes(&stamped);
        return result;
    }
    // The icon and code page first: the resources command then rewrites
    // the small image, not the one that carries the files.
    if (writeStampedLauncher(launcher, line, path) != 0 ||
        setBundleIcon(request, path, output.string()) != 0 ||
        setBundleCodePage(request, target, path, output.string()) != 0 ||
        placeBundleSplash(request, target, path, output.string()) != 0)
        return -1;
    PayloadChange change = {request, plan};
    return changeImageResources(path, addPlannedResources, &change,
                                "cannot place the embedded files among the resources");
}

static int endsWithExe(const std::string& name) {
    if (name.size() < 4)
        return 0;
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix)
        c = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return suffix == ".exe";
}

// The output, with .exe added for a Windows launcher (Windows runs
// nothing else).
static fs::path outputPath(const BundleRequest* request, const BundleTarget* target) {
    std::string output = request->output != nullptr ? request->output : request->name;
    if (isWindows(target) && !endsWithExe(output))
        output += ".exe";
    return output;
}

static int checkOutput(const fs::path& output) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(output, error)))
        return refuseBundle("the output file exists already", output.string());
    fs::path parent = fs::absolute(output, error).parent_path();
    if (!fs::is_directory(parent, error))
        return refuseBundle("the folder of the output does not exist", parent.string());
    return 0;
}

// Made in a folder of its own beside the output (made by this run, so
// nothing else is in it) and renamed into place once complete.
static int writeBesideAndRename(const BundleRequest* request, const FileBytes* launcher,
                                const BundleTarget* target, const SingleFilePlan* plan,
                                const std::string& line, const fs::path& output) {
    fs::path partial = output;
    partial += ".partial";
    std::error_code error;
    if (!fs::create_directory(partial, error))
        return refuseBundle(error ? "cannot make"
                                  : "a folder of that name exists; it was not made by this run, "
                                    "so it is left alone",
                            partial.string() + (error ? ": " + error.message() : ""));
    fs::path made = partial / output.filename();
    int result = fillSingleFile(request, launcher, target, plan, line, made, output);
    if (result == 0)
        result = verifyWritten(made, output, plan);
    // Another may have made the output meanwhile; it is not replaced.
    if (result == 0 && fs::exists(fs::symlink_status(output, error)))
        result = refuseBundle("the output file exists already", output.string());
    if (result == 0)
        result = moveToNewName(made.string().c_str(), output.string().c_str());
    fs::remove_all(partial, error);
    return result;
}

int writeSingleFile(const BundleRequest* request, const FileBytes* launcher,
                    const BundleTarget* target) {
    fs::path output = outputPath(request, target);
    SingleFilePlan plan;
    std::string line;
    if (checkOutput(output) != 0 || refuseCarryingLauncher(request, launcher) != 0 ||
        planFiles(request, target, &plan) != 0 ||
        checkPlan(&plan, payloadLimit(launcher, target)) != 0 ||
        finishBundleLine(request, plan.classPath, &line) != 0)
        return -1;
    if (writeBesideAndRename(request, launcher, target, &plan, line, output) != 0)
        return -1;
    printf("%s: single file written (%zu embedded files, %llu bytes)\n", output.string().c_str(),
           plan.files.size(), (unsigned long long)plan.totalSize);
    return 0;
}
