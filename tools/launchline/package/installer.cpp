// launchline installer: from a folder made by launchline bundle to one
// .msi that installs it per user (or per machine), with a Start-menu
// shortcut, file associations, an installed-programs entry, upgrades of
// earlier versions and a clean uninstall. Every input is checked here; the
// WiX source is written from the checked plan and wixl makes the package.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/rules.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/package/installer.h"
#include "tools/launchline/package/packaged_entries.h"

namespace fs = std::filesystem;

// The namespace of the derived upgrade and product codes.
static const uint8_t codeNamespace[16] = {0x6a, 0x1f, 0x3c, 0x52, 0x9e, 0x04, 0x4b, 0x7d,
                                          0xa8, 0x33, 0x0c, 0xe1, 0x57, 0x92, 0xb6, 0x2d};

#define PE_MACHINE_I386 0x014c
#define PE_MACHINE_AMD64 0x8664

static int refuse(const char* why, const std::string& what) {
    fprintf(stderr, "%s: installer: %s%s%s\n", LAUNCHLINE_TOOL_NAME, why, what.empty() ? "" : ": ",
            what.c_str());
    return -1;
}

// MSI keeps major.minor.build (each up to 255, 255, 65535); a fourth
// number is allowed and ignored by upgrades, like the build's limit.
static int checkVersion(const char* version) {
    uint16_t parts[4];
    if (parseVersionNumber(version, parts) != 0 || parts[0] > 255 || parts[1] > 255)
        return refuse("the version must be 1 to 4 numbers, the first two up to 255 and the "
                      "others up to 65535",
                      version);
    return 0;
}

static int isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A GUID as 8-4-4-4-12 hexadecimal digits, braces allowed; upper case.
static int takeGuid(const char* text, std::string* guid) {
    std::string digits = text;
    if (digits.size() == 38 && digits.front() == '{' && digits.back() == '}')
        digits = digits.substr(1, 36);
    if (digits.size() != 36)
        return -1;
    for (size_t index = 0; index < digits.size(); index++) {
        int dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? digits[index] != '-' : !isHex(digits[index]))
            return -1;
        digits[index] = (char)toupper((unsigned char)digits[index]);
    }
    *guid = digits;
    return 0;
}

// "." and letters or digits: what a registry key of its own can be named.
static int isExtension(const char* text) {
    if (text[0] != '.' || text[1] == '\0' || strlen(text) > 32)
        return 0;
    for (const char* at = text + 1; *at != '\0'; at++)
        if (!isalnum((unsigned char)*at))
            return 0;
    return 1;
}

// Extensions are ASCII letters and digits, and Windows ignores their case.
static int sameExtension(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
    return *a == *b;
}

static int checkAssociations(const InstallerRequest* request) {
    for (int index = 0; index < request->associationCount; index++) {
        const InstallerAssociation* association = &request->associations[index];
        if (!isExtension(association->extension))
            return refuse("an extension is a dot and up to 31 letters or digits",
                          association->extension);
        if (association->description[0] == '\0' || !isInstallerText(association->description))
            return refuse("the description must be text of the Windows-1252 code page, without "
                          "control characters",
                          association->description);
        for (int earlier = 0; earlier < index; earlier++)
            if (sameExtension(request->associations[earlier].extension, association->extension))
                return refuse("an extension is associated twice", association->extension);
    }
    return 0;
}

// The name is bin/NAME.exe's and the installed folder's: a file name
// Windows keeps as it is (a device name would be no file), plain as bundle
// takes it (no space or %), in the tables' code page.
static int checkName(const char* name) {
    if (!isSafeFileName(name))
        return refuse(SAFE_FILE_NAME_RULE, name);
    if (strpbrk(name, " %") != nullptr || !isInstallerText(name))
        return refuse("the name must be a plain file name without spaces, in the Windows-1252 "
                      "code page",
                      name);
    return 0;
}

static int checkTexts(const InstallerRequest* request) {
    if (checkName(request->name) != 0 || checkVersion(request->version) != 0)
        return -1;
    if (request->publisher[0] == '\0' || !isInstallerText(request->publisher))
        return refuse("the publisher must be text of the Windows-1252 code page, without control "
                      "characters",
                      request->publisher);
    return checkAssociations(request);
}

