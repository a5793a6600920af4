#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "discovery/discovery.h"
#include "tests/support/os_stand_in.h"

static const std::string runtimeKey = RUNTIME_PRODUCT_KEY;
static const std::string kitKey = DEVELOPMENT_KIT_PRODUCT_KEY;

// One registry value to store; terminated says whether the stored size counts the closing NUL, as
// real registry data may or may not.
struct Value {
    std::string key, name;
    DWORD type;
    std::string data;
    bool terminated;
};

static Value text(const std::string& key, const std::string& name, const std::string& data) {
    return {key, name, REG_SZ, data, true};
}

static void seed(const std::vector<Value>& values) {
    hostRegistryClear();
    for (const Value& v : values) {
        // "1.1" is stored as 4 bytes with its terminator and 3 without. The size alone tells them
        // apart, since c_str() has the NUL in memory either way.
        size_t size = v.data.size() + (v.terminated ? 1 : 0);
        hostRegistrySetValue(v.key.c_str(), v.name.c_str(), v.type, v.data.c_str(), (DWORD)size);
    }
}

// Gives a null field a text of its own, so that it can be compared as a string and still differs
// from an empty one.
static std::string field(const char* value) {
    return value != nullptr ? value : "(null)";
}

// Major and minor must be digits, while the micro part may hold letters ("7A", "b6"). An empty
// part, a fourth part, a space at either end or an underscore refuses the whole text.
TEST(SplitVersion, AcceptsDigitsDotDigitsAndAnOptionalMicro) {
    struct Case {
        const char* text;
        int result;
        const char *major, *minor, *micro;
    } cases[] = {
        {"1.1", 0, "1", "1", "(null)"}, {"1.1.7", 0, "1", "1", "7"},
        {"1.1.7A", 0, "1", "1", "7A"},  {"12.345.b6", 0, "12", "345", "b6"},
        {"1.2.2_005", -1, "", "", ""},  {"1", -1, "", "", ""},
        {"1.", -1, "", "", ""},         {"1.1.", -1, "", "", ""},
        {" 1.1", -1, "", "", ""},       {"1.1 ", -1, "", "", ""},
        {".1", -1, "", "", ""},         {"a.1", -1, "", "", ""},
        {"", -1, "", "", ""},           {"1.1.7.1", -1, "", "", ""},
    };
    for (const Case& c : cases) {
        char *major = nullptr, *minor = nullptr, *micro = nullptr;
        EXPECT_EQ(splitVersion(c.text, &major, &minor, &micro), c.result) << c.text;
        // The parts are compared for accepted texts only; the empty strings in the refused rows
        // are just fillers.
        if (c.result != 0)
            continue;
        EXPECT_EQ(field(major), c.major) << c.text;
        EXPECT_EQ(field(minor), c.minor) << c.text;
        EXPECT_EQ(field(micro), c.micro) << c.text;
    }
    char* joined = joinVersion("12", "345");
    EXPECT_STREQ(joined, "12.345");
}

TEST(DefaultPaths, FollowTheHostsConventions) {
    // The host's library is a .so under bin, yet the class path is joined with semicolons.
    EXPECT_STREQ(defaultLibraryPath("/rt"), "/rt/bin/libjavai.so");
    EXPECT_STREQ(defaultClassPath("/rt"),
                 "/rt/lib/rt.jar;/rt/lib/i18n.jar;/rt/lib/classes.zip;/rt/classes");
}

struct Found {
    int result;
    std::string home, library, classPath, compiler, major, minor, micro;
};

static Found locate(const std::vector<Value>& values) {
    seed(values);
    // Zeroed, so a field the lookup does not set reads as "(null)" in Found.
    InstalledRuntime runtime = {};
    Found found;
    found.result = locateFromRegistry(runtime);
    // Checked here rather than in one test, so lookups that fail halfway must close their keys as
    // well.
    EXPECT_EQ(hostRegistryOpenKeys(), 0) << "every key opened is closed";
    found.home = field(runtime.home);
    found.library = field(runtime.library);
    found.classPath = field(runtime.classPath);
    found.compiler = field(runtime.compiler);
    found.major = field(runtime.major);
    found.minor = field(runtime.minor);
    found.micro = field(runtime.micro);
    return found;
}

