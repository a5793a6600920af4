// The end-to-end suite under Wine: the Windows launcher, built with the
// MinGW-w64 toolchains, run in a Wine prefix of the suite's own with a real
// registry (written with Wine's reg tool), real DLL loading of the
// recording runtime installed as javai.dll, and real message boxes on an
// Xvfb display, read and dismissed by our msgbox_reader.
//
// Every case is one row of the table below: the registry, the runtime
// libraries and the launcher's place on the prefix's C: drive, the embedded
// command line (the shipped one unless given), the failures the recording
// runtime emulates; and what must come of it: the exact texts of the boxes
// (none, or exactly one), the exit status, and everything the recording
// runtime reports it received, compared line by line with what the VM
// must receive.
//
// Each row runs against the 64-bit build in 64-bit Wine and against the
// 32-bit build in 32-bit Wine, each in a prefix of its own; the 32-bit runs
// are skipped, with the reason, only where this host cannot have 32-bit
// Wine at all.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/standins/recording_runtime/recording_runtime.h"
#include "tests/support/files.h"
#include "tests/support/other_builds.h"
#include "tests/support/wine_fixture.h"
#include "tests/wine/wine_support.h"

namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// What the suite works with.

struct Build {
    std::string name;      // "win64", "win32"
    std::string directory; // the preset's build tree
    std::string registryView;
    std::string launcher() const {
        return directory + "/launcher/launcher.exe";
    }
    std::string runtime(const std::string& variant) const {
        return directory + "/tests/standins/recording_runtime/recording_runtime" + variant + ".dll";
    }
    std::string reader() const {
        return directory + "/tests/wine/msgbox_reader/msgbox_reader.exe";
    }
};

const Build builds[] = {
    {"win64", WINE_TEST_WIN64_BUILD, "64"},
    {"win32", WINE_TEST_WIN32_BUILD, "32"},
};

std::string emptyDllDirectoryIgnored[2];

// Does this Wine honour SetDllDirectoryA("")? Returns an empty text or what
// went wrong.
std::string probeDllDirectory(int width) {
    const wine::WineSession& s = wine::suiteWidth(width).session;
    std::string probeDirectory = wine::wineHostPath(s, "C:\\wine-suite\\probe");
    if (probeDirectory.empty())
        return "not a C: path: C:\\wine-suite\\probe";
    wine::makeDirectories(probeDirectory);
    wine::copyFile(builds[width].runtime(""), probeDirectory + "/probe.dll");
    std::string probed = wine::probeEmptyDllDirectory(s, "C:\\wine-suite\\probe", "probe.dll");
    if (probed != "not loaded")
        emptyDllDirectoryIgnored[width] =
            "this Wine does not take the current directory out of the DLL search path for "
            "SetDllDirectoryA(\"\") (a DLL in the current directory still loads by name: " +
            probed + "), so a planted DLL cannot be kept out here; on Windows it is";
    return "";
}

std::vector<std::string> neededFiles(int width) {
    const Build& b = builds[width];
    return {b.launcher(),
            b.runtime(""),
            b.runtime("_noheap"),
            b.runtime("_nodefaults"),
            b.runtime("_nocreate"),
            b.runtime("_modern"),
            b.reader()};
}

// ---------------------------------------------------------------------------
// The rows.

const std::string JRE = "HKLM\\Software\\JavaSoft\\Java Runtime Environment";
const std::string JDK = "HKLM\\Software\\JavaSoft\\Java Development Kit";

using RegistryItem = wine::RegistryItem;

RegistryItem key(const std::string& key) {
    return {RegistryItem::KEY, key, "", ""};
}
RegistryItem sz(const std::string& key, const std::string& name, const std::string& data) {
    return {RegistryItem::SZ, key, name, data};
}
RegistryItem expandSz(const std::string& key, const std::string& name, const std::string& data) {
    return {RegistryItem::EXPAND_SZ, key, name, data};
}
RegistryItem zeroLength(const std::string& key, const std::string& name) {
    return {RegistryItem::ZERO_LENGTH, key, name, ""};
}

using Registry = std::vector<RegistryItem>;

// Registries and report lines joined in order.
template <typename Item>
std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A version key with the four path values of a runtime at home.
Registry versionKey(const std::string& product, const std::string& version, const std::string& home,
                    const std::string& compiler = "symcjit") {
    std::string k = product + "\\" + version;
    Registry items = {sz(k, "JavaHome", home), sz(k, "RuntimeLib", home + "\\bin\\javai.dll"),
                      sz(k, "ClassPath", home + "\\lib\\classes.zip")};
    if (!compiler.empty())
        items.push_back(sz(k, "Compiler", compiler));
    return items;
}

Registry currentVersion(const std::string& version) {
    return {sz(JRE, "CurrentVersion", version)};
}

// The runtime everyone registers unless a row says otherwise.
const std::string jreHome = "C:\\Java\\jre11";
const std::string jdkHome = "C:\\Java\\jdk11";
const Registry registered = currentVersion("1.1") + versionKey(JRE, "1.1", jreHome);

struct Library {
    std::string path;    // Windows path of the DLL file
    std::string variant; // "", "_noheap", "_nodefaults", "_nocreate", "_modern" or "garbage"
};

const Library jreLibrary = {jreHome + "\\bin\\javai.dll", ""};
const Library jdkLibrary = {jdkHome + "\\bin\\javai.dll", ""};

