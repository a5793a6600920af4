// Whole launches in a child process: the test sets the registry and the
// embedded command line, the child runs the launch sequence against the
// recording runtime, and the test reads the exit status, what reached
// standard error and the runtime's report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "discovery/discovery.h"
#include "launch_support.h"
#include "launcher/launcher.h"
#include "tests/support/os_stand_in.h"
#include "tests/support/text.h"
#include "tests/standins/recording_runtime/recording_runtime.h"
#include "tools/launchline/line/line.h"

// Taken before any test rewrites the field.
static const std::string shippedLine = embeddedRecord.embeddedCommandLine;
// The subkey name matches the CurrentVersion value "1.1" that the tests register, so values
// written here are the ones a lookup through CurrentVersion reaches.
static const std::string versionKey = std::string(RUNTIME_PRODUCT_KEY) + "\\1.1";

typedef ChildResult Launch;

// The size passed is value.size() + 1 because REG_SZ data counts its terminating null: "1.1" is
// stored as 4 bytes.
static void setString(const std::string& key, const char* name, const std::string& value) {
    hostRegistrySetValue(key.c_str(), name, REG_SZ, value.c_str(), (DWORD)value.size() + 1);
}

// Replaces the whole registry content, so nothing an earlier test wrote can leak in. The library
// path is the one value that varies. The others are fixed strings which the tests look for again
// in the report: JavaHome as java.home, Compiler as java.compiler, and ClassPath at the end of the
// class path.
static void registerRuntime(const char* library) {
    hostRegistryClear();
    setString(RUNTIME_PRODUCT_KEY, "CurrentVersion", "1.1");
    setString(versionKey, "JavaHome", "/opt/jre");
    setString(versionKey, "RuntimeLib", library);
    setString(versionKey, "ClassPath", "/opt/jre/lib/classes.zip");
    setString(versionKey, "Compiler", "symcjit");
}

// Written as launchline writes a built launcher's field.
static void setEmbeddedLine(const std::string& line) {
    // The fit is checked before the write, so an overlong line fails the test and leaves the field
    // as it was. ASSERT_EQ needs a function returning void, which is why this step stands apart
    // from launch, which returns a value.
    ASSERT_EQ(checkLineFits(line.data(), line.size()), LINE_FITS);
    // The field is changed in the test process itself and keeps the line until the next call. That
    // is why shippedLine is copied out before any test runs.
    writeFieldLine((unsigned char*)embeddedRecord.embeddedCommandLine, line.data(), line.size());
}

// Runs one launch of line; the registry must be set up before.
static Launch launch(const std::string& line, const char* emulate = "") {
    // The line has to be written before the fork in runInChild, since the child works on a copy of
    // this process's memory, registry and module file name included.
    setEmbeddedLine(line);
    // The body leaves through exit, so the value of runLaunch becomes the status the test sees. A
    // body that returned would end with 127 instead.
    return runInChild(emulate, [] { exit(runLaunch()); });
}

// The last count lines of a report, or all of them when it is shorter.
static std::vector<std::string> lastLines(const std::vector<std::string>& report, size_t count) {
    // The sizes are compared before subtracting because size_t cannot go below zero. A report of
    // 11 lines with count 3 starts at index 8, and one of 2 lines with count 3 starts at 0.
    size_t from = report.size() > count ? report.size() - count : 0;
    return std::vector<std::string>(report.begin() + (long)from, report.end());
}

// The exact text a launch error leaves on standard error, from the console launcher and also from
// the GUI launcher when no message box hook is set. Comparing against the whole string also
// catches a second message.
static std::string boxed(const std::string& message) {
    return "Error launching application: " + message + "\n";
}

// Launches that reach the VM run with no own-location fallback, so a
// registry mistake cannot pass unseen.
static void noOwnLocation() {
    // The setting belongs to the test process and lasts until it is changed, so tests that choose
    // their own path set it back to null when done.
    hostSetModuleFileName("/nowhere/app");
}

