// The options file's reader and the %~dp0 replacement, for any file text
// and any of a few executable directories.
//
// Input: one byte choosing the directory (or none known), then the bytes
// of the file. Both are checked against references written from the
// rules: a byte-order mark skipped, the first NUL byte or broken UTF-8
// sequence refusing the file with its line, lines trimmed of spaces and
// tabs (and the CR of CRLF), blank and # lines skipped, "--name value"
// joined with '=', %NAME% replaced by the variable's value in one pass (an
// unset one refusing the file with its line), then %~dp0 left to right,
// the path each begins made canonical; a list of paths taking %~dp0 from
// a directory that holds the list separator refuses the file with its
// line where an entry still holds it once canonical. A line that is exactly %*NAME% gives the
// variable's words, split at white space with quoted parts kept whole, java's long options joined
// to their values, the beside switch taken out, each word then taken as
// a line's expanded text is.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "os/os.h"
#include "rules/rules.h"
#include "adapter/options_file/options_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_paths.h"

static const char* const directories[] = {
    "C:\\Program Files\\My App\\bin\\", "/opt/app/bin/", "", "%~dp0", "%~", nullptr,
};

static std::string referenceReplace(const std::string& text, const std::string& directory) {
    return referenceReplaceWord(text, "%~dp0", directory);
}

static bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

static bool isNamePart(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// Each %NAME% by its variable's value; false with *missing at the first
// unset one.
static bool referenceExpand(const std::string& text, std::string* out, std::string* missing) {
    out->clear();
    for (size_t at = 0; at < text.size();) {
        size_t end = at + 1;
        if (text[at] == '%' && end < text.size() && isNameStart(text[end])) {
            while (end < text.size() && isNamePart(text[end]))
                end++;
        }
        if (text[at] != '%' || end == at + 1 || end >= text.size() || text[end] != '%') {
            *out += text[at++];
            continue;
        }
        std::string name = text.substr(at + 1, end - at - 1);
        const char* value = getenv(name.c_str());
        if (value == nullptr) {
            *missing = name;
            return false;
        }
        *out += value;
        at = end + 1;
    }
    return true;
}

// The name of a line that is exactly %*NAME%, or "".
static std::string environmentWordsName(const std::string& line) {
    if (line.size() < 4 || line.compare(0, 2, "%*") != 0 || line.back() != '%' ||
        !isNameStart(line[2]))
        return "";
    for (size_t at = 3; at + 1 < line.size(); at++)
        if (!isNamePart(line[at]))
            return "";
    return line.substr(2, line.size() - 3);
}

static std::vector<std::string> referenceWords(const std::string& value) {
    static const std::string spaces = " \t\n\r\v\f";
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : value) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (spaces.find(c) != std::string::npos) {
            if (inWord && !word.empty())
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (!word.empty())
        words.push_back(word);
    static const char* const apart[] = {
        "--add-modules",         "--add-exports",   "--add-opens",
        "--add-reads",           "--limit-modules", "--module-path",
        "--upgrade-module-path", "--patch-module",  "--enable-native-access"};
    std::vector<std::string> joined;
    for (size_t index = 0; index < words.size(); index++) {
        bool takesValue = false;
        for (const char* name : apart)
            takesValue = takesValue || words[index] == name;
        if (takesValue && index + 1 < words.size()) {
            joined.push_back(words[index] + "=" + words[index + 1]);
            index++;
        } else {
            joined.push_back(words[index]);
        }
    }
    std::vector<std::string> kept;
    for (const std::string& option : joined)
        if (option != "-Djavalaunch.optionsbeside" &&
            option.compare(0, 27, "-Djavalaunch.optionsbeside=") != 0)
            kept.push_back(option);
    return kept;
}

// Where the first byte that is not part of a valid UTF-8 sequence stands,
// decoding each sequence to its code point; npos when all are valid.
static size_t firstInvalidUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        unsigned char lead = text[at];
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        if (length == 0 || at + length > text.size())
            return at;
        unsigned long point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t index = 1; index < length; index++) {
            unsigned char next = text[at + index];
            if ((next & 0xC0) != 0x80)
                return at;
            point = (point << 6) | (next & 0x3F);
        }
        static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return at;
        at += length;
    }
    return std::string::npos;
}

struct Expected {
    bool refused = false;
    std::string diagnostic;
    // Only the diagnostic's start is known: the entry it names follows.
    bool diagnosticStartOnly = false;
    std::vector<std::string> options;
    std::vector<int> lines;
};

static int lineOf(const std::string& text, size_t offset) {
    int line = 1;
    for (size_t index = 0; index < offset; index++)
        line += text[index] == '\n';
    return line;
}

static std::string tidy(std::string line) {
    size_t end = line.find_last_not_of(" \t\r");
    if (end == std::string::npos)
        return "";
    line = line.substr(0, end + 1);
    line = line.substr(line.find_first_not_of(" \t"));
    size_t name = line.find_first_of(" \t");
    if (line.compare(0, 2, "--") == 0 && name != std::string::npos &&
        line.substr(0, name).find('=') == std::string::npos)
        line = line.substr(0, name) + "=" + line.substr(line.find_first_not_of(" \t", name));
    return line;
}

