// The shared rules: the VM library's places of each system and machine,
// the version texts, the settings of ours and the options file's lines.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "rules/rules.h"

// Checks the shared rules by running tables of inputs through them and comparing with expectations
// written out in full. Most tests walk an array of rows, call the rule on each row and name the
// row's input when a check fails, so a new case is usually one more row. Small helpers turn the
// C-style results into vectors or run one parser over many rows. Rules that hand back memory are
// checked for null where a text is due, compared, and then released by the test. No state is
// shared between tests, so they can run in any order.
static std::vector<std::string> placesOf(const VmLibraryPlaces& places) {
    return std::vector<std::string>(places.places, places.places + places.count);
}

// Whole vectors are compared, so a missing place, an extra one or two in the wrong order all fail.
// The order matters as much as the set: server comes before client, and the runtime's own folder
// before its jre folder.
TEST(VmLibraryPlaces, EachSystemAndMachineHasItsOwnInSearchOrder) {
    struct Row {
        RuntimeSystem system;
        RuntimeMachine machine;
        char separator;
        std::vector<std::string> places;
    };
    // One list serves the three Windows machines because no machine name appears in these paths.
    // The row with a forward slash expects the same four places in the same order, so the
    // separator changes only the text.
    const std::vector<std::string> windows = {"bin\\server\\jvm.dll", "bin\\client\\jvm.dll",
                                              "jre\\bin\\server\\jvm.dll",
                                              "jre\\bin\\client\\jvm.dll"};
    // A known Linux machine has eight places: server and client directly under lib, the same two
    // under the machine's directory, and those four again under jre. The other machine loses the
    // four with a machine directory and keeps four.
    const Row rows[] = {
        {RUNTIME_SYSTEM_WINDOWS, RUNTIME_MACHINE_X86, '\\', windows},
        {RUNTIME_SYSTEM_WINDOWS, RUNTIME_MACHINE_X64, '\\', windows},
        {RUNTIME_SYSTEM_WINDOWS, RUNTIME_MACHINE_ARM64, '\\', windows},
        {RUNTIME_SYSTEM_WINDOWS,
         RUNTIME_MACHINE_X64,
         '/',
         {"bin/server/jvm.dll", "bin/client/jvm.dll", "jre/bin/server/jvm.dll",
          "jre/bin/client/jvm.dll"}},
        {RUNTIME_SYSTEM_LINUX,
         RUNTIME_MACHINE_X64,
         '/',
         {"lib/server/libjvm.so", "lib/client/libjvm.so", "lib/amd64/server/libjvm.so",
          "lib/amd64/client/libjvm.so", "jre/lib/server/libjvm.so", "jre/lib/client/libjvm.so",
          "jre/lib/amd64/server/libjvm.so", "jre/lib/amd64/client/libjvm.so"}},
        {RUNTIME_SYSTEM_LINUX,
         RUNTIME_MACHINE_X86,
         '/',
         {"lib/server/libjvm.so", "lib/client/libjvm.so", "lib/i386/server/libjvm.so",
          "lib/i386/client/libjvm.so", "jre/lib/server/libjvm.so", "jre/lib/client/libjvm.so",
          "jre/lib/i386/server/libjvm.so", "jre/lib/i386/client/libjvm.so"}},
        {RUNTIME_SYSTEM_LINUX,
         RUNTIME_MACHINE_ARM64,
         '/',
         {"lib/server/libjvm.so", "lib/client/libjvm.so", "lib/aarch64/server/libjvm.so",
          "lib/aarch64/client/libjvm.so", "jre/lib/server/libjvm.so", "jre/lib/client/libjvm.so",
          "jre/lib/aarch64/server/libjvm.so", "jre/lib/aarch64/client/libjvm.so"}},
        // Java 8 had no directory of its own for other machines.
        {RUNTIME_SYSTEM_LINUX,
         RUNTIME_MACHINE_OTHER,
         '/',
         {"lib/server/libjvm.so", "lib/client/libjvm.so", "jre/lib/server/libjvm.so",
          "jre/lib/client/libjvm.so"}},
    };
    for (const Row& row : rows) {
        // No count is set before the call, so the listing itself must fill in both the places and
        // how many there are.
        VmLibraryPlaces places;
        listVmLibraryPlaces(row.system, row.machine, row.separator, &places);
        EXPECT_EQ(row.places, placesOf(places)) << row.system << " " << row.machine;
    }
}