// What the VM is to receive, beyond the recording runtime's defaults.
struct Vm {
    Lines properties = {};
    bool defaultProperties = false;
    std::string classPath = "";
    int nativeStackSize = RECORDING_DEFAULT_NATIVE_STACK;
    int javaStackSize = RECORDING_DEFAULT_JAVA_STACK;
    int minHeapSize = RECORDING_DEFAULT_MIN_HEAP;
    int maxHeapSize = RECORDING_DEFAULT_MAX_HEAP;
    int verifyMode = 1;
    int enableClassGC = 1;
    int enableVerboseGC = 0;
    int disableAsyncGC = 0;
    int verbose = 0;
    bool heapEntries = true;
    float minf = RECORDING_DEFAULT_MINF;
    float maxf = RECORDING_DEFAULT_MAXF;
    int mine = RECORDING_DEFAULT_MINE;
    int maxe = RECORDING_DEFAULT_MAXE;
};

// How far the launch gets, as the recording runtime sees it.
enum class Reach {
    NOTHING,     // the runtime is never called
    DEFAULTS,    // defaults and heap options read, then the parser stops
    HEAP_SET,    // heap options set, then no class name
    CREATE,      // VM creation attempted (and fails)
    FIND_CLASS,  // the class is not found
    FIND_MAIN,   // the class has no main
    ARGUMENTS,   // the argument array cannot be built (fatal error)
    COMPLETED,   // main runs and returns
    MAIN_THROWS, // main throws; the launch still completes
};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[4096];
    va_list args;
    va_start(args, pattern);
    vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

std::string hex(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes)
        text += format("%02x", c);
    return text;
}

std::string slashed(std::string name) {
    for (char& c : name)
        if (c == '.')
            c = '/';
    return name;
}

Lines expectedReport(Reach reach, const Vm& vm, const std::string& className,
                     const Lines& arguments, bool hasCreateEntry = true) {
    Lines lines;
    if (reach == Reach::NOTHING)
        return lines;
    lines.push_back("JNI_GetDefaultJavaVMInitArgs 0x00010001");
    if (vm.heapEntries)
        lines.push_back("Opt_InitHeapOptions");
    if (reach == Reach::DEFAULTS)
        return lines;
    if (vm.heapEntries)
        lines.push_back(format("Opt_SetHeapOptions %.9g %.9g %d %d", (double)vm.minf,
                               (double)vm.maxf, vm.mine, vm.maxe));
    if (reach == Reach::HEAP_SET || !hasCreateEntry)
        return lines;
    lines.push_back("JNI_CreateJavaVM");
    lines.push_back("args.version 0x00010001");
    if (vm.defaultProperties) {
        lines.push_back("args.properties default");
    } else {
        lines.push_back(format("args.properties %d", (int)vm.properties.size()));
        for (size_t i = 0; i < vm.properties.size(); i++)
            lines.push_back(format("property %d %s", (int)i, vm.properties[i].c_str()));
    }
    lines.push_back("args.checkSource 0");
    lines.push_back(format("args.nativeStackSize %d", vm.nativeStackSize));
    lines.push_back(format("args.javaStackSize %d", vm.javaStackSize));
    lines.push_back(format("args.minHeapSize %d", vm.minHeapSize));
    lines.push_back(format("args.maxHeapSize %d", vm.maxHeapSize));
    lines.push_back(format("args.verifyMode %d", vm.verifyMode));
    lines.push_back("args.classpath " + vm.classPath);
    lines.push_back("args.hooks - - -");
    lines.push_back(format("args.enableClassGC %d", vm.enableClassGC));
    lines.push_back(format("args.enableVerboseGC %d", vm.enableVerboseGC));
    lines.push_back(format("args.disableAsyncGC %d", vm.disableAsyncGC));
    lines.push_back(format("args.verbose %d", vm.verbose));
    lines.push_back("args.debugging 0 0");
    if (reach == Reach::CREATE)
        return lines;
    std::string name = slashed(className);
    lines.push_back("FindClass " + name);
    if (reach == Reach::FIND_CLASS)
        return lines;
    lines.push_back("GetStaticMethodID " + name + " main ([Ljava/lang/String;)V");
    if (reach == Reach::FIND_MAIN)
        return lines;
    lines.push_back("FindClass java/lang/String");
    lines.push_back(format("NewObjectArray %d java/lang/String", (int)arguments.size()));
    for (size_t i = 0; i < arguments.size(); i++) {
        lines.push_back("FindClass java/lang/String");
        lines.push_back("GetMethodID java/lang/String <init> ([B)V");
        if (reach == Reach::ARGUMENTS) {
            // The byte copy raised; the fatal exit describes it first.
            lines.push_back("ExceptionDescribe recording.EmulatedCopyFailure");
            lines.push_back("FatalError " + hex("Couldn't build argument list for main\n"));
            return lines;
        }
        lines.push_back("NewObject java/lang/String <init>");
    }
    lines.push_back("CallStaticVoidMethod " + name + " main");
    lines.push_back(format("main.argc %d", (int)arguments.size()));
    for (size_t i = 0; i < arguments.size(); i++)
        lines.push_back(format("main.arg %d %s", (int)i, hex(arguments[i]).c_str()));
    if (reach == Reach::MAIN_THROWS)
        lines.push_back("ExceptionDescribe recording.EmulatedException");
    lines.push_back("DestroyJavaVM");
    return lines;
}

