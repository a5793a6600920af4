// A single file written by launchline bundle --single-file, under Wine: it
// starts from a folder whose name no ANSI code page holds, writes its files
// into the user's local application data, finds an installed Java through
// JAVA_HOME and runs main with the user's arguments; a damaged file there is
// written anew on the next start; an update takes the old version's folder
// away once no copy of that version is left; the temporary folder serves
// when the cache's is taken; signed, it verifies and still starts; its
// resources read back through FindResource and LoadResource as the files
// that went in; and a launcher whose line names the embedded files but that
// carries none says so in its box. Each runs with the 64-bit build in 64-bit
// Wine and with the 32-bit build in 32-bit Wine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "tests/support/files.h"
#include "tests/support/other_builds.h"
#include "tests/support/sha256_cases.h"
#include "tests/wine/pe_file.h"
#include "tests/wine/pe_resources.h"
#include "tests/support/wine_fixture.h"
#include "tests/support/text.h"
#include "tests/wine/wine_support.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> neededFiles(int width) {
    const wine::WindowsBuild& b = wine::suiteBuild(width);
    return {b.launcher(),       b.adapter(),  b.reader(),
            b.resourceReader(), b.modernVm(), b.sha256Probe()};
}

const std::string javaHome = "C:\\Java\\jdk-17";
const std::string reportPath = "C:\\single\\report.txt";

// The application's parts as they go in: a jar, a folder of jars, a folder
// of classes (carried as a jar of its own).
const std::string appJar = std::string("PK\x03\x04 the application's own jar\0\x01\x02", 34);
const std::string libJarA = "PK\x03\x04 library a";
const std::string libJarB = "PK\x03\x04 library b, a little longer";
const std::string mainClass = "\xca\xfe\xba\xbe class bytes";

// A test of one width, in a C: drive cleared of earlier runs.
class SingleFileUnderWine : public wine::WidthTest {
  protected:
    void SetUp() override {
        wine::WidthTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* root : {"C:\\single", "C:\\Java"})
            wine::removeTree(hostPath(root));
        wine::makeDirectories(hostPath("C:\\single\\work"));
        wine::makeDirectories(hostPath(javaHome + "\\bin\\server"));
        wine::copyFile(build().modernVm(), hostPath(javaHome + "\\bin\\server\\jvm.dll"));
        ASSERT_EQ(wine::writeFile(hostPath(javaHome + "\\release"), "JAVA_VERSION=\"17.0.9\"\n"),
                  0);
        // What an earlier run extracted would hide a start that writes nothing.
        for (const std::string& folder :
             {userFolder("AppData\\Local\\javalaunch"), userFolder("Temp\\javalaunch")})
            wine::removeTree(hostPath(folder));
    }
    std::string hostPath(const std::string& windowsPath) const {
        return wine::wineHostPath(session(), windowsPath);
    }
    std::string work() const {
        return std::string(WINE_TEST_WORK_DIRECTORY) + "/single-file-" + build().name;
    }

    // The single file, written afresh on the host (in work()/version) from
    // the width's launcher and adapter with jar as the application's own;
    // empty when bundle refused (the failure is recorded).
    std::string makeSingleFile(const std::string& jar = appJar, const std::string& version = "1") {
        std::string input = work() + "/" + version + "/input";
        wine::removeTree(work() + "/" + version);
        wine::makeDirectories(input + "/lib");
        wine::makeDirectories(input + "/classes/com/example");
        EXPECT_EQ(wine::writeFile(input + "/app.jar", jar), 0);
        EXPECT_EQ(wine::writeFile(input + "/lib/a.jar", libJarA), 0);
        EXPECT_EQ(wine::writeFile(input + "/lib/b.jar", libJarB), 0);
        EXPECT_EQ(wine::writeFile(input + "/classes/com/example/Main.class", mainClass), 0);
        std::string output = work() + "/" + version + "/MyApp.exe";
        ProcessResult made = runProcess({WINE_TEST_LAUNCHLINE,
                                         "bundle",
                                         "--single-file",
                                         "--java-min",
                                         "17",
                                         "--name",
                                         "MyApp",
                                         "--main",
                                         "com.example.Main",
                                         "--output",
                                         output,
                                         "--launcher",
                                         build().launcher(),
                                         "--adapter",
                                         build().adapter(),
                                         "--no-cache",
                                         "--vm-option",
                                         "-Dapp.data=%~files\\data",
                                         input + "/app.jar",
                                         input + "/lib",
                                         input + "/classes"},
                                        {}, 120);
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        return made.status == 0 ? output : "";
    }

    // A folder of the prefix's user, as Windows names it.
    static std::string userFolder(const std::string& relative) {
        const passwd* user = getpwuid(getuid());
        return std::string("C:\\users\\") + (user != nullptr ? user->pw_name : "root") + "\\" +
               relative;
    }
    // The folder the launcher writes the files into: in the local
    // application data.
    static std::string appsFolder() {
        return userFolder("AppData\\Local\\javalaunch\\apps");
    }

    // Starts the program under the message-box reader with JAVA_HOME naming
    // the installed Java; the stand-in's report is left in *report.
    wine::ReaderReport start(const std::string& program, const std::string& arguments,
                             Lines* report) {
        std::string reportHost = hostPath(reportPath);
        wine::removeTree(reportHost);
        wine::ReaderReport run = wine::runUnderReaderWithArguments(
            session(), program, arguments, "C:\\single\\work",
            {{"JAVA_HOME", javaHome}, {"RECORDING_RUNTIME_REPORT", reportPath}}, 60);
        *report = linesOf(readFile(reportHost));
        return run;
    }
};

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_SIZE];
    computeSha256(bytes.data(), bytes.size(), digest);
    char text[2 * SHA256_SIZE + 1];
    formatSha256(digest, text);
    return text;
}

