// The package's own dialogs for launchline installer. wixl 0.101 writes no
// user-interface tables, so they are written here as .idt files that
// msibuild imports into the package wixl made, with the rows they need in
// wixl's tables (properties, the UI sequence, the shortcut's condition) as
// SQL. Every text of these tables is the tool's own and refers to the
// product through [ProductName]; the licence is the one text taken from
// the publisher, kept on one line so that no row of it can begin another.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "rules/rules.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/installer.h"

static int refuse(const char* why, const std::string& what) {
    fprintf(stderr, "%s: installer: %s%s%s\n", LAUNCHLINE_TOOL_NAME, why, what.empty() ? "" : ": ",
            what.c_str());
    return -1;
}

int hasInstallerDialogs(const InstallerRequest* request) {
    return request->license != nullptr || request->chooseFolder || request->chooseShortcut ||
           request->chooseMenuGroup;
}

int hasDesktopShortcut(const InstallerRequest* request) {
    return request->desktopShortcut || request->chooseShortcut;
}

// ---- The licence as RTF ----

enum RtfState { RTF_TEXT, RTF_BACKSLASH, RTF_WORD, RTF_PARAMETER };

static RtfState nextRtfState(RtfState state, char c) {
    switch (state) {
    case RTF_TEXT:
        return c == '\\' ? RTF_BACKSLASH : RTF_TEXT;
    case RTF_BACKSLASH: // a letter starts a control word, else a symbol ends here
        return isalpha((unsigned char)c) ? RTF_WORD : RTF_TEXT;
    case RTF_WORD:
        if (isalpha((unsigned char)c))
            return RTF_WORD;
        if (isdigit((unsigned char)c) || c == '-')
            return RTF_PARAMETER;
        return c == '\\' ? RTF_BACKSLASH : RTF_TEXT;
    case RTF_PARAMETER:
        if (isdigit((unsigned char)c))
            return RTF_PARAMETER;
        return c == '\\' ? RTF_BACKSLASH : RTF_TEXT;
    }
    return RTF_TEXT;
}

// RTF ignores a line end except as a control word's delimiter (a space
// keeps that) and after a backslash (\par); a tab is \tab.
static int rtfOnOneLine(const std::string& text, std::string* rtf, const char** why) {
    RtfState state = RTF_TEXT;
    for (char c : text) {
        unsigned char byte = (unsigned char)c;
        int inWord = state == RTF_WORD || state == RTF_PARAMETER;
        if (c == '\r' || c == '\n') {
            *rtf += state == RTF_BACKSLASH ? "par " : inWord ? " " : "";
            state = RTF_TEXT;
        } else if (c == '\t') {
            *rtf += state == RTF_BACKSLASH ? "tab " : inWord ? " \\tab " : "\\tab ";
            state = RTF_TEXT;
        } else if (byte >= 0x80 || byte < 0x20 || byte == 0x7f) {
            *why = "the licence is RTF, which must be 7-bit text without control characters "
                   "(other characters as \\'hh or \\uN escapes)";
            return -1;
        } else {
            *rtf += c;
            state = nextRtfState(state, c);
        }
    }
    return 0;
}

// One character of plain text as RTF: markup escaped, line ends as \par,
// and what is beyond ASCII as \uN? in UTF-16 units.
static void addRtfCharacter(long character, std::string* rtf) {
    if (character == '\\' || character == '{' || character == '}') {
        *rtf += '\\';
        *rtf += (char)character;
    } else if (character == '\n') {
        *rtf += "\\par ";
    } else if (character == '\t') {
        *rtf += "\\tab ";
    } else if (character < 0x80) {
        *rtf += (char)character;
    } else if (character < 0x10000) {
        *rtf += "\\u" + std::to_string((int)(int16_t)character) + "?";
    } else {
        long value = character - 0x10000;
        addRtfCharacter(0xd800 + (value >> 10), rtf);
        addRtfCharacter(0xdc00 + (value & 0x3ff), rtf);
    }
}