// The class path the six -cp options of the shipped command line put in
// front of the runtime's.
std::string shippedClassPath(const std::string& runtimeClassPath) {
    return "dontrunthis.zip;z:vornsource.jar;f:vornsource.jar;e:vornsource.jar;"
           "d:vornsource.jar;c:vornsource.jar;" +
           runtimeClassPath;
}

std::string defaultClassPath(const std::string& home) {
    return home + "\\lib\\rt.jar;" + home + "\\lib\\i18n.jar;" + home + "\\lib\\classes.zip;" +
           home + "\\classes";
}

// The VM of a launch with the shipped command line.
Vm shippedVm(const Lines& properties, const std::string& runtimeClassPath) {
    Vm vm;
    vm.properties = properties;
    vm.classPath = shippedClassPath(runtimeClassPath);
    return vm;
}

const Vm registeredVm =
    shippedVm({"java.home=" + jreHome, "java.compiler=symcjit"}, jreHome + "\\lib\\classes.zip");
const Vm jdkVm =
    shippedVm({"java.home=" + jdkHome, "java.compiler=symcjit"}, jdkHome + "\\lib\\classes.zip");

const std::string notLocated = "Could not locate Java runtime";

// One row of the table; what a row leaves out has the value given here.
struct Case {
    std::string name = "";
    Registry registry = {};
    std::vector<Library> libraries = {};
    std::string launcher = "C:\\Apps\\launcher.exe";
    // The embedded command line; the shipped one when not stamped.
    bool stamped = false;
    std::string commandLine = "";
    std::string emulate = "";
    std::string currentDirectory = "C:\\Work";
    // Started by the Wine loader beside the reader instead of by the reader
    // (CreateProcess refuses program paths of 260 characters and more).
    bool startFromLoader = false;
    // Meaningful only where SetDllDirectoryA("") is honoured.
    bool needsEmptyDllDirectory = false;
    // Expected:
    Lines boxes = {};
    std::string caption = "Error launching application";
    unsigned long status = 1;
    Lines report = {};
};

const Lines shippedRun = expectedReport(Reach::COMPLETED, registeredVm, "TrivialApplication", {});

// A path of exactly `length` characters: C:\Long\<directories>\bin\<name>,
// the directories cut into components that the file system accepts.
std::string longPath(size_t length, const std::string& name) {
    std::string path = "C:\\Long";
    std::string tail = "\\bin\\" + name;
    size_t room = length - path.size() - tail.size();
    while (room > 0) {
        size_t take = std::min<size_t>(room - 1, 100);
        if (room - (take + 1) == 1)
            take--; // leave room for a component, not a lone backslash
        path += '\\';
        path.append(take, 'd');
        room -= take + 1;
    }
    return path + tail;
}

std::string homeOf(const std::string& launcherPath) {
    // ...\bin\name: the home is what stands before \bin.
    std::string directory = launcherPath.substr(0, launcherPath.rfind('\\'));
    return directory.substr(0, directory.rfind('\\'));
}

Vm ownPathVm(const std::string& home) {
    return shippedVm({"java.home=" + home}, defaultClassPath(home));
}

// The registered runtime's VM under a stamped line: no -cp options of the
// shipped line before the runtime's class path.
const Vm stampedVm = {.properties = registeredVm.properties,
                      .classPath = jreHome + "\\lib\\classes.zip"};

Lines ownPathReport(const std::string& home) {
    return expectedReport(Reach::COMPLETED, ownPathVm(home), "TrivialApplication", {});
}

// The box of an exception with a cause, as the runtime's twelve frames and
// the cause's one are cut.
std::string exceptionBox() {
    std::string box = "recording.EmulatedException: main failed";
    for (int frame = 0; frame < 8; frame++)
        box += format("\n\tat recording.EmulatedException.frame%d(Emulated)", frame);
    return box + "\n\t... 4 more\nCaused by: recording.EmulatedCause: the reason"
                 "\n\tat recording.EmulatedCause.frame0(Emulated)\n\t... 1 more";
}

// The longest line the field holds, one token: the class name.
const std::string longestClassName(2047, 'C');

// A library path from the registry that takes "Could not load runtime
// library: %s" past its 512-byte buffer.
const std::string overlongLibrary =
    "C:\\Java\\" + std::string(300, 'l') + "\\" + std::string(300, 'm') + "\\javai.dll";

// The development kit's key with the micro version the rows look for.
const Registry jdk7 =
    versionKey(JDK, "1.1", jdkHome) + Registry{sz(JDK + "\\1.1", "MicroVersion", "7")};

// A Java 8 installation registers its own jvm.dll, which refuses JNI 1.1.
const std::string java8Home = "C:\\Java\\jre8";
const std::string java8Library = java8Home + "\\bin\\server\\jvm.dll";
const Registry java8Registered =
    currentVersion("1.8") + Registry{sz(JRE + "\\1.8", "JavaHome", java8Home),
                                     sz(JRE + "\\1.8", "RuntimeLib", java8Library)};
const std::string appHome = "C:\\Program Files\\My App";
const std::string appBin = appHome + "\\bin";

// Paths of 259 characters (with the terminator they fill what was once a
// fixed 260-byte buffer), 260 and 300; a name longer than javai.dll keeps
// the library path below 260.
const std::string path259 = longPath(259, "launcher.exe");
const std::string path260 = longPath(260, "launcher.exe");
const std::string path300 = longPath(300, "launcher.exe");

std::string directoryOf(const std::string& path) {
    return path.substr(0, path.rfind('\\'));
}

