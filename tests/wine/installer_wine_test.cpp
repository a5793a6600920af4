// Packages of launchline installer installed under Wine with msiexec, in a
// prefix of their own: per user and per machine, the files, the shortcuts
// (target and icon read back from the .lnk), the registry values of the
// association and of the installed-programs entry, the installed
// application started from the shortcut's target and through a file of
// its type, an upgrade and a refused downgrade, and an uninstall that
// leaves none of it; and names in another code page than Windows-1252.
// The application's runtime is the recording stand-in.
#include <gtest/gtest.h>

#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/other_builds.h"
#include "tests/support/wine_fixture.h"
#include "tests/support/text.h"
#include "tests/wine/wine_support.h"

namespace {

std::vector<std::string> neededFiles(int width) {
    const wine::WindowsBuild& b = wine::suiteBuild(width);
    return {b.launcher(), b.runtime(), b.reader()};
}

// A shell link's target (its local base path) and icon location.
struct Shortcut {
    bool read = false;
    std::string target;
    std::string icon;
};

uint32_t little(const std::string& bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int index = size - 1; index >= 0; index--)
        value = value << 8 | (unsigned char)bytes[at + index];
    return value;
}

// Its UTF-16 string data as ASCII (the test's paths are ASCII).
std::string asciiOfUtf16(const std::string& bytes, size_t at, size_t units) {
    std::string text;
    for (size_t index = 0; index < units; index++)
        text += bytes[at + 2 * index];
    return text;
}

Shortcut readShortcut(const std::string& path) {
    Shortcut shortcut;
    std::string bytes = readFile(path);
    if (bytes.size() < 0x4c || little(bytes, 0, 4) != 0x4c)
        return shortcut;
    uint32_t flags = little(bytes, 0x14, 4);
    size_t at = 0x4c;
    if (flags & 0x01) // an ID list
        at += 2 + little(bytes, at, 2);
    if (flags & 0x02) { // link information: the local base path
        size_t base = at + little(bytes, at + 16, 4);
        shortcut.target = bytes.substr(base, bytes.find('\0', base) - base);
        at += little(bytes, at, 4);
    }
    // The strings: name, relative path, working directory, arguments, icon.
    for (uint32_t bit : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u}) {
        if (!(flags & bit))
            continue;
        size_t units = little(bytes, at, 2);
        if (bit == 0x40) {
            shortcut.icon = asciiOfUtf16(bytes, at + 2, units);
            // Wine counts the terminator among the units.
            while (!shortcut.icon.empty() && shortcut.icon.back() == '\0')
                shortcut.icon.pop_back();
        }
        at += 2 + 2 * units;
    }
    shortcut.read = at <= bytes.size();
    return shortcut;
}

// One way of installing: its scope and where Wine puts what.
struct Scope {
    const char* name;
    int width; // index in builds
    bool perMachine;
};

void PrintTo(const Scope& scope, std::ostream* out) {
    *out << scope.name;
}

const Scope scopes[] = {
    {"win64_PerUser", 0, false},
    {"win64_PerMachine", 0, true},
    {"win32_PerUser", 1, false},
    {"win32_PerMachine", 1, true},
};

// What the installed-programs entry shows besides the name, and the
// desktop shortcut decided at build time.
const std::vector<std::string> entryOptions = {"--desktop-shortcut",
                                               "--display-name",
                                               "My App",
                                               "--description",
                                               "Launches [tests]",
                                               "--help-url",
                                               "https://example.com/help",
                                               "--about-url",
                                               "https://example.com/about"};

class InstallerUnderWine : public ::testing::TestWithParam<Scope> {
  protected:
    void SetUp() override {
        wine::requireSuiteWidth(GetParam().width);
        if (IsSkipped() || HasFatalFailure())
            return;
        work = std::string(WINE_TEST_WORK_DIRECTORY) + "/installer-" + GetParam().name;
        wine::removeTree(work);
        wine::makeDirectories(work);
    }

    const wine::WindowsBuild& build() const {
        return wine::suiteBuild(GetParam().width);
    }
    const wine::WineSession& session() const {
        return wine::suiteWidth(GetParam().width).session;
    }

