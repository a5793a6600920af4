/*
 * Checks how launch options become settings. Most tests pass a token list to parse(), which builds
 * a null-terminated pointer array, fills the settings with sentinel values, runs
 * parseLaunchOptions and copies the outcome into an OptionsRun. A test then compares fields with
 * the sentinels, so an option that was ignored differs visibly from one that wrote a value. Tests
 * that need another starting class path, the embedded line or two settings side by side build the
 * same pieces by hand. The size reader, the help scan and the option table are also checked
 * directly, without a parse.
 */
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "bridge/jni11.h"
#include "cmdline/cmdline.h"

TEST(ParseSizeValue, ReadsNumbersAndSuffixesAndRefusesWhatExceeds32Bits) {
    // A refused text has -1 as its value, yet "-1" is a size that reads as -1, so parseSizeValue
    // alone cannot tell the two apart; the reading column does. The limits follow from the
    // multiplier: 2097151k is 2097151 * 1024 = 2147482624, which fits, while 2097152k is
    // 2147483648, one more than INT_MAX.
    struct Case {
        const char* text;
        SizeReading reading;
        int value; // the size read, and what parseSizeValue answers
    } cases[] = {
        {"", SIZE_READ, 0},
        {"999", SIZE_READ, 999},
        {"1000", SIZE_READ, 1000},
        {"  12", SIZE_READ, 12},
        {"+7", SIZE_READ, 7},
        {"-1", SIZE_READ, -1},
        {"1k", SIZE_READ, 1024},
        {"1K", SIZE_READ, 1024},
        {"64m", SIZE_READ, 67108864},
        {"64M", SIZE_READ, 67108864},
        {"k", SIZE_READ, 0},
        {"m", SIZE_READ, 0},
        {"1kb", SIZE_MALFORMED, -1},
        {"12x", SIZE_MALFORMED, -1},
        {"abc", SIZE_MALFORMED, -1},
        {"1.5", SIZE_MALFORMED, -1},
        {"3g", SIZE_MALFORMED, -1},
        // The largest sizes that fit, and the first that do not.
        {"2147483647", SIZE_READ, INT_MAX},
        {"2147483648", SIZE_TOO_LARGE, -1},
        {"2097151k", SIZE_READ, 2147482624},
        {"2097152k", SIZE_TOO_LARGE, -1},
        {"2047m", SIZE_READ, 2146435072},
        {"2048m", SIZE_TOO_LARGE, -1},
        {"4096m", SIZE_TOO_LARGE, -1},
        {"5000m", SIZE_TOO_LARGE, -1},
        {"3000000000", SIZE_TOO_LARGE, -1},
        {"3000000000k", SIZE_TOO_LARGE, -1},
        {"99999999999999999999999", SIZE_TOO_LARGE, -1},
        // Negative sizes never wrap into positive ones; no option takes them.
        {"-3000000000", SIZE_READ, INT_MIN},
        {"-4096m", SIZE_READ, INT_MIN},
        {"-2048m", SIZE_READ, INT_MIN},
        {"-1k", SIZE_READ, -1024},
    };
    for (const Case& c : cases) {
        // No row expects 123, so a reader that reports success without storing a size fails the
        // comparison below.
        int32_t size = 123;
        EXPECT_EQ(readSizeValue(c.text, &size), c.reading) << "text [" << c.text << "]";
        // For a refused text the value column is only parseSizeValue's answer; what readSizeValue
        // leaves in size is deliberately not checked.
        if (c.reading == SIZE_READ) {
            EXPECT_EQ(size, c.value) << "text [" << c.text << "]";
        }
        EXPECT_EQ(parseSizeValue(c.text), c.value) << "text [" << c.text << "]";
    }
}

// Every field starts from a sentinel, so a test sees exactly what changed.
static const int unset = 424242;
// One quarter is exact in binary, so comparing with == is reliable, and no option in these tests
// sets a fraction to this value.
static const float unsetFraction = 0.25f;

// What one parse left behind, in a form that outlives the tokens: texts are copied into strings,
// and args.classpath is null because its target may be gone. consumed counts the entries passed
// over, and cursor is the text of the entry where parsing stopped, or "(end)" at the null entry.
struct OptionsRun {
    int result;
    int consumed;
    std::string cursor;
    JDK1_1InitArgs args;
    // A copy: -classpath leaves args.classpath pointing into the tokens,
    // which end with parse().
    std::string classPath;
    HeapOptions heap;
    std::vector<std::string> properties;
    std::string stderrText;
};

