// Where the adapter's explanations go, and the hooks it hands the VM:
// what they print and collect during creation and how they behave after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "adapter/diagnostics/diagnostics.h"
#include "adapter/vm_hooks/vm_hooks.h"
#include "common/common.h"
#include "os/os.h"
#include "tests/support/files.h"

namespace {

// Follows text from the adapter to where a user would see it: standard error, or one message box
// when there is none. The box function is passed to startDiagnostics, so the tests hand in
// recordBox and look at shownBoxes, a global that they clear before use. The hook tests put calls
// between beginVmCreation and endVmCreation, since the hooks behave differently inside that span.
// Tests that end the process run in a child and use showBoxOnStderr, because boxes recorded in the
// child's memory would be lost with it.
std::vector<std::string> shownBoxes;

// Joins caption and text with a bar, so one comparison covers both, and the vector's size tells
// how many boxes were shown.
void recordBox(const char* caption, const char* text) {
    shownBoxes.push_back(std::string(caption) + "|" + text);
}

TEST(AdapterDiagnostics, WithStandardErrorEachLineIsPrintedAsItComes) {
    Diagnostics diagnostics;
    // The second argument chooses the way out: 0 prints to standard error, 1 collects text for the
    // box.
    startDiagnostics(&diagnostics, 0, recordBox);
    shownBoxes.clear();
    testing::internal::CaptureStderr();
    reportDiagnostic(&diagnostics, "javai: one %s\n", "line");
    // Takes a length instead of a format and adds no line end, so "two" stays the unfinished last
    // line.
    reportDiagnosticText(&diagnostics, "two", 3);
    showDiagnostics(&diagnostics);
    EXPECT_EQ("javai: one line\ntwo", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(shownBoxes.empty());
}

TEST(AdapterDiagnostics, WithoutStandardErrorEverythingIsShownInOneBox) {
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, recordBox);
    shownBoxes.clear();
    testing::internal::CaptureStderr();
    showDiagnostics(&diagnostics);
    EXPECT_TRUE(shownBoxes.empty()) << "nothing to show, no box";
    reportDiagnostic(&diagnostics, "javai: first\n");
    // Long enough to show that a formatted line is not cut to a small fixed buffer.
    std::string longLine(1500, 'o');
    reportDiagnostic(&diagnostics, "javai: %s\n", longLine.c_str());
    showDiagnostics(&diagnostics);
    // Showing empties the story, so this second call has nothing to tell and the count below stays
    // at one.
    showDiagnostics(&diagnostics);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    ASSERT_EQ(1u, shownBoxes.size());
    // The last line end is left out.
    EXPECT_EQ("Java VM could not start|javai: first\njavai: " + longLine, shownBoxes[0]);
}

TEST(AdapterDiagnostics, ALongStoryKeepsItsLastWholeLines) {
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, recordBox);
    shownBoxes.clear();
    // The lines come to 8890 bytes in all: ten of 7, ninety of 8 and nine hundred of 9. The box
    // cannot hold that, so the oldest have to go.
    for (int line = 0; line < 1000; line++) {
        reportDiagnostic(&diagnostics, "line %d\n", line);
    }
    showDiagnostics(&diagnostics);
    ASSERT_EQ(1u, shownBoxes.size());
    const std::string& shown = shownBoxes[0];
    // "line " straight after the dots proves that the cut was made at the start of a line, not
    // within one.
    EXPECT_EQ(0u, shown.find("Java VM could not start|...\nline ")) << shown.substr(0, 60);
    EXPECT_EQ(shown.size() - 8, shown.rfind("line 999"));
    // Beyond the story itself there are the caption, the bar and the 4 characters of "...\n".
    // sizeof also counts the caption's closing zero byte, which makes up for the bar.
    EXPECT_LE(shown.size(), sizeof ADAPTER_BOX_CAPTION + 4 + DIAGNOSTICS_BOX_LIMIT);
    // The lower bound guards against dropping much more than is needed.
    EXPECT_GT(shown.size(), DIAGNOSTICS_BOX_LIMIT - 20u);

    // One text larger than the whole box keeps its end.
    std::string huge(3 * DIAGNOSTICS_BOX_LIMIT, 'x');
    huge += "the end";
    reportDiagnosticText(&diagnostics, huge.data(), huge.size());
    showDiagnostics(&diagnostics);
    ASSERT_EQ(2u, shownBoxes.size());
    EXPECT_EQ(std::string("Java VM could not start|...\n") +
                  huge.substr(huge.size() - DIAGNOSTICS_BOX_LIMIT),
              shownBoxes[1]);
}

