// The adapter as javai.dll of the 64-bit Windows build, under Wine: the
// real launcher loads it, and it loads a stand-in for a modern VM's
// jvm.dll (runtimes/adapter/recording_vm.cpp) from a runtime home on the
// prefix's C: drive. Each row checks the option strings the stand-in
// received (the class path keeps its ";"), the one line the adapter wrote
// to standard error, the launcher's box and its status, and where the VM's
// own dependencies are looked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/wine/wine_support.h"

namespace {

using Lines = std::vector<std::string>;

const std::string build = ADAPTER_WINE_WIN64_BUILD;
const std::string adapter = build + "/runtimes/adapter/javai.dll";
const std::string standIn = build + "/runtimes/adapter/recording_vm/jvm.dll";
const std::string needingStandIn = build + "/runtimes/adapter/recording_vm_needing/jvm.dll";
const std::string dependency = build + "/runtimes/adapter/vm_dependency.dll";
const std::string launcher = build + "/launcher/launcher.exe";
const std::string reader = build + "/tests/wine/msgbox_reader/msgbox_reader.exe";

wine::WineSession session;
std::string sessionFailure;

class AdapterWineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        for (const std::string& file :
             {adapter, standIn, needingStandIn, dependency, launcher, reader}) {
            if (!wine::fileExists(file)) {
                sessionFailure = "missing " + file + " (build the win64 preset first)";
                return;
            }
        }
        wine::makeDirectories(ADAPTER_WINE_WORK_DIRECTORY);
        wine::WineTools tools = {ADAPTER_WINE_LOADER, ADAPTER_WINE_SERVER, ADAPTER_WINE_XVFB,
                                 reader};
        sessionFailure = wine::startWineSession(&session, ADAPTER_WINE_WORK_DIRECTORY, tools);
    }
    void TearDown() override {
        wine::stopWineSession(&session);
    }
};

const std::string home = "C:\\Java\\modern";
const std::string refused = "Could not create Java VM";

struct Placed {
    std::string windowsPath;
    std::string file;
};

struct Case {
    std::string name;
    // Registered under the runtime key (home, C:\Apps\javai.dll and the
    // class path C:\App\classes); otherwise found from the launcher's place.
    bool registered = true;
    std::string launcherPath = "C:\\Apps\\launcher.exe";
    std::string commandLine;
    std::vector<Placed> files;
    // What the stand-in VM records; empty when it is never reached.
    Lines report;
    std::string adapterLine;
};

// The runtime home with the adapter where the registry names it and the
// stand-in VM at place (below the home).
std::vector<Placed> registeredHome(const std::string& place, const std::string& vm) {
    return {{"C:\\Apps\\javai.dll", adapter}, {home + "\\" + place, vm}};
}

Lines recorded(const Lines& options) {
    Lines lines = {"version=0x00010008", "ignoreUnrecognized=0"};
    for (const std::string& option : options) {
        lines.push_back("option=" + option);
    }
    return lines;
}

std::string refusal(const std::string& vmPath, const Lines& options) {
    std::string line =
        "javai: the Java VM " + vmPath + " refused to start (error -6) with options:";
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
        c.files = registeredHome("bin\\server\\jvm.dll", standIn);
        Lines options = {"-Djava.class.path=a.jar;b.jar;C:\\App\\classes",
                         "-Drecording.refuse",
                         "-Xint",
                         "-Xmx67108864",
                         "-Xnoclassgc",
                         "-verbose:gc"};
        c.report = recorded(options);
        c.adapterLine = refusal(serverVm, options);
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
        c.files = {{home + "\\bin\\javai.dll", adapter}, {serverVm, standIn}};
        Lines options = {"-Djava.class.path=dontrunthis.zip;d:vornsource.jar;c:vornsource.jar;" +
                             home + "\\lib\\rt.jar;" + home + "\\lib\\i18n.jar;" + home +
                             "\\lib\\classes.zip;" + home + "\\classes",
                         "-Drecording.refuse"};
        c.report = recorded(options);
        c.adapterLine = refusal(serverVm, options);
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "ClientVmInTheJreLayout";
        c.commandLine = "-Drecording.refuse Main";
        c.files = registeredHome("jre\\bin\\client\\jvm.dll", standIn);
        Lines options = {"-Djava.class.path=C:\\App\\classes", "-Drecording.refuse"};
        c.report = recorded(options);
        c.adapterLine = refusal(home + "\\jre\\bin\\client\\jvm.dll", options);
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "MissingVmNamesThePlaces";
        c.commandLine = "Main";
        c.files = {{"C:\\Apps\\javai.dll", adapter}};
        c.adapterLine = "javai: no Java VM library under " + home +
                        " (looked for bin\\server\\jvm.dll, bin\\client\\jvm.dll, "
                        "jre\\bin\\server\\jvm.dll, jre\\bin\\client\\jvm.dll)";
        cases.push_back(c);
    }
    {
        // Neither the launcher's directory nor the current one serves the
        // VM's dependencies.
        Case c;
        c.name = "VmDependencyBesideTheLauncherIsNotUsed";
        c.commandLine = "-Drecording.refuse Main";
        c.files = registeredHome("bin\\server\\jvm.dll", needingStandIn);
        c.files.push_back({"C:\\Apps\\vm_dependency.dll", dependency});
        c.files.push_back({"C:\\Work\\vm_dependency.dll", dependency});
        c.adapterLine = "javai: could not load the Java VM " + serverVm + ": error 126";
        cases.push_back(c);
    }
    {
        Case c;
        c.name = "VmDependencyFromTheRuntimesBin";
        c.commandLine = "-Drecording.refuse Main";
        c.files = registeredHome("bin\\server\\jvm.dll", needingStandIn);
        c.files.push_back({home + "\\bin\\vm_dependency.dll", dependency});
        Lines options = {"-Djava.class.path=C:\\App\\classes", "-Drecording.refuse"};
        c.report = recorded(options);
        c.report.insert(c.report.begin(), "dependency=42");
        c.adapterLine = refusal(serverVm, options);
        cases.push_back(c);
    }
    return cases;
}

