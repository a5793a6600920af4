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

#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/other_builds.h"
#include "tests/support/wine_fixture.h"
#include "tests/wine/wine_support.h"

namespace {

using Lines = std::vector<std::string>;

// The files a row places, taken from the build of its width.
// OTHER_STAND_IN: the stand-in of the other width. LYING_STAND_IN: that
// one with its header's machine made this build's, so that it is judged
// to fit and then does not load.
enum class Artifact {
    ADAPTER,
    STAND_IN,
    NEEDING_STAND_IN,
    DEPENDENCY,
    OTHER_STAND_IN,
    LYING_STAND_IN
};

struct Build {
    std::string name;      // "win64", "win32"
    std::string directory; // the preset's build tree
    std::string registryView;
    std::string otherStandIn;
    std::string adapter() const {
        return directory + "/adapter/javai.dll";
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
        case Artifact::OTHER_STAND_IN:
        case Artifact::LYING_STAND_IN:
            return otherStandIn;
        }
        return "";
    }
};

const Build builds[] = {
    {"win64", WINE_TEST_WIN64_BUILD, "64",
     WINE_TEST_WIN32_BUILD "/tests/standins/recording_vm/recording_vm/jvm.dll"},
    {"win32", WINE_TEST_WIN32_BUILD, "32",
     WINE_TEST_WIN64_BUILD "/tests/standins/recording_vm/recording_vm/jvm.dll"},
};

// Writes this build's machine into the PE header of the file at host.
void claimOwnMachine(const Build& build, const std::string& host) {
    std::string bytes = readFile(host);
    ASSERT_GT(bytes.size(), 0x40u) << host;
    size_t offset = (unsigned char)bytes[0x3c] | ((unsigned char)bytes[0x3d] << 8);
    ASSERT_LT(offset + 6, bytes.size()) << host;
    unsigned machine = build.name == "win64" ? 0x8664 : 0x14c;
    bytes[offset + 4] = (char)(machine & 0xff);
    bytes[offset + 5] = (char)(machine >> 8);
    ASSERT_EQ(0, wine::writeFile(host, bytes));
}

std::vector<std::string> neededFiles(int width) {
    const Build& b = builds[width];
    return {b.adapter(),  b.standIn(), b.needingStandIn(), b.dependency(),
            b.launcher(), b.reader(),  b.otherStandIn};
}

const std::string home = "C:\\Java\\modern";

struct Placed {
    std::string windowsPath;
    Artifact file;
};

