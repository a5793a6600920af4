/*
 * Checks the error reports, by capturing stderr, and the allocation helper that ends the process
 * instead of returning null.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "common/common.h"

TEST(ReportLaunchError, ShowsTheTextUnformatted) {
    testing::internal::CaptureStderr();
    // Percent signs must survive, since this text is data and not a format.
    reportLaunchError("100%s done %d");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error launching application: 100%s done %d\n");
}

TEST(ReportFormattedLaunchError, CutsAtTheMessageBuffer) {
    std::string value(700, 'v');
    testing::internal::CaptureStderr();
    reportFormattedLaunchError("Class not found: %s", value.c_str());
    std::string shown = testing::internal::GetCapturedStderr();
    // The text would be 717 characters long; the limit leaves one byte for the terminator, and the
    // prefix and newline are not counted in it.
    std::string expected = ("Class not found: " + value).substr(0, LAUNCH_MESSAGE_SIZE - 1);
    EXPECT_EQ(shown, "Error launching application: " + expected + "\n");
}

TEST(CallocOrExit, GivesZeroedMemory) {
    unsigned char* memory = (unsigned char*)callocOrExit(64);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(memory[i], 0);
}

TEST(CallocOrExitDeathTest, EndsWithStatusOneWhenMemoryIsExhausted) {
    // Ends with the perror line; a sanitizer's allocator may warn before it.
    EXPECT_EXIT(callocOrExit(SIZE_MAX / 2), testing::ExitedWithCode(1), "(^|\n)calloc: [^\n]+\n$");
}