TEST(VmLibraryPlaces, SeparatorIsTheSystemsOwn) {
    EXPECT_EQ('\\', runtimePathSeparator(RUNTIME_SYSTEM_WINDOWS));
    EXPECT_EQ('/', runtimePathSeparator(RUNTIME_SYSTEM_LINUX));
}

// Any machine's places, each once, each machine's in its own order.
TEST(VmLibraryPlaces, OfASystemHoldEveryMachinesPlacesOnce) {
    // Both systems are listed with a forward slash, Windows too, since this test compares places
    // with each other and not with fixed text. The only need is that the combined list and each
    // machine's list use the same separator.
    for (RuntimeSystem system : {RUNTIME_SYSTEM_WINDOWS, RUNTIME_SYSTEM_LINUX}) {
        VmLibraryPlaces all;
        listVmLibraryPlacesOfSystem(system, '/', &all);
        std::vector<std::string> listed = placesOf(all);
        // Compares each place with those after it, so a place that several machines share, such as
        // lib/server/libjvm.so, must have been merged into one entry.
        for (size_t index = 0; index < listed.size(); index++)
            for (size_t other = index + 1; other < listed.size(); other++)
                EXPECT_NE(listed[index], listed[other]);
        // The cast relies on the machine values running from zero without gaps up to the count. A
        // machine added inside that range is then covered here without a change to the test.
        for (int machine = 0; machine < RUNTIME_MACHINE_COUNT; machine++) {
            VmLibraryPlaces own;
            listVmLibraryPlaces(system, static_cast<RuntimeMachine>(machine), '/', &own);
            // This position starts at zero for each machine and only moves forward, which makes
            // the search a test of order: a place found in the combined list but before the
            // previous match is passed over and counts as missing. It stays on a match, which is
            // harmless because the next place differs. Once it reaches the end, the machine's
            // remaining places fail as well.
            size_t at = 0;
            for (const std::string& place : placesOf(own)) {
                while (at < listed.size() && listed[at] != place)
                    at++;
                EXPECT_LT(at, listed.size()) << place << " out of order or missing";
            }
        }
    }
    VmLibraryPlaces linuxPlaces;
    listVmLibraryPlacesOfSystem(RUNTIME_SYSTEM_LINUX, '/', &linuxPlaces);
    // Server and client, each directly under lib or in one of three machine directories, make
    // eight; the same again under jre makes sixteen. A new machine directory would add four.
    EXPECT_EQ(16, linuxPlaces.count);
}

// Kept outside the tests because the version tests share it through the helper below. Minus one
// can mark a refusal since no accepted version is negative.
struct VersionRow {
    const char* text;
    int version; // -1: refused
};

// Takes the parser as a pointer so one set of checks serves them all. The version starts at -7,
// which no parser should produce: a refusal must return -1 and also leave -7 in place, so callers
// can keep a default in the variable they pass.
static void expectVersions(int (*parse)(const char*, int*), const std::vector<VersionRow>& rows) {
    for (const VersionRow& row : rows) {
        int version = -7;
        int result = parse(row.text, &version);
        if (row.version < 0) {
            EXPECT_EQ(-1, result) << row.text;
            EXPECT_EQ(-7, version) << row.text;
        } else {
            EXPECT_EQ(0, result) << row.text;
            EXPECT_EQ(row.version, version) << row.text;
        }
    }
}

// The whole text must be digits, so a sign, a space or a dot refuses it, while leading zeros are
// allowed and 0017 is 17. The limit lies between 999 and 1000. The twenty-digit row is too large
// for an int and must be refused, not wrapped round into some small number that passes.
TEST(Versions, ASettingIsDigitsFromOneToTheLimit) {
    expectVersions(parseFeatureVersion, {{"17", 17},
                                         {"1", 1},
                                         {"0017", 17},
                                         {"999", 999},
                                         {"1000", -1},
                                         {"99999999999999999999", -1},
                                         {"0", -1},
                                         {"", -1},
                                         {"17a", -1},
                                         {"+17", -1},
                                         {" 17", -1},
                                         {"17 ", -1},
                                         {"1.8", -1}});
}