// One row of the table; what a row leaves out has the value given here.
struct Case {
    std::string name = "";
    // Registered under the runtime key (home, C:\Apps\javai.dll and the
    // class path C:\App\classes); otherwise found from the launcher's place.
    bool registered = true;
    std::string registeredLibrary = "C:\\Apps\\javai.dll";
    std::string launcherPath = "C:\\Apps\\launcher.exe";
    std::string commandLine = "";
    std::vector<Placed> files = {};
    // Written beside the launcher as its .vmoptions file, when not empty;
    // then given these mode bits and, when not 0, this owner.
    std::string optionsFile = "";
    mode_t optionsMode = 0644;
    uid_t optionsOwner = 0;
    // Further variables of the launch's environment (UTF-8).
    std::map<std::string, std::string> variables = {};
    // Written after the runtime key, in the launcher's view; and text files
    // (Windows path, text).
    std::vector<wine::RegistryItem> registry = {};
    std::vector<std::pair<std::string, std::string>> texts = {};
    // The runtime search's lines on standard error (those that begin with
    // "Java " or "No Java", or say who " needs Java").
    Lines searchLines = {};
    // RECORDING_VM_EMULATE for the stand-in.
    std::string emulate = "";
    // JAVA_HOME of the launch (empty: none that counts).
    std::string javaHome = "";
    // When not empty: JAVALAUNCH_DEBUG names C:\reports\trace.txt, which
    // must hold each of these lines.
    Lines traceLines = {};
    // Started as from the desktop: no standard error.
    bool withoutStderr = false;
    // The screen as the first box shows it kept in the suite's folder
    // (screenshots/NAME-BUILD.xwd), for a user's eyes.
    bool screenshot = false;
    // A folder put first on the PATH of the launch.
    std::string pathFolder = "";
    // Placed files and folders (Windows paths) anyone may write, by their
    // mode on the host, which Wine turns into their access list.
    std::vector<std::string> openToAll = {};
    // The launcher's manifest makes the process code page UTF-8.
    bool utf8CodePage = false;
    // A home the code page would mistake the launcher's for, laid out in
    // full with an options file of its own: nothing of it may run.
    std::string lookAlike = "";
    // Started by the Wine loader beside the reader, for paths CreateProcess
    // refuses (260 characters and more).
    bool startFromLoader = false;
    // The adapter's lines are not compared (their bytes follow the code
    // page; the report already shows what the VM got).
    bool anyAdapterLines = false;
    // What the stand-in VM records; empty when it is never reached.
    Lines report = {};
    Lines adapterLines = {};
    // Each box as "caption|text", in the order shown.
    Lines boxes = {"Error launching application|Could not create Java VM"};
    // The buttons of each box ("OK", "Yes|No"), when the row checks them.
    Lines buttons = {};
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

// The small download: launcher and adapter in C:\App\bin, no runtime, so
// the adapter searches the registry's and the usual folders' runtimes.
const std::string appBin = "C:\\App\\bin";
const Lines appOptions = {"-Djava.class.path=C:\\App\\lib\\rt.jar;C:\\App\\lib\\i18n.jar;"
                          "C:\\App\\lib\\classes.zip;C:\\App\\classes",
                          "-Drecording.refuse"};

struct Runtime {
    std::string home;
    Artifact vm;
    const char* release; // JAVA_VERSION, or null for no release file
};

struct RegistryLayout {
    const char* name;
    std::vector<wine::RegistryItem> registry;
    std::vector<Runtime> runtimes;
    const char* options;
    std::string chosen; // the home whose VM is used; empty for none
    Lines searchLines;
    std::string javaHome = "";
    Lines traceLines = {};
    std::vector<std::string> openToAll = {};
};

wine::RegistryItem sz(const std::string& key, const char* name, const std::string& data) {
    return {wine::RegistryItem::SZ, key, name, data};
}

// Vectors joined in order: placed files, report lines.
template <typename Item>
std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string serverVm = home + "\\bin\\server\\jvm.dll";
const std::string vmDependencyMissing =
    "javai: could not load the Java VM " + serverVm + ": error 126";

// The options of the rows' launches, as the stand-in VM gets them.
const Lines semicolonOptions = {"-Djava.class.path=a.jar;b.jar;C:\\App\\classes",
                                "-Drecording.refuse",
                                "-Xint",
                                "-Xmx67108864",
                                "-Xnoclassgc",
                                "-verbose:gc"};
// The bin-directory route with the shipped options: drive-relative
// entries stay as they are on Windows.
const Lines shippedClassPathOptions = {
    "-Djava.class.path=dontrunthis.zip;d:vornsource.jar;c:vornsource.jar;" + home +
        "\\lib\\rt.jar;" + home + "\\lib\\i18n.jar;" + home + "\\lib\\classes.zip;" + home +
        "\\classes",
    "-Drecording.refuse"};
const Lines classesOptions = {"-Djava.class.path=C:\\App\\classes", "-Drecording.refuse"};
const Lines refusedFileOptions = {"-Djava.class.path=C:\\App\\classes", "-Xunknown-option"};
// Byte-order mark, CRLF, comments, %~dp0 as a Windows path, a character of
// the ANSI code page, and the line the VM refused.
const Lines fileOptions = {"-Djava.class.path=C:\\App\\classes",
                           "-Dp=line",
                           "-Xmx67108864",
                           "-Xmx3g",
                           "-Dp=file",
                           "-Dapp.home=C:\\",
                           "--add-opens=java.base/java.lang=ALL-UNNAMED",
                           "-Dname=Jos\xE9",
                           "-Drecording.refuse"};
const Lines userFileOptions = {"-Djava.class.path=C:\\App\\classes", "-Dwho=application",
                               "-Dreport=C:\\reports\\vm.txt", "-Dwho=user", "-Drecording.refuse"};

// A %*NAME% line's words, then JDK_JAVA_OPTIONS before the user's file.
const Lines environmentWordOptions = {"-Djava.class.path=C:\\App\\classes",
                                      "-Dwho=application",
                                      "-Dtitle=My App",
                                      "-Da=1 -Db=2",
                                      "-Dwho=java",
                                      "-Dwho=user",
                                      "-Drecording.refuse"};

// The prefix's APPDATA: Wine names the profile after the user.
std::string userAppData() {
    const passwd* user = getpwuid(getuid());
    return std::string("C:\\users\\") + (user != nullptr ? user->pw_name : "root") +
           "\\AppData\\Roaming";
}

// Wine sets APPDATA itself, to the profile of the user running it.
const std::string userOptionsFile = userAppData() + "\\launcher\\launcher.exe.vmoptions";

// The rows that find the VM under a registered home or the launcher's own.
const Case vmRows[] = {
    {.name = "OptionStringsWithTheSemicolonClassPath",
     .commandLine = "-Drecording.refuse -mx64m -noclassgc -nojit -verbosegc -cp a.jar;b.jar Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .report = recorded(semicolonOptions),
     .adapterLines = {refusal(serverVm, semicolonOptions)}},
    {.name = "OwnLocationShippedClassPath",
     .registered = false,
     .launcherPath = home + "\\bin\\launcher.exe",
     .commandLine = "-Drecording.refuse -cp c:vornsource.jar -cp d:vornsource.jar -cp "
                    "dontrunthis.zip TrivialApplication",
     .files = {{home + "\\bin\\javai.dll", Artifact::ADAPTER}, {serverVm, Artifact::STAND_IN}},
     .report = recorded(shippedClassPathOptions),
     .adapterLines = {refusal(serverVm, shippedClassPathOptions)}},
    {.name = "ClientVmInTheJreLayout",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("jre\\bin\\client\\jvm.dll", Artifact::STAND_IN),
     .report = recorded(classesOptions),
     .adapterLines = {refusal(home + "\\jre\\bin\\client\\jvm.dll", classesOptions)}},
    // The search then finds no Java in the prefix.
    {.name = "MissingVmNamesThePlaces",
     .commandLine = "Main",
     .files = {{"C:\\Apps\\javai.dll", Artifact::ADAPTER}},
     .searchLines = {"launcher needs Java (%BITS%-bit).", "No Java was found."}},
    // Neither the launcher's directory nor the current one serves the VM's
    // dependencies.
    {.name = "VmDependencyBesideTheLauncherIsNotUsed",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::NEEDING_STAND_IN) +
              std::vector<Placed>{{"C:\\Apps\\vm_dependency.dll", Artifact::DEPENDENCY},
                                  {"C:\\Work\\vm_dependency.dll", Artifact::DEPENDENCY}},
     .adapterLines = {vmDependencyMissing}},
    {.name = "VmDependencyFromTheRuntimesBin",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::NEEDING_STAND_IN) +
              std::vector<Placed>{{home + "\\bin\\vm_dependency.dll", Artifact::DEPENDENCY}},
     .report = Lines{"dependency=42"} + recorded(classesOptions),
     .adapterLines = {refusal(serverVm, classesOptions)}},
    // A dependency on PATH is never taken for the VM's own.
    {.name = "VmDependencyOnPathIsNotUsed",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::NEEDING_STAND_IN) +
              std::vector<Placed>{{"C:\\Planted\\vm_dependency.dll", Artifact::DEPENDENCY}},
     .pathFolder = "C:\\Planted",
     .adapterLines = {vmDependencyMissing}},
    // The same for the library the registry names, which the launcher loads
    // itself: only its own folder, the launcher's and the system's serve its
    // dependencies.
    {.name = "RegisteredLibraryDependencyOnPathIsNotUsed",
     .commandLine = "Main",
     .files = {{"C:\\Apps\\javai.dll", Artifact::NEEDING_STAND_IN},
               {"C:\\Planted\\vm_dependency.dll", Artifact::DEPENDENCY}},
     .pathFolder = "C:\\Planted",
     .boxes = {"Error launching application|Could not load runtime library: "
               "C:\\Apps\\javai.dll"}},
    // Loaded: the stand-in VM then lacks the JNI 1.1 defaults entry.
    {.name = "RegisteredLibraryDependencyBesideItIsUsed",
     .registeredLibrary = "C:\\Java\\lib\\javai.dll",
     .commandLine = "Main",
     .files = {{"C:\\Java\\lib\\javai.dll", Artifact::NEEDING_STAND_IN},
               {"C:\\Java\\lib\\vm_dependency.dll", Artifact::DEPENDENCY}},
     .boxes = {"Error launching application|Could not initialize Java VM"}},
    // Started from the desktop: one box, the adapter's story closed by the
    // launcher's message.
    {.name = "MissingVmWithoutStderrInOneBox",
     .commandLine = "Main",
     .files = {{"C:\\Apps\\javai.dll", Artifact::ADAPTER}},
     .withoutStderr = true,
     .boxes = {"Error launching application|launcher needs Java (%BITS%-bit).\nNo Java was "
               "found.\nInstall Java (%BITS%-bit), or copy a Java runtime into " +
               home + ".\nCould not create Java VM"}},
    // The VM's complaint, its refusal and the file's line, in one box.
    {.name = "RefusedFileOptionWithoutStderrInOneBox",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Xunknown-option\n",
     .withoutStderr = true,
     .report = recorded(refusedFileOptions),
     .boxes = {"Error launching application|Unrecognized option: -Xunknown-option\n" +
               refusal(serverVm, refusedFileOptions, -1) +
               "\njavai: C:\\Apps\\launcher.exe.vmoptions:1: the Java VM refused "
               "-Xunknown-option\nCould not create Java VM"}},
    // The VM ends the process while it is created: what it printed is
    // shown, and the process ends with its status, without the launcher's
    // box.
    {.name = "VmExitingDuringCreationShowsWhatItPrinted",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .emulate = "exit-during-create",
     .withoutStderr = true,
     .report = recorded({"-Djava.class.path=C:\\App\\classes"}),
     .boxes = {"Java VM could not start|Error occurred during initialization of VM\n"
               "recording: exiting with status 3"},
     .exitStatus = 3},
    {.name = "VmAbortingDuringCreationShowsWhatItPrinted",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .emulate = "abort-during-create",
     .withoutStderr = true,
     .report = recorded({"-Djava.class.path=C:\\App\\classes"}),
     .boxes = {"Java VM could not start|Error occurred during initialization of VM\n"
               "recording: aborting"}},
    // With a standard error the VM's text goes there, and no box of the
    // adapter's appears.
    {.name = "VmExitingDuringCreationWithStderrPrintsThere",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .emulate = "exit-during-create",
     .report = recorded({"-Djava.class.path=C:\\App\\classes"}),
     .boxes = {},
     .exitStatus = 3},
    {.name = "OptionsFileBesideTheLauncher",
     .commandLine = "-mx64m -Dp=line Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "\xEF\xBB\xBF# options\r\n"
                    "-Xmx3g\r\n"
                    "\r\n"
                    "-Dp=file\r\n"
                    "-Dapp.home=%~dp0..\r\n"
                    "--add-opens java.base/java.lang=ALL-UNNAMED\r\n"
                    "-Dname=Jos\xC3\xA9\r\n"
                    "-Drecording.refuse\r\n",
     .report = recorded(fileOptions),
     .adapterLines = {refusal(serverVm, fileOptions),
                      "javai: C:\\Apps\\launcher.exe.vmoptions:2: -Xmx3g",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:4: -Dp=file",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:5: -Dapp.home=C:\\",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:6: "
                      "--add-opens=java.base/java.lang=ALL-UNNAMED",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:7: -Dname=Jos\xE9",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:8: -Drecording.refuse"}},
    // The user's file after the application's; %NAME% from the environment.
    {.name = "UserOptionsFileAfterTheApplications",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Dwho=application\n-Dreport=%RECORDING_VM_REPORT%\n",
     .texts = {{userOptionsFile, "-Dwho=user\r\n-Drecording.refuse\r\n"}},
     .report = recorded(userFileOptions),
     .adapterLines = {refusal(serverVm, userFileOptions),
                      "javai: C:\\Apps\\launcher.exe.vmoptions:1: -Dwho=application",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:2: -Dreport=C:\\reports\\vm.txt",
                      "javai: " + userOptionsFile + ":1: -Dwho=user",
                      "javai: " + userOptionsFile + ":2: -Drecording.refuse"}},
    {.name = "EnvironmentWordsAndJavaOptionsBeforeTheUsersFile",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Dwho=application\r\n%*APP_OPTS%\r\n%*APP_UNSET_OPTS%\r\n",
     .variables = {{"APP_OPTS", "\"-Dtitle=My App\" -Da=\"1 -Db=2\""},
                   {"JDK_JAVA_OPTIONS", "-Dwho=java"}},
     .texts = {{userOptionsFile, "-Dwho=user\r\n-Drecording.refuse\r\n"}},
     .report = recorded(environmentWordOptions),
     .adapterLines = {refusal(serverVm, environmentWordOptions),
                      "javai: C:\\Apps\\launcher.exe.vmoptions:1: -Dwho=application",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:2: -Dtitle=My App",
                      "javai: C:\\Apps\\launcher.exe.vmoptions:2: -Da=1 -Db=2",
                      "javai: JDK_JAVA_OPTIONS:1: -Dwho=java",
                      "javai: " + userOptionsFile + ":1: -Dwho=user",
                      "javai: " + userOptionsFile + ":2: -Drecording.refuse"}},
    {.name = "OptionsFileUnsetVariableIsRefused",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Xmx1g\n-Dx=%JAVALAUNCH_TEST_UNSET%\n",
     .adapterLines = {"javai: C:\\Apps\\launcher.exe.vmoptions:2: the environment variable "
                      "JAVALAUNCH_TEST_UNSET is not set"}},
    {.name = "OptionsFileOutsideTheCodePageIsRefused",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Xmx3g\n-Dname=\xE4\xB8\xAD\n",
     .adapterLines = {"javai: C:\\Apps\\launcher.exe.vmoptions:2: the option cannot be "
                      "written in the system's code page: -Dname=?"}},
    {.name = "OptionsFileNotUtf8IsRefused",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Xmx3g\r\n-Dname=Jos\xE9\r\n",
     .adapterLines = {"javai: C:\\Apps\\launcher.exe.vmoptions:2: the options file is not "
                      "UTF-8 text"}},
    // Another user's agent beside the launcher must not run as this user.
    {.name = "OptionsFileOfAnotherUserIsRefused",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-javaagent:C:\\Planted\\agent.jar\n",
     .optionsOwner = 65534,
     .adapterLines = {"javai: the options file C:\\Apps\\launcher.exe.vmoptions is refused: it "
                      "belongs to another user"}},
    {.name = "OptionsFileOthersMayWriteIsRefused",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-javaagent:C:\\Planted\\agent.jar\n",
     .optionsMode = 0666,
     .adapterLines = {"javai: the options file C:\\Apps\\launcher.exe.vmoptions is refused: "
                      "other users may change it"}},
    // A value the code page cannot write is not given as a look-alike
    // (x\u0100y as xAy).
    {.name = "OptionsFileVariableOutsideTheCodePageIsRefused",
     .commandLine = "Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Xmx1g\n-Dprobe=%PROBE%\n",
     .variables = {{"PROBE", "x\xC4\x80y"}},
     .adapterLines = {"javai: C:\\Apps\\launcher.exe.vmoptions:2: the environment variable "
                      "PROBE holds a character the system's code page cannot write"}},
};