// Checks one complete launch from end to end: the properties, the class path and the exact
// sequence of calls the runtime recorded.
TEST(Launch, ShippedLineRunsTrivialApplication) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    Launch run = launch(shippedLine);
    EXPECT_EQ(run.status, 1) << "a completed launch ends with status 1";
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> properties = linesStartingWith(run.report, "property ");
    std::vector<std::string> expectedProperties = {"property 0 java.home=/opt/jre",
                                                   "property 1 java.compiler=symcjit"};
    EXPECT_EQ(properties, expectedProperties);
    // The entries given by the line come first and the registry's ClassPath value is appended
    // last, so the application's own entries are searched before the runtime's.
    EXPECT_EQ(linesStartingWith(run.report, "args.classpath "),
              std::vector<std::string>{"args.classpath dontrunthis.zip;z:vornsource.jar;"
                                       "f:vornsource.jar;e:vornsource.jar;d:vornsource.jar;"
                                       "c:vornsource.jar;/opt/jre/lib/classes.zip"});
    std::vector<std::string> calls;
    // What remains after dropping the argument dump is the order of calls, which the comparison
    // below checks strictly. A call that is added, missing or moved fails the test.
    for (const std::string& line : run.report)
        if (line.compare(0, 5, "args.") != 0 && line.compare(0, 9, "property ") != 0)
            calls.push_back(line);
    // The heap options must be set before the VM is created, and DestroyJavaVM must come last. The
    // fractions are 0.35 and 0.65 as single-precision floats print with nine digits, and the sizes
    // are 1 MB and 4 MB. The same four values appear whenever a line gives no heap option.
    std::vector<std::string> expectedCalls = {
        "JNI_GetDefaultJavaVMInitArgs 0x00010001",
        "Opt_InitHeapOptions",
        "Opt_SetHeapOptions 0.349999994 0.649999976 1048576 4194304",
        "JNI_CreateJavaVM",
        "FindClass TrivialApplication",
        "GetStaticMethodID TrivialApplication main ([Ljava/lang/String;)V",
        "FindClass java/lang/String",
        "NewObjectArray 0 java/lang/String",
        "CallStaticVoidMethod TrivialApplication main",
        "main.argc 0",
        "DestroyJavaVM",
    };
    EXPECT_EQ(calls, expectedCalls);
}

TEST(Launch, PassesOptionsAndKeepsUnwrittenDefaults) {
    // Keeps the launch dependent on the registry entries alone, so java.home below can come from
    // nowhere else.
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    Launch run = launch("-ms2m -mx64m -ss1k -oss300k -noverify -noclassgc -verbosegc -v "
                        "-noasyncgc -Dname=value -nojit -maxf0.5 -minf0.125 -mine1k -maxe2m "
                        "Main");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    // Sizes are scaled by 1024 for k and by 1024 * 1024 for m: -ss1k gives 1024, -oss300k gives
    // 307200, -ms2m gives 2097152 and -mx64m gives 67108864. Fields no option touches, such as
    // checkSource, hooks and debugging, must still hold the runtime's defaults. -nojit does not
    // replace the registry's compiler but adds a second java.compiler property with an empty
    // value, in the place where it stood among the options.
    std::vector<std::string> expected = {
        "args.version 0x00010001",
        "args.properties 4",
        "property 0 java.home=/opt/jre",
        "property 1 java.compiler=symcjit",
        "property 2 name=value",
        "property 3 java.compiler=",
        "args.checkSource 0",
        "args.nativeStackSize 1024",
        "args.javaStackSize 307200",
        "args.minHeapSize 2097152",
        "args.maxHeapSize 67108864",
        "args.verifyMode 0",
        "args.classpath /opt/jre/lib/classes.zip",
        "args.hooks - - -",
        "args.enableClassGC 0",
        "args.enableVerboseGC 1",
        "args.disableAsyncGC 1",
        "args.verbose 1",
        "args.debugging 0 0",
    };
    // Both kinds of line are collected in report order and compared as a whole, so a field changed
    // by accident shows up even if no option names it.
    std::vector<std::string> received;
    for (const std::string& line : run.report)
        if (line.compare(0, 5, "args.") == 0 || line.compare(0, 9, "property ") == 0)
            received.push_back(line);
    EXPECT_EQ(received, expected);
    // The order in the report is minimum fraction, maximum fraction, minimum expansion, maximum
    // expansion, although the line gives -maxf before -minf.
    EXPECT_EQ(linesStartingWith(run.report, "Opt_SetHeapOptions"),
              std::vector<std::string>{"Opt_SetHeapOptions 0.125 0.5 1024 2097152"});
}