// Release files and folder or key names follow one rule: the first number,
// or the one after "1.", from 2 to the limit.
TEST(Versions, TextsAndReleaseFilesShareOneRule) {
    struct Row {
        const char* value;
        int version;
    };
    // A leading "1." hands over to the number after it, so 1.8.0_412 is 8. That number meets the
    // same bounds: 1.1 gives 1 and is too low, 1.1000 is too high, and "1." has nothing to read. A
    // plain 1 is refused here although a setting may be 1.
    static const Row rows[] = {
        {"17.0.2", 17}, {"1.8.0_412", 8}, {"25", 25}, {"21.0.1.12", 21}, {"19-ea", 19},
        {"999", 999},   {"1000", -1},     {"1", -1},  {"1.1", -1},       {"1.", -1},
        {"0.9", -1},    {"1.1000", -1},   {"", -1},
    };
    for (const Row& row : rows) {
        // The value is wrapped as a quoted line of a release file so both parsers see the same
        // number. The row keeps only a pointer to this text, so the string must be a named
        // variable that outlives the call.
        std::string release = std::string("JAVA_VERSION=\"") + row.value + "\"\n";
        expectVersions(parseJavaVersionText, {{row.value, row.version}});
        expectVersions(parseReleaseVersion, {{release.c_str(), row.version}});
    }
}

// Text before the first digit is skipped, and later numbers are ignored: java-17-openjdk-amd64 is
// 17 and not 64. A name without digits is refused.
TEST(Versions, NamesHoldTheirNumberAnywhere) {
    expectVersions(parseJavaVersionText, {{"jdk-17.0.2", 17},
                                          {"zulu-21", 21},
                                          {"java-17-openjdk-amd64", 17},
                                          {"jdk1.8.0_412", 8},
                                          {"jdk", -1}});
}

// The key must begin its line, so a longer key that merely ends in it does not match. Quotes and a
// carriage return around the value are tolerated. Unlike a folder name, the value may not have
// text before its number, so jdk-17 is refused, and an empty value must not run on to the 5.1 of
// the next line.
TEST(Versions, AReleaseValueBeginsWithItsNumber) {
    expectVersions(parseReleaseVersion,
                   {{"IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"17.0.15\"\nOS_NAME=\"Linux\"\n", 17},
                    {"JAVA_VERSION=21.0.2\r\n", 21},
                    {"JAVA_VERSION=\"jdk-17\"\n", -1},
                    {"JAVA_VERSION=\"\"\nOS_VERSION=\"5.1\"\n", -1},
                    {"IMPLEMENTOR_JAVA_VERSION=\"17\"\n", -1},
                    {"", -1}});
}

// Null and empty mean different things: null says the option is some other one, empty says it is
// this setting without a value. The name must therefore end at the equals sign or the end of the
// text, and cacheX is another option. A switch is on only for exactly "on", so "onward" is a value
// but leaves it off.
TEST(Settings, TheValueFollowsTheNameAndEquals) {
    struct Row {
        const char* option;
        const char* value; // null: not the setting
        int on;
    };
    static const Row rows[] = {
        {"-Djavalaunch.cache=on", "on", 1},
        {"-Djavalaunch.cache=off", "off", 0},
        {"-Djavalaunch.cache=onward", "onward", 0},
        {"-Djavalaunch.cache=", "", 0},
        {"-Djavalaunch.cache", "", 0},
        {"-Djavalaunch.cacheX=on", nullptr, 0},
        {"-Djavalaunch.exceptionbox=on", nullptr, 0},
        {"-Dother=-Djavalaunch.cache=on", nullptr, 0},
    };
    for (const Row& row : rows) {
        const char* value = settingValue(row.option, CLASS_DATA_CACHE_SWITCH);
        if (row.value == nullptr)
            EXPECT_EQ(nullptr, value) << row.option;
        else
            EXPECT_STREQ(row.value, value) << row.option;
        EXPECT_EQ(row.on, isSwitchedOn(row.option, CLASS_DATA_CACHE_SWITCH)) << row.option;
    }
}

