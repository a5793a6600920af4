// The adapter without a real VM: its defaults, the translation into option
// strings, the search for the VM library, and what JNI_CreateJavaVM hands
// to the VM library (a recording stand-in) or says when it cannot.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <math.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapter/modern_vm/vm_library.h"
#include "adapter/vm_options.h"

// The tests go from the inside out: first the translation of an init record and heap options into
// a VmOptionList, then the search below a scratch home, then a whole JNI_CreateJavaVM call with
// its standard error captured. defaultInitArgs gives each table row a fresh record, so a row shows
// the effect of just the fields it touches, and optionTexts turns the resulting list into strings
// that compare by content. Heap options set through Opt_SetHeapOptions outlast the call within the
// process, so a test that changes them has to put the unset values back.
extern "C" jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args);
extern "C" jint JNICALL JNI_CreateJavaVM(JavaVM** vm, JNIEnv** env, void* args);
extern "C" jint JNICALL Opt_InitHeapOptions(HeapOptions* heap);
extern "C" jint JNICALL Opt_SetHeapOptions(HeapOptions* heap);

namespace fs = std::filesystem;

// The version must be in the record before the call, because a record with version 0 is answered
// with JNI_EVERSION. The check is an EXPECT since gtest's ASSERT macros cannot be used in a
// function that returns a value.
static JDK1_1InitArgs defaultInitArgs(void) {
    JDK1_1InitArgs args = {};
    args.version = JNI_VERSION_1_1;
    EXPECT_EQ(JNI_OK, JNI_GetDefaultJavaVMInitArgs(&args));
    return args;
}

typedef std::vector<std::string> Texts;

// The option strings for args and heap on a host whose separator is ':'.
static Texts optionTexts(const JDK1_1InitArgs& args, const HeapOptions& heap) {
    // The baseline handed over beside heap. When both hold the same unset values, no heap option
    // results, which the hooks test relies on for its count of two.
    HeapOptions unset;
    fillDefaultHeapOptions(&unset);
    VmOptionList list = {0, 0, nullptr};
    EXPECT_EQ(0, translateInitArgs(&args, &unset, &heap, ':', &list));
    Texts texts;
    for (int index = 0; index < list.count; index++) {
        // Copies the text alone. An option's extraInfo is lost here, so the hooks test reads the
        // list itself.
        texts.push_back(list.items[index].optionString);
    }
    return texts;
}

// An untouched record and untouched heap options must give an empty list, so that the VM's own
// defaults apply. Setting what was just reported must also succeed and change nothing.
TEST(AdapterDefaults, LeaveEverySettingToTheVm) {
    JDK1_1InitArgs args = defaultInitArgs();
    HeapOptions heap = {};
    ASSERT_EQ(JNI_OK, Opt_InitHeapOptions(&heap));
    ASSERT_EQ(JNI_OK, Opt_SetHeapOptions(&heap));
    EXPECT_EQ(Texts{}, optionTexts(args, heap));
}

TEST(AdapterDefaults, OnlyVersionOneOneIsServed) {
    // An unfilled version, 1.2 and 1.8: a caller asking for a newer interface is turned away
    // rather than given a 1.1 record.
    for (jint version : {0, 0x00010002, 0x00010008}) {
        JDK1_1InitArgs args = {};
        args.version = version;
        // A marker value: it would be overwritten if the defaults were filled in before the
        // version is checked.
        args.maxHeapSize = 12345;
        EXPECT_EQ(JNI_EVERSION, JNI_GetDefaultJavaVMInitArgs(&args)) << version;
        EXPECT_EQ(12345, args.maxHeapSize) << "the record is left alone";
    }
}