TEST(Launch, WithoutOptionsTheRuntimesDefaultsStand) {
    noOwnLocation();
    // The values are written one by one instead of through registerRuntime, because this test
    // needs ClassPath and Compiler to be absent.
    hostRegistryClear();
    setString(RUNTIME_PRODUCT_KEY, "CurrentVersion", "1.1");
    setString(versionKey, "JavaHome", "/opt/jre");
    setString(versionKey, "RuntimeLib", RECORDING_RUNTIME);
    Launch run = launch("Main");
    EXPECT_EQ(run.status, 1);
    // Gives a visible placeholder when no line matches, since indexing an empty vector would be
    // undefined and could end the test program instead of failing one check.
    auto line = [&](const std::string& prefix) {
        std::vector<std::string> found = linesStartingWith(run.report, prefix);
        return found.empty() ? std::string("(missing)") : found[0];
    };
    // The expected number comes from the recording runtime's own constant, so the check shows that
    // the launcher left the field alone rather than writing a value of its own.
    EXPECT_EQ(line("args.nativeStackSize"),
              "args.nativeStackSize " + std::to_string(RECORDING_DEFAULT_NATIVE_STACK));
    EXPECT_EQ(line("args.maxHeapSize"),
              "args.maxHeapSize " + std::to_string(RECORDING_DEFAULT_MAX_HEAP));
    EXPECT_EQ(line("args.verifyMode"), "args.verifyMode 1");
    // Without a ClassPath value the class path consists of four entries under the registered
    // JavaHome, in this order.
    EXPECT_EQ(line("args.classpath"), "args.classpath /opt/jre/lib/rt.jar;/opt/jre/lib/i18n.jar;"
                                      "/opt/jre/lib/classes.zip;/opt/jre/classes");
    EXPECT_EQ(linesStartingWith(run.report, "property "),
              std::vector<std::string>{"property 0 java.home=/opt/jre"})
        << "no Compiler value, no java.compiler property";
}

TEST(Launch, HandsArgumentsToMainAsTheirBytes) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    // The first two high bytes form a valid UTF-8 character, while 0xff can never occur in UTF-8.
    // An argument that was decoded and encoded again on its way to main would not come back the
    // same.
    std::string high = "caf\xc3\xa9\xff";
    // Spaces separate words, and neither the double space nor the trailing one makes an empty
    // argument. The tab does not separate, so "-h\tx" stays one word. After the class name nothing
    // is read as an option any more, so -cp reaches main as text. That makes four arguments.
    Launch run = launch("-verbose Main  one " + high + " -h\tx -cp ");
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> expected = {
        "main.argc 4",
        "main.arg 0 " + hexOf("one"),
        "main.arg 1 " + hexOf(high),
        "main.arg 2 " + hexOf("-h\tx"),
        "main.arg 3 " + hexOf("-cp"),
    };
    EXPECT_EQ(linesStartingWith(run.report, "main."), expected);
}

TEST(Launch, LooksUpDottedNamesInSlashForm) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    Launch found = launch("pkg.sub.Main");
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(linesStartingWith(found.report, "FindClass pkg"),
              std::vector<std::string>{"FindClass pkg/sub/Main"});

    // The lookup uses the slash form, but the message repeats the name as the line gave it, with
    // dots.
    Launch missing = launch("pkg.Main", "missing-class");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, boxed("Class not found: pkg.Main"));
    EXPECT_EQ(linesStartingWith(missing.report, "FindClass pkg"),
              std::vector<std::string>{"FindClass pkg/Main"});
}

TEST(Launch, MainThatThrowsStillShutsDown) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    Launch run = launch("Main", "main-throws");
    EXPECT_EQ(run.status, 1);
    // The status is 1 for a main that returns as well, so only the end of the report shows that
    // the exception was described and the VM was shut down afterwards.
    std::vector<std::string> tail = lastLines(run.report, 3);
    std::vector<std::string> expected = {
        "main.argc 0", "ExceptionDescribe recording.EmulatedException", "DestroyJavaVM"};
    EXPECT_EQ(tail, expected);
}

// The console launcher: a launch error is a line on standard error (never a
// box), and a completed launch ends as the java command does.
static void writeBoxToStandardError(const char*, const char* text) {
    // The "box: " prefix separates text that went through the message box hook from text the
    // launcher wrote to standard error directly.
    fprintf(stderr, "box: %s\n", text);
}

static Launch launchFromConsole(const std::string& line, const char* emulate = "") {
    setEmbeddedLine(line);
    return runInChild(emulate, [] {
        // The hook and the console choice are made inside the child, so they end with it and later
        // launches from the test process start as the GUI launcher again. Both must precede
        // runLaunch.
        hostSetMessageBoxHook(writeBoxToStandardError);
        selectConsoleLauncher();
        exit(runLaunch());
    });
}

