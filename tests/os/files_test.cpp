// The file and folder services on this system, with real files in a
// folder of their own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "os/os.h"

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        char pattern[] = "/tmp/os-files-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~ScratchFolder() {
        std::string command = "rm -rf '" + path + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string at(const char* name) const {
        return path + "/" + name;
    }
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
    std::string link(const char* name, const std::string& target) const {
        std::string link = at(name);
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
        return link;
    }
};

static std::string taken(char* text) {
    std::string copy = text != nullptr ? text : "(null)";
    free(text);
    return copy;
}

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
    EXPECT_EQ(driveLength("C:/x"), 0u);
}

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
        int kind = found != 0 ? -1 : status.isDirectory ? 1 : status.isRegular ? 0 : 2;
        EXPECT_EQ(kind, c.followed) << c.path;
        found = statEntry(c.path.c_str(), &status);
        kind = found != 0 ? -1 : status.isDirectory ? 1 : status.isRegular ? 0 : 2;
        EXPECT_EQ(kind, c.itself) << c.path;
        EXPECT_EQ(pathExists(c.path.c_str()), c.itself != -1) << c.path;
    }
    FileStatus status = {};
    ASSERT_EQ(statPath(file.c_str(), &status), 0);
    EXPECT_EQ(status.size, 5);
    EXPECT_EQ(status.modified / 1000000000LL, status.modifiedSeconds);
}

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

static void collectName(const char* name, void* context) {
    static_cast<std::set<std::string>*>(context)->insert(name);
}

TEST(ListFolder, NamesEntriesAndTellsMissingFromUnlistable) {
    ScratchFolder scratch;
    scratch.file("a.jar", "");
    scratch.folder("b");
    std::set<std::string> names;
    EXPECT_EQ(listFolder(scratch.path.c_str(), collectName, &names), 0);
    EXPECT_EQ(names, (std::set<std::string>{"a.jar", "b"}));
    EXPECT_TRUE(folderHasEntries(scratch.path.c_str()));
    EXPECT_FALSE(folderHasEntries(scratch.at("b").c_str()));

    names.clear();
    std::string trailing = scratch.path + "/";
    EXPECT_EQ(listFolder(trailing.c_str(), collectName, &names), 0);
    EXPECT_EQ(names.size(), 2u);

    unsigned long error = 0;
    EXPECT_EQ(listFolderTelling(scratch.at("missing").c_str(), collectName, &names, &error),
              LIST_FOLDER_MISSING);
    EXPECT_EQ(listFolderTelling(scratch.at("a.jar").c_str(), collectName, &names, &error),
              LIST_FOLDER_MISSING);
    EXPECT_EQ(listFolder(scratch.at("missing").c_str(), collectName, &names), -1);
    if (geteuid() != 0) {
        std::string closed = scratch.folder("closed");
        ASSERT_EQ(chmod(closed.c_str(), 0), 0);
        EXPECT_EQ(listFolderTelling(closed.c_str(), collectName, &names, &error), -1);
        EXPECT_NE(error, 0u);
        chmod(closed.c_str(), 0700);
    }
}

TEST(NewFile, IsMadeOnlyWhereNothingIs) {
    ScratchFolder scratch;
    std::string existing = scratch.file("existing", "old");
    std::string link = scratch.link("link", scratch.at("target"));
    const char* why = nullptr;
    EXPECT_EQ(createNewFile(existing.c_str(), &why), nullptr);
    EXPECT_NE(why, nullptr);
    EXPECT_EQ(createNewFile(link.c_str(), &why), nullptr);
    EXPECT_FALSE(pathExists(scratch.at("target").c_str()));
    EXPECT_EQ(writeNewFile(existing.c_str(), "new"), -1);
    EXPECT_EQ(taken(readSmallFile(existing.c_str(), 16, READ_REFUSING_LINKS)), "old");

    std::string made = scratch.at("made");
    NewFile* file = createNewFile(made.c_str(), &why);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(writeToNewFile(file, "abc", 3, &why), 0);
    EXPECT_EQ(closeNewFile(file, &why), 0);
    EXPECT_EQ(taken(readSmallFile(made.c_str(), 16, READ_REFUSING_LINKS)), "abc");
    struct stat status;
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    std::string written = scratch.at("written");
    EXPECT_EQ(writeNewFile(written.c_str(), "text"), 0);
    EXPECT_EQ(taken(readSmallFile(written.c_str(), 16, READ_REFUSING_LINKS)), "text");
}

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
    EXPECT_EQ(removeFolderTree(tree.c_str()), 0);
    EXPECT_EQ(removeFile(scratch.at("outside/kept").c_str()), 0);
    EXPECT_EQ(removeFile(scratch.at("outside/kept").c_str()), -1);
}

TEST(Moves, ReplaceFilesButNeverAFolderOfTheSameName) {
    ScratchFolder scratch;
    std::string from = scratch.file("from", "new");
    std::string to = scratch.file("to", "old");
    EXPECT_EQ(moveIntoPlace(from.c_str(), to.c_str()), 0);
    EXPECT_EQ(taken(readSmallFile(to.c_str(), 16, READ_REFUSING_LINKS)), "new");
    EXPECT_FALSE(pathExists(from.c_str()));

    std::string folder = scratch.folder("folder");
    std::string occupied = scratch.folder("taken");
    scratch.file("taken/inside", "");
    const char* why = nullptr;
    EXPECT_EQ(moveFolder(folder.c_str(), occupied.c_str(), &why), 1);
    EXPECT_TRUE(pathExists(folder.c_str()));
    EXPECT_EQ(moveFolder(folder.c_str(), scratch.at("free").c_str(), &why), 0);
    EXPECT_EQ(moveFolder(scratch.at("none").c_str(), scratch.at("other").c_str(), &why), -1);
    EXPECT_NE(why, nullptr);
}

TEST(Paths, ResolveAndCompareAsTheSystemDoes) {
    ScratchFolder scratch;
    std::string folder = scratch.folder("real");
    std::string link = scratch.link("alias", folder);
    char* real = realpath(folder.c_str(), nullptr);
    EXPECT_EQ(taken(resolvedPath(link.c_str())), real);
    EXPECT_EQ(taken(resolvedLaunchPath(link.c_str())), real);
    free(real);
    EXPECT_EQ(taken(resolvedPath(scratch.at("nothing").c_str())), scratch.at("nothing"));
    EXPECT_TRUE(isSamePath("/a/B", "/a/B"));
    EXPECT_FALSE(isSamePath("/a/B", "/a/b"));
    int exact = 0;
    EXPECT_EQ(taken(pathForLaunch("/a/\xc3\x84", &exact)), "/a/\xc3\x84");
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(taken(pathFromLaunch("/a/\xc3\x84")), "/a/\xc3\x84");
    EXPECT_TRUE(isOwnFolder(folder.c_str()));
    EXPECT_FALSE(isOwnFolder(scratch.file("file", "").c_str()));
    EXPECT_GT(freeDiskSpace(folder.c_str()), 0);
    EXPECT_EQ(freeDiskSpace(scratch.at("nothing").c_str()), -1);
}

TEST(ReserveDiskSpace, LeavesNothingWhenItCannot) {
    ScratchFolder scratch;
    std::string existing = scratch.file("existing", "");
    EXPECT_EQ(reserveDiskSpace(existing.c_str(), 4096), -1);
    std::string reserve = scratch.at("reserve");
    int reserved = reserveDiskSpace(reserve.c_str(), 4096);
    FileStatus status = {};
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