    // %NAME% as the session's programs see it.
    std::string windowsVariable(const std::string& name) {
        ProcessResult result = runWine(session(), {"cmd", "/c", "echo", "%" + name + "%"});
        std::vector<std::string> lines = linesOf(result.out);
        return lines.empty() ? "" : lines[0];
    }

    // The data of a REG_SZ value ("" for the default one), or of another
    // type; *found whether the value is there.
    std::string registryValue(const std::string& key, const std::string& name, bool* found,
                              const char* type = "REG_SZ") {
        std::vector<std::string> arguments = {"reg", "query", key};
        if (name.empty())
            arguments.push_back("/ve");
        else
            arguments.insert(arguments.end(), {"/v", name});
        ProcessResult result = runWine(session(), arguments);
        *found = false;
        for (const std::string& line : linesOf(result.out)) {
            size_t at = line.find(type);
            if (result.status == 0 && at != std::string::npos) {
                *found = true;
                return line.substr(std::min(line.size(), at + strlen(type) + 4));
            }
        }
        return "";
    }

    bool registryKeyExists(const std::string& key) {
        return runWine(session(), {"reg", "query", key}).status == 0;
    }

    // A package of version: a folder made by launchline bundle from the
    // stand-in runtime, its jar holding the version's text.
    std::string makePackage(const std::string& version,
                            const std::vector<std::string>& more = entryOptions) {
        std::string runtime = work + "/runtime", folder = work + "/MyApp-" + version;
        wine::makeDirectories(runtime + "/bin/server");
        EXPECT_EQ(wine::writeFile(runtime + "/bin/server/jvm.dll", "a stand-in VM library"), 0);
        EXPECT_EQ(wine::writeFile(runtime + "/release", "JAVA_VERSION=\"17.0.9\"\n"), 0);
        wine::makeDirectories(work + "/app-" + version + "/lib");
        std::string jar = work + "/app-" + version + "/lib/app.jar";
        EXPECT_EQ(wine::writeFile(jar, "version " + version), 0);
        ProcessResult made =
            runProcess({WINE_TEST_LAUNCHLINE, "bundle", "--runtime", runtime, "--main", "demo.Main",
                        "--name", "MyApp", "--output", folder, "--launcher", build().launcher(),
                        "--adapter", build().runtime(), "--no-cache", jar},
                       {}, 60);
        EXPECT_EQ(made.status, 0) << made.err;
        std::string msi = work + "/MyApp-" + version + ".msi";
        std::vector<std::string> arguments = {WINE_TEST_LAUNCHLINE,
                                              "installer",
                                              folder,
                                              "--name",
                                              "MyApp",
                                              "--version",
                                              version,
                                              "--publisher",
                                              "Example & Sons [test]",
                                              "--associate",
                                              ".jlt",
                                              "Launch test [document]",
                                              "--output",
                                              msi};
        arguments.insert(arguments.end(), more.begin(), more.end());
        // Per machine the package takes the extension over, with its
        // content type; per user it is only listed among its programs.
        if (GetParam().perMachine)
            arguments.insert(arguments.end(), {"--per-machine", "--associate-default",
                                               "--content-type", ".jlt", "text/x-launch-test"});
        made = runProcess(arguments, {}, 120);
        EXPECT_EQ(made.status, 0) << made.err;
        // On C:, where msiexec takes it from.
        std::string placed =
            wine::wineHostPath(session(), "C:\\packages\\MyApp-" + version + ".msi");
        wine::makeDirectories(placed.substr(0, placed.rfind('/')));
        wine::copyFile(msi, placed);
        return "C:\\packages\\MyApp-" + version + ".msi";
    }

    int msiexec(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"msiexec"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ProcessResult result = runWine(session(), command, {}, 300);
        // The loader's status keeps the low byte of msiexec's.
        return result.status;
    }

