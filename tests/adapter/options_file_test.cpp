// The options file's reader, the class path wildcards and the search for
// a refused option in the VM's complaint, without a VM.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/class_path_wildcards.h"
#include "adapter/options_file/options_file.h"
#include "os/os.h"

namespace fs = std::filesystem;

namespace {

// Tests compare these lists whole with EXPECT_EQ, so a missing, extra or reordered option fails
// the row.
typedef std::vector<std::string> Texts;

struct Parsed {
    // 0 where the text is taken, -1 where it is refused.
    int result;
    // "LINE:OPTION" for each option.
    Texts options;
    // A copy of the text gathered in Diagnostics, which is gone once the helper returns.
    std::string diagnostics;
};

// Handed to startDiagnostics as its callback and drops both texts; the tests judge messages by the
// text kept in Diagnostics instead.
void ignoreBox(const char*, const char*) {}

// Parses bytes held in memory, so no file is needed. The source is named "F", which is why the
// expected messages begin with "javai: F:" and a line number. A null directory stands for an
// executable whose folder is not known.
Parsed parse(const std::string& bytes, const char* directory) {
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, ignoreBox);
    OptionsFile file;
    Parsed parsed;
    // The size goes along with the pointer, so a NUL byte inside the text reaches the parser
    // instead of ending the text there.
    parsed.result =
        parseOptionsText("F", bytes.data(), bytes.size(), directory, &file, &diagnostics);
    // lineNumbers and options run side by side: the same index gives an option and the line it
    // came from.
    for (int index = 0; index < file.count; index++) {
        parsed.options.push_back(std::to_string(file.lineNumbers[index]) + ":" +
                                 file.options[index]);
    }
    // Checked here rather than in the tests, so whatever refused text goes through this helper is
    // also held to leaving no half-read options behind.
    if (parsed.result != 0) {
        EXPECT_EQ(0, file.count) << "a refused file gives no option";
    }
    parsed.diagnostics = diagnostics.text;
    // The options were copied into strings above, so the file's memory can go before the result is
    // used.
    releaseOptionsFile(&file);
    return parsed;
}

