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
#include "tools/launchline/package/single_file.h"

namespace fs = std::filesystem;

// The namespace of the derived upgrade and product codes.
static const uint8_t codeNamespace[16] = {0x6a, 0x1f, 0x3c, 0x52, 0x9e, 0x04, 0x4b, 0x7d,
                                          0xa8, 0x33, 0x0c, 0xe1, 0x57, 0x92, 0xb6, 0x2d};

#define PE_MACHINE_I386 0x014c
#define PE_MACHINE_AMD64 0x8664

static int refuse(const std::string& why, const std::string& what) {
    fprintf(stderr, "%s: installer: %s%s%s\n", LAUNCHLINE_TOOL_NAME, why.c_str(),
            what.empty() ? "" : ": ", what.c_str());
    return -1;
}

// Windows Installer keeps major.minor.build, up to 255.255.65535, and
// ignores a fourth number when it upgrades: 1.7.14.1 and 1.7.14.2 would
// install side by side.
static int checkVersion(const char* version) {
    uint16_t parts[4];
    int numbers = parseVersionNumber(version, parts) == 0 ? 1 : 0;
    for (const char* at = version; numbers > 0 && *at != '\0'; at++)
        numbers += *at == '.';
    if (numbers == 4)
        return refuse("the version has a fourth number, which Windows Installer ignores when it "
                      "upgrades (two builds differing in it would install side by side): give "
                      "1 to 3 numbers",
                      version);
    if (numbers == 0 || parts[0] > 255 || parts[1] > 255)
        return refuse("the version must be 1 to 3 numbers, the first two up to 255 and the "
                      "third up to 65535 (what Windows Installer keeps)",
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

// A content type as RFC 6838 names one: type/subtype, each a letter or
// digit and up to 126 more of these.
static int isContentType(const char* text) {
    const char* slash = strchr(text, '/');
    if (slash == nullptr)
        return 0;
    for (const char* part : {text, slash + 1}) {
        size_t length = part == text ? (size_t)(slash - text) : strlen(part);
        if (length == 0 || length > 127 || !isalnum((unsigned char)part[0]))
            return 0;
        for (size_t index = 0; index < length; index++)
            if (!isalnum((unsigned char)part[index]) && strchr("!#$&^_.+-", part[index]) == nullptr)
                return 0;
    }
    return 1;
}

static int checkAssociation(const InstallerRequest* request, int index) {
    const InstallerAssociation* association = &request->associations[index];
    if (!isExtension(association->extension))
        return refuse("an extension is a dot and up to 31 letters or digits",
                      association->extension);
    if (association->description[0] == '\0' || !isInstallerText(association->description))
        return refuse((std::string("the description of ") + association->extension +
                       " must be UTF-8 text without control characters"),
                      association->description);
    for (int earlier = 0; earlier < index; earlier++)
        if (sameExtension(request->associations[earlier].extension, association->extension))
            return refuse("an extension is associated twice", association->extension);
    if (association->contentType == nullptr)
        return 0;
    if (!isContentType(association->contentType))
        return refuse("a content type is type/subtype of letters, digits and !#$&^_.+-",
                      association->contentType);
    // The content type is the extension's own value, as its default
    // program is: taken together or not at all.
    if (!request->associateDefault)
        return refuse("a content type is the extension's own value, like its default program: "
                      "give --associate-default to take both",
                      association->extension);
    return 0;
}

static int checkAssociations(const InstallerRequest* request) {
    for (int index = 0; index < request->associationCount; index++)
        if (checkAssociation(request, index) != 0)
            return -1;
    if (request->associateDefault && request->associationCount == 0)
        return refuse("--associate-default needs an --associate", "");
    return 0;
}

// The name is bin/NAME.exe's and the installed folder's: a file name
// Windows keeps as it is (a device name would be no file), plain as bundle
// takes it (no space or %), in the tables' code page.
static int checkName(const char* name) {
    if (!isSafeFileName(name))
        return refuse(SAFE_FILE_NAME_RULE, name);
    if (strpbrk(name, " %") != nullptr || !isInstallerText(name))
        return refuse("the name must be a plain file name without spaces, in UTF-8", name);
    return 0;
}

// The display name names the shortcuts' files too: a file name Windows
// keeps, spaces allowed.
static int checkDisplayName(const char* displayName) {
    if (displayName == nullptr)
        return 0;
    if (displayName[0] == '\0' || !isInstallerText(displayName))
        return refuse("the display name must be UTF-8 text without control characters",
                      displayName);
    if (!isSafeFileName(displayName))
        return refuse("the display name names the shortcuts, so " SAFE_FILE_NAME_RULE, displayName);
    return 0;
}

static int checkLink(const char* option, const char* address) {
    if (address != nullptr && !isWebAddress(address))
        return refuse(std::string(option) + " must be an https address", address);
    return 0;
}

static int checkTexts(const InstallerRequest* request) {
    if (checkName(request->name) != 0 || checkVersion(request->version) != 0)
        return -1;
    if (request->publisher[0] == '\0' || !isInstallerText(request->publisher))
        return refuse("the publisher must be UTF-8 text without control characters",
                      request->publisher);
    if (checkDisplayName(request->displayName) != 0)
        return -1;
    if (request->description != nullptr &&
        (request->description[0] == '\0' || !isInstallerText(request->description)))
        return refuse("--description must be UTF-8 text without control characters",
                      request->description);
    if (checkLink("--help-url", request->helpUrl) != 0 ||
        checkLink("--about-url", request->aboutUrl) != 0)
        return -1;
    return checkAssociations(request);
}

// Why bin/NAME.exe is missing, as the folder shows it: a launcher of
// another name, a bundle for Linux, or no bundle at all.
static int refuseMissingLauncher(const fs::path& bin, const std::string& name) {
    std::error_code error;
    if (fs::is_regular_file(bin / name, error))
        return refuse("the folder is a bundle for Linux (bin/" + name +
                          " has no .exe): make it with a Windows launcher",
                      bin.parent_path().string());
    std::vector<std::string> launchers;
    for (const fs::directory_entry& entry : fs::directory_iterator(bin, error)) {
        std::string file = entry.path().filename().string();
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".exe") == 0)
            launchers.push_back(file.substr(0, file.size() - 4));
    }
    if (launchers.size() == 1)
        return refuse("the folder's launcher is bin/" + launchers[0] + ".exe, not bin/" + name +
                          ".exe: --name names the launcher",
                      bin.parent_path().string());
    return refuse("not a folder made by launchline bundle for Windows (no bin/" + name + ".exe)",
                  bin.parent_path().string());
}