// The fractions 0.25 and 0.75 are exact in binary, so comparing floats for equality is sound here.
TEST(AdapterHeapOptions, SetValuesAreReportedBack) {
    HeapOptions changed = {0.25f, 0.75f, 1024, 2048};
    ASSERT_EQ(JNI_OK, Opt_SetHeapOptions(&changed));
    HeapOptions reported = {};
    ASSERT_EQ(JNI_OK, Opt_InitHeapOptions(&reported));
    EXPECT_EQ(0.25f, reported.minf);
    EXPECT_EQ(2048, reported.maxe);
    // Puts the unset values back, as the changed ones would otherwise still be in force for later
    // tests in this process.
    HeapOptions unset;
    fillDefaultHeapOptions(&unset);
    Opt_SetHeapOptions(&unset);
}

TEST(AdapterTranslation, EachFieldBecomesItsOption) {
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(JDK1_1InitArgs* args);
        Texts expected;
    };
    static const Row rows[] = {
        {"native stack", [](JDK1_1InitArgs* a) { a->nativeStackSize = 262144; }, {"-Xss262144"}},
        {"java stack", [](JDK1_1InitArgs* a) { a->javaStackSize = 409600; }, {"-Xss409600"}},
        {"both stacks: the larger",
         [](JDK1_1InitArgs* a) {
             // There is one -Xss but two stack fields, so the larger has to win: 1048576 against
             // 409600 gives -Xss1048576, and neither stack gets less than was asked for.
             a->nativeStackSize = 1048576;
             a->javaStackSize = 409600;
         },
         {"-Xss1048576"}},
        {"minimum heap", [](JDK1_1InitArgs* a) { a->minHeapSize = 1000; }, {"-Xms1000"}},
        {"maximum heap", [](JDK1_1InitArgs* a) { a->maxHeapSize = 67108864; }, {"-Xmx67108864"}},
        {"largest heap",
         [](JDK1_1InitArgs* a) { a->maxHeapSize = 2147483647; },
         {"-Xmx2147483647"}},
        {"negative sizes pass nothing",
         [](JDK1_1InitArgs* a) {
             a->maxHeapSize = -1;
             a->nativeStackSize = -1;
         },
         {}},
        {"no verification", [](JDK1_1InitArgs* a) { a->verifyMode = 0; }, {"-Xverify:none"}},
        {"remote verification is the default", [](JDK1_1InitArgs* a) { a->verifyMode = 1; }, {}},
        {"full verification", [](JDK1_1InitArgs* a) { a->verifyMode = 2; }, {"-Xverify:all"}},
        {"class gc off", [](JDK1_1InitArgs* a) { a->enableClassGC = 0; }, {"-Xnoclassgc"}},
        {"verbose gc", [](JDK1_1InitArgs* a) { a->enableVerboseGC = 1; }, {"-verbose:gc"}},
        {"verbose", [](JDK1_1InitArgs* a) { a->verbose = 1; }, {"-verbose:class"}},
        {"no counterparts",
         [](JDK1_1InitArgs* a) {
             // These four fields are set to non-default looking values on purpose: the expected
             // list is empty, so they are dropped without an error.
             a->disableAsyncGC = 1;
             a->checkSource = 1;
             a->debugging = 1;
             a->debugPort = 8000;
         },
         {}},
        {"class path",
         [](JDK1_1InitArgs* a) { a->classpath = (char*)"a;b"; },
         {"-Djava.class.path=a:b"}},
        {"in table order",
         [](JDK1_1InitArgs* a) {
             // The fields are assigned in a different order from the expected options: class path,
             // heap, then verbose. The order of the output comes from the translation, not from
             // the caller.
             a->verbose = 1;
             a->maxHeapSize = 4096000;
             a->classpath = (char*)"c";
         },
         {"-Djava.class.path=c", "-Xmx4096000", "-verbose:class"}},
    };
    for (const Row& row : rows) {
        JDK1_1InitArgs args = defaultInitArgs();
        HeapOptions heap;
        fillDefaultHeapOptions(&heap);
        // Has to follow defaultInitArgs, which would otherwise overwrite the row's change with the
        // defaults.
        row.change(&args);
        EXPECT_EQ(row.expected, optionTexts(args, heap)) << row.what;
    }
}

