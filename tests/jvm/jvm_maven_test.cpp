// Maven shipped as a folder: Debian's Maven home bundled with launchline
// bundle, its m2.conf in bin, conf/ and lib/ beside bin, the classworlds
// jar on the class path and the properties its start script passes in
// the options file, MAVEN_OPTS's words among them. Its mvn --version and
// an offline mvn validate print what Debian's own mvn prints on the same
// JDK, but for the paths.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/jvm/jvm_harness.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

const char debianMavenHome[] = "/usr/share/maven";

// One comparison: the same mvn words and environment given to Debian's
// mvn and to the bundled one, on the JDK of a feature version.
struct MavenRow {
    const char* name;
    int jdkVersion;
    std::vector<std::string> arguments; // after the options both runs share
    // Given to both runs (MAVEN_OPTS, say) on top of JAVA_HOME, HOME and LC_ALL.
    std::map<std::string, std::string> environment;
    const char* shows; // a line both print, the bundled one with its home for %s
};

void PrintTo(const MavenRow& row, std::ostream* out) {
    *out << row.name;
}

const MavenRow rows[] = {
    {"VersionOnJava17", 17, {"--version"}, {}, "Maven home: %s"},
    {"ValidateOnJava17", 17, {"-o", "validate"}, {}, "[INFO] BUILD SUCCESS"},
    {"ValidateOnJava25", 25, {"-o", "validate"}, {}, "[INFO] BUILD SUCCESS"},
    // Taken as the options of the VM, word by word, as mvn's script does.
    {"MavenOptsOnJava17",
     17,
     {"--version"},
     {{"MAVEN_OPTS", "-Duser.language=fr  -Duser.country=FR"}},
     "Default locale: fr_FR"},
};

const char tinyPom[] = R"(<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>example</groupId>
  <artifactId>tiny</artifactId>
  <version>1.0</version>
  <packaging>pom</packaging>
</project>
)";

// Debian's Maven home with its links taken (its conf/ and jars are links
// into /etc and /usr/share/java, which a data folder must not hold): bin
// with m2.conf alone, the launcher taking mvn's place.
int stageMavenHome(const fs::path& staged) {
    std::error_code error;
    fs::path debian = debianMavenHome;
    fs::create_directories(staged / "bin", error);
    fs::copy(debian / "bin/m2.conf", staged / "bin/m2.conf", error);
    for (const char* folder : {"boot", "conf", "lib"})
        if (!error)
            fs::copy(debian / folder, staged / folder, fs::copy_options::recursive, error);
    return error ? -1 : 0;
}

std::string classworldsJar(const fs::path& boot) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(boot, error))
        if (entry.path().filename().string().rfind("plexus-classworlds-", 0) == 0)
            return entry.path().string();
    return "";
}

// Maven home and the times of a build, which differ between any two runs.
std::string withoutPaths(std::string text, const std::vector<std::string>& homes) {
    for (const std::string& home : homes)
        for (size_t at; (at = text.find(home)) != std::string::npos;)
            text.replace(at, home.size(), "MAVEN_HOME");
    text = std::regex_replace(text, std::regex("Total time: .*"), "Total time: T");
    return std::regex_replace(text, std::regex("Finished at: .*"), "Finished at: T");
}

class MavenAsAFolder : public testing::TestWithParam<MavenRow> {
  protected:
    void SetUp() override {
        if (access((std::string(debianMavenHome) + "/bin/mvn").c_str(), X_OK) != 0)
            GTEST_SKIP() << "needs Debian's maven package";
        jdk = jdkOfVersion(GetParam().jdkVersion);
        if (jdk == nullptr)
            GTEST_SKIP() << "no Java " << GetParam().jdkVersion << " under " JVM_TEST_JDK_ROOT;
        std::error_code error;
        fs::create_directories(JVM_TEST_WORK_DIR, error);
        char pattern[] = JVM_TEST_WORK_DIR "/maven-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        ASSERT_EQ(stageMavenHome(work + "/maven"), 0);
        fs::create_directories(work + "/project", error);
        fs::create_directories(work + "/home", error);
        std::ofstream(work + "/project/pom.xml") << tinyPom;
    }
    void TearDown() override {
        std::error_code error;
        if (!work.empty())
            fs::remove_all(work, error);
    }