// The Windows launcher: a PE image of x86 or x64 that holds the
// launcher's line; *is64 says which. A single file must carry files.
static int checkLauncher(const fs::path& launcher, int singleFile, int* is64) {
    std::string path = launcher.string();
    FileBytes file;
    if (readWholeFile(path.c_str(), &file) != 0)
        return -1;
    PeLayout layout;
    const char* why = "";
    unsigned char* field = nullptr;
    EmbeddedFiles embedded;
    int result = 0;
    if (readPeLayout(file.data, file.size, &layout, &why) != 0) {
        result = refuse(singleFile ? "the file is not a Windows executable"
                                   : "the launcher is not a Windows executable",
                        path + ": " + why);
    } else if (findOnlyField(path.c_str(), &file, &field) != 0) {
        result = -1;
    } else {
        uint32_t machine = little16(file.data + layout.coffHeader);
        if (machine != PE_MACHINE_I386 && machine != PE_MACHINE_AMD64)
            result = refuse("the launcher is neither for x86 nor for x64", path);
        *is64 = machine == PE_MACHINE_AMD64;
    }
    if (result == 0 && singleFile) {
        int found = readEmbeddedFiles(&file, &embedded, &why);
        if (found < 0)
            result = refuse("the single file's embedded files are damaged", path + ": " + why);
        else if (found == 0)
            result = refuse("the file is a launcher that carries no files, not a single file made "
                            "by launchline bundle --single-file",
                            path);
        else
            releaseEmbeddedFiles(&embedded);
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
            return refuse("a file name is not UTF-8 text without control characters",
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

// What is installed: the folder with bin/NAME.exe, or the single file
// NAME.exe alone.
static int findLauncher(const InstallerRequest* request, InstallerPlan* plan) {
    std::error_code error;
    fs::path given = fs::absolute(request->folder, error);
    std::string exe = std::string(request->name) + ".exe";
    if (fs::is_regular_file(given, error)) {
        if (given.filename().string() != exe)
            return refuse("the single file is named " + given.filename().string() + ", not " + exe +
                              ": --name names it",
                          request->folder);
        const char* why = whyNotPackaged(given, lookAtPackagedEntry(given));
        if (why != nullptr)
            return refuse(why, given.string());
        plan->singleFile = 1;
        plan->folder = given.parent_path().string();
        return checkLauncher(given, 1, &plan->is64);
    }
    if (!fs::is_directory(given, error))
        return refuse("no such folder or file", request->folder);
    plan->singleFile = 0;
    plan->folder = given.string();
    fs::path launcher = given / "bin" / exe;
    if (!fs::is_regular_file(launcher, error))
        return refuseMissingLauncher(given / "bin", request->name);
    return checkLauncher(launcher, 0, &plan->is64);
}

static int makePlan(const InstallerRequest* request, InstallerPlan* plan) {
    plan->request = request;
    plan->codePage = 1252;
    plan->displayName = request->displayName != nullptr ? request->displayName : request->name;
    if (findLauncher(request, plan) != 0)
        return -1;
    if (request->upgradeCode == nullptr) {
        plan->upgradeCode =
            nameBasedUuid(codeNamespace, std::string(request->name) + "\n" + request->publisher);
    } else if (takeGuid(request->upgradeCode, &plan->upgradeCode) != 0) {
        return refuse("the upgrade code must be a GUID (8-4-4-4-12 hexadecimal digits)",
                      request->upgradeCode);
    }
    // One product a version and scope: the same version built again is the
    // same product, not a second copy beside it; a per-user and a
    // per-machine package of it are two, as Windows Installer keeps them.
    // (Per user the code is what it was before scopes counted.)
    std::string scope = request->perMachine ? "\nper machine" : "";
    plan->productCode =
        nameBasedUuid(codeNamespace, plan->upgradeCode + scope + "\n" + request->version);
    if (plan->singleFile) {
        PlannedDirectory directory;
        directory.name = request->name;
        directory.parent = -1;
        directory.files.push_back(std::string(request->name) + ".exe");
        plan->directories.push_back(directory);
        return 0;
    }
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
    // Every text of the package is in the source, which holds nothing else
    // beyond ASCII; the code page changes only its comment.
    std::string why;
    plan.codePage = installerCodePage({installerSource(&plan)}, &why);
    if (plan.codePage == 0)
        return refuse(why, "");
    return buildPackage(&plan, installerSource(&plan), output);
}