// Properties become -D options in their given order, with two exceptions. java.home yields no
// option, and the whole name is compared, so java.homely still passes. java.compiler yields -Xint
// when its last value is empty, NONE or absent, and nothing when it names a compiler. That -Xint
// comes after the -D options wherever the property stood, as the row with p and q shows.
TEST(AdapterTranslation, PropertiesBecomeSystemPropertiesExceptHomeAndCompiler) {
    struct Row {
        std::vector<const char*> properties;
        Texts expected;
    };
    static const Row rows[] = {
        {{"a=1", "b=x=y", "bare", ""}, {"-Da=1", "-Db=x=y", "-Dbare", "-D"}},
        {{"java.home=/opt/jdk", "java.homely=1"}, {"-Djava.homely=1"}},
        {{"java.compiler="}, {"-Xint"}},
        {{"java.compiler=NONE"}, {"-Xint"}},
        {{"java.compiler"}, {"-Xint"}},
        {{"java.compiler=symcjit"}, {}},
        // A compiler named by the registry, then -nojit: the last one decides.
        {{"java.compiler=symcjit", "java.compiler="}, {"-Xint"}},
        {{"java.compiler=", "java.compiler=symcjit"}, {}},
        {{"p=1", "java.compiler=", "q=2"}, {"-Dp=1", "-Dq=2", "-Xint"}},
    };
    for (const Row& row : rows) {
        std::vector<char*> properties;
        for (const char* text : row.properties) {
            properties.push_back(const_cast<char*>(text));
        }
        // The list ends at a null pointer. It is added before data() is taken, because push_back
        // may move the array and leave an earlier pointer dangling.
        properties.push_back(nullptr);
        JDK1_1InitArgs args = defaultInitArgs();
        args.properties = properties.data();
        HeapOptions heap;
        fillDefaultHeapOptions(&heap);
        EXPECT_EQ(row.expected, optionTexts(args, heap)) << row.properties.front();
    }
}

// A fraction becomes a whole percentage: 0.25 gives 25 and 0.333 gives 33. 0.7f lies slightly
// below 0.7, about 69.9999988 percent, yet 70 is expected, so cutting off the exact product would
// fail. Zero is a real setting, distinct from UNSET_HEAP_FRACTION. NAN matters because each
// ordered comparison with it is false, so a test for "too small or too large" would let it
// through, and 1e30 does not fit an int once converted.
TEST(AdapterTranslation, OnlyChangedHeapFractionsArePassed) {
    struct Row {
        HeapOptions heap;
        Texts expected;
    };
    static const Row rows[] = {
        {{0.25f, UNSET_HEAP_FRACTION, 0, 0}, {"-XX:MinHeapFreeRatio=25"}},
        {{UNSET_HEAP_FRACTION, 0.7f, 0, 0}, {"-XX:MaxHeapFreeRatio=70"}},
        {{0.0f, 1.0f, 0, 0}, {"-XX:MinHeapFreeRatio=0", "-XX:MaxHeapFreeRatio=100"}},
        {{0.333f, UNSET_HEAP_FRACTION, 0, 0}, {"-XX:MinHeapFreeRatio=33"}},
        // Not fractions at all: nothing a ratio could be made of.
        {{1.5f, -0.5f, 0, 0}, {}},
        {{NAN, 1e30f, 0, 0}, {}},
        // Expansion sizes have no modern counterpart.
        {{UNSET_HEAP_FRACTION, UNSET_HEAP_FRACTION, 1048576, 4194304}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.expected, optionTexts(defaultInitArgs(), row.heap)) << row.heap.minf;
    }
}

// It has the signature and calling convention of the vfprintf hook; the test below compares its
// address and does not need it to print.
static jint JNICALL quietPrint(FILE*, const char*, va_list) {
    return 0;
}
static void JNICALL quietExit(jint) {}