    // What a publisher runs: the small folder (the adapter finds the
    // installed Java), the console launcher named mvn.
    ProcessResult bundleMaven(const std::string& folder) {
        std::string staged = work + "/maven";
        return runProcess({JVM_TEST_LAUNCHLINE,
                           "bundle",
                           "--java-min",
                           "17",
                           "--console",
                           "--launcher",
                           JVM_TEST_CONSOLE_LAUNCHER,
                           "--adapter",
                           JVM_TEST_ADAPTER,
                           "--main",
                           "org.codehaus.plexus.classworlds.launcher.Launcher",
                           "--name",
                           "mvn",
                           "--output",
                           folder,
                           "--vm-option",
                           "-Dclassworlds.conf=%~dp0m2.conf",
                           "--vm-option",
                           "-Dmaven.home=%~dp0..",
                           "--vm-option",
                           "-Dlibrary.jansi.path=%~dp0../lib/jansi-native",
                           "--vm-option",
                           "-Dmaven.multiModuleProjectDirectory=.",
                           "--vm-option",
                           "%*MAVEN_OPTS%",
                           "--data",
                           staged + "/bin",
                           "--data",
                           staged + "/conf",
                           "--data",
                           staged + "/lib",
                           classworldsJar(staged + "/boot")},
                          ProcessOptions());
    }

    ProcessResult runMaven(const std::string& mvn, const std::string& repository) {
        ProcessOptions options;
        options.environment = GetParam().environment;
        options.environment["JAVA_HOME"] = jdk->home;
        options.environment["HOME"] = work + "/home";
        options.environment["LC_ALL"] = "C.UTF-8";
        options.environment.insert({"MAVEN_OPTS", ""});
        options.directory = work + "/project";
        options.timeoutSeconds = 120;
        std::vector<std::string> argv = {mvn, "-B", "-Dmaven.repo.local=" + repository};
        argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
        return runProcess(argv, options);
    }

    const InstalledJdk* jdk = nullptr;
    std::string work;
};

TEST_P(MavenAsAFolder, PrintsWhatDebiansMvnPrintsButForThePaths) {
    std::string folder = work + "/mvn";
    ProcessResult made = bundleMaven(folder);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(fs::is_regular_file(folder + "/bin/m2.conf"));
    ASSERT_TRUE(fs::is_regular_file(folder + "/conf/settings.xml"));

    ProcessResult debian = runMaven(std::string(debianMavenHome) + "/bin/mvn", work + "/repo-d");
    ProcessResult bundled = runMaven(folder + "/bin/mvn", work + "/repo-b");
    ASSERT_FALSE(bundled.timedOut);
    EXPECT_EQ(debian.status, 0) << debian.out << debian.err;
    EXPECT_EQ(bundled.status, debian.status) << bundled.err;
    std::string shows = GetParam().shows;
    size_t home = shows.find("%s");
    if (home != std::string::npos)
        shows.replace(home, 2, folder);
    EXPECT_NE(bundled.out.find(shows), std::string::npos) << bundled.out;
    std::vector<std::string> homes = {folder + "/bin/..", folder, debianMavenHome};
    EXPECT_EQ(withoutPaths(bundled.out, homes), withoutPaths(debian.out, homes));
    EXPECT_EQ(withoutPaths(bundled.err, homes), withoutPaths(debian.err, homes));
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MavenAsAFolder);
INSTANTIATE_TEST_SUITE_P(Runs, MavenAsAFolder, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<MavenRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
