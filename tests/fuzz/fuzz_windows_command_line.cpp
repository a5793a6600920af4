// The Windows command-line splitter against a reference written from the
// C runtime's rules in another form: blanks, the program name, runs of
// backslashes before a quote, and runs of quotes counted as a whole (past
// the quote that opens a part, each pair is one literal quote, and an odd
// one left over closes the part).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "os/os.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/tracked_allocations.h"

typedef std::u16string Units;

static bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

static size_t runOf(const Units& line, size_t at, char16_t c) {
    size_t end = at;
    while (end < line.size() && line[end] == c)
        end++;
    return end - at;
}

static size_t afterProgramName(const Units& line) {
    size_t at = 0;
    if (!line.empty() && line[0] == u'"') {
        size_t close = line.find(u'"', 1);
        return close == Units::npos ? line.size() : close + 1;
    }
    while (at < line.size() && !isBlank(line[at]))
        at++;
    return at;
}

static std::vector<Units> referenceSplit(const Units& line) {
    std::vector<Units> arguments;
    size_t at = afterProgramName(line);
    for (;;) {
        while (at < line.size() && isBlank(line[at]))
            at++;
        if (at == line.size())
            return arguments;
        Units argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !isBlank(line[at]))) {
            size_t backslashes = runOf(line, at, u'\\');
            size_t quotes = runOf(line, at + backslashes, u'"');
            if (quotes == 0) {
                size_t take = backslashes > 0 ? backslashes : 1;
                argument += line.substr(at, take);
                at += take;
                continue;
            }
            argument.append(backslashes / 2, u'\\');
            at += backslashes;
            if (backslashes % 2 == 1) {
                argument += u'"';
                at++;
                continue;
            }
            size_t inside = quoted ? quotes : quotes - 1;
            argument.append(inside / 2, u'"');
            quoted = inside % 2 == 0;
            at += quotes;
        }
        arguments.push_back(argument);
    }
}

// Bytes pick the characters that matter most of the time, and any code
// unit otherwise.
static Units lineFrom(const uint8_t* data, size_t size) {
    static const char16_t common[] = {u' ', u'\t', u'"', u'\\', u'a', u'b', 0xe9, 0xd83d};
    Units line;
    for (size_t i = 0; i < size; i++) {
        if (data[i] < 0xf0) {
            line += common[data[i] % 8];
        } else if (i + 2 < size) {
            char16_t unit = (char16_t)(data[i + 1] | data[i + 2] << 8);
            if (unit != 0)
                line += unit;
            i += 2;
        }
    }
    return line;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Units line = lineFrom(data, size);
    std::vector<Units> expected = referenceSplit(line);

    int count = -1;
    uint16_t** arguments = NULL;
    startTrackingAllocations();
    int result = splitWindowsCommandLine((const uint16_t*)line.c_str(), &count, &arguments);
    stopTrackingAllocations();
    fuzzRequire(result == 0, "the split failed");
    fuzzRequire(count == (int)expected.size(), "argument count differs");
    for (int i = 0; i < count; i++)
        fuzzRequire(Units((const char16_t*)arguments[i]) == expected[(size_t)i],
                    "an argument differs");
    fuzzRequire(arguments[count] == NULL, "no null entry after the last argument");
    releaseTrackedAllocations();
    return 0;
}
