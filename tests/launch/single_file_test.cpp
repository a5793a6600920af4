// The built launcher as a single file, with the recording runtime as its
// embedded adapter: what it says when its payload is missing or damaged,
// and which folders of the cache a start keeps or removes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launch_support.h"
#include "payload/payload.h"

namespace fs = std::filesystem;

#define UNREADABLE "Error launching application: Could not read the application's embedded files: "

// What the embedded jar holds, to be found in the executable's bytes.
static const char jarContent[] = "embedded jar content 0123456789\n";

static void writeBytes(const std::string& path, const std::string& bytes, mode_t mode) {
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(out, 0) << path;
    ASSERT_EQ((ssize_t)bytes.size(), write(out, bytes.data(), bytes.size())) << path;
    close(out);
}

static void ageBy(const std::string& path, long seconds) {
    struct utimbuf times;
    times.actime = times.modtime = time(nullptr) - seconds;
    ASSERT_EQ(0, utime(path.c_str(), &times)) << path;
}

static std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SingleFileLaunch : public testing::Test {
  protected:
    void SetUp() override {
        work = makeScratchDirectory();
        ASSERT_FALSE(work.empty());
        writeBytes(work + "/app.jar", jarContent, 0644);
        cache = work + "/cache";
        apps = cache + "/javalaunch/apps";
        temporary = work + "/tmp";
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(work, error);
    }
    // A single file at work/NAME carrying app.jar, with the options given.
    std::string bundle(const char* name, const std::vector<std::string>& options = {}) {
        std::string output = work + "/" + name;
        std::vector<std::string> words = {LAUNCHLINE_EXECUTABLE,
                                          "bundle",
                                          "--single-file",
                                          "--java-min",
                                          "17",
                                          "--name",
                                          "demo",
                                          "--main",
                                          "Hello",
                                          "--output",
                                          output,
                                          "--launcher",
                                          LAUNCHER_EXECUTABLE,
                                          "--adapter",
                                          RECORDING_RUNTIME};
        for (const std::string& option : options) {
            words.push_back("--vm-option");
            words.push_back(option);
        }
        words.push_back(work + "/app.jar");
        ChildResult made = runProgramInChild(words);
        EXPECT_EQ(0, made.status) << made.errors;
        return output;
    }
    ChildResult start(const std::string& program) {
        return runProgramInChild({program, "first"}, placesEnvironment());
    }
    // A start of program that ends with 1 and the reason before any VM,
    // leaving no folder, whole or partial.
    void expectRefusedLeavingNothing(const std::string& program, const char* what,
                                     const char* reason) {
        ChildResult run = start(program);
        EXPECT_EQ(1, run.status) << what;
        EXPECT_EQ(UNREADABLE + std::string(reason) + "\n", run.errors) << what;
        EXPECT_TRUE(run.report.empty()) << what;
        EXPECT_EQ(std::vector<std::string>{}, folders()) << what;
        for (const std::string& name : entriesOf(apps))
            EXPECT_EQ(std::string::npos, name.find("~partial-")) << what << ": " << name;
    }
    // Where a start looks for its folders; the user's runtime folder only
    // where a case names one.
    std::map<std::string, std::string> placesEnvironment() const {
        std::map<std::string, std::string> environment = {{"XDG_CACHE_HOME", cache},
                                                          {"TMPDIR", temporary}};
        if (!runtime.empty())
            environment["XDG_RUNTIME_DIR"] = runtime;
        return environment;
    }
    // The folder of apps a start extracts into, below a root of the
    // temporary files.
    static std::string temporaryAppsIn(const std::string& root) {
        return root + "/javalaunch-" + std::to_string(geteuid()) + "/apps";
    }
    // A copy of a complete folder at target whose jar holds other bytes of
    // its size and time: what a record of sizes and times cannot tell from
    // the real one.
    static void forgeCopy(const std::string& folder, const std::string& target) {
        fs::create_directories(fs::path(target).parent_path());
        ASSERT_EQ(0, system(("cp -a '" + folder + "' '" + target + "'").c_str()));
        std::string jar = target + "/app/app.jar";
        struct stat kept;
        ASSERT_EQ(0, stat(jar.c_str(), &kept));
        writeBytes(jar, std::string(sizeof jarContent - 1, 'E'), 0600);
        struct timespec times[2] = {kept.st_atim, kept.st_mtim};
        ASSERT_EQ(0, utimensat(AT_FDCWD, jar.c_str(), times, 0));
    }
    // The single file's folders of extracted files.
    std::vector<std::string> folders() const {
        std::vector<std::string> names = entriesOf(apps);
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& name) {
                                       return name.find('~') != std::string::npos;
                                   }),
                    names.end());
        return names;
    }
    std::string work, cache, apps, temporary, runtime;
};