TEST(AdapterTranslation, HooksArePassedWithTheirFunctions) {
    JDK1_1InitArgs args = defaultInitArgs();
    args.vfprintf = quietPrint;
    args.exit = quietExit;
    HeapOptions unset;
    fillDefaultHeapOptions(&unset);
    VmOptionList list = {0, 0, nullptr};
    ASSERT_EQ(0, translateInitArgs(&args, &unset, &unset, ':', &list));
    // An ASSERT, because the lines below index the first two items and must not run on a shorter
    // list.
    ASSERT_EQ(2, list.count);
    EXPECT_STREQ("vfprintf", list.items[0].optionString);
    // The function travels in extraInfo, while the option string holds just the hook's name.
    EXPECT_EQ(reinterpret_cast<void*>(quietPrint), list.items[0].extraInfo);
    EXPECT_STREQ("exit", list.items[1].optionString);
    EXPECT_EQ(reinterpret_cast<void*>(quietExit), list.items[1].extraInfo);
}

TEST(AdapterClassPath, SeparatorsBecomeTheHostsAndOrderIsKept) {
    struct Row {
        // The input is split at ';' whatever the host, and separator is what goes between the
        // entries of the result. Empty entries are kept, so "a;;b;" becomes "a::b:". When each
        // entry is left out, the result is an empty string and not null.
        const char* classPath;
        char separator;
        const char* expected;
    };
    static const Row rows[] = {
        {"a.jar;b.jar;dir", ':', "a.jar:b.jar:dir"},
        {"a.jar;b.jar;dir", ';', "a.jar;b.jar;dir"},
        {"", ':', ""},
        {"a;;b;", ':', "a::b:"},
        // Drive-relative Windows entries cannot be written with ':' between
        // entries; they are left out rather than split in two.
        {"c:vornsource.jar;lib/rt.jar;d:x.jar;classes", ':', "lib/rt.jar:classes"},
        {"c:vornsource.jar;d:x.jar", ':', ""},
        {"c:vornsource.jar;C:\\jdk\\lib\\rt.jar", ';', "c:vornsource.jar;C:\\jdk\\lib\\rt.jar"},
    };
    for (const Row& row : rows) {
        char* translated = translateClassPath(row.classPath, row.separator);
        ASSERT_NE(nullptr, translated);
        EXPECT_STREQ(row.expected, translated) << row.classPath;
        // The translated path is allocated for the caller, who must free it.
        free(translated);
    }
}

// The search compares whole names and keeps the last match, so /second wins over /first, while
// neither "java" nor "java.homes" is mistaken for java.home. A name that is not there and a null
// list both give null.
TEST(AdapterProperties, TheLastValueOfANameCounts) {
    char* properties[] = {(char*)"java.home=/first", (char*)"x=1", (char*)"java.home=/second",
                          (char*)"java.homes=/no", nullptr};
    EXPECT_STREQ("/second", findPropertyValue(properties, "java.home"));
    EXPECT_STREQ("1", findPropertyValue(properties, "x"));
    EXPECT_EQ(nullptr, findPropertyValue(properties, "java"));
    EXPECT_EQ(nullptr, findPropertyValue(nullptr, "java.home"));
}

// A scratch runtime home, removed again at the end of the test.
class ScratchHome : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::string(ADAPTER_TEST_WORK_DIR) + "/home-XXXXXX";
        fs::create_directories(ADAPTER_TEST_WORK_DIR);
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and the parent folder must exist by then. home is set only once the folder has
        // been made.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        home = pattern;
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code does not throw, so a failed clean-up cannot end the test
        // with an exception.
        fs::remove_all(home, error);
    }
    // Without a source the file holds plain text: enough for a search that goes by existence, and
    // certain to fail when loaded. With a source, copy_file throws if the place is already taken,
    // so a library can be put in a given place once per home.
    void putFile(const std::string& place, const char* source = nullptr) {
        fs::create_directories((fs::path(home) / place).parent_path());
        if (source != nullptr) {
            fs::copy_file(source, fs::path(home) / place);
        } else {
            std::ofstream(fs::path(home) / place) << "not a library";
        }
    }
    std::string home;
};

