/*
 * Checks the splitting of a command line into a null-terminated array of tokens, both for any text
 * and for the line embedded in the program. The helpers turn the returned array into strings,
 * checking its null entry on the way, so that whole token lists can be compared.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"

// The double space and the trailing space count towards the 145 characters; both disappear when
// the line is split.
static const char shippedLine[] =
    "-cp c:vornsource.jar -cp d:vornsource.jar  -cp e:vornsource.jar -cp f:vornsource.jar "
    "-cp z:vornsource.jar -cp dontrunthis.zip TrivialApplication ";

static std::vector<std::string> tokensOf(int count, char** entries) {
    std::vector<std::string> tokens;
    for (int i = 0; i < count; i++)
        tokens.push_back(entries[i]);
    EXPECT_EQ(entries[count], nullptr) << "the vector ends in a null entry";
    return tokens;
}

static std::vector<std::string> split(const std::string& text) {
    int count = -1;
    char** entries = nullptr;
    splitCommandLine(text.c_str(), &count, &entries);
    return tokensOf(count, entries);
}

TEST(EmbeddedField, ShipsTheFixedLineInTheMarkedRecord) {
    EXPECT_EQ(sizeof embeddedRecord.embeddedCommandLine, 2048u);
    EXPECT_STREQ(embeddedRecord.marker, EMBEDDED_MARKER_TEXT);
    EXPECT_EQ((const char*)&embeddedRecord + EMBEDDED_MARKER_SIZE,
              embeddedRecord.embeddedCommandLine)
        << "the field follows the marker directly";
    EXPECT_EQ(strlen(embeddedRecord.embeddedCommandLine), 145u);
    EXPECT_STREQ(embeddedRecord.embeddedCommandLine, shippedLine);
    // Starts at the terminator, index 145, and runs to the end of the 2048-byte field, so no
    // leftover bytes may follow the text.
    for (size_t i = 145; i < sizeof embeddedRecord.embeddedCommandLine; i++)
        ASSERT_EQ(embeddedRecord.embeddedCommandLine[i], '\0') << "byte " << i;
}

TEST(EmbeddedField, SplitsIntoTheShippedTokensAndStaysIntact) {
    const std::vector<std::string> expected = {"-cp",
                                               "c:vornsource.jar",
                                               "-cp",
                                               "d:vornsource.jar",
                                               "-cp",
                                               "e:vornsource.jar",
                                               "-cp",
                                               "f:vornsource.jar",
                                               "-cp",
                                               "z:vornsource.jar",
                                               "-cp",
                                               "dontrunthis.zip",
                                               "TrivialApplication"};
    // The second pass gives the same tokens only if the first did not cut up the embedded text
    // itself.
    for (int pass = 0; pass < 2; pass++) {
        int count;
        char** entries;
        splitEmbeddedCommandLine(&count, &entries);
        EXPECT_EQ(tokensOf(count, entries), expected) << "pass " << pass;
    }
    EXPECT_STREQ(embeddedRecord.embeddedCommandLine, shippedLine);
}

// Tabs, quotes and backslashes are ordinary characters here, so a token cannot contain a space: "a
// b" in quotes becomes two tokens that keep their quote marks.
TEST(SplitCommandLine, SeparatesOnSpacesOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"     ", {}},
        {"  Main  ", {"Main"}},
        {"a\tb", {"a\tb"}},
        {"\"a b\"", {"\"a", "b\""}},
        {"-Dx=1   Main  arg", {"-Dx=1", "Main", "arg"}},
        {"a\\ b", {"a\\", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.text), c.tokens) << "text [" << c.text << "]";
}

TEST(SplitCommandLine, KeepsAFullFieldAsOneToken) {
    // The longest text a 2048-byte field can hold beside its terminator.
    std::string full(2047, 'x');
    std::vector<std::string> tokens = split(full);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].size(), 2047u);
}

TEST(SplitCommandLine, StartsFromAnEmptyResult) {
    // Both outputs start with misleading values, so they must be overwritten rather than read. An
    // empty line still gives an array, holding only the null entry.
    int count = 7;
    char** entries = (char**)&count;
    splitCommandLine("", &count, &entries);
    EXPECT_EQ(count, 0);
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[0], nullptr);
}