const std::string jdkKey = "HKLM\\Software\\JavaSoft\\JDK";

// A home of exactly `length` characters below C:\Java, in components of at
// most 100 characters (no file system takes one over 255).
std::string longJavaHome(size_t length) {
    std::string path = "C:\\Java";
    while (path.size() + 101 < length) {
        path += "\\" + std::string(100, 'j');
    }
    return path + "\\" + std::string(length - path.size() - 1, 'k');
}

const std::string jdk17Of300 = longJavaHome(300);

// Where the small download's search looks, and what it takes.
const RegistryLayout layouts[] = {
    {"SearchJavaSoftJdkKey",
     {sz(jdkKey + "\\17.0.2", "JavaHome", "C:\\Java\\jdk-17")},
     {{"C:\\Java\\jdk-17", Artifact::STAND_IN, "17.0.2"}},
     "",
     "C:\\Java\\jdk-17",
     {}},
    {"SearchAdoptiumKeyVersionOnlyInItsName",
     {sz("HKLM\\Software\\Eclipse Adoptium\\JDK\\21.0.1.12\\hotspot\\MSI", "Path",
         "C:\\Java\\temurin\\")},
     {{"C:\\Java\\temurin", Artifact::STAND_IN, nullptr}},
     "-Djavalaunch.java.min=21\n",
     "C:\\Java\\temurin",
     {}},
    {"SearchMicrosoftKeyOfTheCurrentUser",
     {sz("HKCU\\Software\\Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI", "Path", "C:\\Java\\ms-17")},
     {{"C:\\Java\\ms-17", Artifact::STAND_IN, "17.0.9"}},
     "",
     "C:\\Java\\ms-17",
     {}},
    {"SearchZuluAndLibericaTheHighestWins",
     {sz("HKLM\\Software\\Azul Systems\\Zulu\\zulu-17", "InstallationPath", "C:\\Java\\zulu-17"),
      sz("HKCU\\Software\\BellSoft\\Liberica\\21", "InstallationPath", "C:\\Java\\lib-21")},
     {{"C:\\Java\\zulu-17", Artifact::STAND_IN, "17"},
      {"C:\\Java\\lib-21", Artifact::STAND_IN, "21.0.2"}},
     "",
     "C:\\Java\\lib-21",
     {}},
    {"SearchOtherWidthBesideOwnWidth",
     {sz(jdkKey + "\\21", "JavaHome", "C:\\Java\\jdk-21-other"),
      sz(jdkKey + "\\17", "JavaHome", "C:\\Java\\jdk-17")},
     {{"C:\\Java\\jdk-21-other", Artifact::OTHER_STAND_IN, "21"},
      {"C:\\Java\\jdk-17", Artifact::STAND_IN, "17"}},
     "",
     "C:\\Java\\jdk-17",
     {}},
    {"SearchOtherWidthOnlyIsNamed",
     {sz(jdkKey + "\\21", "JavaHome", "C:\\Java\\jdk-21-other"),
      sz(jdkKey + "\\17", "JavaHome", "C:\\Java\\jdk-17")},
     {{"C:\\Java\\jdk-21-other", Artifact::OTHER_STAND_IN, "21"},
      {"C:\\Java\\jdk-17", Artifact::STAND_IN, "17"}},
     "-Djavalaunch.java.min=21\n",
     "",
     // The registry lists its keys in name order.
     {"launcher needs Java 21 or later (%BITS%-bit).", "Java 17 in C:\\Java\\jdk-17: too old",
      "Java 21 (%OTHERBITS%-bit) in C:\\Java\\jdk-21-other: a %BITS%-bit Java is needed"}},
    // JAVA_HOME comes before the registry, whatever the versions.
    {"SearchJavaHomeBeforeTheRegistry",
     {sz(jdkKey + "\\21", "JavaHome", "C:\\Java\\jdk-21")},
     {{"C:\\Java\\jdk-21", Artifact::STAND_IN, "21"},
      {"C:\\Java\\home-17", Artifact::STAND_IN, "17"}},
     "",
     "C:\\Java\\home-17",
     {},
     "C:\\Java\\home-17"},
    // A JAVA_HOME the code page cannot write is passed over, and so is the
    // look-alike folder its code-page copy would name.
    {"SearchJavaHomeOutsideTheCodePageIsPassedOver",
     {sz(jdkKey + "\\21", "JavaHome", "C:\\Java\\jdk-21")},
     {{"C:\\Java\\jdk-21", Artifact::STAND_IN, "21"},
      {"C:\\Java\\App-17", Artifact::STAND_IN, "17"},
      {"C:\\Java\\Āpp-17", Artifact::STAND_IN, "17"}},
     "",
     "C:\\Java\\jdk-21",
     {},
     "C:\\Java\\Āpp-17"},
    // The usual install folders, without any registration.
    {"SearchProgramFilesJavaFolder",
     {},
     {{"C:\\Program Files\\Java\\jdk-17.0.2", Artifact::STAND_IN, nullptr},
      {"C:\\Program Files\\Java\\jdk-11", Artifact::STAND_IN, "11.0.2"}},
     "",
     "C:\\Program Files\\Java\\jdk-17.0.2",
     {}},
    {"SearchKeyWhoseFolderIsGone",
     {sz(jdkKey + "\\25", "JavaHome", "C:\\Java\\uninstalled"),
      sz("HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.8", "JavaHome", "C:\\Java\\jre-8")},
     {{"C:\\Java\\jre-8", Artifact::STAND_IN, "1.8.0_412"}},
     "",
     "C:\\Java\\jre-8",
     {}},
    // A registered home past 260 characters is read in UTF-16 at any
    // length and taken whole: its VM is the one loaded.
    {"SearchKeyHomeOf300Characters",
     {sz(jdkKey + "\\17", "JavaHome", jdk17Of300)},
     {{jdk17Of300, Artifact::STAND_IN, "17"}},
     "",
     jdk17Of300,
     {}},
    // Registrations of one version: the local machine's before the user's.
    {"SearchLocalMachineBeforeCurrentUserAtOneVersion",
     {sz("HKCU\\Software\\JavaSoft\\JDK\\17", "JavaHome", "C:\\Java\\user-17"),
      sz(jdkKey + "\\17", "JavaHome", "C:\\Java\\machine-17")},
     {{"C:\\Java\\user-17", Artifact::STAND_IN, "17"},
      {"C:\\Java\\machine-17", Artifact::STAND_IN, "17"}},
     "",
     "C:\\Java\\machine-17",
     {}},
    // A jvm.dll whose header claims this build's width but that does not
    // load (error 193) gives way to the next candidate, which starts.
    {"SearchVmThatDoesNotLoadGivesWayToTheNext",
     {sz("HKCU\\Software\\JavaSoft\\JDK\\21", "JavaHome", "C:\\Java\\lying-21"),
      sz(jdkKey + "\\17", "JavaHome", "C:\\Java\\jdk-17")},
     {{"C:\\Java\\lying-21", Artifact::LYING_STAND_IN, "21"},
      {"C:\\Java\\jdk-17", Artifact::STAND_IN, "17"}},
     "",
     "C:\\Java\\jdk-17",
     {},
     "",
     {"javalaunch: runtime chosen: C:\\Java\\lying-21",
      "javalaunch: candidate (registry) C:\\Java\\lying-21: version 21, %BITS%-bit, VM "
      "library C:\\Java\\lying-21\\bin\\server\\jvm.dll: its VM library did not load "
      "(error 193)",
      "javalaunch: runtime chosen: C:\\Java\\jdk-17"}},
    // A home anyone may change is passed over with its reason, for all its
    // higher version.
    {"SearchHomeAnyoneMayChangeIsPassedOver",
     {sz(jdkKey + "\\21", "JavaHome", "C:\\Java\\open-21"),
      sz(jdkKey + "\\17", "JavaHome", "C:\\Java\\jdk-17")},
     {{"C:\\Java\\open-21", Artifact::STAND_IN, "21"},
      {"C:\\Java\\jdk-17", Artifact::STAND_IN, "17"}},
     "",
     "C:\\Java\\jdk-17",
     {},
     "",
     {"javalaunch: candidate (registry) C:\\Java\\open-21: version 21, width unknown, VM "
      "library C:\\Java\\open-21\\bin\\server\\jvm.dll: not trusted "
      "(C:\\Java\\open-21\\bin\\server\\jvm.dll: other users may change it)"},
     {"C:\\Java\\open-21\\bin\\server\\jvm.dll"}},
    // When none loads, each is named with its error in the Java needed text.
    {"SearchNoVmLoadsNamesEachFailure",
     {sz("HKCU\\Software\\JavaSoft\\JDK\\21", "JavaHome", "C:\\Java\\lying-21")},
     {{"C:\\Java\\lying-21", Artifact::LYING_STAND_IN, "21"}},
     "",
     "",
     {"launcher needs Java (%BITS%-bit).",
      "Java 21 in C:\\Java\\lying-21: its VM library did not load (error 193)"}},
    // The trace in a file, as a start without standard error needs.
    {"SearchTraceInAFile",
     {sz(jdkKey + "\\21", "JavaHome", "C:\\Java\\jdk-21-other"),
      sz(jdkKey + "\\17", "JavaHome", "C:\\Java\\jdk-17")},
     {{"C:\\Java\\jdk-21-other", Artifact::OTHER_STAND_IN, "21"},
      {"C:\\Java\\jdk-17", Artifact::STAND_IN, "17"}},
     "",
     "C:\\Java\\jdk-17",
     {},
     "",
     {"javalaunch: candidate (registry) C:\\Java\\jdk-17: version 17, %BITS%-bit, VM "
      "library C:\\Java\\jdk-17\\bin\\server\\jvm.dll: fits",
      "javalaunch: candidate (registry) C:\\Java\\jdk-21-other: version 21, "
      "%OTHERBITS%-bit, VM library C:\\Java\\jdk-21-other\\bin\\server\\jvm.dll: a "
      "%BITS%-bit Java is needed",
      "javalaunch: runtime chosen: C:\\Java\\jdk-17",
      "javalaunch: option 4: -Drecording.refuse (the launch)"}},
};