// The resources of the payload type in the image, by id, as the host reads
// the resource section.
std::map<uint32_t, std::string> payloadResources(const std::string& image) {
    std::map<uint32_t, std::string> found;
    pe::Image parsed = pe::read(image);
    EXPECT_EQ(parsed.error, "");
    std::vector<pe::Resource> resources;
    EXPECT_EQ(pe::readResources(image, parsed, &resources), "");
    for (const pe::Resource& resource : resources)
        if (resource.typeName == PAYLOAD_RESOURCE_TYPE && resource.id != 0)
            found[resource.id] = resource.data;
    return found;
}

// The folder a start writes the single file's files into, in base: the
// file's name and the start of its table's hash.
std::string extractedFolder(const std::string& base, const std::string& singleFile) {
    std::map<uint32_t, std::string> resources = payloadResources(readFile(singleFile));
    EXPECT_EQ(resources.count(PAYLOAD_TABLE_ID), 1u) << singleFile;
    return base + "\\MyApp-" + sha256Hex(resources[PAYLOAD_TABLE_ID]).substr(0, 16);
}

// The class path the line names, in that folder.
std::string classPathOption(const std::string& folder) {
    std::string app = folder + "\\app\\";
    return "option -Djava.class.path=" + app + "app.jar;" + app + "lib\\a.jar;" + app +
           "lib\\b.jar;" + app + "classes.jar";
}

// The lines that show what reached the VM and main: the options the
// application gave (the adapter's hooks and own settings left out) and
// main's class and arguments, and the VM's end.
Lines launchLines(const Lines& report) {
    Lines kept;
    for (const std::string& line : report)
        if ((line.compare(0, 9, "option -D") == 0 &&
             line.compare(0, 20, "option -Djavalaunch.") != 0) ||
            line.compare(0, 20, "CallStaticVoidMethod") == 0 || line.compare(0, 5, "main.") == 0 ||
            line == "DestroyJavaVM")
            kept.push_back(line);
    return kept;
}

// Cyrillic and Japanese: no ANSI code page holds both.
const std::string foreignFolder =
    "C:\\single\\\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";

