// launchline installer on this host: packages of folders made by
// launchline bundle, read back with msitools (the content byte for byte,
// the tables the request fills), and the refusals (names Windows would
// read otherwise, links), each leaving no file.
#include <gtest/gtest.h>
#include <iconv.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "rules/rules.h"
#include "tests/launchline/launchline_test_support.h"
#include "tests/support/text.h"
#include "tools/launchline/package/installer.h"

namespace {

typedef std::vector<std::string> Row;

std::string quotedCommand(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words)
        command += (command.empty() ? "" : " ") + shellQuoted(word);
    return command;
}

// The rows of a table, as msiinfo exports it (three heading lines first).
std::vector<Row> tableOf(const std::string& package, const std::string& table) {
    std::string output;
    EXPECT_EQ(
        runCommand(quotedCommand({MSIINFO_PROGRAM, "export", package, table}) + " 2>/dev/null",
                   &output),
        0)
        << table;
    std::vector<Row> rows;
    std::vector<std::string> lines = splitOn(output, '\n');
    for (size_t index = 3; index < lines.size(); index++) {
        std::string line = lines[index];
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            rows.push_back(splitOn(line, '\t'));
    }
    return rows;
}

std::map<std::string, std::string> propertiesOf(const std::string& package) {
    std::map<std::string, std::string> properties;
    for (const Row& row : tableOf(package, "Property"))
        properties[row[0]] = row.size() > 1 ? row[1] : "";
    return properties;
}

std::string summaryOf(const std::string& package, const std::string& field) {
    std::string output;
    runCommand(quotedCommand({MSIINFO_PROGRAM, "suminfo", package}), &output);
    for (const std::string& line : splitOn(output, '\n'))
        if (line.rfind(field + ": ", 0) == 0)
            return line.substr(field.size() + 2);
    return "";
}

// The registry rows of the package: key\name -> {root, value}.
std::map<std::string, Row> registryOf(const std::string& package) {
    std::map<std::string, Row> values;
    for (const Row& row : tableOf(package, "Registry"))
        values[row[2] + "\\" + row[3]] = {row[1], row[4]};
    return values;
}

class Installer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string(WIXL_PROGRAM).empty() || std::string(MSIINFO_PROGRAM).empty() ||
            std::string(MSIEXTRACT_PROGRAM).empty())
            GTEST_SKIP() << "needs wixl and msitools (make deps installs them)";
        if (std::string(PE64_FIXTURE).empty() || std::string(PE32_FIXTURE).empty())
            GTEST_SKIP() << "no MinGW-w64 cross compiler: the PE images were not built";
        directory =
            scratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // A Windows folder made by launchline bundle around the PE fixture of
    // the width, with a stand-in runtime and application files whose names
    // the source must escape.
    std::string makeBundle(const std::string& name, const char* launcher) {
        std::string runtime = directory + "/runtime-" + name;
        std::string output;
        EXPECT_EQ(runCommand("mkdir -p " + shellQuoted(runtime + "/bin/server") + " " +
                                 shellQuoted(runtime + "/lib") + " " +
                                 shellQuoted(directory + "/classes/demo"),
                             &output),
                  0);
        writeFile(runtime + "/bin/server/jvm.dll", "a stand-in VM library", 0644);
        writeFile(runtime + "/lib/modules", std::string("\0\1\2modules", 10), 0644);
        writeFile(runtime + "/lib/a b & c.txt", "spaces and markup", 0644);
        writeFile(runtime + "/lib/M\xc3\xbcller \xe2\x82\xac.txt", "Windows-1252", 0644);
        writeFile(directory + "/classes/demo/Main$1.class", "an inner class", 0644);
        writeFile(directory + "/classes/demo/Odd$(var.X).class", "a preprocessor lookalike", 0644);
        writeFile(directory + "/demo.jar", "PK a jar", 0644);
        std::string folder = directory + "/" + name;
        EXPECT_EQ(
            runCommand(quotedCommand({LAUNCHLINE_PROGRAM, "bundle", "--runtime", runtime, "--main",
                                      "demo.Main", "--name", name, "--launcher", launcher,
                                      "--adapter", RECORDING_RUNTIME, "--output", folder,
                                      directory + "/demo.jar", directory + "/classes"}),
                       &output),
            0)
            << output;
        // The fixture has no manifest: bundle's default code page leaves it.
        EXPECT_NE(output.find("note: the launcher has no manifest, so its process code page "
                              "stays the system's"),
                  std::string::npos)
            << output;
        return folder;
    }

    int runInstaller(const std::vector<std::string>& arguments, std::string* output) {
        std::vector<std::string> words = {LAUNCHLINE_PROGRAM, "installer"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return runCommand(quotedCommand(words), output);
    }

    // Makes the package; empty with a failure when it cannot.
    std::string package(const std::string& folder, const std::string& name,
                        const std::vector<std::string>& more) {
        std::string msi = directory + "/" + name + ".msi";
        std::vector<std::string> arguments = {folder,      "--name",   name,
                                              "--version", "1.2.3",    "--publisher",
                                              "Demo Corp", "--output", msi};
        arguments.insert(arguments.end(), more.begin(), more.end());
        std::string output;
        EXPECT_EQ(runInstaller(arguments, &output), 0) << output;
        return msi;
    }

    std::string directory;
};

TEST_F(Installer, ContentIsTheBundleByteForByte) {
    std::string folder = makeBundle("Demo", PE64_FIXTURE);
    std::string msi = package(folder, "Demo", {});
    std::string unpacked = directory + "/unpacked", output;
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(unpacked) + " && " +
                             quotedCommand({MSIEXTRACT_PROGRAM, "-C", unpacked, msi}),
                         &output),
              0)
        << output;
    // Per user: under %LOCALAPPDATA%\Programs\Demo.
    EXPECT_EQ(
        runCommand(quotedCommand({"diff", "-r", folder, unpacked + "/Programs/Demo"}), &output), 0)
        << output;
    EXPECT_EQ(directoryEntries(unpacked), (std::set<std::string>{".", "..", "Programs"}));
}

TEST_F(Installer, TablesCarryNameVersionPublisherShortcutsAndAssociations) {
    std::string folder = makeBundle("Demo", PE64_FIXTURE);
    std::string publisher = "Demo & \"Co\" <x> $(var.Y) [INSTALLDIR] M\xc3\xbcller";
    std::string shown = "Demo Editor \xc3\x84 $(var.Z) & [ProductName]";
    std::string msi = directory + "/Demo.msi", output;
    ASSERT_EQ(runInstaller({folder,           "--name",
                            "Demo",           "--version",
                            "1.2.3",          "--publisher",
                            publisher,        "--associate",
                            ".demo",          "Demo [file]",
                            "--associate",    ".dm2",
                            "#2 kind",        "--desktop-shortcut",
                            "--display-name", shown,
                            "--description",  "Edits <demo> files",
                            "--help-url",     "https://example.com/help?a=1&b=2",
                            "--about-url",    "https://example.com/",
                            "--output",       msi},
                           &output),
              0)
        << output;
    std::map<std::string, std::string> properties = propertiesOf(msi);
    EXPECT_EQ(properties["ProductName"], shown);
    EXPECT_EQ(properties["ProductVersion"], "1.2.3");
    EXPECT_EQ(properties["Manufacturer"], publisher);
    EXPECT_EQ(properties["ARPPRODUCTICON"], "launcher.exe");
    // The installed-programs entry offers no Modify: there is nothing to
    // choose.
    EXPECT_EQ(properties["ARPNOMODIFY"], "1");
    EXPECT_EQ(properties["ARPCOMMENTS"], "Edits <demo> files");
    EXPECT_EQ(properties["ARPHELPLINK"], "https://example.com/help?a=1&b=2");
    EXPECT_EQ(properties["ARPURLINFOABOUT"], "https://example.com/");
    EXPECT_EQ(properties.count("ALLUSERS"), 0u) << "per user";

    // Per user, needing no administrator; the width of the launcher.
    EXPECT_EQ(summaryOf(msi, "Template"), "x64;1033");
    EXPECT_EQ(summaryOf(msi, "Source"), "10 (a)") << "compressed, no elevation";

    const std::string launcher = "[INSTALLDIR]bin\\Demo.exe";
    std::map<std::string, Row> registry = registryOf(msi);
    // The extensions list the program among those that open them; their
    // default stays another program's.
    std::map<std::string, std::string> expected = {
        {"Software\\Classes\\.demo\\OpenWithProgids\\Demo.demo", ""},
        {"Software\\Classes\\Demo.demo\\", "Demo [\\[]file[\\]]"},
        {"Software\\Classes\\Demo.demo\\DefaultIcon\\", launcher + ",0"},
        {"Software\\Classes\\Demo.demo\\shell\\open\\command\\", "\"" + launcher + "\" \"%1\""},
        {"Software\\Classes\\.dm2\\OpenWithProgids\\Demo.dm2", ""},
        {"Software\\Classes\\Demo.dm2\\", "##2 kind"},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(registry.count(key), 1u) << key;
        EXPECT_EQ(registry[key][0], "1") << key << ": under HKEY_CURRENT_USER";
        EXPECT_EQ(registry[key][1], value) << key;
    }
    for (const char* owned : {"Software\\Classes\\.demo\\", "Software\\Classes\\.dm2\\",
                              "Software\\Classes\\.demo\\Content Type"})
        EXPECT_EQ(registry.count(owned), 0u) << owned << " is written without --associate-default";

    std::vector<Row> shortcuts = tableOf(msi, "Shortcut");
    ASSERT_EQ(shortcuts.size(), 2u);
    std::set<std::string> folders;
    for (const Row& shortcut : shortcuts) {
        folders.insert(shortcut[1]);
        EXPECT_EQ(shortcut[2], shown);
        EXPECT_EQ(shortcut[4], launcher);
        EXPECT_EQ(shortcut[8], "launcher.exe") << "the launcher's icon";
    }
    EXPECT_EQ(folders, (std::set<std::string>{"ProgramMenuFolder", "DesktopFolder"}));

    std::map<std::string, std::string> parents;
    for (const Row& row : tableOf(msi, "Directory"))
        parents[row[0]] = row[1] + " " + row[2];
    EXPECT_EQ(parents["INSTALLDIR"], "UserPrograms Demo");
    EXPECT_EQ(parents["UserPrograms"], "LocalAppDataFolder Programs");

    std::vector<Row> conditions = tableOf(msi, "LaunchCondition");
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0][0], "NOT WIX_DOWNGRADE_DETECTED");
    EXPECT_EQ(conditions[0][1],
              "A newer version of Demo Editor \xc3\x84 $(var.Z) & [\\[]ProductName[\\]] "
              "is installed already; uninstall it to install this one.");
    // Each folder is removed on uninstall once empty.
    EXPECT_EQ(tableOf(msi, "RemoveFile").size(), tableOf(msi, "Directory").size() - 5);
}