    std::string productCode(const std::string& version) {
        ProcessResult result = runProcess(
            {MSIINFO_PROGRAM, "export", work + "/MyApp-" + version + ".msi", "Property"}, {}, 60);
        for (const std::string& line : linesOf(result.out))
            if (line.rfind("ProductCode\t", 0) == 0)
                return line.substr(12);
        return "";
    }

    // The installed-programs entry's value; Wine keeps the entries of both
    // scopes under the machine's key.
    std::string programsEntry(const std::string& code, const std::string& name, bool* found,
                              const char* type = "REG_SZ") {
        const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
        std::string value = registryValue("HKLM" + key + code, name, found, type);
        return *found ? value : registryValue("HKCU" + key + code, name, found, type);
    }

    // Wine links the user's desktop to the home folder: a folder of the
    // prefix's own instead, kept from removal by a file of its own. Its
    // host path.
    std::string ownDesktop(const std::string& desktop) {
        std::string desktopHost = wine::wineHostPath(session(), desktop);
        std::error_code error;
        if (std::filesystem::is_symlink(desktopHost, error))
            std::filesystem::remove(desktopHost, error);
        wine::makeDirectories(desktopHost);
        EXPECT_EQ(wine::writeFile(desktopHost + "/keep.txt", "kept"), 0);
        return desktopHost;
    }

    std::string work;
};

