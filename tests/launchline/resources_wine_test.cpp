// Resources set by launchline, read back under Wine through the Windows
// API (LoadLibraryEx as a data file, FindResource, LoadImage,
// CreateIconFromResourceEx, GetFileVersionInfo, VerQueryValue), and the
// launcher still starting with them, for each width of the Windows build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/launchline/launchline_program.h"
#include "tests/launchline/launchline_test_support.h"
#include "tests/launchline/wine_programs.h"
#include "tests/support/icon_fixture.h"

namespace {

class ResourcesUnderWine : public LaunchlineTest {
  protected:
    // A file of the Windows build tree the program under test comes from.
    std::string built(const std::string& file) const {
        // Each name other than win32 takes the 64-bit tree, so a further entry in
        // launchlinePrograms() needs its own branch here.
        std::string tree =
            GetParam().name == "win32" ? WINE_TEST_WIN32_BUILD : WINE_TEST_WIN64_BUILD;
        return tree + "/" + file;
    }
};

// One image is a bitmap and the other a PNG, so both encodings an icon may hold go through. The
// sizes come back in the expected lines of the first test ("images 2", "icon 16 16", "icon 48
// 48"), so the two must change together.
const std::vector<icons::Image> twoImages = {
    {16, 16, icons::bitmap(16, 16, 0xff0000ff)},
    {48, 48, icons::png(48, 48, 0x00ff00ff)},
};

// A newline ends a line rather than starting another: "a\nb\n" gives a and b, with no empty third
// entry, while "a\n\nb" keeps the empty line in the middle.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Text without a closing newline still counts as a line. Then end is the size, at becomes
        // size + 1 and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

TEST_P(ResourcesUnderWine, TheWindowsApiReadsTheIconAndVersionBack) {
    std::string directory = scratchDirectory(("wine-read-" + GetParam().name).c_str());
    writeFile(directory + "/app.ico", icons::iconFile(twoImages), 0644);
    // The name matters: no option sets InternalName or OriginalFilename, and the test expects
    // MyApp and MyApp.exe for them, taken from this file name.
    std::string target = directory + "/MyApp.exe";
    writeFile(target, readFile(built("launcher/launcher.exe")), 0755);
    std::string output;
    // The Windows build of launchline sets them.
    ASSERT_EQ(runTool({"resources", target, "--icon", directory + "/app.ico", "--file-version",
                       "1.2.3.4", "--product-version", "1.2", "--product-name", "My App",
                       "--company", "Example Company", "--description", "Shows things",
                       "--copyright", "Copyright 2024"},
                      &output),
              0)
        << output;
    EXPECT_EQ(runWineProgram(GetParam().name,
                             built("tests/wine/resource_reader/resource_reader.exe"), {target},
                             &output),
              0)
        << output;
    std::vector<std::string> expected = {
        "version file 1.2.3.4 product 1.2.0.0 type 1 os 0x40004",
        "string CompanyName Example Company",
        "string FileDescription Shows things",
        "string FileVersion 1.2.3.4",
        "string InternalName MyApp",
        "string LegalCopyright Copyright 2024",
        "string OriginalFilename MyApp.exe",
        "string ProductName My App",
        "string ProductVersion 1.2",
        "translation 0409 04b0",
        "group 1 images 2",
        "icon 16 16 created 16 16",
        "icon 48 48 created 48 48",
        "loaded 32 32",
        // The launcher's own manifest, kept.
        "manifest " + std::to_string(readFile(LAUNCHER_MANIFEST).size()),
    };
    EXPECT_EQ(lines(output), expected) << output;
}

TEST_P(ResourcesUnderWine, KeepsTheManifestAndReadsTextsOutsideAscii) {
    const char* fixture =
        GetParam().name == "win32" ? PE32_RESOURCES_FIXTURE : PE64_RESOURCES_FIXTURE;
    // The path is an empty string when the fixture was not built, so its first character tells.
    if (fixture[0] == '\0')
        GTEST_SKIP() << "no MinGW-w64 resource compiler: the fixture with a manifest was not built";
    std::string directory = scratchDirectory(("wine-manifest-" + GetParam().name).c_str());
    std::string target = directory + "/fixture.exe";
    writeFile(target, readFile(fixture), 0755);
    std::string output;
    // UTF-8 reaches the host build as it is; the texts are then UTF-16.
    std::string command = shellQuoted(HOST_LAUNCHLINE) + " resources " + shellQuoted(target) +
                          " --company " + shellQuoted("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
    ASSERT_EQ(runCommand(command, &output), 0) << output;
    EXPECT_EQ(runWineProgram(GetParam().name,
                             built("tests/wine/resource_reader/resource_reader.exe"), {target},
                             &output),
              0)
        << output;
    std::vector<std::string> got = lines(output);
    for (const std::string& line :
         {std::string("string CompanyName Gr\\u00fc\\u00df \\u20ac"),
          std::string("manifest ") + std::to_string(readFile(FIXTURE_MANIFEST).size())})
        EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << "missing: " << line << "\n"
                                                                      << output;
}

TEST_P(ResourcesUnderWine, TheLauncherStillStarts) {
    const wine::WineSession& session = wineSessionOf(GetParam().name);
    std::string home = wine::wineHostPath(session, "C:\\ResourcedApp");
    ASSERT_NE(home, "");
    // The folder lies on the session's C: drive, where a report.txt of an earlier run could
    // otherwise satisfy the checks at the end.
    wine::removeTree(home);
    wine::makeDirectories(home + "/bin");
    wine::copyFile(built("tests/standins/recording_runtime/recording_runtime.dll"),
                   home + "/bin/javai.dll");
    std::string launcher = home + "/bin/app.exe";
    writeFile(launcher, readFile(built("launcher/launcher.exe")), 0755);
    writeFile(home + "/app.ico", icons::iconFile(twoImages), 0644);
    std::string output;
    // The line is stored before the resources are set, so the launch below also shows that
    // resources keeps it. Its parts return in the report: -Dgreeting=hi as property 1, demo.Main
    // as FindClass demo/Main, and the single argument as main.argc 1.
    ASSERT_EQ(runTool({"set", launcher, "-Dgreeting=hi demo.Main one"}, &output), 0) << output;
    ASSERT_EQ(runTool({"resources", launcher, "--icon", home + "/app.ico", "--file-version", "3.1",
                       "--product-name", "Demo"},
                      &output),
              0)
        << output;

    wine::ReaderReport run =
        wine::runUnderReader(session, "C:\\ResourcedApp\\bin\\app.exe", "C:\\ResourcedApp",
                             {{"RECORDING_RUNTIME_REPORT", "C:\\ResourcedApp\\report.txt"}}, 30);
    // Checked first, since the boxes and the exit status of a run that was cut short mean nothing.
    ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
    EXPECT_TRUE(run.boxes.empty()) << (run.boxes.empty() ? "" : run.boxes[0].text);
    // A completed launch ends with status 1.
    EXPECT_EQ(run.exitStatus, 1u);
    std::string report = readFile(home + "/report.txt");
    for (const char* expected : {"property 1 greeting=hi", "FindClass demo/Main", "main.argc 1"})
        EXPECT_NE(report.find(expected), std::string::npos) << "missing: " << expected << "\n"
                                                            << report;
}

// GoogleTest accepts letters, digits and underscores in this suffix and wants each one unique,
// which binds the names in launchlinePrograms().
std::string programName(const ::testing::TestParamInfo<LaunchlineProgram>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ResourcesUnderWine, ::testing::ValuesIn(launchlinePrograms()),
                         programName);

} // namespace