// A registered home of exactly `length` characters; its default library
// path is 14 characters longer. It is laid out in components of at most
// 100 characters: no file system takes one over 255, so a home such as
// the over-long library's could never hold a runtime.
std::string longHome(size_t length) {
    return homeOf(longPath(length + strlen("\\bin\\javai.dll"), "javai.dll"));
}

// The registry's values are read whole at any length (their size asked
// first), so a long home is neither cut nor taken for missing: its
// default library loads and the VM gets the home whole.
Case longJavaHomeCase(size_t length) {
    std::string home = longHome(length);
    return {.name = "RegistryJavaHomeOf" + std::to_string(length) + "Characters",
            .registry = currentVersion("1.1") + Registry{sz(JRE + "\\1.1", "JavaHome", home)},
            .libraries = {{home + "\\bin\\javai.dll", ""}},
            .report = expectedReport(Reach::COMPLETED,
                                     shippedVm({"java.home=" + home}, defaultClassPath(home)),
                                     "TrivialApplication", {})};
}

// A long RuntimeLib is loaded whole; the registered home holds no library,
// so only that path can give the report.
Case longRuntimeLibCase(size_t length) {
    std::string library = longPath(length, "javai.dll");
    return {.name = "RegistryRuntimeLibOf" + std::to_string(length) + "Characters",
            .registry = registered + Registry{sz(JRE + "\\1.1", "RuntimeLib", library)},
            .libraries = {{library, ""}},
            .report = shippedRun};
}