TEST(Settings, EveryNameIsAPropertyOfOurs) {
    for (const char* name : {CLASS_DATA_CACHE_SWITCH, EXCEPTION_BOX_SWITCH, RUNTIME_MIN_SETTING,
                             RUNTIME_MAX_SETTING, RUNTIME_SEARCH_SETTING, RUNTIME_DOWNLOAD_SETTING})
        EXPECT_EQ(0, strncmp(name, "-Djavalaunch.", strlen("-Djavalaunch."))) << name;
}

// The equality operator lets whole vectors be compared, so an option with the right text but the
// wrong line number fails too.
struct ReadLine {
    int number;
    std::string option;
    bool operator==(const ReadLine& other) const {
        return number == other.number && option == other.option;
    }
};

// The mark is skipped first because that call moves the start and shortens the size together, and
// the reader must be given the adjusted pair. The reader works on the bytes of the text passed in,
// which outlives the loop. Each option is copied into the result and then freed, as the caller
// owns it. Any result of zero or less ends the reading.
static std::vector<ReadLine> readLines(const std::string& text) {
    const char* bytes = text.data();
    size_t size = text.size();
    skipByteOrderMark(&bytes, &size);
    OptionsLineReader reader;
    startOptionsLines(&reader, bytes, size);
    std::vector<ReadLine> lines;
    char* option = nullptr;
    int number = 0;
    while (nextOptionsLine(&reader, &option, &number) > 0) {
        lines.push_back({number, option});
        free(option);
    }
    return lines;
}

TEST(OptionsLines, EachOptionComesWithItsLine) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<ReadLine> lines;
    };
    const Row rows[] = {
        {"empty", "", {}},
        {"one without end", "-Xmx1g", {{1, "-Xmx1g"}}},
        {"lf and crlf", "-Xmx1g\r\n-Xms1m\n", {{1, "-Xmx1g"}, {2, "-Xms1m"}}},
        {"byte-order mark", "\xEF\xBB\xBF-Xmx1g\n", {{1, "-Xmx1g"}}},
        {"a second mark stays", "\xEF\xBB\xBF\xEF\xBB\xBF-X", {{1, "\xEF\xBB\xBF-X"}}},
        {"trimmed", " \t-Xmx1g \t\r\n", {{1, "-Xmx1g"}}},
        {"blank and comment lines counted",
         "\n# -Xmx1g\n  \n  # also\n-Xss1m\n\n",
         {{5, "-Xss1m"}}},
        {"long option joined",
         "--add-opens java.base/java.lang=ALL-UNNAMED",
         {{1, "--add-opens=java.base/java.lang=ALL-UNNAMED"}}},
        {"tab before the value", "--add-modules\t\tjava.sql", {{1, "--add-modules=java.sql"}}},
        {"already joined", "--add-modules=a b", {{1, "--add-modules=a b"}}},
        {"short option kept", "-cp a b", {{1, "-cp a b"}}},
        {"inner hash kept", "-Dx=#1", {{1, "-Dx=#1"}}},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(row.lines == readLines(row.text)) << row.name;
}