// A second name for the same fixture, so that these tests form a suite of their own in gtest's
// output.
typedef ScratchHome AdapterVmSearch;

TEST_F(AdapterVmSearch, TakesTheFirstPlaceThatExists) {
    struct Row {
        std::vector<std::string> present;
        const char* found;
    };
    // The rows fix the order of the search: server comes before client within lib, but lib/client
    // still comes before jre/lib/server. In the last row both files exist in places that are not
    // searched, so nothing is found.
    static const Row rows[] = {
        {{"lib/client/libjvm.so", "lib/server/libjvm.so"}, "lib/server/libjvm.so"},
        {{"lib/client/libjvm.so", "jre/lib/server/libjvm.so"}, "lib/client/libjvm.so"},
        {{"jre/lib/amd64/server/libjvm.so"}, "jre/lib/amd64/server/libjvm.so"},
        {{"jre/lib/server/libjvm.so"}, "jre/lib/server/libjvm.so"},
        {{"lib/libjvm.so", "bin/server/libjvm.so"}, nullptr},
    };
    for (const Row& row : rows) {
        // Clears the previous row's files, which could otherwise be found first; putFile creates
        // the folders again.
        fs::remove_all(home);
        for (const std::string& place : row.present) {
            putFile(place);
        }
        // Starts as null so that the free below is harmless when nothing is found. On success the
        // caller owns the path.
        char* path = nullptr;
        int result = findVmLibrary(home.c_str(), &path);
        if (row.found == nullptr) {
            EXPECT_EQ(-1, result) << row.present.front();
        } else {
            ASSERT_EQ(0, result) << row.present.front();
            EXPECT_EQ(home + "/" + row.found, path);
        }
        free(path);
    }
}

typedef ScratchHome AdapterCreate;

// Creates a VM through the adapter with java.home naming home and the
// given extra properties; returns the result and what went to stderr.
static jint createThroughAdapter(const std::string& home, std::vector<const char*> extra,
                                 std::string* err) {
    // The property list points into this string, so it must live until JNI_CreateJavaVM has
    // returned.
    std::string homeProperty = "java.home=" + home;
    std::vector<char*> properties = {homeProperty.data()};
    for (const char* text : extra) {
        properties.push_back(const_cast<char*>(text));
    }
    properties.push_back(nullptr);
    JDK1_1InitArgs args = defaultInitArgs();
    args.properties = properties.data();
    // The middle entry is drive-relative and is left out on a ':' host, so the VM is expected to
    // get one.jar:classes. The heap size below is 64 * 1048576 = 67108864.
    args.classpath = (char*)"one.jar;c:two.jar;classes";
    args.maxHeapSize = 64 << 20;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    testing::internal::CaptureStderr();
    jint result = JNI_CreateJavaVM(&vm, &env, &args);
    *err = testing::internal::GetCapturedStderr();
    if (result == JNI_OK) {
        EXPECT_NE(nullptr, vm);
        EXPECT_NE(nullptr, env);
    }
    return result;
}