static int plainTextAsRtf(const std::string& text, std::string* rtf, const char** why) {
    *rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\fs16 ";
    const unsigned char* at = (const unsigned char*)text.c_str();
    const unsigned char* end = at + text.size();
    if (text.compare(0, 3, "\xef\xbb\xbf") == 0)
        at += 3;
    while (at < end) {
        long character = *at == '\0' ? -1 : nextUtf8Character(&at);
        if (character == '\r') { // CR LF, or CR alone, ends a line
            if (at < end && *at == '\n')
                at++;
            character = '\n';
        }
        if (character < 0 || (character < 0x20 && character != '\n' && character != '\t') ||
            character == 0x7f) {
            *why = "the licence is neither RTF nor UTF-8 text without control characters";
            return -1;
        }
        addRtfCharacter(character, rtf);
    }
    *rtf += "}";
    return 0;
}

int licenseAsRtf(const std::string& text, std::string* rtf, const char** why) {
    rtf->clear();
    if (text.compare(0, 5, "{\\rtf") == 0)
        return rtfOnOneLine(text, rtf, why);
    return plainTextAsRtf(text, rtf, why);
}

int prepareInstallerDialogs(InstallerPlan* plan) {
    const char* path = plan->request->license;
    if (path == nullptr)
        return 0;
    FileBytes file;
    if (readWholeFile(path, &file) != 0)
        return -1;
    std::string text((const char*)file.data, file.size);
    releaseFileBytes(&file);
    const char* why = "";
    if (licenseAsRtf(text, &plan->licenseRtf, &why) != 0)
        return refuse(why, path);
    return 0;
}

// ---- The tables ----

// One table as an .idt file: names, types, keys, then a row a line with
// tab-separated fields. No field holds a tab or a line end.
struct DialogTable {
    const char* name;
    const char* columns;
    const char* types;
    const char* keys;
    std::vector<std::vector<std::string>> rows;
};

struct DialogTables {
    DialogTable dialog = {"Dialog",
                          "Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\t"
                          "Control_First\tControl_Default\tControl_Cancel",
                          "s72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50",
                          "Dialog",
                          {}};
    DialogTable control = {"Control",
                           "Dialog_\tControl\tType\tX\tY\tWidth\tHeight\tAttributes\tProperty\t"
                           "Text\tControl_Next\tHelp",
                           "s72\ts50\ts20\ti2\ti2\ti2\ti2\tI4\tS72\tL0\tS50\tL50",
                           "Dialog_\tControl",
                           {}};
    DialogTable event = {"ControlEvent",
                         "Dialog_\tControl_\tEvent\tArgument\tCondition\tOrdering",
                         "s72\ts50\ts50\ts255\tS255\tI2",
                         "Dialog_\tControl_\tEvent\tArgument\tCondition",
                         {}};
    DialogTable condition = {"ControlCondition",
                             "Dialog_\tControl_\tAction\tCondition",
                             "s72\ts50\ts50\ts255",
                             "Dialog_\tControl_\tAction\tCondition",
                             {}};
    DialogTable mapping = {"EventMapping",
                           "Dialog_\tControl_\tEvent\tAttribute",
                           "s72\ts50\ts50\ts50",
                           "Dialog_\tControl_\tEvent",
                           {}};
    DialogTable style = {
        "TextStyle",
        "TextStyle\tFaceName\tSize\tColor\tStyleBits",
        "s72\ts32\ti2\tI4\tI2",
        "TextStyle",
        {{"DlgFont8", "Tahoma", "8", "", ""}, {"DlgTitle", "Tahoma", "9", "", "1"}}};
    DialogTable checkBox = {"CheckBox", "Property\tValue", "s72\tS64", "Property", {}};
};

// Control attributes: visible, enabled, sunken; a text's transparent
// background and no & prefix.
#define CONTROL_VISIBLE 1
#define CONTROL_SHOWN 3
#define CONTROL_SUNKEN 7
#define TEXT_ATTRIBUTES 196611
#define PROGRESS_ATTRIBUTES 65539
// Dialog attributes: visible and modal; visible alone is modeless.
#define DIALOG_MODAL 3
#define DIALOG_MODELESS 1

struct DialogControl {
    const char* name;
    const char* type;
    int x, y, width, height, attributes;
    const char* property;
    std::string text;
};

