// The launcher's own splash window under Xvfb: the image beside the
// launcher is on the screen, centred, when the runtime is asked to make
// the VM (the recording runtime holds that call until told), and gone once
// the launch has ended; without a display, or with an image that does not
// read, the launch goes on as before.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/framebuffer.h"
#include "tests/support/process.h"

namespace {

const int screenWidth = 640, screenHeight = 480;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class SplashWindow : public testing::Test {
  protected:
    void SetUp() override {
        if (std::string(XVFB_PROGRAM).empty() || access(XVFB_PROGRAM, X_OK) != 0)
            GTEST_SKIP() << "no Xvfb on this machine (make test installs it)";
        char pattern[] = SPLASH_WINDOW_WORK "/splash-XXXXXX";
        mkdir(SPLASH_WINDOW_WORK, 0755);
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_EQ(mkdir((directory + "/bin").c_str(), 0755), 0);
        launcher = directory + "/bin/app";
        writeBytes(launcher, readBytes(LAUNCHER_EXECUTABLE));
        chmod(launcher.c_str(), 0755);
        writeBytes(directory + "/bin/libjavai.so", readBytes(RECORDING_RUNTIME));
        startServer();
    }
    void TearDown() override {
        if (server > 0) {
            kill(server, SIGTERM);
            waitForProcess(server, 30);
        }
        if (!directory.empty())
            runProcess({"rm", "-rf", directory});
    }
    // A display of its own, on a number no other test takes: the lock
    // file's absence tells a number is free, the framebuffer file in this
    // test's directory that this server is up.
    void startServer() {
        for (int number = 300 + getpid() % 300; number < 900 && server < 0; number++) {
            std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            display = ":" + std::to_string(number);
            std::string size =
                std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
            server = spawnProcess({XVFB_PROGRAM, display, "-screen", "0", size, "-fbdir", directory,
                                   "-nolisten", "tcp", "-br"},
                                  {}, ProcessStreams());
            std::string framebuffer = directory + "/Xvfb_screen0";
            for (int tries = 0; tries < 200 && access(framebuffer.c_str(), F_OK) != 0; tries++)
                usleep(50000);
            // Another test may have taken the number in the meantime.
            if (access(framebuffer.c_str(), F_OK) != 0 || waitpid(server, nullptr, WNOHANG) != 0) {
                kill(server, SIGTERM);
                waitForProcess(server, 30);
                server = -1;
            }
        }
        ASSERT_GT(server, 0);
    }
    std::string screen() {
        return readBytes(directory + "/Xvfb_screen0");
    }
    // Waits until the recording runtime's report holds the line.
    bool reportReaches(const std::string& report, const std::string& line, pid_t child) {
        for (int tries = 0; tries < 3000; tries++) {
            if (readBytes(report).find(line) != std::string::npos)
                return true;
            if (waitpid(child, nullptr, WNOHANG) != 0)
                return false;
            usleep(10000);
        }
        return false;
    }
    std::string directory, launcher, display;
    pid_t server = -1;
};

TEST_F(SplashWindow, ShownCentredBeforeTheVmStartsAndGoneAfterTheLaunch) {
    writeBytes(launcher + ".splash.png", readBytes(SPLASH_IMAGE));
    chmod((launcher + ".splash.png").c_str(), 0644);
    std::string report = directory + "/report", release = directory + "/release";
    ProcessOptions options;
    options.environment = {{"DISPLAY", display},
                           {"RECORDING_RUNTIME_REPORT", report},
                           {"RECORDING_RUNTIME_EMULATE", "create-waits"},
                           {"RECORDING_RUNTIME_RELEASE", release}};
    options.timeoutSeconds = 120;
    RunningProcess running = startProcess({launcher}, options);
    ASSERT_TRUE(reportReaches(report, "JNI_CreateJavaVM waits", running.pid));
    // The fixture is 64x48 of one colour, centred on the screen.
    std::string held = screen();
    int left = (screenWidth - 64) / 2, top = (screenHeight - 48) / 2;
    EXPECT_EQ(framebufferPixel(held, screenWidth / 2, screenHeight / 2), 0xff0080);
    EXPECT_EQ(framebufferPixel(held, left, top), 0xff0080);
    EXPECT_EQ(framebufferPixel(held, left + 63, top + 47), 0xff0080);
    EXPECT_EQ(framebufferPixel(held, left - 1, top), 0x000000);
    EXPECT_EQ(framebufferPixel(held, left + 64, top + 47), 0x000000);
    writeBytes(release, "go");
    ProcessResult run = finishProcess(&running);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(readBytes(report).find("DestroyJavaVM"), std::string::npos);
    EXPECT_EQ(framebufferPixel(screen(), screenWidth / 2, screenHeight / 2), 0x000000);
}

TEST_F(SplashWindow, LaunchGoesOnWithoutAWindowWhereNoneCanBeShown) {
    struct Row {
        const char* name;
        std::string image;
        bool withDisplay;
    } rows[] = {
        {"no display", readBytes(SPLASH_IMAGE), false},
        {"an image that does not read", readBytes(SPLASH_IMAGE).substr(0, 40), true},
        {"no image", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unlink((launcher + ".splash.png").c_str());
        if (!row.image.empty())
            writeBytes(launcher + ".splash.png", row.image);
        std::string report = directory + "/report-" + std::to_string(&row - rows);
        ProcessOptions options;
        options.environment = {{"DISPLAY", row.withDisplay ? display : ""},
                               {"RECORDING_RUNTIME_REPORT", report}};
        options.timeoutSeconds = 60;
        ProcessResult run = runProcess({launcher}, options);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(readBytes(report).find("DestroyJavaVM"), std::string::npos);
        EXPECT_EQ(framebufferPixel(screen(), screenWidth / 2, screenHeight / 2), 0x000000);
    }
}

} // namespace