// Fields not named here stay zero from the memset. The class path starts as a string literal, so
// code under test may read it to build a longer path but must not write to it.
static JDK1_1InitArgs sentinelArgs() {
    JDK1_1InitArgs args;
    memset(&args, 0, sizeof args);
    args.nativeStackSize = args.javaStackSize = args.minHeapSize = args.maxHeapSize = unset;
    args.verifyMode = args.enableClassGC = args.enableVerboseGC = unset;
    args.disableAsyncGC = args.verbose = unset;
    args.classpath = (char*)"base";
    return args;
}

// The tokens as the parser sees them: pointers into tokens, then a null
// entry.
static std::vector<char*> entriesOf(std::vector<std::string>& tokens) {
    // The array borrows the strings' own buffers. The vector of strings must therefore outlive it
    // and must not grow or be changed meanwhile, which is why tokens comes in by reference.
    std::vector<char*> entries;
    for (std::string& token : tokens)
        entries.push_back(token.data());
    // This entry is not part of the count handed to the parser. It gives the cursor something
    // valid to point at once each token has been consumed.
    entries.push_back(nullptr);
    return entries;
}

// Takes the tokens by value so that their buffers are writable and stay alive for the whole call.
// Everything that points into them has to be copied into the result before the return.
static OptionsRun parse(std::vector<std::string> tokens) {
    std::vector<char*> entries = entriesOf(tokens);

    OptionsRun run;
    run.args = sentinelArgs();
    // The order is the two fractions first, then the two expansion sizes.
    run.heap = {unsetFraction, unsetFraction, unset, unset};
    LaunchSettings settings = {&run.args, &run.heap, {}};
    int count = (int)tokens.size();
    char** cursor = entries.data();
    // Only one stderr capture can be active at a time, so it is opened just before the parse and
    // closed right after it, ahead of any expectation.
    testing::internal::CaptureStderr();
    run.result = parseLaunchOptions(&count, &cursor, &settings);
    run.stderrText = testing::internal::GetCapturedStderr();
    // The parser lowers count to the number of entries left. For "-verbose", "-cp", "x" it ends at
    // 0, so 3 were consumed.
    run.consumed = (int)tokens.size() - count;
    EXPECT_EQ(cursor - entries.data(), run.consumed) << "count and cursor move together";
    run.cursor = *cursor != nullptr ? *cursor : "(end)";
    run.classPath = run.args.classpath != nullptr ? run.args.classpath : "(null)";
    // tokens is destroyed on return, so the pointer is dropped here and callers read the copied
    // text in classPath instead.
    run.args.classpath = nullptr;
    for (int i = 0; i < settings.properties.count; i++)
        run.properties.push_back(settings.properties.items[i]);
    // Must come after the loop above, because releasing the list also clears its items pointer.
    releasePropertyList(&settings.properties);
    return run;
}

