// Shipping an application on Windows, under Wine: the launcher's splitter
// against the system's CommandLineToArgvW over a table of command lines and
// many generated ones; a launcher whose line holds %* started with an exact
// UTF-16 command line, its arguments (OpenJDK's cases among them) arriving
// in main whole and as the java command's main gets them; and a folder
// written by launchline bundle, started from its own place. Each runs with
// the 64-bit build in 64-bit Wine and with the 32-bit build in 32-bit Wine.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/framebuffer.h"
#include "tests/support/java_argument_cases.h"
#include "tests/support/other_builds.h"
#include "tests/support/wine_fixture.h"
#include "tests/support/text.h"
#include "tests/wine/wine_support.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> neededFiles(int width) {
    const wine::WindowsBuild& b = wine::suiteBuild(width);
    return {b.commandLineProbe(), b.launcher(), b.runtime(),
            b.reader(),           b.adapter(),  b.standInVm()};
}

// Writes text to a Windows path on C:, its directory made; false when off C:.
bool placeText(const wine::WineSession& session, const std::string& windowsPath,
               const std::string& text) {
    std::string host = wine::wineHostPath(session, windowsPath);
    if (host.empty())
        return false;
    wine::makeDirectories(host.substr(0, host.rfind('/')));
    return wine::writeFile(host, text) == 0;
}

// Command lines whose splitting has a rule of its own: quotes, backslashes
// before quotes and elsewhere, empty arguments, blanks, the program name,
// characters beyond ASCII (UTF-8 here, UTF-16 in the probe). The splitter
// follows the C runtime, which parts from CommandLineToArgvW in one rule:
// "" inside quotes is a literal quote there and the quotes stay open.
enum Agreement { SAME, DIFFERS };

struct TableLine {
    const char* line;
    Agreement withSystem;
};

const TableLine tableLines[] = {
    {"", SAME},
    {"app.exe", SAME},
    {"app.exe a b", SAME},
    {"app.exe \t a\t\tb  ", SAME},
    {"\"C:\\Program Files\\My App\\app.exe\" x", SAME},
    {"\"C:\\dir\\\"x y", SAME},
    {"\"prog name\"x y", SAME},
    {" app.exe a", SAME},
    {"app.exe \"a b\" c", SAME},
    {"app.exe a\"b c\"d", SAME},
    {"app.exe \"a b", SAME},
    {"app.exe \"\" x \"\"", SAME},
    {"app.exe C:\\dir\\ a\\\\b", SAME},
    {"app.exe \\\"a", SAME},
    {"app.exe a\\\\\\\"b", SAME},
    {"app.exe a\\\\\\\\\"b c\"", SAME},
    {"app.exe \"C:\\dir\\\\\" next", SAME},
    {"app.exe \"C:\\dir\\\" next", SAME},
    {"app.exe a\\", SAME},
    {"app.exe \"a\"\"b\"", SAME},
    {"app.exe \"a\"\"b c\"", DIFFERS},
    {"app.exe \"\"\"a\"", SAME},
    {"app.exe \"\"\"\"", SAME},
    {"app.exe \"\"\"\"\"\" x", SAME},
    {"app.exe a\"\"\"b\"\"\"c", SAME},
    {"app.exe a\"\"b", SAME},
    {"app.exe \"\"\"a b c d\"\"\"", DIFFERS},
    {"app.exe \"a \"\" b\"", DIFFERS},
    {"app.exe \"\"\"\" x", DIFFERS},
    {"app.exe \"say \"\"hi\"\" there\"", DIFFERS},
    {"app.exe caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", SAME},
};

// Lines made of the characters that matter, from a fixed seed, so every
// run compares the same ones. No quote follows a quote, so the one rule
// where the two part never applies.
Lines generatedLines(size_t count) {
    static const char* const pieces[] = {"a", " ", "\t", "\"", "\\", "\xc3\xa9", "b"};
    Lines lines;
    unsigned state = 12345;
    for (size_t i = 0; i < count; i++) {
        std::string line = i % 3 == 0 ? "\"app x.exe\" " : "app.exe ";
        state = state * 1103515245u + 12345u;
        size_t length = 1 + (state >> 16) % 14;
        for (size_t j = 0; j < length; j++) {
            state = state * 1103515245u + 12345u;
            const char* piece = pieces[(state >> 16) % (sizeof pieces / sizeof *pieces)];
            if (piece[0] != '"' || line.back() != '"')
                line += piece;
        }
        lines.push_back(line);
    }
    return lines;
}