// What is wrong with an XWD file of the suite's 1024x768 screen, or "".
std::string xwdScreenOfTheDisplay(const std::string& path) {
    bool read = false;
    std::string image = readFile(path, &read);
    if (!read || image.size() < 100) {
        return "no image";
    }
    // The header's fields are 32-bit big-endian words.
    auto word = [&](size_t index) {
        const unsigned char* at = (const unsigned char*)(image.data()) + 4 * index;
        return (unsigned long)(at[0]) << 24 | (unsigned long)(at[1]) << 16 |
               (unsigned long)(at[2]) << 8 | at[3];
    };
    if (word(1) != 7) {
        return "not XWD version 7";
    }
    if (word(4) != 1024 || word(5) != 768) {
        return "not the screen's size";
    }
    return "";
}

// A layout's row: the small download started from C:\App\bin.
Case searchCase(const RegistryLayout& layout) {
    Case c;
    c.name = layout.name;
    c.registered = false;
    c.launcherPath = appBin + "\\launcher.exe";
    c.commandLine = "-Drecording.refuse Main";
    c.files = {{appBin + "\\javai.dll", Artifact::ADAPTER}};
    for (const Runtime& runtime : layout.runtimes) {
        c.files.push_back({runtime.home + "\\bin\\server\\jvm.dll", runtime.vm});
        if (runtime.release != nullptr) {
            c.texts.push_back({runtime.home + "\\release",
                               std::string("JAVA_VERSION=\"") + runtime.release + "\"\n"});
        }
    }
    c.registry = layout.registry;
    c.optionsFile = layout.options;
    if (!layout.chosen.empty()) {
        c.report = recorded(appOptions);
        c.adapterLines = {refusal(layout.chosen + "\\bin\\server\\jvm.dll", appOptions)};
    }
    c.searchLines = layout.searchLines;
    c.javaHome = layout.javaHome;
    c.traceLines = layout.traceLines;
    c.openToAll = layout.openToAll;
    return c;
}

