// What a test needs from another build: the Windows trees (`make windows`)
// or the release archive (`make dist`). Where the build sets
// OTHER_BUILDS_REQUIRED to 1 (the host preset, which `make test` runs after
// making them all) a missing one fails the test; elsewhere, as in a
// consumer's plain tree, the test skips and names the command.
#ifndef TESTS_SUPPORT_OTHER_BUILDS_H
#define TESTS_SUPPORT_OTHER_BUILDS_H

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#ifndef OTHER_BUILDS_REQUIRED
#error "the test's build sets OTHER_BUILDS_REQUIRED to 0 or 1"
#endif

// Empty when path can be read; else what the test reports, with the
// command that makes the file.
inline std::string missingBuiltFile(const std::string& path, const std::string& command) {
    if (access(path.c_str(), R_OK) == 0)
        return "";
    return "missing " + path + " (" + command + " makes it)";
}

// In a test body or SetUp: fails or skips, as above, when path is missing.
#define NEED_BUILT_FILE(path, command)                                                             \
    do {                                                                                           \
        std::string missing_ = missingBuiltFile((path), (command));                                \
        if (!missing_.empty()) {                                                                   \
            if (OTHER_BUILDS_REQUIRED)                                                             \
                FAIL() << missing_;                                                                \
            GTEST_SKIP() << missing_;                                                              \
        }                                                                                          \
    } while (0)

// The exit status of a test program that ctest runs as one test: 77 (its
// SKIP_RETURN_CODE) when every case that ran was skipped, so that a run
// that tested nothing is reported as skipped rather than passed.
inline int statusOfAllTests() {
    int status = RUN_ALL_TESTS();
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    int ran = unit->test_to_run_count();
    if (status == 0 && ran > 0 && unit->skipped_test_count() == ran)
        return 77;
    return status;
}

#endif
