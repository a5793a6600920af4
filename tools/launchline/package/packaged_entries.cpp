// Looking at what goes into a folder or a package: one entry at a time,
// as itself, with the name it will have on Windows.
#include "tools/launchline/package/packaged_entries.h"

#include "os/os.h"
#include "rules/rules.h"

namespace fs = std::filesystem;

// os/ sees a Windows reparse point (a junction, a link) as itself.
PackagedEntryKind lookAtPackagedEntry(const fs::path& path) {
    std::u8string bytes = path.u8string();
    std::string utf8(bytes.begin(), bytes.end());
    FileStatus entry, reached;
    if (statEntry(utf8.c_str(), &entry) != 0)
        return PACKAGED_OTHER;
    if (entry.isRegular)
        return PACKAGED_FILE;
    if (entry.isDirectory)
        return PACKAGED_FOLDER;
    // Neither as itself: a link, unless it is neither as reached too (a
    // pipe, a device). A link that leads nowhere is a link all the same.
    if (statPath(utf8.c_str(), &reached) != 0 || reached.isRegular || reached.isDirectory)
        return PACKAGED_LINK;
    return PACKAGED_OTHER;
}

const char* whyNotPackaged(const fs::path& path, PackagedEntryKind kind) {
    if (!isSafeFileName(path.filename().string().c_str()))
        return SAFE_FILE_NAME_RULE;
    if (kind == PACKAGED_LINK)
        return "the folder holds a symbolic link";
    return nullptr;
}

int checkPackagedTree(const fs::path& folder, PackagingFault* fault) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    for (fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const char* why = whyNotPackaged(walk->path(), lookAtPackagedEntry(walk->path()));
        if (why != nullptr) {
            *fault = {why, walk->path().string()};
            return -1;
        }
    }
    if (error) {
        *fault = {"cannot read", folder.string() + ": " + error.message()};
        return -1;
    }
    return 0;
}
