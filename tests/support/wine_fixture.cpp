/*
 * Keeps one Wine session per width and turns its outcome into skipped, failed or running tests.
 * runWineSuite registers startWidth with the test environment; startWidth fills the width's entry
 * in widths, and requireSuiteWidth later reads the skip or failure text from it. The tables share
 * one index, the width, so their order must agree with widthOfBuild.
 */
#include "tests/support/wine_fixture.h"

#include "tests/support/other_builds.h"

namespace wine {

namespace {

const WindowsBuild builds[2] = {
    {"win64", WINE_TEST_WIN64_BUILD},
    {"win32", WINE_TEST_WIN32_BUILD},
};

WidthSession widths[2];

const WineHost host = {WINE_TEST_LOADER,         WINE_TEST_SERVER,
                       WINE_TEST_XVFB,           WINE_TEST_WINE32_SYSROOT,
                       WINE_TEST_WORK_DIRECTORY, WINE_TEST_PREFIX_TEMPLATES};

const WineSuite* runningSuite = nullptr;

void startWidth(int width) {
    const WindowsBuild& b = builds[width];
    WidthSession* w = &widths[width];
    startBuildSession(w, runningSuite->name, b.name, host, b.reader(),
                      runningSuite->neededFiles(width));
    // Extra preparation needs a working session, and its result must not overwrite an earlier
    // failure.
    if (runningSuite->prepareWidth != nullptr && w->failure.empty() && w->skipped.empty())
        w->failure = runningSuite->prepareWidth(width);
}

} // namespace

const WindowsBuild& suiteBuild(int width) {
    return builds[width];
}

WidthSession& suiteWidth(int width) {
    return widths[width];
}

const WineSession& suiteSession(int width) {
    return widths[width].session;
}

int widthOfBuild(const std::string& name) {
    return name == "win32" ? 1 : 0;
}

void requireSuiteWidth(int width) {
    const WidthSession& w = widths[width];
    if (!w.skipped.empty())
        GTEST_SKIP() << w.skipped;
    ASSERT_TRUE(w.failure.empty()) << w.failure;
}

std::string widthName(const ::testing::TestParamInfo<int>& info) {
    return builds[info.param].name;
}

int runWineSuite(int argc, char** argv, const WineSuite& suite) {
    ::testing::InitGoogleTest(&argc, argv);
    // Set before any test runs, because startWidth takes the suite from here.
    runningSuite = &suite;
    ::testing::AddGlobalTestEnvironment(new WidthsEnvironment(widths, startWidth));
    return statusOfAllTests();
}

} // namespace wine
