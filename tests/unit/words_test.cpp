// The line's words (%* and %~dp0) and the Windows command-line rules that
// give %* its arguments there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "tests/support/java_argument_cases.h"
#include "tests/support/os_stand_in.h"

// Splits a line as UTF-16 and drops the program name, which the splitter does not return. The
// outputs start at -1 and null so that a call that sets neither cannot pass for an empty result.
static std::vector<std::u16string> splitWindows(const std::u16string& line) {
    int count = -1;
    uint16_t** arguments = nullptr;
    EXPECT_EQ(splitWindowsCommandLine((const uint16_t*)line.c_str(), &count, &arguments), 0);
    std::vector<std::u16string> result;
    for (int i = 0; i < count; i++)
        result.push_back((const char16_t*)arguments[i]);
    EXPECT_EQ(arguments[count], nullptr) << "the array ends in a null entry";
    return result;
}

static std::string shown(const std::vector<std::u16string>& arguments) {
    std::string text;
    for (const std::u16string& argument : arguments) {
        text += "[";
        for (char16_t unit : argument)
            text += unit < 0x80 ? std::string(1, (char)unit) : "\\u" + std::to_string(unit);
        text += "]";
    }
    return text;
}

// A command line made again from arguments splits into those arguments:
// what a program started once more with its own arguments must see.
TEST(WindowsCommandLine, JoinedArgumentsSplitBackExactly) {
    const std::vector<std::vector<std::u16string>> cases = {
        {},
        {u"a"},
        {u"two words", u"", u"\tTab"},
        {u"quote\"inside", u"\"", u"\"\""},
        {u"trailing\\", u"trailing\\\\", u"\\\"", u"a\\\\\"b"},
        {u"C:\\dir\\file.txt", u"\\\\server\\share\\"},
        {u"\u00e9t\u00e9", u"\u6587\u5b57", u"%PATH%", u"^&|<>"},
    };
    for (const std::vector<std::u16string>& arguments : cases) {
        // The blanks in this path force the join to quote it. Unquoted, the program name would end
        // at the first blank and "Files\My" would come back as an argument.
        std::u16string program = u"C:\\Program Files\\My App\\app.exe";
        std::vector<const uint16_t*> all = {(const uint16_t*)program.c_str()};
        for (const std::u16string& argument : arguments)
            all.push_back((const uint16_t*)argument.c_str());
        uint16_t* line = joinWindowsCommandLine((int)all.size(), all.data());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(shown(splitWindows((const char16_t*)line)), shown(arguments));
        // The joined line belongs to the caller, which frees it.
        free(line);
    }
}

