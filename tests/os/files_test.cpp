// The file and folder services on this system, with real files in a
// folder of their own.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "os/os.h"

// Exercises the file services against real files: path joining, stat, listing, creating, moving,
// replacing, locking and removal, plus error texts and an environment setting. Most tests build a
// ScratchFolder, set up files, links or modes in it, call one service and then look at what is
// left on disk, since a stray temporary or a changed neighbour counts as a failure. Tables of
// cases drive the larger tests. Returned strings pass through taken, which frees them, and failure
// records through expectFailure, which checks and releases them. Cases that depend on permissions
// look at the effective user first, because root is not held back by mode bits.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/os-files-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~ScratchFolder() {
        // rm runs as the test's user, so a test that takes write permission from a folder with
        // files in it must give it back before this runs.
        std::string command = "rm -rf '" + path + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string at(const char* name) const {
        return path + "/" + name;
    }
    // The name may hold slashes, as in "tree/sub/file", but the folders on the way must have been
    // made before. An existing file of that name is emptied and rewritten.
    std::string file(const char* name, const char* text) const {
        std::string file = at(name);
        FILE* stream = fopen(file.c_str(), "w");
        EXPECT_NE(stream, nullptr);
        fputs(text, stream);
        fclose(stream);
        return file;
    }
    std::string folder(const char* name) const {
        std::string folder = at(name);
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
        return folder;
    }
    // The target is stored as given and need not exist. A relative one is resolved from the folder
    // the link lies in, not from the test's working directory.
    std::string link(const char* name, const std::string& target) const {
        std::string link = at(name);
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
        return link;
    }
};

// Takes ownership of a malloc'd string and frees it. Null becomes "(null)", so a table can state a
// refusal as an expected text like any other.
static std::string taken(char* text) {
    std::string copy = text != nullptr ? text : "(null)";
    free(text);
    return copy;
}