// Names Windows would alter, split, refuse or take for a device, and
// names it keeps as they are.
TEST(FileNames, WhatWindowsWouldAlterIsRefused) {
    struct Row {
        const char* name;
        int safe;
    };
    // A device name is judged by the part before the first dot, whatever its case and with spaces
    // before the dot ignored, so "NUL .txt" and Con.tar.gz are refused but x.con is kept. COM and
    // LPT need exactly one digit after them: com10 and lpt pass. The superscript digits count as
    // digits too, while the accent in the last com row does not. Dots and spaces are refused at
    // the end of a name but allowed at its start.
    const Row rows[] = {
        // A backslash is a separator there: this would land in Startup.
        {"Startup\\evil.bat", 0},
        {"system32\\rt_evil.dll", 0},
        {"a/b", 0},
        {"a|b", 0},
        {"c:evil", 0},
        {"a*b", 0},
        {"why?", 0},
        {"say \"hi\"", 0},
        {"<b>", 0},
        {"a>b", 0},
        {"tab\tname", 0},
        {"line\nbreak", 0},
        {"\x01start", 0},
        {"delete\x7f", 0},
        {"", 0},
        {".", 0},
        {"..", 0},
        {"...", 0},
        {"name.", 0},
        {"name ", 0},
        {"name. . ", 0},
        {" ", 0},
        {"CON", 0},
        {"con", 0},
        {"con.txt", 0},
        {"Con.tar.gz", 0},
        {"NUL .txt", 0},
        {"prn", 0},
        {"aux.h", 0},
        {"lpt1", 0},
        {"LPT9.log", 0},
        {"com1", 0},
        {"COM0", 0},
        {"com\xc2\xb9", 0},
        {"LPT\xc2\xb3.txt", 0},
        {"app.jar", 1},
        {"Main$1.class", 1},
        {".hidden", 1},
        {"..name", 1},
        {"a b & c.txt", 1},
        {" leading space", 1},
        {"M\xc3\xbcller \xe2\x82\xac.txt", 1},
        {"\xe4\xb8\xad\xe6\x96\x87.jar", 1},
        {"100%.txt", 1},
        {"a;b", 1},
        {"console", 1},
        {"CONFIG.SYS", 1},
        {"com10", 1},
        {"lpt", 1},
        {"auxiliary.txt", 1},
        {"nul-device", 1},
        {"com\xc2\xb4", 1},
        {"x.con", 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isSafeFileName(row.name), row.safe) << "\"" << row.name << "\"";
}

// Names Windows takes for one, and names it keeps apart: the simple
// one-to-one mappings of its table, no letter becoming two.
TEST(FileNameCase, NamesMeetAsWindowsComparesThem) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"readme.TXT", "README.txt", true},
        {"\xc3\x84rger", "\xc3\xa4RGER", true}, // Ärger, äRGER
        {"\xc3\xbf", "\xc5\xb8", true},         // ÿ, Ÿ
        {"\xc5\x93uvre", "\xc5\x92UVRE", true}, // œuvre, ŒUVRE
        {"\xc7\x85", "\xc7\x86", true},         // ǅ, ǆ (Ǆ both)
        {"\xce\xa3", "\xcf\x83", true},         // Σ, σ
        {"\xce\xa3", "\xcf\x82", true},         // Σ, final ς
        {"\xcf\x83", "\xcf\x82", true},         // σ, ς
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80",
         "\xd0\xbf\xd0\xa0\xd0\x98\xd0\x9c\xd0\x95\xd0\xa0", true}, // Пример, пРИМЕР
        {"\xd1\x91\xd0\xb6", "\xd0\x81\xd0\x96", true},             // ёж, ЁЖ
        {"\xd5\xa1\xd5\xa2", "\xd4\xb1\xd4\xb2", true},             // աբ, ԱԲ
        {"\xef\xbd\x81\xef\xbd\x82", "\xef\xbc\xa1\xef\xbc\xa2", true}, // ａｂ, ＡＢ
        {"\xc3\x9f", "SS", false},                                      // ß is one letter
        {"\xc3\x9f", "\xe1\xba\x9e", false},                            // ß, ẞ
        {"\xc3\xa9", "e", false},                                       // é, e
        {"\xc3\xa4", "A", false},                                       // ä, A
        {"\xc4\xb1", "I", false},                                       // dotless ı, I
        {"\xc5\xbf", "S", false},                                       // long ſ, S
        {"\xc4\xb0", "i", false},                                       // İ, i
        {"\xd0\xb0", "a", false},                                       // Cyrillic а, Latin a
        {"\xce\xbf", "o", false},                                       // Greek ο, Latin o
        {"\xef\xbd\x81", "A", false},                                   // fullwidth ａ, A
    };
    for (const Row& row : rows) {
        // Two names are the same when their folded forms are equal byte for byte, so both sides go
        // through the same function. Each result is a new string this test must free, and the null
        // checks come first because strcmp may not be given null.
        char* a = windowsUpperCaseName(row.a);
        char* b = windowsUpperCaseName(row.b);
        ASSERT_NE(a, nullptr) << row.a;
        ASSERT_NE(b, nullptr) << row.b;
        EXPECT_EQ(strcmp(a, b) == 0, row.same) << row.a << " / " << row.b;
        free(a);
        free(b);
    }
}