const std::vector<Case>& allCases() {
    static const std::vector<Case> cases = makeCases();
    return cases;
}

std::string registryReady(const wine::WineSession& s, bool registered) {
    const std::string product = "HKLM\\Software\\JavaSoft\\Java Runtime Environment";
    std::string failure = wine::regDeleteKey(s, "HKLM\\Software\\JavaSoft", "64");
    if (!failure.empty() || !registered) {
        return failure;
    }
    const std::string values[][3] = {{product, "CurrentVersion", "1.1"},
                                     {product + "\\1.1", "JavaHome", home},
                                     {product + "\\1.1", "RuntimeLib", "C:\\Apps\\javai.dll"},
                                     {product + "\\1.1", "ClassPath", "C:\\App\\classes"}};
    for (const auto& value : values) {
        failure = wine::regAddValue(s, value[0], value[1], "REG_SZ", value[2], "64");
        if (!failure.empty()) {
            return failure;
        }
    }
    return "";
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

class AdapterUnderWine : public ::testing::TestWithParam<size_t> {};

TEST_P(AdapterUnderWine, Case) {
    ASSERT_TRUE(sessionFailure.empty()) << sessionFailure;
    const Case& c = allCases()[GetParam()];
    const wine::WineSession& s = session;
    ASSERT_EQ("", registryReady(s, c.registered));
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
        ASSERT_NE("", place(file.windowsPath, file.file)) << "not a C: path: " << file.windowsPath;
    }
    std::string launcherHost = wine::wineHostPath(s, c.launcherPath);
    ASSERT_NE("", launcherHost) << "not a C: path: " << c.launcherPath;
    wine::makeDirectories(launcherHost.substr(0, launcherHost.rfind('/')));
    ASSERT_EQ("", wine::stampCopy(ADAPTER_WINE_LAUNCHLINE, launcher, launcherHost, c.commandLine));
    for (const char* directory : {"C:\\Work", "C:\\reports"}) {
        std::string host = wine::wineHostPath(s, directory);
        ASSERT_NE("", host) << "not a C: path: " << directory;
        wine::makeDirectories(host);
    }

    wine::ReaderReport run = wine::runUnderReader(
        s, c.launcherPath, "C:\\Work", {{"RECORDING_VM_REPORT", "C:\\reports\\vm.txt"}}, 30);
    ASSERT_TRUE(run.complete && !run.timedOut) << "the reader did not finish:\n" << run.raw;
    ASSERT_EQ(1u, run.boxes.size()) << run.raw;
    EXPECT_EQ(refused, run.boxes[0].text);
    EXPECT_EQ(1u, run.exitStatus);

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
    EXPECT_EQ(Lines{c.adapterLine}, adapterLines) << run.raw;
}

INSTANTIATE_TEST_SUITE_P(Table, AdapterUnderWine, ::testing::Range<size_t>(0, allCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return allCases()[info.param].name;
                         });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new AdapterWineEnvironment);
    return RUN_ALL_TESTS();
}