static bool expectOption(std::string line, int lineNumber, const char* directory, Expected* result);

static Expected expect(std::string text, const char* directory) {
    Expected expected;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = text.substr(3);
    size_t nul = text.find('\0');
    size_t invalid = firstInvalidUtf8(text);
    if (nul != std::string::npos || invalid != std::string::npos) {
        expected.refused = true;
        bool nulFirst = nul <= invalid;
        expected.diagnostic = "javai: F:" + std::to_string(lineOf(text, nulFirst ? nul : invalid)) +
                              (nulFirst ? ": the options file holds a NUL byte\n"
                                        : ": the options file is not UTF-8 text\n");
        return expected;
    }
    int lineNumber = 1;
    for (size_t at = 0; at <= text.size(); lineNumber++) {
        size_t end = text.find('\n', at);
        std::string line = tidy(text.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? text.size() + 1 : end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        std::string name = environmentWordsName(line);
        std::vector<std::string> options;
        if (!name.empty()) {
            const char* value = getenv(name.c_str());
            options = value != nullptr ? referenceWords(value) : std::vector<std::string>();
        } else {
            std::string missing, expanded;
            if (!referenceExpand(line, &expanded, &missing)) {
                expected = Expected();
                expected.refused = true;
                expected.diagnostic = "javai: F:" + std::to_string(lineNumber) +
                                      ": the environment variable " + missing + " is not set\n";
                return expected;
            }
            options.push_back(expanded);
        }
        for (const std::string& option : options)
            if (!expectOption(option, lineNumber, directory, &expected))
                return expected;
    }
    return expected;
}

// Adds the option of an expanded line; false when it refuses the file.
// Whether an entry of the list holding %~dp0 still holds the separator
// once the directory is in and the path canonical.
static bool splitsAnEntry(const std::string& list, const std::string& directory) {
    size_t at = 0;
    for (;;) {
        size_t end = list.find(PLATFORM_LIST_SEPARATOR, at);
        std::string entry = list.substr(at, end == std::string::npos ? end : end - at);
        if (entry.find("%~dp0") != std::string::npos &&
            referenceReplace(entry, directory).find(PLATFORM_LIST_SEPARATOR) != std::string::npos)
            return true;
        if (end == std::string::npos)
            return false;
        at = end + 1;
    }
}

static bool expectOption(std::string line, int lineNumber, const char* directory,
                         Expected* result) {
    Expected& expected = *result;
    if (line.find("%~dp0") != std::string::npos && directory == nullptr) {
        expected = Expected();
        expected.refused = true;
        expected.diagnostic = "javai: F:" + std::to_string(lineNumber) +
                              ": the executable's directory is not known, so %~dp0 cannot be "
                              "replaced\n";
        return false;
    }
    if (line.find("%~dp0") != std::string::npos && pathListOptionLength(line.c_str()) > 0 &&
        strchr(directory, PLATFORM_LIST_SEPARATOR) != nullptr &&
        splitsAnEntry(line.substr(pathListOptionLength(line.c_str())), directory)) {
        expected = Expected();
        expected.refused = true;
        expected.diagnosticStartOnly = true;
        expected.diagnostic = "javai: F:" + std::to_string(lineNumber) + ": the entry ";
        return false;
    }
    expected.options.push_back(directory != nullptr ? referenceReplace(line, directory) : line);
    expected.lines.push_back(lineNumber);
    return true;
}

static void ignoreBox(const char*, const char*) {}

static void checkReplacement(const std::string& text, const char* directory) {
    if (directory == nullptr)
        return;
    char* replaced = replaceOwnDirectoryWord(text.c_str(), directory);
    fuzzRequire(replaced != nullptr, "replacing failed with memory to spare", text);
    fuzzRequire(replaced == referenceReplace(text, directory), "replaced differently", text);
    free(replaced);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* directory = directories[data[0] % (sizeof directories / sizeof *directories)];
    std::string text((const char*)data + 1, size - 1);
    checkReplacement(leadingText(data + 1, size - 1), directory);

    Diagnostics diagnostics;
    startDiagnostics(&diagnostics, 1, ignoreBox);
    OptionsFile file;
    int result = parseOptionsText("F", text.data(), text.size(), directory, &file, &diagnostics);
    Expected expected = expect(text, directory);
    fuzzRequire((result != 0) == expected.refused, "refused differently", text);
    std::string said = diagnostics.text;
    if (expected.diagnosticStartOnly)
        fuzzRequire(said.compare(0, expected.diagnostic.size(), expected.diagnostic) == 0 &&
                        said.find(" holds the list separator ") != std::string::npos,
                    "explained differently", text);
    else
        fuzzRequire(expected.diagnostic == said, "explained differently", text);
    fuzzRequire(file.count == (int)expected.options.size(), "a different number of options", text);
    for (int index = 0; index < file.count; index++) {
        fuzzRequire(expected.options[index] == file.options[index], "an option differs", text);
        fuzzRequire(expected.lines[index] == file.lineNumbers[index], "a line number differs",
                    text);
    }
    releaseOptionsFile(&file);
    return 0;
}