// A failed launch shows one box: the launcher's caption, the story and the
// launcher's own message as its last line; the caller is told to end the
// launch only when that box was shown.
TEST(AdapterDiagnostics, AFailedLaunchClosesItsOneBoxWithTheLaunchersMessage) {
    struct Row {
        const char* what;
        int toBox;
        std::string story;
        bool asked; // a question was put first (there are no boxes here)
        // The expected return value: 1 when the box was shown and the caller should end the
        // launch, otherwise 0.
        int ended;
        std::vector<std::string> boxes;
    };
    // With "\nlast\n" the story is 4 characters below the limit and would fit by itself. The
    // launcher's message of 24 characters pushes it over, so the long line is dropped.
    const std::string longLine(DIAGNOSTICS_BOX_LIMIT - 10, 'x');
    // The message always gets a line of its own: a story without a final line end is given one
    // first. With an empty story, or with standard error in use, no box appears and the answer is
    // 0.
    const Row rows[] = {
        {"a story",
         1,
         "MyApp needs Java (64-bit).\nNo Java was found.\n",
         false,
         1,
         {"Error launching application|MyApp needs Java (64-bit).\nNo Java was found.\n"
          "Could not create Java VM"}},
        {"a story without a last line end",
         1,
         "javai: refused",
         false,
         1,
         {"Error launching application|javai: refused\nCould not create Java VM"}},
        {"a story the message makes too long keeps its last whole lines",
         1,
         longLine + "\nlast\n",
         false,
         1,
         {"Error launching application|...\nlast\nCould not create Java VM"}},
        {"nothing to tell", 1, "", false, 0, {}},
        {"a question the system cannot ask",
         1,
         "No Java was found.\n",
         true,
         1,
         {"Error launching application|No Java was found.\nCould not create Java VM"}},
        {"standard error", 0, "", false, 0, {}},
    };
    for (const Row& row : rows) {
        Diagnostics diagnostics;
        startDiagnostics(&diagnostics, row.toBox, recordBox);
        shownBoxes.clear();
        reportDiagnosticText(&diagnostics, row.story.data(), row.story.size());
        if (row.asked) {
            // The question cannot be put, so the call reports -1. The story must survive that,
            // because the box shown next still has to contain it, without the question.
            EXPECT_EQ(-1, askInLaunchFailureBox(&diagnostics, "Open it?")) << row.what;
        }
        EXPECT_EQ(row.ended, showLaunchFailure(&diagnostics)) << row.what;
        EXPECT_EQ(row.boxes, shownBoxes) << row.what;
    }
}

// Runs the check in a child whose descriptor 2 is as arranged; its answer
// comes back as the exit status.
int usableInChild(void (*arrange)(void)) {
    // A child process, so that closing or replacing descriptor 2 does not affect the test
    // program's own output.
    pid_t child = fork();
    if (child == 0) {
        arrange();
        // _exit skips exit handlers and does not flush stream buffers copied from the parent. 10
        // and 20 are unlike the usual 0 and 1, so another kind of ending is not taken for an
        // answer.
        _exit(standardErrorUsable() ? 10 : 20);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Being open is not enough: a descriptor opened for reading counts as unusable, one opened for
// writing as usable, even on /dev/null.
TEST(AdapterDiagnostics, StandardErrorIsUsableWhenOpenForWriting) {
    EXPECT_EQ(10, usableInChild([] {}));
    EXPECT_EQ(20, usableInChild([] { close(2); }));
    EXPECT_EQ(20, usableInChild([] { dup2(open("/dev/null", O_RDONLY), 2); }));
    EXPECT_EQ(10, usableInChild([] { dup2(open("/dev/null", O_WRONLY), 2); }));
}

// printThroughHook takes a va_list; this hands it one.
jint printTo(FILE* stream, const char* format, ...) {
    va_list values;
    va_start(values, format);
    jint result = printThroughHook(stream, format, values);
    va_end(values);
    return result;
}

// The return value is the number of options added. A hook travels as an option named after it,
// with the function in extraInfo.
TEST(AdapterHooks, AreAddedFirstAndOnlyWhereTheLaunchHasNone) {
    JDK1_1InitArgs args = {};
    VmOptionList list = {0, 0, nullptr};
    ASSERT_EQ(3, addCreationHooks(&args, &list));
    ASSERT_EQ(3, list.count);
    EXPECT_STREQ("vfprintf", list.items[0].optionString);
    EXPECT_EQ(reinterpret_cast<void*>(printThroughHook), list.items[0].extraInfo);
    EXPECT_STREQ("exit", list.items[1].optionString);
    EXPECT_EQ(reinterpret_cast<void*>(exitThroughHook), list.items[1].extraInfo);
    EXPECT_STREQ("abort", list.items[2].optionString);
    EXPECT_EQ(reinterpret_cast<void*>(abortThroughHook), list.items[2].extraInfo);

    // The launch now has two hooks of its own, so only exit is missing and the count is 1.
    args.vfprintf = printThroughHook;
    args.abort = abortThroughHook;
    VmOptionList some = {0, 0, nullptr};
    ASSERT_EQ(1, addCreationHooks(&args, &some));
    EXPECT_STREQ("exit", some.items[0].optionString);
}

TEST(AdapterHooks, PrintToTheGivenStreamAtAnyTime) {
    FILE* stream = tmpfile();
    ASSERT_NE(nullptr, stream);
    // The hook returns the number of characters written, as vfprintf does: "before 1\n" has 9.
    EXPECT_EQ(9, printTo(stream, "%s %d\n", "before", 1));
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 0, recordBox);
    beginVmCreation(&diagnostics);
    EXPECT_EQ(7, printTo(stream, "during\n"));
    endVmCreation();
    EXPECT_EQ(6, printTo(stream, "after\n"));
    // Goes back to the start, and C also demands a reposition or flush between writing to a stream
    // and reading from it.
    rewind(stream);
    EXPECT_EQ("before 1\nduring\nafter\n", readStream(stream));
    fclose(stream);
    EXPECT_STREQ("during\n", vmCreationOutput()) << "only what came during creation is kept";
}

// The text still reaches the stream; in addition, what comes during creation is added to the story
// for the box. "later" is printed after endVmCreation and so is missing from it.
TEST(AdapterHooks, DuringCreationWithoutStandardErrorTheTextIsCollectedToo) {
    FILE* stream = tmpfile();
    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, recordBox);
    shownBoxes.clear();
    beginVmCreation(&diagnostics);
    printTo(stream, "Unrecognized option: %s\n", "-Xfoo");
    endVmCreation();
    printTo(stream, "later\n");
    rewind(stream);
    EXPECT_EQ("Unrecognized option: -Xfoo\nlater\n", readStream(stream));
    fclose(stream);
    EXPECT_STREQ("Unrecognized option: -Xfoo\n", diagnostics.text);
    // The next creation starts from nothing.
    beginVmCreation(&diagnostics);
    endVmCreation();
    // vmCreationOutput stays readable after creation ends, until the next beginVmCreation clears
    // it.
    EXPECT_STREQ("", vmCreationOutput());
}