// Blank lines and comments give no option but still count as lines: in "\n# a comment\n  #
// indented\n-Da=1\n" the option is numbered 4. That number is what a message to the user points
// at, so it has to match what an editor shows.
TEST(OptionsFileText, LinesBecomeOptions) {
    struct Row {
        const char* what;
        std::string bytes;
        Texts expected;
    };
    // A long option and its value are joined with '=' at the first run of white space, as in
    // "--patch-module m=a b", which becomes "--patch-module=m=a b". One that already has its '='
    // is left alone, and so is a short one: "-cp a.jar" stays a single option with a space in it.
    static const Row rows[] = {
        {"empty file", "", {}},
        {"one option", "-Xmx3g\n", {"1:-Xmx3g"}},
        {"no final line end", "-Xmx3g", {"1:-Xmx3g"}},
        {"blank lines and comments", "\n# a comment\n  # indented\n-Da=1\n\n\t\n", {"4:-Da=1"}},
        {"white space trimmed at both ends", "  -Da=1 \t\n\t-Db=2", {"1:-Da=1", "2:-Db=2"}},
        {"spaces inside kept", "-Dtitle=My  App\n", {"1:-Dtitle=My  App"}},
        {"# inside a line kept", "-Dx=a#b\n", {"1:-Dx=a#b"}},
        {"CRLF", "-Da=1\r\n\r\n-Db=2\r\n", {"1:-Da=1", "3:-Db=2"}},
        {"byte-order mark", "\xEF\xBB\xBF-Da=1\n", {"1:-Da=1"}},
        {"byte-order mark and CRLF", "\xEF\xBB\xBF# c\r\n-Da=1\r\n", {"2:-Da=1"}},
        {"a mark later on is text", "-Da=\xEF\xBB\xBF\n", {"1:-Da=\xEF\xBB\xBF"}},
        {"a lone CR inside stays", "-Da=1\rb\n", {"1:-Da=1\rb"}},
        {"UTF-8 of every length",
         "-Dx=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n",
         {"1:-Dx=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}},
        {"long option with its value apart",
         "--add-opens java.base/java.lang=ALL-UNNAMED\n",
         {"1:--add-opens=java.base/java.lang=ALL-UNNAMED"}},
        {"value after spaces and tabs",
         "--add-modules \t java.sql\n",
         {"1:--add-modules=java.sql"}},
        {"value with spaces of its own", "--patch-module m=a b\n", {"1:--patch-module=m=a b"}},
        {"long option alone", "--enable-preview\n", {"1:--enable-preview"}},
        {"long option already joined", "--add-opens=a b\n", {"1:--add-opens=a b"}},
        {"a short option is not joined", "-cp a.jar\n", {"1:-cp a.jar"}},
        {"own directory", "-Dapp.home=%~dp0..\n", {"1:-Dapp.home=/opt/app"}},
        {"own directory's dot names", "-Dx=%~dp0./../lib/./a.jar", {"1:-Dx=/opt/app/lib/a.jar"}},
        // lib may be a link: its ".." is its target's parent.
        {"a name after it may be a link", "-Dx=%~dp0lib/../a", {"1:-Dx=/opt/app/bin/lib/../a"}},
        {"each entry of a list on its own",
         "-Djava.class.path=%~dp0../a.jar:%~dp0../../b.jar",
         {"1:-Djava.class.path=/opt/app/a.jar:/opt/b.jar"}},
        {"own directory twice", "-Dp=%~dp0a:%~dp0b", {"1:-Dp=/opt/app/bin/a:/opt/app/bin/b"}},
        {"own directory in a joined value",
         "--module-path %~dp0mods",
         {"1:--module-path=/opt/app/bin/mods"}},
    };
    for (const Row& row : rows) {
        // The directory ends in a slash, so %~dp0 is followed directly by a name. "%~dp0.." first
        // reads "/opt/app/bin/.." and is then shortened to "/opt/app". Shortening stops at the
        // first real name: "%~dp0lib/../a" keeps its "lib/..".
        Parsed parsed = parse(row.bytes, "/opt/app/bin/");
        EXPECT_EQ(0, parsed.result) << row.what << "\n" << parsed.diagnostics;
        EXPECT_EQ(row.expected, parsed.options) << row.what;
        // Text that is taken must not leave a message either; a zero result alone would not show a
        // stray warning.
        EXPECT_EQ("", parsed.diagnostics) << row.what;
    }
}

// One bad line refuses the whole text, even when good options stand before it, as "-Da=1" does in
// several rows. The helper checks that none of them is handed out.
TEST(OptionsFileText, RefusedTextNamesFileAndLine) {
    struct Row {
        const char* what;
        std::string bytes;
        const char* directory;
        int line;
        const char* diagnostic;
    };
    // These are formats for snprintf below: %d takes the row's line, and a percent sign meant for
    // the message itself is doubled, as in the %~dp0 row.
    const char* nul = "javai: F:%d: the options file holds a NUL byte\n";
    const char* notUtf8 = "javai: F:%d: the options file is not UTF-8 text\n";
    const Row rows[] = {
        {"NUL byte", std::string("-Da=1\n-Db\0=2\n", 12), "/d/", 2, nul},
        {"NUL byte in a comment", std::string("# \0\n", 4), "/d/", 1, nul},
        {"lone continuation byte", "-Da=1\n-Db=\x80\n", "/d/", 2, notUtf8},
        {"truncated at the end", "-Da=1\n\n-Da=\xC3", "/d/", 3, notUtf8},
        {"truncated before a line end", "-Da=\xE2\x82\n-Db", "/d/", 1, notUtf8},
        {"overlong", "-Da=\xC0\xAF", "/d/", 1, notUtf8},
        {"overlong three bytes", "-Da=\xE0\x80\xAF", "/d/", 1, notUtf8},
        {"surrogate", "-Da=\xED\xA0\x80", "/d/", 1, notUtf8},
        {"above U+10FFFF", "-Da=\xF4\x90\x80\x80", "/d/", 1, notUtf8},
        {"never a lead byte", "-Da=\xFF", "/d/", 1, notUtf8},
        {"Latin-1 text", "-Dname=Jos\xE9\n", "/d/", 1, notUtf8},
        {"own directory unknown", "-Da=1\n-Dhome=%~dp0\n", nullptr, 2,
         "javai: F:%d: the executable's directory is not known, so %%~dp0 cannot be replaced\n"},
        // The VM would split these at the folder's ':', into a relative
        // entry where a planted jar runs.
        {"class path in a folder holding ':'", "-Djava.class.path=%~dp0../app/app.jar\n",
         "/opt/a:b/bin/", 1,
         "javai: F:%d: the entry /opt/a:b/app/app.jar of -Djava.class.path holds the "
         "list separator ':', which would split it into other names\n"},
        {"library path entry after others", "-Da=1\n-Djava.library.path=/usr/lib:%~dp0../lib\n",
         "/opt/a:b/bin/", 2,
         "javai: F:%d: the entry /opt/a:b/lib of -Djava.library.path holds the list "
         "separator ':', which would split it into other names\n"},
        {"joined module path", "--module-path %~dp0mods\n", "/opt/a:b/bin/", 1,
         "javai: F:%d: the entry /opt/a:b/bin/mods of --module-path holds the list separator "
         "':', which would split it into other names\n"},
    };
    for (const Row& row : rows) {
        Parsed parsed = parse(row.bytes, row.directory);
        EXPECT_EQ(-1, parsed.result) << row.what;
        char expected[256];
        // The buffer holds 255 characters and the end; a longer message would be cut here and no
        // longer match, so it has to grow with the texts.
        snprintf(expected, sizeof expected, row.diagnostic, row.line);
        EXPECT_EQ(expected, parsed.diagnostics) << row.what;
    }
}

// Only a list of paths is split at ':'; a single path may hold one.
TEST(OptionsFileText, AFolderHoldingTheSeparatorStaysWhereNoListIsSplit) {
    // The check for ':' has to look at the path after its dot names are resolved. In the last line
    // "/opt/a:b/bin/../../x.jar" loses "bin" and then "a:b", which leaves "/opt/x.jar" with
    // nothing to split. The first two options keep the ':' because neither is a list of paths.
    Parsed parsed = parse("-Dapp.home=%~dp0..\n-javaagent:%~dp0agent.jar\n"
                          "-Djava.class.path=/opt/app.jar\n"
                          "-Djava.class.path=%~dp0../../x.jar\n",
                          "/opt/a:b/bin/");
    EXPECT_EQ(0, parsed.result) << parsed.diagnostics;
    // The last one's canonical path has left the folder's name behind.
    EXPECT_EQ((Texts{"1:-Dapp.home=/opt/a:b", "2:-javaagent:/opt/a:b/bin/agent.jar",
                     "3:-Djava.class.path=/opt/app.jar", "4:-Djava.class.path=/opt/x.jar"}),
              parsed.options);
}

// A %*NAME% line takes the variable's words as options; nothing for an
// unset or empty one, which before stopped the launch or gave the VM an
// empty option, and a quoted value is one option, not cut at its spaces.
TEST(OptionsFileText, AnEnvironmentWordsLineGivesTheVariablesWords) {
    struct Row {
        const char* what;
        const char* value; // null: unset
        Texts expected;
    };
    // The numbers are all 2 because the words take the number of the line that asked for them, not
    // one of their own. Quotes may open in the middle of a word: -Da="1 -Db=2" is one option whose
    // value holds a space, and the quotes themselves are dropped.
    const Row rows[] = {
        {"unset", nullptr, {}},
        {"empty", "", {}},
        {"spaces only", "  \t ", {}},
        {"one word", "-Xmx1g", {"2:-Xmx1g"}},
        {"several words", " -Xmx1g\t-Da=1  -Db=2 ", {"2:-Xmx1g", "2:-Da=1", "2:-Db=2"}},
        {"quoted word with spaces", "\"-Dtitle=My App\" -Dx=1", {"2:-Dtitle=My App", "2:-Dx=1"}},
        {"property with = and quotes", "-Da=\"1 -Db=2\"", {"2:-Da=1 -Db=2"}},
        {"single quotes keep double ones", "-Da='say \"hi\"'", {"2:-Da=say \"hi\""}},
        {"an empty quoted word is dropped", "\"\" -Da=1 ''", {"2:-Da=1"}},
        {"an unclosed quote runs to the end", "-Da=\"x y", {"2:-Da=x y"}},
        {"non-ASCII",
         "-Dname=Zo\xC3\xAB -D\xE6\x97\xA5=1",
         {"2:-Dname=Zo\xC3\xAB", "2:-D\xE6\x97\xA5=1"}},
        {"long option with its value apart",
         "--add-opens java.base/java.lang=ALL-UNNAMED",
         {"2:--add-opens=java.base/java.lang=ALL-UNNAMED"}},
        {"own directory as in a %NAME% value", "-Dhome=%~dp0..", {"2:-Dhome=/opt/app"}},
        {"a %NAME% in the value is not looked into", "-Dx=%HOME%", {"2:-Dx=%HOME%"}},
        // Only the single file's own lines may ask for the file beside it.
        {"the beside switch is taken out",
         "-Djavalaunch.optionsbeside=on -Da=1 -Djavalaunch.optionsbeside",
         {"2:-Da=1"}},
    };
    for (const Row& row : rows) {
        // Unset and empty are different states of the environment, so null removes the variable
        // instead of setting it to "".
        if (row.value == nullptr) {
            unsetenv("JL_TEST_WORDS");
        } else {
            setenv("JL_TEST_WORDS", row.value, 1);
        }
        // The options before and after show that the words land in the line's own place, and that
        // the last line stays number 3 whether the variable gave no word or several.
        Parsed parsed = parse("-Dfirst\n%*JL_TEST_WORDS%\n-Dlast\n", "/opt/app/bin/");
        EXPECT_EQ(0, parsed.result) << row.what << "\n" << parsed.diagnostics;
        Texts expected = {"1:-Dfirst"};
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        expected.push_back("3:-Dlast");
        EXPECT_EQ(expected, parsed.options) << row.what;
        EXPECT_EQ("", parsed.diagnostics) << row.what;
    }
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run after this one.
    unsetenv("JL_TEST_WORDS");
}

// Only a line that is exactly %*NAME% takes words; any other stays one
// option, as it was.
TEST(OptionsFileText, OnlyAWholeLineTakesWords) {
    setenv("JL_TEST_WORDS", "-Da=1 -Db=2", 1);
    Parsed parsed =
        parse("-Dx=%*JL_TEST_WORDS%\n%*JL_TEST_WORDS%x\n%JL_TEST_WORDS%\n%*1A%\n", "/opt/app/bin/");
    EXPECT_EQ(0, parsed.result) << parsed.diagnostics;
    // An unset variable on a words line gives no option at all, so "%*1A%" staying as text shows
    // that it was not taken for a words line.
    EXPECT_EQ((Texts{"1:-Dx=%*JL_TEST_WORDS%", "2:%*JL_TEST_WORDS%x", "3:-Da=1 -Db=2", "4:%*1A%"}),
              parsed.options);
    unsetenv("JL_TEST_WORDS");
}

TEST(OptionsFileText, EnvironmentWordsUsingTheOwnDirectoryNeedIt) {
    setenv("JL_TEST_WORDS", "-Da=1 -Dhome=%~dp0", 1);
    Parsed parsed = parse("%*JL_TEST_WORDS%\n", nullptr);
    EXPECT_EQ(-1, parsed.result);
    EXPECT_EQ("javai: F:1: the executable's directory is not known, so %~dp0 cannot be replaced\n",
              parsed.diagnostics);
    unsetenv("JL_TEST_WORDS");
}

// Like Parsed, but with options written as "PATH:PLACE:OPTION", where the place is the word's
// position in the variable, counted from 1.
struct JavaOptions {
    int result;
    Texts options;
    std::string diagnostics;
};

// Sets JDK_JAVA_OPTIONS for the length of one read; null leaves it unset. What was read is copied
// out before the file is released, as in parse.
JavaOptions readJavaOptions(const char* value) {
    if (value == nullptr) {
        unsetenv("JDK_JAVA_OPTIONS");
    } else {
        setenv("JDK_JAVA_OPTIONS", value, 1);
    }
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, ignoreBox);
    OptionsFile file;
    JavaOptions read;
    read.result = readJavaOptionsVariable(&file, &diagnostics);
    for (int index = 0; index < file.count; index++) {
        // The path stands for the source of the options, here the variable's name. It is touched
        // only when there is an option, so a read that gives none does not depend on it being set.
        read.options.push_back(std::string(file.path) + ":" +
                               std::to_string(file.lineNumbers[index]) + ":" + file.options[index]);
    }
    read.diagnostics = diagnostics.text;
    releaseOptionsFile(&file);
    // Cleared again so that neither a later test nor a child process picks the options up.
    unsetenv("JDK_JAVA_OPTIONS");
    return read;
}

TEST(JavaOptionsVariable, IsReadAsTheJavaCommandReadsIt) {
    struct Row {
        const char* what;
        const char* value;
        Texts expected;
    };
    const Row rows[] = {
        {"unset", nullptr, {}},
        {"empty", "", {}},
        {"spaces only", "   ", {}},
        {"words by their place",
         "-Xmx1g \"-Dt=a b\"",
         {"JDK_JAVA_OPTIONS:1:-Xmx1g", "JDK_JAVA_OPTIONS:2:-Dt=a b"}},
        // java's own form; the VM takes only the joined one.
        {"module option with its value apart",
         "--add-modules java.sql -Da=1",
         {"JDK_JAVA_OPTIONS:1:--add-modules=java.sql", "JDK_JAVA_OPTIONS:2:-Da=1"}},
        // java does not know %~dp0: the words are taken as they stand.
        {"no own directory", "-Dx=%~dp0", {"JDK_JAVA_OPTIONS:1:-Dx=%~dp0"}},
    };
    for (const Row& row : rows) {
        JavaOptions read = readJavaOptions(row.value);
        EXPECT_EQ(0, read.result) << row.what;
        EXPECT_EQ(row.expected, read.options) << row.what;
        // The note is expected only when the variable gave at least one option: unset, empty and
        // blank values stay silent. It quotes the value as it was set, with its quotes, not the
        // words made from it.
        std::string note =
            row.expected.empty()
                ? ""
                : std::string("NOTE: Picked up JDK_JAVA_OPTIONS: ") + row.value + "\n";
        EXPECT_EQ(note, read.diagnostics) << row.what;
    }
}

// Words that would start a program of their own, as java refuses them.
TEST(JavaOptionsVariable, RefusesWhatJavaRefusesThere) {
    struct Row {
        const char* value;
        const char* diagnostic;
    };
    // Both spellings of --module are covered, apart from and joined to the value. In the first row
    // a good option stands before the refused word and is dropped with it.
    const Row rows[] = {
        {"-Da=1 com.example.Main", "cannot name a main class: com.example.Main"},
        {"-jar app.jar", "cannot name the program to run: -jar"},
        {"-m app/app.Main", "cannot name the program to run: -m"},
        {"--module app", "cannot name the program to run: --module"},
        {"--module=app", "cannot name the program to run: --module=app"},
        {"@options.txt", "names an argument file, which is not read: @options.txt"},
    };
    for (const Row& row : rows) {
        JavaOptions read = readJavaOptions(row.value);
        EXPECT_EQ(-1, read.result) << row.value;
        EXPECT_EQ(Texts{}, read.options) << row.value;
        // The note comes before the refusal, so the user sees the full value first and then the
        // word in it that stopped the launch.
        EXPECT_EQ(std::string("NOTE: Picked up JDK_JAVA_OPTIONS: ") + row.value +
                      "\njavai: the environment variable JDK_JAVA_OPTIONS " + row.diagnostic + "\n",
                  read.diagnostics);
    }
}

// An unknown directory matters only to lines that become options. A NUL byte is different: it is
// refused even in a comment, as a row further up shows.
TEST(OptionsFileText, CommentsAndBlankLinesNeedNoDirectory) {
    Parsed parsed = parse("# uses %~dp0 only here\n-Da=1\n", nullptr);
    EXPECT_EQ(0, parsed.result) << parsed.diagnostics;
    EXPECT_EQ(Texts{"2:-Da=1"}, parsed.options);
}

// A scratch directory of the test's own, removed at the end.
class ScratchDirectory : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::string(ADAPTER_TEST_WORK_DIR) + "/files-XXXXXX";
        fs::create_directories(ADAPTER_TEST_WORK_DIR);
        // mkdtemp writes the name it chose over the X's in the string's own buffer, so pattern
        // holds the real path afterwards. It makes only the last folder, which is why the folders
        // above it are created first.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        directory = pattern;
    }
    void TearDown() override {
        std::error_code error;
        // With an error code passed in, a failed removal does not throw, and it does not fail a
        // test that has passed.
        fs::remove_all(directory, error);
    }
    // The name may hold folders, as in "lib/sub/inner.jar"; an output stream does not make them,
    // so they are created first. The stream is a temporary and is closed at the end of its
    // statement, so the bytes are in the file before the path is returned.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = directory + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string directory;
};

