// The line's words over a whole split line: %* as a whole token replaced
// by the process's arguments, taken as they are, and %~dp0 anywhere in the
// line's own tokens replaced by the directory, the path each begins made
// canonical, against plain string work;
// a line without words stays as it was split. The input is the line, then
// after NUL bytes the directory and the arguments.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "tests/support/os_stand_in.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_paths.h"
#include "tests/fuzz/tracked_allocations.h"

static std::vector<std::string> fieldsOf(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += (char)data[i];
    }
    return fields;
}

static std::vector<std::string> splitAtSpaces(const std::string& line) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : line + " ") {
        if (c != ' ') {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
    }
    return tokens;
}

static void ignoreBox(const char*, const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields = fieldsOf(data, size);
    std::string line = fields[0];
    bool hasDirectory = fields.size() > 1 && !fields[1].empty();
    std::string directory = hasDirectory ? fields[1] : "";
    std::vector<std::string> process(fields.size() > 2 ? fields.begin() + 2 : fields.end(),
                                     fields.end());

    std::vector<std::string> expected;
    bool usesWords = false, namesDirectory = false;
    for (const std::string& token : splitAtSpaces(line)) {
        if (token == "%*") {
            usesWords = true;
            expected.insert(expected.end(), process.begin(), process.end());
        } else {
            namesDirectory = namesDirectory || token.find("%~dp0") != std::string::npos;
            expected.push_back(referenceReplaceWord(token, "%~dp0", directory));
        }
    }
    usesWords = usesWords || namesDirectory;
    bool fails = namesDirectory && !hasDirectory;

    std::vector<char*> texts;
    for (std::string& argument : process)
        texts.push_back(argument.data());
    texts.push_back(NULL);
    ProcessArguments arguments = {(int)process.size(), texts.data(), NULL};
    hostSetMessageBoxHook(ignoreBox);
    startTrackingAllocations();
    ArgumentVector vector = {};
    splitCommandLine(line.c_str(), &vector.count, &vector.entries);
    char** split = vector.entries;
    int result = expandLaunchWords(&vector, &arguments, hasDirectory ? directory.c_str() : NULL);
    stopTrackingAllocations();
    hostSetMessageBoxHook(NULL);

    fuzzRequire(result == (fails ? -1 : 0), "result differs", line);
    if (result == 0) {
        fuzzRequire((vector.entries == split) == !usesWords, "a line changed without words", line);
        fuzzRequire(vector.count == (int)expected.size(), "token count differs", line);
        for (int i = 0; i < vector.count; i++)
            fuzzRequire(expected[(size_t)i] == vector.entries[i], "a token differs", line);
        fuzzRequire(vector.entries[vector.count] == NULL, "no null entry", line);
        fuzzRequire(vector.wideEntries == NULL, "UTF-16 forms without any given", line);
    }
    releaseTrackedAllocations();
    return 0;
}