// The small download as a publisher ships it: C:\Apps\MyApp\bin\MyApp.exe
// beside the adapter, no runtime, a registered Java too old, and a
// source-only home (no VM library) among the usual folders.
const std::string myAppBin = "C:\\Apps\\MyApp\\bin";
const std::string sourceOnlyHome = "C:\\Program Files\\Java\\openjdk-17";
Case javaNeededCase(const std::string& name, const std::string& options) {
    return {.name = name,
            .registered = false,
            .launcherPath = myAppBin + "\\MyApp.exe",
            .commandLine = "Main",
            .files = {{myAppBin + "\\javai.dll", Artifact::ADAPTER},
                      {"C:\\Java\\jdk-17\\bin\\server\\jvm.dll", Artifact::STAND_IN}},
            .optionsFile = "-Djavalaunch.java.min=26\n" + options,
            .registry = {sz(jdkKey + "\\17", "JavaHome", "C:\\Java\\jdk-17")},
            .texts = {{"C:\\Java\\jdk-17\\release", "JAVA_VERSION=\"17\"\n"},
                      {sourceOnlyHome + "\\release", "JAVA_VERSION=\"17\"\n"}},
            // The folder's own places and the source-only home: the trace only.
            .traceLines = {"javalaunch: no VM library under the launch's home C:\\Apps\\MyApp "
                           "(looked for bin\\server\\jvm.dll, bin\\client\\jvm.dll, "
                           "jre\\bin\\server\\jvm.dll, jre\\bin\\client\\jvm.dll): searching",
                           "javalaunch: candidate (system) " + sourceOnlyHome +
                               ": version 17, width unknown, VM library none: no Java VM library"},
            .withoutStderr = true};
}

const std::string javaNeeded = "Error launching application|MyApp needs Java 26 or later "
                               "(%BITS%-bit).\nJava 17 in C:\\Java\\jdk-17: too old\n";

// From the desktop, one box: the application's name and need, the Java
// found, what to do (a question when there is a download address, which
// the reader answers No) and the launcher's message.
Case javaNeededBox() {
    Case c = javaNeededCase("SearchJavaNeededBox", "");
    c.boxes = {javaNeeded + "Install Java 26 or later (%BITS%-bit), or copy a Java runtime into "
                            "C:\\Apps\\MyApp.\nCould not create Java VM"};
    c.buttons = {"OK"};
    c.screenshot = true;
    return c;
}