TEST_P(InstallerUnderWine, InstallsRunsUpgradesAndUninstallsCleanly) {
    const Scope& scope = GetParam();
    std::string first = makePackage("1.7.14"), second = makePackage("1.7.15");
    std::string firstCode = productCode("1.7.14"), secondCode = productCode("1.7.15");
    ASSERT_FALSE(firstCode.empty());

    std::string profile = windowsVariable("USERPROFILE");
    std::string installed = scope.perMachine
                                ? "C:\\Program Files\\MyApp"
                                : windowsVariable("LOCALAPPDATA") + "\\Programs\\MyApp";
    // Wine 8 resolves the Start menu and the desktop of a per-machine
    // install to the user's folders too (Windows to the common ones).
    std::string menu = windowsVariable("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs";
    std::string desktop = profile + "\\Desktop";
    std::string classes =
        scope.perMachine ? "HKLM\\Software\\Classes\\" : "HKCU\\Software\\Classes\\";
    std::string desktopHost = ownDesktop(desktop);
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(msiexec({"/i", first, "/qn"}), 0);
    std::string bin = installed + "\\bin\\MyApp.exe";
    std::string installedHost = wine::wineHostPath(session(), installed);
    std::string bundle = work + "/MyApp-1.7.14";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle)) {
        if (!entry.is_regular_file())
            continue;
        std::string relative = entry.path().string().substr(bundle.size());
        EXPECT_EQ(readFile(installedHost + relative), readFile(entry.path().string())) << relative;
    }

    for (const std::string& folder : {menu, desktop}) {
        Shortcut shortcut = readShortcut(wine::wineHostPath(session(), folder + "\\My App.lnk"));
        ASSERT_TRUE(shortcut.read) << folder;
        EXPECT_EQ(shortcut.target, bin) << folder;
        // The package's icon, which is the launcher's image.
        EXPECT_EQ(shortcut.icon.substr(shortcut.icon.rfind('\\') + 1), "launcher.exe");
        EXPECT_EQ(readFile(wine::wineHostPath(session(), shortcut.icon)),
                  readFile(installedHost + "/bin/MyApp.exe"));
    }

    bool found = false;
    EXPECT_EQ(registryValue(classes + ".jlt\\OpenWithProgids", "MyApp.jlt", &found), "");
    EXPECT_TRUE(found) << "the program is listed among the extension's";
    // reg shows a key's missing default as "(value not set)".
    auto orNone = [](const std::string& value, bool there) {
        return there && value != "(value not set)" ? value : std::string("(none)");
    };
    std::string taken = registryValue(classes + ".jlt", "", &found);
    EXPECT_EQ(orNone(taken, found), scope.perMachine ? "MyApp.jlt" : "(none)")
        << "the extension's default is taken only with --associate-default";
    std::string type = registryValue(classes + ".jlt", "Content Type", &found);
    EXPECT_EQ(orNone(type, found), scope.perMachine ? "text/x-launch-test" : "(none)");
    EXPECT_EQ(registryValue(classes + "MyApp.jlt", "", &found), "Launch test [document]");
    EXPECT_EQ(registryValue(classes + "MyApp.jlt\\DefaultIcon", "", &found), bin + ",0");
    EXPECT_EQ(registryValue(classes + "MyApp.jlt\\shell\\open\\command", "", &found),
              "\"" + bin + "\" \"%1\"");
    EXPECT_EQ(programsEntry(firstCode, "DisplayName", &found), "My App");
    EXPECT_EQ(programsEntry(firstCode, "Comments", &found), "Launches [tests]");
    EXPECT_EQ(programsEntry(firstCode, "HelpLink", &found), "https://example.com/help");
    EXPECT_EQ(programsEntry(firstCode, "URLInfoAbout", &found), "https://example.com/about");
    EXPECT_EQ(programsEntry(firstCode, "NoModify", &found, "REG_DWORD"), "0x1");
    EXPECT_EQ(programsEntry(firstCode, "DisplayVersion", &found), "1.7.14");
    EXPECT_EQ(programsEntry(firstCode, "Publisher", &found), "Example & Sons [test]");

    // The shortcut's target starts the application from its installed
    // place; a file of the type reaches main as its one argument.
    std::string report = "C:\\packages\\report.txt";
    std::string reportHost = wine::wineHostPath(session(), report);
    wine::removeTree(reportHost);
    ProcessResult run = runWine(session(), {bin}, {{"RECORDING_RUNTIME_REPORT", report}}, 120);
    // The GUI launcher ends with 1 after main, as every launch of the suite.
    EXPECT_EQ(run.status, 1) << run.err;
    std::string recorded = readFile(reportHost);
    EXPECT_NE(recorded.find("main.argc 0"), std::string::npos) << recorded;

    // Wine 8 does not merge the user's Software\Classes into
    // HKEY_CLASSES_ROOT, so only the machine's association opens a file
    // there (Windows opens both; the values are checked above).
    if (scope.perMachine) {
        std::string document = "C:\\packages\\notes.jlt";
        ASSERT_EQ(wine::writeFile(wine::wineHostPath(session(), document), "notes"), 0);
        wine::removeTree(reportHost);
        runWine(session(), {"cmd", "/c", "start", "/wait", "", document},
                {{"RECORDING_RUNTIME_REPORT", report}}, 120);
        recorded = readFile(reportHost);
        EXPECT_NE(recorded.find("main.argc 1"), std::string::npos) << recorded;
        EXPECT_NE(recorded.find("main.arg 0 utf16:" + hexOf(document)), std::string::npos)
            << recorded;
    }

    // 1.7.15 replaces 1.7.14: one copy, the newer files.
    ASSERT_EQ(msiexec({"/i", second, "/qn"}), 0);
    EXPECT_EQ(readFile(installedHost + "/app/app.jar"), "version 1.7.15");
    EXPECT_EQ(programsEntry(secondCode, "DisplayVersion", &found), "1.7.15");
    programsEntry(firstCode, "DisplayName", &found);
    EXPECT_FALSE(found) << "1.7.14 is still installed beside 1.7.15";

    // 1.7.14 over 1.7.15 is refused (1603, of which the loader keeps 67) and
    // changes nothing.
    EXPECT_EQ(msiexec({"/i", first, "/qn"}), 1603 & 0xff);
    EXPECT_EQ(readFile(installedHost + "/app/app.jar"), "version 1.7.15");
    programsEntry(firstCode, "DisplayName", &found);
    EXPECT_FALSE(found);

    ASSERT_EQ(msiexec({"/x", second, "/qn"}), 0);
    EXPECT_FALSE(wine::fileExists(installedHost)) << installed;
    EXPECT_FALSE(wine::fileExists(wine::wineHostPath(session(), menu + "\\My App.lnk")));
    EXPECT_FALSE(wine::fileExists(desktopHost + "/My App.lnk"));
    for (const std::string& key :
         {classes + ".jlt", classes + "MyApp.jlt",
          std::string(scope.perMachine ? "HKLM" : "HKCU") + "\\Software\\MyApp"})
        EXPECT_FALSE(registryKeyExists(key)) << key;
    programsEntry(secondCode, "DisplayName", &found);
    EXPECT_FALSE(found);
}