// A size that cannot be used is not an error: "-mx4096m" leaves maxHeapSize at its sentinel, yet
// the parse returns 0 and moves on. For -ms the smallest accepted value lies at 1000, since 999 is
// ignored. The paired rows for -verbose and -verbosegc show that each sets its own field and
// leaves the other's alone.
TEST(ParseLaunchOptions, SetsInitRecordFields) {
    struct Case {
        const char* option;
        // A pointer to member lets one loop look at a different field for each row.
        jint JDK1_1InitArgs::*field;
        int expected;
    } cases[] = {
        {"-ms999", &JDK1_1InitArgs::minHeapSize, unset},
        {"-ms1000", &JDK1_1InitArgs::minHeapSize, 1000},
        {"-ms", &JDK1_1InitArgs::minHeapSize, unset},
        {"-msk", &JDK1_1InitArgs::minHeapSize, unset},
        {"-msabc", &JDK1_1InitArgs::minHeapSize, unset},
        {"-mx64m", &JDK1_1InitArgs::maxHeapSize, 67108864},
        {"-mx4096m", &JDK1_1InitArgs::maxHeapSize, unset},
        {"-mx2048m", &JDK1_1InitArgs::maxHeapSize, unset},
        {"-mx2047m", &JDK1_1InitArgs::maxHeapSize, 2146435072},
        {"-mx5000m", &JDK1_1InitArgs::maxHeapSize, unset},
        {"-ss3g", &JDK1_1InitArgs::nativeStackSize, unset},
        {"-ss4194304k", &JDK1_1InitArgs::nativeStackSize, unset},
        {"-mx3000000000", &JDK1_1InitArgs::maxHeapSize, unset},
        {"-mx3000000000k", &JDK1_1InitArgs::maxHeapSize, unset},
        {"-ss1k", &JDK1_1InitArgs::nativeStackSize, 1024},
        {"-ss1kb", &JDK1_1InitArgs::nativeStackSize, unset},
        {"-ss12x", &JDK1_1InitArgs::nativeStackSize, unset},
        {"-oss2m", &JDK1_1InitArgs::javaStackSize, 2097152},
        {"-oss", &JDK1_1InitArgs::javaStackSize, unset},
        {"-noasyncgc", &JDK1_1InitArgs::disableAsyncGC, 1},
        {"-noclassgc", &JDK1_1InitArgs::enableClassGC, 0},
        {"-verify", &JDK1_1InitArgs::verifyMode, 2},
        {"-verifyremote", &JDK1_1InitArgs::verifyMode, 1},
        {"-noverify", &JDK1_1InitArgs::verifyMode, 0},
        {"-v", &JDK1_1InitArgs::verbose, 1},
        {"-verbose", &JDK1_1InitArgs::verbose, 1},
        {"-verbose", &JDK1_1InitArgs::enableVerboseGC, unset},
        {"-verbosegc", &JDK1_1InitArgs::enableVerboseGC, 1},
        {"-verbosegc", &JDK1_1InitArgs::verbose, unset},
    };
    for (const Case& c : cases) {
        // The trailing "Main" shows that the option used up exactly one entry, whether or not its
        // value was accepted.
        OptionsRun run = parse({c.option, "Main"});
        EXPECT_EQ(run.result, 0) << c.option;
        EXPECT_EQ(run.args.*c.field, c.expected) << c.option;
        EXPECT_EQ(run.cursor, "Main") << c.option;
    }
}

// Fractions are accepted from 0 to 1 and sizes from 0 up; anything outside keeps the sentinel.
// Fraction text is read as a plain decimal prefix: "0.5xyz" gives 0.5, "0x1p-1" stops after its
// first 0, and "inf" or "nan" gives 0. "1.00000001" passes because it rounds to 1.0f before it can
// count as too large.
TEST(ParseLaunchOptions, SetsHeapTuningWithinRange) {
    struct Case {
        const char* option;
        float minf, maxf;
        int mine, maxe;
    } cases[] = {
        {"-maxf1.5", unsetFraction, unsetFraction, unset, unset},
        {"-maxf1", unsetFraction, 1.0f, unset, unset},
        {"-maxf1.00000001", unsetFraction, 1.0f, unset, unset},
        {"-maxfabc", unsetFraction, 0.0f, unset, unset},
        {"-maxf0.5xyz", unsetFraction, 0.5f, unset, unset},
        {"-maxf", unsetFraction, 0.0f, unset, unset},
        {"-maxf-0.1", unsetFraction, unsetFraction, unset, unset},
        {"-maxfinf", unsetFraction, 0.0f, unset, unset},
        {"-maxfnan", unsetFraction, 0.0f, unset, unset},
        {"-maxf0x1p-1", unsetFraction, 0.0f, unset, unset},
        {"-maxf5e-1", unsetFraction, 0.5f, unset, unset},
        {"-maxf.5", unsetFraction, 0.5f, unset, unset},
        {"-minf0.2", 0.2f, unsetFraction, unset, unset},
        {"-minf", 0.0f, unsetFraction, unset, unset},
        {"-mine0", unsetFraction, unsetFraction, 0, unset},
        {"-mine", unsetFraction, unsetFraction, 0, unset},
        {"-minek", unsetFraction, unsetFraction, 0, unset},
        {"-mine2048m", unsetFraction, unsetFraction, unset, unset},
        {"-maxe-1", unsetFraction, unsetFraction, unset, unset},
        {"-maxe4096m", unsetFraction, unsetFraction, unset, unset},
        {"-maxe2047m", unsetFraction, unsetFraction, unset, 2146435072},
        {"-mine-4096m", unsetFraction, unsetFraction, unset, unset},
        {"-maxem", unsetFraction, unsetFraction, unset, 0},
        {"-maxe1k", unsetFraction, unsetFraction, unset, 1024},
    };
    for (const Case& c : cases) {
        OptionsRun run = parse({c.option, "Main"});
        EXPECT_EQ(run.result, 0) << c.option;
        // All four fields are compared for each row, so an option that writes to its neighbour's
        // field is caught as well.
        EXPECT_EQ(run.heap.minf, c.minf) << c.option;
        EXPECT_EQ(run.heap.maxf, c.maxf) << c.option;
        EXPECT_EQ(run.heap.mine, c.mine) << c.option;
        EXPECT_EQ(run.heap.maxe, c.maxe) << c.option;
    }
}