// A dialog of the standard size and its controls, the focusable ones
// (all but texts and lines) in tab order as listed.
static void addDialog(DialogTables* tables, const char* name, int attributes, const char* first,
                      const char* defaultControl, const char* cancel,
                      const std::vector<DialogControl>& controls) {
    tables->dialog.rows.push_back({name, "50", "50", "370", "270", std::to_string(attributes),
                                   "[ProductName] Setup", first, defaultControl, cancel});
    std::vector<size_t> focusable;
    for (size_t index = 0; index < controls.size(); index++)
        if (strcmp(controls[index].type, "Text") != 0 && strcmp(controls[index].type, "Line") != 0)
            focusable.push_back(index);
    for (size_t index = 0; index < controls.size(); index++) {
        const DialogControl& control = controls[index];
        std::string next;
        for (size_t at = 0; at < focusable.size(); at++)
            if (focusable[at] == index)
                next = controls[focusable[(at + 1) % focusable.size()]].name;
        tables->control.rows.push_back(
            {name, control.name, control.type, std::to_string(control.x), std::to_string(control.y),
             std::to_string(control.width), std::to_string(control.height),
             std::to_string(control.attributes),
             control.property != nullptr ? control.property : "", control.text, next, ""});
    }
}

static void addEvent(DialogTables* tables, const char* dialog, const char* control,
                     const char* event, const std::string& argument, const char* condition,
                     int ordering) {
    tables->event.rows.push_back(
        {dialog, control, event, argument, condition, std::to_string(ordering)});
}

static DialogControl titleText(const char* text) {
    return {"Title",
            "Text",
            15,
            10,
            340,
            20,
            TEXT_ATTRIBUTES,
            nullptr,
            std::string("{\\DlgTitle}") + text};
}

static DialogControl namedText(const char* name, const char* text, int y, int height) {
    return {name, "Text", 15, y, 340, height, TEXT_ATTRIBUTES, nullptr, text};
}

static DialogControl bodyText(const char* text, int y, int height) {
    return namedText("Body", text, y, height);
}

static DialogControl bottomLine() {
    return {"BottomLine", "Line", 0, 234, 370, 0, CONTROL_VISIBLE, nullptr, ""};
}

static DialogControl button(const char* name, int x, int attributes, const char* text) {
    return {name, "PushButton", x, 243, 56, 17, attributes, nullptr, text};
}

// A page between Welcome and Progress: Back to the one before, Next to the
// one after (Install on the last) when leave holds, Cancel to the user's
// exit.
struct Page {
    const char* name;
    const char* first;                   // the control that has the focus first
    std::vector<DialogControl> controls; // the page's own, above the buttons
    const char* leave = "1";
};

// The page's own events on Next are ordered below this one, which leaves it.
#define LEAVING_ORDER 100

static void addPages(DialogTables* tables, const std::vector<Page>& pages) {
    for (size_t index = 0; index < pages.size(); index++) {
        const Page& page = pages[index];
        int last = index + 1 == pages.size();
        std::vector<DialogControl> controls = page.controls;
        controls.push_back(bottomLine());
        controls.push_back(
            button("Back", 180, index == 0 ? CONTROL_VISIBLE : CONTROL_SHOWN, "< &Back"));
        controls.push_back(button("Next", 236, CONTROL_SHOWN, last ? "&Install" : "&Next >"));
        controls.push_back(button("Cancel", 304, CONTROL_SHOWN, "Cancel"));
        addDialog(tables, page.name, DIALOG_MODAL, page.first, "Next", "Cancel", controls);
        if (index > 0)
            addEvent(tables, page.name, "Back", "NewDialog", pages[index - 1].name, "1", 1);
        if (last)
            addEvent(tables, page.name, "Next", "EndDialog", "Return", page.leave, LEAVING_ORDER);
        else
            addEvent(tables, page.name, "Next", "NewDialog", pages[index + 1].name, page.leave,
                     LEAVING_ORDER);
        addEvent(tables, page.name, "Cancel", "EndDialog", "Exit", "1", 1);
    }
}

static Page welcomePage() {
    return {"WelcomeDlg",
            "Next",
            {titleText("Welcome to the [ProductName] Setup"),
             bodyText("This installs [ProductName] [ProductVersion] on your computer. Click Next "
                      "to continue or Cancel to leave Setup.",
                      50, 60)}};
}