const Case cases[] = {
    // ---- The shipped command line with a registered runtime.
    {.name = "ShippedCommandLineRegisteredRuntime",
     .registry = registered,
     .libraries = {jreLibrary},
     .report = shippedRun},

    // ---- Every launch failure, row by row.
    {.name = "HelpWordAloneEndsBeforeAnything",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-h"},
    {.name = "HelpWordBeforeTheClassName",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-h TrivialApplication"},
    {.name = "HelpWordAsClassPathValueStillCaughtByHelpCheck",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-cp -h Main"},
    {.name = "QuestionMarkHelpWord",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-verbose -? Main"},
    {.name = "HelpWordReturnedByTheParser",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-cp lib.jar -help Main",
     .report = expectedReport(Reach::DEFAULTS, registeredVm, "", {})},
    {.name = "RuntimeNotFoundByEitherRoute", .boxes = {notLocated}},
    {.name = "RuntimeLibraryMissing",
     .registry =
         registered + Registry{sz(JRE + "\\1.1", "RuntimeLib", "C:\\Java\\missing\\javai.dll")},
     .libraries = {jreLibrary},
     .boxes = {"Could not load runtime library: C:\\Java\\missing\\javai.dll"}},
    {.name = "RuntimeLibraryNotADll",
     .registry = registered,
     .libraries = {{jreHome + "\\bin\\javai.dll", "garbage"}},
     .boxes = {"Could not load runtime library: " + jreHome + "\\bin\\javai.dll"}},
    // The registry names a bare javai.dll and one is planted in the current
    // directory: a library is looked for only in the launcher's folder and
    // the system's, so it is not loaded (it would write a report).
    {.name = "PlantedDllInCurrentDirectoryIsNotLoaded",
     .registry = registered + Registry{sz(JRE + "\\1.1", "RuntimeLib", "javai.dll")},
     .libraries = {{"C:\\Work\\javai.dll", ""}},
     .boxes = {"Could not load runtime library: javai.dll"}},
    {.name = "DefaultArgumentsEntryMissing",
     .registry = registered,
     .libraries = {{jreLibrary.path, "_nodefaults"}},
     .boxes = {"Could not initialize Java VM"}},
    {.name = "NoClassPathGivenForCp",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-cp",
     .boxes = {"No class path given for cp option"},
     .report = expectedReport(Reach::DEFAULTS, registeredVm, "", {})},
    {.name = "NoClassPathGivenForClasspath",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-ms1m -classpath",
     .boxes = {"No class path given for classpath option"},
     .report = expectedReport(Reach::DEFAULTS, registeredVm, "", {})},
    {.name = "IllegalOption",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-bogus TrivialApplication",
     .boxes = {"Illegal option: -bogus"},
     .report = expectedReport(Reach::DEFAULTS, registeredVm, "", {})},
    {.name = "LoneDashIsIllegal",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "- TrivialApplication",
     .boxes = {"Illegal option: -"},
     .report = expectedReport(Reach::DEFAULTS, registeredVm, "", {})},
    {.name = "NoClassNameAfterTheOptions",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-verbose",
     .report = expectedReport(Reach::HEAP_SET, registeredVm, "", {})},
    {.name = "VmCreationFails",
     .registry = registered,
     .libraries = {jreLibrary},
     .emulate = "create-fails",
     .boxes = {"Could not create Java VM"},
     .report = expectedReport(Reach::CREATE, registeredVm, "", {})},
    {.name = "VmCreationEntryMissing",
     .registry = registered,
     .libraries = {{jreLibrary.path, "_nocreate"}},
     .boxes = {"Could not create Java VM"},
     .report = expectedReport(Reach::CREATE, registeredVm, "", {}, false)},
    {.name = "ClassNotFound",
     .registry = registered,
     .libraries = {jreLibrary},
     .emulate = "missing-class",
     .boxes = {"Class not found: TrivialApplication"},
     .report = expectedReport(Reach::FIND_CLASS, registeredVm, "TrivialApplication", {})},
    {.name = "ClassNotFoundNamedWithDots",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "pkg.Main",
     .emulate = "missing-class",
     .boxes = {"Class not found: pkg.Main"},
     .report = expectedReport(Reach::FIND_CLASS, stampedVm, "pkg.Main", {})},
    {.name = "ClassNotFoundAsAVmSaysIt",
     .registry = registered,
     .libraries = {jreLibrary},
     .emulate = "missing-class-raises",
     .boxes = {"Class not found: TrivialApplication"},
     .report = expectedReport(Reach::FIND_CLASS, registeredVm, "TrivialApplication", {})},
    {.name = "ClassThatFailsToInitializeIsReportedWithItsException",
     .registry = registered,
     .libraries = {jreLibrary},
     .emulate = "class-fails-init",
     .boxes = {"Could not load class TrivialApplication: java.lang.ExceptionInInitializerError, "
               "caused by recording.EmulatedFailure: static block failed"},
     .report = expectedReport(Reach::FIND_CLASS, registeredVm, "TrivialApplication", {})},
    {.name = "MessageTextWithFormatCharactersShownUnchanged",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "x%s%d.Main",
     .emulate = "missing-class",
     .boxes = {"Class not found: x%s%d.Main"},
     .report = expectedReport(Reach::FIND_CLASS, stampedVm, "x%s%d.Main", {})},
    // Its "Class not found: %s" message is cut to the 512-byte buffer.
    {.name = "LongestFieldClassNameMessageIsCut",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = longestClassName,
     .emulate = "missing-class",
     .boxes = {("Class not found: " + longestClassName).substr(0, 511)},
     .report = expectedReport(Reach::FIND_CLASS, stampedVm, longestClassName, {})},
    // Only spaces separate tokens: a tab stays inside its token.
    {.name = "TabDoesNotSplitAToken",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "TrivialApplication  a\tb c ",
     .report = expectedReport(Reach::COMPLETED, stampedVm, "TrivialApplication", {"a\tb", "c"})},
    {.name = "NoStaticMain",
     .registry = registered,
     .libraries = {jreLibrary},
     .emulate = "missing-main",
     .boxes = {"In class TrivialApplication: public static void main(String args[]) is "
               "not defined"},
     .report = expectedReport(Reach::FIND_MAIN, registeredVm, "TrivialApplication", {})},
    {.name = "ArgumentArrayCannotBeBuiltEndsThroughFatalError",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "TrivialApplication one two",
     .emulate = "string-fails",
     .status = RECORDING_FATAL_ERROR_STATUS,
     .report = expectedReport(Reach::ARGUMENTS, stampedVm, "TrivialApplication", {"one", "two"})},
    {.name = "MainThrowsStillCompletes",
     .registry = registered,
     .libraries = {jreLibrary},
     .emulate = "main-throws",
     .report = expectedReport(Reach::MAIN_THROWS, registeredVm, "TrivialApplication", {})},
    {.name = "MainExceptionIsShownInABoxWhenTheRuntimeAsks",
     .registry = registered,
     .libraries = {jreLibrary},
     .emulate = "main-throws-with-cause,exception-box",
     .boxes = {exceptionBox()},
     .caption = "Java exception",
     .report = expectedReport(Reach::MAIN_THROWS, registeredVm, "TrivialApplication", {})},
    {.name = "RuntimeWithoutHeapEntryPoints",
     .registry = registered,
     .libraries = {{jreLibrary.path, "_noheap"}},
     .report = expectedReport(Reach::COMPLETED,
                              {.properties = registeredVm.properties,
                               .classPath = registeredVm.classPath,
                               .heapEntries = false},
                              "TrivialApplication", {})},
    {.name = "OptionsReachTheVm",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-Dapp.name=demo -D -ms2m -mx64m -ss256k -oss1m -maxf0.8 -minf0.25 "
                    "-maxe8m -mine1m -noasyncgc -noclassgc -verify -verbosegc -verbose "
                    "-nojit -classpath base.jar -cp extra.jar pkg.Main alpha h\xe9llo",
     .report = expectedReport(Reach::COMPLETED,
                              {.properties = {"java.home=" + jreHome, "java.compiler=symcjit",
                                              "app.name=demo", "", "java.compiler="},
                               .classPath = "extra.jar;base.jar",
                               .nativeStackSize = 256 * 1024,
                               .javaStackSize = 1048576,
                               .minHeapSize = 2 * 1048576,
                               .maxHeapSize = 64 * 1048576,
                               .verifyMode = 2,
                               .enableClassGC = 0,
                               .enableVerboseGC = 1,
                               .disableAsyncGC = 1,
                               .verbose = 1,
                               .minf = 0.25f,
                               .maxf = 0.8f,
                               .mine = 1048576,
                               .maxe = 8 * 1048576},
                              "pkg.Main", {"alpha", "h\xe9llo"})},

    // ---- Registry.
    {.name = "RegistryMicroVersionMatches",
     .registry = currentVersion("1.1.7") + versionKey(JRE, "1.1", jreHome) +
                 Registry{sz(JRE + "\\1.1", "MicroVersion", "7")},
     .libraries = {jreLibrary, jdkLibrary},
     .report = shippedRun},
    // The runtime key fails on the micro version; the development kit key
    // is tried with the same rule.
    {.name = "RegistryMicroVersionDiffersKitKeyTried",
     .registry = currentVersion("1.1.7") + versionKey(JRE, "1.1", jreHome) +
                 Registry{sz(JRE + "\\1.1", "MicroVersion", "8")} + jdk7,
     .libraries = {jreLibrary, jdkLibrary},
     .report = expectedReport(Reach::COMPLETED, jdkVm, "TrivialApplication", {})},
    {.name = "RegistryMicroVersionAbsentKitKeyTried",
     .registry = currentVersion("1.1.7") + versionKey(JRE, "1.1", jreHome) + jdk7,
     .libraries = {jreLibrary, jdkLibrary},
     .report = expectedReport(Reach::COMPLETED, jdkVm, "TrivialApplication", {})},
    {.name = "RegistryMicroVersionDiffersInBothKeys",
     .registry = currentVersion("1.1.7") + versionKey(JRE, "1.1", jreHome) +
                 Registry{sz(JRE + "\\1.1", "MicroVersion", "8")} +
                 versionKey(JDK, "1.1", jdkHome) + Registry{sz(JDK + "\\1.1", "MicroVersion", "8")},
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryMicroVersionWithLetter",
     .registry = currentVersion("1.1.7A") + versionKey(JRE, "1.1", jreHome) +
                 Registry{sz(JRE + "\\1.1", "MicroVersion", "7A")},
     .libraries = {jreLibrary, jdkLibrary},
     .report = shippedRun},
    {.name = "RegistryMicroVersionComparedByteForByte",
     .registry = currentVersion("1.1.7A") + versionKey(JRE, "1.1", jreHome) +
                 Registry{sz(JRE + "\\1.1", "MicroVersion", "7a")},
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    // Malformed current versions: both product keys hold a complete version
    // key of the right name, and still nothing is found.
    {.name = "RegistryVersionWithUnderscorePart",
     .registry = currentVersion("1.2.2_005") + versionKey(JRE, "1.2", jreHome) +
                 versionKey(JDK, "1.2", jdkHome),
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryVersionWithoutMinor",
     .registry =
         currentVersion("1") + versionKey(JRE, "1.1", jreHome) + versionKey(JDK, "1.1", jdkHome),
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryVersionWithEmptyMicro",
     .registry =
         currentVersion("1.1.") + versionKey(JRE, "1.1", jreHome) + versionKey(JDK, "1.1", jdkHome),
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryVersionWithLeadingSpace",
     .registry =
         currentVersion(" 1.1") + versionKey(JRE, "1.1", jreHome) + versionKey(JDK, "1.1", jdkHome),
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryVersionKeyWithoutJavaHome",
     .registry =
         currentVersion("1.1") +
         Registry{sz(JRE + "\\1.1", "RuntimeLib", jreLibrary.path),
                  sz(JRE + "\\1.1", "ClassPath", jreHome + "\\lib\\classes.zip"),
                  sz(JRE + "\\1.1", "Compiler", "symcjit"), sz(JRE + "\\1.1", "MicroVersion", "7")},
     .libraries = {jreLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryOnlyJavaHomeGivesDefaultPaths",
     .registry = currentVersion("1.1") + Registry{sz(JRE + "\\1.1", "JavaHome", jreHome)},
     .libraries = {jreLibrary},
     .report = expectedReport(Reach::COMPLETED,
                              shippedVm({"java.home=" + jreHome}, defaultClassPath(jreHome)),
                              "TrivialApplication", {})},
    {.name = "RegistryOnlyJavaHomeWithMicroVersionFails",
     .registry = currentVersion("1.1.7") + Registry{sz(JRE + "\\1.1", "JavaHome", jreHome)},
     .libraries = {jreLibrary},
     .boxes = {notLocated}},
    // A value stored with no data bytes at all reads as an empty text, and
    // an empty JavaHome counts as present.
    {.name = "RegistryZeroLengthValueReadsAsEmptyText",
     .registry = currentVersion("1.1") + Registry{zeroLength(JRE + "\\1.1", "JavaHome"),
                                                  sz(JRE + "\\1.1", "RuntimeLib", jreLibrary.path),
                                                  sz(JRE + "\\1.1", "ClassPath", "C:\\cp")},
     .libraries = {jreLibrary},
     .report = expectedReport(Reach::COMPLETED, shippedVm({"java.home="}, "C:\\cp"),
                              "TrivialApplication", {})},
    // An empty string as reg add writes it (just the terminator).
    {.name = "RegistryEmptyStringValue",
     .registry = currentVersion("1.1") + versionKey(JRE, "1.1", jreHome, "") +
                 Registry{sz(JRE + "\\1.1", "Compiler", "")},
     .libraries = {jreLibrary},
     .report = expectedReport(
         Reach::COMPLETED,
         shippedVm({"java.home=" + jreHome, "java.compiler="}, jreHome + "\\lib\\classes.zip"),
         "TrivialApplication", {})},
    {.name = "RegistryExpandableCurrentVersionIsAbsent",
     .registry = Registry{expandSz(JRE, "CurrentVersion", "1.1")} +
                 versionKey(JRE, "1.1", jreHome) + Registry{sz(JDK, "CurrentVersion", "1.1")} +
                 versionKey(JDK, "1.1", jdkHome),
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryKitKeyAloneIsNotConsulted",
     .registry = Registry{sz(JDK, "CurrentVersion", "1.1")} + versionKey(JDK, "1.1", jdkHome),
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryProductKeyWithoutCurrentVersion",
     .registry = Registry{key(JRE)} + versionKey(JRE, "1.1", jreHome),
     .libraries = {jreLibrary, jdkLibrary},
     .boxes = {notLocated}},
    {.name = "RegistryFailsOwnLocationFound",
     .registry = currentVersion("1.1"),
     .libraries = {{"C:\\Java\\fallback\\bin\\javai.dll", ""}},
     .launcher = "C:\\Java\\fallback\\bin\\app.exe",
     .report = ownPathReport("C:\\Java\\fallback")},
    // Cut to 511 bytes.
    {.name = "OverlongLibraryPathMessageIsCut",
     .registry = registered + Registry{sz(JRE + "\\1.1", "RuntimeLib", overlongLibrary)},
     .libraries = {jreLibrary},
     .boxes = {("Could not load runtime library: " + overlongLibrary).substr(0, 511)}},
    // Values of 259 characters (with the terminator they fill a 260-byte
    // buffer), 260 and 300.
    longJavaHomeCase(259),
    longJavaHomeCase(260),
    longJavaHomeCase(300),
    longRuntimeLibCase(259),
    longRuntimeLibCase(260),
    longRuntimeLibCase(300),

    // ---- Own location.
    {.name = "OwnLocationRuntimeBin",
     .libraries = {{"C:\\Tools\\Runtime\\bin\\javai.dll", ""}},
     .launcher = "C:\\Tools\\Runtime\\bin\\app.exe",
     .report = ownPathReport("C:\\Tools\\Runtime")},
    {.name = "OwnLocationUpperCaseBin",
     .libraries = {{"C:\\Tools\\BIN\\javai.dll", ""}},
     .launcher = "C:\\Tools\\BIN\\app.exe",
     .report = ownPathReport("C:\\Tools")},
    {.name = "OwnLocationXbinIsNoBin",
     .libraries = {{"C:\\Tools\\bin\\javai.dll", ""}, {"C:\\Tools\\xbin\\javai.dll", ""}},
     .launcher = "C:\\Tools\\xbin\\app.exe",
     .boxes = {notLocated}},
    {.name = "OwnLocationDriveRoot",
     .libraries = {{"C:\\bin\\javai.dll", ""}},
     .launcher = "C:\\app.exe",
     .boxes = {notLocated}},
    {.name = "OwnLocationPathFillingTheBuffer",
     .libraries = {{directoryOf(path259) + "\\javai.dll", ""}},
     .launcher = path259,
     .report = ownPathReport(homeOf(path259))},
    // 260 characters and more: the path is read in UTF-16 at any length,
    // so the home is found as well.
    {.name = "OwnLocationPathLongerThanTheBuffer260",
     .libraries = {{directoryOf(path260) + "\\javai.dll", ""}},
     .launcher = path260,
     .startFromLoader = true,
     .report = ownPathReport(homeOf(path260))},
    {.name = "OwnLocationPathLongerThanTheBuffer300",
     .libraries = {{directoryOf(path300) + "\\javai.dll", ""}},
     .launcher = path300,
     .startFromLoader = true,
     .report = ownPathReport(homeOf(path300))},

    // ---- A registered Java 8 runtime's jvm.dll refuses JNI 1.1; an
    // application that carries its runtime still starts.
    {.name = "RegisteredJava8GivesWayToTheOwnRuntime_modern",
     .registry = java8Registered,
     .libraries = {{java8Library, "_modern"}, {appBin + "\\javai.dll", ""}},
     .launcher = appBin + "\\launcher.exe",
     .report = Lines{"JNI_GetDefaultJavaVMInitArgs 0x00010001"} + ownPathReport(appHome)},
    {.name = "RegisteredJava8GivesWayToTheOwnRuntime_nodefaults",
     .registry = java8Registered,
     .libraries = {{java8Library, "_nodefaults"}, {appBin + "\\javai.dll", ""}},
     .launcher = appBin + "\\launcher.exe",
     .report = ownPathReport(appHome)},
    {.name = "RegisteredJava8GivesWayToTheOwnRuntimegarbage",
     .registry = java8Registered,
     .libraries = {{java8Library, "garbage"}, {appBin + "\\javai.dll", ""}},
     .launcher = appBin + "\\launcher.exe",
     .report = ownPathReport(appHome)},
    // Without a runtime of its own, the registered one fails as before.
    {.name = "RegisteredJava8WithoutAnOwnRuntime",
     .registry = java8Registered,
     .libraries = {{java8Library, "_nodefaults"}},
     .launcher = appBin + "\\launcher.exe",
     .boxes = {"Could not initialize Java VM"}},

    // ---- The line's %~dp0, and sizes that do not fit in 32 bits.
    {.name = "OwnDirectoryWordInTheLine",
     .libraries = {{appBin + "\\javai.dll", ""}},
     .launcher = appBin + "\\launcher.exe",
     .stamped = true,
     .commandLine = "-cp %~dp0..\\app\\app.jar -Dapp.home=%~dp0.. Main %~dp0",
     .report =
         expectedReport(Reach::COMPLETED,
                        {.properties = {"java.home=" + appHome, "app.home=" + appHome},
                         .classPath = appHome + "\\app\\app.jar;" + defaultClassPath(appHome)},
                        "Main", {appBin + "\\"})},
    {.name = "SizesBeyond32BitsAreDropped",
     .registry = registered,
     .libraries = {jreLibrary},
     .stamped = true,
     .commandLine = "-mx2047m -ms2048m -ss4096m -oss5000m -maxe2048m Main",
     .report = expectedReport(Reach::COMPLETED,
                              {.properties = registeredVm.properties,
                               .classPath = jreHome + "\\lib\\classes.zip",
                               .maxHeapSize = 2146435072},
                              "Main", {})},
};

// ---------------------------------------------------------------------------
// Running one row.

std::string joinLines(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

Lines splitLines(const std::string& text) {
    Lines lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Everything a case lays out on C:, removed before each case.
const char* const caseRoots[] = {"C:\\Apps",    "C:\\Java",    "C:\\Tools",
                                 "C:\\Long",    "C:\\Work",    "C:\\bin",
                                 "C:\\reports", "C:\\app.exe", "C:\\Program Files\\My App"};

struct Param {
    size_t index;
    int build;
};

void PrintTo(const Param& param, std::ostream* out) {
    *out << builds[param.build].name << " " << cases[param.index].name;
}

class WineLaunch : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        wine::requireSuiteWidth(GetParam().build);
    }
};

TEST_P(WineLaunch, Case) {
    const Build& build = builds[GetParam().build];
    const Case& c = cases[GetParam().index];
    const wine::WineSession& s = wine::suiteSession(GetParam().build);
    if (c.needsEmptyDllDirectory && !emptyDllDirectoryIgnored[GetParam().build].empty())
        GTEST_SKIP() << emptyDllDirectoryIgnored[GetParam().build];

    // A clean registry and C: drive.
    Registry registry =
        Registry{{RegistryItem::DELETE_KEY, "HKLM\\Software\\JavaSoft", "", ""}} + c.registry;
    ASSERT_EQ(wine::regImport(s, registry, build.registryView), "");
    for (const char* root : caseRoots) {
        std::string host = wine::wineHostPath(s, root);
        ASSERT_NE(host, "") << "not a C: path: " << root;
        wine::removeTree(host);
    }

    // The host path of a file's place with its directory made; empty off C:.
    auto placeFile = [&](const std::string& windowsPath) {
        std::string host = wine::wineHostPath(s, windowsPath);
        if (!host.empty())
            wine::makeDirectories(host.substr(0, host.rfind('/')));
        return host;
    };
    for (const Library& library : c.libraries) {
        std::string host = placeFile(library.path);
        ASSERT_NE(host, "") << "not a C: path: " << library.path;
        if (library.variant == "garbage")
            ASSERT_EQ(wine::writeFile(host, "This is not a DLL.\r\n"), 0)
                << "cannot write " << host;
        else
            wine::copyFile(build.runtime(library.variant), host);
    }
    std::string launcherHost = placeFile(c.launcher);
    ASSERT_NE(launcherHost, "") << "not a C: path: " << c.launcher;
    if (c.stamped)
        ASSERT_EQ(
            wine::stampCopy(WINE_TEST_LAUNCHLINE, build.launcher(), launcherHost, c.commandLine),
            "");
    else
        wine::copyFile(build.launcher(), launcherHost);
    for (const std::string& directory : {c.currentDirectory, std::string("C:\\reports")}) {
        std::string host = wine::wineHostPath(s, directory);
        ASSERT_NE(host, "") << "not a C: path: " << directory;
        wine::makeDirectories(host);
    }

    std::map<std::string, std::string> environment = {
        {"RECORDING_RUNTIME_REPORT", "C:\\reports\\report.txt"}};
    if (!c.emulate.empty())
        environment["RECORDING_RUNTIME_EMULATE"] = c.emulate;
    wine::ReaderReport run =
        c.startFromLoader
            ? wine::runBesideWatcher(s, c.launcher, c.currentDirectory, environment, 30)
            : wine::runUnderReader(s, c.launcher, c.currentDirectory, environment, 30);

    ASSERT_TRUE(run.complete && !run.timedOut) << "the reader did not finish:\n" << run.raw;
    Lines texts;
    for (const wine::BoxReport& box : run.boxes) {
        texts.push_back(box.text);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.buttons, 1) << "buttons: " << box.buttonTexts;
        EXPECT_EQ(box.buttonTexts, "OK");
        EXPECT_FALSE(box.icon) << "a launch error box shows no icon";
    }
    EXPECT_EQ(texts, c.boxes) << "boxes seen: " << run.boxes.size();
    EXPECT_TRUE(run.otherWindows.empty()) << "other windows: " << joinLines(run.otherWindows);
    EXPECT_EQ(run.exitStatus, c.status);

    bool reported = false;
    std::string reportHost = wine::wineHostPath(s, "C:\\reports\\report.txt");
    ASSERT_NE(reportHost, "") << "not a C: path: C:\\reports\\report.txt";
    std::string report = readFile(reportHost, &reported);
    if (c.report.empty())
        EXPECT_FALSE(reported) << "the runtime was called:\n" << report;
    else
        EXPECT_EQ(joinLines(splitLines(report)), joinLines(c.report));
}

std::vector<Param> allParams() {
    std::vector<Param> params;
    for (int build = 0; build < 2; build++)
        for (size_t i = 0; i < std::size(cases); i++)
            params.push_back({i, build});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Table, WineLaunch, ::testing::ValuesIn(allParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return builds[info.param.build].name + "_" +
                                    cases[info.param.index].name;
                         });

} // namespace

int main(int argc, char** argv) {
    return wine::runWineSuite(argc, argv, {"wine suite", neededFiles, probeDllDirectory});
}