TEST(Launch, ConsoleLauncherEndsAsTheJavaCommandDoes) {
    struct Case {
        const char* emulate;
        int status;
        const char* errors;
    } cases[] = {
        {"", 0, ""},
        {"main-throws", 1, "Exception in thread \"main\" recording.EmulatedException\n"},
        // The runtime asks for the box, but a console start shows none and
        // asks the exception nothing beyond the VM's description: the
        // runtime's describing calls would end the process here.
        {"main-throws-with-cause,exception-box,describing-crashes", 1,
         "Exception in thread \"main\" recording.EmulatedException\n"},
    };
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    // Each case compares standard error exactly, so a box shown by mistake would add a "box: "
    // line and fail. DestroyJavaVM as the last line shows that the VM is shut down whichever
    // status is returned.
    for (const Case& c : cases) {
        Launch run = launchFromConsole("Main", c.emulate);
        EXPECT_EQ(run.status, c.status) << c.emulate;
        EXPECT_EQ(run.errors, c.errors) << c.emulate;
        EXPECT_EQ(lastLines(run.report, 1), std::vector<std::string>{"DestroyJavaVM"}) << c.emulate;
    }
    // The GUI launcher's status after the same runs: the library release.
    EXPECT_EQ(launch("Main").status, 1);
    // The GUI launcher reads the box's text from the same runtime, which
    // ends the process while it does.
    Launch boxed = launch("Main", "main-throws-with-cause,exception-box,describing-crashes");
    // Here the runtime ends the process, not the launcher, so the status is the runtime's and the
    // report stops at the call it was in, with no DestroyJavaVM after it. The local variable hides
    // the function boxed for the rest of this test.
    EXPECT_EQ(boxed.status, RECORDING_DESCRIBING_CRASH_STATUS);
    EXPECT_EQ(lastLines(boxed.report, 1), std::vector<std::string>{"crashed calling toString"});
}

TEST(Launch, ConsoleLauncherWritesLaunchErrorsInsteadOfShowingABox) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    Launch console = launchFromConsole("Main", "missing-class");
    EXPECT_EQ(console.status, 1);
    EXPECT_EQ(console.errors, boxed("Class not found: Main"));
    // The option holds a printf conversion on purpose: the message must repeat "%s" literally,
    // which fails if the option's text is ever used as a format.
    Launch illegal = launchFromConsole("-x%s Main");
    EXPECT_EQ(illegal.status, 1);
    EXPECT_EQ(illegal.errors, boxed("Illegal option: -x%s"));
    // Without the console choice the same failure goes to the box.
    setEmbeddedLine("Main");
    // Goes through runInChild directly because launch sets no hook. The hook stays inside the
    // child here too.
    Launch gui = runInChild("missing-class", [] {
        hostSetMessageBoxHook(writeBoxToStandardError);
        exit(runLaunch());
    });
    EXPECT_EQ(gui.status, 1);
    // The hook receives the bare message, without the "Error launching application: " that boxed
    // adds.
    EXPECT_EQ(gui.errors, "box: Class not found: Main\n");
}

// The box for an exception that ends main: its class, message, first
// frames and causes, in the GUI launcher when the runtime asks for it.
TEST(Launch, ExceptionThatEndsMainIsShownInABoxWhenAskedFor) {
    const std::string described = "Exception in thread \"main\" recording.EmulatedException\n";
    // Builds the expected text step by step: the exception with its message, frames 0 to 7, one
    // line standing for 4 more, and then the cause with one frame and one line for the rest. It
    // does not start with the words boxed uses, because this is not a launch error.
    std::string box = "Java exception: recording.EmulatedException: main failed";
    for (int frame = 0; frame < 8; frame++)
        box += "\n\tat recording.EmulatedException.frame" + std::to_string(frame) + "(Emulated)";
    box += "\n\t... 4 more\nCaused by: recording.EmulatedCause: the reason"
           "\n\tat recording.EmulatedCause.frame0(Emulated)\n\t... 1 more\n";
    // The box needs three things together: a main that throws, a runtime that asks for it, and the
    // GUI launcher. Each of the last three cases takes one of them away. In the first, the VM's
    // description comes before the box.
    struct Case {
        const char* name;
        bool console;
        const char* emulate;
        int status;
        std::string errors;
    } cases[] = {
        {"asked for", false, "main-throws-with-cause,exception-box", 1, described + box},
        {"not asked for", false, "main-throws-with-cause", 1, described},
        {"console launcher", true, "main-throws-with-cause,exception-box", 1, described},
        {"main returns", false, "exception-box", 1, ""},
    };
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    for (const Case& c : cases) {
        Launch run = c.console ? launchFromConsole("Main", c.emulate) : launch("Main", c.emulate);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.errors, c.errors) << c.name;
        EXPECT_EQ(lastLines(run.report, 1), std::vector<std::string>{"DestroyJavaVM"}) << c.name;
    }
}

// A runtime that lacks the heap option entry points is still usable. The -maxf0.5 on the line then
// has no effect, and the launch neither stops nor reports it.
TEST(Launch, RuntimeWithoutHeapOptionEntriesStillLaunches) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME_NOHEAP);
    Launch run = launch("-maxf0.5 Main");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(linesStartingWith(run.report, "Opt_").empty());
    EXPECT_EQ(lastLines(run.report, 1), std::vector<std::string>{"DestroyJavaVM"});
}