// TEST_F takes the suite's name from its fixture's, so an alias gives these tests a name of their
// own while they share the scratch directory.
typedef ScratchDirectory OptionsFileRead;

struct ReadResult {
    int result;
    int count;
    // Tells a missing file from one that is there but holds no option, since both give result 0
    // and count 0.
    bool present;
    std::string diagnostics;
};

// Refusing links is the default here; a test passes another trust to have them followed.
ReadResult readFile(const std::string& path, unsigned trust = OS_TRUST_REFUSE_LINK) {
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, ignoreBox);
    OptionsFile file;
    ReadResult read;
    read.result = readOptionsFile(path.c_str(), "/d/", trust, &file, &diagnostics);
    read.count = file.count;
    // Taken before the release below, while the file's fields still hold what the read left there.
    read.present = file.path != nullptr;
    read.diagnostics = diagnostics.text;
    releaseOptionsFile(&file);
    return read;
}

TEST_F(OptionsFileRead, AMissingFileChangesNothing) {
    // The second path lacks its folder as well as the file, and neither may stop a launch or print
    // anything.
    for (const std::string& path :
         {directory + "/none.vmoptions", directory + "/no/such.vmoptions"}) {
        ReadResult read = readFile(path);
        EXPECT_EQ(0, read.result) << path;
        EXPECT_FALSE(read.present) << path;
        EXPECT_EQ("", read.diagnostics) << path;
    }
    // A file standing where a directory is expected counts as missing too.
    write("plain", "x");
    // The system reports this case with ENOTDIR rather than ENOENT, so a reader that looked for
    // ENOENT alone would fail the launch here.
    EXPECT_EQ(0, readFile(directory + "/plain/x.vmoptions").result);
}

