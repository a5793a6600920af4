// Looking at what goes into a folder or a package: one entry at a time,
// as itself, with the name it will have on Windows.
#include "tools/launchline/package/packaged_entries.h"

#include "rules/rules.h"

namespace fs = std::filesystem;

PackagedEntryKind lookAtPackagedEntry(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (error)
        return PACKAGED_OTHER;
    if (fs::is_symlink(status))
        return PACKAGED_LINK;
    if (fs::is_directory(status))
        return PACKAGED_FOLDER;
    return fs::is_regular_file(status) ? PACKAGED_FILE : PACKAGED_OTHER;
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