TEST(Launch, HelpWordsEndBeforeDiscovery) {
    // Nothing is registered and the own location is no runtime, so reaching
    // discovery would show a message.
    noOwnLocation();
    hostRegistryClear();
    // The help word is recognized in first place, after another option, and even directly after
    // -cp, where a class path would otherwise be expected.
    for (const char* line : {"-h", "-?", "-help Main", "-cp -h Main", "-verbose -h"}) {
        Launch run = launch(line);
        EXPECT_EQ(run.status, 1) << line;
        EXPECT_EQ(run.errors, "") << line;
        EXPECT_TRUE(run.report.empty()) << line << ": the runtime was never loaded";
    }
}

TEST(Launch, FailuresShowOneMessageAndEndWithStatusOne) {
    // Problems in the line itself, such as an illegal option or a missing class path, are expected
    // with reachedRuntime true, since options are read after the runtime has given its defaults.
    // The last two option cases end without a message.
    struct Case {
        const char* name;
        const char* library; // null: nothing registered
        const char* line;
        const char* emulate;
        const char* message; // empty: no message
        // Whether the runtime recorded anything, which is not the same as having been loaded: the
        // library without a defaults entry gives an empty report too.
        bool reachedRuntime;
    } cases[] = {
        {"no runtime", nullptr, "Main", "", "Could not locate Java runtime", false},
        {"library does not load", "/nonexistent/libjavai.so", "Main", "",
         "Could not load runtime library: /nonexistent/libjavai.so", false},
        {"no defaults entry", RECORDING_RUNTIME_NODEFAULTS, "Main", "",
         "Could not initialize Java VM", false},
        {"class path value missing", RECORDING_RUNTIME, "-verbose -cp", "",
         "No class path given for cp option", true},
        {"classpath value missing", RECORDING_RUNTIME, "-classpath", "",
         "No class path given for classpath option", true},
        {"illegal option", RECORDING_RUNTIME, "-x%s Main", "", "Illegal option: -x%s", true},
        {"lone dash", RECORDING_RUNTIME, "- Main", "", "Illegal option: -", true},
        {"options only", RECORDING_RUNTIME, "-verbose -cp x", "", "", true},
        {"empty line", RECORDING_RUNTIME, "   ", "", "", true},
        {"VM creation fails", RECORDING_RUNTIME, "Main", "create-fails", "Could not create Java VM",
         true},
        {"no create entry", RECORDING_RUNTIME_NOCREATE, "Main", "", "Could not create Java VM",
         true},
        {"class not found", RECORDING_RUNTIME, "Main", "missing-class", "Class not found: Main",
         true},
        {"class not found, as a VM says it", RECORDING_RUNTIME, "a.B", "missing-class-raises",
         "Class not found: a.B", true},
        {"class fails to initialize", RECORDING_RUNTIME, "a.B", "class-fails-init",
         "Could not load class a.B: java.lang.ExceptionInInitializerError, caused by "
         "recording.EmulatedFailure: static block failed",
         true},
        {"no main", RECORDING_RUNTIME, "a.B", "missing-main",
         "In class a.B: public static void main(String args[]) is not defined", true},
    };
    noOwnLocation();
    for (const Case& c : cases) {
        // registerRuntime clears the registry itself, so the case without a library has to do it
        // here, or the previous case's values would remain.
        if (c.library != nullptr)
            registerRuntime(c.library);
        else
            hostRegistryClear();
        Launch run = launch(c.line, c.emulate);
        EXPECT_EQ(run.status, 1) << c.name;
        // An empty message means that nothing at all may appear on standard error, not even the
        // prefix.
        EXPECT_EQ(run.errors, c.message[0] ? boxed(c.message) : "") << c.name;
        EXPECT_EQ(!run.report.empty(), c.reachedRuntime) << c.name;
        // Holds even for the failures that come after the VM was created, such as a missing class
        // or main: those launches end without shutting it down.
        EXPECT_TRUE(linesStartingWith(run.report, "DestroyJavaVM").empty()) << c.name;
    }
}

TEST(Launch, OptionsOnlyEndAfterTheRuntimeWasLoaded) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    Launch run = launch("-verbose -Dx=y");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    // The whole report is compared, so it also proves that the launch stopped before
    // JNI_CreateJavaVM: the defaults were fetched and the heap options set, and then no class name
    // was found.
    std::vector<std::string> expected = {
        "JNI_GetDefaultJavaVMInitArgs 0x00010001", "Opt_InitHeapOptions",
        "Opt_SetHeapOptions 0.349999994 0.649999976 1048576 4194304"};
    EXPECT_EQ(run.report, expected);
}

