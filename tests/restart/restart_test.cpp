// Starting the program again on the status asked for: the carried count
// and its window, the setting, and whole runs of a program over the
// adapter and the recording VM, whose every new process is waited for.
#include <gtest/gtest.h>

#include <string.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/restart/restart.h"
#include "rules/rules.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

TEST(RestartCount, CarriedTextIsReadWithinItsWindowAndClamped) {
    const long long now = 1000000;
    struct Case {
        const char* text;
        int count;
        long long start;
    } cases[] = {
        {nullptr, 0, now},
        {"", 0, now},
        {"2 999990", 2, 999990},
        {"0 1000000", 0, now},
        // Clamped to the limit, or to none.
        {"99 999990", RESTART_LIMIT, 999990},
        {"-4 999990", 0, 999990},
        // An old window or one not yet begun starts afresh.
        {"3 999940", 0, now},
        {"3 999941", 3, 999941},
        {"3 1000001", 0, now},
        // Anything but two numbers is no count.
        {"3", 0, now},
        {"3 999990 x", 0, now},
        {"three 999990", 0, now},
    };
    for (const Case& c : cases) {
        RestartCount count = readRestartCount(c.text, now);
        EXPECT_EQ(c.count, count.count) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(c.start, count.start) << (c.text ? c.text : "(unset)");
    }
}

TEST(RestartCount, WrittenCountReadsBackAndStopsAtTheLimit) {
    const long long now = 1700000000;
    RestartCount count = readRestartCount(nullptr, now);
    int restarts = 0;
    RestartCount next;
    while (restartAllowed(count, &next)) {
        char text[48];
        writeRestartCount(next, text, sizeof text);
        count = readRestartCount(text, now + restarts);
        ASSERT_EQ(next.count, count.count);
        ASSERT_EQ(now, count.start);
        ASSERT_LE(++restarts, RESTART_LIMIT);
    }
    EXPECT_EQ(RESTART_LIMIT, restarts);
}

static VmOptionList optionList(const std::vector<const char*>& texts) {
    VmOptionList list = {0, 0, nullptr};
    for (const char* text : texts) {
        EXPECT_EQ(0, addVmOption(&list, text, nullptr));
    }
    return list;
}

TEST(RestartSetting, IsTakenOutAndItsLastValueCounts) {
    struct Case {
        std::vector<const char*> options;
        int result;
        int status;
        const char* bad;
        int kept;
    } cases[] = {
        {{"exit", "-Dx=1"}, 0, -1, nullptr, 2},
        {{"exit", "-Djavalaunch.restart.status=7", "-Dx=1"}, 0, 7, nullptr, 2},
        {{"exit", "-Djavalaunch.restart.status=7", "-Djavalaunch.restart.status=0"},
         0,
         0,
         nullptr,
         1},
        {{"exit", "-Djavalaunch.restart.status=255"}, 0, 255, nullptr, 1},
        // Before first: the adapter's own options are not looked at.
        {{"-Djavalaunch.restart.status=7"}, 0, -1, nullptr, 1},
        {{"exit", "-Djavalaunch.restart.status=256"}, -1, -1, "256", 2},
        {{"exit", "-Djavalaunch.restart.status="}, -1, -1, "", 2},
        {{"exit", "-Djavalaunch.restart.status"}, -1, -1, "", 2},
        {{"exit", "-Djavalaunch.restart.status=-1"}, -1, -1, "-1", 2},
        {{"exit", "-Djavalaunch.restart.status= 7"}, -1, -1, " 7", 2},
        {{"exit", "-Djavalaunch.restart.status=0x7"}, -1, -1, "0x7", 2},
        // A longer name is another property, passed on.
        {{"exit", "-Djavalaunch.restart.statuses=7"}, 0, -1, nullptr, 2},
    };
    for (const Case& c : cases) {
        VmOptionList list = optionList(c.options);
        int status = -2;
        const char* bad = nullptr;
        std::string shown = c.options.back();
        EXPECT_EQ(c.result, takeRestartSetting(&list, 1, &status, &bad)) << shown;
        EXPECT_EQ(c.result == 0 ? c.status : status, status) << shown;
        EXPECT_EQ(c.bad != nullptr ? std::string(c.bad) : "(none)",
                  bad != nullptr ? std::string(bad) : "(none)")
            << shown;
        EXPECT_EQ(c.kept, list.count) << shown;
        for (int index = 1; index < list.count; index++) {
            EXPECT_TRUE(bad != nullptr ||
                        strncmp(list.items[index].optionString, RESTART_STATUS_SETTING "=",
                                strlen(RESTART_STATUS_SETTING) + 1) != 0)
                << shown;
        }
    }
}