// The version keys carry major and minor only: a CurrentVersion of "1.1.7" still leads to "\1.1",
// and the 7 is compared with the MicroVersion value there.
static const std::string rt11 = runtimeKey + "\\1.1";
static const std::string kit11 = kitKey + "\\1.1";

// The first list is taken by value, so the shared lists below stay as they are.
static std::vector<Value> plus(std::vector<Value> values, const std::vector<Value>& more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

// RuntimeLib lies under lib while the default would be under bin, so a test can tell a value read
// from one derived. Must stay below rt11 and runtimeKey, which are initialized in the order
// written.
static const std::vector<Value> fullRuntime = {
    text(rt11, "JavaHome", "/jre"),     text(rt11, "RuntimeLib", "/jre/lib/libjavai.so"),
    text(rt11, "ClassPath", "/jre/cp"), text(rt11, "Compiler", "symcjit"),
    text(rt11, "MicroVersion", "7"),
};

// The home differs from fullRuntime's, so /jdk in a result proves that the kit's key supplied it.
static const std::vector<Value> kitRuntime = {
    text(kit11, "JavaHome", "/jdk"),
    text(kit11, "MicroVersion", "7"),
};

TEST(LocateFromRegistry, ReadsTheCurrentVersionsKey) {
    Found found = locate(plus({text(runtimeKey, "CurrentVersion", "1.1")}, fullRuntime));
    EXPECT_EQ(found.result, 0);
    EXPECT_EQ(found.home, "/jre");
    EXPECT_EQ(found.library, "/jre/lib/libjavai.so");
    EXPECT_EQ(found.classPath, "/jre/cp");
    EXPECT_EQ(found.compiler, "symcjit");
    EXPECT_EQ(found.major, "1");
    EXPECT_EQ(found.minor, "1");
    EXPECT_EQ(found.micro, "7");
}

// JavaHome is the one value a version key must have. Library and class path are then built from
// it, while compiler and micro version have no default and stay null.
TEST(LocateFromRegistry, FallsBackToDefaultsWithOnlyAHome) {
    Found found =
        locate({text(runtimeKey, "CurrentVersion", "1.1"), text(rt11, "JavaHome", "/jre")});
    EXPECT_EQ(found.result, 0);
    EXPECT_EQ(found.library, "/jre/bin/libjavai.so");
    EXPECT_EQ(found.classPath,
              "/jre/lib/rt.jar;/jre/lib/i18n.jar;/jre/lib/classes.zip;/jre/classes");
    EXPECT_EQ(found.compiler, "(null)");
    EXPECT_EQ(found.micro, "(null)");
}

// A micro part in CurrentVersion must equal the key's MicroVersion; without one any micro version
// will do. When the runtime's key is missing or does not match, the kit's key is tried: for
// "1.1.7" a runtime with micro 8 is passed over and the kit with 7 gives /jdk.
TEST(LocateFromRegistry, AppliesTheMicroVersionRuleToBothKeys) {
    struct Case {
        const char* name;
        std::vector<Value> values;
        int result;
        const char* home;
    } cases[] = {
        {"micro matches", plus({text(runtimeKey, "CurrentVersion", "1.1.7")}, fullRuntime), 0,
         "/jre"},
        {"micro differs, no kit",
         {text(runtimeKey, "CurrentVersion", "1.1.8"), text(rt11, "JavaHome", "/jre"),
          text(rt11, "MicroVersion", "7")},
         -1,
         nullptr},
        {"micro absent, no kit",
         {text(runtimeKey, "CurrentVersion", "1.1.7"), text(rt11, "JavaHome", "/jre")},
         -1,
         nullptr},
        {"micro differs, kit matches",
         plus({text(runtimeKey, "CurrentVersion", "1.1.7"), text(rt11, "JavaHome", "/jre"),
               text(rt11, "MicroVersion", "8")},
              kitRuntime),
         0, "/jdk"},
        {"micro compared byte for byte",
         {text(runtimeKey, "CurrentVersion", "1.1.7a"), text(rt11, "JavaHome", "/jre"),
          text(rt11, "MicroVersion", "7A")},
         -1,
         nullptr},
        {"runtime version key missing, kit present",
         plus({text(runtimeKey, "CurrentVersion", "1.1")}, kitRuntime), 0, "/jdk"},
        {"no JavaHome though all else is there",
         {text(runtimeKey, "CurrentVersion", "1.1"), text(rt11, "RuntimeLib", "/x"),
          text(rt11, "ClassPath", "/x"), text(rt11, "Compiler", "x"),
          text(rt11, "MicroVersion", "7")},
         -1,
         nullptr},
    };
    for (const Case& c : cases) {
        Found found = locate(c.values);
        EXPECT_EQ(found.result, c.result) << c.name;
        // Rows that fail have no home to compare.
        if (c.home != nullptr) {
            EXPECT_EQ(found.home, c.home) << c.name;
        }
    }
}

// The kit's key is no substitute for a missing CurrentVersion: it is present in two of these rows
// and the lookup still fails. The value must also be a plain REG_SZ, even where its bytes would
// read as a good version.
TEST(LocateFromRegistry, FailsWithoutAUsableCurrentVersion) {
    struct Case {
        const char* name;
        std::vector<Value> values;
    } cases[] = {
        {"empty registry", {}},
        {"kit key only, runtime key absent", kitRuntime},
        {"runtime key without CurrentVersion",
         plus({text(runtimeKey, "Other", "1.1")}, kitRuntime)},
        {"CurrentVersion as an expandable string",
         plus({{runtimeKey, "CurrentVersion", REG_EXPAND_SZ, "1.1", true}}, fullRuntime)},
        {"CurrentVersion as binary",
         plus({{runtimeKey, "CurrentVersion", REG_BINARY, "1.1", true}}, fullRuntime)},
        {"malformed version 1.2.2_005",
         {text(runtimeKey, "CurrentVersion", "1.2.2_005"),
          text(runtimeKey + "\\1.2", "JavaHome", "/x")}},
        {"malformed version with a leading space",
         plus({text(runtimeKey, "CurrentVersion", " 1.1")}, fullRuntime)},
        {"malformed version 1",
         {text(runtimeKey, "CurrentVersion", "1"), text(runtimeKey + "\\1", "JavaHome", "/x")}},
    };
    // The rows with malformed versions also hold a key and home that a laxer parser could reach,
    // so -1 comes from refusing the version and not from a missing key.
    for (const Case& c : cases)
        EXPECT_EQ(locate(c.values).result, -1) << c.name;
}

TEST(LocateFromRegistry, ReadsStoredBytesAsText) {
    // A value with no data bytes is an empty text, and an empty home counts.
    Found empty =
        locate({text(runtimeKey, "CurrentVersion", "1.1"), {rt11, "JavaHome", REG_SZ, "", false}});
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.home, "");
    // The default is appended to the empty home, which leaves a path from the root.
    EXPECT_EQ(empty.library, "/bin/libjavai.so");

    // Text stored without its terminator still ends where the data ends.
    Found unterminated = locate({{runtimeKey, "CurrentVersion", REG_SZ, "1.1", false},
                                 {rt11, "JavaHome", REG_SZ, "/jre", false}});
    EXPECT_EQ(unterminated.result, 0);
    EXPECT_EQ(unterminated.home, "/jre");

    // An expandable RuntimeLib is refused like any non-string, and the
    // default path stands in.
    Found expandable = locate({text(runtimeKey, "CurrentVersion", "1.1"),
                               text(rt11, "JavaHome", "/jre"),
                               {rt11, "RuntimeLib", REG_EXPAND_SZ, "/other", true}});
    EXPECT_EQ(expandable.library, "/jre/bin/libjavai.so");
}

