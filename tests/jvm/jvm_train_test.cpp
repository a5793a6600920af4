// launchline bundle --train with a jlink image of each installed JDK: on 25
// the folder carries the cache its training run made, and a copy of the
// folder put elsewhere (new paths, new file times) maps it on its first
// start; a shipped cache the runtime refuses is noted and not given again.
// Before 25 nothing is shipped and the first start trains the user's own.
// Which cache a start used is read from the adapter's trace and the VM's
// class-loading log, never from timing.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/jvm/jvm_harness.h"
#include "adapter/runtime_search/runtime_search.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

static bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

static std::vector<std::string> namesEndingIn(const std::string& folder, const std::string& end) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() >= end.size() &&
            name.compare(name.size() - end.size(), end.size(), end) == 0)
            names.push_back(name);
    }
    return names;
}

// Whether the runtime's cache survives a move, so that bundle ships it.
static bool shipsCache(const InstalledJdk& jdk) {
    return findRuntimeVersion(jdk.home.c_str(), jdk.name.c_str()) >= 25;
}

class JvmTrain : public testing::TestWithParam<InstalledJdk> {
  protected:
    void SetUp() override {
        image = runtimeImage(GetParam(), JVM_TEST_WORK_DIR, true);
        ASSERT_FALSE(image.empty()) << "jlink failed for " << GetParam().home;
        char pattern[] = JVM_TEST_WORK_DIR "/train-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        std::ofstream(work + "/input.txt") << "typed by the user\n";
        setenv("XDG_CACHE_HOME", (work + "/user-cache").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CACHE_HOME");
        unsetenv("JAVALAUNCH_DEBUG");
        std::error_code error;
        fs::remove_all(work, error);
    }
    // The probe bundled with class loading shown, trained on a hello and
    // on a run that needs its input.
    LaunchResult bundleTrained() {
        return runProgramWith(JVM_TEST_LAUNCHLINE,
                              {"bundle",
                               "--runtime",
                               image,
                               "--main",
                               "LaunchProbe",
                               "--name",
                               "probe",
                               "--output",
                               work + "/made",
                               "--launcher",
                               JVM_TEST_CONSOLE_LAUNCHER,
                               "--adapter",
                               JVM_TEST_ADAPTER,
                               "--console",
                               "--vm-option",
                               "-verbose:class",
                               "--train",
                               "hello",
                               "--train",
                               "input",
                               "--train-input",
                               work + "/input.txt",
                               JVM_TEST_JAR},
                              "", "C.UTF-8");
    }
    // A copy with new file times, then moved: what an unzip or an
    // installation gives.
    std::string copyElsewhere() {
        fs::copy(work + "/made", work + "/copied", fs::copy_options::recursive);
        fs::rename(work + "/copied", work + "/moved");
        return work + "/moved";
    }
    // A start with the adapter's trace on standard error, once whatever
    // it assembles after it is done.
    LaunchResult start(const std::string& folder) {
        setenv("JAVALAUNCH_DEBUG", "1", 1);
        LaunchResult result = runProgramWith(folder + "/bin/probe", {"hello"}, "/", "C.UTF-8");
        unsetenv("JAVALAUNCH_DEBUG");
        for (int wait = 0; wait < 3000 && !namesEndingIn(userCache(), ".tmp").empty(); wait++)
            usleep(100000);
        return result;
    }
    std::string userCache() const {
        return work + "/user-cache/javalaunch";
    }
    std::string image;
    std::string work;
};

TEST_P(JvmTrain, FirstStartOfAMovedCopyUsesTheShippedCacheWhereTheRuntimeAllows) {
    LaunchResult made = bundleTrained();
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::vector<std::string> shipped = namesEndingIn(work + "/made/bin", ".aot");
    std::string folder = copyElsewhere();
    LaunchResult first = start(folder);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(holds(first.out, "probe: hello\n")) << first.out;
    if (!shipsCache(GetParam())) {
        EXPECT_TRUE(holds(made.out, "no class-data cache is shipped")) << made.out;
        EXPECT_TRUE(shipped.empty());
        EXPECT_TRUE(holds(first.err, "class-data cache: training start")) << first.err;
        return;
    }
    ASSERT_EQ(shipped.size(), 1u) << made.out;
    EXPECT_TRUE(holds(made.out, "is shipped as bin/" + shipped[0])) << made.out;
    EXPECT_TRUE(holds(first.err, "class-data cache: using " + folder + "/bin/" + shipped[0]))
        << first.err;
    EXPECT_TRUE(holds(first.out, "LaunchProbe source: shared objects file")) << first.out;
    EXPECT_TRUE(namesEndingIn(userCache(), ".aot").empty()) << "the user's cache was trained";
}

// Garbage of the shipped cache's size: the runtime refuses it, the start
// notes that, and the next goes to the user's own cache, which the one
// after maps.
TEST_P(JvmTrain, RefusedShippedCacheIsNotGivenAgain) {
    if (!shipsCache(GetParam()))
        GTEST_SKIP() << "nothing is shipped for this runtime";
    LaunchResult made = bundleTrained();
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::vector<std::string> shipped = namesEndingIn(work + "/made/bin", ".aot");
    ASSERT_EQ(shipped.size(), 1u);
    std::string cache = work + "/made/bin/" + shipped[0];
    std::string garbage(fs::file_size(cache), 'x');
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << garbage;

    LaunchResult refused = start(work + "/made");
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_TRUE(holds(refused.out, "probe: hello\n")) << refused.out;
    EXPECT_TRUE(holds(refused.err, "the runtime refused the shipped cache")) << refused.err;
    LaunchResult next = start(work + "/made");
    EXPECT_TRUE(holds(next.err, "was refused here before")) << next.err;
    EXPECT_FALSE(holds(next.err, "class-data cache: using " + cache)) << next.err;
    EXPECT_TRUE(holds(next.err, "class-data cache: training start")) << next.err;
    LaunchResult later = start(work + "/made");
    EXPECT_TRUE(holds(later.err, "class-data cache: using " + userCache())) << later.err;
    EXPECT_TRUE(holds(later.out, "LaunchProbe source: shared objects file")) << later.out;
}

// A training run that fails fails the bundle, and leaves no folder.
TEST_P(JvmTrain, FailingTrainingRunWritesNoFolder) {
    LaunchResult made = runProgramWith(JVM_TEST_LAUNCHLINE,
                                       {"bundle", "--runtime", image, "--main", "LaunchProbe",
                                        "--name", "probe", "--output", work + "/made", "--launcher",
                                        JVM_TEST_CONSOLE_LAUNCHER, "--adapter", JVM_TEST_ADAPTER,
                                        "--console", "--train", "input", JVM_TEST_JAR},
                                       "", "C.UTF-8");
    if (!shipsCache(GetParam())) {
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        return;
    }
    EXPECT_EQ(made.status, 1) << made.out;
    EXPECT_TRUE(holds(made.err, "the training run failed, so no folder is written: --train "
                                "\"input\": it ended with status 4"))
        << made.err;
    EXPECT_FALSE(fs::exists(work + "/made"));
    EXPECT_FALSE(fs::exists(work + "/made.partial"));
}

INSTANTIATE_TEST_SUITE_P(Jdks, JvmTrain, testing::ValuesIn(installedJdks()), jdkTestName);
