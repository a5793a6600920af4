// The process, environment and system services of the POSIX backend.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/os.h"

// Sets or, for null, unsets a variable for one test and puts the old value
// back afterwards.
struct SavedVariable {
    const char* name;
    bool wasSet;
    std::string value;
};

static SavedVariable setVariable(const char* name, const char* value) {
    const char* old = getenv(name);
    SavedVariable saved = {name, old != nullptr, old != nullptr ? old : ""};
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
    return saved;
}

static void restoreVariable(const SavedVariable& saved) {
    if (saved.wasSet)
        setenv(saved.name, saved.value.c_str(), 1);
    else
        unsetenv(saved.name);
}

static std::string textOf(char* text) {
    std::string copy = text != nullptr ? text : "(none)";
    free(text);
    return copy;
}

struct ProfileFolderCase {
    const char* variableValue;
    const char* home;
    const char* cacheRoot;
    const char* configRoot;
};

TEST(SystemServicesOnLinux, ProfileFoldersComeFromFullPathsOnly) {
    const ProfileFolderCase cases[] = {
        {"/x/own", "/home/u", "/x/own", "/x/own"},
        {"relative/own", "/home/u", "/home/u/.cache", "/home/u/.config"},
        {"", "/home/u", "/home/u/.cache", "/home/u/.config"},
        {nullptr, "/home/u", "/home/u/.cache", "/home/u/.config"},
        {nullptr, "home/u", "(none)", "(none)"},
        {nullptr, nullptr, "(none)", "(none)"},
        {"/x/own", nullptr, "/x/own", "/x/own"},
    };
    for (const ProfileFolderCase& test : cases) {
        SavedVariable cache = setVariable("XDG_CACHE_HOME", test.variableValue);
        SavedVariable config = setVariable("XDG_CONFIG_HOME", test.variableValue);
        SavedVariable home = setVariable("HOME", test.home);
        std::string label = std::string(test.variableValue != nullptr ? test.variableValue : "-") +
                            " " + (test.home != nullptr ? test.home : "-");
        EXPECT_EQ(textOf(userCacheRoot()), test.cacheRoot) << label;
        EXPECT_EQ(textOf(userConfigRoot()), test.configRoot) << label;
        restoreVariable(home);
        restoreVariable(config);
        restoreVariable(cache);
    }
}

// Unset and set empty are told apart: %NAME% of an empty one is empty.
TEST(SystemServicesOnLinux, AVariableInTheCodePageIsItsBytesSetEmptyOrUnset) {
    struct Row {
        const char* value; // null: unset
        int found;
    } rows[] = {
        {"x\xC4\x80y", OS_VARIABLE_SET},
        {"", OS_VARIABLE_SET},
        {nullptr, OS_VARIABLE_UNSET},
    };
    for (const Row& row : rows) {
        SavedVariable saved = setVariable("JAVALAUNCH_TEST_VALUE", row.value);
        char* value = reinterpret_cast<char*>(1);
        EXPECT_EQ(environmentValueInCodePage("JAVALAUNCH_TEST_VALUE", &value), row.found);
        if (row.value == nullptr) {
            EXPECT_EQ(value, nullptr);
        } else {
            EXPECT_EQ(textOf(value), row.value);
        }
        restoreVariable(saved);
    }
}

TEST(SystemServicesOnLinux, AnEnvironmentFolderIsTheVariableAsItIs) {
    SavedVariable saved = setVariable("JAVALAUNCH_TEST_FOLDER", "/opt/Zoë");
    EXPECT_EQ(textOf(profileFolderFromEnvironment("JAVALAUNCH_TEST_FOLDER")), "/opt/Zoë");
    setVariable("JAVALAUNCH_TEST_FOLDER", nullptr);
    EXPECT_EQ(profileFolderFromEnvironment("JAVALAUNCH_TEST_FOLDER"), nullptr);
    restoreVariable(saved);
}

TEST(SystemServicesOnLinux, TheTemporaryFolderIsPrivateAndCarriesTheUser) {
    char root[] = "/tmp/javalaunch-services-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    SavedVariable saved = setVariable("TMPDIR", root);
    std::string expected = std::string(root) + "/javalaunch-" + std::to_string(geteuid());
    EXPECT_EQ(textOf(userTemporaryFolder()), expected);
    struct stat status;
    ASSERT_EQ(stat(expected.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Someone else's folder in its place is never taken.
    chmod(expected.c_str(), 0777);
    EXPECT_EQ(userTemporaryFolder(), nullptr);
    rmdir(expected.c_str());
    restoreVariable(saved);
    rmdir(root);
}

struct RunCase {
    const char* program;
    const char* script;
    int status;
};

TEST(SystemServicesOnLinux, RunQuietlyGivesTheExitStatus) {
    const RunCase cases[] = {
        {"/bin/sh", "exit 0", 0},
        {"/bin/sh", "exit 3", 3},
        {"/bin/sh", "echo said; echo also >&2; exit 5", 5},
        {"/bin/sh", "kill -9 $$", -1},
        {"/nonexistent/program", "exit 0", -1},
    };
    for (const RunCase& test : cases) {
        const char* arguments[] = {"sh", "-c", test.script, nullptr};
        EXPECT_EQ(runQuietly(test.program, arguments), test.status) << test.script;
    }
}

TEST(SystemServicesOnLinux, TheProcessIdIsOurs) {
    EXPECT_EQ(currentProcessId(), (long)getpid());
}

TEST(SystemServicesOnLinux, TextsPassUnchanged) {
    const char* const texts[] = {"", "/opt/jdk", "/opt/Āpp/日本語"};
    for (const char* text : texts) {
        EXPECT_EQ(textOf(exactCodePageFromUtf8(text)), text);
        EXPECT_EQ(textOf(utf8FromCodePage(text)), text);
    }
}