static Page licensePage(DialogTables* tables, const std::string& rtf) {
    tables->checkBox.rows.push_back({"LicenseAccepted", "1"});
    tables->condition.rows.push_back({"LicenseDlg", "Next", "Disable", "LicenseAccepted <> \"1\""});
    tables->condition.rows.push_back({"LicenseDlg", "Next", "Enable", "LicenseAccepted = \"1\""});
    return {"LicenseDlg",
            "LicenseAccepted",
            {titleText("License Agreement"),
             bodyText("Please read the following license agreement carefully.", 34, 15),
             {"LicenseText", "ScrollableText", 15, 52, 340, 150, CONTROL_SUNKEN, nullptr, rtf},
             {"LicenseAccepted", "CheckBox", 15, 208, 340, 18, CONTROL_SHOWN, "LicenseAccepted",
              "I &accept the terms in the License Agreement"}}};
}

// A dialog of its own over a page (SpawnDialog), closed by its buttons.
static void addOverDialog(DialogTables* tables, const char* name, const char* first,
                          const char* defaultControl, std::vector<DialogControl> controls) {
    controls.push_back(bottomLine());
    const char* cancel = defaultControl;
    for (const DialogControl& control : controls)
        if (strcmp(control.name, "Cancel") == 0)
            cancel = "Cancel";
    addDialog(tables, name, DIALOG_MODAL, first, defaultControl, cancel, controls);
}

// Windows Installer's own browser of folders: the drive or folder above,
// the folders in it, Up and New Folder, and the path itself. OK makes it
// the target; Cancel puts INSTALLDIR back as the dialog found it.
#define FIXED_AND_REMOTE_DRIVES (CONTROL_SHOWN | 131072 | 262144)
static void addBrowseDialog(DialogTables* tables) {
    addOverDialog(
        tables, "BrowseDlg", "PathEdit", "OK",
        {titleText("Change the Installation Folder"),
         namedText("LookIn", "&Look in:", 38, 12),
         {"DirectoryCombo", "DirectoryCombo", 15, 52, 280, 80, FIXED_AND_REMOTE_DRIVES,
          "INSTALLDIR", ""},
         {"Up", "PushButton", 300, 51, 25, 19, CONTROL_SHOWN, nullptr, "Up"},
         {"NewFolder", "PushButton", 330, 51, 25, 19, CONTROL_SHOWN, nullptr, "New"},
         {"DirectoryList", "DirectoryList", 15, 76, 340, 110, CONTROL_SUNKEN, "INSTALLDIR", ""},
         namedText("FolderName", "&Folder name:", 192, 12),
         {"PathEdit", "PathEdit", 15, 206, 340, 18, CONTROL_SHOWN, "INSTALLDIR", ""},
         button("OK", 236, CONTROL_SHOWN, "OK"),
         button("Cancel", 304, CONTROL_SHOWN, "Cancel")});
    addEvent(tables, "BrowseDlg", "Up", "DirectoryListUp", "0", "1", 1);
    addEvent(tables, "BrowseDlg", "NewFolder", "DirectoryListNew", "0", "1", 1);
    addEvent(tables, "BrowseDlg", "OK", "SetTargetPath", "INSTALLDIR", "1", 1);
    addEvent(tables, "BrowseDlg", "OK", "EndDialog", "Return", "1", 2);
    addEvent(tables, "BrowseDlg", "Cancel", "Reset", "0", "1", 1);
    addEvent(tables, "BrowseDlg", "Cancel", "EndDialog", "Return", "1", 2);
}

// The folder is INSTALLDIR itself: what the page shows is what msiexec
// takes as INSTALLDIR=..., and Next makes it the target.
static Page folderPage(DialogTables* tables) {
    addBrowseDialog(tables);
    addEvent(tables, "FolderDlg", "Browse", "SpawnDialog", "BrowseDlg", "1", 1);
    addEvent(tables, "FolderDlg", "Next", "SetTargetPath", "INSTALLDIR", "1", 1);
    return {"FolderDlg",
            "Folder",
            {titleText("Installation Folder"),
             bodyText("Install [ProductName] into this folder:", 50, 15),
             {"Folder", "PathEdit", 15, 70, 280, 18, CONTROL_SHOWN, "INSTALLDIR", ""},
             {"Browse", "PushButton", 300, 70, 56, 18, CONTROL_SHOWN, nullptr, "B&rowse..."},
             namedText("Hint", "Type another folder, or click Browse to pick one.", 95, 15)}};
}