static void expectRan(const ChildResult& run, const std::string& folder) {
    EXPECT_EQ(1, run.status) << run.errors;
    EXPECT_EQ("", run.errors);
    EXPECT_EQ(linesStartingWith(run.report, "args.classpath"),
              std::vector<std::string>{"args.classpath " + folder + "/app/app.jar"});
    EXPECT_EQ(linesStartingWith(run.report, "property "),
              std::vector<std::string>{"property 0 java.home=" + folder});
    EXPECT_EQ(linesStartingWith(run.report, "FindClass Hello"),
              std::vector<std::string>{"FindClass Hello"});
}

TEST_F(SingleFileLaunch, RunsFromItsFolderAndLeavesOnlyItAndItsNote) {
    std::string program = bundle("demo");
    ChildResult first = start(program);
    ASSERT_EQ(1u, folders().size()) << testing::PrintToString(entriesOf(apps));
    std::string folder = apps + "/" + folders()[0];
    expectRan(first, folder);
    EXPECT_EQ(jarContent, readFile(folder + "/app/app.jar"));
    std::vector<std::string> entries = entriesOf(apps);
    ASSERT_EQ(2u, entries.size()) << testing::PrintToString(entries);
    EXPECT_EQ(0u, entries[1].rfind(folders()[0] + "~source-", 0)) << entries[1];
    EXPECT_EQ(program, readFile(apps + "/" + entries[1]));
    expectRan(start(program), folder);
    EXPECT_EQ(entries, entriesOf(apps));
}