Case javaNeededBoxOffersDownload() {
    Case c = javaNeededCase("SearchJavaNeededBoxOffersDownload",
                            "-Djavalaunch.java.download=https://example.org/java\n");
    c.boxes = {javaNeeded +
               "Could not create Java VM\n\nOpen https://example.org/java to download Java?"};
    c.buttons = {"&Yes|&No"};
    return c;
}

const Case javaNeededRows[] = {
    javaNeededBox(),
    javaNeededBoxOffersDownload(),
    {.name = "SearchDownloadAddressNotHttpsIsRefused",
     .registered = false,
     .launcherPath = appBin + "\\launcher.exe",
     .commandLine = "Main",
     .files = {{appBin + "\\javai.dll", Artifact::ADAPTER}},
     .optionsFile = "-Xmx1g\n-Djavalaunch.java.download=http://example.org/java\n",
     .adapterLines = {"javai: C:\\App\\bin\\launcher.exe.vmoptions:2: the Java download "
                      "address must be an https address: http://example.org/java"}},
};

const std::string wildcardLib = "C:\\lib\\";

// Each way the class path could end up empty stops the start before the
// VM is created, which would read the current directory (C:\Work) in its
// place.
const Case emptyClassPathRows[] = {
    {.name = "EmptyWildcardFolderIsRefused",
     .commandLine = "-Drecording.refuse -classpath %~dp0..\\lib\\* Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN) +
              std::vector<Placed>{{"C:\\lib\\readme.txt", Artifact::DEPENDENCY}},
     .adapterLines = {"javai: the class path " + wildcardLib +
                      "* is empty once expanded; the current directory is never used in its "
                      "place"}},
    {.name = "MissingWildcardFolderIsRefused",
     .commandLine = "-Drecording.refuse -classpath %~dp0..\\lib\\* Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .adapterLines = {"javai: the class path folder " + wildcardLib +
                      " does not exist, and the class path is empty without it"}},
    {.name = "EmptyClassPathOfTheOptionsFileIsRefused",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Djava.class.path=\n",
     .adapterLines = {"javai: C:\\Apps\\launcher.exe.vmoptions:1: the class path is empty; the "
                      "current directory is never used in its place"}},
    // A ';' in the folder would split these lists into a name relative to
    // the current directory, though the line never names the folder.
    {.name = "SemicolonFolderInTheOptionsClassPathIsRefused",
     .launcherPath = "C:\\A;B\\launcher.exe",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Djava.class.path=%~dp0app\\app.jar\n",
     .adapterLines = {"javai: C:\\A;B\\launcher.exe.vmoptions:1: the entry "
                      "C:\\A;B\\app\\app.jar of -Djava.class.path holds the list separator "
                      "';', which would split it into other names"}},
    {.name = "SemicolonFolderInTheOptionsLibraryPathIsRefused",
     .launcherPath = "C:\\A;B\\launcher.exe",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Xmx1g\n-Djava.library.path=C:\\lib;%~dp0lib\n",
     .adapterLines = {"javai: C:\\A;B\\launcher.exe.vmoptions:2: the entry C:\\A;B\\lib of "
                      "-Djava.library.path holds the list separator ';', which would split it "
                      "into other names"}},
    {.name = "SemicolonInTheOwnRuntimeFolderStopsTheLaunch",
     .registered = false,
     .launcherPath = "C:\\A;B\\bin\\launcher.exe",
     .commandLine = "Main",
     .files = {{"C:\\A;B\\bin\\javai.dll", Artifact::ADAPTER},
               {"C:\\A;B\\bin\\server\\jvm.dll", Artifact::STAND_IN}},
     .boxes = {"Error launching application|The runtime folder holds the class path separator "
               "';': C:\\A;B"}},
};

// Install folders whose names the ANSI code page (1252 here) may lack,
// each beside the folder its look-alike name would be: started from their
// own runtime's bin, with the switch to UTF-8 on and off.
struct FolderName {
    const char* label;
    std::string name;      // UTF-8
    std::string lookAlike; // what the code page makes of it without best fit
    std::string ansi;      // the name in code page 1252, empty when it has none
};