// The length says how many bytes of the folder count: "/a/b" with 2 uses "/a" and gives "/a/c". An
// empty name still gets its separator, so "/a" becomes "/a/".
TEST(JoinPath, PutsOneSeparatorAndMakesSlashesTheSystems) {
    struct Case {
        const char* folder;
        size_t length;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/a/b", 4, "c", "/a/b/c"},           {"/a/b", 2, "c", "/a/c"}, {"", 0, "c", "/c"},
        {"/a", 2, "bin/java", "/a/bin/java"}, {"/a", 2, "", "/a/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(taken(joinPathPart(c.folder, c.length, c.name)), c.joined) << c.name;
        // joinPath takes no length, so it can be held to the same result only where the case uses
        // the whole folder string.
        if (c.length == strlen(c.folder)) {
            EXPECT_EQ(taken(joinPath(c.folder, c.name)), c.joined) << c.name;
        }
    }
}

TEST(Separators, AreTheSystemsOwn) {
    EXPECT_EQ(PLATFORM_DIR_SEPARATOR, '/');
    EXPECT_EQ(PLATFORM_LIST_SEPARATOR, ':');
    EXPECT_TRUE(isDirSeparator('/'));
    EXPECT_FALSE(isDirSeparator('\\'));
    // Drive letters mean nothing here: "C:/x" is a relative path whose first folder happens to be
    // named "C:".
    EXPECT_EQ(driveLength("C:/x"), 0u);
}

// The two calls differ only on links. The dangling link shows it best: statPath finds nothing
// (-1), while statEntry finds the link itself, which is neither file nor folder (2).
TEST(StatPath, FollowsLinksWhereStatEntryDoesNot) {
    ScratchFolder scratch;
    std::string file = scratch.file("file", "12345");
    std::string folder = scratch.folder("folder");
    std::string fileLink = scratch.link("file-link", file);
    std::string folderLink = scratch.link("folder-link", folder);
    std::string dangling = scratch.link("dangling", scratch.at("nothing"));
    struct Case {
        std::string path;
        int followed; // statPath: -1 missing, 0 file, 1 folder
        int itself;   // statEntry: -1 missing, 0 file, 1 folder, 2 neither
    } cases[] = {
        {file, 0, 0},       {folder, 1, 1},    {fileLink, 0, 2},
        {folderLink, 1, 2}, {dangling, -1, 2}, {scratch.at("nothing"), -1, -1},
    };
    for (const Case& c : cases) {
        FileStatus status = {};
        int found = statPath(c.path.c_str(), &status);
        // The return value is tested first, because status is shared by both calls and could still
        // hold an earlier answer after a failed one.
        int kind = found != 0 ? -1 : status.isDirectory ? 1 : status.isRegular ? 0 : 2;
        EXPECT_EQ(kind, c.followed) << c.path;
        found = statEntry(c.path.c_str(), &status);
        kind = found != 0 ? -1 : status.isDirectory ? 1 : status.isRegular ? 0 : 2;
        EXPECT_EQ(kind, c.itself) << c.path;
        // pathExists sides with statEntry: a dangling link counts as existing, so code that looks
        // for a vacant name will not take it for one.
        EXPECT_EQ(pathExists(c.path.c_str()), c.itself != -1) << c.path;
    }
    FileStatus status = {};
    ASSERT_EQ(statPath(file.c_str(), &status), 0);
    EXPECT_EQ(status.size, 5);
    // modified counts nanoseconds and modifiedSeconds whole seconds of the same moment, so
    // dividing by a thousand million must give the second from the first.
    EXPECT_EQ(status.modified / 1000000000LL, status.modifiedSeconds);
}

// The limit is inclusive and nothing is cut short: five bytes pass with a limit of 5, and with 4
// the result is null, not "1234".
TEST(ReadSmallFile, TakesWhatFitsAndRefusesLinksWhenAsked) {
    ScratchFolder scratch;
    std::string file = scratch.file("file", "12345");
    std::string link = scratch.link("link", file);
    struct Case {
        const std::string* path;
        size_t limit;
        int links;
        const char* text;
    } cases[] = {
        {&file, 5, READ_REFUSING_LINKS, "12345"},
        {&file, 4, READ_REFUSING_LINKS, "(null)"},
        {&link, 5, READ_FOLLOWING_LINKS, "12345"},
        {&link, 5, READ_REFUSING_LINKS, "(null)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taken(readSmallFile(c.path->c_str(), c.limit, c.links)), c.text)
            << *c.path << " " << c.limit;
}

// Callback for the folder listings; context is the caller's set. A set makes the comparison
// independent of the order in which the system returns entries.
static void collectName(const char* name, void* context) {
    static_cast<std::set<std::string>*>(context)->insert(name);
}

TEST(ListFolder, NamesEntriesAndTellsMissingFromUnlistable) {
    ScratchFolder scratch;
    scratch.file("a.jar", "");
    scratch.folder("b");
    std::set<std::string> names;
    EXPECT_EQ(listFolder(scratch.path.c_str(), collectName, &names), 0);
    // The exact comparison also proves that "." and ".." are not handed to the callback, which
    // would otherwise send a recursive caller round in circles.
    EXPECT_EQ(names, (std::set<std::string>{"a.jar", "b"}));
    EXPECT_TRUE(folderHasEntries(scratch.path.c_str()));
    EXPECT_FALSE(folderHasEntries(scratch.at("b").c_str()));

    // Without the clearing, the names of the first listing would satisfy the count below even if
    // the trailing slash made the second one find nothing.
    names.clear();
    std::string trailing = scratch.path + "/";
    EXPECT_EQ(listFolder(trailing.c_str(), collectName, &names), 0);
    EXPECT_EQ(names.size(), 2u);

    unsigned long error = 0;
    EXPECT_EQ(listFolderTelling(scratch.at("missing").c_str(), collectName, &names, &error),
              LIST_FOLDER_MISSING);
    // A path that leads to a plain file gets the same answer as one that leads nowhere: there is
    // no folder to list.
    EXPECT_EQ(listFolderTelling(scratch.at("a.jar").c_str(), collectName, &names, &error),
              LIST_FOLDER_MISSING);
    // The plain form folds a missing folder into its general failure value, so callers who need
    // the difference must use listFolderTelling.
    EXPECT_EQ(listFolder(scratch.at("missing").c_str(), collectName, &names), -1);
    // Root can list a folder of mode 0, so the unlistable case can be produced only as an ordinary
    // user.
    if (geteuid() != 0) {
        std::string closed = scratch.folder("closed");
        ASSERT_EQ(chmod(closed.c_str(), 0), 0);
        EXPECT_EQ(listFolderTelling(closed.c_str(), collectName, &names, &error), -1);
        EXPECT_NE(error, 0u);
        chmod(closed.c_str(), 0700);
    }
}

static void collectType(const FolderEntry* entry, void* context) {
    (*static_cast<std::map<std::string, FolderEntryType>*>(context))[entry->name] = entry->type;
}

// The type each entry is listed with must be what a stat without
// following links would say, or unknown, which sends the caller to stat.
TEST(ListFolder, GivesEachEntryItsTypeOrUnknown) {
    ScratchFolder scratch;
    scratch.file("file.jar", "");
    scratch.folder("folder.jar");
    // These targets are relative and resolve inside the scratch folder, so the first two links
    // lead to a real file and a real folder and yet must be listed as links.
    ASSERT_EQ(symlink("file.jar", scratch.at("to-file.jar").c_str()), 0);
    ASSERT_EQ(symlink("folder.jar", scratch.at("to-folder.jar").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", scratch.at("dangling.jar").c_str()), 0);
    ASSERT_EQ(mkfifo(scratch.at("pipe.jar").c_str(), 0600), 0);
    std::map<std::string, FolderEntryType> types;
    unsigned long error = 0;
    ASSERT_EQ(listFolderEntries(scratch.path.c_str(), collectType, &types, &error), 0);
    struct Row {
        const char* name;
        FolderEntryType type;
    };
    const Row rows[] = {
        {"file.jar", FOLDER_ENTRY_FILE},     {"folder.jar", FOLDER_ENTRY_DIRECTORY},
        {"to-file.jar", FOLDER_ENTRY_LINK},  {"to-folder.jar", FOLDER_ENTRY_LINK},
        {"dangling.jar", FOLDER_ENTRY_LINK}, {"pipe.jar", FOLDER_ENTRY_OTHER},
    };
    // The count catches extra entries; the rows below catch missing or wrongly typed ones.
    EXPECT_EQ(types.size(), sizeof rows / sizeof rows[0]);
    for (const Row& row : rows) {
        // This has to come before the lookup, because operator[] on a map inserts a default entry
        // for a name that was never listed.
        ASSERT_EQ(types.count(row.name), 1u) << row.name;
        FolderEntryType type = types[row.name];
        // Some file systems do not report entry types while listing, so unknown is accepted for
        // each row; a definite but wrong type is not.
        EXPECT_TRUE(type == row.type || type == FOLDER_ENTRY_UNKNOWN) << row.name << " " << type;
    }
    EXPECT_EQ(listFolderEntries(scratch.at("missing").c_str(), collectType, &types, &error),
              LIST_FOLDER_MISSING);
}

// Creation is exclusive: whatever already bears the name, a link included, makes it fail and is
// left as it was.
TEST(NewFile, IsMadeOnlyWhereNothingIs) {
    ScratchFolder scratch;
    std::string existing = scratch.file("existing", "old");
    std::string link = scratch.link("link", scratch.at("target"));
    const char* why = nullptr;
    EXPECT_EQ(createNewFile(existing.c_str(), &why), nullptr);
    EXPECT_NE(why, nullptr);
    EXPECT_EQ(createNewFile(link.c_str(), &why), nullptr);
    // The link pointed at a name that did not exist. Had creation followed it, the file would have
    // appeared here, at a place the caller never named.
    EXPECT_FALSE(pathExists(scratch.at("target").c_str()));
    EXPECT_EQ(writeNewFile(existing.c_str(), "new"), -1);
    EXPECT_EQ(taken(readSmallFile(existing.c_str(), 16, READ_REFUSING_LINKS)), "old");

    std::string made = scratch.at("made");
    NewFile* file = createNewFile(made.c_str(), &why);
    ASSERT_NE(file, nullptr);
    // The length is passed apart from the text, so the content does not depend on a terminating
    // zero. Closing has a result of its own and must be checked as well as the write.
    EXPECT_EQ(writeToNewFile(file, "abc", 3, &why), 0);
    EXPECT_EQ(closeNewFile(file, &why), 0);
    EXPECT_EQ(taken(readSmallFile(made.c_str(), 16, READ_REFUSING_LINKS)), "abc");
    struct stat status;
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    // A new file is readable and writable by its owner alone, whatever wider access the process's
    // umask would have allowed.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    std::string written = scratch.at("written");
    EXPECT_EQ(writeNewFile(written.c_str(), "text"), 0);
    EXPECT_EQ(taken(readSmallFile(written.c_str(), 16, READ_REFUSING_LINKS)), "text");
}

// A link inside the tree is removed as an entry and not entered, so the folder outside it keeps
// its file.
TEST(RemoveFolderTree, TakesTheTreeButNeverWhatALinkLeadsTo) {
    ScratchFolder scratch;
    std::string outside = scratch.folder("outside");
    scratch.file("outside/kept", "");
    std::string tree = scratch.folder("tree");
    scratch.folder("tree/sub");
    scratch.file("tree/sub/file", "");
    scratch.link("tree/link", outside);
    EXPECT_EQ(removeFolderTree(tree.c_str()), 0);
    EXPECT_FALSE(pathExists(tree.c_str()));
    EXPECT_TRUE(pathExists(scratch.at("outside/kept").c_str()));
    // Removing a tree that is already gone succeeds, so cleanup may be repeated. removeFile is
    // stricter: its second call on the same path, below, returns -1.
    EXPECT_EQ(removeFolderTree(tree.c_str()), 0);
    EXPECT_EQ(removeFile(scratch.at("outside/kept").c_str()), 0);
    EXPECT_EQ(removeFile(scratch.at("outside/kept").c_str()), -1);
}

// moveIntoPlace overwrites an existing file, while moveFolder has three answers: 0 when moved, 1
// when the new name is occupied, and -1 for other failures, with a reason in why.
TEST(Moves, ReplaceFilesButNeverAFolderOfTheSameName) {
    ScratchFolder scratch;
    std::string from = scratch.file("from", "new");
    std::string to = scratch.file("to", "old");
    EXPECT_EQ(moveIntoPlace(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(taken(readSmallFile(to.c_str(), 16, READ_REFUSING_LINKS)), "new");
    EXPECT_FALSE(pathExists(from.c_str()));

    std::string folder = scratch.folder("folder");
    std::string occupied = scratch.folder("taken");
    // The folder in the way needs something in it, because a POSIX rename may silently replace an
    // empty folder.
    scratch.file("taken/inside", "");
    const char* why = nullptr;
    EXPECT_EQ(moveFolder(folder.c_str(), occupied.c_str(), &why), 1);
    // After the answer 1 the source is still in place, so a caller can go on using it or try
    // another name, as the next call does.
    EXPECT_TRUE(pathExists(folder.c_str()));
    EXPECT_EQ(moveFolder(folder.c_str(), scratch.at("free").c_str(), &why), 0);
    EXPECT_EQ(moveFolder(scratch.at("none").c_str(), scratch.at("other").c_str(), &why), -1);
    EXPECT_NE(why, nullptr);
}

TEST(Paths, ResolveAndCompareAsTheSystemDoes) {
    ScratchFolder scratch;
    std::string folder = scratch.folder("real");
    std::string link = scratch.link("alias", folder);
    // The expected path goes through realpath too, because the temporary folder may itself be
    // reached through a link.
    char* real = realpath(folder.c_str(), nullptr);
    EXPECT_EQ(taken(resolvedPath(link.c_str())), real);
    EXPECT_EQ(taken(resolvedLaunchPath(link.c_str())), real);
    free(real);
    // A path that cannot be resolved comes back as it was given and not as null, so callers need
    // no separate branch for it.
    EXPECT_EQ(taken(resolvedPath(scratch.at("nothing").c_str())), scratch.at("nothing"));
    EXPECT_TRUE(isSamePath("/a/B", "/a/B"));
    EXPECT_FALSE(isSamePath("/a/B", "/a/b"));
    int exact = 0;
    // Launch paths are the same bytes as UTF-8 paths here. The two bytes after "/a/" are one
    // non-ASCII letter; they pass unchanged both ways, and exact says that nothing was lost.
    EXPECT_EQ(taken(pathForLaunch("/a/\xc3\x84", &exact)), "/a/\xc3\x84");
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(taken(pathFromLaunch("/a/\xc3\x84")), "/a/\xc3\x84");
    EXPECT_TRUE(isOwnFolder(folder.c_str()));
    EXPECT_FALSE(isOwnFolder(scratch.file("file", "").c_str()));
    EXPECT_GT(freeDiskSpace(folder.c_str()), 0);
    // Failure is -1 and not 0, so a path that cannot be measured is not mistaken for a full disk.
    EXPECT_EQ(freeDiskSpace(scratch.at("nothing").c_str()), -1);
}

// An existing file is not taken over for the reservation, even when it is empty.
TEST(ReserveDiskSpace, LeavesNothingWhenItCannot) {
    ScratchFolder scratch;
    std::string existing = scratch.file("existing", "");
    EXPECT_EQ(reserveDiskSpace(existing.c_str(), 4096), -1);
    std::string reserve = scratch.at("reserve");
    int reserved = reserveDiskSpace(reserve.c_str(), 4096);
    FileStatus status = {};
    // Whether space can be reserved depends on the file system, so both outcomes pass: a file of
    // the full 4096 bytes, or failure with no file left behind. A partly filled file would fail
    // either branch.
    if (reserved == 0) {
        ASSERT_EQ(statPath(reserve.c_str(), &status), 0);
        EXPECT_EQ(status.size, 4096);
    } else {
        EXPECT_FALSE(pathExists(reserve.c_str()));
    }
}

static void collectLaunchName(const char* name, void* context) {
    static_cast<std::set<std::string>*>(context)->insert(name);
}

// The launch variants take paths in the form used for starting programs; with a plain path they
// must find the same file and list the same names as the ordinary calls.
TEST(LaunchPaths, ReachTheSameFiles) {
    ScratchFolder scratch;
    std::string file = scratch.file("x", "1");
    FileStatus status = {};
    EXPECT_EQ(statLaunchPath(file.c_str(), &status), 0);
    EXPECT_TRUE(status.isRegular);
    std::set<std::string> names;
    EXPECT_EQ(listLaunchFolder(scratch.path.c_str(), collectLaunchName, &names), 0);
    EXPECT_EQ(names, (std::set<std::string>{"x"}));
}

// Files a tool changes in place

static std::string contentsOf(const std::string& path) {
    // Follows links and reads at most 65536 bytes. The result ends at the first zero byte, and a
    // file that is missing or too large reads as "(null)".
    return taken(readSmallFile(path.c_str(), 1 << 16, READ_FOLLOWING_LINKS));
}

// The exact set of names in a folder, with which tests prove that no temporary or lock file was
// left there.
static std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    EXPECT_EQ(listFolder(folder.c_str(), collectName, &names), 0) << folder;
    return names;
}

// Locks and temporaries are placed by the resolved path, so expectations about them have to be
// built from it. The path must exist, or the result is "(null)".
static std::string realPathOf(const std::string& path) {
    return taken(realpath(path.c_str(), nullptr));
}

// What a failure record should say: what failed, the path and errno.
struct ExpectedFailure {
    const char* what;
    std::string path;
    int error; // -1: no error number
};

// Checks a failure record and releases it, so callers need not do so themselves. The ASSERT leaves
// only this helper, not the calling test.
static void expectFailure(OsFailure* failure, const ExpectedFailure& expected) {
    ASSERT_NE(failure->what, nullptr) << expected.what;
    EXPECT_STREQ(failure->what, expected.what);
    EXPECT_EQ(failure->path != nullptr ? failure->path : "(null)", expected.path) << expected.what;
    // A refusal decided by the code itself, such as "it is a link", has no system error number,
    // and hasError must say so; error is looked at only when there is one.
    EXPECT_EQ(failure->hasError, expected.error != -1) << expected.what;
    if (expected.error != -1) {
        EXPECT_EQ(failure->error, (unsigned long)expected.error) << expected.what;
    }
    releaseOsFailure(failure);
    EXPECT_EQ(failure->path, nullptr);
    // A second release of the same record must do no harm, which lets callers release on every
    // path without tracking whether it was done.
    releaseOsFailure(failure);
}

// The new file has to take over the old one's mode, including the setuid bit in 04711, which Linux
// can clear when a file is written or changes owner.
TEST(ReplaceFileContents, KeepsTheModeBitsAndLeavesNoTemporary) {
    ScratchFolder scratch;
    struct Case {
        const char* name;
        mode_t mode;
    } cases[] = {{"private", 0600}, {"shared", 0644}, {"program", 0750}, {"setuid", 04711}};
    std::set<std::string> names;
    for (const Case& c : cases) {
        std::string file = scratch.file(c.name, "old contents");
        // The mode is set explicitly, since the one fopen gives depends on the umask.
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        OsFailure failure;
        // The nine bytes are "new", a zero and "bytes". The size check below shows that all were
        // written, while contentsOf stops at the zero and sees only "new".
        EXPECT_EQ(replaceFileContents(file.c_str(), "new\0bytes", 9, &failure), REPLACE_DONE)
            << c.name;
        EXPECT_EQ(failure.what, nullptr) << c.name;
        releaseOsFailure(&failure);
        struct stat status;
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(status.st_size, 9) << c.name;
        EXPECT_EQ(contentsOf(file), "new") << c.name;
        names.insert(c.name);
    }
    // Four replacements later the folder holds just the four files, so each temporary was renamed
    // or removed.
    EXPECT_EQ(namesIn(scratch.path), names);
}

// The link must survive as a link and its target get the new text. A rename onto the link's own
// name would leave a regular file there and the old text in the target.
TEST(ReplaceFileContents, ReplacesALinksTargetBesideTheTarget) {
    ScratchFolder scratch;
    std::string target = scratch.file("target", "old");
    std::string links = scratch.folder("links");
    std::string link = scratch.link("links/link", "../target");
    OsFailure failure;
    EXPECT_EQ(replaceFileContents(link.c_str(), "new", 3, &failure), REPLACE_DONE);
    releaseOsFailure(&failure);
    struct stat status;
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    char pointsTo[64] = "";
    // readlink adds no terminating zero, so one byte of the zeroed buffer is held back for it. The
    // result 9 is the length of "../target".
    EXPECT_EQ(readlink(link.c_str(), pointsTo, sizeof pointsTo - 1), 9);
    EXPECT_STREQ(pointsTo, "../target");
    EXPECT_EQ(contentsOf(target), "new");
    // Together the two listings show that neither the link's folder nor the target's keeps a
    // temporary.
    EXPECT_EQ(namesIn(links), (std::set<std::string>{"link"}));
    EXPECT_EQ(namesIn(scratch.path), (std::set<std::string>{"links", "target"}));
}

TEST(ReplaceFileContents, RefusesAndTellsWhyLeavingTheFileAsItWas) {
    ScratchFolder scratch;
    std::string readOnly = scratch.file("read-only", "kept");
    // The folder is writable, so a rename over this file would succeed in spite of its mode. The
    // refusal expected below therefore has to come from a check of the file itself.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    std::string closed = scratch.folder("closed");
    std::string inClosed = scratch.file("closed/file", "kept");
    // This comes after the file inside was made, since nothing can be created in the folder once
    // it is closed.
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    std::string missing = scratch.at("missing");
    struct Case {
        std::string path;
        int needsAUser; // root may write anything
        ExpectedFailure expected;
    } cases[] = {
        {missing, 0, {"cannot find the file", missing, ENOENT}},
        {scratch.at("missing/file"),
         0,
         {"cannot find the file", scratch.at("missing/file"), ENOENT}},
        {readOnly, 1, {"cannot write the file", readOnly, EACCES}},
        {inClosed, 1, {"cannot create a temporary file", realPathOf(closed), EACCES}},
    };
    for (const Case& c : cases) {
        // Root passes both permission checks, so the replacement would succeed and the file would
        // no longer hold "kept".
        if (c.needsAUser && geteuid() == 0)
            continue;
        OsFailure failure;
        EXPECT_EQ(replaceFileContents(c.path.c_str(), "new", 3, &failure), REPLACE_FAILED)
            << c.path;
        // For the closed folder the record names the resolved folder and not the file, because
        // making the temporary there is what failed.
        expectFailure(&failure, c.expected);
    }
    EXPECT_EQ(contentsOf(readOnly), "kept");
    EXPECT_EQ(contentsOf(inClosed), "kept");
    EXPECT_EQ(namesIn(closed), (std::set<std::string>{"file"}));
    EXPECT_EQ(namesIn(scratch.path), (std::set<std::string>{"read-only", "closed"}));
    // Gives the write permission back so that the scratch folder can be deleted.
    chmod(closed.c_str(), 0700);
}

// Success yields a buffer the caller frees; failure must clear both outputs, so that no stale
// pointer is freed or read later.
TEST(ReadWholeFileBytes, ReadsEveryByteOrTellsWhyNot) {
    ScratchFolder scratch;
    std::string binary = scratch.at("binary");
    FILE* stream = fopen(binary.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // Opened in binary mode and written with a count, the four bytes include a zero and 0xff,
    // which string functions would cut off or a text conversion might alter.
    fwrite("a\0b\xff", 1, 4, stream);
    fclose(stream);
    std::string empty = scratch.file("empty", "");
    struct Read {
        const std::string* path;
        std::string bytes;
    } reads[] = {{&binary, std::string("a\0b\xff", 4)}, {&empty, ""}};
    for (const Read& read : reads) {
        unsigned char* data = nullptr;
        // A value no case expects, so that a size left unset shows up, above all for the empty
        // file, whose right answer is 0.
        size_t size = 99;
        OsFailure failure;
        ASSERT_EQ(readWholeFileBytes(read.path->c_str(), &data, &size, &failure), 0);
        // An empty file still gives a buffer that is not null, which keeps it apart from a failed
        // read.
        ASSERT_NE(data, nullptr) << *read.path;
        EXPECT_EQ(std::string((const char*)data, size), read.bytes);
        free(data);
    }

    std::string folder = scratch.folder("folder");
    std::string fifo = scratch.at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string unreadable = scratch.file("unreadable", "secret");
    // Write-only for the owner: the file exists and is regular, so opening it is the step that
    // fails.
    ASSERT_EQ(chmod(unreadable.c_str(), 0200), 0);
    std::string missing = scratch.at("missing");
    struct Case {
        std::string path;
        int needsAUser;
        ExpectedFailure expected;
    } cases[] = {
        {missing, 0, {"cannot open", missing, ENOENT}},
        {folder, 0, {"not a regular file", folder, -1}},
        // Refused without waiting for a writer.
        {fifo, 0, {"not a regular file", fifo, -1}},
        {unreadable, 1, {"cannot open", unreadable, EACCES}},
    };
    for (const Case& c : cases) {
        if (c.needsAUser && geteuid() == 0)
            continue;
        // Starts as some address that is not null, so the check below passes only if the call
        // itself sets the pointer to null.
        unsigned char* data = (unsigned char*)&data;
        size_t size = 99;
        OsFailure failure;
        EXPECT_EQ(readWholeFileBytes(c.path.c_str(), &data, &size, &failure), -1) << c.path;
        EXPECT_EQ(data, nullptr) << c.path;
        EXPECT_EQ(size, 0u) << c.path;
        expectFailure(&failure, c.expected);
    }
}

// A plain rename would replace the file and the dangling link without a word. All three kinds of
// occupant must give EEXIST, with the destination as the path in the record.
TEST(MoveFileToNewName, NeverReplacesWhatIsThere) {
    ScratchFolder scratch;
    std::string from = scratch.file("from", "new");
    std::string existing = scratch.file("existing", "old");
    std::string dangling = scratch.link("dangling", scratch.at("nowhere"));
    std::string folder = scratch.folder("folder");
    const std::string* occupied[] = {&existing, &dangling, &folder};
    for (const std::string* to : occupied) {
        OsFailure failure;
        EXPECT_EQ(moveFileToNewName(from.c_str(), to->c_str(), &failure), -1) << *to;
        expectFailure(&failure, {"cannot move the file into place", *to, EEXIST});
        // Checked after each attempt, since the same source serves all three; losing it in one
        // would make the later ones fail for another reason.
        EXPECT_EQ(contentsOf(from), "new") << *to;
    }
    EXPECT_EQ(contentsOf(existing), "old");
    EXPECT_FALSE(pathExists(scratch.at("nowhere").c_str()));
    // A folder as the destination does not mean "move into it", as it would for the shell's mv.
    EXPECT_TRUE(namesIn(folder).empty());

    std::string vacant = scratch.at("vacant");
    OsFailure failure;
    EXPECT_EQ(moveFileToNewName(from.c_str(), vacant.c_str(), &failure), 0);
    releaseOsFailure(&failure);
    EXPECT_EQ(contentsOf(vacant), "new");
    EXPECT_FALSE(pathExists(from.c_str()));
}

// One run names the file by a link and the other directly. Both must arrive at the same lock file,
// or each would hold a lock and change the file at the same time.
TEST(FileChangeLock, LiesBesideTheTargetAndMakesRunsTakeTurns) {
    ScratchFolder scratch;
    std::string target = scratch.file("target", "");
    scratch.folder("links");
    std::string link = scratch.link("links/link", "../target");
    std::string lockFile = realPathOf(target) + ".lock";
    OsFailure failure;
    FileChangeLock* first =
        takeFileChangeLock(link.c_str(), FILE_CHANGE_LOCK_WAIT_SECONDS, &failure);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(pathExists(lockFile.c_str()));
    EXPECT_FALSE(pathExists((link + ".lock").c_str()));

    // Stays 0 while the second run waits, then becomes 1 if it got the lock or -1 if it gave up.
    std::atomic<int> secondHeld(0);
    std::thread second([&] {
        OsFailure its;
        FileChangeLock* lock =
            takeFileChangeLock(target.c_str(), FILE_CHANGE_LOCK_WAIT_SECONDS, &its);
        secondHeld = lock != nullptr ? 1 : -1;
        releaseFileChangeLock(lock);
    });
    // Gives the thread 200 ms to reach the lock. On a slow machine the check below merely proves
    // less; it does not fail falsely.
    usleep(200 * 1000);
    EXPECT_EQ(secondHeld, 0);
    // Must come before the join, since the thread cannot get the lock while this one holds it and
    // would wait out its whole time.
    releaseFileChangeLock(first);
    second.join();
    EXPECT_EQ(secondHeld, 1);
    // The second release takes the lock file away, so finished runs leave nothing beside the
    // target.
    EXPECT_FALSE(pathExists(lockFile.c_str()));
}

// Null is the only sign of failure. Where the folder exists but admits no new file, the caller
// gets a lock object that stands for no lock file at all, and the record stays empty.
TEST(FileChangeLock, TellsWhyOrHoldsNothingWhereNothingMayBeMade) {
    ScratchFolder scratch;
    std::string missing = scratch.at("missing/file");
    OsFailure failure;
    EXPECT_EQ(takeFileChangeLock(missing.c_str(), 0, &failure), nullptr);
    // The folder does not exist, so there is no resolved path to build on, and the lock's name is
    // the given path with ".lock" added.
    expectFailure(&failure, {"cannot make the lock file", missing + ".lock", ENOENT});

    if (geteuid() == 0)
        return;
    std::string closed = scratch.folder("closed");
    std::string inClosed = scratch.file("closed/file", "");
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    FileChangeLock* lock = takeFileChangeLock(inClosed.c_str(), 0, &failure);
    EXPECT_NE(lock, nullptr);
    EXPECT_EQ(failure.what, nullptr);
    // No lock file was made in the closed folder, so this result does not keep two runs apart.
    EXPECT_EQ(namesIn(closed), (std::set<std::string>{"file"}));
    releaseFileChangeLock(lock);
    EXPECT_TRUE(pathExists(inClosed.c_str()));
    chmod(closed.c_str(), 0700);
}

// The text matches strerror word for word for common errors.
TEST(DescribeSystemError, GivesTheSystemsWords) {
    int errors[] = {ENOENT, EACCES, EEXIST};
    for (int error : errors) {
        char text[256] = "";
        describeSystemError((unsigned long)error, text, sizeof text);
        EXPECT_STREQ(text, strerror(error));
    }
    // Four bytes hold three characters and the terminating zero. A longer message is cut to fit:
    // "No such file or directory" becomes "No ".
    char small[4] = "xyz";
    describeSystemError(ENOENT, small, sizeof small);
    EXPECT_EQ(std::string(small), std::string(strerror(ENOENT)).substr(0, 3));
}

// The third text is not valid UTF-8 and still comes back unchanged: file names here are plain
// bytes, and replacing the odd ones would name a different file.
TEST(CodePageTexts, AreTheBytesAsGivenHere) {
    const char* texts[] = {"plain", "\xc3\x84", "\xff\xfe not UTF-8"};
    for (const char* text : texts) {
        EXPECT_EQ(taken(utf8FromCodePage(text)), text);
        EXPECT_EQ(taken(exactUtf8FromCodePage(text)), text);
    }
}

// What another user may do to the path between the read and the
// replacement: the user gave "given", a link to shared/app, which another
// user may change, beside the user's own home/important and home/app.
struct SwapCase {
    const char* name;
    // Runs after the file has been read and before it is replaced, and changes paths inside the
    // scratch folder only.
    std::function<void(const ScratchFolder&)> swap;
    int result;
    // What the file read, the one moved over it and the user's own files
    // hold afterwards; what the refusal says, if there is one.
    const char* sharedApp;
    // Null unless the swap renames shared to shared-old; being set also tells the check in which
    // folder to look for leftovers.
    const char* sharedOldApp;
    const char* what;
};

// Plays one case through: read by the link given, swap, replace through the opened file, release
// it, then check each file involved. The opened file is what ties the replacement to the file that
// was read.
static void expectSwapHandled(const SwapCase& c) {
    ScratchFolder scratch;
    scratch.folder("shared");
    scratch.folder("home");
    std::string app = scratch.file("shared/app", "launcher");
    scratch.file("shared/other", "planted");
    std::string important = scratch.file("home/important", "secret");
    std::string ownApp = scratch.file("home/app", "own");
    std::string given = scratch.link("given", app);
    unsigned char* data = nullptr;
    size_t size = 0;
    OsFailure failure;
    // The returned object has to outlive the swap and the replacement. The data is a separate
    // buffer, which can be freed at once.
    OsOpenedFile* opened = readFileToChange(given.c_str(), &data, &size, &failure);
    ASSERT_NE(opened, nullptr);
    releaseOsFailure(&failure);
    EXPECT_EQ(std::string((const char*)data, size), "launcher");
    free(data);
    c.swap(scratch);
    EXPECT_EQ(replaceOpenedFile(opened, "new", 3, &failure), c.result);
    if (c.what != nullptr)
        expectFailure(&failure, {c.what, given, -1});
    // Releases the record when success was expected; after expectFailure it is the harmless second
    // release.
    releaseOsFailure(&failure);
    releaseOpenedFile(opened);
    // This follows links, so after a swap it shows what the path leads to now, which may be one of
    // the user's own files.
    EXPECT_EQ(contentsOf(scratch.at("shared/app")), c.sharedApp);
    if (c.sharedOldApp != nullptr) {
        EXPECT_EQ(contentsOf(scratch.at("shared-old/app")), c.sharedOldApp);
    }
    EXPECT_EQ(contentsOf(important), "secret");
    EXPECT_EQ(contentsOf(ownApp), "own");
    // An extra name here would mean that the replacement was prepared in the user's home, through
    // the link planted during the swap.
    EXPECT_EQ(namesIn(scratch.at("home")), (std::set<std::string>{"important", "app"}));
    std::string readFrom = scratch.at(c.sharedOldApp != nullptr ? "shared-old" : "shared");
    EXPECT_EQ(namesIn(readFrom), (std::set<std::string>{"app", "other"})) << "a temporary was left";
}

TEST(ReplaceOpenedFile, ReplacesOnlyTheFileThatWasReadWhateverIsSwappedMeanwhile) {
    SwapCase cases[] = {
        // The link given, turned to the user's own file: the file read is
        // the one replaced, through the one resolution.
        {"the link given turned to another file",
         [](const ScratchFolder& scratch) {
             // Resolving the link a second time would lead to home/important. The new text must go
             // to shared/app, where the link led when the file was read.
             ASSERT_EQ(unlink(scratch.at("given").c_str()), 0);
             scratch.link("given", scratch.at("home/important"));
         },
         REPLACE_DONE, "new", nullptr, nullptr},
        {"another file moved over the one read",
         [](const ScratchFolder& scratch) {
             // The path stays the same, but another file now answers to it. Replacing that one
             // would destroy content that was never read, so the call must fail and "planted"
             // remain.
             ASSERT_EQ(rename(scratch.at("shared/other").c_str(), scratch.at("shared/app").c_str()),
                       0);
             // The rename used up shared/other; it is put back because the closing check expects
             // both names in the folder.
             scratch.file("shared/other", "planted");
         },
         REPLACE_FAILED, "planted", nullptr, "the file changed while it was being changed"},
        {"the file read made a link to the user's own",
         [](const ScratchFolder& scratch) {
             ASSERT_EQ(unlink(scratch.at("shared/app").c_str()), 0);
             // The expected content "secret" is the user's own file seen through this link, which
             // proves that the refusal left it alone.
             scratch.link("shared/app", scratch.at("home/important"));
         },
         REPLACE_FAILED, "secret", nullptr, "the file changed while it was being changed"},
        // The folder stays the one opened: the replacement lands there.
        {"its folder moved away and a link to the user's home put in its place",
         [](const ScratchFolder& scratch) {
             ASSERT_EQ(rename(scratch.at("shared").c_str(), scratch.at("shared-old").c_str()), 0);
             // The path shared/app now leads to home/app and reads "own", while the new text is
             // found in shared-old/app, in the folder that was opened at the start.
             scratch.link("shared", scratch.at("home"));
         },
         REPLACE_DONE, "own", "new", nullptr},
    };
    for (const SwapCase& c : cases) {
        // The cases fail on the same lines of the helper, so the case name is needed to tell them
        // apart.
        SCOPED_TRACE(c.name);
        expectSwapHandled(c);
    }
}

// Opening a file to change it must be as strict as plain reading, with the same words in the
// record. The pipe has no writer, so an open that waited for one would hang the test.
TEST(ReadFileToChange, RefusesWhatReadWholeFileBytesRefuses) {
    ScratchFolder scratch;
    std::string folder = scratch.folder("folder");
    std::string fifo = scratch.at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string missing = scratch.at("missing");
    struct Case {
        std::string path;
        ExpectedFailure expected;
    } cases[] = {
        {missing, {"cannot open", missing, ENOENT}},
        {folder, {"not a regular file", folder, -1}},
        {fifo, {"not a regular file", fifo, -1}},
    };
    for (const Case& c : cases) {
        // Not null beforehand, so that the null expected on failure must have been written by the
        // call.
        unsigned char* data = (unsigned char*)&data;
        size_t size = 99;
        OsFailure failure;
        EXPECT_EQ(readFileToChange(c.path.c_str(), &data, &size, &failure), nullptr) << c.path;
        EXPECT_EQ(data, nullptr) << c.path;
        expectFailure(&failure, c.expected);
    }
}

// A lock file planted before the run: what is there, and what the run
// must say of it.
struct PlantedLock {
    const char* name;
    // Receives the exact path at which the lock will be looked for; the scratch folder supplies
    // the targets for links.
    std::function<void(const std::string& lock, const ScratchFolder& scratch)> plant;
    // Set where the plant changes a file's owner, which an ordinary user may not do.
    int needsRoot;
    const char* what;
};

// A lock file that fails the checks is neither used nor deleted, and nothing is touched through
// it. With a wait of 0 the answer comes at once.
TEST(FileChangeLock, RefusesALockFileThatIsNotTheUsersOwnAndWaitsABoundedTime) {
    PlantedLock cases[] = {
        {"another user's",
         [](const std::string& lock, const ScratchFolder&) {
             FILE* file = fopen(lock.c_str(), "w");
             ASSERT_NE(file, nullptr);
             fclose(file);
             // Closes the file to others first, so that the owner is the only thing left to object
             // to.
             ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
             ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
         },
         1, "refused as the lock file: it belongs to another user"},
        {"a link to the user's own file",
         [](const std::string& lock, const ScratchFolder& scratch) {
             // Following this link would have the run lock, and on release perhaps remove, a file
             // that has nothing to do with locking.
             ASSERT_EQ(symlink(scratch.at("important").c_str(), lock.c_str()), 0);
         },
         0, "refused as the lock file: it is a link"},
        {"a dangling link",
         [](const std::string& lock, const ScratchFolder& scratch) {
             // An open that creates and follows links would make the missing target; the last
             // check of the loop looks for exactly that.
             ASSERT_EQ(symlink(scratch.at("nowhere").c_str(), lock.c_str()), 0);
         },
         0, "refused as the lock file: it is a link"},
        {"one anyone may write",
         [](const std::string& lock, const ScratchFolder&) {
             FILE* file = fopen(lock.c_str(), "w");
             ASSERT_NE(file, nullptr);
             fclose(file);
             // Set by chmod because the umask usually takes the write bits for others away from a
             // new file.
             ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
         },
         0, "refused as the lock file: other users may change it"},
    };
    for (const PlantedLock& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) {
            std::cout << "skipped " << c.name << ": giving a file to another user needs root\n";
            continue;
        }
        ScratchFolder scratch;
        std::string target = scratch.file("target", "");
        std::string important = scratch.file("important", "secret");
        std::string lockFile = realPathOf(target) + ".lock";
        c.plant(lockFile, scratch);
        OsFailure failure;
        EXPECT_EQ(takeFileChangeLock(target.c_str(), 0, &failure), nullptr);
        expectFailure(&failure, {c.what, lockFile, -1});
        // Only a lock the run has taken is its to remove, so a refused one stays for the user to
        // look into.
        EXPECT_TRUE(pathExists(lockFile.c_str())) << "the planted lock file was removed";
        EXPECT_EQ(contentsOf(important), "secret");
        EXPECT_FALSE(pathExists(scratch.at("nowhere").c_str()));
    }
}

// With a wait of 0, a lock held elsewhere fails at once with the holder's process id in the
// record.
TEST(FileChangeLock, AHeldLockIsWaitedForABoundedTimeAndItsHolderNamed) {
    ScratchFolder scratch;
    std::string target = scratch.file("target", "");
    std::string lockFile = realPathOf(target) + ".lock";
    int held = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // flock belongs to the open file, not to the process, so a second open within this same
    // process conflicts just as another run's would. That is why the holder named below is this
    // process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    OsFailure failure;
    EXPECT_EQ(takeFileChangeLock(target.c_str(), 0, &failure), nullptr);
    EXPECT_EQ(failure.holder, (long)getpid());
    expectFailure(&failure, {"held by another run", lockFile, -1});
    // Let go, the same wait finds it free.
    close(held);
    FileChangeLock* lock = takeFileChangeLock(target.c_str(), 0, &failure);
    EXPECT_NE(lock, nullptr);
    releaseOsFailure(&failure);
    releaseFileChangeLock(lock);
    EXPECT_FALSE(pathExists(lockFile.c_str()));
}

// The lock file of the user's file, left by root's run, as an unprivileged
// user sees it: one it may not open is refused, not taken as a folder
// where nothing may be made.
TEST(FileChangeLock, AnUnprivilegedUserRefusesALockFileItMayNotOpen) {
    // The test needs root at the start, both to leave files of two owners behind and to give up
    // its rights in the child.
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to become nobody";
    char pattern[] = "/tmp/os-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    // mkdtemp makes the folder with mode 0700; the other user needs to pass through it to reach
    // the folder inside.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::string theirs = folder + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    std::string target = theirs + "/target";
    std::string lockFile = target + ".lock";
    ASSERT_EQ(close(open(target.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    // This file stays root's with mode 0600 while the folder and the target go to the other user,
    // so opening it fails although the user may create files beside it.
    ASSERT_EQ(close(open(lockFile.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    // Rights given up cannot be taken back, so a child does it and the parent stays root for the
    // checks and the cleanup.
    pid_t child = fork();
    if (child == 0) {
        // The group has to change first, because after setuid the process may no longer change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        OsFailure failure;
        FileChangeLock* lock = takeFileChangeLock(target.c_str(), 0, &failure);
        // The child reports by exit status: 0 for the right refusal, 1 for any other result and
        // 100 when it could not change user.
        int refused = lock == nullptr && failure.what != nullptr &&
                      strcmp(failure.what, "refused as the lock file: it belongs to another "
                                           "user") == 0;
        // Leaves without running exit handlers or flushing buffers copied from the parent, which
        // could otherwise be written twice.
        _exit(refused ? 0 : 1);
    }
    // If the wait fails, -1 remains; it does not read as a normal exit, so the check below fails.
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The user owns the folder and could delete the file, yet the refusal must leave it in place.
    EXPECT_TRUE(pathExists(lockFile.c_str()));
    std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// The fallback is 30 and the upper bound 3600, which is itself allowed: "3600" counts and "3601"
// falls back. Zero is a real value, not a sign of absence.
TEST(SecondsFromEnvironment, TakesAWholeNumberInRangeOnly) {
    struct Case {
        const char* value; // null: unset
        int seconds;
    } cases[] = {{nullptr, 30},
                 {"", 30},
                 {"0", 0},
                 {"1", 1},
                 {"3600", 3600},
                 {"3601", 30},
                 {"-1", 30},
                 {" 1", 30},
                 {"1.5", 30},
                 {"1s", 30},
                 {"99999999999999999999", 30}};
    // Signs, blanks, fractions, units and numbers too large for an integer each give the fallback
    // for the whole text; "1s" is not read as 1.
    for (const Case& c : cases) {
        if (c.value != nullptr)
            setenv("OS_TEST_SECONDS", c.value, 1);
        else
            unsetenv("OS_TEST_SECONDS");
        EXPECT_EQ(secondsFromEnvironment("OS_TEST_SECONDS", 30, 3600), c.seconds)
            << (c.value != nullptr ? c.value : "(unset)");
    }
    // The environment belongs to the whole process, so the variable is removed to keep the last
    // case out of later tests.
    unsetenv("OS_TEST_SECONDS");
}
