// The growing text and the list of names every room builds in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/common.h"

// Checks the text buffer and the name list, which both start zeroed, grow as things are added and
// keep copies of their own. Appends to a buffer are collected until takeText hands the text over
// and empties it; a failed buffer refuses further appends and yields null.
TEST(TextBuffer, AppendsBytesTextsAndFormatsOfAnyLength) {
    TextBuffer buffer = {};
    std::string expected;
    std::string longName(5000, 'x');
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(appendToText(&buffer, "name="), 0);
        ASSERT_EQ(appendFormatToText(&buffer, "%s;%d", longName.c_str(), round), 0);
        // Only the first 3 of the 5 bytes are taken, "ab" and the newline.
        ASSERT_EQ(appendBytesToText(&buffer, "ab\ncd", 3), 0);
        expected += "name=" + longName + ";" + std::to_string(round) + "ab\n";
        ASSERT_EQ(buffer.length, expected.size());
        ASSERT_STREQ(buffer.text, expected.c_str());
    }
    char* text = takeText(&buffer);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(buffer.text, nullptr);
    free(text);
}

TEST(TextBuffer, NothingAppendedIsAnEmptyText) {
    TextBuffer buffer = {};
    char* text = takeText(&buffer);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    free(text);
}

TEST(TextBuffer, AFailedTextTakesNoMoreAndIsNotHandedOut) {
    TextBuffer buffer = {};
    ASSERT_EQ(appendToText(&buffer, "kept so far"), 0);
    buffer.failed = 1; // as after a realloc that failed
    EXPECT_EQ(appendToText(&buffer, " more"), -1);
    EXPECT_EQ(appendFormatToText(&buffer, "%d", 7), -1);
    EXPECT_STREQ(buffer.text, "kept so far");
    EXPECT_EQ(takeText(&buffer), nullptr);
    // Even a failed take drops what was collected, so nothing is left to free.
    EXPECT_EQ(buffer.text, nullptr);
}

TEST(NameList, CopiesNamesAndSortsThemInByteOrder) {
    NameList list = {};
    const char* added[] = {"lib.jar", "B.jar", "a.jar", "a", "lib", "Z", "b.jar"};
    for (const char* name : added)
        ASSERT_EQ(addToNameList(&list, name), 0);
    // Only the first bytes of a part; the copy is the list's own.
    char part[] = "app.jar;rest";
    ASSERT_EQ(addPartToNameList(&list, part, 7), 0);
    // Changing the source afterwards would show up in names[7] if the list had kept a pointer into
    // it.
    part[0] = 'X';
    for (int extra = 0; extra < 40; extra++) // past the first growth
        ASSERT_EQ(addToNameList(&list, "zz"), 0);
    // 7 names, 1 part and 40 extras.
    ASSERT_EQ(list.count, 48);
    EXPECT_STREQ(list.names[7], "app.jar");
    sortNameList(&list);
    // Byte order puts capitals before small letters and a name before its longer forms, as "a"
    // before "a.jar".
    const char* sorted[] = {"B.jar", "Z", "a", "a.jar", "app.jar", "b.jar", "lib", "lib.jar"};
    for (int index = 0; index < 8; index++)
        EXPECT_STREQ(list.names[index], sorted[index]) << index;
    EXPECT_STREQ(list.names[47], "zz");
    releaseNameList(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.names, nullptr);
}