// -cp puts its value and a semicolon in front of the current path, while -classpath discards what
// was there. So "-classpath a -cp b" goes from "base" to "a" to "b;a", but "-cp b -classpath a"
// ends as plain "a". The word after -cp is taken as its value even when it looks like an option,
// as "-h" does here.
TEST(ParseLaunchOptions, BuildsTheClassPath) {
    struct Case {
        std::vector<std::string> tokens;
        const char* classPath;
    } cases[] = {
        {{"-cp", "a", "Main"}, "a;base"},
        {{"-classpath", "a", "-cp", "b", "Main"}, "b;a"},
        {{"-cp", "b", "-classpath", "a", "Main"}, "a"},
        {{"-cp", "a", "-cp", "b", "-cp", "c", "Main"}, "c;b;a;base"},
        {{"-cp", "-h", "Main"}, "-h;base"},
    };
    for (const Case& c : cases) {
        OptionsRun run = parse(c.tokens);
        EXPECT_EQ(run.result, 0) << c.classPath;
        EXPECT_EQ(run.classPath, c.classPath);
        EXPECT_EQ(run.cursor, "Main");
    }
}

// Both a null and an empty earlier path must give "a", without a trailing semicolon. The setup is
// spelled out because parse() always starts from "base".
TEST(ParseLaunchOptions, ClassPathWithNothingBeforeHasNoEmptyEntry) {
    std::vector<std::string> tokens = {"-cp", "a", "Main"};
    // The cast gives both list elements the type const char*, without which the list's element
    // type could not be deduced.
    for (const char* before : {(const char*)nullptr, ""}) {
        std::vector<char*> entries = entriesOf(tokens);
        JDK1_1InitArgs args = sentinelArgs();
        args.classpath = (char*)before;
        HeapOptions heap = {};
        LaunchSettings settings = {&args, &heap, {}};
        // Counts the three tokens only, not the null entry behind them.
        int count = 3;
        char** cursor = entries.data();
        ASSERT_EQ(parseLaunchOptions(&count, &cursor, &settings), 0);
        EXPECT_STREQ(args.classpath, "a");
    }
}

// Each -cp goes in front of the earlier ones, so the entries end up in the reverse of their order
// on the line, with the starting path last.
TEST(ParseLaunchOptions, ShippedLineLeavesSixEntriesInFront) {
    int count;
    char** entries;
    splitEmbeddedCommandLine(&count, &entries);
    JDK1_1InitArgs args = sentinelArgs();
    HeapOptions heap = {};
    LaunchSettings settings = {&args, &heap, {}};
    char** cursor = entries;
    ASSERT_EQ(parseLaunchOptions(&count, &cursor, &settings), 0);
    EXPECT_STREQ(args.classpath, "dontrunthis.zip;z:vornsource.jar;f:vornsource.jar;"
                                 "e:vornsource.jar;d:vornsource.jar;c:vornsource.jar;base");
    EXPECT_STREQ(*cursor, "TrivialApplication");
    // The line splits into 13 tokens; six -cp options with their values take 12 of them, which
    // leaves the main class.
    EXPECT_EQ(count, 1);
}

// Only the leading "-D" is removed. The rest is kept whole, so "a=b=c" is not split, and a bare
// "-D" still adds an entry, an empty one. -nojit adds its fixed text to the same list, in its
// place among the others.
TEST(ParseLaunchOptions, CollectsPropertiesInOrder) {
    OptionsRun run = parse({"-Dname=value", "-D", "-Dx", "-nojit", "-Da=b=c", "Main"});
    EXPECT_EQ(run.result, 0);
    std::vector<std::string> expected = {"name=value", "", "x", "java.compiler=", "a=b=c"};
    EXPECT_EQ(run.properties, expected);
}