class CommandLineUnderWine : public wine::WidthTest {};

TEST_P(CommandLineUnderWine, SplitterAgreesWithTheSystem) {
    const wine::WineSession& session = this->session();
    Lines lines;
    std::vector<Agreement> agreements;
    for (const TableLine& row : tableLines) {
        lines.push_back(row.line);
        agreements.push_back(row.withSystem);
    }
    Lines generated = generatedLines(400);
    lines.insert(lines.end(), generated.begin(), generated.end());
    agreements.resize(lines.size(), SAME);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    ASSERT_TRUE(placeText(session, "C:\\command-line\\lines.txt", text));
    std::string probeCopy = wine::wineHostPath(session, "C:\\command-line\\probe.exe");
    wine::copyFile(build().commandLineProbe(), probeCopy);

    ProcessResult run = wine::runWine(
        session, {"C:\\command-line\\probe.exe", "--compare", "C:\\command-line\\lines.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    Lines answers;
    for (size_t at = 0; at < run.out.size();) {
        size_t end = run.out.find('\n', at);
        std::string answer = run.out.substr(at, end - at);
        if (!answer.empty() && answer.back() == '\r')
            answer.pop_back();
        answers.push_back(answer);
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    ASSERT_EQ(answers.size(), lines.size()) << run.out;
    for (size_t i = 0; i < answers.size(); i++)
        EXPECT_EQ(answers[i].compare(0, 4, agreements[i] == SAME ? "same" : "diff"), 0)
            << answers[i];
}

// The word that stands before each of OpenJDK's cases in one command line.
const char nextCase[] = "--next-case--";

TEST_P(CommandLineUnderWine, PercentStarHandsTheArgumentsToMainInUtf16) {
    const wine::WineSession& session = this->session();
    // Found from its own bin directory, with the recording runtime there.
    const std::string bin = "C:\\command-line\\App\\bin";
    std::string binHost = wine::wineHostPath(session, bin);
    wine::removeTree(binHost);
    wine::makeDirectories(binHost);
    ASSERT_EQ(wine::stampCopy(WINE_TEST_LAUNCHLINE, build().launcher(), binHost + "/launcher.exe",
                              "-Dline=1 Main first %*"),
              "");
    wine::copyFile(build().runtime(), binHost + "/javai.dll");
    wine::copyFile(build().commandLineProbe(),
                   wine::wineHostPath(session, "C:\\command-line\\probe.exe"));
    // Japanese and an emoji are outside every ANSI code page Wine uses here.
    // Then OpenJDK's cases, each after a word of its own: main must get what
    // the java command's main gets.
    std::string tail = "plain \"two words\" a\\\\\\\"b \"\" caf\xc3\xa9 "
                       "\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80 -Dnot=option";
    for (const JavaArgumentCase& c : javaArgumentCases())
        tail += std::string(" ") + nextCase + " " + c.arguments;
    ASSERT_TRUE(placeText(session, "C:\\command-line\\tail.txt", tail + "\n"));
    std::string reportHost = wine::wineHostPath(session, "C:\\command-line\\report.txt");
    wine::removeTree(reportHost);

    ProcessResult run =
        wine::runWine(session,
                      {"C:\\command-line\\probe.exe", "--run", bin + "\\launcher.exe",
                       "C:\\command-line\\tail.txt"},
                      {{"RECORDING_RUNTIME_REPORT", "C:\\command-line\\report.txt"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find_first_of("\r\n")), "exit 1");

    Lines report;
    std::string text = readFile(reportHost);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 5, "main.") == 0)
            report.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    // The line's own token goes through the byte-array constructor, the
    // process's arguments through NewString.
    Lines arguments = {"plain",       "two words",
                       "a\\\"b",      "",
                       "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80",
                       "-Dnot=option"};
    for (const JavaArgumentCase& c : javaArgumentCases()) {
        arguments.push_back(nextCase);
        arguments.insert(arguments.end(), c.received.begin(), c.received.end());
    }
    Lines expected = {"main.argc " + std::to_string(arguments.size() + 1),
                      "main.arg 0 " + hexOf("first")};
    for (size_t i = 0; i < arguments.size(); i++)
        expected.push_back("main.arg " + std::to_string(i + 1) + " utf16:" + hexOf(arguments[i]));
    EXPECT_EQ(report, expected) << text;
}

// A folder made on the build machine from a stand-in runtime, copied to
// C:\Program Files and started there: the adapter beside the renamed
// launcher finds the runtime's VM, the class path names the files in the
// app folder and the options file is read. The stand-in refuses to start, so the run
// ends with the launcher's box.
class BundleUnderWine : public wine::WidthTest {};

TEST_P(BundleUnderWine, FolderRunsFromItsOwnPlace) {
    const wine::WineSession& session = this->session();
    std::string work = std::string(WINE_TEST_WORK_DIRECTORY) + "/bundle-" + build().name;
    wine::removeTree(work);
    wine::makeDirectories(work + "/runtime/bin/server");
    wine::copyFile(build().standInVm(), work + "/runtime/bin/server/jvm.dll");
    ASSERT_EQ(wine::writeFile(work + "/runtime/release", "JAVA_VERSION=\"17.0.9\"\n"), 0);
    ASSERT_EQ(wine::writeFile(work + "/app.jar", "PK\x05\x06 not much of a jar"), 0);
    wine::makeDirectories(work + "/classes/com/example");
    ASSERT_EQ(wine::writeFile(work + "/classes/com/example/Main.class", "\xca\xfe\xba\xbe"), 0);

    // A name outside the ANSI code page: bundle switches the launcher's
    // code page to UTF-8, so the name reaches the VM whole.
    const std::string folder = "C:\\Program Files\\Bundled App \xE6\x97\xA5\xE6\x9C\xAC";
    std::string folderHost = wine::wineHostPath(session, folder);
    wine::removeTree(folderHost);
    ProcessResult made = runProcess({WINE_TEST_LAUNCHLINE,
                                     "bundle",
                                     "--runtime",
                                     work + "/runtime",
                                     "--main",
                                     "com.example.Main",
                                     "--name",
                                     "MyApp",
                                     "--output",
                                     folderHost,
                                     "--launcher",
                                     build().launcher(),
                                     "--adapter",
                                     build().adapter(),
                                     "--no-cache",
                                     "--vm-option",
                                     "-Drecording.refuse",
                                     "--vm-option",
                                     "-Dapp.data=%~dp0..\\data",
                                     work + "/app.jar",
                                     work + "/classes"},
                                    {}, 60);
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* file :
         {"/bin/MyApp.exe", "/bin/javai.dll", "/bin/MyApp.exe.vmoptions", "/bin/server/jvm.dll",
          "/app/app.jar", "/app/classes/com/example/Main.class", "/release"})
        EXPECT_TRUE(wine::fileExists(folderHost + file)) << file;
    EXPECT_NE(readFile(folderHost + "/bin/MyApp.exe").find("<activeCodePage"), std::string::npos)
        << "bundle sets the UTF-8 code page";

    ASSERT_TRUE(placeText(session, "C:\\command-line\\work\\keep", ""));
    wine::ReaderReport run =
        wine::runUnderReader(session, folder + "\\bin\\MyApp.exe", "C:\\command-line\\work",
                             {{"RECORDING_VM_REPORT", "C:\\command-line\\vm.txt"}}, 60);
    ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
    ASSERT_EQ(run.boxes.size(), 1u) << run.raw;
    EXPECT_EQ(run.boxes[0].text, "Could not create Java VM");
    EXPECT_EQ(run.exitStatus, 1u);

    std::string vmHost = wine::wineHostPath(session, "C:\\command-line\\vm.txt");
    std::vector<std::string> options;
    for (const std::string& line : linesOf(readFile(vmHost)))
        if (line.compare(0, 7, "option=") == 0 && line.find("(with hook)") == std::string::npos)
            options.push_back(line);
    wine::removeTree(vmHost);
    // %~dp0.. is taken on the text, as Windows takes it: the folder itself.
    EXPECT_EQ(options, (std::vector<std::string>{"option=-Djava.class.path=" + folder +
                                                     "\\app\\app.jar;" + folder + "\\app\\classes",
                                                 "option=-Drecording.refuse",
                                                 "option=-Dapp.data=" + folder + "\\data"}));
}

// A folder whose launcher carries a splash image (bundle --splash), with
// the recording runtime in the adapter's place holding the VM's creation
// until told: by then the launcher's own layered window shows the image
// centred on the screen, and once the launch has ended it is gone. One
// width only: Wine's rows are slow.
class SplashUnderWine : public wine::WidthTest {};

TEST_P(SplashUnderWine, LaunchersOwnWindowShowsTheImageBeforeTheVmStarts) {
    const wine::WineSession& session = this->session();
    std::string work = std::string(WINE_TEST_WORK_DIRECTORY) + "/splash-" + build().name;
    wine::removeTree(work);
    wine::makeDirectories(work + "/runtime/bin/server");
    wine::copyFile(build().standInVm(), work + "/runtime/bin/server/jvm.dll");
    ASSERT_EQ(wine::writeFile(work + "/app.jar", "PK\x05\x06 not much of a jar"), 0);
    const std::string folder = "C:\\splash\\SplashApp";
    std::string folderHost = wine::wineHostPath(session, folder);
    wine::removeTree(wine::wineHostPath(session, "C:\\splash"));
    wine::makeDirectories(wine::wineHostPath(session, "C:\\splash"));
    ProcessResult made = runProcess(
        {WINE_TEST_LAUNCHLINE, "bundle", "--runtime", work + "/runtime", "--main", "Main", "--name",
         "SplashApp", "--output", folderHost, "--launcher", build().launcher(), "--adapter",
         build().runtime(), "--no-cache", "--splash", WINE_TEST_SPLASH_IMAGE, work + "/app.jar"},
        {}, 60);
    ASSERT_EQ(made.status, 0) << made.err;

    std::string report = wine::wineHostPath(session, "C:\\splash\\report.txt");
    std::string release = wine::wineHostPath(session, "C:\\splash\\release");
    RunningProcess running =
        wine::startWine(session, {folder + "\\bin\\SplashApp.exe"},
                        {{"RECORDING_RUNTIME_REPORT", "C:\\splash\\report.txt"},
                         {"RECORDING_RUNTIME_EMULATE", "create-waits"},
                         {"RECORDING_RUNTIME_RELEASE", "C:\\splash\\release"}},
                        120);
    bool waiting = false;
    for (int tries = 0; tries < 6000 && !waiting; tries++) {
        waiting = readFile(report).find("JNI_CreateJavaVM waits") != std::string::npos;
        if (!waiting)
            usleep(20000);
    }
    std::string screen = readFile(session.directory + "/Xvfb_screen0");
    ASSERT_EQ(wine::writeFile(release, "go"), 0);
    ProcessResult run = finishProcess(&running);
    ASSERT_TRUE(waiting) << readFile(report) << run.err;
    // The fixture is 64x48 of one colour on the suite's 1024x768 screen;
    // its middle may hold the busy cursor, its corners do not.
    int left = (1024 - 64) / 2, top = (768 - 48) / 2;
    EXPECT_EQ(framebufferPixel(screen, left, top), 0xff0080);
    EXPECT_EQ(framebufferPixel(screen, left + 63, top + 47), 0xff0080);
    EXPECT_NE(framebufferPixel(screen, left - 1, top), 0xff0080);
    EXPECT_NE(framebufferPixel(screen, left + 64, top + 47), 0xff0080);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(readFile(report).find("DestroyJavaVM"), std::string::npos) << readFile(report);
    EXPECT_NE(framebufferPixel(readFile(session.directory + "/Xvfb_screen0"), left, top), 0xff0080);
}

INSTANTIATE_TEST_SUITE_P(Width, CommandLineUnderWine, ::testing::Values(0, 1), wine::widthName);
INSTANTIATE_TEST_SUITE_P(Width, SplashUnderWine, ::testing::Values(0), wine::widthName);
INSTANTIATE_TEST_SUITE_P(Width, BundleUnderWine, ::testing::Values(0, 1), wine::widthName);

} // namespace

int main(int argc, char** argv) {
    return wine::runWineSuite(argc, argv, {"shipping under Wine", neededFiles, nullptr});
}
