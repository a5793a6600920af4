// The per-user options file's path and %NAME% in options-file lines.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "adapter/options_file/options_file.h"
#include "adapter/user_options/user_options.h"

// Checks where a user's own options file is looked for and how %NAME% in an options line is
// replaced. The path and the replacement are first called directly, with tables of inputs. The
// last test goes through parseOptionsText, where an unset name becomes a message with file and
// line. Variables are changed in the test process's own environment, so each test sets or unsets
// the names it relies on before its first call.
TEST(UserOptionsPath, NamedAfterTheExecutableInTheUsersFolder) {
    struct Row {
        const char* executable;
        const char* root;
        const char* path; // null: none
    };
    // The last part of the executable's path names both the folder and the file, with its
    // extension and case kept. A path that ends in a slash has no last part and so gets no options
    // file.
    static const Row rows[] = {
        {"/opt/myapp/bin/myapp", "/home/u/.config", "/home/u/.config/myapp/myapp.vmoptions"},
        {"/opt/myapp/bin/MyApp.exe", "/c", "/c/MyApp.exe/MyApp.exe.vmoptions"},
        {"/opt/myapp/bin/", "/c", nullptr},
    };
    for (const Row& row : rows) {
        char* path = userOptionsPathFor(row.executable, row.root);
        EXPECT_STREQ(row.path, path) << row.executable;
        free(path);
    }
}

TEST(UserOptionsNames, EachNameIsTheVariablesValue) {
    setenv("JL_TEST_DIR", "/data/my app", 1);
    setenv("JL_TEST_EMPTY", "", 1);
    setenv("JL_TEST_PERCENT", "%JL_TEST_DIR%", 1);
    unsetenv("JL_TEST_UNSET");
    struct Row {
        const char* text;
        const char* expanded; // null: unchanged
        const char* missing;  // null: every name set
    };
    // A percent that starts no name is kept, and the search goes on after it: in "%%JL_TEST_DIR%%"
    // the outer two remain around the value. One unset name is enough to give no expanded text,
    // even if a name before it was set.
    static const Row rows[] = {
        {"-Xmx1g", nullptr, nullptr},
        {"-Dlog=%JL_TEST_DIR%/log", "-Dlog=/data/my app/log", nullptr},
        {"%JL_TEST_DIR%%JL_TEST_DIR%", "/data/my app/data/my app", nullptr},
        {"-Dx=%JL_TEST_EMPTY%", "-Dx=", nullptr},
        // A value is not looked into again.
        {"-Dx=%JL_TEST_PERCENT%", "-Dx=%JL_TEST_DIR%", nullptr},
        // Not names: a lone percent, %~dp0, a digit first, a space inside.
        {"-Dratio=100%", nullptr, nullptr},
        {"-javaagent:%~dp0agent.jar", nullptr, nullptr},
        {"-Dx=%1%", nullptr, nullptr},
        {"-Dx=%JL TEST%", nullptr, nullptr},
        {"-Dx=50% of %JL_TEST_DIR%", "-Dx=50% of /data/my app", nullptr},
        {"%%JL_TEST_DIR%%", "%/data/my app%", nullptr},
        {"-Dx=%JL_TEST_UNSET%", nullptr, "JL_TEST_UNSET"},
        {"-Dx=%JL_TEST_DIR%;%JL_TEST_UNSET%", nullptr, "JL_TEST_UNSET"},
    };
    for (const Row& row : rows) {
        // Starts as a pointer that is not null, so a null afterwards must have been written by the
        // call, also for a text without names.
        char* expanded = reinterpret_cast<char*>(1);
        char* missing = nullptr;
        int result = expandEnvironmentNames(row.text, &expanded, &missing);
        EXPECT_EQ(row.missing != nullptr ? 1 : 0, result) << row.text;
        EXPECT_STREQ(row.expanded, expanded) << row.text;
        EXPECT_STREQ(row.missing, missing) << row.text;
        free(expanded);
        free(missing);
    }
    // A long name is looked up whole: its first 255 letters, set, are
    // another variable's name.
    std::string cut(255, 'L'), whole(300, 'L');
    setenv(cut.c_str(), "cut", 1);
    char* expanded = nullptr;
    char* missing = nullptr;
    // A lookup cut to 255 letters would find "cut" and return 0.
    EXPECT_EQ(1, expandEnvironmentNames(("-Dx=%" + whole + "%").c_str(), &expanded, &missing));
    EXPECT_EQ(whole, missing != nullptr ? missing : "");
    free(expanded);
    free(missing);
    unsetenv(cut.c_str());
}

// Takes the messages without showing anything, so the tests run unattended.
static void ignoreBox(const char*, const char*) {}

TEST(UserOptionsNames, AnUnsetVariableStopsTheFileAtItsLine) {
    setenv("JL_TEST_DIR", "/data", 1);
    unsetenv("JL_TEST_UNSET");
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, ignoreBox);
    OptionsFile file;
    static const char text[] = "-Dlog=%JL_TEST_DIR%/log\n# %JL_TEST_UNSET% in a comment\n"
                               "-Xmx1g\n-Dcache=%JL_TEST_UNSET%\n";
    EXPECT_EQ(
        -1, parseOptionsText("app.vmoptions", text, sizeof text - 1, "/opt/", &file, &diagnostics));
    EXPECT_EQ("javai: app.vmoptions:4: the environment variable JL_TEST_UNSET is not set\n",
              std::string(diagnostics.text, diagnostics.length));
    // The options read before the bad line are not handed out.
    EXPECT_EQ(0, file.count);

    startDiagnostics(&diagnostics, 1, ignoreBox);
    // %~dp0 is no variable: it becomes the folder passed to the parser, "/opt/".
    static const char set[] = "-Dlog=%JL_TEST_DIR%/log\n-Dhere=%~dp0\n";
    ASSERT_EQ(0,
              parseOptionsText("app.vmoptions", set, sizeof set - 1, "/opt/", &file, &diagnostics));
    ASSERT_EQ(2, file.count);
    EXPECT_STREQ("-Dlog=/data/log", file.options[0]);
    EXPECT_STREQ("-Dhere=/opt/", file.options[1]);
    releaseOptionsFile(&file);
}