TEST_P(SingleFileUnderWine, StartsFromAFolderOutsideTheCodePageAndMendsItsFiles) {
    std::string made = makeSingleFile();
    ASSERT_NE(made, "");
    std::string folder = extractedFolder(appsFolder(), made);
    const std::string program = foreignFolder + "\\MyApp.exe";
    wine::makeDirectories(hostPath(foreignFolder));
    wine::copyFile(made, hostPath(program));
    // Dropped beside it (as a download would be): never read, since the
    // bundle did not ask for a file beside the single file.
    ASSERT_EQ(wine::writeFile(hostPath(program + ".vmoptions"),
                              "-Dplanted=beside\n-javaagent:C:\\Planted\\agent.jar\n"),
              0);

    Lines report;
    wine::ReaderReport run =
        start(program, "plain \"two words\" caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80",
              &report);
    ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
    EXPECT_EQ(run.boxes.size(), 0u) << run.raw;
    // A completed run ends with the library release's result.
    EXPECT_EQ(run.exitStatus, 1u) << run.raw;
    Lines expected = {
        classPathOption(folder),
        "option -Dapp.data=" + folder + "\\data",
        "CallStaticVoidMethod com/example/Main main",
        "main.argc 4",
        "main.arg 0 utf16:" + hexOf("plain"),
        "main.arg 1 utf16:" + hexOf("two words"),
        "main.arg 2 utf16:" + hexOf("caf\xc3\xa9"),
        "main.arg 3 utf16:" + hexOf("\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80"),
        "DestroyJavaVM",
    };
    EXPECT_EQ(launchLines(report), expected) << run.raw;

    // The files are there as they went in, with the record of them.
    std::string folderHost = hostPath(folder);
    EXPECT_EQ(readFile(folderHost + "/app/app.jar"), appJar);
    EXPECT_EQ(readFile(folderHost + "/app/lib/b.jar"), libJarB);
    EXPECT_EQ(readFile(folderHost + "/bin/javai.dll"), readFile(build().adapter()));
    EXPECT_TRUE(wine::fileExists(folderHost + "/.javalaunch-files"));
    // Beside it a note names the executable that carries it, whole.
    Lines notes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(appsFolder()), error))
        if (entry.path().filename().string().find("~source-") != std::string::npos)
            notes.push_back(entry.path().filename().string() + " " + readFile(entry.path()));
    ASSERT_EQ(notes.size(), 1u);
    std::string noteStart = folder.substr(folder.rfind('\\') + 1) + "~source-";
    EXPECT_EQ(notes[0].compare(0, noteStart.size(), noteStart), 0) << notes[0];
    EXPECT_EQ(notes[0].substr(notes[0].find(' ') + 1), program);

    // A file changed in place (same size, a later time) is found on the next
    // start, and the folder is written anew before the VM reads it.
    std::string damaged = appJar;
    damaged[5] = 'X';
    ASSERT_EQ(wine::writeFile(folderHost + "/app/app.jar", damaged), 0);
    struct timespec later[2] = {};
    later[0].tv_sec = later[1].tv_sec = time(nullptr) + 5;
    ASSERT_EQ(utimensat(AT_FDCWD, (folderHost + "/app/app.jar").c_str(), later, 0), 0);
    run = start(program, "again", &report);
    ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
    EXPECT_EQ(run.boxes.size(), 0u) << run.raw;
    EXPECT_EQ(run.exitStatus, 1u) << run.raw;
    EXPECT_EQ(readFile(folderHost + "/app/app.jar"), appJar) << "the damaged jar was not replaced";
    Lines again(expected.begin(), expected.begin() + 3);
    again.insert(again.end(),
                 {"main.argc 1", "main.arg 0 utf16:" + hexOf("again"), "DestroyJavaVM"});
    EXPECT_EQ(launchLines(report), again) << run.raw;
}

// Whether the folder (a Windows path) is there, as the host sees it.
bool folderPresent(const wine::WineSession& session, const std::string& folder) {
    return wine::fileExists(wine::wineHostPath(session, folder));
}