// The folder's Windows launcher: bin/NAME.exe, a PE image of x86 or x64
// that holds the launcher's line; *is64 says which.
static int checkLauncher(const fs::path& launcher, int* is64) {
    std::string path = launcher.string();
    std::error_code error;
    if (!fs::is_regular_file(launcher, error))
        return refuse("not a folder made by launchline bundle for Windows (no launcher)", path);
    FileBytes file;
    if (readWholeFile(path.c_str(), &file) != 0)
        return -1;
    PeLayout layout;
    const char* why = "";
    unsigned char* field = nullptr;
    int result = 0;
    if (readPeLayout(file.data, file.size, &layout, &why) != 0) {
        result = refuse("the launcher is not a Windows executable", path + ": " + why);
    } else if (findOnlyField(path.c_str(), &file, &field) != 0) {
        result = -1;
    } else {
        uint32_t machine = little16(file.data + layout.coffHeader);
        if (machine != PE_MACHINE_I386 && machine != PE_MACHINE_AMD64)
            result = refuse("the launcher is neither for x86 nor for x64", path);
        *is64 = machine == PE_MACHINE_AMD64;
    }
    releaseFileBytes(&file);
    return result;
}

static int addDirectory(InstallerPlan* plan, const fs::path& path, const std::string& name,
                        int parent);

// Files and folders in name order, so the same folder gives the same source.
static int addEntries(InstallerPlan* plan, const fs::path& path, int directory) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        entries.push_back(entry);
    if (error)
        return refuse("cannot list", path.string() + ": " + error.message());
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        PackagedEntryKind kind = lookAtPackagedEntry(entry.path());
        const char* why = whyNotPackaged(entry.path(), kind);
        if (why != nullptr)
            return refuse(why, entry.path().string());
        if (!isInstallerText(name.c_str()))
            return refuse("a file name is not text of the Windows-1252 code page",
                          entry.path().string());
        if (kind == PACKAGED_FOLDER) {
            if (addDirectory(plan, entry.path(), name, directory) != 0)
                return -1;
        } else if (kind == PACKAGED_FILE) {
            plan->directories[directory].files.push_back(name);
        } else {
            return refuse("the folder holds something other than files and folders",
                          entry.path().string());
        }
    }
    return 0;
}

static int addDirectory(InstallerPlan* plan, const fs::path& path, const std::string& name,
                        int parent) {
    PlannedDirectory directory;
    directory.name = name;
    directory.parent = parent;
    directory.relative = parent < 0 ? "" : plan->directories[parent].relative + name + "/";
    plan->directories.push_back(directory);
    return addEntries(plan, path, (int)plan->directories.size() - 1);
}

static int makePlan(const InstallerRequest* request, InstallerPlan* plan) {
    std::error_code error;
    if (!fs::is_directory(request->folder, error))
        return refuse("no such folder", request->folder);
    plan->request = request;
    plan->folder = fs::absolute(request->folder, error).string();
    if (checkLauncher(fs::path(plan->folder) / "bin" / (std::string(request->name) + ".exe"),
                      &plan->is64) != 0)
        return -1;
    if (request->upgradeCode == nullptr) {
        plan->upgradeCode =
            nameBasedUuid(codeNamespace, std::string(request->name) + "\n" + request->publisher);
    } else if (takeGuid(request->upgradeCode, &plan->upgradeCode) != 0) {
        return refuse("the upgrade code must be a GUID (8-4-4-4-12 hexadecimal digits)",
                      request->upgradeCode);
    }
    // One product a version: the same version built again is the same
    // product, not a second copy beside it.
    plan->productCode = nameBasedUuid(codeNamespace, plan->upgradeCode + "\n" + request->version);
    return addDirectory(plan, plan->folder, request->name, -1);
}

int writeInstaller(const InstallerRequest* request) {
    if (checkTexts(request) != 0)
        return -1;
    InstallerPlan plan;
    if (makePlan(request, &plan) != 0 || prepareInstallerDialogs(&plan) != 0)
        return -1;
    std::string output = request->output;
    std::error_code error;
    fs::path parent = fs::absolute(output, error).parent_path();
    if (!fs::is_directory(parent, error))
        return refuse("the folder of the output does not exist", parent.string());
    if (fs::is_directory(output, error))
        return refuse("the output is a folder", output);
    return buildPackage(&plan, installerSource(&plan), output);
}
