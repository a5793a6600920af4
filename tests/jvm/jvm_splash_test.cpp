// The splash image beside the launcher, on each installed JDK under Xvfb:
// handed to the runtime's splash-screen library before the VM starts, so
// that java.awt.SplashScreen gives it to the program, which closes it; no
// image, no library or an image others may change, and the program finds
// none while its launch goes on as before.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/jvm/jvm_harness.h"

namespace fs = std::filesystem;

class JvmSplash : public testing::TestWithParam<InstalledJdk> {
  protected:
    void SetUp() override {
        if (std::string(JVM_TEST_XVFB).empty() || !fs::exists(JVM_TEST_XVFB))
            GTEST_SKIP() << "no Xvfb on this machine (make test installs it)";
        server = startXServer(JVM_TEST_XVFB);
        ASSERT_GT(server.pid, 0);
        setenv("DISPLAY", server.display.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("DISPLAY");
        if (server.pid > 0) {
            kill(server.pid, SIGTERM);
            waitpid(server.pid, nullptr, 0);
        }
    }
    XServer server;
};

struct SplashCase {
    const char* name;
    bool image;
    // Group and others may write the image: it is not to be trusted.
    bool othersMayWrite;
    bool library;
    const char* out;
};

static const SplashCase splashCases[] = {
    {"image and library", true, false, true, "splash: 64x48\nsplash closed: true\n"},
    {"no image", false, false, true, "splash: none\n"},
    {"image others may write", true, true, true, "splash: none\n"},
    {"runtime without the library", true, false, false, "splash: none\n"},
};

TEST_P(JvmSplash, ProgramGetsTheCarriedImageOnlyFromATrustedFileAndTheRuntimesLibrary) {
    for (const SplashCase& row : splashCases) {
        SCOPED_TRACE(row.name);
        std::string home = makeRuntimeHome(&GetParam());
        ASSERT_FALSE(home.empty());
        std::string launcher =
            placeLauncher(home, "splashy", "-classpath %~dp0../classes SplashProbe");
        std::string image = launcher + ".splash.png";
        if (row.image) {
            fs::copy_file(JVM_TEST_SPLASH_IMAGE, image);
            fs::permissions(image, row.othersMayWrite
                                       ? fs::perms::all
                                       : fs::perms::owner_read | fs::perms::owner_write);
        }
        // In lib/ beside the VM's own folder, as in a runtime, with the
        // library it needs that the VM has not loaded.
        for (const char* name : {"libsplashscreen.so", "libjava.so"})
            if (row.library)
                fs::create_symlink(GetParam().home + "/lib/" + name, home + "/lib/" + name);
        LaunchResult run = runProgram(launcher, "C.UTF-8");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, row.out) << run.err;
        removeRuntimeHome(home);
    }
}

INSTANTIATE_TEST_SUITE_P(Jdks, JvmSplash, testing::ValuesIn(installedJdks()), jdkTestName);