// A program of its own in a folder of its own, with the recording VM as
// its runtime and an options file beside it.
static fs::path preparedProbe(const std::string& name, const std::string& options) {
    fs::path folder = fs::path(RESTART_TEST_WORK_DIR) / name;
    fs::remove_all(folder);
    fs::create_directories(folder / "home/lib/server");
    fs::copy_file(RESTART_TEST_RECORDING_VM, folder / "home/lib/server/libjvm.so");
    fs::copy_file(RESTART_TEST_PROBE, folder / "probe");
    fs::permissions(folder, fs::perms::owner_all);
    if (!options.empty()) {
        std::ofstream(folder / "probe.vmoptions") << options << "\n";
    }
    return folder;
}

// Runs the program and every process started from it to their ends: this
// process takes in the orphans, so each is waited for, none timed. Runs
// far past the limit are a fault: their process group is ended then, so
// an endless restart fails here instead of running on.
static std::vector<int> runToTheLastProcess(const std::vector<std::string>& argv,
                                            const std::map<std::string, std::string>& env) {
    EXPECT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
    std::vector<int> statuses;
    pid_t first = spawnProcess(argv, env, ProcessStreams());
    EXPECT_GT(first, 0);
    int status = 0;
    while (first > 0 && waitpid(-1, &status, 0) > 0) {
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        if (statuses.size() == 4 * (1 + RESTART_LIMIT)) {
            kill(-first, SIGKILL);
        }
    }
    return statuses;
}

static std::vector<std::string> reportLines(const fs::path& path) {
    std::ifstream input(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(input, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(RestartRun, StartsAgainOnTheStatusUpToTheLimit) {
    const long long now = (long long)time(nullptr);
    const std::string fresh = std::to_string(now);
    const std::string old = std::to_string(now - 2 * RESTART_WINDOW_SECONDS);
    const int all = 1 + RESTART_LIMIT;
    struct Case {
        const char* name;
        const char* options;
        const char* exitStatus;
        std::string carried;
        int runs;
        int status;
    } cases[] = {
        {"no-setting", "", "7", "", 1, 7},
        {"no-setting-carried", "", "7", "2 " + fresh, 1, 7},
        {"other-status", "-Djavalaunch.restart.status=7", "3", "", 1, 3},
        {"to-the-limit", "-Djavalaunch.restart.status=7", "7", "", all, 7},
        {"status-zero", "-Djavalaunch.restart.status=0", "0", "", all, 0},
        {"near-the-limit", "-Djavalaunch.restart.status=7", "7", "4 " + fresh, 2, 7},
        {"clamped", "-Djavalaunch.restart.status=7", "7", "99 " + fresh, 1, 7},
        {"old-window", "-Djavalaunch.restart.status=7", "7", "5 " + old, all, 7},
        {"unreadable", "-Djavalaunch.restart.status=7", "7", "lots", all, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = preparedProbe(c.name, c.options);
        fs::path report = folder / "runs.txt";
        std::vector<std::string> argv = {
            (folder / "probe").string(), "plain", "two words", "", "quote\"inside", "trailing\\"};
        std::vector<int> statuses =
            runToTheLastProcess(argv, {{"RESTART_PROBE_REPORT", report.string()},
                                       {"RESTART_PROBE_HOME", (folder / "home").string()},
                                       {"RECORDING_VM_EXIT_STATUS", c.exitStatus},
                                       {"JAVALAUNCH_RESTARTS", c.carried}});
        EXPECT_EQ(std::vector<int>(c.runs, c.status), statuses);
        // Every run had the very arguments of the first, and the carried
        // count was gone from the environment once the VM ran.
        // Without the setting the environment is left as it is.
        bool seen = c.options[0] == '\0' && !c.carried.empty();
        std::string expected = "run [" + argv[0] + "] [plain] [two words] [] [quote\"inside] " +
                               "[trailing\\] count " + (seen ? "seen" : "hidden");
        EXPECT_EQ(std::vector<std::string>(c.runs, expected), reportLines(report));
    }
}

TEST(RestartRun, ABadStatusRefusesTheLaunch) {
    fs::path folder = preparedProbe("bad-status", "-Djavalaunch.restart.status=seven");
    ProcessResult result = runProcess({(folder / "probe").string()},
                                      {{"RESTART_PROBE_REPORT", (folder / "runs.txt").string()},
                                       {"RESTART_PROBE_HOME", (folder / "home").string()},
                                       {"RECORDING_VM_EXIT_STATUS", "7"}},
                                      60);
    EXPECT_EQ(91, result.status);
    EXPECT_NE(std::string::npos,
              result.err.find("-Djavalaunch.restart.status takes an exit status from 0 to 255, "
                              "not \"seven\""))
        << result.err;
    EXPECT_FALSE(fs::exists(folder / "runs.txt"));
}