TEST(Launch, ArgumentArrayFailureEndsThroughTheVmsFatalError) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    // The line carries one argument so that there is a string to build for main.
    Launch run = launch("Main first", "string-fails");
    EXPECT_EQ(run.status, RECORDING_FATAL_ERROR_STATUS) << "the runtime sets the status";
    std::vector<std::string> tail = lastLines(run.report, 2);
    // The exception is described before FatalError is called, since FatalError does not return.
    // The message includes its newline, which the hex form makes part of the comparison.
    std::vector<std::string> expected = {"ExceptionDescribe recording.EmulatedCopyFailure",
                                         "FatalError " +
                                             hexOf("Couldn't build argument list for main\n")};
    EXPECT_EQ(tail, expected);
    EXPECT_TRUE(linesStartingWith(run.report, "CallStaticVoidMethod").empty());
}

TEST(Launch, CutsAnOverlongLibraryMessage) {
    noOwnLocation();
    std::string library = "/" + std::string(600, 'L') + "/libjavai.so";
    registerRuntime(library.c_str());
    Launch run = launch("Main");
    EXPECT_EQ(run.status, 1);
    // The fixed text has 32 characters and the path 613, 645 together, of which 511 are kept. That
    // leaves 479 characters of the path: the slash and 478 times L. The cut applies to the message
    // alone, as boxed adds its prefix and newline afterwards.
    std::string message = ("Could not load runtime library: " + library).substr(0, 511);
    EXPECT_EQ(run.errors, boxed(message));
}

TEST(Launch, FallsBackToTheOwnLocation) {
    // An expandable CurrentVersion counts as absent, so the own location
    // decides; the recording runtime stands where the default path says.
    std::string home = makeScratchDirectory();
    std::string bin = home + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    // The link puts the recording runtime under the file name the own-location route looks for.
    // The launcher's path beside it is just a string, and no such file is created.
    ASSERT_EQ(symlink(RECORDING_RUNTIME, (bin + "/libjavai.so").c_str()), 0);
    std::string self = bin + "/app";
    hostSetModuleFileName(self.c_str());
    hostRegistryClear();
    // The size 4 is "1.1" with its terminating null, so the value's type is the one thing that
    // sets it apart from a usable CurrentVersion.
    hostRegistrySetValue(RUNTIME_PRODUCT_KEY, "CurrentVersion", REG_EXPAND_SZ, "1.1", 4);
    // These two values are complete and would work. If CurrentVersion were accepted after all,
    // java.home would be /opt/jre and the check on the properties would fail.
    setString(versionKey, "JavaHome", "/opt/jre");
    setString(versionKey, "RuntimeLib", RECORDING_RUNTIME);
    Launch run = launch("-cp app.jar Main");
    hostSetModuleFileName(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    // The home is the directory above the launcher's bin. There is no java.compiler either, as the
    // own location supplies none.
    EXPECT_EQ(linesStartingWith(run.report, "property "),
              std::vector<std::string>{"property 0 java.home=" + home});
    EXPECT_EQ(linesStartingWith(run.report, "args.classpath"),
              std::vector<std::string>{"args.classpath app.jar;" + home + "/lib/rt.jar;" + home +
                                       "/lib/i18n.jar;" + home + "/lib/classes.zip;" + home +
                                       "/classes"});
}

// A launch whose process was started with arguments.
static Launch launchWithArguments(const std::string& line, std::vector<std::string> arguments) {
    // Like launch, but the child also gets process arguments, which stand apart from the embedded
    // line and take effect through the words in it that refer to them.
    setEmbeddedLine(line);
    return runInChild("", [&] {
        std::vector<char*> texts;
        for (std::string& argument : arguments)
            texts.push_back(argument.data());
        // The array ends with a null pointer like argv, and the count passed below leaves it out.
        // The pointers lead into the strings of arguments, which live until the child exits
        // because the body does not return.
        texts.push_back(nullptr);
        hostSetProcessArguments((int)arguments.size(), texts.data());
        exit(runLaunch());
    });
}

TEST(LaunchWords, ProcessArgumentsReachMainAndOptions) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    std::string high = "caf\xc3\xa9";
    Launch run = launchWithArguments("-Dline=1 %* Main first %*",
                                     {"-Duser=2", "-mx64m", "Other", "two words", high, "\"q\""});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    // Properties are numbered in the order of the expanded line, after the two from the registry,
    // so the user's -D follows the one written before %*.
    EXPECT_EQ(linesStartingWith(run.report, "property "),
              (std::vector<std::string>{"property 0 java.home=/opt/jre",
                                        "property 1 java.compiler=symcjit", "property 2 line=1",
                                        "property 3 user=2"}));
    EXPECT_EQ(linesStartingWith(run.report, "args.maxHeapSize"),
              std::vector<std::string>{"args.maxHeapSize 67108864"});
    // The first %* stands before the class name, so its "Other" is the class.
    EXPECT_EQ(linesStartingWith(run.report, "FindClass O"),
              std::vector<std::string>{"FindClass Other"});
    // After the class name Other come the 3 remaining words of the first %*, then Main and first
    // from the line, then the second %* with all 6 words: 3 + 2 + 6 = 11. There -Duser=2 and
    // -mx64m are plain arguments. "two words" is not split again, and the quotes around q are
    // kept.
    std::vector<std::string> arguments = {"two words", high,       "\"q\"",  "Main",
                                          "first",     "-Duser=2", "-mx64m", "Other",
                                          "two words", high,       "\"q\""};
    std::vector<std::string> expected = {"main.argc 11"};
    for (size_t i = 0; i < arguments.size(); i++)
        expected.push_back("main.arg " + std::to_string(i) + " " + hexOf(arguments[i]));
    EXPECT_EQ(linesStartingWith(run.report, "main."), expected);
}