// A folder of that name exists, so it must not pass for a missing file: options the user counts on
// would be dropped in silence. The system's own reason is expected in the message.
TEST_F(OptionsFileRead, AFileThatCannotBeReadStopsTheLaunch) {
    fs::create_directories(directory + "/app.vmoptions");
    ReadResult read = readFile(directory + "/app.vmoptions");
    EXPECT_EQ(-1, read.result);
    EXPECT_EQ("javai: could not read the options file " + directory +
                  "/app.vmoptions: " + strerror(EISDIR) + "\n",
              read.diagnostics);
}

// Lines another user could have put there would run as this user: an
// agent in a file beside the executable that is not this user's (or
// root's), that others may change, or that a link leads to stops the
// launch, naming the file and why.
TEST_F(OptionsFileRead, AFileOthersCouldHaveWrittenIsRefused) {
    const std::string agent = "-javaagent:/tmp/planted/agent.jar\n";
    std::string own = write("own.vmoptions", agent);
    struct Row {
        const char* name;
        mode_t mode;
        uid_t owner;    // 0: this user's
        bool linkToOwn; // a link to own.vmoptions instead of a file
        unsigned trust;
        const char* reason; // null: read
    } rows[] = {
        {"readable.vmoptions", 0644, 0, false, OS_TRUST_REFUSE_LINK, nullptr},
        {"group-writable.vmoptions", 0664, 0, false, OS_TRUST_REFUSE_LINK,
         "other users may change it"},
        {"world-writable.vmoptions", 0606, 0, false, OS_TRUST_REFUSE_LINK,
         "other users may change it"},
        {"foreign.vmoptions", 0644, 65534, false, OS_TRUST_REFUSE_LINK,
         "it belongs to another user"},
        {"link.vmoptions", 0644, 0, true, OS_TRUST_REFUSE_LINK, "it is a link"},
        // Where links are the user's choice the file they lead to counts.
        {"followed.vmoptions", 0644, 0, true, 0, nullptr},
    };
    for (const Row& row : rows) {
        std::string path = directory + "/" + row.name;
        // The row's mode is not used for a link.
        if (row.linkToOwn) {
            ASSERT_EQ(0, symlink(own.c_str(), path.c_str()));
        } else {
            write(row.name, agent);
            // The mode asked for when a file is created is reduced by the umask; chmod sets it
            // exactly, which the writable rows depend on.
            ASSERT_EQ(0, chmod(path.c_str(), row.mode));
        }
        if (row.owner != 0 && geteuid() != 0) {
            continue; // giving a file away needs root
        }
        if (row.owner != 0) {
            ASSERT_EQ(0, chown(path.c_str(), row.owner, row.owner));
        }
        ReadResult read = readFile(path, row.trust);
        // These rows must be read: being readable by others is no reason to refuse, and with trust
        // 0 a link is judged by own.vmoptions, the file it leads to. The count of 1 is the single
        // -javaagent line.
        if (row.reason == nullptr) {
            EXPECT_EQ(0, read.result) << row.name << ": " << read.diagnostics;
            EXPECT_EQ(1, read.count) << row.name;
            continue;
        }
        EXPECT_EQ(-1, read.result) << row.name;
        EXPECT_EQ(0, read.count) << row.name;
        EXPECT_EQ("javai: the options file " + path + " is refused: " + row.reason + "\n",
                  read.diagnostics)
            << row.name;
    }
}