const FolderName folderNames[] = {
    {"Macron", "\xC4\x80pp", "?pp", ""},
    {"Diaeresis", "Zo\xC3\xAB", "Zoe", "Zo\xEB"},
    {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "???", ""},
    {"Cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "????", ""},
};

// A home of 400 characters in all, below C:\Apps.
std::string longHome() {
    std::string path = "C:\\Apps";
    while (path.size() < 400 - 100) {
        path += "\\" + std::string(90, 'd');
    }
    path += "\\" + std::string(400 - path.size() - 1 - strlen("\\bin\\launcher.exe"), 'e');
    return path;
}

Lines ownHomeOptions(const std::string& home) {
    return {"-Djava.class.path=" + home + "\\app.jar;" + home + "\\lib\\rt.jar;" + home +
                "\\lib\\i18n.jar;" + home + "\\lib\\classes.zip;" + home + "\\classes",
            "-Drecording.refuse", "-Dp=file", "-Dapp=" + home};
}

// A runtime home of the launcher's own: the adapter and the stand-in VM
// in its bin.
std::vector<Placed> ownHomeFiles(const std::string& home) {
    return {{home + "\\bin\\javai.dll", Artifact::ADAPTER},
            {home + "\\bin\\server\\jvm.dll", Artifact::STAND_IN}};
}

const std::string ownHomeLine = "-Drecording.refuse -cp %~dp0..\\app.jar Main";
const std::string ownHomeOptionsFile = "-Dp=file\n-Dapp=%~dp0..\n";

// A folder name's row, with the switch to UTF-8 on or off.
Case folderNameCase(const FolderName& folder, bool utf8) {
    std::string home = "C:\\Apps\\" + folder.name;
    Case c;
    c.name = std::string("OwnHomeNamed") + folder.label +
             (utf8 ? "WithUtf8CodePage" : "WithAnsiCodePage");
    c.registered = false;
    c.launcherPath = home + "\\bin\\launcher.exe";
    c.commandLine = ownHomeLine;
    c.files = ownHomeFiles(home);
    c.optionsFile = ownHomeOptionsFile;
    c.anyAdapterLines = true;
    c.utf8CodePage = utf8;
    c.lookAlike = "C:\\Apps\\" + folder.lookAlike;
    if (utf8 || !folder.ansi.empty()) {
        // What the VM gets is in the process's code page.
        std::string bytes = utf8 ? home : "C:\\Apps\\" + folder.ansi;
        c.report = recorded(ownHomeOptions(bytes));
    } else {
        c.boxes = {"Error launching application|The launcher's directory has a name the "
                   "system's code page cannot write: C:\\Apps\\" +
                   folder.lookAlike + "\\bin\\"};
    }
    return c;
}

const std::string macronApps = "C:\\Apps\\\xC4\x80pp";
const std::string jarsHome = "C:\\Apps\\Jars";
// Jars named outside the code page, taken by a wildcard.
const std::string firstJar = "\xC4\x80"
                             "b.jar";
const std::string secondJar = "\xE6\x97\xA5\xE6\x9C\xAC.jar";

const Case widePathRows[] = {
    // By the registry, a launcher named outside the code page: its options
    // file cannot be named exactly, so it is not read as another's; without
    // one the start goes on.
    {.name = "OptionsFileInAFolderOutsideAnsiIsRefused",
     .launcherPath = macronApps + "\\launcher.exe",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .optionsFile = "-Dp=file\n",
     .adapterLines = {"javai: the options file C:\\Apps\\?pp\\launcher.exe.vmoptions cannot be "
                      "read, as the system's code page cannot write its folder's name"}},
    {.name = "NoOptionsFileInAFolderOutsideAnsiGoesOn",
     .launcherPath = macronApps + "\\launcher.exe",
     .commandLine = "-Drecording.refuse Main",
     .files = registeredHome("bin\\server\\jvm.dll", Artifact::STAND_IN),
     .report = recorded(classesOptions),
     .adapterLines = {refusal(home + "\\bin\\server\\jvm.dll", classesOptions)}},
    // Without %~dp0 the own location is what stops the launch.
    {.name = "OwnHomeOutsideAnsiWithoutTheWordStops",
     .registered = false,
     .launcherPath = macronApps + "\\bin\\launcher.exe",
     .commandLine = "-Drecording.refuse Main",
     .files = ownHomeFiles(macronApps),
     .lookAlike = "C:\\Apps\\App",
     .anyAdapterLines = true,
     .boxes = {"Error launching application|The runtime folder has a name the system's code "
               "page cannot write: C:\\Apps\\?pp"}},
    // Far beyond 260 characters, the own location, %~dp0 and the options
    // file are all found.
    {.name = "OwnHomeOf400Characters",
     .registered = false,
     .launcherPath = longHome() + "\\bin\\launcher.exe",
     .commandLine = ownHomeLine,
     .files = ownHomeFiles(longHome()),
     .optionsFile = ownHomeOptionsFile,
     .startFromLoader = true,
     .anyAdapterLines = true,
     .report = recorded(ownHomeOptions(longHome()))},
    {.name = "WildcardJarsNamedOutsideAnsiWithUtf8CodePage",
     .registered = false,
     .launcherPath = jarsHome + "\\bin\\launcher.exe",
     .commandLine = "-Drecording.refuse -cp %~dp0..\\lib\\* Main",
     .files = ownHomeFiles(jarsHome) +
              std::vector<Placed>{{jarsHome + "\\lib\\" + secondJar, Artifact::DEPENDENCY},
                                  {jarsHome + "\\lib\\" + firstJar, Artifact::DEPENDENCY}},
     .utf8CodePage = true,
     .anyAdapterLines = true,
     .report = recorded({"-Djava.class.path=" + jarsHome + "\\lib\\" + firstJar + ";" + jarsHome +
                             "\\lib\\" + secondJar + ";" + jarsHome + "\\lib\\rt.jar;" + jarsHome +
                             "\\lib\\i18n.jar;" + jarsHome + "\\lib\\classes.zip;" + jarsHome +
                             "\\classes",
                         "-Drecording.refuse"})},
    {.name = "WildcardJarsNamedOutsideAnsiWithAnsiCodePage",
     .registered = false,
     .launcherPath = jarsHome + "\\bin\\launcher.exe",
     .commandLine = "-Drecording.refuse -cp %~dp0..\\lib\\* Main",
     .files = ownHomeFiles(jarsHome) +
              std::vector<Placed>{{jarsHome + "\\lib\\" + secondJar, Artifact::DEPENDENCY},
                                  {jarsHome + "\\lib\\" + firstJar, Artifact::DEPENDENCY}},
     .adapterLines = {"javai: the class path folder " + jarsHome +
                      "\\lib\\ holds a jar whose name the system's code page "
                      "cannot write"}},
};

// Every row in the order the tables give them; the search's and the folder
// names' rows are made from their tables.
std::vector<Case> collectCases() {
    std::vector<Case> cases(std::begin(vmRows), std::end(vmRows));
    for (const RegistryLayout& layout : layouts)
        cases.push_back(searchCase(layout));
    cases.insert(cases.end(), std::begin(javaNeededRows), std::end(javaNeededRows));
    cases.insert(cases.end(), std::begin(emptyClassPathRows), std::end(emptyClassPathRows));
    for (const FolderName& folder : folderNames)
        for (bool utf8 : {true, false})
            cases.push_back(folderNameCase(folder, utf8));
    cases.insert(cases.end(), std::begin(widePathRows), std::end(widePathRows));
    return cases;
}

const std::vector<Case>& allCases() {
    static const std::vector<Case> cases = collectCases();
    return cases;
}

std::string registryReady(const wine::WineSession& s, const std::string& view, const Case& c) {
    const std::string product = "HKLM\\Software\\JavaSoft\\Java Runtime Environment";
    const bool registered = c.registered;
    const std::string& library = c.registeredLibrary;
    std::vector<wine::RegistryItem> items;
    for (const char* hive : {"HKLM", "HKCU"}) {
        for (const char* vendor :
             {"JavaSoft", "Eclipse Adoptium", "Microsoft\\JDK", "Azul Systems", "BellSoft"}) {
            items.push_back({wine::RegistryItem::DELETE_KEY,
                             std::string(hive) + "\\Software\\" + vendor, "", ""});
        }
    }
    if (registered) {
        items.push_back({wine::RegistryItem::SZ, product, "CurrentVersion", "1.1"});
        items.push_back({wine::RegistryItem::SZ, product + "\\1.1", "JavaHome", home});
        items.push_back({wine::RegistryItem::SZ, product + "\\1.1", "RuntimeLib", library});
        items.push_back(
            {wine::RegistryItem::SZ, product + "\\1.1", "ClassPath", "C:\\App\\classes"});
    }
    items.insert(items.end(), c.registry.begin(), c.registry.end());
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

// The lines with %BITS% as the build's width and %OTHERBITS% as the other.
Lines withWidths(const Lines& lines, const Build& build) {
    const std::string bits = build.registryView;
    const std::string other = bits == "64" ? "32" : "64";
    Lines replaced;
    for (std::string line : lines) {
        for (size_t at = line.find("%OTHERBITS%"); at != std::string::npos;
             at = line.find("%OTHERBITS%")) {
            line.replace(at, 11, other);
        }
        for (size_t at = line.find("%BITS%"); at != std::string::npos; at = line.find("%BITS%")) {
            line.replace(at, 6, bits);
        }
        replaced.push_back(line);
    }
    return replaced;
}

struct Param {
    size_t index;
    int build;
};

void PrintTo(const Param& param, std::ostream* out) {
    *out << builds[param.build].name << " " << allCases()[param.index].name;
}

class AdapterUnderWine : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        wine::requireSuiteWidth(GetParam().build);
    }
};