TEST(LaunchWords, ALineWithoutThemIgnoresTheProcessArguments) {
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME);
    // The -h would end the launch as a help word if the process arguments were read, so main
    // receiving x shows that they were not.
    Launch run = launchWithArguments("Main x", {"-h", "y"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesStartingWith(run.report, "main."),
              (std::vector<std::string>{"main.argc 1", "main.arg 0 " + hexOf("x")}));
}

TEST(LaunchWords, OwnDirectoryNamesFilesBesideTheExecutable) {
    registerRuntime(RECORDING_RUNTIME);
    hostSetModuleFileName("/opt/My App/app");
    // The directory is put in with its closing slash, so lib/app.jar follows without one. The
    // space in "My App" does not split the word, because the line is divided before the directory
    // is filled in or without regard to it.
    Launch run = launch("-cp %~dp0lib/app.jar -Dapp.home=%~dp0.. Main %~dp0data");
    hostSetModuleFileName(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesStartingWith(run.report, "args.classpath"),
              std::vector<std::string>{"args.classpath /opt/My App/lib/app.jar;"
                                       "/opt/jre/lib/classes.zip"});
    // The ".." is resolved: "/opt/My App/.." reaches the property as "/opt".
    EXPECT_EQ(linesStartingWith(run.report, "property 2"),
              std::vector<std::string>{"property 2 app.home=/opt"});
    EXPECT_EQ(linesStartingWith(run.report, "main.arg 0"),
              std::vector<std::string>{"main.arg 0 " + hexOf("/opt/My App/data")});
}

// No length is too long for the directory; one the system cannot tell, or
// one holding the class path separator, stops the launch before anything
// is loaded.
TEST(LaunchWords, OwnDirectoryOfAnyLengthIsUsedAndAnUnusableOneStopsTheLaunch) {
    registerRuntime(RECORDING_RUNTIME);
    // With its two slashes the directory has 302 characters, and it must appear uncut in the class
    // path.
    std::string directory = "/" + std::string(300, 'd') + "/";
    std::string path = directory + "app";
    hostSetModuleFileName(path.c_str());
    Launch run = launch("-cp %~dp0app.jar Main");
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(linesStartingWith(run.report, "args.classpath"),
              std::vector<std::string>{"args.classpath " + directory +
                                       "app.jar;/opt/jre/lib/classes.zip"});
    struct Case {
        const char* path;
        std::string message;
    } cases[] = {
        {"app", UNKNOWN_OWN_DIRECTORY_MESSAGE},
        {"/opt/A;B/app", "The launcher's directory holds the class path separator ';': /opt/A;B/"},
    };
    // A path without any slash names no directory, and a ';' in it would split one class path
    // entry into two. The empty report shows that both are refused before a runtime is called.
    for (const Case& c : cases) {
        hostSetModuleFileName(c.path);
        Launch refused = launch("-cp %~dp0app.jar Main");
        EXPECT_EQ(refused.status, 1) << c.path;
        EXPECT_EQ(refused.errors, boxed(c.message)) << c.path;
        EXPECT_TRUE(refused.report.empty()) << "nothing was loaded for " << c.path;
    }
    // Only a line that uses the directory needs it.
    Launch plain = launch("-cp app.jar Main");
    EXPECT_EQ(linesStartingWith(plain.report, "args.classpath"),
              std::vector<std::string>{"args.classpath app.jar;/opt/jre/lib/classes.zip"});
    hostSetModuleFileName(nullptr);
}