TEST(ParseLaunchOptions, StopsAtTheFirstNonOption) {
    // An option after the main class belongs to the program and must not reach the settings.
    OptionsRun none = parse({"Main", "-verbose"});
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.consumed, 0);
    EXPECT_EQ(none.cursor, "Main");
    EXPECT_EQ(none.args.verbose, unset);

    // Running out of entries is no failure: the result is 0 although no main class was given, so a
    // caller has to check what is left for itself.
    OptionsRun onlyOptions = parse({"-verbose", "-cp", "x"});
    EXPECT_EQ(onlyOptions.result, 0);
    EXPECT_EQ(onlyOptions.consumed, 3);
    EXPECT_EQ(onlyOptions.cursor, "(end)");

    OptionsRun empty = parse({});
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.cursor, "(end)");
}

// A help word and an illegal option both return -1; only the silence on stderr tells them apart
// here. Option text containing "%s%d" has to come out literally, so it may never serve as a format
// string. An earlier valid option does not rescue a later illegal one, and case matters.
TEST(ParseLaunchOptions, RejectsWithTheLaunchersMessage) {
    struct Case {
        std::vector<std::string> tokens;
        const char* message; // empty: rejected silently
    } cases[] = {
        {{"-cp"}, "Error launching application: No class path given for cp option\n"},
        {{"-classpath"}, "Error launching application: No class path given for classpath option\n"},
        {{"-"}, "Error launching application: Illegal option: -\n"},
        {{"-vx", "Main"}, "Error launching application: Illegal option: -vx\n"},
        {{"-X%s%d", "Main"}, "Error launching application: Illegal option: -X%s%d\n"},
        {{"-noverify", "-Verbose", "Main"},
         "Error launching application: Illegal option: -Verbose\n"},
        {{"-h", "Main"}, ""},
        {{"-help"}, ""},
        {{"-?"}, ""},
    };
    for (const Case& c : cases) {
        OptionsRun run = parse(c.tokens);
        EXPECT_EQ(run.result, -1) << c.tokens[0];
        EXPECT_EQ(run.stderrText, c.message) << c.tokens[0];
    }
}

// The cut applies to the message without its prefix and newline. "Illegal option: " takes 16 of
// the 511 characters, so 495 characters of the 601-character word remain.
TEST(ParseLaunchOptions, CutsAnOverlongMessage) {
    std::string word = "-" + std::string(600, 'q');
    OptionsRun run = parse({word});
    EXPECT_EQ(run.result, -1);
    std::string prefix = "Error launching application: ";
    std::string expected = prefix + ("Illegal option: " + word).substr(0, 511) + "\n";
    EXPECT_EQ(run.stderrText, expected);
}

// This scan differs from the parser: it does not treat the word after -cp as a value, so "-cp -h
// Main" counts as a request for help here, while the parser takes "-h" as a class path.
TEST(LeadingHelpWord, IsFoundAmongLeadingOptionsOnly) {
    struct Case {
        std::vector<std::string> tokens;
        int found;
    } cases[] = {
        {{"-h"}, 1},
        {{"-?"}, 1},
        {{"-help", "Main"}, 1},
        {{"-cp", "-h", "Main"}, 1},
        {{"-verbose", "-help"}, 1},
        {{"Main", "-h"}, 0},
        {{"-cp", "x", "Main", "-h"}, 0},
        {{"-hx"}, 0},
        {{"-H"}, 0},
        {{}, 0},
    };
    // Not const, because entriesOf needs writable strings to point into.
    for (Case& c : cases) {
        std::vector<char*> entries = entriesOf(c.tokens);
        EXPECT_EQ(hasLeadingHelpWord((int)c.tokens.size(), entries.data()), c.found)
            << (c.tokens.empty() ? "(none)" : c.tokens[0]);
    }
}