// A FIFO would hold the launch up for as long as nobody writes to it.
TEST_F(OptionsFileRead, AFifoIsNotWaitedFor) {
    // Opening a FIFO the plain way waits for a writer, and none comes here, so a reader that lost
    // its guard would hang this test rather than fail a check. The expected reason is EINVAL.
    std::string path = directory + "/fifo.vmoptions";
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    ReadResult read = readFile(path);
    EXPECT_EQ(-1, read.result);
    EXPECT_EQ("javai: could not read the options file " + path + ": " + strerror(EINVAL) + "\n",
              read.diagnostics);
}

TEST_F(OptionsFileRead, ALargerFileThanTheLimitIsRefused) {
    // Each line is 1024 bytes: 4 for "-Da=", 1019 of 'x' and the line feed. 1024 of them make
    // exactly the 1048576 bytes named in the message.
    std::string line = "-Da=" + std::string(1019, 'x') + "\n";
    std::string bytes;
    while (bytes.size() < OPTIONS_FILE_LIMIT) {
        bytes += line;
    }
    std::string fits = write("fits.vmoptions", bytes.substr(0, OPTIONS_FILE_LIMIT));
    EXPECT_EQ(0, readFile(fits).result) << readFile(fits).diagnostics;
    // One byte more than the file that was just accepted, so the two together pin the limit as the
    // largest size still read.
    std::string over = write("over.vmoptions", bytes.substr(0, OPTIONS_FILE_LIMIT) + "x");
    ReadResult read = readFile(over);
    EXPECT_EQ(-1, read.result);
    EXPECT_EQ("javai: the options file " + over + " is larger than 1048576 bytes\n",
              read.diagnostics);
}

