// The release programs of both widths under Wine (the 64-bit build in
// 64-bit Wine, the 32-bit build in 32-bit Wine): the console launcher's
// exit statuses and error lines against the GUI launcher's, with the
// recording runtime as javai.dll beside them; and what the launchers'
// manifest changes inside a process, shown by manifest_probe built with it
// and without it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/wine/pe_file.h"
#include "tests/wine/pe_resources.h"
#include "tests/support/other_builds.h"
#include "tests/support/wine_fixture.h"
#include "tests/wine/wine_support.h"

namespace {

std::vector<std::string> neededFiles(int width) {
    const wine::WindowsBuild& b = wine::suiteBuild(width);
    return {b.launcher(), b.consoleLauncher(), b.runtime(),
            b.reader(),   b.manifestProbe(),   b.bareManifestProbe()};
}

// ---- Exit statuses and where launch errors go.

const std::string home = "C:\\Release\\Runtime";
const std::string reportPath = "C:\\Release\\report.txt";

struct StatusCase {
    std::string name;
    bool console;
    std::string emulate;
    std::string commandLine; // empty: the shipped one
    unsigned long status;
    std::string box;       // the one box expected, or none
    std::string errorLine; // a line expected on standard error, or none
    std::string lastReported;
};

const StatusCase statusCases[] = {
    {"ConsoleMainReturns", true, "", "", 0, "", "", "DestroyJavaVM"},
    {"ConsoleMainThrows", true, "main-throws", "", 1, "", "", "DestroyJavaVM"},
    // The runtime asks for the box and ends the process on any call that
    // would describe the exception: a console start shows no box and asks
    // nothing, so it still ends with 1.
    {"ConsoleMainThrowsWithTheBoxAsked", true,
     "main-throws-with-cause,exception-box,describing-crashes", "", 1, "", "", "DestroyJavaVM"},
    {"ConsoleClassMissing", true, "missing-class", "", 1, "",
     "Error launching application: Class not found: TrivialApplication",
     "FindClass TrivialApplication"},
    {"ConsoleIllegalOption", true, "", "-bogus Main", 1, "",
     "Error launching application: Illegal option: -bogus", "Opt_InitHeapOptions"},
    {"GuiMainReturns", false, "", "", 1, "", "", "DestroyJavaVM"},
    {"GuiMainThrows", false, "main-throws", "", 1, "", "", "DestroyJavaVM"},
    {"GuiClassMissing", false, "missing-class", "", 1, "Class not found: TrivialApplication", "",
     "FindClass TrivialApplication"},
};

struct StatusParam {
    size_t index;
    int build;
};

void PrintTo(const StatusParam& param, std::ostream* out) {
    *out << wine::suiteBuild(param.build).name << " " << statusCases[param.index].name;
}

class LauncherStatus : public ::testing::TestWithParam<StatusParam> {
  protected:
    void SetUp() override {
        wine::requireSuiteWidth(GetParam().build);
    }
};

std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    size_t start = trimmed.rfind('\n');
    std::string line = start == std::string::npos ? trimmed : trimmed.substr(start + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

TEST_P(LauncherStatus, Case) {
    const wine::WindowsBuild& build = wine::suiteBuild(GetParam().build);
    const wine::WineSession& session = wine::suiteWidth(GetParam().build).session;
    const StatusCase& c = statusCases[GetParam().index];
    std::string homeHost = wine::wineHostPath(session, home);
    std::string reportHost = wine::wineHostPath(session, reportPath);
    wine::removeTree(wine::wineHostPath(session, "C:\\Release"));
    wine::makeDirectories(homeHost + "/bin");
    wine::copyFile(build.runtime(), homeHost + "/bin/javai.dll");
    std::string name = c.console ? "launcher-console.exe" : "launcher.exe";
    std::string program = home + "\\bin\\" + name;
    std::string built = c.console ? build.consoleLauncher() : build.launcher();
    if (c.commandLine.empty())
        wine::copyFile(built, homeHost + "/bin/" + name);
    else
        ASSERT_EQ(
            wine::stampCopy(WINE_TEST_LAUNCHLINE, built, homeHost + "/bin/" + name, c.commandLine),
            "");

    std::map<std::string, std::string> environment = {{"RECORDING_RUNTIME_REPORT", reportPath}};
    if (!c.emulate.empty())
        environment["RECORDING_RUNTIME_EMULATE"] = c.emulate;
    wine::ReaderReport run = wine::runUnderReader(session, program, home, environment, 30);
    ASSERT_TRUE(run.complete && !run.timedOut) << "the reader did not finish:\n" << run.raw;
    EXPECT_EQ(run.exitStatus, c.status);
    std::vector<std::string> boxes;
    for (const wine::BoxReport& box : run.boxes)
        boxes.push_back(box.text);
    EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(lastLine(readFile(reportHost)), c.lastReported);

    if (!c.console)
        return;
    // Straight from the loader, to see the console program's own streams.
    ProcessResult direct = wine::runWine(session, {program}, environment, 30);
    EXPECT_EQ((unsigned long)direct.status, c.status);
    // The C runtime's text mode ends lines with CR LF.
    direct.err.erase(std::remove(direct.err.begin(), direct.err.end(), '\r'), direct.err.end());
    if (!c.errorLine.empty()) {
        EXPECT_NE(direct.err.find(c.errorLine + "\n"), std::string::npos) << direct.err;
    } else {
        EXPECT_EQ(direct.err.find("Error launching application"), std::string::npos) << direct.err;
    }
}

std::vector<StatusParam> statusParams() {
    std::vector<StatusParam> params;
    for (int build = 0; build < 2; build++)
        for (size_t i = 0; i < sizeof statusCases / sizeof *statusCases; i++)
            params.push_back({i, build});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherStatus, ::testing::ValuesIn(statusParams()),
                         [](const ::testing::TestParamInfo<StatusParam>& info) {
                             return wine::suiteBuild(info.param.build).name + "_" +
                                    statusCases[info.param.index].name;
                         });

// ---- The manifest, seen from inside a process.

// The probe's "name value" lines; repeated names keep every value in order.
std::map<std::string, std::vector<std::string>> probeLines(const std::string& output) {
    std::map<std::string, std::vector<std::string>> lines;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        std::string line =
            output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t space = line.find(' ');
        if (space != std::string::npos)
            lines[line.substr(0, space)].push_back(line.substr(space + 1));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

std::string only(const std::map<std::string, std::vector<std::string>>& lines,
                 const std::string& name) {
    auto found = lines.find(name);
    if (found == lines.end() || found->second.size() != 1)
        return "(" + name + " shown " +
               std::to_string(found == lines.end() ? 0 : found->second.size()) + " times)";
    return found->second[0];
}

// Runs a probe copy as the Windows 10 this prefix pretends to be for it
// (Wine's per-program version setting), so the version a program without
// the supportedOS entries is told differs from the true one.
std::map<std::string, std::vector<std::string>>
runProbe(const wine::WineSession& session, const std::string& built, const std::string& name) {
    std::string directory = wine::wineHostPath(session, "C:\\Release\\Probe");
    wine::makeDirectories(directory);
    wine::copyFile(built, directory + "/" + name);
    std::string failure = wine::regAddValue(session, "HKCU\\Software\\Wine\\AppDefaults\\" + name,
                                            "Version", "REG_SZ", "win10", "");
    EXPECT_EQ(failure, "");
    ProcessResult result = wine::runWine(session, {"C:\\Release\\Probe\\" + name}, {}, 30);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return probeLines(result.out);
}

// The parameter indexes builds.
class Manifest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        wine::requireSuiteWidth(GetParam());
    }
    const wine::WindowsBuild& build() const {
        return wine::suiteBuild(GetParam());
    }
    const wine::WineSession& session() const {
        return wine::suiteWidth(GetParam()).session;
    }
};

TEST_P(Manifest, ProbeCarriesTheLaunchersManifest) {
    auto manifestOf = [](const std::string& path) {
        std::string bytes = readFile(path);
        pe::Image image = pe::read(bytes);
        std::vector<pe::Resource> resources;
        std::string failure = pe::readResources(bytes, image, &resources);
        EXPECT_EQ(failure, "") << path;
        for (const pe::Resource& resource : resources)
            if (resource.type == pe::RESOURCE_MANIFEST && resource.id == 1)
                return resource.data;
        return std::string();
    };
    std::string manifest = manifestOf(build().launcher());
    ASSERT_FALSE(manifest.empty());
    EXPECT_EQ(manifestOf(build().consoleLauncher()), manifest);
    EXPECT_EQ(manifestOf(build().manifestProbe()), manifest);
    EXPECT_EQ(manifestOf(build().bareManifestProbe()), "");
}

TEST_P(Manifest, IsFoundAndParsedWhenTheProcessIsCreated) {
    auto with = runProbe(session(), build().manifestProbe(), "manifest_probe.exe");
    EXPECT_EQ(only(with, "run-level"), "1") << "asInvoker";
    EXPECT_EQ(with["supported-os"],
              (std::vector<std::string>{"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                                        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                                        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));
    EXPECT_EQ(only(with, "dpi-aware-setting"), "true/pm");
    EXPECT_EQ(only(with, "dpi-awareness-setting"), "PerMonitorV2, PerMonitor");
    EXPECT_EQ(only(with, "dpi-aware"), "1");
    EXPECT_EQ(only(with, "dpi-awareness"), "2") << "per monitor";
    EXPECT_EQ(only(with, "long-path-aware"), "true");
    std::string controls = only(with, "comctl32");
    EXPECT_NE(controls.find("\\winsxs\\"), std::string::npos) << controls;
    EXPECT_NE(controls.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::string::npos)
        << controls;

    auto without = runProbe(session(), build().bareManifestProbe(), "manifest_probe_bare.exe");
    EXPECT_EQ(only(without, "run-level"), "0");
    EXPECT_EQ(without.count("supported-os"), 0u);
    EXPECT_EQ(only(without, "dpi-aware-setting"), "none");
    EXPECT_EQ(only(without, "dpi-awareness-setting"), "none");
    EXPECT_EQ(only(without, "long-path-aware"), "none");
    EXPECT_EQ(only(without, "comctl32").find("\\winsxs\\"), std::string::npos);
}

// A program reading the version the system reports (GetVersionEx, where a
// JVM takes os.version from) is told the truth only with the supportedOS
// entries; without them Windows 8.1 and later say 6.2.
TEST_P(Manifest, ReportedVersionIsTheTrueOneOnlyWithTheManifest) {
    auto with = runProbe(session(), build().manifestProbe(), "manifest_probe.exe");
    auto without = runProbe(session(), build().bareManifestProbe(), "manifest_probe_bare.exe");
    EXPECT_EQ(only(with, "true-version").substr(0, 5), "10.0.");
    EXPECT_EQ(only(with, "version"), only(with, "true-version"));
    EXPECT_EQ(only(without, "true-version"), only(with, "true-version"));
    EXPECT_EQ(only(without, "version"), "6.2.9200");
}

INSTANTIATE_TEST_SUITE_P(Width, Manifest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return wine::suiteBuild(info.param).name;
                         });

} // namespace

int main(int argc, char** argv) {
    return wine::runWineSuite(argc, argv, {"release under Wine", neededFiles, nullptr});
}
