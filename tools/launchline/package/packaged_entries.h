// What bundle and installer take into what they make: each entry of an
// application's folders, a data folder or a bundled folder looked at as
// itself, never through a link, and its name held to the file-name rule.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_PACKAGED_ENTRIES_H
#define TOOLS_LAUNCHLINE_PACKAGE_PACKAGED_ENTRIES_H

#include <filesystem>
#include <string>

enum PackagedEntryKind {
    PACKAGED_FILE,
    PACKAGED_FOLDER,
    PACKAGED_LINK,
    // A device, a pipe, a socket, or what cannot be looked at.
    PACKAGED_OTHER,
};

// What path is itself: a link (a reparse point on Windows) is a link,
// whatever it leads to, or when it leads nowhere.
PackagedEntryKind lookAtPackagedEntry(const std::filesystem::path& path);

// Why the entry at path may not be packaged: its name breaks
// isSafeFileName, or it is a link (which would carry what it names on this
// machine, or point back into it). Null when it may. What is neither file
// nor folder (a pipe, a device) is each command's own to refuse: installer
// refuses it, bundle's copy fails naming it.
const char* whyNotPackaged(const std::filesystem::path& path, PackagedEntryKind kind);

struct PackagingFault {
    const char* why;
    std::string what; // the entry's path, or the folder and why it cannot be read
};

// Every entry under folder (the folder itself aside), links not followed:
// 0 when whyNotPackaged takes each; -1 with the first it refuses, or with
// the folder that cannot be read.
int checkPackagedTree(const std::filesystem::path& folder, PackagingFault* fault);

#endif