INSTANTIATE_TEST_SUITE_P(Scope, InstallerUnderWine, ::testing::ValuesIn(scopes),
                         [](const auto& info) { return std::string(info.param.name); });

// A package whose texts are in another code page than Windows-1252 (a
// Cyrillic display name, a Japanese description: 932), installed quietly:
// the installed-programs entry and the Start-menu shortcut carry the
// names in Unicode, as Windows Installer reads them through the package's
// code page. One scope: the texts are the same tables in each.
class InstallerTextsUnderWine : public InstallerUnderWine {
  protected:
    // A value of the installed-programs entry as reg export writes it, in
    // UTF-16, so that no console code page stands between; "" when absent.
    std::string exportedEntry(const std::string& code, const std::string& name) {
        for (const char* root : {"HKCU", "HKLM"}) {
            std::string file = "C:\\packages\\entry.reg";
            std::string host = wine::wineHostPath(session(), file);
            std::filesystem::remove(host);
            runWine(session(),
                    {"reg", "export",
                     std::string(root) +
                         "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code,
                     file, "/y"});
            std::string text = utf8OfUtf16(readFile(host));
            std::string wanted = "\"" + name + "\"=\"";
            size_t at = text.find(wanted);
            if (at != std::string::npos)
                return text.substr(at + wanted.size(),
                                   text.find('"', at + wanted.size()) - at - wanted.size());
        }
        return "";
    }

    static std::string utf8OfUtf16(const std::string& bytes) {
        iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
        if (converter == (iconv_t)-1)
            return "";
        std::string input = bytes, output(bytes.size() * 2 + 4, '\0');
        char* in = &input[0];
        char* out = &output[0];
        size_t inLeft = input.size(), outLeft = output.size();
        iconv(converter, &in, &inLeft, &out, &outLeft);
        iconv_close(converter);
        return output.substr(0, output.size() - outLeft);
    }
};