// Where the package installs and what it asks for, by scope and width.
struct ScopeCase {
    const char* name;
    bool perMachine;
    bool is64;
    const char* parent;    // INSTALLDIR's parent directory
    const char* template_; // the summary's platform
    const char* source;    // word count: compressed, and no elevation per user
    const char* root;      // the registry root of the values: 1 HKCU, 2 HKLM
};

void PrintTo(const ScopeCase& scope, std::ostream* out) {
    *out << scope.name;
}

const ScopeCase scopeCases[] = {
    {"PerUser64", false, true, "UserPrograms", "x64;1033", "10 (a)", "1"},
    {"PerUser32", false, false, "UserPrograms", "Intel;1033", "10 (a)", "1"},
    {"PerMachine64", true, true, "ProgramFiles64Folder", "x64;1033", "2 (2)", "2"},
    {"PerMachine32", true, false, "ProgramFilesFolder", "Intel;1033", "2 (2)", "2"},
};

class InstallerScope : public Installer, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(InstallerScope, FollowsTheScopeAndTheLaunchersWidth) {
    const ScopeCase& scope = GetParam();
    std::string folder = makeBundle("Demo", scope.is64 ? PE64_FIXTURE : PE32_FIXTURE);
    std::vector<std::string> more = {"--associate", ".demo", "Demo file"};
    if (scope.perMachine)
        more.push_back("--per-machine");
    std::string msi = package(folder, "Demo", more);
    std::map<std::string, std::string> parents;
    for (const Row& row : tableOf(msi, "Directory"))
        parents[row[0]] = row[1];
    EXPECT_EQ(parents["INSTALLDIR"], scope.parent);
    EXPECT_EQ(summaryOf(msi, "Template"), scope.template_);
    EXPECT_EQ(summaryOf(msi, "Source"), scope.source);
    EXPECT_EQ(propertiesOf(msi).count("ALLUSERS"), scope.perMachine ? 1u : 0u);
    for (const Row& row : tableOf(msi, "Registry"))
        EXPECT_EQ(row[1], scope.root) << row[2];
    // 64-bit components for an x64 launcher, so its values land in the
    // 64-bit registry view.
    for (const Row& row : tableOf(msi, "Component"))
        EXPECT_EQ((std::stoi(row[3]) & 256) != 0, scope.is64) << row[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerScope, ::testing::ValuesIn(scopeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes of a package: upgrade, product and the package's own.
struct Codes {
    std::string upgrade, product, package;
};

TEST_F(Installer, UpgradeCodeFollowsNameAndPublisherUnlessGiven) {
    std::string folder = makeBundle("Demo", PE64_FIXTURE);
    auto codes = [&](const std::vector<std::string>& arguments) {
        std::string msi = directory + "/codes.msi", output;
        std::vector<std::string> words = {folder, "--name", "Demo", "--output", msi};
        words.insert(words.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(runInstaller(words, &output), 0) << output;
        std::map<std::string, std::string> properties = propertiesOf(msi);
        return Codes{properties["UpgradeCode"], properties["ProductCode"],
                     summaryOf(msi, "Revision number (UUID)")};
    };
    Codes first = codes({"--version", "1.0.0", "--publisher", "Demo Corp"});
    Codes again = codes({"--version", "1.0.0", "--publisher", "Demo Corp"});
    Codes later = codes({"--version", "1.1.0", "--publisher", "Demo Corp"});
    Codes machine = codes({"--version", "1.0.0", "--publisher", "Demo Corp", "--per-machine"});
    Codes machineAgain = codes({"--version", "1.0.0", "--publisher", "Demo Corp", "--per-machine"});
    Codes other = codes({"--version", "1.0.0", "--publisher", "Other Corp"});
    Codes given = codes({"--version", "1.0.0", "--publisher", "Demo Corp", "--upgrade-code",
                         "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"});
    // The same version built again is the same product, in a package of
    // its own.
    EXPECT_EQ(first.upgrade, again.upgrade);
    EXPECT_EQ(first.product, again.product);
    EXPECT_EQ(machine.product, machineAgain.product);
    ASSERT_EQ(first.package.size(), 38u) << first.package;
    for (const Codes& each : {again, later, machine, machineAgain})
        EXPECT_NE(each.package, first.package) << "every build is a package of its own";
    EXPECT_NE(machine.package, machineAgain.package);
    // A per-user and a per-machine package of one version are two
    // products of one upgrade code.
    EXPECT_EQ(machine.upgrade, first.upgrade);
    EXPECT_NE(machine.product, first.product);
    EXPECT_EQ(first.upgrade, later.upgrade) << "a later version upgrades the earlier one";
    EXPECT_NE(first.product, later.product);
    EXPECT_NE(first.upgrade, other.upgrade);
    EXPECT_EQ(given.upgrade, "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
    // Name-based UUIDs, version 5, of the RFC 4122 variant.
    for (const std::string& code : {first.upgrade, first.product, machine.product}) {
        ASSERT_EQ(code.size(), 38u);
        EXPECT_EQ(code[15], '5') << code;
        EXPECT_NE(std::string("89AB").find(code[20]), std::string::npos) << code;
    }
}

// What an association takes of its extension, by the options given.
struct AssociationCase {
    const char* name;
    std::vector<std::string> more;
    const char* defaultValue; // .EXT's default, or null when not written
    const char* contentType;  // .EXT's Content Type, or null
};

void PrintTo(const AssociationCase& each, std::ostream* out) {
    *out << each.name;
}

const AssociationCase associationCases[] = {
    {"ListedOnly", {}, nullptr, nullptr},
    {"TakesTheDefault", {"--associate-default"}, "Demo.demo", nullptr},
    {"TakesTheDefaultAndType",
     {"--associate-default", "--content-type", ".demo", "application/x-demo+xml"},
     "Demo.demo",
     "application/x-demo+xml"},
};

class InstallerAssociation : public Installer,
                             public ::testing::WithParamInterface<AssociationCase> {};

TEST_P(InstallerAssociation, TakesTheExtensionOnlyWhenAsked) {
    const AssociationCase& each = GetParam();
    std::string folder = makeBundle("Demo", PE64_FIXTURE);
    std::vector<std::string> more = {"--associate", ".demo", "Demo file", "--per-machine"};
    more.insert(more.end(), each.more.begin(), each.more.end());
    std::map<std::string, Row> registry = registryOf(package(folder, "Demo", more));
    auto expectValue = [&](const std::string& key, const char* value) {
        ASSERT_EQ(registry.count(key), value != nullptr ? 1u : 0u) << key;
        if (value != nullptr) {
            EXPECT_EQ(registry[key][1], value) << key;
            EXPECT_EQ(registry[key][0], "2") << key << ": under HKEY_LOCAL_MACHINE";
        }
    };
    expectValue("Software\\Classes\\.demo\\OpenWithProgids\\Demo.demo", "");
    expectValue("Software\\Classes\\.demo\\", each.defaultValue);
    expectValue("Software\\Classes\\.demo\\Content Type", each.contentType);
    expectValue("Software\\Classes\\Demo.demo\\", "Demo file");
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerAssociation, ::testing::ValuesIn(associationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A single file made by bundle --single-file: the package installs that
// one file, its shortcut pointing at it.
// The tables' code page: Windows-1252 whenever it writes every text, else
// the one Windows code page that does; texts no one page holds together
// are refused naming what the nearest page lacks.
TEST(InstallerCodePage, IsTheOneWindowsCodePageThatWritesEveryText) {
    struct Row {
        std::vector<std::string> texts;
        unsigned codePage; // 0: refused
        std::vector<const char*> lacking;
    };
    const Row rows[] = {
        {{"Demo", "Demo Corp"}, 1252, {}},
        {{"M\xc3\xbcller \xe2\x82\xac", "\xc5\x92uvre"}, 1252, {}}, // Müller €, Œuvre
        {{"\xc5\x81\xc3\xb3"
          "d\xc5\xba"},
         1250,
         {}}, // Łódź
        {{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xe2\x82\xac 5"},
         1251,
         {}}, // Привет, €
        {{"\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac"},
         1253,
         {}},                                                     // Ελληνικά
        {{"\xc4\xb0stanbul \xc4\x9f"}, 1254, {}},                 // İstanbul ğ
        {{"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"}, 1255, {}},         // שלום
        {{"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"}, 1256, {}}, // مرحبا
        {{"R\xc4\xab"
          "ga \xc4\x81"},
         1257,
         {}},                                                            // Rīga ā
        {{"\xc6\xa0n \xc6\xb0"}, 1258, {}},                              // Ơn ư
        {{"\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2"}, 874, {}}, // ภาษา
        {{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x82\xab\xe3\x83\x8a"}, 932, {}}, // 日本語 カナ
        // A Cyrillic name and a Japanese publisher: Shift-JIS holds both.
        {{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
          "\xe6\xa0\xaa\xe5\xbc\x8f\xe4\xbc\x9a\xe7\xa4\xbe"},
         932,
         {}}, // Привет, 株式会社
        // So it does plain Greek capitals beside Cyrillic, though not ά.
        {{"\xce\x91\xce\x92\xce\x93 \xd0\xaf"}, 932, {}},    // ΑΒΓ Я
        {{"\xe8\xbf\x99\xe4\xb8\xaa"}, 936, {}},             // 这个
        {{"\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"}, 949, {}}, // 한국어
        {{"a\xe2\x80\xa7"
          "b"},
         950,
         {}},                                                                            // a‧b
        {{"\xd0\x9f\xd1\x80\xd0\xb8", "\xd7\xa9\xd7\x9c"}, 0, {"\xd7\xa9", "\xd7\x9c"}}, // При, של
        {{"\xce\x95\xce\xbb\xce\xac \xd0\xaf"}, 0, {"\xd0\xaf"}},         // Ελά Я
        {{"\xe0\xb8\xa0\xe0\xb8\xb2 \xe6\x97\xa5"}, 0, {"\xe6\x97\xa5"}}, // ภา 日
        // Windows-1258 writes ế only as e, ^ and a tone mark, which read
        // back as three characters: not exactly.
        {{"Ti\xe1\xba\xbfng"}, 0, {"\xe1\xba\xbf"}}, // Tiếng
    };
    for (const Row& row : rows) {
        std::string why;
        std::string shown = row.texts[0];
        EXPECT_EQ(installerCodePage(row.texts, &why), row.codePage) << shown << ": " << why;
        if (row.codePage != 0)
            continue;
        EXPECT_NE(why.find("no one Windows code page has together"), std::string::npos) << why;
        for (const char* character : row.lacking)
            EXPECT_NE(why.find(std::string("\"") + character + "\""), std::string::npos)
                << shown << ": " << why;
        EXPECT_EQ(why.find("\"a\""), std::string::npos) << "ASCII is never lacking: " << why;
    }
}

// The stand-ins wixl is given are ASCII, the same for the same text, never
// a text the source holds already, and put back exactly.
TEST(InstallerCodePage, StandInsAreAsciiAndPutBackExactly) {
    const std::string sources[] = {
        "<Product Name=\"\xd0\x94\xd0\xb5\xd0\xbc\xd0\xbe\" Manufacturer=\"\xe6\xa0\xaa\"/>"
        "<File Name=\"\xd0\x94\xd0\xb5\xd0\xbc\xd0\xbe.txt\"/>",
        // The source holds the stand-ins' first letters already.
        "<Product Name=\"qcp qcpx \xd0\xaf\" Manufacturer=\"qcpxx\xd0\xaf\"/>",
        "plain ASCII",
    };
    for (const std::string& source : sources) {
        InstallerStandIns standIns;
        std::string ascii = withStandIns(source, &standIns);
        for (char c : ascii)
            ASSERT_LT((unsigned char)c, 0x80) << ascii;
        size_t before = 0;
        for (size_t at = source.find(standIns.prefix); at != std::string::npos;
             at = source.find(standIns.prefix, at + 1))
            before++;
        EXPECT_EQ(before, 0u) << standIns.prefix << " is in " << source;
        std::string restored;
        ASSERT_EQ(withoutStandIns(ascii, &standIns, &restored), 0) << ascii;
        EXPECT_EQ(restored, source);
        std::string unknown;
        EXPECT_EQ(withoutStandIns(ascii + standIns.prefix + "000000000000q", &standIns, &unknown),
                  -1);
    }
    // The files wixl reads keep their paths.
    InstallerStandIns files;
    std::string file = withStandIns("<File Name=\"\xd0\xaf.txt\" Source=\"lib/\xd0\xaf.txt\"/>"
                                    "<Icon Id=\"i\" SourceFile=\"bin/\xd0\xaf.exe\"/>",
                                    &files);
    EXPECT_EQ(file.find("Name=\"\xd0\xaf"), std::string::npos) << file;
    EXPECT_NE(file.find(" Source=\"lib/\xd0\xaf.txt\""), std::string::npos) << file;
    EXPECT_NE(file.find(" SourceFile=\"bin/\xd0\xaf.exe\""), std::string::npos) << file;
    InstallerStandIns one, other;
    std::string first = withStandIns("a \xd0\xaf b", &one);
    std::string second = withStandIns("c \xd0\xaf d \xd0\xaf", &other);
    EXPECT_EQ(first.substr(2, first.size() - 4), second.substr(2, first.size() - 4))
        << "one text, one stand-in";
}

// The summary's code page is set only in a compound file whose summary
// holds one: anything else is refused and left as it was.
TEST(InstallerSummary, RefusesAFileThatIsNoPackageAndLeavesIt) {
    std::string directory = scratchDirectory("InstallerSummaryRefuses");
    const std::string signature = "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1";
    const std::string contents[] = {
        "",
        "not a package",
        signature + std::string(504, '\0'), // a header with no sector sizes
        // Sectors of 512 bytes, no allocation table and no directory.
        signature + std::string(22, '\0') + std::string("\x09\x00\x06\x00", 4) +
            std::string(478, '\xff') + std::string(512, '\0'),
    };
    int index = 0;
    for (const std::string& content : contents) {
        std::string path = directory + "/case" + std::to_string(index++) + ".msi";
        writeFile(path, content, 0644);
        const char* why = nullptr;
        EXPECT_EQ(setSummaryCodePage(path, 932, &why), -1) << index;
        EXPECT_NE(why, nullptr);
        EXPECT_EQ(readFile(path), content) << index;
    }
}

// A text of the tables as Windows reads it: the bytes decoded through the
// code page.
std::string fromCodePage(const std::string& bytes, unsigned codePage) {
    std::string name = "CP" + std::to_string(codePage), decoded;
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == (iconv_t)-1)
        return "(no converter for " + name + ")";
    char* in = (char*)bytes.data();
    size_t left = bytes.size();
    std::string out(bytes.size() * 4 + 4, '\0');
    char* at = &out[0];
    size_t room = out.size();
    if (iconv(converter, &in, &left, &at, &room) == (size_t)-1)
        decoded = "(not " + name + ")";
    else
        decoded = out.substr(0, out.size() - room);
    iconv_close(converter);
    return decoded;
}

// A Cyrillic display name and a Japanese publisher: the package's tables
// are in code page 932, which holds both, and every table that carries a
// text reads back as given; the summary's texts are in that code page and
// say so.
TEST_F(Installer, TextsOfAnotherCodePageReadBackAsGiven) {
    std::string folder = makeBundle("Demo", PE64_FIXTURE);
    // Пример Редактор, 株式会社デモ, Данные.txt
    std::string shown = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 "
                        "\xd0\xa0\xd0\xb5\xd0\xb4\xd0\xb0\xd0\xba\xd1\x82\xd0\xbe\xd1\x80";
    std::string publisher =
        "\xe6\xa0\xaa\xe5\xbc\x8f\xe4\xbc\x9a\xe7\xa4\xbe\xe3\x83\x87\xe3\x83\xa2";
    std::string file = "\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5.txt";
    writeFile(folder + "/lib/" + file, "data", 0644);
    // Shift-JIS has neither ü nor €: the bundle's other name would take
    // the package to code page 936.
    std::string output;
    ASSERT_EQ(
        runCommand("rm " + shellQuoted(folder + "/lib/M\xc3\xbcller \xe2\x82\xac.txt"), &output), 0)
        << output;
    std::string msi =
        package(folder, "Demo",
                {"--display-name", shown, "--publisher", publisher, "--description",
                 "\xe8\xaa\xac\xe6\x98\x8e & [x]", "--associate", ".demo",
                 "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb", "--desktop-shortcut", "--choose-folder"});
    // The database's code page is the heading of its own table.
    std::string codePage;
    runCommand(quotedCommand({MSIINFO_PROGRAM, "export", msi, "_ForceCodepage"}), &codePage);
    EXPECT_NE(codePage.find("\n932\t_ForceCodepage"), std::string::npos) << codePage;
    std::map<std::string, std::string> properties = propertiesOf(msi);
    EXPECT_EQ(properties["ProductName"], shown);
    EXPECT_EQ(properties["Manufacturer"], publisher);
    EXPECT_EQ(properties["ARPCOMMENTS"], "\xe8\xaa\xac\xe6\x98\x8e & [x]");
    std::vector<Row> shortcuts = tableOf(msi, "Shortcut");
    ASSERT_EQ(shortcuts.size(), 2u);
    for (const Row& shortcut : shortcuts)
        EXPECT_EQ(shortcut[2], shown);
    std::map<std::string, Row> registry = registryOf(msi);
    ASSERT_EQ(registry.count("Software\\Classes\\Demo.demo\\"), 1u);
    EXPECT_EQ(registry["Software\\Classes\\Demo.demo\\"][1], "\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb");
    bool fileFound = false;
    for (const Row& row : tableOf(msi, "File"))
        fileFound = fileFound || row[2] == file;
    EXPECT_TRUE(fileFound) << "the File table names " << file;
    // The launch condition's message names the product too.
    std::vector<Row> conditions = tableOf(msi, "LaunchCondition");
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0][1], "A newer version of " + shown +
                                    " is installed already; uninstall it to install this one.");
    // The dialogs, added to the tables afterwards, are there beside the
    // texts above, which they left as they were.
    bool titled = false;
    for (const Row& dialog : tableOf(msi, "Dialog"))
        titled = titled || (dialog.size() > 6 && dialog[6] == "[ProductName] Setup");
    EXPECT_TRUE(titled) << "the dialogs are added";
    // No stand-in is left anywhere, the summary included.
    std::string tables, all;
    runCommand(quotedCommand({MSIINFO_PROGRAM, "tables", msi}), &tables);
    for (const std::string& table : splitOn(tables, '\n')) {
        std::string text;
        if (!table.empty())
            runCommand(quotedCommand({MSIINFO_PROGRAM, "export", msi, table}), &text);
        all += text;
    }
    EXPECT_EQ(all.find("qcp"), std::string::npos) << all;
    std::map<std::string, std::string> summary;
    for (const Row& row : tableOf(msi, "_SummaryInformation"))
        summary[row[0]] = row.size() > 1 ? row[1] : "";
    EXPECT_EQ(summary["1"], "932") << "the summary's code page";
    EXPECT_EQ(fromCodePage(summary["3"], 932), shown) << "the subject";
    EXPECT_EQ(fromCodePage(summary["4"], 932), publisher) << "the author";
    EXPECT_EQ(summary["7"], "x64;1033") << "the template is kept";
}

TEST_F(Installer, PackagesASingleFile) {
    std::string output;
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(directory + "/one"), &output), 0);
    writeFile(directory + "/app.jar", "PK a jar", 0644);
    std::string single = directory + "/one/Demo.exe";
    ASSERT_EQ(runCommand(quotedCommand({LAUNCHLINE_PROGRAM, "bundle", "--single-file", "--java-min",
                                        "17", "--name", "Demo", "--main", "demo.Main", "--launcher",
                                        PE64_FIXTURE, "--adapter", RECORDING_RUNTIME, "--output",
                                        single, directory + "/app.jar"}),
                         &output),
              0)
        << output;
    writeFile(directory + "/one/beside.txt", "not the package's", 0644);
    std::string msi = directory + "/Demo.msi";
    ASSERT_EQ(runInstaller({single, "--name", "Demo", "--version", "1.0.0", "--publisher",
                            "Demo Corp", "--output", msi},
                           &output),
              0)
        << output;
    std::string unpacked = directory + "/unpacked";
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(unpacked) + " && " +
                             quotedCommand({MSIEXTRACT_PROGRAM, "-C", unpacked, msi}),
                         &output),
              0)
        << output;
    EXPECT_EQ(directoryEntries(unpacked + "/Programs/Demo"),
              (std::set<std::string>{".", "..", "Demo.exe"}));
    EXPECT_EQ(readFile(unpacked + "/Programs/Demo/Demo.exe"), readFile(single));
    std::vector<Row> shortcuts = tableOf(msi, "Shortcut");
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0][4], "[INSTALLDIR]Demo.exe");

    // A single file of another name, and a bare launcher that carries
    // nothing, are refused.
    struct Case {
        std::string file;
        const char* says;
    };
    ASSERT_EQ(runCommand("cp " + shellQuoted(PE64_FIXTURE) + " " +
                             shellQuoted(directory + "/one/Bare.exe") + " && cp " +
                             shellQuoted(single) + " " + shellQuoted(directory + "/one/Other.exe"),
                         &output),
              0);
    const Case cases[] = {
        {directory + "/one/Other.exe", "the single file is named Other.exe, not Demo.exe"},
        {directory + "/one/beside.txt", "the single file is named beside.txt, not Demo.exe"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(runInstaller({each.file, "--name", "Demo", "--version", "1.0.0", "--publisher",
                                "Demo Corp", "--output", directory + "/refused.msi"},
                               &output),
                  1);
        EXPECT_NE(output.find(each.says), std::string::npos) << output;
    }
    EXPECT_EQ(runInstaller({directory + "/one/Bare.exe", "--name", "Bare", "--version", "1.0.0",
                            "--publisher", "Demo Corp", "--output", directory + "/refused.msi"},
                           &output),
              1);
    EXPECT_NE(output.find("carries no files, not a single file"), std::string::npos) << output;
    EXPECT_EQ(directoryEntries(directory).count("refused.msi"), 0u);
}

// A run that is refused: its arguments after the folder, what it says, and
// its status.
struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;
    int status;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

const std::vector<std::string> valid = {"--name", "Demo",        "--version",
                                        "1.2.3",  "--publisher", "Demo Corp"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::vector<std::string> replacing(const char* option, const char* value) {
    std::vector<std::string> arguments = valid;
    for (size_t index = 0; index + 1 < arguments.size(); index++)
        if (arguments[index] == option)
            arguments[index + 1] = value;
    return arguments;
}

const Refusal refusals[] = {
    // A name other than the launcher's names the launcher there is.
    {"WrongName", replacing("--name", "Other"),
     "the folder's launcher is bin/Demo.exe, not bin/Other.exe: --name names the launcher", 1},
    {"NameWithSpace", replacing("--name", "De mo"), "plain file name", 1},
    {"DeviceName", replacing("--name", "Con"), SAFE_FILE_NAME_RULE, 1},
    // Windows Installer ignores a fourth number when it upgrades: 1.7.14.1
    // and 1.7.14.2 would install side by side.
    {"FourNumbers", replacing("--version", "1.7.14.1"), "has a fourth number", 1},
    {"FiveNumbers", replacing("--version", "1.2.3.4.5"), "1 to 3 numbers", 1},
    {"MajorOver255", replacing("--version", "256.0.0"), "1 to 3 numbers", 1},
    {"MinorOver255", replacing("--version", "1.256.0"), "1 to 3 numbers", 1},
    {"BuildOver65535", replacing("--version", "1.0.65536"), "1 to 3 numbers", 1},
    {"EmptyNumber", replacing("--version", "1..2"), "1 to 3 numbers", 1},
    {"LettersInVersion", replacing("--version", "1.0-beta"), "1 to 3 numbers", 1},
    // Hebrew and Chinese: no one code page holds both.
    {"PublisherOfNoOneCodePage", replacing("--publisher", "\xd7\xa9 \xe4\xb8\xad"),
     "no one Windows code page has together", 1},
    {"PublisherNotUtf8", replacing("--publisher", "caf\xe9"), "publisher", 1},
    {"PublisherWithControl", replacing("--publisher", "a\tb"), "publisher", 1},
    {"EmptyPublisher", replacing("--publisher", ""), "publisher", 1},
    {"ExtensionWithoutDot", with(valid, {"--associate", "demo", "Demo file"}), "extension", 1},
    {"DotAlone", with(valid, {"--associate", ".", "Demo file"}), "extension", 1},
    {"ExtensionWithDash", with(valid, {"--associate", ".de-mo", "Demo file"}), "extension", 1},
    {"ExtensionTwice", with(valid, {"--associate", ".demo", "A", "--associate", ".DEMO", "B"}),
     "associated twice", 1},
    {"DescriptionOfNoOneCodePage", with(valid, {"--associate", ".demo", "\xd7\xa9 \xe4\xb8\xad"}),
     "no one Windows code page has together", 1},
    {"DescriptionWithControl", with(valid, {"--associate", ".demo", "a\x01"}),
     "the description of .demo", 1},
    {"NotAGuid", with(valid, {"--upgrade-code", "1234"}), "GUID", 1},
    {"OutputFolderMissing", with(valid, {"--output", "no/such/folder/Demo.msi"}),
     "folder of the output", 1},
    // The display name names the shortcuts' files, which Windows would
    // read as a path.
    {"DisplayNameWithSeparator", with(valid, {"--display-name", "..\\..\\Startup\\evil"}),
     "the display name names the shortcuts", 1},
    // One text holds Cyrillic, the other Hebrew.
    {"DisplayNameAndPublisherOfNoOneCodePage",
     with(replacing("--publisher", "\xd7\xa9"), {"--display-name", "\xd0\xaf"}),
     "lacks \"\xd7\xa9\"", 1},
    {"DisplayNameNotUtf8", with(valid, {"--display-name", "\xc3"}),
     "the display name must be UTF-8 text", 1},
    {"DisplayNameWithControl", with(valid, {"--display-name", "a\nb"}), "display name", 1},
    {"EmptyDescription", with(valid, {"--description", ""}), "--description must be UTF-8 text", 1},
    // A link the installed-programs entry opens: https alone, nothing a
    // command line would split.
    {"HelpLinkNotHttps", with(valid, {"--help-url", "http://example.com"}),
     "--help-url must be an https address: http://example.com", 1},
    {"HelpLinkAFile", with(valid, {"--help-url", "file:///C:/Windows/system32/calc.exe"}),
     "--help-url must be an https address", 1},
    {"AboutLinkWithQuote", with(valid, {"--about-url", "https://example.com/\" /c calc"}),
     "--about-url must be an https address", 1},
    {"AboutLinkWithoutHost", with(valid, {"--about-url", "https:///path"}),
     "--about-url must be an https address", 1},
    {"ContentTypeMalformed",
     with(valid, {"--associate", ".demo", "Demo", "--associate-default", "--content-type", ".demo",
                  "text"}),
     "a content type is type/subtype", 1},
    {"ContentTypeWithoutTheDefault",
     with(valid, {"--associate", ".demo", "Demo", "--content-type", ".demo", "text/x-demo"}),
     "give --associate-default to take both: .demo", 1},
    {"DefaultWithoutAssociation", with(valid, {"--associate-default"}),
     "--associate-default needs an --associate", 1},
    // Wrong arguments name themselves, without the whole usage.
    {"AssociationWithoutDescription", with(valid, {"--associate", ".js"}),
     "launchline: installer: --associate takes an extension and a description of its file "
     "type: --associate .EXT DESCRIPTION\n",
     2},
    {"ContentTypeOfNoAssociation", with(valid, {"--content-type", ".js", "text/javascript"}),
     "--content-type names an extension no --associate before it gives: .js", 2},
    {"NoPublisher", {"--name", "Demo", "--version", "1.0"}, "--publisher is needed", 2},
    {"OptionWithoutValue", with(valid, {"--display-name"}), "--display-name needs a value", 2},
    {"UnknownOption", with(valid, {"--modify"}), "no such option: --modify", 2},
    {"SecondFolder", with(valid, {"other"}), "a second is given: other", 2},
};

class InstallerRefusal : public Installer, public ::testing::WithParamInterface<Refusal> {};

TEST_P(InstallerRefusal, SaysWhyAndLeavesNoFile) {
    std::string folder = makeBundle("Demo", PE64_FIXTURE);
    std::set<std::string> before = directoryEntries(directory);
    std::string output;
    std::vector<std::string> arguments = {folder};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    // Relative outputs land in the scratch directory.
    EXPECT_EQ(runCommand("cd " + shellQuoted(directory) + " && " +
                             quotedCommand(with({LAUNCHLINE_PROGRAM, "installer"}, arguments)),
                         &output),
              GetParam().status);
    EXPECT_NE(output.find(GetParam().says), std::string::npos) << output;
    EXPECT_EQ(output.find("usage:"), std::string::npos) << "the one wrong thing is named";
    EXPECT_EQ(directoryEntries(directory), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Folders that are not what a package can be made of.
TEST_F(Installer, RefusesFoldersThatAreNotWindowsBundles) {
    std::string folder = directory + "/Demo", output;
    struct Case {
        const char* name;
        std::string setUp; // a shell command making the folder wrong
        std::string says;
    };
    // A name Windows reads as a path of its own: the per-user install
    // would write into the user's Startup folder.
    std::string startup = folder + "/Start Menu\\Programs\\Startup\\evil.bat";
    std::string named = std::string(SAFE_FILE_NAME_RULE) + ": ";
    std::vector<Case> cases = {
        {"missing", "rm -rf " + shellQuoted(folder), "no such folder or file: " + folder},
        // A bundle for Linux has bin/Demo without .exe.
        {"a Linux bundle",
         "mv " + shellQuoted(folder + "/bin/Demo.exe") + " " + shellQuoted(folder + "/bin/Demo"),
         "the folder is a bundle for Linux (bin/Demo has no .exe): make it with a Windows "
         "launcher: " +
             folder},
        {"no launcher at all", "rm " + shellQuoted(folder + "/bin/Demo.exe"),
         "not a folder made by launchline bundle for Windows (no bin/Demo.exe): " + folder},
        {"launcher not a PE image",
         "cp " + shellQuoted(HOST_LAUNCHER) + " " + shellQuoted(folder + "/bin/Demo.exe"),
         "not a Windows executable"},
        {"symbolic link", "ln -s /etc/passwd " + shellQuoted(folder + "/lib/passwd"),
         "symbolic link"},
        {"names of no one code page",
         "touch " + shellQuoted(folder + "/lib/\xe4\xb8\xad.txt") + " " +
             shellQuoted(folder + "/lib/\xd7\xa9.txt"),
         "no one Windows code page has together"},
        {"backslashes in a name", "touch " + shellQuoted(startup), named + startup},
        {"a pipe sign in a name", "touch " + shellQuoted(folder + "/lib/a|b.dll"),
         named + folder + "/lib/a|b.dll"},
        {"a folder of dots alone", "mkdir " + shellQuoted(folder + "/lib/..."),
         named + folder + "/lib/..."},
        {"a trailing dot", "touch " + shellQuoted(folder + "/bin/javai.dll."),
         named + folder + "/bin/javai.dll."},
        {"a device name", "touch " + shellQuoted(folder + "/lib/NUL.txt"),
         named + folder + "/lib/NUL.txt"},
        {"a link to a folder",
         "ln -s " + shellQuoted(directory) + " " + shellQuoted(folder + "/home"),
         "the folder holds a symbolic link: " + folder + "/home"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_EQ(runCommand("rm -rf " + shellQuoted(directory + "/Demo"), &output), 0);
        folder = makeBundle("Demo", PE64_FIXTURE);
        runCommand(each.setUp, &output);
        std::set<std::string> before = directoryEntries(directory);
        EXPECT_EQ(runInstaller(with({folder}, with(valid, {"--output", directory + "/Demo.msi"})),
                               &output),
                  1);
        EXPECT_NE(output.find(each.says), std::string::npos) << output;
        EXPECT_EQ(directoryEntries(directory), before) << "no package written";
    }
}

// wixl's own failure, with its message, through a stand-in first on PATH;
// one that writes its output before failing leaves nothing either.
TEST_F(Installer, ReportsWixlsFailureWithItsMessageAndLeavesNoFile) {
    std::string folder = makeBundle("Demo", PE64_FIXTURE), output;
    std::string fake = directory + "/fake-wixl";
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(fake), &output), 0);
    writeFile(fake + "/wixl",
              "#!/bin/sh\n"
              "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && echo half > \"$2\"; shift; done\n"
              "echo 'error: the cabinet could not be written' >&2\nexit 1\n",
              0755);
    std::set<std::string> before = directoryEntries(directory);
    std::string msi = directory + "/Demo.msi";
    EXPECT_EQ(runCommand("PATH=" + shellQuoted(fake) + ":\"$PATH\" " +
                             quotedCommand(with({LAUNCHLINE_PROGRAM, "installer", folder},
                                                with(valid, {"--output", msi}))),
                         &output),
              1);
    EXPECT_NE(output.find("wixl failed: error: the cabinet could not be written"),
              std::string::npos)
        << output;
    EXPECT_EQ(directoryEntries(directory), before);
}

// A package made again replaces the earlier file only once complete.
TEST_F(Installer, ReplacesAnEarlierPackageOfTheSameName) {
    std::string folder = makeBundle("Demo", PE64_FIXTURE);
    std::string msi = directory + "/Demo.msi";
    writeFile(msi, "an earlier package", 0644);
    package(folder, "Demo", {});
    EXPECT_EQ(propertiesOf(msi)["ProductName"], "Demo");
}

// ---- The package's own dialogs ----

std::set<std::string> tablesOf(const std::string& package) {
    std::string output;
    EXPECT_EQ(
        runCommand(quotedCommand({MSIINFO_PROGRAM, "tables", package}) + " 2>/dev/null", &output),
        0);
    std::set<std::string> tables;
    for (const std::string& line : splitOn(output, '\n'))
        if (!line.empty())
            tables.insert(line);
    return tables;
}

// The dialogs a Next leads through from Welcome, ending at the page whose
// Next ends the dialogs ("Return").
std::vector<std::string> pagesOf(const std::string& package) {
    std::map<std::string, std::string> next;
    for (const Row& row : tableOf(package, "ControlEvent"))
        if (row[1] == "Next" && (row[2] == "NewDialog" || row[2] == "EndDialog"))
            next[row[0]] = row[2] == "NewDialog" ? row[3] : row[3] == "Return" ? "" : "?";
    std::vector<std::string> pages;
    for (std::string page = "WelcomeDlg"; !page.empty() && pages.size() < 10; page = next[page])
        pages.push_back(page);
    return pages;
}

// A control's row: Dialog_, Control, Type, ..., Property (8), Text (9).
Row controlOf(const std::string& package, const std::string& dialog, const std::string& name) {
    for (const Row& row : tableOf(package, "Control"))
        if (row[0] == dialog && row[1] == name && row.size() == 12)
            return row;
    ADD_FAILURE() << "no control " << name << " in " << dialog;
    return Row(12);
}

class InstallerDialogs : public Installer {
  protected:
    void SetUp() override {
        Installer::SetUp();
        if (IsSkipped())
            return;
        if (std::string(MSIBUILD_PROGRAM).empty())
            GTEST_SKIP() << "needs msibuild (msitools)";
        folder = makeBundle("Demo", PE64_FIXTURE);
        license = directory + "/license.txt";
        writeFile(license, "The terms.\n", 0644);
    }
    std::string folder, license;
};

struct DialogCase {
    const char* name;
    std::vector<std::string> options; // "LICENSE" stands for the licence file
    std::vector<std::string> pages;
    std::vector<std::string> over; // the dialogs the pages open over them
};

void PrintTo(const DialogCase& dialogCase, std::ostream* out) {
    *out << dialogCase.name;
}

const DialogCase dialogCases[] = {
    {"License", {"--license", "LICENSE"}, {"WelcomeDlg", "LicenseDlg"}, {}},
    {"Folder", {"--choose-folder"}, {"WelcomeDlg", "FolderDlg"}, {"BrowseDlg"}},
    {"Shortcut", {"--choose-shortcut"}, {"WelcomeDlg", "ShortcutDlg"}, {}},
    {"MenuGroup", {"--choose-menu-group"}, {"WelcomeDlg", "MenuGroupDlg"}, {"MenuGroupRefusedDlg"}},
    {"All",
     {"--choose-menu-group", "--choose-shortcut", "--license", "LICENSE", "--choose-folder"},
     {"WelcomeDlg", "LicenseDlg", "FolderDlg", "ShortcutDlg", "MenuGroupDlg"},
     {"BrowseDlg", "MenuGroupRefusedDlg"}},
};

class InstallerDialogPages : public InstallerDialogs,
                             public ::testing::WithParamInterface<DialogCase> {};

TEST_P(InstallerDialogPages, LeadFromWelcomeThroughThePagesAskedFor) {
    std::vector<std::string> options = GetParam().options;
    for (std::string& option : options)
        if (option == "LICENSE")
            option = license;
    std::string msi = package(folder, "Demo", options);
    EXPECT_EQ(pagesOf(msi), GetParam().pages);
    std::set<std::string> dialogs;
    for (const Row& row : tableOf(msi, "Dialog")) {
        dialogs.insert(row[0]);
        EXPECT_EQ(row[6], "[ProductName] Setup") << row[0];
    }
    std::set<std::string> expected(GetParam().pages.begin(), GetParam().pages.end());
    expected.insert({"ProgressDlg", "ExitDlg", "FatalErrorDlg", "UserExitDlg"});
    expected.insert(GetParam().over.begin(), GetParam().over.end());
    EXPECT_EQ(dialogs, expected);
    // The last page installs; every page's Back returns to the one before.
    const std::string& last = GetParam().pages.back();
    EXPECT_EQ(controlOf(msi, last, "Next")[9], "&Install");
    std::map<std::string, std::string> back;
    for (const Row& row : tableOf(msi, "ControlEvent"))
        if (row[1] == "Back")
            back[row[0]] = row[3];
    for (size_t index = 1; index < GetParam().pages.size(); index++)
        EXPECT_EQ(back[GetParam().pages[index]], GetParam().pages[index - 1]);
    std::map<std::string, std::string> sequence;
    for (const Row& row : tableOf(msi, "InstallUISequence"))
        sequence[row[0]] = row[1] + " " + row[2];
    EXPECT_EQ(sequence["WelcomeDlg"], "NOT Installed 1230");
    EXPECT_EQ(sequence["ProgressDlg"], " 1280");
    EXPECT_EQ(sequence["ExitDlg"], " -1");
    EXPECT_EQ(sequence["UserExitDlg"], " -2");
    EXPECT_EQ(sequence["FatalErrorDlg"], " -3");
    EXPECT_EQ(sequence["ExecuteAction"], " 1300");
    // What the pages set stays secure (kept in a per-machine install that
    // a user without the rights starts), beside what wixl made secure.
    std::vector<std::string> secure = splitOn(propertiesOf(msi)["SecureCustomProperties"], ';');
    auto has = [&](const std::vector<std::string>& words, const char* word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    EXPECT_TRUE(has(secure, "WIX_UPGRADE_DETECTED"));
    EXPECT_EQ(has(secure, "INSTALLDIR"), has(GetParam().options, "--choose-folder"));
    EXPECT_EQ(has(secure, "DESKTOP_SHORTCUT"), has(GetParam().options, "--choose-shortcut"));
    EXPECT_EQ(has(secure, "MENU_GROUP"), has(GetParam().options, "--choose-menu-group"));
    // The choices are kept and read back, so an uninstall finds them.
    std::vector<std::string> searched;
    for (const Row& row : tableOf(msi, "AppSearch"))
        searched.push_back(row[0]);
    EXPECT_EQ(has(searched, "INSTALLDIR"), has(GetParam().options, "--choose-folder"));
    EXPECT_EQ(has(searched, "DESKTOP_SHORTCUT"), has(GetParam().options, "--choose-shortcut"));
    EXPECT_EQ(has(searched, "MENU_GROUP"), has(GetParam().options, "--choose-menu-group"));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerDialogPages, ::testing::ValuesIn(dialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerDialogs, NoneWithoutTheirOptions) {
    std::string msi = package(folder, "Demo", {"--desktop-shortcut"});
    std::set<std::string> tables = tablesOf(msi);
    for (const char* table : {"Dialog", "Control", "ControlEvent", "TextStyle"})
        EXPECT_EQ(tables.count(table), 0u) << table;
    for (const Row& row : tableOf(msi, "InstallUISequence"))
        EXPECT_EQ(row[0].find("Dlg"), std::string::npos) << row[0];
    EXPECT_EQ(propertiesOf(msi).count("DESKTOP_SHORTCUT"), 0u);
    for (const Row& row : tableOf(msi, "Component"))
        EXPECT_EQ(row[4], "") << row[0] << ": the desktop shortcut is always installed";
}

// The desktop shortcut's choice: in the package either way, installed
// when DESKTOP_SHORTCUT is 1, which starts as the build asked.
TEST_F(InstallerDialogs, DesktopShortcutFollowsItsPropertyWhoseDefaultIsTheBuilds) {
    struct Case {
        std::vector<std::string> options;
        const char* value;
    } cases[] = {{{"--choose-shortcut"}, "0"}, {{"--choose-shortcut", "--desktop-shortcut"}, "1"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.value);
        std::string msi = package(folder, "Demo", each.options);
        EXPECT_EQ(propertiesOf(msi)["DESKTOP_SHORTCUT"], each.value);
        std::map<std::string, std::string> conditions;
        for (const Row& row : tableOf(msi, "Component"))
            conditions[row[0]] = row[4];
        // Removed by an uninstall whatever the property then says.
        EXPECT_EQ(conditions["desktop"], "DESKTOP_SHORTCUT = \"1\" OR REMOVE~=\"ALL\"");
        EXPECT_EQ(conditions["startMenu"], "");
        std::set<std::string> folders;
        for (const Row& shortcut : tableOf(msi, "Shortcut"))
            folders.insert(shortcut[1]);
        EXPECT_EQ(folders, (std::set<std::string>{"ProgramMenuFolder", "DesktopFolder"}));
        // The box starts checked only when the property is 1, and Next
        // writes the box back into the property.
        Row box = controlOf(msi, "ShortcutDlg", "DesktopShortcut");
        ASSERT_GT(box.size(), 8u);
        EXPECT_EQ(box[8], "DesktopShortcutBox");
        std::set<std::string> events;
        for (const Row& row : tableOf(msi, "ControlEvent"))
            if (row[0] == "ShortcutDlg" && row[1] == "Next")
                events.insert(row[2] + "=" + row[3] + " if " + row[4]);
        EXPECT_EQ(events.count("[DESKTOP_SHORTCUT]=1 if DesktopShortcutBox"), 1u);
        EXPECT_EQ(events.count("[DESKTOP_SHORTCUT]=0 if NOT DesktopShortcutBox"), 1u);
    }
}

// The licence as the page shows it: every character of a plain text kept
// literally (no markup, property or row of its own), RTF as written.
struct LicenseCase {
    const char* name;
    std::string text;
    std::string rtf; // after the plain text's heading
};

const std::string plainHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\fs16 ";

const LicenseCase licenseCases[] = {
    {"RtfMarkupInPlainText", "Terms {\\rtf1 \\b bold}",
     plainHead + "Terms \\{\\\\rtf1 \\\\b bold\\}}"},
    {"PropertyReference", "[ProductName] [%PATH]", plainHead + "[ProductName] [%PATH]}"},
    // A line and a tab of the text would start a row and a field of the
    // Control table: a Next button of the attacker's.
    {"RowInjection", "x\nLicenseDlg\tNext\tPushButton\t1\r\nend\r",
     plainHead + "x\\par LicenseDlg\\tab Next\\tab PushButton\\tab 1\\par end\\par }"},
    {"BeyondAscii", "M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x98\x80",
     plainHead + "M\\u252?ller \\u8364? \\u-10179?\\u-8704?}"},
    {"ByteOrderMark", "\xef\xbb\xbfterms", plainHead + "terms}"},
    {"RtfLineEnds", "{\\rtf1\\ansi\\par\r\nHello\r\n World\\\r\nnext\\b\tx}",
     "{\\rtf1\\ansi\\par Hello World\\par next\\b \\tab x}"},
};

void PrintTo(const LicenseCase& licenseCase, std::ostream* out) {
    *out << licenseCase.name;
}

class InstallerLicense : public InstallerDialogs,
                         public ::testing::WithParamInterface<LicenseCase> {};

TEST_P(InstallerLicense, ShowsTheTextAsWritten) {
    std::string rtf;
    const char* why = "";
    ASSERT_EQ(licenseAsRtf(GetParam().text, &rtf, &why), 0) << why;
    EXPECT_EQ(rtf, GetParam().rtf);
    writeFile(license, GetParam().text, 0644);
    std::string msi = package(folder, "Demo", {"--license", license});
    EXPECT_EQ(controlOf(msi, "LicenseDlg", "LicenseText")[9], GetParam().rtf);
    std::set<std::string> controls;
    for (const Row& row : tableOf(msi, "Control"))
        if (row[0] == "LicenseDlg")
            controls.insert(row[1]);
    EXPECT_EQ(controls, (std::set<std::string>{"Title", "Body", "LicenseText", "LicenseAccepted",
                                               "BottomLine", "Back", "Next", "Cancel"}));
    // Next is enabled only once the terms are accepted.
    std::set<std::string> conditions;
    for (const Row& row : tableOf(msi, "ControlCondition"))
        conditions.insert(row[0] + " " + row[1] + " " + row[2] + " " + row[3]);
    EXPECT_EQ(conditions,
              (std::set<std::string>{"LicenseDlg Next Disable LicenseAccepted <> \"1\"",
                                     "LicenseDlg Next Enable LicenseAccepted = \"1\""}));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerLicense, ::testing::ValuesIn(licenseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerDialogs, RefusesALicenseItCannotShowAsWritten) {
    struct Case {
        const char* name;
        std::string text; // written to the licence file; null: no file
        const char* says;
    } cases[] = {
        {"RtfBeyondAscii", "{\\rtf1 M\xc3\xbcller}", "must be 7-bit text"},
        {"RtfWithControl", std::string("{\\rtf1 a\0b}", 11), "must be 7-bit text"},
        {"NotUtf8", "terms \xff", "neither RTF nor UTF-8 text"},
        {"Surrogate", "terms \xed\xa0\x80", "neither RTF nor UTF-8 text"},
        {"ControlCharacter", "terms \x1b[31m", "neither RTF nor UTF-8 text"},
        {"NulInText", std::string("terms\0more", 10), "neither RTF nor UTF-8 text"},
        {"Missing", "", "license.missing"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::string path =
            directory + "/license." + (strcmp(each.name, "Missing") ? "txt" : "missing");
        if (strcmp(each.name, "Missing") != 0)
            writeFile(path, each.text, 0644);
        std::set<std::string> before = directoryEntries(directory);
        std::string output;
        EXPECT_EQ(runInstaller(with({folder}, with(valid, {"--license", path, "--output",
                                                           directory + "/Demo.msi"})),
                               &output),
                  1);
        EXPECT_NE(output.find(each.says), std::string::npos) << output;
        EXPECT_NE(output.find(path), std::string::npos) << output;
        EXPECT_EQ(directoryEntries(directory), before) << "no package written";
    }
}

// The remembered choices are read where the package writes them: the
// scope's hive and the launcher's registry view.
TEST_F(InstallerDialogs, RemembersTheChoicesInTheScopesHiveAndView) {
    struct Case {
        const char* launcher;
        bool perMachine;
        const char* root; // 1 HKCU, 2 HKLM
        const char* type; // a raw value, 16 added for the 64-bit view
        const char* name;
    } cases[] = {{PE64_FIXTURE, false, "1", "18", "User64"},
                 {PE32_FIXTURE, true, "2", "2", "Machine32"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.type);
        std::string bundle = makeBundle(each.name, each.launcher);
        std::vector<std::string> options = {"--choose-folder"};
        if (each.perMachine)
            options.push_back("--per-machine");
        std::string msi = package(bundle, each.name, options);
        std::vector<Row> locators = tableOf(msi, "RegLocator");
        ASSERT_EQ(locators.size(), 1u);
        EXPECT_EQ(locators[0][1], each.root);
        EXPECT_EQ(locators[0][2], "Software\\[ProductName]");
        EXPECT_EQ(locators[0][4], each.type);
        std::map<std::string, Row> registry = registryOf(msi);
        ASSERT_EQ(registry.count("Software\\[ProductName]\\InstallDir"), 1u);
        EXPECT_EQ(registry["Software\\[ProductName]\\InstallDir"],
                  (Row{each.root, "[INSTALLDIR]"}));
    }
}

// A dialog's controls' events in their order: "dialog control" -> the
// "event argument" of each, conditions left out.
std::map<std::string, std::vector<std::string>> eventsOf(const std::string& package) {
    std::map<std::string, std::vector<std::pair<int, std::string>>> ordered;
    for (const Row& row : tableOf(package, "ControlEvent"))
        ordered[row[0] + " " + row[1]].push_back({atoi(row[5].c_str()), row[2] + " " + row[3]});
    std::map<std::string, std::vector<std::string>> events;
    for (auto& [control, list] : ordered) {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& each : list)
            events[control].push_back(each.second);
    }
    return events;
}

TEST_F(InstallerDialogs, FolderPageBrowsesWithTheInstallersOwnControls) {
    std::string msi = package(folder, "Demo", {"--choose-folder"});
    struct Expected {
        const char* control;
        const char* type;
        const char* property;
    } controls[] = {{"DirectoryCombo", "DirectoryCombo", "INSTALLDIR"},
                    {"DirectoryList", "DirectoryList", "INSTALLDIR"},
                    {"PathEdit", "PathEdit", "INSTALLDIR"},
                    {"Up", "PushButton", ""},
                    {"NewFolder", "PushButton", ""},
                    {"OK", "PushButton", ""},
                    {"Cancel", "PushButton", ""}};
    for (const Expected& each : controls) {
        Row row = controlOf(msi, "BrowseDlg", each.control);
        EXPECT_EQ(row[2], each.type) << each.control;
        EXPECT_EQ(row[8], each.property) << each.control;
    }
    EXPECT_EQ(controlOf(msi, "FolderDlg", "Browse")[2], "PushButton");
    std::map<std::string, std::vector<std::string>> events = eventsOf(msi);
    EXPECT_EQ(events["FolderDlg Browse"], (std::vector<std::string>{"SpawnDialog BrowseDlg"}));
    // OK makes the path the target before it closes; Cancel puts back the
    // folder the browser found.
    EXPECT_EQ(events["BrowseDlg OK"],
              (std::vector<std::string>{"SetTargetPath INSTALLDIR", "EndDialog Return"}));
    EXPECT_EQ(events["BrowseDlg Cancel"],
              (std::vector<std::string>{"Reset 0", "EndDialog Return"}));
    EXPECT_EQ(events["BrowseDlg Up"], (std::vector<std::string>{"DirectoryListUp 0"}));
    EXPECT_EQ(events["BrowseDlg NewFolder"], (std::vector<std::string>{"DirectoryListNew 0"}));
    for (const Row& row : tableOf(msi, "Dialog"))
        if (row[0] == "BrowseDlg") {
            EXPECT_EQ(row[8], "OK") << "Enter takes the folder";
            EXPECT_EQ(row[9], "Cancel");
        }
    // The tab order goes round every control that takes the focus.
    std::map<std::string, std::string> next;
    for (const Row& row : tableOf(msi, "Control"))
        if (row[0] == "BrowseDlg" && !row[10].empty())
            next[row[1]] = row[10];
    std::set<std::string> visited;
    for (std::string at = "PathEdit"; visited.insert(at).second; at = next[at]) {
    }
    EXPECT_EQ(visited, (std::set<std::string>{"DirectoryCombo", "DirectoryList", "PathEdit", "Up",
                                              "NewFolder", "OK", "Cancel"}));
}

// The sequence numbers of a sequence table's actions and their conditions.
std::map<std::string, int> sequenceOf(const std::string& package, const char* table,
                                      std::map<std::string, std::string>* conditions = nullptr) {
    std::map<std::string, int> numbers;
    for (const Row& row : tableOf(package, table)) {
        numbers[row[0]] = atoi(row[2].c_str());
        if (conditions != nullptr)
            (*conditions)[row[0]] = row[1];
    }
    return numbers;
}

TEST_F(InstallerDialogs, MenuGroupHoldsTheStartMenuShortcutAndIsRemovedWithIt) {
    std::string msi =
        package(folder, "Demo", {"--choose-menu-group", "--display-name", "Demo Kit"});
    std::map<std::string, std::string> shortcutFolders;
    for (const Row& shortcut : tableOf(msi, "Shortcut"))
        shortcutFolders[shortcut[3]] = shortcut[1];
    EXPECT_EQ(shortcutFolders["startMenu"], "MenuGroupFolder");
    std::map<std::string, Row> directories;
    for (const Row& row : tableOf(msi, "Directory"))
        directories[row[0]] = row;
    ASSERT_EQ(directories.count("MenuGroupFolder"), 1u);
    EXPECT_EQ(directories["MenuGroupFolder"][1], "ProgramMenuFolder");
    std::string defaultDir = directories["MenuGroupFolder"][2];
    EXPECT_EQ(defaultDir.substr(defaultDir.find('|') + 1), "Demo Kit");
    // The group's folder goes with its shortcut.
    bool removed = false;
    for (const Row& row : tableOf(msi, "RemoveFile"))
        removed |= row[1] == "startMenu" && row[3] == "MenuGroupFolder" && row[4] == "2";
    EXPECT_TRUE(removed) << "the group's folder is not removed on uninstall";

    std::map<std::string, Row> actions;
    for (Row row : tableOf(msi, "CustomAction")) {
        row.resize(4); // Action, Type, Source, Target
        actions[row[0]] = row;
    }
    EXPECT_EQ(actions["SetMenuGroup"], (Row{"SetMenuGroup", "51", "MENU_GROUP", "[ProductName]"}));
    EXPECT_EQ(actions["SetMenuGroupFolder"], (Row{"SetMenuGroupFolder", "35", "MenuGroupFolder",
                                                  "[ProgramMenuFolder][MENU_GROUP]"}));
    EXPECT_EQ(actions["RefuseMenuGroup"][1], "19");
    EXPECT_NE(actions["RefuseMenuGroup"][3].find("The Start menu folder is refused"),
              std::string::npos);
    EXPECT_EQ(registryOf(msi)["Software\\[ProductName]\\MenuGroup"], (Row{"1", "[MENU_GROUP]"}));

    // In both sequences: the remembered group, else the display name, is
    // checked before the folder is set from it, after the folders are
    // resolved; the installation ends at a refused one before it changes
    // anything.
    // The action each sequence does its work from: the UI's dialogs, then
    // the installation.
    for (const auto& [table, work] : {std::pair{"InstallUISequence", "ExecuteAction"},
                                      std::pair{"InstallExecuteSequence", "InstallValidate"}}) {
        SCOPED_TRACE(table);
        std::map<std::string, std::string> conditions;
        std::map<std::string, int> sequence = sequenceOf(msi, table, &conditions);
        EXPECT_LT(sequence["AppSearch"], sequence["SetMenuGroup"]);
        EXPECT_EQ(conditions["SetMenuGroup"], "NOT MENU_GROUP");
        int checks = 0;
        for (const auto& [action, number] : sequence)
            if (action.rfind("CheckMenuGroup", 0) == 0) {
                checks++;
                EXPECT_GT(number, sequence["SetMenuGroup"]) << action;
                EXPECT_LT(number, sequence["CostFinalize"]) << action;
                EXPECT_EQ(actions[action], (Row{action, "51", "MenuGroupRefused", "1"}));
            }
        EXPECT_GT(checks, 0);
        EXPECT_GT(sequence["SetMenuGroupFolder"], sequence["CostFinalize"]);
        EXPECT_LT(sequence["SetMenuGroupFolder"], sequence[work]);
        EXPECT_EQ(conditions["SetMenuGroupFolder"], "MenuGroupRefused <> \"1\"");
    }
    std::map<std::string, std::string> conditions;
    std::map<std::string, int> execute = sequenceOf(msi, "InstallExecuteSequence", &conditions);
    EXPECT_EQ(conditions["RefuseMenuGroup"], "MenuGroupRefused = \"1\"");
    for (const auto& [action, number] : execute) {
        if (action.rfind("CheckMenuGroup", 0) == 0) {
            EXPECT_LT(number, execute["RefuseMenuGroup"]) << action;
        }
    }
    EXPECT_LT(execute["RefuseMenuGroup"], execute["InstallValidate"]);
    EXPECT_EQ(sequenceOf(msi, "InstallUISequence").count("RefuseMenuGroup"), 0u)
        << "the page refuses it there, and the user can mend it";

    // Without the option the shortcut stays where it was.
    std::string plain = package(folder, "Demo", {"--choose-folder"});
    for (const Row& shortcut : tableOf(plain, "Shortcut"))
        EXPECT_EQ(shortcut[1], "ProgramMenuFolder");
    for (const Row& row : tableOf(plain, "CustomAction"))
        EXPECT_EQ(row[0].find("MenuGroup"), std::string::npos) << row[0];
}

// MSI's conditions as far as the group's checks use them: terms joined by
// OR, each NOT P, P OP "text", P OP Q, or (a AND b) of these, where OP is
// one of = >< << >>, ~ before it for any case.
std::string upper(std::string text) {
    for (char& c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

bool atomHolds(const std::string& atom, const std::map<std::string, std::string>& properties) {
    auto value = [&](const std::string& name) {
        auto found = properties.find(name);
        return found == properties.end() ? std::string() : found->second;
    };
    if (atom.rfind("NOT ", 0) == 0)
        return value(atom.substr(4)).empty();
    size_t space = atom.find(' '), second = atom.find(' ', space + 1);
    std::string left = value(atom.substr(0, space));
    std::string op = atom.substr(space + 1, second - space - 1);
    std::string right = atom.substr(second + 1);
    right = right[0] == '"' ? right.substr(1, right.size() - 2) : value(right);
    if (op[0] == '~') {
        op = op.substr(1);
        left = upper(left);
        right = upper(right);
    }
    if (op == "=")
        return left == right;
    if (op == "><")
        return left.find(right) != std::string::npos;
    if (op == "<<")
        return left.rfind(right, 0) == 0;
    if (op == ">>")
        return left.size() >= right.size() &&
               left.compare(left.size() - right.size(), right.size(), right) == 0;
    ADD_FAILURE() << "an operator the checks do not use: " << atom;
    return false;
}

bool conditionHolds(const std::string& condition,
                    const std::map<std::string, std::string>& properties) {
    for (std::string term : splitOn(condition, " OR ")) {
        bool all = true;
        if (term.front() == '(')
            term = term.substr(1, term.size() - 2);
        for (const std::string& atom : splitOn(term, " AND "))
            all = all && atomHolds(atom, properties);
        if (all)
            return true;
    }
    return false;
}

TEST_F(InstallerDialogs, MenuGroupChecksRefuseWhatTheFileNameRuleRefuses) {
    std::string msi = package(folder, "Demo", {"--choose-menu-group"});
    std::map<std::string, std::string> properties = propertiesOf(msi);
    std::map<std::string, std::string> conditions;
    std::map<std::string, int> sequence = sequenceOf(msi, "InstallExecuteSequence", &conditions);
    std::set<std::string> checks, pageChecks;
    for (const auto& [action, number] : sequence)
        if (action.rfind("CheckMenuGroup", 0) == 0)
            checks.insert(conditions[action]);
    // The page decides the same way on Next.
    for (const Row& row : tableOf(msi, "ControlEvent"))
        if (row[0] == "MenuGroupDlg" && row[2] == "[MenuGroupRefused]" && row[3] == "1")
            pageChecks.insert(row[4]);
    EXPECT_EQ(pageChecks, checks);
    for (const std::string& condition : checks)
        EXPECT_LE(condition.size(), 255u) << "longer than its column";

    struct Case {
        const char* group;
        bool refused;
    } cases[] = {
        {"..\\..\\Startup", true},
        {"C:\\Users\\x", true},
        {"a/b", true},
        {"a|b", true},
        {"a*b", true},
        {"a?b", true},
        {"a\"b", true},
        {"a<b", true},
        {"a>b", true},
        {"x.", true},
        {"x ", true},
        {"..", true},
        {"", true},
        {"CON", true},
        {"con", true},
        {"nul.txt", true},
        {"Lpt1.tar.gz", true},
        {"AUX .x", true},
        {"COM0", true},
        {"prn  .txt", true},
        {"My App", false},
        {"Tools", false},
        {"CONX", false},
        {"COM10", false},
        {"CON x", false},
        {"a.b", false},
        {"[Tools]", false},
        {"it's", false},
        {".hidden", false},
        {"LPT", false},
        // A condition cannot tell the device's name followed by spaces from
        // one followed by more: refused beyond the rule.
        {"CON x.txt", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.group);
        properties["MENU_GROUP"] = each.group;
        bool refused = false;
        for (const std::string& condition : checks)
            refused = refused || conditionHolds(condition, properties);
        EXPECT_EQ(refused, each.refused);
        if (strcmp(each.group, "CON x.txt") != 0) {
            EXPECT_EQ(refused, !isSafeFileName(each.group)) << "the checks and the rule differ";
        }
    }
}

// msibuild's own failure, with its message, leaves nothing.
TEST_F(InstallerDialogs, ReportsMsibuildsFailureAndLeavesNoFile) {
    std::string fake = directory + "/fake-msibuild", output;
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(fake), &output), 0);
    writeFile(fake + "/msibuild", "#!/bin/sh\necho 'error: the table is locked' >&2\nexit 1\n",
              0755);
    std::set<std::string> before = directoryEntries(directory);
    EXPECT_EQ(runCommand("PATH=" + shellQuoted(fake) + ":\"$PATH\" " +
                             quotedCommand(with({LAUNCHLINE_PROGRAM, "installer", folder},
                                                with(valid, {"--choose-folder", "--output",
                                                             directory + "/Demo.msi"}))),
                         &output),
              1);
    EXPECT_NE(output.find("msibuild failed: error: the table is locked"), std::string::npos)
        << output;
    EXPECT_EQ(directoryEntries(directory), before);
}

} // namespace