// ---- The Start-menu group ----

// MENU_GROUP names one folder under the Start menu's Programs: as a file
// name it keeps to the file-name rule, which a condition checks as far as
// it can name what the rule refuses (a control character it cannot). A
// group of "..\..\Startup" or "C:\x" would put the shortcut elsewhere.
#define MENU_GROUP "MENU_GROUP"
#define MENU_GROUP_REFUSED "MenuGroupRefused"
#define MENU_GROUP_QUOTE "MenuGroupQuote" // holds ", which no condition's text can
// A condition column holds up to 255 characters.
#define CONDITION_LENGTH 255

// The names the rule takes for devices, found by asking it: three letters
// alone or with a digit (a superscript digit, beyond the tables' plain
// text, is left to Windows, which refuses to make such a folder).
static std::vector<std::string> deviceNames() {
    std::vector<std::string> names;
    char name[5] = {};
    for (name[0] = 'A'; name[0] <= 'Z'; name[0]++)
        for (name[1] = 'A'; name[1] <= 'Z'; name[1]++)
            for (name[2] = 'A'; name[2] <= 'Z'; name[2]++)
                for (int digit = -1; digit <= 9; digit++) {
                    name[3] = digit < 0 ? '\0' : (char)('0' + digit);
                    if (!isSafeFileName(name))
                        names.push_back(name);
                }
    return names;
}

// What breaks the rule, each a term of a condition: empty, a character
// the rule refuses, a last dot or space, a device name with or without an
// extension (any name of the device's letters, spaces and a dot refused,
// where a condition cannot tell "CON  .txt" from "CON x.txt").
static std::vector<std::string> unsafeMenuGroupTerms() {
    std::vector<std::string> terms = {"NOT " MENU_GROUP, MENU_GROUP " >< " MENU_GROUP_QUOTE,
                                      MENU_GROUP " >> \".\"", MENU_GROUP " >> \" \""};
    for (const char* character : {"\\", "/", "|", ":", "*", "?", "<", ">"})
        terms.push_back(std::string(MENU_GROUP " >< \"") + character + "\"");
    for (const std::string& device : deviceNames()) {
        terms.push_back(MENU_GROUP " ~= \"" + device + "\"");
        terms.push_back(MENU_GROUP " ~<< \"" + device + ".\"");
        terms.push_back("(" MENU_GROUP " ~<< \"" + device + " \" AND " MENU_GROUP " >< \".\")");
    }
    return terms;
}

// The terms joined by OR into conditions that each fit their column: the
// group is refused when any of them holds.
static std::vector<std::string> unsafeMenuGroupConditions() {
    std::vector<std::string> conditions(1);
    for (const std::string& term : unsafeMenuGroupTerms()) {
        std::string& last = conditions.back();
        if (!last.empty() && last.size() + 4 + term.size() > CONDITION_LENGTH)
            conditions.emplace_back();
        conditions.back() += (conditions.back().empty() ? "" : " OR ") + term;
    }
    return conditions;
}

static const char menuGroupRefusal[] = "The Start menu folder is refused: " SAFE_FILE_NAME_RULE ".";

// Next first decides MenuGroupRefused anew; a refused group shows why and
// stays on the page.
static Page menuGroupPage(DialogTables* tables) {
    addEvent(tables, "MenuGroupDlg", "Next", "[" MENU_GROUP_REFUSED "]", "0", "1", 1);
    int order = 2;
    for (const std::string& condition : unsafeMenuGroupConditions())
        addEvent(tables, "MenuGroupDlg", "Next", "[" MENU_GROUP_REFUSED "]", "1", condition.c_str(),
                 order++);
    addEvent(tables, "MenuGroupDlg", "Next", "SpawnDialog", "MenuGroupRefusedDlg",
             MENU_GROUP_REFUSED " = \"1\"", order);
    addOverDialog(tables, "MenuGroupRefusedDlg", "OK", "OK",
                  {titleText("Start Menu Folder"), bodyText(menuGroupRefusal, 50, 60),
                   button("OK", 304, CONTROL_SHOWN, "OK")});
    addEvent(tables, "MenuGroupRefusedDlg", "OK", "EndDialog", "Return", "1", 1);
    Page page = {
        "MenuGroupDlg",
        "Group",
        {titleText("Start Menu Folder"),
         bodyText("The shortcut of [ProductName] goes into this folder of the Start "
                  "menu:",
                  50, 15),
         {"Group", "Edit", 15, 70, 340, 18, CONTROL_SUNKEN, MENU_GROUP, "{80}"},
         namedText("Hint", "Type another folder's name to put the shortcut there.", 95, 15)}};
    page.leave = MENU_GROUP_REFUSED " <> \"1\"";
    return page;
}

