// launchline's change of a file in place, called directly: the change a
// command makes is where another user's swap of the path is put, between
// the read and the replacement.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/launchline/launchline_test_support.h"
#include "tools/launchline/io/io.h"

// The change: the bytes made "changed", after the swap another user makes.
struct SwapDuringChange {
    std::string directory;
    void (*swap)(const std::string& directory);
};

static int changeAfterSwap(const char*, FileBytes* file, void* context) {
    SwapDuringChange* change = (SwapDuringChange*)context;
    change->swap(change->directory);
    if (file->size < 7)
        return -1;
    memcpy(file->data, "changed", 7);
    return 0;
}

static void moveAnotherFileOverIt(const std::string& directory) {
    rename((directory + "/other").c_str(), (directory + "/app").c_str());
}

static void makeItALinkToTheUsersFile(const std::string& directory) {
    unlink((directory + "/app").c_str());
    if (symlink((directory + "/important").c_str(), (directory + "/app").c_str()) != 0)
        ADD_FAILURE() << "cannot make the link";
}

static void turnTheGivenLinkToTheUsersFile(const std::string& directory) {
    unlink((directory + "/given").c_str());
    if (symlink((directory + "/important").c_str(), (directory + "/given").c_str()) != 0)
        ADD_FAILURE() << "cannot make the link";
}

TEST(ChangeFileInPlace, NeverWritesAFileSwappedInBetweenTheReadAndTheReplacement) {
    struct Case {
        const char* name;
        void (*swap)(const std::string& directory);
        int result;
        const char* app; // what the file read holds afterwards
    } cases[] = {
        {"another file moved over it", moveAnotherFileOverIt, -1, "planted"},
        {"the file made a link to the user's own", makeItALinkToTheUsersFile, -1, "secret!"},
        {"the link given turned to the user's own", turnTheGivenLinkToTheUsersFile, 0, "changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string directory = scratchDirectory("swapped");
        writeFile(directory + "/app", "launch!", 0755);
        writeFile(directory + "/other", "planted", 0755);
        writeFile(directory + "/important", "secret!", 0600);
        ASSERT_EQ(symlink((directory + "/app").c_str(), (directory + "/given").c_str()), 0);
        SwapDuringChange change = {directory, c.swap};
        FileBytes file;
        testing::internal::CaptureStderr();
        int result =
            changeFileInPlace((directory + "/given").c_str(), changeAfterSwap, &change, &file);
        std::string said = testing::internal::GetCapturedStderr();
        releaseFileBytes(&file);
        EXPECT_EQ(result, c.result) << said;
        if (c.result != 0) {
            EXPECT_EQ(said, "launchline: " + directory +
                                "/given: the file changed while it was being changed\n");
        }
        EXPECT_EQ(readFile(directory + "/app"), c.app);
        EXPECT_EQ(readFile(directory + "/important"), "secret!");
        EXPECT_EQ(modeOf(directory + "/important"), 0600u);
        std::set<std::string> left = directoryEntries(directory);
        left.erase("other");
        EXPECT_EQ(left, (std::set<std::string>{".", "..", "app", "given", "important"}))
            << "a temporary or a lock was left";
    }
}