// Makes a box visible to EXPECT_EXIT, which compares what the child wrote to standard error.
void showBoxOnStderr(const char* caption, const char* text) {
    fprintf(stderr, "box %s: %s\n", caption, text);
}

TEST(AdapterHooksDeathTest, ExitDuringCreationShowsTheBoxThenEndsWithTheStatus) {
    // The VM's text goes to standard output, so standard error carries the box alone. It holds
    // both the earlier report and the VM's line, in that order.
    EXPECT_EXIT(
        {
            static Diagnostics diagnostics;
            startDiagnostics(&diagnostics, 1, showBoxOnStderr);
            reportDiagnostic(&diagnostics, "javai: before the VM\n");
            beginVmCreation(&diagnostics);
            printTo(stdout, "Error occurred during initialization of VM\n");
            exitThroughHook(5);
        },
        testing::ExitedWithCode(5),
        "^box Java VM could not start: javai: before the VM\n"
        "Error occurred during initialization of VM\n$");
}

TEST(AdapterHooksDeathTest, AbortDuringCreationShowsTheBoxAndReturns) {
    // The line after the hook can appear only if the hook came back. Status 1 comes from the exit
    // call in the block, not from the hook. The bar is escaped because it separates alternatives
    // in a pattern.
    EXPECT_EXIT(
        {
            static Diagnostics diagnostics;
            startDiagnostics(&diagnostics, 1, showBoxOnStderr);
            beginVmCreation(&diagnostics);
            printTo(stdout, "Initial heap size set to a larger value\n");
            abortThroughHook();
            fprintf(stderr, "| returned\n");
            exit(1);
        },
        testing::ExitedWithCode(1),
        "^box Java VM could not start: Initial heap size set to a larger value\n\\| returned\n$");
}

TEST(AdapterHooksDeathTest, AfterCreationTheHooksDoWhatTheVmWould) {
    // The warning was collected during creation, but once that has ended neither hook shows it:
    // abort returns silently and exit ends with the status it was given.
    EXPECT_EXIT(
        {
            static Diagnostics diagnostics;
            startDiagnostics(&diagnostics, 1, showBoxOnStderr);
            beginVmCreation(&diagnostics);
            printTo(stdout, "a warning\n");
            endVmCreation();
            abortThroughHook();
            fprintf(stderr, "no box\n");
            exitThroughHook(7);
        },
        testing::ExitedWithCode(7), "^no box\n$");
    // Here creation is still going on, but standard error is in use, so exit shows no box and the
    // child's output is empty.
    EXPECT_EXIT(
        {
            static Diagnostics diagnostics;
            startDiagnostics(&diagnostics, 0, showBoxOnStderr);
            beginVmCreation(&diagnostics);
            exitThroughHook(0);
        },
        testing::ExitedWithCode(0), "^$");
}

} // namespace
