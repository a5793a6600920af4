// The adapter as javai.dll of each Windows build, under Wine (64-bit Wine
// for win64, 32-bit Wine under emulation for win32, as in the Wine suite):
// the real launcher loads it, and it loads a stand-in for a modern VM's
// jvm.dll (tests/standins/recording_vm/recording_vm.cpp) of the same width from a
// runtime home on the prefix's C: drive. Each row checks the option strings the stand-in
// received (the class path keeps its ";"), the lines the adapter wrote to
// standard error, the boxes (the adapter's own, for a start without
// standard error, then the launcher's) and the status, the options file
// beside the launcher, and where the VM's own dependencies are looked for.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/other_builds.h"
#include "tests/wine/wine_support.h"

namespace {

using Lines = std::vector<std::string>;

// The files a row places, taken from the build of its width.
enum class Artifact { ADAPTER, STAND_IN, NEEDING_STAND_IN, DEPENDENCY };

struct Build {
    std::string name;      // "win64", "win32"
    std::string directory; // the preset's build tree
    std::string registryView;
    std::string adapter() const {
        return directory + "/runtimes/adapter/javai.dll";
    }
    std::string standIn() const {
        return directory + "/tests/standins/recording_vm/recording_vm/jvm.dll";
    }
    std::string needingStandIn() const {
        return directory + "/tests/standins/recording_vm/recording_vm_needing/jvm.dll";
    }
    std::string dependency() const {
        return directory + "/tests/standins/recording_vm/vm_dependency.dll";
    }
    std::string launcher() const {
        return directory + "/launcher/launcher.exe";
    }
    std::string reader() const {
        return directory + "/tests/wine/msgbox_reader/msgbox_reader.exe";
    }
    std::string file(Artifact artifact) const {
        switch (artifact) {
        case Artifact::ADAPTER:
            return adapter();
        case Artifact::STAND_IN:
            return standIn();
        case Artifact::NEEDING_STAND_IN:
            return needingStandIn();
        case Artifact::DEPENDENCY:
            return dependency();
        }
        return "";
    }
};

const Build builds[] = {
    {"win64", WINE_TEST_WIN64_BUILD, "64"},
    {"win32", WINE_TEST_WIN32_BUILD, "32"},
};

wine::WidthSession widths[2];

const wine::WineHost host = {WINE_TEST_LOADER, WINE_TEST_SERVER, WINE_TEST_XVFB,
                             WINE_TEST_WINE32_SYSROOT, WINE_TEST_WORK_DIRECTORY};

void startWidth(int width) {
    const Build& b = builds[width];
    wine::startBuildSession(
        &widths[width], "adapter under Wine", b.name, host, b.reader(),
        {b.adapter(), b.standIn(), b.needingStandIn(), b.dependency(), b.launcher(), b.reader()});
}

const std::string home = "C:\\Java\\modern";

struct Placed {
    std::string windowsPath;
    Artifact file;
};

struct Case {
    std::string name;
    // Registered under the runtime key (home, C:\Apps\javai.dll and the
    // class path C:\App\classes); otherwise found from the launcher's place.
    bool registered = true;
    std::string launcherPath = "C:\\Apps\\launcher.exe";
    std::string commandLine;
    std::vector<Placed> files;
    // Written beside the launcher as its .vmoptions file, when not empty.
    std::string optionsFile;
    // RECORDING_VM_EMULATE for the stand-in.
    std::string emulate;
    // Started as from the desktop: no standard error.
    bool withoutStderr = false;
    // What the stand-in VM records; empty when it is never reached.
    Lines report;
    Lines adapterLines;
    // Each box as "caption|text", in the order shown.
    Lines boxes = {"Error launching application|Could not create Java VM"};
    unsigned long exitStatus = 1;
};

// The runtime home with the adapter where the registry names it and the
// stand-in VM at place (below the home).
std::vector<Placed> registeredHome(const std::string& place, Artifact vm) {
    return {{"C:\\Apps\\javai.dll", Artifact::ADAPTER}, {home + "\\" + place, vm}};
}

// The adapter's hooks come first, then the launch's options.
Lines recorded(const Lines& options) {
    Lines lines = {"version=0x00010008", "ignoreUnrecognized=0", "option=vfprintf (with hook)",
                   "option=exit (with hook)", "option=abort (with hook)"};
    for (const std::string& option : options) {
        lines.push_back("option=" + option);
    }
    return lines;
}

std::string refusal(const std::string& vmPath, const Lines& options, int error = -6) {
    std::string line = "javai: the Java VM " + vmPath + " refused to start (error " +
                       std::to_string(error) + ") with options:";
    for (const std::string& option : options) {
        line += " " + option;
    }
    return line;
}

std::vector<Case> makeCases() {
    std::vector<Case> cases;
    const std::string serverVm = home + "\\bin\\server\\jvm.dll";
    {
        Case c;
        c.name = "OptionStringsWithTheSemicolonClassPath";
        c.commandLine =
            "-Drecording.refuse -mx64m -noclassgc -nojit -verbosegc -cp a.jar;b.jar Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        Lines options = {"-Djava.class.path=a.jar;b.jar;C:\\App\\classes",
                         "-Drecording.refuse",
                         "-Xint",
                         "-Xmx67108864",
                         "-Xnoclassgc",
                         "-verbose:gc"};
        c.report = recorded(options);
        c.adapterLines = {refusal(serverVm, options)};
        cases.push_back(c);
    }
    {
        // The bin-directory route with the shipped options: drive-relative
        // entries stay as they are on Windows.
        Case c;
        c.name = "OwnLocationShippedClassPath";
        c.registered = false;
        c.launcherPath = home + "\\bin\\launcher.exe";
        c.commandLine = "-Drecording.refuse -cp c:vornsource.jar -cp d:vornsource.jar -cp "
                        "dontrunthis.zip TrivialApplication";
        c.files = {{home + "\\bin\\javai.dll", Artifact::ADAPTER}, {serverVm, Artifact::STAND_IN}};
        Lines options = {"-Djava.class.path=dontrunthis.zip;d:vornsource.jar;c:vornsource.jar;" +
                             home + "\\lib\\rt.jar;" + home + "\\lib\\i18n.jar;" + home +
                             "\\lib\\classes.zip;" + home + "\\classes",
                         "-Drecording.refuse"};
        c.report = recorded(options);
        c.adapterLines = {refusal(serverVm, options)};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "ClientVmInTheJreLayout";
        c.commandLine = "-Drecording.refuse Main";
        c.files = registeredHome("jre\\bin\\client\\jvm.dll", Artifact::STAND_IN);
        Lines options = {"-Djava.class.path=C:\\App\\classes", "-Drecording.refuse"};
        c.report = recorded(options);
        c.adapterLines = {refusal(home + "\\jre\\bin\\client\\jvm.dll", options)};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "MissingVmNamesThePlaces";
        c.commandLine = "Main";
        c.files = {{"C:\\Apps\\javai.dll", Artifact::ADAPTER}};
        c.adapterLines = {"javai: no Java VM library under " + home +
                          " (looked for bin\\server\\jvm.dll, bin\\client\\jvm.dll, "
                          "jre\\bin\\server\\jvm.dll, jre\\bin\\client\\jvm.dll)"};
        cases.push_back(c);
    }
    {
        // Neither the launcher's directory nor the current one serves the
        // VM's dependencies.
        Case c;
        c.name = "VmDependencyBesideTheLauncherIsNotUsed";
        c.commandLine = "-Drecording.refuse Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::NEEDING_STAND_IN);
        c.files.push_back({"C:\\Apps\\vm_dependency.dll", Artifact::DEPENDENCY});
        c.files.push_back({"C:\\Work\\vm_dependency.dll", Artifact::DEPENDENCY});
        c.adapterLines = {"javai: could not load the Java VM " + serverVm + ": error 126"};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "VmDependencyFromTheRuntimesBin";
        c.commandLine = "-Drecording.refuse Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::NEEDING_STAND_IN);
        c.files.push_back({home + "\\bin\\vm_dependency.dll", Artifact::DEPENDENCY});
        Lines options = {"-Djava.class.path=C:\\App\\classes", "-Drecording.refuse"};
        c.report = recorded(options);
        c.report.insert(c.report.begin(), "dependency=42");
        c.adapterLines = {refusal(serverVm, options)};
        cases.push_back(c);
    }
    const std::string missingVm = "javai: no Java VM library under " + home +
                                  " (looked for bin\\server\\jvm.dll, bin\\client\\jvm.dll, "
                                  "jre\\bin\\server\\jvm.dll, jre\\bin\\client\\jvm.dll)";
    {
        // Started from the desktop: the adapter's box, then the launcher's.
        Case c;
        c.name = "MissingVmWithoutStderrInTheAdaptersBox";
        c.commandLine = "Main";
        c.files = {{"C:\\Apps\\javai.dll", Artifact::ADAPTER}};
        c.withoutStderr = true;
        c.boxes = {"Java VM could not start|" + missingVm,
                   "Error launching application|Could not create Java VM"};
        cases.push_back(c);
    }
    {
        // The VM's complaint, its refusal and the file's line, in one box.
        Case c;
        c.name = "RefusedFileOptionWithoutStderrInTheAdaptersBox";
        c.commandLine = "Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        c.optionsFile = "-Xunknown-option\n";
        c.withoutStderr = true;
        Lines options = {"-Djava.class.path=C:\\App\\classes", "-Xunknown-option"};
        c.report = recorded(options);
        c.boxes = {"Java VM could not start|Unrecognized option: -Xunknown-option\n" +
                       refusal(serverVm, options, -1) +
                       "\njavai: C:\\Apps\\launcher.exe.vmoptions:1: the Java VM refused "
                       "-Xunknown-option",
                   "Error launching application|Could not create Java VM"};
        cases.push_back(c);
    }
    {
        // The VM ends the process while it is created: what it printed is
        // shown, and the process ends with its status, without the
        // launcher's box.
        Case c;
        c.name = "VmExitingDuringCreationShowsWhatItPrinted";
        c.commandLine = "Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        c.emulate = "exit-during-create";
        c.withoutStderr = true;
        c.report = recorded({"-Djava.class.path=C:\\App\\classes"});
        c.boxes = {"Java VM could not start|Error occurred during initialization of VM\n"
                   "recording: exiting with status 3"};
        c.exitStatus = 3;
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "VmAbortingDuringCreationShowsWhatItPrinted";
        c.commandLine = "Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        c.emulate = "abort-during-create";
        c.withoutStderr = true;
        c.report = recorded({"-Djava.class.path=C:\\App\\classes"});
        c.boxes = {"Java VM could not start|Error occurred during initialization of VM\n"
                   "recording: aborting"};
        cases.push_back(c);
    }
    {
        // With a standard error the VM's text goes there, and no box of
        // the adapter's appears.
        Case c;
        c.name = "VmExitingDuringCreationWithStderrPrintsThere";
        c.commandLine = "Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        c.emulate = "exit-during-create";
        c.report = recorded({"-Djava.class.path=C:\\App\\classes"});
        c.boxes = {};
        c.exitStatus = 3;
        cases.push_back(c);
    }
    {
        // Byte-order mark, CRLF, comments, %~dp0 as a Windows path, a
        // character of the ANSI code page, and the line the VM refused.
        Case c;
        c.name = "OptionsFileBesideTheLauncher";
        c.commandLine = "-mx64m -Dp=line Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        c.optionsFile = "\xEF\xBB\xBF# options\r\n"
                        "-Xmx3g\r\n"
                        "\r\n"
                        "-Dp=file\r\n"
                        "-Dapp.home=%~dp0..\r\n"
                        "--add-opens java.base/java.lang=ALL-UNNAMED\r\n"
                        "-Dname=Jos\xC3\xA9\r\n"
                        "-Drecording.refuse\r\n";
        Lines options = {"-Djava.class.path=C:\\App\\classes",
                         "-Dp=line",
                         "-Xmx67108864",
                         "-Xmx3g",
                         "-Dp=file",
                         "-Dapp.home=C:\\Apps\\..",
                         "--add-opens=java.base/java.lang=ALL-UNNAMED",
                         "-Dname=Jos\xE9",
                         "-Drecording.refuse"};
        c.report = recorded(options);
        c.adapterLines = {refusal(serverVm, options)};
        const Lines fileLines = {"2: -Xmx3g",
                                 "4: -Dp=file",
                                 "5: -Dapp.home=C:\\Apps\\..",
                                 "6: --add-opens=java.base/java.lang=ALL-UNNAMED",
                                 "7: -Dname=Jos\xE9",
                                 "8: -Drecording.refuse"};
        for (const std::string& line : fileLines) {
            c.adapterLines.push_back("javai: C:\\Apps\\launcher.exe.vmoptions:" + line);
        }
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "OptionsFileOutsideTheCodePageIsRefused";
        c.commandLine = "Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        c.optionsFile = "-Xmx3g\n-Dname=\xE4\xB8\xAD\n";
        c.adapterLines = {"javai: C:\\Apps\\launcher.exe.vmoptions:2: the option cannot be "
                          "written in the system's code page: -Dname=?"};
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "OptionsFileNotUtf8IsRefused";
        c.commandLine = "Main";
        c.files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN);
        c.optionsFile = "-Xmx3g\r\n-Dname=Jos\xE9\r\n";
        c.adapterLines = {"javai: C:\\Apps\\launcher.exe.vmoptions:2: the options file is not "
                          "UTF-8 text"};
        cases.push_back(c);
    }
    return cases;
}

