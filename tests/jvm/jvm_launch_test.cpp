// The built launcher and adapter start real Java programs, on every JDK
// found on the machine.
#include <gtest/gtest.h>

#include <string>

#include "tests/jvm/jvm_harness.h"

// Test names carry the JDK's name already; this keeps gtest from dumping
// the record's bytes.
void PrintTo(const InstalledJdk& jdk, std::ostream* out) {
    *out << jdk.home;
}

static const std::vector<InstalledJdk>& installedJdks(void) {
    static const std::vector<InstalledJdk> jdks = findInstalledJdks();
    return jdks;
}

TEST(InstalledJdks, AtLeastOneIsFound) {
    EXPECT_FALSE(installedJdks().empty()) << "no JDK under " JVM_TEST_JDK_ROOT;
}

class JvmLaunch : public testing::TestWithParam<InstalledJdk> {
  protected:
    void SetUp() override {
        home = makeRuntimeHome(&GetParam());
        ASSERT_FALSE(home.empty());
    }
    void TearDown() override {
        removeRuntimeHome(home);
    }
    // Runs the launcher with line embedded, in the C.UTF-8 locale unless
    // another is named.
    LaunchResult launch(const char* line, const char* locale = "C.UTF-8") {
        std::string launcher = placeLauncher(home, "launcher", line);
        EXPECT_FALSE(launcher.empty());
        return runProgram(launcher, locale);
    }
    std::string home;
};

static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_P(JvmLaunch, ShippedLineGreetsFromTheRealVm) {
    LaunchResult result = launch(nullptr);
    EXPECT_TRUE(contains(result.out, "Hello from TrivialApplication")) << result.out << result.err;
    EXPECT_EQ(1, result.status) << result.err;
}

// Bytes above 127 are decoded by the runtime's default charset, not as
// modified UTF-8; which charset that is depends on the JDK and the locale.
TEST_P(JvmLaunch, ArgumentsAreDecodedByTheDefaultCharset) {
    struct Decoding {
        const char* charset;
        const char* units;
    };
    static const Decoding decodings[] = {
        {"UTF-8", "arg: 0061 00E9 20AC"},
        {"US-ASCII", "arg: 0061 FFFD FFFD FFFD FFFD FFFD"},
        {"ISO-8859-1", "arg: 0061 00C3 00A9 00E2 0082 00AC"},
    };
    for (const char* locale : {"C.UTF-8", "C"}) {
        LaunchResult result = launch("LaunchProbe args plain a\xC3\xA9\xE2\x82\xAC", locale);
        ASSERT_EQ(1, result.status) << result.err;
        EXPECT_TRUE(contains(result.out, "arg: 0070 006C 0061 0069 006E\n")) << result.out;
        const Decoding* expected = nullptr;
        for (const Decoding& decoding : decodings) {
            if (contains(result.out, std::string("charset=") + decoding.charset + "\n")) {
                expected = &decoding;
            }
        }
        ASSERT_NE(nullptr, expected) << "unexpected charset in " << result.out;
        EXPECT_TRUE(contains(result.out, std::string(expected->units) + "\n"))
            << locale << ": " << result.out;
    }
}

TEST_P(JvmLaunch, PropertiesReachTheProgramAndTheVmKnowsItsHome) {
    LaunchResult result = launch("-Dprobe.one=1 -Dprobe.two=a=b -Dprobe.bare LaunchProbe props "
                                 "probe.one probe.two probe.bare java.home java.class.path");
    ASSERT_EQ(1, result.status) << result.err;
    EXPECT_TRUE(contains(result.out, "probe.one=1\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "probe.two=a=b\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "probe.bare=\n")) << result.out;
    // The launcher's java.home names our home; the VM keeps its own.
    EXPECT_TRUE(contains(result.out, "java.home=" + GetParam().home + "\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "java.class.path=" + home + "/lib/rt.jar:" + home +
                                         "/lib/i18n.jar:" + home + "/lib/classes.zip:" + home +
                                         "/classes\n"))
        << result.out;
}

TEST_P(JvmLaunch, HeapSizesAreVisibleFromJava) {
    LaunchResult sized = launch("-mx64m -ms32m LaunchProbe memory");
    ASSERT_EQ(1, sized.status) << sized.err;
    EXPECT_TRUE(contains(sized.out, "maxMemory=67108864\n")) << sized.out;
    // The heap starts at the minimum size, so nearly all of it is committed.
    size_t at = sized.out.find("totalMemory=");
    ASSERT_NE(std::string::npos, at) << sized.out;
    EXPECT_GE(atoll(sized.out.c_str() + at + 12), 32LL * 1024 * 1024) << sized.out;

    // Without options the VM picks its own maximum, not a forced one.
    LaunchResult unsized = launch("LaunchProbe memory");
    ASSERT_EQ(1, unsized.status) << unsized.err;
    EXPECT_FALSE(contains(unsized.out, "maxMemory=67108864\n")) << unsized.out;
}