TEST_F(OptionsFileRead, ReadsWhatParsingGives) {
    std::string path = write("app.vmoptions", "\xEF\xBB\xBF-Xmx3g\r\n# c\r\n-Da=%~dp0\r\n");
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, ignoreBox);
    OptionsFile file;
    ASSERT_EQ(0, readOptionsFile(path.c_str(), "/d/", OS_TRUST_REFUSE_LINK, &file, &diagnostics));
    // ASSERT rather than EXPECT, because the lines below index into the options and would read
    // past the end with fewer than two.
    ASSERT_EQ(2, file.count);
    EXPECT_STREQ(path.c_str(), file.path);
    EXPECT_STREQ("-Xmx3g", file.options[0]);
    EXPECT_STREQ("-Da=/d/", file.options[1]);
    EXPECT_EQ(3, file.lineNumbers[1]);
    releaseOptionsFile(&file);
}

TEST(OptionsFilePath, IsTheExecutablesPathWithTheSuffix) {
    char* path = nullptr;
    ASSERT_EQ(0, findOptionsFilePath(&path));
    // /proc/self/exe is a link to the running program; canonical follows it, so the path expected
    // is that of the real executable.
    EXPECT_EQ(fs::canonical("/proc/self/exe").string() + ".vmoptions", path);
    // The path found belongs to the caller, who frees it.
    free(path);
}