// Reads the whole file as it stands. A report that was never written reads as an empty string,
// which then fails the comparison.
static std::string readReport(const std::string& path) {
    std::ifstream input(path);
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

TEST_F(AdapterCreate, HandsTheTranslatedOptionsToTheVmLibrary) {
    putFile("lib/server/libjvm.so", ADAPTER_TEST_RECORDING_VM);
    std::string report = home + "/report.txt";
    // Tells the recording VM where to write, so it has to be set before the VM is created. The
    // variable stays set in the process, and each test points it into its own home.
    setenv("RECORDING_VM_REPORT", report.c_str(), 1);
    std::string err;
    // java.home picks the library and does not appear in the report, while the empty java.compiler
    // arrives as -Xint. A successful start writes nothing to standard error.
    EXPECT_EQ(JNI_OK, createThroughAdapter(home, {"p=1", "java.compiler="}, &err));
    EXPECT_EQ("", err);
    // The adapter's own hooks come first, so the VM has them before it
    // reads anything it could complain about.
    EXPECT_EQ("version=0x00010008\n"
              "ignoreUnrecognized=0\n"
              "option=vfprintf (with hook)\n"
              "option=exit (with hook)\n"
              "option=abort (with hook)\n"
              "option=-Djava.class.path=one.jar:classes\n"
              "option=-Dp=1\n"
              "option=-Xint\n"
              "option=-Xmx67108864\n",
              readReport(report));
    // The VM library stays loaded for good.
    std::string library = home + "/lib/server/libjvm.so";
    // RTLD_NOLOAD returns a handle only for a library that is already in the process, so this
    // cannot pass by loading it afresh.
    EXPECT_NE(nullptr, dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

TEST_F(AdapterCreate, RefusedOptionsAreNamedOnOneLine) {
    putFile("lib/server/libjvm.so", ADAPTER_TEST_RECORDING_VM);
    setenv("RECORDING_VM_REPORT", (home + "/report.txt").c_str(), 1);
    std::string err;
    EXPECT_EQ(-6, createThroughAdapter(home, {"recording.refuse"}, &err));
    EXPECT_EQ("javai: the Java VM " + home +
                  "/lib/server/libjvm.so refused to start (error -6) with options: "
                  "-Djava.class.path=one.jar:classes -Drecording.refuse -Xmx67108864\n",
              err);
}

TEST_F(AdapterCreate, FailuresBeforeTheVmSayWhatWasMissing) {
    // Without a VM library under the home the adapter searches; the
    // machine's own runtimes are kept out of it by this program's options
    // file, which leaves only the application folder, holding none.
    std::string ownOptions = fs::read_symlink("/proc/self/exe").string() + ".vmoptions";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the adapter looks for it.
    std::ofstream(ownOptions) << "-Djavalaunch.java.search=app\n";
    std::string err;
    EXPECT_EQ(JNI_ERR, createThroughAdapter(home, {}, &err));
    fs::remove(ownOptions);
    // A folder that by design holds no runtime is no broken install: the
    // user is told what the application needs, by its name, and what to do.
    std::string name = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(name +
                  " needs Java (64-bit).\n"
                  "No Java was found.\n"
                  "Install Java (64-bit), or copy a Java runtime into " +
                  home + ".\n",
              err);

    // The text file is found by the search but cannot be loaded. The reason after the prefix is
    // the system loader's own wording, so just the prefix and the single line end are checked.
    putFile("lib/client/libjvm.so");
    EXPECT_EQ(JNI_ERR, createThroughAdapter(home, {}, &err));
    EXPECT_EQ(0u, err.find("javai: could not load the Java VM " + home + "/lib/client/libjvm.so: "))
        << err;
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;

    // The broken client file can stay, because the server place is searched first. This library
    // loads, which takes the adapter one step further, to the lookup of the entry point.
    putFile("lib/server/libjvm.so", ADAPTER_TEST_LIBRARY_WITHOUT_CREATE);
    EXPECT_EQ(JNI_ERR, createThroughAdapter(home, {}, &err));
    EXPECT_EQ("javai: " + home + "/lib/server/libjvm.so has no entry point JNI_CreateJavaVM\n",
              err);
}

TEST(AdapterCreateWithoutHome, NeedsAJavaHomeProperty) {
    std::string err;
    // A list without java.home and a java.home with an empty value are treated alike: the start
    // fails with the same message before any VM is looked for.
    for (const char* properties : {"", "java.home="}) {
        char* list[] = {const_cast<char*>(properties), nullptr};
        JDK1_1InitArgs args = defaultInitArgs();
        args.properties = list;
        JavaVM* vm = nullptr;
        JNIEnv* env = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(JNI_ERR, JNI_CreateJavaVM(&vm, &env, &args));
        EXPECT_EQ("javai: no java.home property names the Java runtime home\n",
                  testing::internal::GetCapturedStderr());
    }
}