// Settings the VM reports back through its diagnostic bean: the value, and
// whether it came from the launch or is the VM's own.
TEST_P(JvmLaunch, OptionsBecomeVmSettings) {
    struct Row {
        const char* options;
        const char* setting;
        const char* expected;
    };
    static const Row rows[] = {
        {"", "MinHeapFreeRatio", "MinHeapFreeRatio=40 DEFAULT"},
        {"", "MaxHeapSize", "ERGONOMIC"},
        {"", "ClassUnloading", "ClassUnloading=true DEFAULT"},
        {"-minf0.2", "MinHeapFreeRatio", "MinHeapFreeRatio=20 VM_CREATION"},
        {"-maxf0.9", "MaxHeapFreeRatio", "MaxHeapFreeRatio=90 VM_CREATION"},
        // Expansion sizes have no counterpart and change nothing.
        {"-mine1m -maxe2m", "MinHeapFreeRatio", "MinHeapFreeRatio=40 DEFAULT"},
        {"-noclassgc", "ClassUnloading", "ClassUnloading=false VM_CREATION"},
        {"-ss512k", "ThreadStackSize", "ThreadStackSize=512 VM_CREATION"},
        {"-ss512k -oss1m", "ThreadStackSize", "ThreadStackSize=1024 VM_CREATION"},
        {"-mx64m", "MaxHeapSize", "MaxHeapSize=67108864 VM_CREATION"},
    };
    for (const Row& row : rows) {
        std::string line = std::string(row.options) + " LaunchProbe vmoptions " + row.setting;
        LaunchResult result = launch(line.c_str());
        EXPECT_EQ(1, result.status) << line << "\n" << result.err;
        EXPECT_TRUE(contains(result.out, row.expected)) << line << "\n" << result.out;
    }
}

TEST_P(JvmLaunch, SwitchesAreAcceptedAndTakeEffect) {
    struct Row {
        const char* options;
        const char* request;
        const char* shows;
    };
    static const Row rows[] = {
        {"-noclassgc", "hello", "probe: hello"},
        {"-noverify", "hello", "probe: hello"},
        {"-verify", "hello", "probe: hello"},
        {"-verifyremote", "hello", "probe: hello"},
        {"-noasyncgc", "hello", "probe: hello"},
        {"-nojit", "props java.vm.info", "java.vm.info=interpreted mode"},
        {"-verbosegc", "gc", "[gc"},
        {"-verbose", "hello", "[class,load] LaunchProbe"},
    };
    for (const Row& row : rows) {
        std::string line = std::string(row.options) + " LaunchProbe " + row.request;
        LaunchResult result = launch(line.c_str());
        EXPECT_EQ(1, result.status) << line << "\n" << result.err;
        EXPECT_TRUE(contains(result.out + result.err, row.shows)) << line << "\n" << result.out;
    }
    LaunchResult quiet = launch("LaunchProbe gc");
    EXPECT_FALSE(contains(quiet.out + quiet.err, "[gc")) << quiet.out;
    LaunchResult compiled = launch("LaunchProbe props java.vm.info");
    EXPECT_FALSE(contains(compiled.out, "interpreted mode")) << compiled.out;
}

TEST_P(JvmLaunch, MainThrowingDescribesTheExceptionAndEndsWithOne) {
    LaunchResult result = launch("LaunchProbe throw");
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "java.lang.IllegalStateException: probe failure"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "at LaunchProbe.main")) << result.err;
}

TEST_P(JvmLaunch, LaunchWaitsForANonDaemonThread) {
    LaunchResult result = launch("LaunchProbe thread");
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("probe: main returned\nprobe: thread finished\n", result.out);
}

TEST_P(JvmLaunch, SystemExitSetsTheStatus) {
    LaunchResult result = launch("LaunchProbe exit 7");
    EXPECT_EQ(7, result.status) << result.err;
}

TEST_P(JvmLaunch, MissingClassOrMainIsReported) {
    struct Row {
        const char* line;
        const char* message;
    };
    static const Row rows[] = {
        {"NoSuchClass", "Class not found: NoSuchClass"},
        {"probe.NoSuchClass", "Class not found: probe.NoSuchClass"},
        {"NoMain", "In class NoMain: public static void main(String args[]) is not defined"},
    };
    for (const Row& row : rows) {
        LaunchResult result = launch(row.line);
        EXPECT_EQ(1, result.status) << row.line;
        EXPECT_TRUE(contains(result.err, row.message)) << row.line << "\n" << result.err;
    }
}

TEST_P(JvmLaunch, RefusedOptionsAreNamed) {
    LaunchResult result = launch("-ss1000 LaunchProbe");
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "javai: the Java VM " + home)) << result.err;
    EXPECT_TRUE(contains(result.err, "refused to start")) << result.err;
    EXPECT_TRUE(contains(result.err, " -Xss1000\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << result.err;
}

static std::string jdkTestName(const testing::TestParamInfo<InstalledJdk>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Jdks, JvmLaunch, testing::ValuesIn(installedJdks()), jdkTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JvmLaunch);

TEST(JvmLaunchWithoutVm, MissingVmLibraryIsNamed) {
    std::string home = makeRuntimeHome(nullptr);
    ASSERT_FALSE(home.empty());
    LaunchResult result = runProgram(placeLauncher(home, "launcher", nullptr), "C.UTF-8");
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(contains(result.err, "javai: no Java VM library under " + home +
                                         " (looked for lib/server/libjvm.so, lib/client/libjvm.so"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "Could not create Java VM")) << result.err;
    removeRuntimeHome(home);
}