TEST_P(SingleFileUnderWine, OldFolderGoesOnceNoExecutableCarriesIt) {
    std::string first = makeSingleFile();
    std::string second = makeSingleFile(appJar + " of the next version", "2");
    ASSERT_NE(first, "");
    ASSERT_NE(second, "");
    std::string oldFolder = extractedFolder(appsFolder(), first);
    std::string newFolder = extractedFolder(appsFolder(), second);
    ASSERT_NE(oldFolder, newFolder);
    // The first version in two places; then one of them updated in place.
    const std::string updated = "C:\\single\\updated\\MyApp.exe";
    const std::string copy = "C:\\single\\copy\\MyApp.exe";
    wine::makeDirectories(hostPath("C:\\single\\updated"));
    wine::makeDirectories(hostPath("C:\\single\\copy"));
    wine::copyFile(first, hostPath(updated));
    wine::copyFile(first, hostPath(copy));
    // Windows takes a path in any case, and the executable's own path is
    // spelled as it was started (here by the Wine loader, which keeps it as
    // given): still the one file.
    wine::ReaderReport started =
        wine::runBesideWatcher(session(), "C:\\SINGLE\\UPDATED\\MYAPP.EXE", "C:\\single\\work",
                               {{"JAVA_HOME", javaHome}}, 60);
    ASSERT_TRUE(started.complete && !started.timedOut && started.boxes.empty()) << started.raw;
    Lines report;
    wine::ReaderReport other = start(copy, "", &report);
    ASSERT_TRUE(other.complete && !other.timedOut && other.boxes.empty()) << other.raw;
    wine::copyFile(second, hostPath(updated));
    // Old enough that no start can be on its way to naming it.
    struct timespec earlier[2] = {};
    earlier[0].tv_sec = earlier[1].tv_sec = time(nullptr) - 600;
    ASSERT_EQ(utimensat(AT_FDCWD, hostPath(oldFolder).c_str(), earlier, 0), 0);

    wine::ReaderReport run = start(updated, "", &report);
    ASSERT_TRUE(run.complete && !run.timedOut && run.boxes.empty()) << run.raw;
    Lines lines = launchLines(report);
    ASSERT_FALSE(lines.empty()) << run.raw;
    EXPECT_EQ(lines.front(), classPathOption(newFolder));
    EXPECT_TRUE(folderPresent(session(), newFolder));
    EXPECT_TRUE(folderPresent(session(), oldFolder)) << "the copy still carries it";

    // Once the copy is gone, nothing names the old folder.
    wine::removeTree(hostPath("C:\\single\\copy"));
    run = start(updated, "", &report);
    ASSERT_TRUE(run.complete && !run.timedOut && run.boxes.empty()) << run.raw;
    EXPECT_TRUE(folderPresent(session(), newFolder));
    EXPECT_FALSE(folderPresent(session(), oldFolder));
    Lines left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(hostPath(appsFolder()), error))
        left.push_back(entry.path().filename().string());
    std::string newName = newFolder.substr(newFolder.rfind('\\') + 1);
    ASSERT_EQ(left.size(), 2u) << "the folder and one note";
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left[0], newName);
    EXPECT_EQ(left[1].compare(0, newName.size() + 8, newName + "~source-"), 0) << left[1];
}

TEST_P(SingleFileUnderWine, SignedFileVerifiesAndStillStarts) {
    if (std::string(OPENSSL_PROGRAM).empty() || std::string(OSSLSIGNCODE_PROGRAM).empty())
        GTEST_SKIP() << "needs openssl and osslsigncode (make dist-deps installs them)";
    std::string made = makeSingleFile();
    ASSERT_NE(made, "");
    // A code-signing certificate from a CA of the test's own.
    // Beside the file, so that each run signs afresh (the signer writes no
    // file that exists).
    std::string signedFile = made.substr(0, made.rfind('/')) + "/signed.exe";
    std::string keys = work() + "/keys";
    wine::makeDirectories(keys);
    ASSERT_EQ(wine::writeFile(keys + "/codesign.cnf", "[publisher]\n"
                                                      "basicConstraints = critical, CA:false\n"
                                                      "keyUsage = critical, digitalSignature\n"
                                                      "extendedKeyUsage = codeSigning\n"),
              0);
    const std::vector<std::vector<std::string>> steps = {
        {OPENSSL_PROGRAM, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         "/CN=Single File Test Root", "-addext", "basicConstraints=critical,CA:true", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign", "-keyout", keys + "/ca.key", "-out",
         keys + "/ca.pem"},
        {OPENSSL_PROGRAM, "req", "-newkey", "rsa:2048", "-nodes", "-subj",
         "/CN=Single File Test Publisher", "-keyout", keys + "/publisher.key", "-out",
         keys + "/publisher.csr"},
        {OPENSSL_PROGRAM, "x509", "-req", "-in", keys + "/publisher.csr", "-CA", keys + "/ca.pem",
         "-CAkey", keys + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile",
         keys + "/codesign.cnf", "-extensions", "publisher", "-out", keys + "/publisher.pem"},
        {OSSLSIGNCODE_PROGRAM, "sign", "-certs", keys + "/publisher.pem", "-key",
         keys + "/publisher.key", "-n", "Single File Test", "-h", "sha256", "-in", made, "-out",
         signedFile},
    };
    for (const std::vector<std::string>& step : steps) {
        ProcessResult done = runProcess(step, {}, 120);
        ASSERT_EQ(done.status, 0) << step[0] << " " << step[1] << ": " << done.out << done.err;
    }
    ProcessResult verified = runProcess(
        {OSSLSIGNCODE_PROGRAM, "verify", "-CAfile", keys + "/ca.pem", "-in", signedFile}, {}, 120);
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("Signature verification: ok"), std::string::npos) << verified.out;
    EXPECT_EQ(verified.out.find("MISMATCH"), std::string::npos) << verified.out;

    const std::string program = "C:\\single\\signed\\MyApp.exe";
    wine::makeDirectories(hostPath("C:\\single\\signed"));
    wine::copyFile(signedFile, hostPath(program));
    Lines report;
    wine::ReaderReport run = start(program, "signed", &report);
    ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
    EXPECT_EQ(run.boxes.size(), 0u) << run.raw;
    EXPECT_EQ(run.exitStatus, 1u) << run.raw;
    // The signature leaves the table alone, so the folder is named as the
    // unsigned file's.
    std::string folder = extractedFolder(appsFolder(), made);
    Lines lines = launchLines(report);
    ASSERT_FALSE(lines.empty()) << run.raw;
    EXPECT_EQ(lines.front(), classPathOption(folder));
    EXPECT_EQ(Lines(lines.end() - std::min<size_t>(lines.size(), 3), lines.end()),
              (Lines{"main.argc 1", "main.arg 0 utf16:" + hexOf("signed"), "DestroyJavaVM"}));
    EXPECT_EQ(readFile(hostPath(folder + "\\app\\app.jar")), appJar);
}