// Parses the same entries into two separate settings, one after the other. The second must still
// hold its sentinels after the first parse, which shows that results go only through the settings
// pointer.
TEST(ParseLaunchOptions, WritesOnlyTheSettingsItIsGiven) {
    std::vector<std::string> tokens = {"-Dfirst", "-maxf0.5", "-mine7", "-ms2000", "Main"};
    std::vector<char*> entries = entriesOf(tokens);
    JDK1_1InitArgs firstArgs = sentinelArgs(), secondArgs = sentinelArgs();
    HeapOptions firstHeap = {unsetFraction, unsetFraction, unset, unset};
    HeapOptions secondHeap = firstHeap;
    LaunchSettings first = {&firstArgs, &firstHeap, {}};
    LaunchSettings second = {&secondArgs, &secondHeap, {}};
    int count = (int)tokens.size();
    char** cursor = entries.data();
    ASSERT_EQ(parseLaunchOptions(&count, &cursor, &first), 0);
    EXPECT_EQ(first.properties.count, 1);
    EXPECT_EQ(firstHeap.maxf, 0.5f);
    EXPECT_EQ(firstHeap.mine, 7);
    EXPECT_EQ(firstArgs.minHeapSize, 2000);
    EXPECT_EQ(second.properties.count, 0) << "no list outside the settings is written";
    EXPECT_EQ(second.properties.items, nullptr);
    EXPECT_EQ(secondHeap.maxf, unsetFraction);
    EXPECT_EQ(secondHeap.mine, unset);
    EXPECT_EQ(secondArgs.minHeapSize, unset);

    // A second parse into fresh settings starts from nothing.
    count = (int)tokens.size();
    // The first parse moved both count and cursor to "Main", so each has to be set back before the
    // entries can be parsed again.
    cursor = entries.data();
    ASSERT_EQ(parseLaunchOptions(&count, &cursor, &second), 0);
    EXPECT_EQ(second.properties.count, 1);
    // Still 1: the second parse did not append to the first list, and each list is released on its
    // own.
    EXPECT_EQ(first.properties.count, 1);
    releasePropertyList(&first.properties);
    releasePropertyList(&second.properties);
}

// Words are looked up without their leading dash. Rows that carry a value match as a prefix, so
// "ss1k" finds "ss", while the others need the whole word: "cpx", "vx" and "helpme" find nothing.
TEST(LaunchOptionRows, TheFirstMatchingRowDecides) {
    struct Case {
        const char* word;
        const char* row; // the deciding row's word; null for an illegal option
        LaunchOptionEffect effect;
    } cases[] = {
        {"classpath", "classpath", OPTION_REPLACES_CLASS_PATH},
        {"cp", "cp", OPTION_PREPENDS_CLASS_PATH},
        {"cpx", nullptr, OPTION_ASKS_FOR_HELP},
        {"D", "D", OPTION_ADDS_PROPERTY},
        {"Dclasspath", "D", OPTION_ADDS_PROPERTY},
        {"ss1k", "ss", OPTION_SETS_SIZE},
        {"oss", "oss", OPTION_SETS_SIZE},
        {"msabc", "ms", OPTION_SETS_SIZE},
        {"mx64m", "mx", OPTION_SETS_SIZE},
        {"maxf0.5", "maxf", OPTION_SETS_HEAP_FRACTION},
        {"minf", "minf", OPTION_SETS_HEAP_FRACTION},
        {"maxe4096m", "maxe", OPTION_SETS_HEAP_EXPANSION},
        {"mine0", "mine", OPTION_SETS_HEAP_EXPANSION},
        {"max", nullptr, OPTION_ASKS_FOR_HELP},
        {"noasyncgc", "noasyncgc", OPTION_SETS_FLAG},
        {"verify", "verify", OPTION_SETS_FLAG},
        {"verifyremote", "verifyremote", OPTION_SETS_FLAG},
        {"nojit", "nojit", OPTION_ADDS_FIXED_PROPERTY},
        {"v", "v", OPTION_SETS_FLAG},
        {"vx", nullptr, OPTION_ASKS_FOR_HELP},
        {"verbosegc", "verbosegc", OPTION_SETS_FLAG},
        {"?", "?", OPTION_ASKS_FOR_HELP},
        {"help", "help", OPTION_ASKS_FOR_HELP},
        {"helpme", nullptr, OPTION_ASKS_FOR_HELP},
        {"", nullptr, OPTION_ASKS_FOR_HELP},
    };
    for (const Case& c : cases) {
        const LaunchOptionRow* row = findLaunchOption(c.word);
        if (c.row == nullptr) {
            EXPECT_EQ(row, nullptr) << "word [" << c.word << "]";
            // The effect given for an illegal word only fills the column and is not compared.
            continue;
        }
        ASSERT_NE(row, nullptr) << "word [" << c.word << "]";
        EXPECT_STREQ(row->word, c.row) << "word [" << c.word << "]";
        EXPECT_EQ(row->effect, c.effect) << "word [" << c.word << "]";
        // isHelpWord has to agree with the table in both directions: true for "?" and "help",
        // false for the other words that have a row.
        EXPECT_EQ(isHelpWord(c.word), c.effect == OPTION_ASKS_FOR_HELP)
            << "word [" << c.word << "]";
    }
}