// A home whose bin holds the recording runtime where the own-location
// route looks, with the launcher's own path inside it.
static std::string ownRuntimeHome() {
    std::string home = makeScratchDirectory();
    std::string bin = home + "/bin";
    // EXPECT_EQ is used because ASSERT_EQ cannot stand in a function that returns a value.
    EXPECT_EQ(mkdir(bin.c_str(), 0700), 0);
    EXPECT_EQ(symlink(RECORDING_RUNTIME, (bin + "/libjavai.so").c_str()), 0);
    return home;
}

TEST(Launch, RegistryRuntimeThatCannotServeGivesWayToTheOwnLocation) {
    struct Case {
        const char* what;
        std::string library;
    } cases[] = {
        {"refuses JNI 1.1", RECORDING_RUNTIME_MODERN},
        {"lacks the defaults entry", RECORDING_RUNTIME_NODEFAULTS},
        {"does not load", "/nowhere/jvm.so"},
    };
    // Every case gets a home of its own with a working runtime in it, so the outcome depends only
    // on why the registered library is unsuitable.
    for (const Case& c : cases) {
        std::string home = ownRuntimeHome();
        registerRuntime(c.library.c_str());
        std::string self = home + "/bin/app";
        hostSetModuleFileName(self.c_str());
        Launch run = launch("Main");
        hostSetModuleFileName(nullptr);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.errors, "") << c.what;
        EXPECT_EQ(linesStartingWith(run.report, "property "),
                  std::vector<std::string>{"property 0 java.home=" + home})
            << c.what << ": the own runtime's home, and no registry compiler";
        // A registered runtime that refuses the version may have recorded a request of its own
        // first, so the last request is checked instead of the number of them.
        std::vector<std::string> defaults = linesStartingWith(run.report, "JNI_GetDefault");
        EXPECT_EQ(defaults.back(), "JNI_GetDefaultJavaVMInitArgs 0x00010001") << c.what;
        EXPECT_EQ(linesStartingWith(run.report, "main.argc"),
                  std::vector<std::string>{"main.argc 0"})
            << c.what;
    }
}

TEST(Launch, WithoutAnOwnRuntimeTheRegistrysFailsAsBefore) {
    struct Case {
        std::string library;
        std::string errors;
    } cases[] = {
        {RECORDING_RUNTIME_NODEFAULTS, boxed("Could not initialize Java VM")},
        {"/nowhere/jvm.so", boxed("Could not load runtime library: /nowhere/jvm.so")},
    };
    for (const Case& c : cases) {
        // A bin directory without a runtime library counts as no own runtime.
        std::string home = makeScratchDirectory();
        ASSERT_EQ(mkdir((home + "/bin").c_str(), 0700), 0);
        registerRuntime(c.library.c_str());
        std::string self = home + "/bin/app";
        hostSetModuleFileName(self.c_str());
        Launch run = launch("Main");
        hostSetModuleFileName(nullptr);
        EXPECT_EQ(run.status, 1) << c.library;
        // The message is about the registered library, not about the failed search beside the
        // launcher.
        EXPECT_EQ(run.errors, c.errors) << c.library;
    }
    // A library that refuses JNI 1.1 but is the only one goes on, its
    // answer ignored, as it always did.
    noOwnLocation();
    registerRuntime(RECORDING_RUNTIME_MODERN);
    Launch run = launch("Main");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesStartingWith(run.report, "property 0"),
              std::vector<std::string>{"property 0 java.home=/opt/jre"});
    // Reaching this call shows that the refused version did not stop the launch.
    EXPECT_EQ(linesStartingWith(run.report, "JNI_CreateJavaVM"),
              std::vector<std::string>{"JNI_CreateJavaVM"});
}

TEST(Launch, UsableRegistryRuntimeIsKeptBesideAnOwnOne) {
    std::string home = ownRuntimeHome();
    registerRuntime(RECORDING_RUNTIME);
    std::string self = home + "/bin/app";
    hostSetModuleFileName(self.c_str());
    Launch run = launch("Main");
    hostSetModuleFileName(nullptr);
    EXPECT_EQ(linesStartingWith(run.report, "property 0"),
              std::vector<std::string>{"property 0 java.home=/opt/jre"});
    // A single request for the defaults means that the own runtime was not tried once the
    // registered one had proved usable.
    EXPECT_EQ(linesStartingWith(run.report, "JNI_GetDefault").size(), 1u);
}