// Before a quote, each pair of backslashes gives one backslash, and an odd one left over makes the
// quote literal. Three backslashes and a quote therefore give one backslash and a quote character,
// while four give two backslashes and a quote that opens or closes a part.
TEST(WindowsCommandLine, SplitsByTheCRuntimesRules) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> arguments;
    } cases[] = {
        {u"", {}},
        {u"app.exe", {}},
        {u"app.exe   ", {}},
        {u"app.exe a b", {u"a", u"b"}},
        {u"app.exe \t a\t\tb  ", {u"a", u"b"}},
        // The program name: up to the next quote, backslashes literal; or
        // up to the first blank.
        {u"\"C:\\Program Files\\My App\\app.exe\" x", {u"x"}},
        {u"\"C:\\dir\\\"x y", {u"x", u"y"}},
        {u"app.exe\tx", {u"x"}},
        {u"C:\\dir\\app.exe x", {u"x"}},
        // Quoted parts, whole or inside an argument.
        {u"app.exe \"a b\" c", {u"a b", u"c"}},
        {u"app.exe a\"b c\"d", {u"ab cd"}},
        {u"app.exe \"a b", {u"a b"}},
        {u"app.exe \"\" x \"\"", {u"", u"x", u""}},
        {u"app.exe x\"y", {u"xy"}},
        // Backslashes count only before a quote.
        {u"app.exe C:\\dir\\ a\\\\b", {u"C:\\dir\\", u"a\\\\b"}},
        {u"app.exe \\\"a", {u"\"a"}},
        {u"app.exe a\\\\\\\"b", {u"a\\\"b"}},
        {u"app.exe a\\\\\\\\\"b c\"", {u"a\\\\b c"}},
        {u"app.exe \"C:\\dir\\\\\" next", {u"C:\\dir\\", u"next"}},
        {u"app.exe \"C:\\dir\\\" next", {u"C:\\dir\" next"}},
        {u"app.exe a\\", {u"a\\"}},
        // Inside quotes a pair of quotes is one literal quote and the part
        // stays open (CommandLineToArgvW would close it); outside, the pair
        // opens and closes an empty part.
        {u"app.exe \"a\"\"b\"", {u"a\"b"}},
        {u"app.exe \"a\"\"b c\"", {u"a\"b c"}},
        {u"app.exe \"\"\"a\"", {u"\"a"}},
        {u"app.exe \"\"\"\"", {u"\""}},
        {u"app.exe a\"\"b", {u"ab"}},
        {u"app.exe \"\"\"a b c d\"\"\"", {u"\"a b c d\""}},
        {u"app.exe \"a \"\" b\"", {u"a \" b"}},
        {u"app.exe \"\"\"\" x", {u"\"", u"x"}},
        {u"app.exe \"say \"\"hi\"\" there\"", {u"say \"hi\" there"}},
        {u"app.exe \"\"\"\"\"\" x", {u"\"\"", u"x"}},
        {u"app.exe \"a\\\\\"\"b c\"", {u"a\\\"b c"}},
        {u"app.exe \"a\\\"\"b c\"", {u"a\"b", u"c"}},
        // Anything beyond ASCII is kept unit by unit.
        {u"app.exe caf\u00e9 \u65e5\u672c \U0001F600",
         {u"caf\u00e9", u"\u65e5\u672c", u"\U0001F600"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(splitWindows(c.line)), shown(c.arguments)) << shown({c.line});
}

// Widens each char by itself, which is right for ASCII only; other bytes would not become the
// characters they encode.
static std::u16string unitsOf(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Each of OpenJDK's cases after a program name, alone and with an argument
// either side, as %* hands them to main.
TEST(WindowsCommandLine, SplitsAsTheJavaCommandDoes) {
    for (const JavaArgumentCase& c : javaArgumentCases()) {
        std::vector<std::u16string> expected;
        for (const std::string& argument : c.received)
            expected.push_back(unitsOf(argument));
        std::u16string arguments = unitsOf(c.arguments);
        EXPECT_EQ(shown(splitWindows(u"java.exe " + arguments)), shown(expected)) << c.arguments;
        EXPECT_EQ(shown(splitWindows(u"\"C:\\Program Files\\java.exe\" " + arguments)),
                  shown(expected))
            << c.arguments;
        // expected is changed in place, so the two checks without neighbours have to run before
        // this.
        expected.insert(expected.begin(), u"-Q");
        expected.push_back(u"-R");
        // The last case is not tried with an argument after it. It is recognised by its address,
        // so c must stay a reference and javaArgumentCases must hand out the same container on
        // each call.
        if (&c != &javaArgumentCases().back()) {
            EXPECT_EQ(shown(splitWindows(u"java.exe -Q " + arguments + u" -R")), shown(expected))
                << c.arguments;
        }
    }
}

// What one expansion left: its result, the tokens, the text of any message boxes, and whether the
// entries array is still the one the split produced. wide stays empty when the vector has no
// UTF-16 array at all.
struct Expansion {
    int result;
    std::vector<std::string> tokens;
    std::vector<std::string> wide; // "-" for a token without a UTF-16 form
    std::string boxes;
    bool unchanged;
};

// Global because the message box hook is a plain function with no argument through which to pass a
// target.
static std::string boxesShown;

static void collectBox(const char* caption, const char* text) {
    boxesShown += std::string(caption) + ": " + text + "\n";
}

// Splits the line, expands its words with the given process arguments and directory, and copies
// the outcome. A null directory stands for one that could not be found; withWide also supplies
// UTF-16 forms of the arguments.
static Expansion expand(const std::string& line, std::vector<std::string> process,
                        const char* directory, bool withWide = false) {
    ArgumentVector vector = {};
    splitCommandLine(line.c_str(), &vector.count, &vector.entries);
    char** before = vector.entries;
    std::vector<char*> texts;
    std::vector<std::u16string> wideStrings;
    std::vector<uint16_t*> wideTexts;
    for (std::string& argument : process) {
        texts.push_back(argument.data());
        // The "w:" mark makes the UTF-16 form differ from the narrow text, so a test can tell that
        // it was passed through and not made from the narrow one.
        wideStrings.push_back(u"w:" + std::u16string(argument.begin(), argument.end()));
    }
    // Pointers are taken only after wideStrings is complete. A short string keeps its characters
    // inside the object, so growth of the vector would move them and leave earlier pointers
    // dangling.
    for (std::u16string& argument : wideStrings)
        wideTexts.push_back((uint16_t*)argument.data());
    texts.push_back(nullptr);
    wideTexts.push_back(nullptr);
    ProcessArguments arguments = {(int)process.size(), texts.data(),
                                  withWide ? wideTexts.data() : nullptr};
    boxesShown.clear();
    hostSetMessageBoxHook(collectBox);
    Expansion result;
    result.result = expandLaunchWords(&vector, &arguments, directory);
    // Removed at once, so that a box shown by a later test does not land in this test's text.
    hostSetMessageBoxHook(nullptr);
    result.boxes = boxesShown;
    result.unchanged = vector.entries == before;
    for (int i = 0; i < vector.count; i++) {
        result.tokens.push_back(vector.entries[i]);
        // Without this check the next line would index a null array.
        if (vector.wideEntries == nullptr)
            continue;
        const uint16_t* wide = vector.wideEntries[i];
        result.wide.push_back(wide == nullptr
                                  ? "-"
                                  : std::string(wide, wide + std::char_traits<char16_t>::length(
                                                                 (const char16_t*)wide)));
    }
    EXPECT_EQ(vector.entries[vector.count], nullptr) << line;
    return result;
}

// The directory ends in its separator, so "%~dp0app.jar" needs none of its own. A ".." after it is
// resolved, which turns "%~dp0.." into "/opt". Process arguments stay single tokens even when they
// are empty or contain a blank, and with no arguments %* vanishes without leaving an empty token.
TEST(LaunchWords, ReplaceTheProcessArgumentsAndTheOwnDirectory) {
    struct Case {
        const char* line;
        std::vector<std::string> process;
        std::vector<std::string> tokens;
    } cases[] = {
        {"-cp %~dp0app.jar Main %*",
         {"x", "y z", ""},
         {"-cp", "/opt/app/app.jar", "Main", "x", "y z", ""}},
        {"%* Main", {"-Dk=v", "-mx64m"}, {"-Dk=v", "-mx64m", "Main"}},
        {"Main %* tail %*", {"a"}, {"Main", "a", "tail", "a"}},
        {"Main %*", {}, {"Main"}},
        // %* counts only as a whole token, %~dp0 anywhere, as often as it stands.
        {"Main a%* %*b %%* %~dp", {"x"}, {"Main", "a%*", "%*b", "%%*", "%~dp"}},
        {"-Dhome=%~dp0.. -cp %~dp0a;%~dp0b Main",
         {},
         {"-Dhome=/opt", "-cp", "/opt/app/a;/opt/app/b", "Main"}},
        {"-cp %~dp0%~dp0 Main", {}, {"-cp", "/opt/app//opt/app/", "Main"}},
        // What the user gives is taken as it stands.
        {"Main %*", {"%~dp0", "%*"}, {"Main", "%~dp0", "%*"}},
    };
    for (const Case& c : cases) {
        Expansion run = expand(c.line, c.process, "/opt/app/");
        EXPECT_EQ(run.result, 0) << c.line;
        EXPECT_EQ(run.tokens, c.tokens) << c.line;
        EXPECT_EQ(run.boxes, "") << c.line;
    }
}

// "%~dp" and "%**" only resemble the words. With nothing to replace, the array from the split is
// kept, the process arguments are dropped and the null directory does no harm.
TEST(LaunchWords, LineWithoutWordsIsLeftAsSplit) {
    Expansion run = expand("-cp a.jar Main x %~dp %**", {"ignored"}, nullptr);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.unchanged);
    EXPECT_EQ(run.tokens, (std::vector<std::string>{"-cp", "a.jar", "Main", "x", "%~dp", "%**"}));
}

TEST(LaunchWords, UnknownDirectoryFailsOnlyALineThatNamesIt) {
    // The directory is needed here, so the expansion returns -1 and says why in a message box.
    Expansion failed = expand("-cp %~dp0app.jar Main", {}, nullptr);
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.boxes, "Error launching application: " UNKNOWN_OWN_DIRECTORY_MESSAGE "\n");

    Expansion arguments = expand("Main %*", {"a"}, nullptr);
    EXPECT_EQ(arguments.result, 0);
    EXPECT_EQ(arguments.tokens, (std::vector<std::string>{"Main", "a"}));
}

