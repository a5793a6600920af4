// What every Wine suite shares: the two widths it runs (0: the win64 build
// in the host's 64-bit Wine, 1: the win32 build in 32-bit Wine), a session
// for each (prefix, wineserver, Xvfb display) started before the tests for
// the widths the filter selects, the test fixture of one width, and main.
// Compiled into each suite, with the build trees and work directory its
// build hands in.
#ifndef TESTS_SUPPORT_WINE_FIXTURE_H
#define TESTS_SUPPORT_WINE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wine/wine_support.h"

namespace wine {

// What sets one suite apart.
struct WineSuite {
    const char* name; // how its messages name it: "shipping under Wine"
    // The built files a width's runs need; missing ones fail (or skip) it.
    std::vector<std::string> (*neededFiles)(int width);
    // More to prepare once a width's session runs (null: nothing). Returns
    // an empty text or what went wrong, which fails that width's cases.
    std::string (*prepareWidth)(int width);
};

const WindowsBuild& suiteBuild(int width);
WidthSession& suiteWidth(int width);
const WineSession& suiteSession(int width);
// 1 for "win32", 0 for "win64".
int widthOfBuild(const std::string& name);

// Skips the running test when this host cannot run the width and fails it
// when the width's session did not start; called from SetUp, it keeps the
// test body from running either way.
void requireSuiteWidth(int width);

// A test of one width: the parameter is the width.
class WidthTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        requireSuiteWidth(GetParam());
    }
    const WindowsBuild& build() const {
        return suiteBuild(GetParam());
    }
    const WineSession& session() const {
        return suiteSession(GetParam());
    }
};

// "win64" or "win32", as the widths' case names end.
std::string widthName(const ::testing::TestParamInfo<int>& info);

// The suite's main: runs the tests with the widths' sessions around them;
// the status is statusOfAllTests'.
int runWineSuite(int argc, char** argv, const WineSuite& suite);

} // namespace wine

#endif