// A line that names %~files on a launcher without its payload, and a payload
// damaged in each of its parts: the start says why, and nothing is
// written or run.
TEST_F(SingleFileLaunch, AMissingOrDamagedPayloadSaysWhy) {
    std::string image = readFile(bundle("demo"));
    std::string plain = readFile(LAUNCHER_EXECUTABLE);
    ASSERT_GT(image.size(), plain.size());
    size_t table = image.rfind(PAYLOAD_TABLE_HEADER "\n");
    size_t content = image.rfind(jarContent);
    ASSERT_NE(std::string::npos, table);
    ASSERT_NE(std::string::npos, content);
    size_t fileLine = image.find("\nfile ", table) + 1;
    struct Row {
        const char* what;
        std::string image;
        const char* reason;
    };
    std::vector<Row> rows;
    auto changed = [&](size_t at, const std::string& bytes) {
        std::string copy = image;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // The plain launcher with the single file's line: its stamped field is
    // all that differs before the payload.
    rows.push_back({"no payload", image.substr(0, plain.size()),
                    "the executable carries no table of embedded files"});
    rows.push_back({"the last byte cut off", image.substr(0, image.size() - 1),
                    "the executable carries no table of embedded files"});
    rows.push_back({"the trailer's magic changed", changed(image.size() - 32, "J"),
                    "the executable carries no table of embedded files"});
    rows.push_back({"the payload's size past the file's start",
                    changed(image.size() - 8, std::string("\xff\xff\xff\x0f", 4)),
                    "the executable carries no table of embedded files"});
    rows.push_back(
        {"the table's version changed", changed(table + 17, "3"), "no table of embedded files"});
    std::string otherDigit = image[fileLine + 5] == '9' ? "8" : "9";
    rows.push_back({"a size in the table changed", changed(fileLine + 5, otherDigit),
                    "the embedded files do not fill the payload"});
    rows.push_back({"a path in the table made absolute",
                    changed(image.find(" app/app.jar\n", table) + 1, "/"),
                    "a line of the table is damaged"});
    rows.push_back({"a byte of a file changed", changed(content, "E"),
                    "an embedded file is damaged (its hash is not the table's)"});
    for (const Row& row : rows) {
        std::string program = work + "/damaged";
        writeBytes(program, row.image, 0755);
        expectRefusedLeavingNothing(program, row.what, row.reason);
        fs::remove(program);
    }
}

// A single file's parts: the launcher, the files as carried, the table.
struct CarriedParts {
    std::string launcher, files, table;
};

static bool splitCarried(const std::string& image, CarriedParts* parts) {
    uint64_t payloadStart = 0, tableStart = 0, tableSize = 0;
    if (image.size() < PAYLOAD_TRAILER_SIZE ||
        readPayloadTrailer((const unsigned char*)image.data() + image.size() - PAYLOAD_TRAILER_SIZE,
                           image.size(), &payloadStart, &tableStart, &tableSize) != 0)
        return false;
    parts->launcher = image.substr(0, payloadStart);
    parts->files = image.substr(payloadStart, tableStart - payloadStart);
    parts->table = image.substr(tableStart, tableSize);
    return true;
}

static std::string joinCarried(const CarriedParts& parts) {
    unsigned char trailer[PAYLOAD_TRAILER_SIZE];
    writePayloadTrailer(parts.table.size(),
                        parts.files.size() + parts.table.size() + PAYLOAD_TRAILER_SIZE, trailer);
    return parts.launcher + parts.files + parts.table +
           std::string((const char*)trailer, sizeof trailer);
}

// The one table line that ends in " PATH", split into its words.
static std::vector<std::string> tableWords(const std::string& table, const std::string& path) {
    size_t end = table.find(" " + path + "\n");
    size_t start = table.rfind('\n', end) + 1;
    std::vector<std::string> words;
    std::string line = table.substr(start, end + path.size() + 1 - start);
    for (size_t at = 0; at <= line.size();) {
        size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

static std::string withLine(const std::string& table, const std::string& path,
                            const std::vector<std::string>& words) {
    size_t end = table.find(" " + path + "\n") + path.size() + 1;
    size_t start = table.rfind('\n', end - path.size() - 2) + 1;
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return table.substr(0, start) + line + table.substr(end);
}

// A jar deflate makes small, carried deflated: every lie the table or the
// stream can tell about it is refused before anything is run, and nothing
// more than the file's size is written for it.
TEST_F(SingleFileLaunch, ADeflatedFileThatLiesIsNeverUsed) {
    std::string jar;
    while (jar.size() < (4u << 20))
        jar += jarContent;
    writeBytes(work + "/app.jar", jar, 0644);
    CarriedParts parts;
    ASSERT_TRUE(splitCarried(readFile(bundle("demo")), &parts));
    std::vector<std::string> words = tableWords(parts.table, "app/app.jar");
    ASSERT_EQ(5u, words.size()) << parts.table;
    ASSERT_EQ("deflated", words[0]) << parts.table;
    ASSERT_EQ(std::to_string(jar.size()), words[1]);
    uint64_t packed = std::stoull(words[2]);
    struct Row {
        const char* what;
        std::string size, packed, files;
        const char* reason;
    };
    // The jar's bytes are the last before the table.
    ASSERT_GT(parts.files.size(), packed);
    std::string cut = parts.files.substr(0, parts.files.size() - 9);
    std::string damaged = parts.files;
    damaged[damaged.size() - 2] ^= 0x20;
    std::string later = std::to_string(packed + 3);
    Row rows[] = {
        {"the size said one byte larger", std::to_string(jar.size() + 1), words[2], parts.files,
         "an embedded file unpacks to less than its size"},
        {"the size said one byte smaller", std::to_string(jar.size() - 1), words[2], parts.files,
         "an embedded file unpacks to more than its size"},
        {"four megabytes said to be one", std::to_string(1u << 20), words[2], parts.files,
         "an embedded file unpacks to more than its size"},
        {"a ratio deflate cannot reach", std::to_string(packed * 1033), words[2], parts.files,
         "a line of the table is damaged"},
        {"bytes after the stream", words[1], later, parts.files + "abc",
         "bytes follow an embedded file's compressed stream"},
        {"the stream cut short", words[1], std::to_string(packed - 9), cut,
         "an embedded file's bytes end early"},
        {"the stream's check value changed", words[1], words[2], damaged,
         "an embedded file's compressed bytes are damaged"},
    };
    for (const Row& row : rows) {
        CarriedParts lying = parts;
        lying.files = row.files;
        lying.table = withLine(parts.table, "app/app.jar",
                               {words[0], row.size, row.packed, words[3], words[4]});
        std::string program = work + "/lying";
        writeBytes(program, joinCarried(lying), 0755);
        expectRefusedLeavingNothing(program, row.what, row.reason);
        fs::remove(program);
    }
}

// The first start unpacks the jar; a later one finds the folder whole and
// reads nothing of what the executable carries.
TEST_F(SingleFileLaunch, ADeflatedFileIsUnpackedOnceAndNotReadAgain) {
    std::string jar;
    while (jar.size() < 300000)
        jar += jarContent;
    writeBytes(work + "/app.jar", jar, 0644);
    std::string program = bundle("demo");
    CarriedParts parts;
    ASSERT_TRUE(splitCarried(readFile(program), &parts));
    std::vector<std::string> jarLine = tableWords(parts.table, "app/app.jar");
    ASSERT_EQ("deflated", jarLine[0]) << parts.table;
    // The jar's own carried bytes: the adapter beside it is as large as
    // its build makes it.
    ASSERT_LT(std::stoul(jarLine[2]), jar.size() / 10) << parts.table;
    ChildResult first = start(program);
    ASSERT_EQ(1u, folders().size()) << testing::PrintToString(entriesOf(apps));
    std::string folder = apps + "/" + folders()[0];
    expectRan(first, folder);
    EXPECT_TRUE(jar == readFile(folder + "/app/app.jar"));
    // The carried bytes gone to noise, the table kept: only a start that
    // unpacked again would notice.
    for (char& c : parts.files)
        c = (char)(c ^ 0x5a);
    writeBytes(program, joinCarried(parts), 0755);
    expectRan(start(program), folder);
    EXPECT_TRUE(jar == readFile(folder + "/app/app.jar"));
}

// What a start does with the other entries beside its folder, by their kind
// and age: removed once no executable needs them, left while one may.
TEST_F(SingleFileLaunch, TheSweepKeepsWhatIsNeededAndRemovesTheRest) {
    std::string program = bundle("demo");
    ASSERT_EQ(1, start(program).status);
    ASSERT_EQ(1u, folders().size());
    std::string own = folders()[0];
    std::string other = bundle("other", {"-Dversion=other"});
    ASSERT_EQ(1, start(other).status);
    ASSERT_EQ(2u, folders().size());
    std::string others = folders()[0] == own ? folders()[1] : folders()[0];
    std::string gone = "demo-00000000000000ee";
    struct Entry {
        const char* what;
        std::string name;
        // A folder, or a note naming this path.
        const char* note;
        long age;
        bool kept;
    };
    const Entry entries[] = {
        {"a folder whose executable is there", others, nullptr, 3600, true},
        {"a folder whose executable is gone", gone, nullptr, 120, false},
        {"that executable's note", gone + "~source-1", "gone", 0, false},
        {"a folder of a minute ago that no note names", "demo-00000000000000aa", nullptr, 10, true},
        {"an older one", "demo-00000000000000ab", nullptr, 120, false},
        {"a note naming our path with another folder", "demo-00000000000000ac~source-1", "own", 0,
         false},
        {"the folder only that note named", "demo-00000000000000ac", nullptr, 120, false},
        {"an empty note of two minutes ago", "demo-00000000000000ad~source-1", "", 120, false},
        // A start creates its note, then writes its path in it.
        {"an empty note of a moment ago", "demo-00000000000000af~source-1", "", 0, true},
        {"the older folder it names", "demo-00000000000000af", nullptr, 120, true},
        {"a partial folder of this hour", own + "~partial-1-0", nullptr, 3000, true},
        {"a partial folder of an hour ago", own + "~partial-2-0", nullptr, 3700, false},
        {"a partial folder dated a day ahead", own + "~partial-3-0", nullptr, -86400, false},
        {"a stale folder of a moment ago", own + "~stale-1-0", nullptr, 10, true},
        {"a stale folder of two minutes ago", own + "~stale-2-0", nullptr, 120, false},
    };
    for (const Entry& entry : entries) {
        std::string path = apps + "/" + entry.name;
        if (entry.note != nullptr) {
            std::string names = std::string(entry.note) == "gone"  ? work + "/gone"
                                : std::string(entry.note) == "own" ? program
                                                                   : "";
            writeBytes(path, names, 0600);
        } else {
            fs::create_directories(path + "/app");
            writeBytes(path + "/app/app.jar", "left", 0600);
        }
        ageBy(path, entry.age);
    }
    ChildResult run = start(program);
    expectRan(run, apps + "/" + own);
    for (const Entry& entry : entries)
        EXPECT_EQ(entry.kept, fs::exists(apps + "/" + entry.name)) << entry.what;
    // The notes of both executables that are there, and the one being
    // written.
    std::vector<std::string> notes;
    for (const std::string& name : entriesOf(apps))
        if (name.find("~source-") != std::string::npos)
            notes.push_back(name.substr(0, name.find('~')));
    std::sort(notes.begin(), notes.end());
    std::vector<std::string> expected = {own, others, "demo-00000000000000af"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, notes);
}

// A folder whose path holds a separator of the class path cannot be named in
// the line: nothing is written there, and the other place serves.
TEST_F(SingleFileLaunch, AFolderTheLineCannotNameIsNotWrittenTo) {
    std::string program = bundle("demo");
    // The separators would split the class path; %~dp0 would be replaced
    // again by the launcher's own folder after %~files.
    struct Mark {
        const char* text;
        const char* name;
    } marks[] = {{":", "colon"}, {";", "semicolon"}, {"%~dp0", "word"}};
    for (const Mark& mark : marks) {
        const char* separator = mark.text;
        std::string what = std::string("a cache root holding ") + separator;
        cache = work + "/cache" + separator + "root";
        temporary = work + "/tmp-" + mark.name;
        ASSERT_EQ(0, mkdir(temporary.c_str(), 0700));
        ChildResult run = start(program);
        std::string temporaryApps =
            temporary + "/javalaunch-" + std::to_string(geteuid()) + "/apps";
        std::vector<std::string> written = entriesOf(temporaryApps);
        ASSERT_EQ(2u, written.size()) << what << testing::PrintToString(written);
        expectRan(run, temporaryApps + "/" + written[0]);
        EXPECT_FALSE(fs::exists(cache)) << what;

        temporary = work + "/tmp" + separator + "root";
        ASSERT_EQ(0, mkdir(temporary.c_str(), 0700));
        ChildResult refused = start(program);
        EXPECT_EQ(1, refused.status) << what;
        EXPECT_EQ("Error launching application: Could not write the application's files to " +
                      cache + "/javalaunch/apps: its name cannot be given to the Java VM\n",
                  refused.errors)
            << what;
        EXPECT_TRUE(refused.report.empty()) << what;
        EXPECT_FALSE(fs::exists(cache)) << what;
        // At most the user's private folder, empty.
        EXPECT_EQ(std::vector<std::string>{},
                  entriesOf(temporary + "/javalaunch-" + std::to_string(geteuid())))
            << what;
    }
}

// What stands at NAME-HASH or in it that a record of sizes and times would
// take for the files: a link to a forged folder, an adapter changed within
// its size and time. Neither is used: the folder is written anew, and
// what the link led to is left alone.
TEST_F(SingleFileLaunch, ALinkedFolderOrAChangedAdapterIsNeverUsed) {
    std::string program = bundle("demo");
    ASSERT_EQ(1, start(program).status);
    ASSERT_EQ(1u, folders().size());
    std::string folder = apps + "/" + folders()[0];
    std::string adapter = folder + "/bin/libjavai.so";
    std::string genuineAdapter = readFile(adapter);
    struct Plant {
        const char* what;
        void (*apply)(const std::string& folder, const std::string& forged);
    } plants[] = {
        {"NAME-HASH a link to a forged folder",
         [](const std::string& folder, const std::string& forged) {
             forgeCopy(folder, forged);
             fs::remove_all(folder);
             fs::create_directory_symlink(forged, folder);
         }},
        {"the adapter changed, its size and time kept",
         [](const std::string& folder, const std::string&) {
             std::string library = folder + "/bin/libjavai.so";
             struct stat kept;
             ASSERT_EQ(0, stat(library.c_str(), &kept));
             std::string changed = readFile(library);
             changed.replace(changed.size() - 8, 8, "planted!");
             writeBytes(library, changed, 0700);
             struct timespec times[2] = {kept.st_atim, kept.st_mtim};
             ASSERT_EQ(0, utimensat(AT_FDCWD, library.c_str(), times, 0));
         }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        std::string forged = work + "/forged";
        plant.apply(folder, forged);
        ChildResult run = start(program);
        expectRan(run, folder);
        struct stat found;
        ASSERT_EQ(0, lstat(folder.c_str(), &found));
        EXPECT_TRUE(S_ISDIR(found.st_mode)) << "a real folder again";
        EXPECT_EQ(jarContent, readFile(folder + "/app/app.jar"));
        EXPECT_EQ(genuineAdapter, readFile(adapter));
        if (fs::exists(forged)) {
            EXPECT_EQ(std::string(sizeof jarContent - 1, 'E'), readFile(forged + "/app/app.jar"))
                << "what the link led to stays as it was";
        }
        fs::remove_all(forged);
    }
}

// Another user's mkdir -m777 TMPDIR/javalaunch-UID while the cache cannot
// serve: the user's runtime folder takes the files, and without one the
// message names the folder refused and why (not the cache's).
TEST_F(SingleFileLaunch, AnotherUsersTemporaryFolderNeitherBlocksNorHides) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    std::string program = bundle("demo");
    cache = work + "/cache-file";
    writeBytes(cache, "not a folder", 0600);
    ASSERT_EQ(0, mkdir(temporary.c_str(), 0700));
    std::string theirs = temporary + "/javalaunch-" + std::to_string(geteuid());
    ASSERT_EQ(0, mkdir(theirs.c_str(), 0777));
    ASSERT_EQ(0, chmod(theirs.c_str(), 0777));
    ASSERT_EQ(0, chown(theirs.c_str(), 65534, 65534));

    runtime = work + "/run";
    ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
    ChildResult fallback = start(program);
    std::vector<std::string> written = entriesOf(temporaryAppsIn(runtime));
    ASSERT_EQ(2u, written.size()) << fallback.errors << testing::PrintToString(written);
    expectRan(fallback, temporaryAppsIn(runtime) + "/" + written[0]);
    EXPECT_EQ(std::vector<std::string>{}, entriesOf(theirs)) << "nothing goes into theirs";

    runtime = work + "/run-file";
    writeBytes(runtime, "", 0600);
    ChildResult refused = start(program);
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("Error launching application: Could not write the application's files to " + theirs +
                  ": it belongs to another user\n",
              refused.errors);
    EXPECT_TRUE(refused.report.empty());
    EXPECT_EQ(std::vector<std::string>{}, entriesOf(theirs));
}

// The extraction protocol under faults injected into the launcher's writes
// (tests/support/write_fault, preloaded): a start killed at any byte, two
// first starts of which one stops half-way while the other runs, a disk
// that fills, a file damaged after it was written. Deterministic: the
// faults come at a byte count, not after a delay.
class SingleFileFaults : public SingleFileLaunch {
  protected:
    void SetUp() override {
        if (std::string(WRITE_FAULT_LIBRARY).empty())
            GTEST_SKIP() << "the write-fault library is not preloaded into sanitized programs";
        SingleFileLaunch::SetUp();
    }
    std::map<std::string, std::string> faultAfter(long long bytes, const char* action,
                                                  const char* mark = "~partial-") const {
        std::map<std::string, std::string> environment = placesEnvironment();
        environment.insert({{"LD_PRELOAD", WRITE_FAULT_LIBRARY},
                            {"WRITE_FAULT_MARK", mark},
                            {"WRITE_FAULT_AFTER_BYTES", std::to_string(bytes)},
                            {"WRITE_FAULT_ACTION", action},
                            {"WRITE_FAULT_PAUSED", work + "/paused"},
                            {"WRITE_FAULT_RESUME", work + "/resume"}});
        return environment;
    }
    std::vector<std::string> partialFolders() const {
        std::vector<std::string> names;
        for (const std::string& name : entriesOf(apps))
            if (name.find("~partial-") != std::string::npos)
                names.push_back(name);
        return names;
    }
    // What a whole first start writes into its folder: every file and the
    // record, measured on a start of another copy of the same program.
    long long bytesOfAFirstStart(const std::string& program) {
        std::string copy = work + "/measure";
        fs::copy_file(program, copy);
        EXPECT_EQ(1, start(copy).status);
        long long total = 0;
        std::error_code error;
        for (const std::string& name : folders())
            for (const fs::directory_entry& entry :
                 fs::recursive_directory_iterator(apps + "/" + name, error))
                if (entry.is_regular_file())
                    total += (long long)entry.file_size();
        fs::remove_all(apps, error);
        fs::remove(copy);
        return total;
    }
};

TEST_F(SingleFileFaults, AStartKilledAtAnyByteLeavesNothingTheNextStartUses) {
    std::string program = bundle("demo");
    long long total = bytesOfAFirstStart(program);
    ASSERT_GT(total, (long long)sizeof jarContent);
    // The first write, the middle of the files, the record's last bytes.
    const long long killedAt[] = {0, total / 2, total - 1};
    for (long long bytes : killedAt) {
        SCOPED_TRACE("killed after " + std::to_string(bytes) + " of " + std::to_string(total));
        ChildResult killed = runProgramInChild({program, "first"}, faultAfter(bytes, "kill"));
        ASSERT_EQ(-SIGKILL, killed.status) << killed.errors;
        EXPECT_TRUE(killed.report.empty());
        EXPECT_EQ(std::vector<std::string>{}, folders());
        EXPECT_EQ(1u, partialFolders().size());
        ChildResult next = start(program);
        ASSERT_EQ(1u, folders().size());
        std::string folder = apps + "/" + folders()[0];
        expectRan(next, folder);
        EXPECT_EQ(jarContent, readFile(folder + "/app/app.jar"));
        std::error_code error;
        fs::remove_all(apps, error);
    }
}

TEST_F(SingleFileFaults, TwoFirstStartsBothRunAndLeaveOneFolder) {
    std::string program = bundle("demo");
    long long total = bytesOfAFirstStart(program);
    std::string report = work + "/paused-report";
    ProcessOptions options;
    options.environment = faultAfter(total / 2, "pause");
    options.environment["RECORDING_RUNTIME_REPORT"] = report;
    options.environment["RECORDING_RUNTIME_EMULATE"] = "";
    options.timeoutSeconds = 120;
    RunningProcess paused = startProcess({program, "first"}, options);
    ASSERT_GT(paused.pid, 0);
    // Until the first start stands half-way through its files.
    for (int round = 0; round < 6000 && !fs::exists(work + "/paused"); round++)
        usleep(10 * 1000);
    ASSERT_TRUE(fs::exists(work + "/paused"));
    ChildResult second = start(program);
    ASSERT_EQ(1u, folders().size());
    std::string folder = apps + "/" + folders()[0];
    expectRan(second, folder);
    writeBytes(work + "/resume", "", 0600);
    ProcessResult first = finishProcess(&paused);
    ChildResult firstRun = {first.status, first.err, linesOf(readFile(report))};
    expectRan(firstRun, folder);
    EXPECT_EQ(1u, folders().size());
    EXPECT_EQ(std::vector<std::string>{}, partialFolders());
    EXPECT_EQ(jarContent, readFile(folder + "/app/app.jar"));
}

TEST_F(SingleFileFaults, AFullDiskSaysWhereAndLeavesNoPartialFolder) {
    std::string program = bundle("demo");
    long long total = bytesOfAFirstStart(program);
    const long long fullAt[] = {0, total / 2, total - 1};
    for (long long bytes : fullAt) {
        SCOPED_TRACE("full after " + std::to_string(bytes) + " of " + std::to_string(total));
        ChildResult full = runProgramInChild({program, "first"}, faultAfter(bytes, "fail"));
        EXPECT_EQ(1, full.status);
        EXPECT_EQ(0u, full.errors.rfind("Error launching application: Could not write the "
                                        "application's files to ",
                                        0))
            << full.errors;
        EXPECT_NE(std::string::npos, full.errors.find("No space left on device")) << full.errors;
        EXPECT_TRUE(full.report.empty());
        EXPECT_EQ(std::vector<std::string>{}, folders());
        EXPECT_EQ(std::vector<std::string>{}, partialFolders());
    }
}

// A file changed after the folder was written, by its size or its time: the
// next start writes the folder anew before it is used.
TEST_F(SingleFileFaults, AFileDamagedAfterWritingIsWrittenAnewBeforeUse) {
    std::string program = bundle("demo");
    ASSERT_EQ(1, start(program).status);
    ASSERT_EQ(1u, folders().size());
    std::string folder = apps + "/" + folders()[0];
    std::string jar = folder + "/app/app.jar";
    struct Damage {
        const char* what;
        void (*apply)(const std::string& path);
    } damages[] = {
        {"cut short", [](const std::string& path) { ASSERT_EQ(0, truncate(path.c_str(), 3)); }},
        {"replaced, same size, newer",
         [](const std::string& path) {
             std::string other(sizeof jarContent - 1, 'X');
             fs::remove(path);
             writeBytes(path, other, 0600);
             ageBy(path, -120);
         }},
        {"removed", [](const std::string& path) { fs::remove(path); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        damage.apply(jar);
        ChildResult next = start(program);
        ASSERT_EQ(1u, folders().size());
        expectRan(next, apps + "/" + folders()[0]);
        EXPECT_EQ(jarContent, readFile(apps + "/" + folders()[0] + "/app/app.jar"));
        jar = apps + "/" + folders()[0] + "/app/app.jar";
    }
}

// A folder swapped for a forged one after the start checked it, at the
// moment it writes its note (paused there, not raced): a TMPDIR inside a
// folder anyone may write to is never used, so the swap there changes
// nothing; a place nobody else could change, swapped all the same, is
// found no longer to be the folder checked, and the next place serves.
TEST_F(SingleFileFaults, AFolderSwappedAfterTheCheckNeverReachesTheVm) {
    std::string program = bundle("demo");
    ASSERT_EQ(1, start(program).status);
    ASSERT_EQ(1u, folders().size());
    std::string name = folders()[0];
    std::string genuine = work + "/genuine";
    ASSERT_EQ(0, rename((apps + "/" + name).c_str(), genuine.c_str()));
    fs::remove_all(cache);
    // The first: the folder swapped is TMPDIR, and the runtime folder
    // serves; the second: the cache's apps, and TMPDIR's serves.
    struct Swap {
        const char* what;
        bool openTemporary;
    } swaps[] = {
        {"TMPDIR inside a folder anyone may write to", true},
        {"the cache's folder, swapped all the same", false},
    };
    int round = 0;
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.what);
        std::string place = work + "/round-" + std::to_string(round++);
        ASSERT_EQ(0, mkdir(place.c_str(), 0700));
        runtime = place + "/run";
        ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
        if (swap.openTemporary) {
            cache = place + "/cache-file";
            writeBytes(cache, "not a folder", 0600);
            ASSERT_EQ(0, mkdir((place + "/open").c_str(), 0777));
            ASSERT_EQ(0, chmod((place + "/open").c_str(), 0777));
            temporary = place + "/open/tmp";
        } else {
            cache = place + "/cache";
            temporary = place + "/tmp";
        }
        apps = cache + "/javalaunch/apps";
        ASSERT_EQ(0, mkdir(temporary.c_str(), 0700));
        fs::remove(work + "/paused");
        fs::remove(work + "/resume");
        ProcessOptions options;
        std::string report = place + "/report";
        options.environment = faultAfter(0, "pause", "~source-");
        options.environment["RECORDING_RUNTIME_REPORT"] = report;
        options.environment["RECORDING_RUNTIME_EMULATE"] = "";
        options.timeoutSeconds = 120;
        RunningProcess paused = startProcess({program, "first"}, options);
        ASSERT_GT(paused.pid, 0);
        for (int wait = 0; wait < 6000 && !fs::exists(work + "/paused"); wait++)
            usleep(10 * 1000);
        ASSERT_TRUE(fs::exists(work + "/paused"));
        // The swap: the folder moved away, a forged one of the same files in
        // its place, complete with a record that matches it.
        std::string target = swap.openTemporary ? temporary : apps;
        std::string served =
            swap.openTemporary ? temporaryAppsIn(runtime) : temporaryAppsIn(temporary);
        std::string forged = swap.openTemporary ? temporaryAppsIn(target) : target;
        ASSERT_EQ(0, rename(target.c_str(), (target + "-moved").c_str()));
        forgeCopy(genuine, forged + "/" + name);
        if (swap.openTemporary && geteuid() == 0) {
            ASSERT_EQ(0, system(("chown -R 65534:65534 '" + target + "'").c_str()));
        }
        writeBytes(work + "/resume", "", 0600);
        ProcessResult finished = finishProcess(&paused);
        ChildResult run = {finished.status, finished.err, linesOf(readFile(report))};
        expectRan(run, served + "/" + name);
        EXPECT_EQ(jarContent, readFile(served + "/" + name + "/app/app.jar"));
        EXPECT_EQ(std::string(sizeof jarContent - 1, 'E'),
                  readFile(forged + "/" + name + "/app/app.jar"))
            << "the forged folder is left as it was";
    }
}