// Only tokens that came from %* have a UTF-16 form. Those from the line have a null there,
// including "/d/a", which was changed by the expansion.
TEST(LaunchWords, ArgumentsKeepTheirUtf16FormBesideTheLinesTokens) {
    Expansion run = expand("-cp %~dp0a Main %* end", {"x", "y"}, "/d/", true);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.tokens, (std::vector<std::string>{"-cp", "/d/a", "Main", "x", "y", "end"}));
    EXPECT_EQ(run.wide, (std::vector<std::string>{"-", "-", "-", "w:x", "w:y", "-"}));
}

TEST(OwnDirectory, IsTheExecutablesDirectoryWithItsSeparator) {
    char* directory = nullptr;
    hostSetModuleFileName("/opt/My App/bin/app");
    EXPECT_EQ(findOwnDirectory(&directory), OWN_PATH_FOUND);
    EXPECT_STREQ(directory, "/opt/My App/bin/");
    // Each directory found is a separate allocation that the caller frees before asking again.
    free(directory);

    // No length is too long: a path far beyond 260 bytes is taken whole.
    std::string longest = "/" + std::string(2000, 'd') + "/app";
    hostSetModuleFileName(longest.c_str());
    EXPECT_EQ(findOwnDirectory(&directory), OWN_PATH_FOUND);
    // The leading slash, the 2000 letters and the closing separator make 2002 characters.
    EXPECT_EQ(std::string(directory), longest.substr(0, 2002));
    free(directory);
    hostSetModuleFileName("app");
    // A name without a separator has no directory. The pointer still holds the address just freed,
    // so the null expected below has to be written by this call.
    EXPECT_EQ(findOwnDirectory(&directory), OWN_PATH_UNKNOWN);
    EXPECT_EQ(directory, nullptr);
    // The name set here is shared state, so it is cleared for the tests that follow.
    hostSetModuleFileName(nullptr);
}