static int appendBytes(const void* data, size_t size, void* context, const char**) {
    ((std::string*)context)->append((const char*)data, size);
    return 0;
}

// A file's own bytes from its resource; empty when they do not unpack.
static std::string unpackedBytes(const PayloadFile& file, const std::string& carried) {
    std::string bytes;
    PayloadUnpacking unpacking;
    const char* why = nullptr;
    if (startPayloadUnpacking(&unpacking, &file, appendBytes, &bytes, &why) != 0)
        return "";
    if (unpackPayloadBytes(carried.data(), carried.size(), &unpacking, &why) != 0) {
        releasePayloadUnpacking(&unpacking);
        return "";
    }
    return finishPayloadUnpacking(&unpacking, &why) == 0 ? bytes : "";
}

TEST_P(SingleFileUnderWine, ResourcesReadBackAsTheFilesThatWentIn) {
    std::string made = makeSingleFile();
    ASSERT_NE(made, "");
    const std::string program = "C:\\single\\res\\MyApp.exe";
    wine::makeDirectories(hostPath("C:\\single\\res"));
    wine::makeDirectories(hostPath("C:\\single\\saved"));
    wine::copyFile(made, hostPath(program));
    wine::copyFile(build().resourceReader(), hostPath("C:\\single\\resource_reader.exe"));
    ProcessResult read =
        wine::runWine(session(), {"C:\\single\\resource_reader.exe", "--save",
                                  PAYLOAD_RESOURCE_TYPE, "C:\\single\\saved", program});
    ASSERT_EQ(read.status, 0) << read.out << read.err;

    // What each id holds, as the system hands it out.
    std::map<uint32_t, std::string> saved;
    for (const std::string& line : linesOf(read.out)) {
        unsigned id = 0;
        unsigned long size = 0;
        ASSERT_EQ(sscanf(line.c_str(), "resource %u %lu", &id, &size), 2) << line;
        saved[id] = readFile(hostPath("C:\\single\\saved\\" + std::to_string(id)));
        EXPECT_EQ(saved[id].size(), size) << line;
    }
    ASSERT_EQ(saved.size(), 7u) << read.out;
    for (uint32_t id = 1; id <= 7; id++)
        ASSERT_EQ(saved.count(id), 1u) << id;

    // The files in the table's order: the adapter and options first, the
    // application's files under app/ by name.
    const std::string options = "# VM options of MyApp, one a line; %~files is the folder of the "
                                "embedded files.\n"
                                "-Djavalaunch.java.min=17\n"
                                "-Djavalaunch.exceptionbox=on\n"
                                "-Dapp.data=%~files\\data\n";
    struct Expected {
        std::string path;
        std::string bytes; // empty: made by the writer, checked below
    } files[] = {
        {"bin/javai.dll", readFile(build().adapter())},
        {"bin/embedded.vmoptions", options},
        {"app/app.jar", appJar},
        {"app/lib/a.jar", libJarA},
        {"app/lib/b.jar", libJarB},
        {"app/classes.jar", ""},
    };
    PayloadTable carriedTable;
    const char* why = nullptr;
    const std::string& tableText = saved[PAYLOAD_TABLE_ID];
    ASSERT_EQ(readPayloadTable((const unsigned char*)tableText.data(), tableText.size(),
                               &carriedTable, &why),
              0)
        << why;
    ASSERT_EQ(carriedTable.count, (int)std::size(files));
    // Each resource is what the table says is carried; unpacked, the file.
    std::string table = std::string(PAYLOAD_TABLE_HEADER) + "\nname MyApp\n";
    std::vector<std::string> unpacked;
    for (size_t index = 0; index < std::size(files); index++) {
        const std::string& carried = saved[PAYLOAD_FIRST_FILE_ID + (uint32_t)index];
        const PayloadFile& file = carriedTable.files[index];
        EXPECT_EQ(carried.size(), file.packedSize) << files[index].path;
        std::string bytes = unpackedBytes(file, carried);
        if (!files[index].bytes.empty()) {
            EXPECT_EQ(bytes, files[index].bytes) << files[index].path;
        }
        std::string sizes = std::to_string(bytes.size());
        table += (file.deflated ? "deflated " + sizes + " " + std::to_string(carried.size())
                                : "file " + sizes) +
                 " " + sha256Hex(bytes) + " " + files[index].path + "\n";
        unpacked.push_back(bytes);
    }
    EXPECT_TRUE(carriedTable.files[0].deflated) << "the adapter is carried deflated";
    releasePayloadTable(&carriedTable);
    EXPECT_EQ(tableText, table);
    // The classes' jar holds the class as it was.
    const std::string& classesJar = unpacked[5];
    EXPECT_NE(classesJar.find("com/example/Main.class"), std::string::npos);
    EXPECT_NE(classesJar.find(mainClass), std::string::npos) << "stored, not compressed";
}