TEST(RefusedOptionSearch, FindsTheOptionTheVmNames) {
    struct Row {
        const char* option;
        const char* vmText;
        bool named;
    };
    // The option must be named whole: "-Xfoo" is not found in "-Xfoobar". For -XX options the VM
    // quotes the name without "-XX:" and the sign, so both +NoSuchFlag and -NoSuchFlag match
    // 'NoSuchFlag', while a value stays part of the name, as in 'NoSuch=3'. An empty option is
    // named by no complaint.
    static const Row rows[] = {
        {"-Xfoo", "Unrecognized option: -Xfoo\n", true},
        {"-Xfoo", "Unrecognized option: -Xfoobar\n", false},
        {"-Xfoo", "Unrecognized option: -Xfo\n", false},
        {"--add-opens=x", "Unrecognized option: --add-opens=x\n", true},
        {"-Dtitle=My App", "Unrecognized option: -Dtitle=My App\n", true},
        {"-XX:+NoSuchFlag", "Unrecognized VM option 'NoSuchFlag'\n", true},
        {"-XX:-NoSuchFlag", "Unrecognized VM option 'NoSuchFlag'\n", true},
        {"-XX:NoSuch=3", "Improperly specified VM option 'NoSuch=3'\n", true},
        {"-XX:+NoSuch", "Unrecognized VM option 'NoSuchFlag'\n", false},
        {"-XX:+NoSuchFlag", "", false},
        {"-Xmx3g", "Error occurred during initialization of VM\n", false},
        {"", "Unrecognized option: \n", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.named, isOptionNamedIn(row.option, row.vmText) != 0)
            << row.option << " in " << row.vmText;
    }
}

// The same fixture again under another suite name.
typedef ScratchDirectory ClassPathWildcards;

TEST_F(ClassPathWildcards, ExpandToTheSortedJarsOfTheDirectory) {
    for (const char* name :
         {"lib/b.jar", "lib/a.JAR", "lib/C.jar", "lib/c.Jar", "lib/notes.txt", "lib/.jar",
          "lib/sub/inner.jar", "lib/x.jarx", "other/z.jar", "lib/with:colon.jar", "empty/readme"}) {
        // The files are empty: expansion goes by names, and the jars are not read.
        write(name, "");
    }
    // A folder whose name ends in .jar must not be listed, nor may the jar in lib/sub, since
    // folders below are not searched.
    fs::create_directories(directory + "/lib/dir.jar");
    const std::string d = directory;
    struct Row {
        std::string classPath;
        std::string expected;
    };
    const Row rows[] = {
        {d + "/lib/*", d + "/lib/C.jar:" + d + "/lib/a.JAR:" + d + "/lib/b.jar"},
        {"first.jar:" + d + "/other/*:last", "first.jar:" + d + "/other/z.jar:last"},
        {d + "/lib/*:" + d + "/other/*",
         d + "/lib/C.jar:" + d + "/lib/a.JAR:" + d + "/lib/b.jar:" + d + "/other/z.jar"},
        {"a:" + d + "/empty/*:b", "a:b"},
        {d + "/missing/*:b", "b"},
        {"a:" + d + "/missing/*", "a"},
        {d + "/missing/*", ""},
        // Only a last component of exactly "*" is a wildcard.
        {d + "/lib/*.jar:" + d + "/lib*:" + d + "/other/z*",
         d + "/lib/*.jar:" + d + "/lib*:" + d + "/other/z*"},
        {"a::b", "a::b"},
        {"", ""},
    };
    for (const Row& row : rows) {
        char* expanded = expandClassPathWildcards(row.classPath.c_str(), ':');
        ASSERT_NE(nullptr, expanded);
        EXPECT_EQ(row.expected, expanded) << row.classPath;
        // Each expansion is a new string that the caller frees, even when nothing in it changed.
        free(expanded);
    }
}

