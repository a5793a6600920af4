// The references the fuzz targets check a folder word's replacement with:
// a path's canonical text on Linux, written on whole names, and the
// replacement that makes the path each word begins canonical.
#ifndef TESTS_FUZZ_REFERENCE_PATHS_H
#define TESTS_FUZZ_REFERENCE_PATHS_H

#include <string>
#include <vector>

// "." names dropped; ".." takes the name before it when that name ends
// within the first linkFree bytes (else it stays); ".." at the root goes.
inline std::string referenceCanonicalPath(const std::string& path, size_t linkFree) {
    size_t root = path.find_first_not_of('/');
    root = root == std::string::npos ? path.size() : root;
    struct Name {
        std::string text;
        bool removable;
    };
    std::vector<Name> names;
    size_t at = root;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        end = end == std::string::npos ? path.size() : end;
        std::string name = path.substr(at, end - at);
        at = path.find_first_not_of('/', end);
        at = at == std::string::npos ? path.size() : at;
        if (name.empty() || name == ".")
            continue;
        if (name == ".." && !names.empty() && names.back().removable) {
            names.pop_back();
            continue;
        }
        if (name == ".." && names.empty() && root > 0)
            continue;
        names.push_back({name, name != ".." && end <= linkFree});
    }
    std::string result = path.substr(0, root);
    for (size_t index = 0; index < names.size(); index++)
        result += (index > 0 ? "/" : "") + names[index].text;
    bool trailing = path.size() > root && path.back() == '/';
    if (trailing && !names.empty())
        result += "/";
    if (result.empty() && !path.empty())
        result = ".";
    return result;
}

// Each word replaced by folder, the path from there to the next ';', ':'
// or word made canonical with the folder taken as link-free.
inline std::string referenceReplaceWord(const std::string& text, const std::string& word,
                                        const std::string& folder) {
    std::string result;
    size_t at = 0;
    for (size_t found; (found = text.find(word, at)) != std::string::npos;) {
        result += text.substr(at, found - at);
        size_t tail = found + word.size();
        size_t end = text.find_first_of(";:", tail);
        end = end == std::string::npos ? text.size() : end;
        size_t next = text.find(word, tail);
        end = next != std::string::npos && next < end ? next : end;
        result += referenceCanonicalPath(folder + text.substr(tail, end - tail), folder.size());
        at = end;
    }
    return result + text.substr(at);
}

#endif