TEST_P(SingleFileUnderWine, OccupiedCacheFolderGivesWayToTheTemporaryOne) {
    std::string made = makeSingleFile();
    ASSERT_NE(made, "");
    // A file where the cache's folder would go is the user's: it stays.
    std::string occupied = hostPath(userFolder("AppData\\Local\\javalaunch"));
    ASSERT_EQ(wine::writeFile(occupied, "not a folder"), 0);
    const std::string program = "C:\\single\\MyApp.exe";
    wine::copyFile(made, hostPath(program));
    Lines report;
    wine::ReaderReport run = start(program, "", &report);
    EXPECT_EQ(readFile(occupied), "not a folder");
    wine::removeTree(occupied);
    ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
    EXPECT_EQ(run.boxes.size(), 0u) << run.raw;
    EXPECT_EQ(run.exitStatus, 1u) << run.raw;
    // Wine's temporary folder is the user's Temp.
    std::string folder = extractedFolder(userFolder("Temp\\javalaunch\\apps"), made);
    Lines lines = launchLines(report);
    ASSERT_FALSE(lines.empty()) << run.raw;
    EXPECT_EQ(lines.front(), classPathOption(folder));
    EXPECT_EQ(lines.back(), "DestroyJavaVM");
    EXPECT_EQ(readFile(hostPath(folder + "\\app\\lib\\a.jar")), libJarA);
}

// Sets the file's times to those of another, to the nanosecond: what a
// record of sizes and times holds of it.
void copyTimes(const std::string& from, const std::string& to) {
    struct stat kept;
    ASSERT_EQ(stat(from.c_str(), &kept), 0) << from;
    struct timespec times[2] = {kept.st_atim, kept.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, to.c_str(), times, 0), 0) << to;
}

