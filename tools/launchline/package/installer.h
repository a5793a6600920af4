// launchline installer: the request it turns a Windows application folder
// into one .msi from, the plan of the package, its WiX source and the
// texts the installer tables can carry.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_INSTALLER_H
#define TOOLS_LAUNCHLINE_PACKAGE_INSTALLER_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "rules/rules.h" // the texts' UTF-8 characters, read by the rules' reader

// One --associate: ".EXT" and the description of its file type, with
// the content type --content-type gives it (null when none).
struct InstallerAssociation {
    const char* extension;
    const char* description;
    const char* contentType;
};

// What launchline installer makes an .msi from; the texts are the command
// line's own.
struct InstallerRequest {
    const char* folder;      // made by launchline bundle with a Windows launcher,
                             // or its single file NAME.exe
    const char* name;        // bin/NAME.exe, the installed folder
    const char* version;     // 1 to 3 numbers
    const char* publisher;   // the installed-programs entry's publisher
    const char* upgradeCode; // a GUID, or null: derived from name and publisher
    int perMachine;          // else per user, needing no administrator
    int desktopShortcut;
    const InstallerAssociation* associations;
    int associationCount;
    const char* output; // the .msi
    // The product's name as users read it (the installed-programs entry,
    // the shortcuts); null: NAME. The entry's comment and links, or null.
    const char* displayName;
    const char* description;
    const char* helpUrl;
    const char* aboutUrl;
    int associateDefault; // the extensions' default program becomes this one
    // The package's own dialogs (see hasInstallerDialogs): a licence page
    // of this RTF or plain-text file, the install-folder page (with its
    // browse dialog), the desktop-shortcut choice (DESKTOP_SHORTCUT,
    // desktopShortcut's default) and the Start-menu folder of the shortcut
    // (MENU_GROUP, the display name by default).
    const char* license;
    int chooseFolder;
    int chooseShortcut;
    int chooseMenuGroup;
};

// Checks every input, writes the WiX source and has wixl make the .msi
// under a temporary name, renamed into place when complete; on refusal or
// failure (saying why) leaves no output.
int writeInstaller(const InstallerRequest* request);

// The installer's checked inputs and the folder's tree, in name order:
// directories[0] is the folder itself, installed as NAME.
struct PlannedDirectory {
    std::string name;
    int parent;           // index in the plan, -1 for the folder itself
    std::string relative; // from the folder, with a trailing /; empty for it
    std::vector<std::string> files;
};

struct InstallerPlan {
    const InstallerRequest* request;
    std::string folder;      // absolute: the folder, or the single file's folder
    int is64;                // the launcher's image is x64 (else x86)
    int singleFile;          // NAME.exe alone, installed as INSTALLDIR\NAME.exe
    std::string displayName; // the display name, or NAME
    std::string upgradeCode;
    std::string productCode;
    std::vector<PlannedDirectory> directories;
    std::string licenseRtf; // the licence page's text, on one line
    unsigned codePage;      // of the tables (see installerCodePage)
};

// The WiX source of the plan; wixl runs in the folder, so sources are
// relative to it.
std::string installerSource(const InstallerPlan* plan);
// Has wixl make the package from the source under a temporary name beside
// output, renamed into place when complete; reports wixl's own message
// when it fails, and leaves nothing then.
int buildPackage(const InstallerPlan* plan, const std::string& source, const std::string& output);

// Text for an attribute of the WiX source: XML's five characters as
// entities, and $ (which wixl's preprocessor would expand) through the
// source's Dollar variable.
std::string wixAttributeText(const std::string& text);
// Text for a formatted column of the installer tables (registry values,
// shortcut targets, launch-condition messages): [ ] { } as their escapes,
// so no property or component is referred to. (A string value's leading #,
// which would make a number of it, wixl doubles itself.)
std::string formattedText(const std::string& text);
// Whether the installer tables can carry the text: UTF-8 without control
// characters. (Which code page carries all of a package's texts is
// installerCodePage's to say.)
int isInstallerText(const char* text);

// ---- The tables' code page ----
// The one Windows code page that writes every character of the texts
// exactly: 1252 whenever it does, so such a package is made as before;
// else the first of 1250, 1251, 1253 to 1258, 874, 932, 936, 949 and 950
// that does. 0 with *why naming the characters when none does.
unsigned installerCodePage(const std::vector<std::string>& texts, std::string* why);

// The package's texts beyond ASCII as ASCII stand-ins for wixl, which
// writes Windows-1252 only: each stand-in is prefix, twelve hexadecimal
// digits and 'q', prefix being found nowhere else in the source. The
// paths of the files wixl reads (Source, SourceFile) keep their bytes.
struct InstallerStandIns {
    std::string prefix;
    std::map<std::string, std::string> runs; // stand-in -> the bytes it stands for
};
std::string withStandIns(const std::string& source, InstallerStandIns* standIns);
// text with each stand-in put back; -1 at one that is not of standIns.
int withoutStandIns(const std::string& text, const InstallerStandIns* standIns,
                    std::string* restored);
// Sets the code page of the package's summary information in the file
// (msibuild keeps the one wixl wrote, 1252); -1 with *why when the file
// is no package with one.
int setSummaryCodePage(const std::string& packagePath, unsigned codePage, const char** why);

// A name-based UUID (version 5, SHA-1) of the bytes under the namespace,
// as upper-case text in 8-4-4-4-12 groups.
std::string nameBasedUuid(const uint8_t namespaceUuid[16], const std::string& name);

// ---- The package's own dialogs ----
// wixl writes no user-interface tables; with --license, --choose-folder,
// --choose-shortcut or --choose-menu-group they are added to the package it
// made (by msibuild): Welcome, then the licence, folder, shortcut and
// Start-menu folder pages asked for, Progress, and the Exit, Fatal and
// UserExit ends. Without them the package has no dialogs, as before.

int hasInstallerDialogs(const InstallerRequest* request);
// The Start-menu group's folder of the source, under ProgramMenuFolder; a
// private property, so no command line sets it but through MENU_GROUP.
#define MENU_GROUP_FOLDER "MenuGroupFolder"
// Whether the source holds the desktop shortcut: asked for, or offered.
int hasDesktopShortcut(const InstallerRequest* request);
// Reads and checks what the dialogs take from the request (the licence)
// into the plan; refuses (saying why) before anything is written.
int prepareInstallerDialogs(InstallerPlan* plan);
// The licence as RTF on one line: RTF as it is (7-bit, its line ends
// dropped as RTF reads them), plain UTF-8 text converted, every character
// kept literally. -1 (with *why) for a text neither can be.
int licenseAsRtf(const std::string& text, std::string* rtf, const char** why);
// Writes the dialogs' tables into folder as .idt files and gives the
// msibuild arguments that add them (and their rows of the existing
// tables) to package; secure is the package's SecureCustomProperties,
// to which the properties the dialogs set are added.
int writeDialogTables(const InstallerPlan* plan, const std::string& folder,
                      const std::string& package, const std::string& secure,
                      std::vector<std::string>* arguments);

#endif