// The box starts from DESKTOP_SHORTCUT (set by SetDesktopShortcutBox) and
// Next writes it back as 1 or 0.
static Page shortcutPage(DialogTables* tables) {
    tables->checkBox.rows.push_back({"DesktopShortcutBox", "1"});
    addEvent(tables, "ShortcutDlg", "Next", "[DESKTOP_SHORTCUT]", "1", "DesktopShortcutBox", 1);
    addEvent(tables, "ShortcutDlg", "Next", "[DESKTOP_SHORTCUT]", "0", "NOT DesktopShortcutBox", 2);
    return {"ShortcutDlg",
            "DesktopShortcut",
            {titleText("Shortcuts"),
             bodyText("[ProductName] gets a shortcut in the Start menu.", 50, 15),
             {"DesktopShortcut", "CheckBox", 15, 75, 340, 18, CONTROL_SHOWN, "DesktopShortcutBox",
              "Create a shortcut on the &desktop"}}};
}

// Progress (modeless, while the installation runs) and the three ends.
static void addProgressAndEnds(DialogTables* tables) {
    addDialog(tables, "ProgressDlg", DIALOG_MODELESS, "Cancel", "Cancel", "Cancel",
              {titleText("Installing [ProductName]"),
               bodyText("Please wait while Setup installs [ProductName].", 50, 15),
               {"ActionText", "Text", 15, 80, 340, 15, TEXT_ATTRIBUTES, nullptr, ""},
               {"ProgressBar", "ProgressBar", 15, 100, 340, 12, PROGRESS_ATTRIBUTES, nullptr,
                "Progress done"},
               bottomLine(),
               button("Cancel", 304, CONTROL_SHOWN, "Cancel")});
    tables->mapping.rows.push_back({"ProgressDlg", "ActionText", "ActionText", "Text"});
    tables->mapping.rows.push_back({"ProgressDlg", "ProgressBar", "SetProgress", "Progress"});
    addEvent(tables, "ProgressDlg", "Cancel", "EndDialog", "Exit", "1", 1);
    struct End {
        const char* name;
        const char* title;
        const char* text;
    } ends[] = {
        {"ExitDlg", "Completing the [ProductName] Setup",
         "Setup has finished. Click Finish to close it."},
        {"FatalErrorDlg", "[ProductName] Setup ended early",
         "An error stopped Setup; nothing was changed. Click Finish to close it."},
        {"UserExitDlg", "[ProductName] Setup was interrupted",
         "Setup was left before it finished; nothing was changed. Click Finish to close it."},
    };
    for (const End& end : ends) {
        addDialog(tables, end.name, DIALOG_MODAL, "Finish", "Finish", "Finish",
                  {titleText(end.title), bodyText(end.text, 50, 40), bottomLine(),
                   button("Finish", 304, CONTROL_SHOWN, "&Finish")});
        addEvent(tables, end.name, "Finish", "EndDialog", "Return", "1", 1);
    }
}