// Files planted in the temporary fallback, which a record of sizes and
// times cannot tell from the ones written there: another library padded to
// the adapter's size with the adapter's time. It is never loaded: the
// folder is written anew.
TEST_P(SingleFileUnderWine, FilesPlantedInTheTemporaryFolderAreNeverLoaded) {
    std::string made = makeSingleFile();
    ASSERT_NE(made, "");
    std::string occupied = hostPath(userFolder("AppData\\Local\\javalaunch"));
    ASSERT_EQ(wine::writeFile(occupied, "not a folder"), 0);
    const std::string program = "C:\\single\\MyApp.exe";
    wine::copyFile(made, hostPath(program));
    std::string folder = extractedFolder(userFolder("Temp\\javalaunch\\apps"), made);
    std::string folderHost = hostPath(folder);
    std::string forgedHost = hostPath("C:\\single\\forged");
    struct Plant {
        const char* what;
        void (*apply)(const std::string& folderHost, const std::string& forgedHost,
                      const std::string& otherLibrary);
    } plants[] = {
        {"javai.dll another library, padded, with the adapter's time",
         [](const std::string& folderHost, const std::string&, const std::string& otherLibrary) {
             std::string adapter = folderHost + "/bin/javai.dll";
             std::string padded = readFile(otherLibrary);
             size_t size = readFile(adapter).size();
             ASSERT_LT(padded.size(), size);
             padded.resize(size, '\0');
             std::string kept = folderHost + "/../adapter-times";
             wine::copyFile(adapter, kept);
             copyTimes(adapter, kept);
             ASSERT_EQ(wine::writeFile(adapter, padded), 0);
             copyTimes(kept, adapter);
             wine::removeTree(kept);
         }},
    };
    Lines report;
    wine::ReaderReport first = start(program, "", &report);
    ASSERT_TRUE(first.complete && !first.timedOut && first.boxes.empty()) << first.raw;
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        plant.apply(folderHost, forgedHost, build().modernVm());
        wine::ReaderReport run = start(program, "", &report);
        ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
        EXPECT_EQ(run.boxes.size(), 0u) << run.raw;
        EXPECT_EQ(run.exitStatus, 1u) << run.raw;
        Lines lines = launchLines(report);
        ASSERT_FALSE(lines.empty()) << run.raw;
        EXPECT_EQ(lines.front(), classPathOption(folder));
        EXPECT_EQ(lines.back(), "DestroyJavaVM");
        struct stat found;
        ASSERT_EQ(lstat(folderHost.c_str(), &found), 0);
        EXPECT_TRUE(S_ISDIR(found.st_mode)) << "a real folder again";
        EXPECT_EQ(readFile(folderHost + "/bin/javai.dll"), readFile(build().adapter()));
        EXPECT_EQ(readFile(folderHost + "/app/app.jar"), appJar);
        wine::removeTree(forgedHost);
    }
    wine::removeTree(occupied);
}

// The files are hashed by the system's CNG, loaded from the system folder
// at run time, and it gives the known digests as the portable code does.
TEST_P(SingleFileUnderWine, SystemHashServesAndGivesTheKnownDigests) {
    std::string probe = "C:\\single\\sha256_probe.exe";
    wine::copyFile(build().sha256Probe(), hostPath(probe));
    ProcessResult run = wine::runWine(session(), {probe}, {}, 120);
    Lines lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines[0], "implementation bcrypt.dll");
    for (const std::string& line : lines)
        EXPECT_NE(line.compare(0, 6, "wrong "), 0) << line;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(lines.size(), 1 + 4 * (sizeof sha256Cases / sizeof sha256Cases[0])) << run.out;
}

TEST_P(SingleFileUnderWine, LineNamingEmbeddedFilesWithoutATableFails) {
    const std::string program = "C:\\single\\plain\\MyApp.exe";
    std::string programHost = hostPath(program);
    wine::makeDirectories(programHost.substr(0, programHost.rfind('/')));
    ASSERT_EQ(wine::stampCopy(WINE_TEST_LAUNCHLINE, build().launcher(), programHost,
                              "-classpath %~files\\app\\app.jar com.example.Main %*"),
              "");
    Lines report;
    wine::ReaderReport run = start(program, "x", &report);
    ASSERT_TRUE(run.complete && !run.timedOut) << run.raw;
    ASSERT_EQ(run.boxes.size(), 1u) << run.raw;
    EXPECT_EQ(run.boxes[0].caption, "Error launching application");
    EXPECT_EQ(run.boxes[0].text, "Could not read the application's embedded files: the "
                                 "executable carries no table of embedded files");
    EXPECT_EQ(run.exitStatus, 1u);
    EXPECT_EQ(report, Lines{}) << "nothing reaches a VM";
    EXPECT_FALSE(wine::fileExists(wine::wineHostPath(session(), appsFolder())))
        << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Width, SingleFileUnderWine, ::testing::Values(0, 1), wine::widthName);

} // namespace

int main(int argc, char** argv) {
    return wine::runWineSuite(argc, argv, {"single file under Wine", neededFiles, nullptr});
}