#ifndef _WIN32
// The listing's own type decides for most entries; a link is judged by
// where it leads, as a stat of its name would: to a jar it is a jar, to a
// directory it is none, and a dangling one stays a name for the VM, as
// before the listing gave types. Anything but a directory is a jar by its
// name.
TEST_F(ClassPathWildcards, LinksAreJudgedByWhereTheyLead) {
    write("lib/plain.jar", "");
    write("elsewhere/target.jar", "");
    fs::create_directories(directory + "/elsewhere/folder");
    fs::create_directories(directory + "/lib/folder.jar");
    const std::string lib = directory + "/lib/";
    struct Row {
        const char* link;
        std::string target;
    };
    // "e-relative.jar" leads to "plain.jar" in the link's own folder, not in the current
    // directory. The two links that lead to folders, b and d, are missing from the result.
    const Row rows[] = {
        {"a-file.jar", directory + "/elsewhere/target.jar"},
        {"b-folder.jar", directory + "/elsewhere/folder"},
        {"c-dangling.jar", directory + "/elsewhere/nothing"},
        {"d-to-folder-jar.jar", lib + "folder.jar"},
        {"e-relative.jar", "plain.jar"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(0, symlink(row.target.c_str(), (lib + row.link).c_str())) << row.link;
    }
    // A pipe is not a directory, so its name makes it a jar. Nothing writes to it, so an expansion
    // that opened entries to judge them would hang here.
    ASSERT_EQ(0, mkfifo((lib + "f-pipe.jar").c_str(), 0600));
    char* expanded = expandClassPathWildcards((lib + "*").c_str(), ':');
    ASSERT_NE(nullptr, expanded);
    EXPECT_EQ(lib + "a-file.jar:" + lib + "c-dangling.jar:" + lib + "e-relative.jar:" + lib +
                  "f-pipe.jar:" + lib + "plain.jar",
              expanded);
    free(expanded);
}
#endif

// Held, the first expansion's listing serves every later one of the same
// folder: a jar that appears between them is not seen until the listings
// are let go.
TEST_F(ClassPathWildcards, HeldListingsAreListedOncePerFolder) {
    write("lib/a.jar", "");
    write("other/x.jar", "");
    const std::string lib = directory + "/lib/*";
    const std::string both = lib + ":" + directory + "/other/*";
    // What to do before one expansion: add is a file to create first, or null for none; classPath
    // points at one of the two strings above.
    struct Step {
        const char* add;
        const std::string* classPath;
        std::string expected;
    };
    const std::string d = directory;
    holdClassPathListings();
    // b.jar stays unseen because lib was listed in the first step. other is first listed in the
    // third step, after y.jar was written, so y.jar shows, but z.jar, added a step later, does
    // not.
    const Step held[] = {
        {nullptr, &lib, d + "/lib/a.jar"},
        {"lib/b.jar", &lib, d + "/lib/a.jar"},
        {"other/y.jar", &both, d + "/lib/a.jar:" + d + "/other/x.jar:" + d + "/other/y.jar"},
        {"other/z.jar", &both, d + "/lib/a.jar:" + d + "/other/x.jar:" + d + "/other/y.jar"},
    };
    for (const Step& step : held) {
        if (step.add != nullptr) {
            write(step.add, "");
        }
        char* expanded = expandClassPathWildcards(step.classPath->c_str(), ':');
        ASSERT_NE(nullptr, expanded);
        EXPECT_EQ(step.expected, expanded) << (step.add != nullptr ? step.add : "");
        free(expanded);
    }
    // From here on folders are listed afresh, so b.jar and z.jar, passed over while the listings
    // were held, now appear.
    releaseClassPathListings();
    char* expanded = expandClassPathWildcards(both.c_str(), ':');
    ASSERT_NE(nullptr, expanded);
    EXPECT_EQ(d + "/lib/a.jar:" + d + "/lib/b.jar:" + d + "/other/x.jar:" + d +
                  "/other/y.jar:" + d + "/other/z.jar",
              expanded);
    free(expanded);
}

// The names come back with no folder before them, "one.jar" and not "./one.jar", just as the entry
// had none.
TEST_F(ClassPathWildcards, ABareStarIsTheCurrentDirectory) {
    write("here/one.jar", "");
    write("here/two.jar", "");
    std::string previous = fs::current_path();
    fs::current_path(directory + "/here");
    char* expanded = expandClassPathWildcards("*", ':');
    // The current directory is the whole process's. It is put back before the first ASSERT, which
    // could leave the test early with later tests running in a folder that TearDown has removed.
    fs::current_path(previous);
    ASSERT_NE(nullptr, expanded);
    EXPECT_STREQ("one.jar:two.jar", expanded);
    free(expanded);
}

TEST_F(ClassPathWildcards, OnlyTheClassPathOptionIsExpanded) {
    write("lib/a.jar", "");
    struct Row {
        std::string option;
        std::string expected;
    };
    // An option with another name keeps its star even though the folder holds a jar, and an empty
    // class path stays as it is.
    const Row rows[] = {
        {"-Djava.class.path=" + directory + "/lib/*",
         "-Djava.class.path=" + directory + "/lib/a.jar"},
        {"-Dother.path=" + directory + "/lib/*", "-Dother.path=" + directory + "/lib/*"},
        {"-Djava.class.path=", "-Djava.class.path="},
    };
    for (const Row& row : rows) {
        char* expanded = expandClassPathOption(row.option.c_str(), ':');
        ASSERT_NE(nullptr, expanded);
        EXPECT_EQ(row.expected, expanded) << row.option;
        free(expanded);
    }
}

} // namespace
