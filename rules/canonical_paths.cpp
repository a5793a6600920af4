#include "rules/rules.h"

#include <stdlib.h>
#include <string.h>

static bool isSeparatorOf(char c, bool windows) {
    return c == '/' || (windows && c == '\\');
}

// The length of the part before the first name: POSIX's leading
// separators; on Windows a drive ("C:", then a separator when absolute),
// a share ("\\server\share\") or a leading separator.
static size_t rootLength(const char* path, bool windows) {
    size_t at = 0;
    if (!windows) {
        while (path[at] == '/') {
            at++;
        }
        return at;
    }
    if (isSeparatorOf(path[0], true) && isSeparatorOf(path[1], true)) {
        at = 2;
        for (int part = 0; part < 2 && path[at] != '\0'; part++) {
            while (path[at] != '\0' && !isSeparatorOf(path[at], true)) {
                at++;
            }
            at += path[at] != '\0';
        }
        return at;
    }
    if (path[0] != '\0' && path[1] == ':') {
        at = 2;
    }
    return isSeparatorOf(path[at], true) ? at + 1 : at;
}

static bool isName(const char* name, size_t length, const char* word) {
    return length == strlen(word) && memcmp(name, word, length) == 0;
}

// Paths Windows takes as written, without resolving "." and "..".
static bool isVerbatimWindowsPath(const char* path) {
    return strncmp(path, "\\\\?\\", 4) == 0 || strncmp(path, "\\\\.\\", 4) == 0;
}

struct CanonicalWalk {
    const char* path;
    bool windows;
    size_t linkFreeLength;
    char* out;
    size_t end;
    // Where the first name goes: no separator is put before it.
    size_t root;
    // Where each name kept begins in out (its separator included), and
    // whether a following ".." may take it away.
    size_t* starts;
    bool* removable;
    int depth;
};

// Takes the name of path from start for length bytes, separator the one
// that stood before it ('\0' for none).
static void takeName(CanonicalWalk* walk, size_t start, size_t length, char separator,
                     bool absolute) {
    const char* name = walk->path + start;
    if (isName(name, length, ".")) {
        return;
    }
    bool parent = isName(name, length, "..");
    if (parent && walk->depth > 0 && walk->removable[walk->depth - 1]) {
        walk->end = walk->starts[--walk->depth];
        return;
    }
    // The parent of the root is the root.
    if (parent && walk->depth == 0 && absolute) {
        return;
    }
    walk->starts[walk->depth] = walk->end;
    // Beyond the part known to hold no link, a name may be a link, and
    // its ".." is the parent of what it leads to.
    bool linkFree = walk->windows || start + length <= walk->linkFreeLength;
    walk->removable[walk->depth] = !parent && linkFree;
    walk->depth++;
    if (walk->end > walk->root && !isSeparatorOf(walk->out[walk->end - 1], walk->windows)) {
        walk->out[walk->end++] = separator != '\0' ? separator : '/';
    }
    memcpy(walk->out + walk->end, name, length);
    walk->end += length;
}

static void walkNames(CanonicalWalk* walk) {
    const char* path = walk->path;
    size_t root = rootLength(path, walk->windows);
    bool absolute = root > 0 && isSeparatorOf(path[root - 1], walk->windows);
    memcpy(walk->out, path, root);
    walk->end = walk->root = root;
    for (size_t at = root; path[at] != '\0';) {
        size_t separators = at;
        while (isSeparatorOf(path[at], walk->windows)) {
            at++;
        }
        char separator = separators < at ? path[separators] : '\0';
        if (path[at] == '\0') {
            // A trailing separator stays, after a name.
            if (walk->end > walk->root && !isSeparatorOf(walk->out[walk->end - 1], walk->windows)) {
                walk->out[walk->end++] = separator;
            }
            break;
        }
        size_t start = at;
        while (path[at] != '\0' && !isSeparatorOf(path[at], walk->windows)) {
            at++;
        }
        takeName(walk, start, at - start, separator, absolute);
    }
    if (walk->end == 0 && path[0] != '\0') {
        walk->out[walk->end++] = '.';
    }
    walk->out[walk->end] = '\0';
}

char* canonicalPathText(const char* path, enum RuntimeSystem system, size_t linkFreeLength) {
    bool windows = system == RUNTIME_SYSTEM_WINDOWS;
    if (windows && isVerbatimWindowsPath(path)) {
        return strdup(path);
    }
    size_t length = strlen(path);
    CanonicalWalk walk = {path, windows, linkFreeLength, nullptr, 0, 0, nullptr, nullptr, 0};
    // The text only shrinks, but a lone "." may stand for an empty one.
    walk.out = (char*)(malloc(length + 2));
    walk.starts = (size_t*)(malloc((length + 1) * sizeof *walk.starts));
    walk.removable = (bool*)(malloc((length + 1) * sizeof *walk.removable));
    char* result = nullptr;
    if (walk.out != nullptr && walk.starts != nullptr && walk.removable != nullptr) {
        walkNames(&walk);
        result = walk.out;
        walk.out = nullptr;
    }
    free(walk.out);
    free(walk.starts);
    free(walk.removable);
    return result;
}