static int writeTable(const DialogTable& table, const std::string& path) {
    std::string text = std::string(table.columns) + "\r\n" + table.types + "\r\n" + table.name +
                       "\t" + table.keys + "\r\n";
    for (const std::vector<std::string>& row : table.rows) {
        for (size_t index = 0; index < row.size(); index++) {
            if (row[index].find_first_of("\t\r\n") != std::string::npos)
                return refuse("a dialog's text holds a tab or a line end", row[index]);
            text += (index > 0 ? "\t" : "") + row[index];
        }
        text += "\r\n";
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return refuse("cannot write", path);
    int written = fwrite(text.data(), 1, text.size(), file) == text.size();
    if (fclose(file) != 0 || !written)
        return refuse("cannot write", path);
    return 0;
}

// The properties the dialogs set, made secure: a per-machine install
// started by a user without the rights keeps only those from its dialogs.
static int secureQuery(const InstallerRequest* request, const std::string& secure,
                       std::string* query) {
    std::string value = secure;
    if (request->chooseFolder)
        value += (value.empty() ? "" : ";") + std::string("INSTALLDIR");
    if (request->chooseShortcut)
        value += (value.empty() ? "" : ";") + std::string("DESKTOP_SHORTCUT");
    if (request->chooseMenuGroup)
        value += (value.empty() ? "" : ";") + std::string(MENU_GROUP);
    if (value.find_first_of("'\t\r\n") != std::string::npos)
        return refuse("the package's secure properties are not property names", value);
    if (secure.empty())
        *query = "INSERT INTO Property (Property, Value) VALUES ('SecureCustomProperties', '" +
                 value + "')";
    else
        *query =
            "UPDATE Property SET Value = '" + value + "' WHERE Property = 'SecureCustomProperties'";
    return 0;
}

// The choices of the pages kept beside the key-path values under
// Software\NAME and read back by AppSearch, so that a later run (an
// uninstall, an upgrade) finds the folder and the shortcut where they
// were put.
static std::vector<std::string> rememberedChoices(const InstallerPlan* plan) {
    const InstallerRequest* request = plan->request;
    struct Choice {
        int asked;
        const char* property;
        const char* name;
    } choices[] = {{request->chooseFolder, "INSTALLDIR", "InstallDir"},
                   {request->chooseShortcut, "DESKTOP_SHORTCUT", "DesktopShortcut"},
                   {request->chooseMenuGroup, MENU_GROUP, "MenuGroup"}};
    std::string root = request->perMachine ? "2" : "1";
    std::vector<std::string> queries;
    for (const Choice& choice : choices) {
        if (!choice.asked)
            continue;
        std::string signature = std::string("remembered") + choice.name;
        queries.push_back("INSERT INTO Registry (Registry, Root, `Key`, Name, Value, Component_) "
                          "VALUES ('" +
                          signature + "', " + root + ", 'Software\\[ProductName]', '" +
                          choice.name + "', '[" + choice.property + "]', 'folder0')");
        // A raw value (2), in the view of the package's own (16: 64-bit).
        queries.push_back("INSERT INTO RegLocator (Signature_, Root, `Key`, Name, Type) VALUES ('" +
                          signature + "', " + root + ", 'Software\\[ProductName]', '" +
                          choice.name + "', " + (plan->is64 ? "18" : "2") + ")");
        queries.push_back("INSERT INTO AppSearch (Property, Signature_) VALUES ('" +
                          std::string(choice.property) + "', '" + signature + "')");
    }
    if (!queries.empty())
        for (const char* sequence : {"InstallUISequence", "InstallExecuteSequence"})
            queries.push_back(std::string("INSERT INTO ") + sequence +
                              " (Action, Sequence) VALUES ('AppSearch', 50)");
    return queries;
}

// The rows of wixl's tables: the font, the shortcut's property and its
// condition, the box's start, and the dialogs in the UI sequence (the ends
// at -3, -2, -1; the pages after the costs, before ExecuteAction at 1300).
static std::vector<std::string> sequenceQueries(const InstallerPlan* plan) {
    const InstallerRequest* request = plan->request;
    std::vector<std::string> queries = {
        "INSERT INTO Property (Property, Value) VALUES ('DefaultUIFont', 'DlgFont8')",
        "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalErrorDlg', -3)",
        "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExitDlg', -2)",
        "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDlg', -1)",
        "INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('WelcomeDlg', "
        "'NOT Installed', 1230)",
        "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ProgressDlg', 1280)"};
    std::vector<std::string> remembered = rememberedChoices(plan);
    queries.insert(queries.end(), remembered.begin(), remembered.end());
    if (request->chooseShortcut) {
        std::string value = request->desktopShortcut ? "1" : "0";
        queries.push_back("INSERT INTO Property (Property, Value) VALUES ('DESKTOP_SHORTCUT', '" +
                          value + "')");
        queries.push_back("UPDATE Component SET Condition = 'DESKTOP_SHORTCUT = \"1\" OR "
                          "REMOVE~=\"ALL\"' WHERE Component = 'desktop'");
        queries.push_back("INSERT INTO CustomAction (Action, Type, Source, Target) VALUES "
                          "('SetDesktopShortcutBox', 51, 'DesktopShortcutBox', '1')");
        queries.push_back("INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES "
                          "('SetDesktopShortcutBox', 'DESKTOP_SHORTCUT = \"1\"', 1220)");
    }
    return queries;
}

// The Start-menu group: MENU_GROUP is the display name ([ProductName],
// which the build took only as a safe file name) unless the command line
// or a remembered choice gave one (AppSearch, at 50, before), checked (the terms above, each
// setting MenuGroupRefused) in both sequences, and the group's folder set from it after
// CostFinalize unless refused; the installation itself ends at a refused one.
static void addMenuGroupQueries(std::vector<std::string>* queries) {
    queries->push_back("INSERT INTO Property (Property, Value) VALUES ('" MENU_GROUP_QUOTE
                       "', '\"')");
    std::vector<std::string> actions = {"('SetMenuGroup', 51, '" MENU_GROUP "', '[ProductName]')",
                                        "('RefuseMenuGroup', 19, '', '" +
                                            formattedText(menuGroupRefusal) + "')",
                                        "('Set" MENU_GROUP_FOLDER "', 35, '" MENU_GROUP_FOLDER
                                        "', '[ProgramMenuFolder][" MENU_GROUP "]')"};
    std::vector<std::string> steps = {"('SetMenuGroup', 'NOT " MENU_GROUP "', 55)",
                                      "('Set" MENU_GROUP_FOLDER "', '" MENU_GROUP_REFUSED
                                      " <> \"1\"', 1010)"};
    int sequence = 60;
    for (const std::string& condition : unsafeMenuGroupConditions()) {
        std::string action = "CheckMenuGroup" + std::to_string(sequence - 60);
        actions.push_back("('" + action + "', 51, '" MENU_GROUP_REFUSED "', '1')");
        steps.push_back("('" + action + "', '" + condition + "', " + std::to_string(sequence++) +
                        ")");
    }
    for (const std::string& action : actions)
        queries->push_back("INSERT INTO CustomAction (Action, Type, Source, Target) VALUES " +
                           action);
    for (const char* table : {"InstallUISequence", "InstallExecuteSequence"})
        for (const std::string& step : steps)
            queries->push_back(std::string("INSERT INTO ") + table +
                               " (Action, Condition, Sequence) VALUES " + step);
    queries->push_back("INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES "
                       "('RefuseMenuGroup', '" MENU_GROUP_REFUSED " = \"1\"', " +
                       std::to_string(sequence) + ")");
}

int writeDialogTables(const InstallerPlan* plan, const std::string& folder,
                      const std::string& package, const std::string& secure,
                      std::vector<std::string>* arguments) {
    const InstallerRequest* request = plan->request;
    DialogTables tables;
    std::vector<Page> pages = {welcomePage()};
    if (request->license != nullptr)
        pages.push_back(licensePage(&tables, plan->licenseRtf));
    if (request->chooseFolder)
        pages.push_back(folderPage(&tables));
    if (request->chooseShortcut)
        pages.push_back(shortcutPage(&tables));
    if (request->chooseMenuGroup)
        pages.push_back(menuGroupPage(&tables));
    addPages(&tables, pages);
    addProgressAndEnds(&tables);
    *arguments = {"msibuild", package};
    for (const DialogTable* table :
         {&tables.dialog, &tables.control, &tables.event, &tables.condition, &tables.mapping,
          &tables.style, &tables.checkBox}) {
        std::string path = folder + "/" + table->name + ".idt";
        if (writeTable(*table, path) != 0)
            return -1;
        arguments->insert(arguments->end(), {"-i", path});
    }
    std::vector<std::string> queries = sequenceQueries(plan);
    if (request->chooseMenuGroup)
        addMenuGroupQueries(&queries);
    if (request->chooseFolder || request->chooseShortcut || request->chooseMenuGroup) {
        queries.emplace_back();
        if (secureQuery(request, secure, &queries.back()) != 0)
            return -1;
    }
    for (const std::string& query : queries)
        arguments->insert(arguments->end(), {"-q", query});
    return 0;
}