TEST_P(AdapterUnderWine, Case) {
    const Build& build = builds[GetParam().build];
    const Case& c = allCases()[GetParam().index];
    const wine::WineSession& s = wine::suiteSession(GetParam().build);
    ASSERT_EQ("", registryReady(s, build.registryView, c));
    const std::string userFolder = userAppData() + "\\launcher";
    for (const char* root :
         {"C:\\Apps", "C:\\App", "C:\\Java", "C:\\Work", "C:\\reports", "C:\\Program Files\\Java",
          "C:\\Planted", "C:\\lib", userFolder.c_str()}) {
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
        std::string host = place(file.windowsPath, build.file(file.file));
        ASSERT_NE("", host) << "not a C: path: " << file.windowsPath;
        if (file.file == Artifact::LYING_STAND_IN) {
            claimOwnMachine(build, host);
        }
    }
    for (const auto& text : c.texts) {
        std::string host = wine::wineHostPath(s, text.first);
        ASSERT_NE("", host) << "not a C: path: " << text.first;
        wine::makeDirectories(host.substr(0, host.rfind('/')));
        ASSERT_EQ(0, wine::writeFile(host, text.second));
    }
    for (const std::string& open : c.openToAll) {
        std::string host = wine::wineHostPath(s, open);
        ASSERT_EQ(0, chmod(host.c_str(), 0777)) << open;
    }
    std::string launcherHost = wine::wineHostPath(s, c.launcherPath);
    ASSERT_NE("", launcherHost) << "not a C: path: " << c.launcherPath;
    wine::makeDirectories(launcherHost.substr(0, launcherHost.rfind('/')));
    ASSERT_EQ("",
              wine::stampCopy(WINE_TEST_LAUNCHLINE, build.launcher(), launcherHost, c.commandLine));
    if (c.utf8CodePage) {
        ProcessResult switched = runProcess(
            {WINE_TEST_LAUNCHLINE, "resources", launcherHost, "--code-page", "utf-8"}, {}, 60);
        ASSERT_EQ(0, switched.status) << switched.err;
    }
    if (!c.lookAlike.empty()) {
        ASSERT_NE("", place(c.lookAlike + "\\bin\\javai.dll", build.adapter()));
        ASSERT_NE("", place(c.lookAlike + "\\bin\\server\\jvm.dll", build.standIn()));
        std::string options = wine::wineHostPath(s, c.lookAlike + "\\bin\\launcher.exe.vmoptions");
        ASSERT_EQ(0, wine::writeFile(options, "-Dlookalike=touched\n"));
    }
    for (const char* directory : {"C:\\Work", "C:\\reports"}) {
        std::string host = wine::wineHostPath(s, directory);
        ASSERT_NE("", host) << "not a C: path: " << directory;
        wine::makeDirectories(host);
    }
    if (!c.optionsFile.empty()) {
        std::string options = launcherHost + ".vmoptions";
        ASSERT_EQ(0, wine::writeFile(options, c.optionsFile));
        ASSERT_EQ(0, chmod(options.c_str(), c.optionsMode));
        if (c.optionsOwner != 0) {
            if (geteuid() != 0) {
                GTEST_SKIP() << "giving the options file to another user needs root";
            }
            ASSERT_EQ(0, chown(options.c_str(), c.optionsOwner, c.optionsOwner));
        }
    }

    std::map<std::string, std::string> environment = {
        {"RECORDING_VM_REPORT", "C:\\reports\\vm.txt"},
        {"RECORDING_VM_EMULATE", c.emulate},
        {"JAVA_HOME", c.javaHome},
        {"JAVALAUNCH_DEBUG", c.traceLines.empty() ? "" : "C:\\reports\\trace.txt"}};
    environment.insert(c.variables.begin(), c.variables.end());
    if (!c.pathFolder.empty()) {
        // Wine puts WINEPATH first on the PATH its programs see.
        environment["WINEPATH"] = c.pathFolder;
    }
    std::string screenshot = s.directory + "/screenshots/" + c.name + "-" + build.name + ".xwd";
    if (c.screenshot) {
        wine::makeDirectories(s.directory + "/screenshots");
        unlink(screenshot.c_str());
    }
    wine::ReaderReport run =
        c.startFromLoader ? wine::runBesideWatcher(s, c.launcherPath, "C:\\Work", environment, 30)
        : c.screenshot    ? wine::runUnderReaderWithoutStderrShowing(s, c.launcherPath, "C:\\Work",
                                                                     environment, 30, screenshot)
        : c.withoutStderr
            ? wine::runUnderReaderWithoutStderr(s, c.launcherPath, "C:\\Work", environment, 30)
            : wine::runUnderReader(s, c.launcherPath, "C:\\Work", environment, 30);
    ASSERT_TRUE(run.complete && !run.timedOut) << "the reader did not finish:\n" << run.raw;
    Lines boxes;
    for (const wine::BoxReport& box : run.boxes) {
        boxes.push_back(box.caption + "|" + box.text);
    }
    EXPECT_EQ(withWidths(c.boxes, build), boxes) << run.raw;
    if (!c.buttons.empty()) {
        Lines buttons;
        for (const wine::BoxReport& box : run.boxes) {
            buttons.push_back(box.buttonTexts);
        }
        EXPECT_EQ(c.buttons, buttons) << run.raw;
    }
    EXPECT_EQ(c.exitStatus, run.exitStatus);
    if (c.screenshot) {
        EXPECT_EQ("taken", run.screenshot) << run.raw;
        EXPECT_EQ("", xwdScreenOfTheDisplay(screenshot)) << screenshot;
    }

    bool reached = false;
    std::string reportHost = wine::wineHostPath(s, "C:\\reports\\vm.txt");
    ASSERT_NE("", reportHost) << "not a C: path: C:\\reports\\vm.txt";
    std::string report = readFile(reportHost, &reached);
    EXPECT_EQ(c.report, reached ? splitLines(report) : Lines{}) << run.raw;
    if (!c.traceLines.empty()) {
        bool traced = false;
        Lines trace =
            splitLines(readFile(wine::wineHostPath(s, "C:\\reports\\trace.txt"), &traced));
        for (const std::string& line : withWidths(c.traceLines, build)) {
            EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), line)) << line;
        }
    }
    Lines adapterLines, searchLines;
    for (const std::string& line : splitLines(run.raw)) {
        if (line.rfind("javai: ", 0) == 0) {
            adapterLines.push_back(line);
        }
        // Not the reader's report of a box, which holds the same words.
        bool needs = line.rfind("box ", 0) != 0 && line.find(" needs Java") != std::string::npos;
        for (const char* start : {"Java ", "No Java"}) {
            if (needs || line.rfind(start, 0) == 0) {
                searchLines.push_back(line);
                break;
            }
        }
    }
    if (!c.anyAdapterLines) {
        EXPECT_EQ(c.adapterLines, adapterLines) << run.raw;
    }
    EXPECT_EQ(withWidths(c.searchLines, build), searchLines) << run.raw;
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
    return wine::runWineSuite(argc, argv, {"adapter under Wine", neededFiles, nullptr});
}