// The two key paths are spelled in different cases, so no single spelling in the lookup could
// match both byte for byte.
TEST(LocateFromRegistry, MatchesKeyAndValueNamesWithoutCase) {
    Found found =
        locate({text("SOFTWARE\\JAVASOFT\\JAVA RUNTIME ENVIRONMENT", "currentversion", "1.1"),
                text("software\\javasoft\\java runtime environment\\1.1", "JAVAHOME", "/jre")});
    EXPECT_EQ(found.result, 0);
    EXPECT_EQ(found.home, "/jre");
}

struct OwnPathCase {
    std::string path;
    int result;
    const char* home;
};

// The directory directly above the file must be named bin, in any case, with a separator before
// it: "/bin/app" gives an empty home, but the relative "bin/app" is refused. In "/Tools/bin" the
// last part counts as the file, so its parent is Tools.
TEST(LocateFromOwnPath, TakesTheParentOfABinDirectory) {
    OwnPathCase cases[] = {
        {"/Tools/Runtime/bin/app", 0, "/Tools/Runtime"},
        {"/Tools/BIN/app", 0, "/Tools"},
        {"/Tools/Bin/app", 0, "/Tools"},
        {"/bin/app", 0, ""},
        {"/Tools/xbin/app", -1, nullptr},
        {"/app", -1, nullptr},
        {"app", -1, nullptr},
        {"bin/app", -1, nullptr},
        {"/Tools/bin", -1, nullptr},
        {"/Tools/bin/sub/app", -1, nullptr},
        {"", -1, nullptr},
    };
    for (const OwnPathCase& c : cases) {
        hostSetModuleFileName(c.path.c_str());
        InstalledRuntime runtime = {};
        // A leftover value that a successful call must clear, since a path tells nothing about a
        // compiler.
        runtime.compiler = (char*)"stale";
        int result = locateFromOwnPath(runtime);
        EXPECT_EQ(result, c.result) << c.path;
        if (result != 0)
            continue;
        // Made only after failed rows are skipped, because a std::string cannot be built from
        // their null home.
        std::string home = c.home;
        EXPECT_EQ(field(runtime.home), home) << c.path;
        EXPECT_EQ(field(runtime.library), home + "/bin/libjavai.so") << c.path;
        EXPECT_EQ(field(runtime.classPath), home + "/lib/rt.jar;" + home + "/lib/i18n.jar;" + home +
                                                "/lib/classes.zip;" + home + "/classes")
            << c.path;
        EXPECT_EQ(runtime.compiler, nullptr);
        EXPECT_EQ(runtime.major, nullptr);
        EXPECT_EQ(runtime.micro, nullptr);
    }
    // The name outlives this test, so it is taken back for those that follow.
    hostSetModuleFileName(nullptr);
}

TEST(LocateFromOwnPath, TakesAPathOfAnyLength) {
    // Far beyond the 260 bytes of a fixed buffer, the home is still whole.
    std::string home = "/" + std::string(1500, 'r');
    // 1 + 1500 + 8 = 1509 characters, so a cut anywhere would lose the bin part or shorten the
    // home.
    std::string path = home + "/bin/app";
    hostSetModuleFileName(path.c_str());
    InstalledRuntime runtime = {};
    // Stops here on failure, as the fields below mean something only after a success.
    ASSERT_EQ(locateFromOwnPath(runtime), 0);
    EXPECT_EQ(field(runtime.home), home);
    EXPECT_EQ(field(runtime.library), home + "/bin/libjavai.so");
    hostSetModuleFileName(nullptr);
}
