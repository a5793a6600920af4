// The install steps (scripts/install-deps.sh) when another apt-get or dpkg
// holds the package manager's lock: they wait a bounded time and then give
// up naming the process that holds it, instead of failing at once with
// apt's own message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/release/release_commands.h"

namespace {

const std::string work = INSTALL_STEPS_TEST_WORK_DIR;
const std::string script = INSTALL_DEPS_SCRIPT;

// Runs the install step for a package that is not installed while a
// `sleep` of its own (not an ancestor of the script) keeps the lock file
// open, with no time to wait; the holder is gone afterwards. An apt-get of
// the test's own comes first on PATH, so a step that does not wait never
// reaches the system's.
int runWhileLockHeld(const std::string& lock, std::string* output) {
    std::string body = "PATH='" + work + "/bin':$PATH; sleep 60 3<'" + lock +
                       "' & holder=$!; "
                       "while ! [ -e /proc/$holder/fd/3 ]; do sleep 0.01; done; "
                       "echo \"holder $holder\"; "
                       "INSTALL_LOCK_FILES='" +
                       lock + "' INSTALL_LOCK_WAIT=0 sh '" + script +
                       "' javalaunch-no-such-package; status=$?; kill $holder; exit $status";
    return runCommand({"sh", "-c", body}, output);
}

TEST(InstallSteps, GivesUpOnAHeldLockNamingItsHolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the install step asks for root before it looks at locks";
    freshDirectory(work);
    std::string lock = work + "/lock-frontend";
    std::string ignored;
    ASSERT_EQ(runCommand({"touch", lock}, &ignored), 0);
    ASSERT_EQ(runCommand({"sh", "-c",
                          "mkdir '" + work +
                              "/bin' && printf '#!/bin/sh\\necho apt-get ran\\nexit 100\\n' >'" +
                              work + "/bin/apt-get' && chmod +x '" + work + "/bin/apt-get'"},
                         &ignored),
              0)
        << ignored;

    std::string output;
    int status = runWhileLockHeld(lock, &output);

    std::string::size_type at = output.find("holder ");
    ASSERT_NE(at, std::string::npos) << output;
    std::string pid = output.substr(at + 7, output.find('\n', at) - at - 7);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("the package manager is still locked by sleep (process " + pid +
                          ") after 0 s; install javalaunch-no-such-package when it is done"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("apt-get"), std::string::npos) << "apt ran while the lock was held:\n"
                                                         << output;
}

} // namespace
