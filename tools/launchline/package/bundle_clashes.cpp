// Where two of the files an application folder or a single file is made
// of would meet: one path for two files, or a file where others need a
// folder. Found before anything is written, so nothing is dropped.
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "rules/rules.h"
#include "tools/launchline/package/bundle_parts.h"

// A path as the target's file system sees it: letters in one case when it
// folds them, as Windows compares names (in a path that is no UTF-8 only
// the ASCII ones), and "/" before any other character, so that a folder
// sorts right before what it holds.
static std::string comparablePath(const std::string& path, int foldCase) {
    std::string folded = path;
    char* upper = foldCase ? windowsUpperCaseName(path.c_str()) : nullptr;
    if (upper != nullptr)
        folded = upper;
    free(upper);
    for (char& c : folded)
        c = c == '/' ? '\x01' : (foldCase && c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    return folded;
}

PathClash findPathClash(const std::vector<std::string>& paths, int foldCase, size_t* first,
                        size_t* second) {
    std::vector<std::pair<std::string, size_t>> sorted;
    for (size_t index = 0; index < paths.size(); index++)
        sorted.push_back({comparablePath(paths[index], foldCase), index});
    std::sort(sorted.begin(), sorted.end());
    for (size_t at = 1; at < sorted.size(); at++) {
        const std::string& before = sorted[at - 1].first;
        const std::string& next = sorted[at].first;
        if (next != before && next.compare(0, before.size() + 1, before + '\x01') != 0)
            continue;
        *first = sorted[at - 1].second;
        *second = sorted[at].second;
        return next == before ? PATH_CLASH_SAME_NAME : PATH_CLASH_FILE_FOR_FOLDER;
    }
    return PATH_CLASH_NONE;
}