// A name that is no strict UTF-8 has no folded form: it is not guessed at.
TEST(FileNameCase, MalformedUtf8IsRefused) {
    // In turn: a lead byte with nothing after it, an overlong form of the slash, a surrogate, a
    // code point above the Unicode limit, a byte that UTF-8 never uses, and a Latin-1 letter with
    // its continuation bytes missing.
    const char* const names[] = {"\xc3", "a\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                 "\xff", "caf\xe9"};
    for (const char* name : names) {
        char* upper = windowsUpperCaseName(name);
        EXPECT_EQ(upper, nullptr) << name;
        // Freeing null does nothing, so this line matters only when the expectation above has
        // failed and a string did come back.
        free(upper);
    }
}

// A letter whose upper case is longer in UTF-8 (ȿ is two bytes, Ȿ three)
// is written whole.
TEST(FileNameCase, UpperCaseMayBeLonger) {
    // Six bytes go in and eight come out, so a result buffer sized by the input's length would be
    // too small. The letter appears twice so that the growth adds up, and the plain ending shows
    // that writing goes on correctly after it.
    char* upper = windowsUpperCaseName("\xc8\xbf\xc8\xbf-a");
    ASSERT_NE(upper, nullptr);
    EXPECT_STREQ(upper, "\xe2\xb1\xbe\xe2\xb1\xbe-A");
    free(upper);
}

// Addresses opened for the user (the Java download, an installer's help
// and about links): https with a host, nothing a command line would split
// or a handler take for more.
TEST(WebAddress, TakesHttpsWithAHostOnly) {
    struct Row {
        const char* text;
        int taken;
    };
    // The scheme is compared as written, so upper-case HTTPS is refused. A host must follow the
    // two slashes, which rules out the address with a third slash. An ampersand is accepted as
    // part of a query; the row with &calc fails because of its quote. Bytes outside ASCII are
    // refused, so an international host name has to be given in its ASCII form.
    const Row rows[] = {
        {"https://example.org/java", 1},
        {"https://example.org/help?a=1&b=2#part", 1},
        {"https://example.org", 1},
        {"http://example.org", 0},
        {"HTTPS://example.org", 0},
        {"file:///C:/Windows/system32/calc.exe", 0},
        {"https://", 0},
        {"https:///path", 0},
        {"https://example.org/a b", 0},
        {"https://example.org/\"/c calc", 0},
        {"https://example.org/\"&calc", 0},
        {"https://example.org/<script>", 0},
        {"https://example.org\\..\\x", 0},
        {"https://example.org/\t", 0},
        {"https://ex\xc3\xa4mple.org", 0},
        {"https://example.org/\x7f", 0},
        {"", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isWebAddress(row.text), row.taken) << "\"" << row.text << "\"";
}

TEST(CanonicalPathText, DotNamesGoAsTheSystemResolvesThem) {
    struct Row {
        RuntimeSystem system;
        const char* path;
        // How much of it is known to hold no link.
        size_t linkFree;
        const char* expected;
    };
    // The 13 of the Linux rows is the length of "/opt/app/bin/", so names within it may be
    // cancelled by a following "..". In "/opt/app/bin/../lib/../a" the first pair goes, but lib
    // lies beyond the known part and its ".." stays. On either system going above the root stays
    // at the root, and a share counts as a root. A relative path keeps its leading "..", one that
    // cancels out entirely becomes ".", and a trailing separator is kept.
    const Row rows[] = {
        // Windows resolves the text alone, with either separator.
        {RUNTIME_SYSTEM_WINDOWS, "C:\\Apps\\MyApp\\bin\\..", 0, "C:\\Apps\\MyApp"},
        {RUNTIME_SYSTEM_WINDOWS, "C:\\Apps\\MyApp\\bin\\..\\lib\\a.jar", 0,
         "C:\\Apps\\MyApp\\lib\\a.jar"},
        {RUNTIME_SYSTEM_WINDOWS, "C:\\a\\.\\b\\.\\c", 0, "C:\\a\\b\\c"},
        {RUNTIME_SYSTEM_WINDOWS, "C:\\a\\b\\..\\..\\..\\x", 0, "C:\\x"},
        {RUNTIME_SYSTEM_WINDOWS, "C:\\a\\..", 0, "C:\\"},
        {RUNTIME_SYSTEM_WINDOWS, "C:/a/b/../c/", 0, "C:/a/c/"},
        {RUNTIME_SYSTEM_WINDOWS, "C:\\a\\bin\\..\\", 0, "C:\\a\\"},
        {RUNTIME_SYSTEM_WINDOWS, "\\\\server\\share\\a\\..\\..\\b", 0, "\\\\server\\share\\b"},
        {RUNTIME_SYSTEM_WINDOWS, "\\\\?\\C:\\a\\..\\b", 0, "\\\\?\\C:\\a\\..\\b"},
        {RUNTIME_SYSTEM_WINDOWS, "..\\a\\..\\b", 0, "..\\b"},
        {RUNTIME_SYSTEM_WINDOWS, "C:..\\a", 0, "C:..\\a"},
        {RUNTIME_SYSTEM_WINDOWS, "a\\..", 0, "."},
        {RUNTIME_SYSTEM_WINDOWS, "C:\\a\\\\b", 0, "C:\\a\\b"},
        // Linux: the executable's folder holds no link, so a ".." right
        // after it is exact; after a name that may be a link it stays.
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/..", 13, "/opt/app"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/../lib/a.jar", 13, "/opt/app/lib/a.jar"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/../..", 13, "/opt"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/../../../../x", 13, "/x"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/./lib/./a.jar", 13, "/opt/app/bin/lib/a.jar"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/lib/../a.jar", 13, "/opt/app/bin/lib/../a.jar"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/../lib/../a", 13, "/opt/app/lib/../a"},
        {RUNTIME_SYSTEM_LINUX, "/opt/link/../x", 0, "/opt/link/../x"},
        {RUNTIME_SYSTEM_LINUX, "/..", 0, "/"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/", 13, "/opt/app/bin/"},
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/../", 13, "/opt/app/"},
        // A backslash is a name's byte on Linux.
        {RUNTIME_SYSTEM_LINUX, "/opt/app/bin/..\\lib", 13, "/opt/app/bin/..\\lib"},
        {RUNTIME_SYSTEM_LINUX, "", 0, ""},
    };
    for (const Row& row : rows) {
        char* canonical = canonicalPathText(row.path, row.system, row.linkFree);
        ASSERT_NE(nullptr, canonical);
        EXPECT_STREQ(row.expected, canonical) << row.path;
        free(canonical);
    }
}

TEST(OptionWords, SplitAsJavaSplitsItsOptionsVariable) {
    struct Row {
        const char* text;
        std::vector<std::string> words;
    };
    // Quotes group text without ending a word, so a quoted part joins what stands directly before
    // it, and empty quotes yield no word. A long option takes the next word as its value only if
    // it has no equals sign and a word follows. Here "--add-exports=x y" gives two words, whereas
    // a line of the options file would keep its blank.
    const Row rows[] = {
        {"", {}},
        {" \t\r\n\v\f", {}},
        {"-Xmx1g  -Da=1", {"-Xmx1g", "-Da=1"}},
        {"\"-Dt=a b\" '-Du=c d'", {"-Dt=a b", "-Du=c d"}},
        {"-Da=\"1 -Db=2\"", {"-Da=1 -Db=2"}},
        {"\"\" '' -Dx", {"-Dx"}},
        {"--add-opens a=b --enable-preview", {"--add-opens=a=b", "--enable-preview"}},
        {"--module-path", {"--module-path"}},
        {"--add-exports=x y", {"--add-exports=x", "y"}},
    };
    for (const Row& row : rows) {
        char** words = nullptr;
        int count = splitOptionWords(row.text, &words);
        // A negative count means failure and must stop the test here, since the range built from
        // it below would end before it begins. With no words the count is zero and the range is
        // empty.
        ASSERT_GE(count, 0) << row.text;
        EXPECT_EQ(row.words, std::vector<std::string>(words, words + count)) << row.text;
        releaseOptionWords(words, count);
    }
}