const std::vector<Case>& allCases() {
    static const std::vector<Case> cases = makeCases();
    return cases;
}

std::string registryReady(const wine::WineSession& s, const std::string& view, bool registered) {
    const std::string product = "HKLM\\Software\\JavaSoft\\Java Runtime Environment";
    std::vector<wine::RegistryItem> items = {
        {wine::RegistryItem::DELETE_KEY, "HKLM\\Software\\JavaSoft", "", ""}};
    if (registered) {
        items.push_back({wine::RegistryItem::SZ, product, "CurrentVersion", "1.1"});
        items.push_back({wine::RegistryItem::SZ, product + "\\1.1", "JavaHome", home});
        items.push_back(
            {wine::RegistryItem::SZ, product + "\\1.1", "RuntimeLib", "C:\\Apps\\javai.dll"});
        items.push_back(
            {wine::RegistryItem::SZ, product + "\\1.1", "ClassPath", "C:\\App\\classes"});
    }
    return wine::regImport(s, items, view);
}

Lines splitLines(const std::string& text) {
    Lines lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

struct Param {
    size_t index;
    int build;
};

void PrintTo(const Param& param, std::ostream* out) {
    *out << builds[param.build].name << " " << allCases()[param.index].name;
}

class AdapterUnderWine : public ::testing::TestWithParam<Param> {};

TEST_P(AdapterUnderWine, Case) {
    const Build& build = builds[GetParam().build];
    const wine::WidthSession& width = widths[GetParam().build];
    if (!width.skipped.empty()) {
        GTEST_SKIP() << width.skipped;
    }
    ASSERT_TRUE(width.failure.empty()) << width.failure;
    const Case& c = allCases()[GetParam().index];
    const wine::WineSession& s = width.session;
    ASSERT_EQ("", registryReady(s, build.registryView, c.registered));
    for (const char* root : {"C:\\Apps", "C:\\App", "C:\\Java", "C:\\Work", "C:\\reports"}) {
        std::string host = wine::wineHostPath(s, root);
        ASSERT_NE("", host) << "not a C: path: " << root;
        wine::removeTree(host);
    }
    // Copies file to its place on C:; returns its host path, empty off C:.
    auto place = [&](const std::string& windowsPath, const std::string& file) {
        std::string host = wine::wineHostPath(s, windowsPath);
        if (!host.empty()) {
            wine::makeDirectories(host.substr(0, host.rfind('/')));
            wine::copyFile(file, host);
        }
        return host;
    };
    for (const Placed& file : c.files) {
        ASSERT_NE("", place(file.windowsPath, build.file(file.file)))
            << "not a C: path: " << file.windowsPath;
    }
    std::string launcherHost = wine::wineHostPath(s, c.launcherPath);
    ASSERT_NE("", launcherHost) << "not a C: path: " << c.launcherPath;
    wine::makeDirectories(launcherHost.substr(0, launcherHost.rfind('/')));
    ASSERT_EQ("",
              wine::stampCopy(WINE_TEST_LAUNCHLINE, build.launcher(), launcherHost, c.commandLine));
    for (const char* directory : {"C:\\Work", "C:\\reports"}) {
        std::string host = wine::wineHostPath(s, directory);
        ASSERT_NE("", host) << "not a C: path: " << directory;
        wine::makeDirectories(host);
    }
    if (!c.optionsFile.empty()) {
        ASSERT_EQ(0, wine::writeFile(launcherHost + ".vmoptions", c.optionsFile));
    }

    std::map<std::string, std::string> environment = {
        {"RECORDING_VM_REPORT", "C:\\reports\\vm.txt"}, {"RECORDING_VM_EMULATE", c.emulate}};
    wine::ReaderReport run =
        c.withoutStderr
            ? wine::runUnderReaderWithoutStderr(s, c.launcherPath, "C:\\Work", environment, 30)
            : wine::runUnderReader(s, c.launcherPath, "C:\\Work", environment, 30);
    ASSERT_TRUE(run.complete && !run.timedOut) << "the reader did not finish:\n" << run.raw;
    Lines boxes;
    for (const wine::BoxReport& box : run.boxes) {
        boxes.push_back(box.caption + "|" + box.text);
    }
    EXPECT_EQ(c.boxes, boxes) << run.raw;
    EXPECT_EQ(c.exitStatus, run.exitStatus);

    bool reached = false;
    std::string reportHost = wine::wineHostPath(s, "C:\\reports\\vm.txt");
    ASSERT_NE("", reportHost) << "not a C: path: C:\\reports\\vm.txt";
    std::string report = readFile(reportHost, &reached);
    EXPECT_EQ(c.report, reached ? splitLines(report) : Lines{});
    Lines adapterLines;
    for (const std::string& line : splitLines(run.raw)) {
        if (line.rfind("javai: ", 0) == 0) {
            adapterLines.push_back(line);
        }
    }
    EXPECT_EQ(c.adapterLines, adapterLines) << run.raw;
}

std::vector<Param> allParams() {
    std::vector<Param> params;
    for (int build = 0; build < 2; build++) {
        for (size_t i = 0; i < allCases().size(); i++) {
            params.push_back({i, build});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, AdapterUnderWine, ::testing::ValuesIn(allParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return builds[info.param.build].name + "_" +
                                    allCases()[info.param.index].name;
                         });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new wine::WidthsEnvironment(widths, startWidth));
    return statusOfAllTests();
}