TEST_P(InstallerTextsUnderWine, EntryAndShortcutShowTheNamesInUnicode) {
    // Пример Приложение; 説明
    const std::string shown = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 "
                              "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbe\xd0\xb6\xd0\xb5\xd0\xbd"
                              "\xd0\xb8\xd0\xb5";
    const std::string description = "\xe8\xaa\xac\xe6\x98\x8e";
    std::string package =
        makePackage("2.0.0", {"--display-name", shown, "--description", description});
    std::string code = productCode("2.0.0");
    ASSERT_FALSE(code.empty());
    std::string menu = windowsVariable("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs";
    ASSERT_EQ(msiexec({"/i", package, "/qn"}), 0);
    EXPECT_EQ(exportedEntry(code, "DisplayName"), shown);
    EXPECT_EQ(exportedEntry(code, "Comments"), description);
    std::string link = wine::wineHostPath(session(), menu + "\\" + shown + ".lnk");
    Shortcut shortcut = readShortcut(link);
    ASSERT_TRUE(shortcut.read) << link;
    EXPECT_EQ(shortcut.target.substr(shortcut.target.rfind('\\') + 1), "MyApp.exe");
    ASSERT_EQ(msiexec({"/x", package, "/qn"}), 0);
    EXPECT_FALSE(wine::fileExists(link));
    EXPECT_EQ(exportedEntry(code, "DisplayName"), "");
}

INSTANTIATE_TEST_SUITE_P(Scope, InstallerTextsUnderWine, ::testing::Values(scopes[0]),
                         [](const auto& info) { return std::string(info.param.name); });

// The package's own dialogs driven under Wine as a user would, pressed by
// the box reader: the licence shown as written, a folder typed in, the
// desktop shortcut's box checked; a Cancel that installs nothing; and the
// shortcut's property set on the command line (/qn). One scope: the
// dialogs are the same tables in each.
class InstallerDialogsUnderWine : public InstallerUnderWine {
  protected:
    // msiexec /i with the full user interface under the reader, which
    // presses steps; its report, "exit N" the last line.
    std::string installPressing(const std::string& package, const std::string& steps) {
        ProcessResult result =
            runWine(session(),
                    {"C:\\wine-suite\\msgbox_reader.exe", "--timeout", "240", "--press", steps,
                     "--arguments", "/i " + package, "C:\\windows\\system32\\msiexec.exe"},
                    {}, 300);
        std::string report;
        for (char c : result.out)
            if (c != '\r')
                report += c;
        return report;
    }
};

TEST_P(InstallerDialogsUnderWine, LicenseFolderAndShortcutPagesInstallAsChosen) {
    std::string license = work + "/license.txt";
    ASSERT_EQ(wine::writeFile(license, "Terms of [ProductName] {\\rtf1 \\b x}\n\tSecond line\n"),
              0);
    std::string package =
        makePackage("2.0.0", {"--license", license, "--choose-folder", "--choose-shortcut"});
    std::string desktopHost = ownDesktop(windowsVariable("USERPROFILE") + "\\Desktop");
    std::string installedHost =
        wine::wineHostPath(session(), windowsVariable("LOCALAPPDATA") + "\\Programs\\MyApp");
    std::string chosen = "C:\\Chosen Apps\\MyApp";
    std::string chosenHost = wine::wineHostPath(session(), chosen);

    // Cancel on the first page: the user's exit, nothing installed.
    std::string report = installPressing(package, "Cancel|Finish");
    EXPECT_NE(report.find("text Setup was left before it finished; nothing was changed."),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("pressed 2\nboxes 0\nexit 1602"), std::string::npos) << report;
    EXPECT_FALSE(wine::fileExists(installedHost));

    report = installPressing(
        package, "Next >|I accept the terms in the License Agreement+Next >|=" + chosen +
                     "+Next >|Create a shortcut on the desktop+Install|Finish");
    EXPECT_NE(report.find("pressed 5\nboxes 0\nexit 0"), std::string::npos) << report;
    EXPECT_NE(report.find("text Welcome to the MyApp Setup"), std::string::npos) << report;
    // The licence's text as written: no markup, property or tab taken.
    EXPECT_NE(report.find("Terms of [ProductName] {\\\\rtf1 \\\\b x}"), std::string::npos)
        << report;
    EXPECT_NE(report.find("Second line"), std::string::npos) << report;
    EXPECT_EQ(readFile(chosenHost + "/app/app.jar"), "version 2.0.0");
    EXPECT_FALSE(wine::fileExists(installedHost)) << "installed where it was not asked to be";
    Shortcut shortcut = readShortcut(desktopHost + "/MyApp.lnk");
    EXPECT_TRUE(shortcut.read) << "the box checked over the default of none";
    EXPECT_EQ(shortcut.target, chosen + "\\bin\\MyApp.exe");
    ASSERT_EQ(msiexec({"/x", package, "/qn"}), 0);
    EXPECT_FALSE(wine::fileExists(chosenHost));
    EXPECT_FALSE(wine::fileExists(desktopHost + "/MyApp.lnk"));

    // Without dialogs, the shortcut as the command line sets it (the box
    // above started from the default of none).
    ASSERT_EQ(msiexec({"/i", package, "/qn", "DESKTOP_SHORTCUT=1"}), 0);
    EXPECT_TRUE(wine::fileExists(installedHost + "/bin/MyApp.exe"));
    EXPECT_TRUE(wine::fileExists(desktopHost + "/MyApp.lnk"));
    ASSERT_EQ(msiexec({"/x", package, "/qn"}), 0);
    EXPECT_FALSE(wine::fileExists(installedHost));
}

// The browser over the folder page takes the folder typed into its path
// (the reader cannot pick from a folder list); the Start-menu group page
// refuses a group that leaves the Start menu and moves the shortcut into
// the one given; MENU_GROUP on the command line does the same without
// dialogs, and an unsafe one ends the installation before it changes
// anything.
TEST_P(InstallerDialogsUnderWine, BrowsedFolderAndMenuGroupPlaceFilesAndShortcut) {
    std::string package = makePackage("3.0.0", {"--choose-folder", "--choose-menu-group"});
    std::string menu = windowsVariable("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs";
    std::string menuHost = wine::wineHostPath(session(), menu);
    std::string installedHost =
        wine::wineHostPath(session(), windowsVariable("LOCALAPPDATA") + "\\Programs\\MyApp");
    std::string browsed = "C:\\Browsed\\MyApp";
    std::string browsedHost = wine::wineHostPath(session(), browsed);
    // Where "..\..\Startup" would lead from the Start menu's Programs, and
    // the Startup folder inside it.
    std::vector<std::string> startups = {
        wine::wineHostPath(session(), windowsVariable("APPDATA") + "\\Microsoft\\Windows\\Startup"),
        menuHost + "/Startup"};
    auto startedAtLogon = [&]() {
        for (const std::string& startup : startups)
            if (wine::fileExists(startup + "/MyApp.lnk"))
                return true;
        return false;
    };

    std::string report = installPressing(package, "Next >|Browse...|=" + browsed +
                                                      "+OK|Next >|=..\\..\\Startup+Install|OK|"
                                                      "=Tools+Install|Finish");
    EXPECT_NE(report.find("pressed 8\nboxes 0\nexit 0"), std::string::npos) << report;
    EXPECT_NE(report.find("text Change the Installation Folder"), std::string::npos) << report;
    EXPECT_NE(report.find("text The Start menu folder is refused"), std::string::npos) << report;
    EXPECT_EQ(readFile(browsedHost + "/app/app.jar"), "version 3.0.0");
    EXPECT_FALSE(wine::fileExists(installedHost)) << "installed where it was not asked to be";
    Shortcut shortcut = readShortcut(menuHost + "/Tools/MyApp.lnk");
    EXPECT_TRUE(shortcut.read) << "no shortcut in the group typed";
    EXPECT_EQ(shortcut.target, browsed + "\\bin\\MyApp.exe");
    EXPECT_FALSE(wine::fileExists(menuHost + "/MyApp")) << "the default group was made too";
    EXPECT_FALSE(startedAtLogon());
    bool found = false;
    EXPECT_EQ(registryValue("HKCU\\Software\\MyApp", "MenuGroup", &found), "Tools");
    // The uninstall finds the group it was given, and takes it away.
    ASSERT_EQ(msiexec({"/x", package, "/qn"}), 0);
    EXPECT_FALSE(wine::fileExists(menuHost + "/Tools"));
    EXPECT_FALSE(wine::fileExists(browsedHost));

    ASSERT_EQ(msiexec({"/i", package, "/qn", "MENU_GROUP=QuietGroup"}), 0);
    EXPECT_TRUE(readShortcut(menuHost + "/QuietGroup/MyApp.lnk").read);
    EXPECT_FALSE(wine::fileExists(menuHost + "/MyApp"));
    ASSERT_EQ(msiexec({"/x", package, "/qn"}), 0);
    EXPECT_FALSE(wine::fileExists(menuHost + "/QuietGroup"));
    EXPECT_FALSE(wine::fileExists(installedHost));

    // Refused (1603, of which the loader keeps 67) before anything is put
    // in place.
    for (const char* unsafe : {"MENU_GROUP=..\\..\\Startup", "MENU_GROUP=CON"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_EQ(msiexec({"/i", package, "/qn", unsafe}), 1603 & 0xff);
        EXPECT_FALSE(wine::fileExists(installedHost));
        EXPECT_FALSE(startedAtLogon());
        EXPECT_FALSE(registryKeyExists("HKCU\\Software\\MyApp"));
    }
}

INSTANTIATE_TEST_SUITE_P(Scope, InstallerDialogsUnderWine, ::testing::Values(scopes[0]),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv) {
    return wine::runWineSuite(argc, argv, {"installer under Wine", neededFiles, nullptr});
}
