// The WiX source launchline installer hands to wixl: one component a
// folder of the application (its files, a registry key path, and the
// folder removed on uninstall), the shortcuts, the associations, the
// upgrade rules and the installed-programs entry. Only what wixl 0.101
// carries is used: the associations are plain registry values, since its
// ProgId element has no icon and opens through the file's own key.
#include <string>

#include "tools/launchline/package/installer.h"

// An attribute: name="escaped value".
static std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + wixAttributeText(value) + "\"";
}

// An identifier of the source: prefix and index. (Built by appending: GCC
// 12 warns falsely of an overlap in "literal" + std::to_string.)
static std::string numbered(const char* prefix, size_t index) {
    std::string id = prefix;
    id += std::to_string(index);
    return id;
}

// The product's name as users read it.
static std::string shownName(const InstallerPlan* plan) {
    return plan->displayName.empty() ? std::string(plan->request->name) : plan->displayName;
}

// The launcher's image, relative to the folder wixl runs in.
static std::string launcherSource(const InstallerPlan* plan) {
    return std::string(plan->singleFile ? "" : "bin/") + plan->request->name + ".exe";
}

struct SourceContext {
    const InstallerPlan* plan;
    std::string root;     // the key-path values' registry root: HKCU or HKLM
    std::string win64;    // the components' Win64 attribute, or empty
    std::string launcher; // bin\NAME.exe as a formatted path under INSTALLDIR
    std::string text;
};

// Each component's key path: a value of its own under Software\NAME of
// the user or the machine, which uninstall removes with the component.
static void keyPathValue(SourceContext* context, const std::string& component) {
    context->text +=
        std::string("<RegistryValue") + attribute("Root", context->root) +
        attribute("Key", std::string("Software\\") + formattedText(context->plan->request->name)) +
        attribute("Name", component) + " Type=\"integer\" Value=\"1\" KeyPath=\"yes\"/>\n";
}

static void openComponent(SourceContext* context, const std::string& id) {
    context->text += "<Component Id=\"" + id + "\" Guid=\"*\"" + context->win64 + ">\n";
}

static void writeFolderComponent(SourceContext* context, int index) {
    const PlannedDirectory& directory = context->plan->directories[index];
    std::string id = numbered("folder", index);
    openComponent(context, id);
    size_t file = 0;
    for (const std::string& name : directory.files)
        context->text += std::string("<File Id=\"") + numbered("f", index) + "_" +
                         std::to_string(file++) + "\"" + attribute("Name", name) +
                         attribute("Source", directory.relative + name) + "/>\n";
    keyPathValue(context, id);
    context->text +=
        std::string("<RemoveFolder Id=\"") + numbered("remove", index) + "\" On=\"uninstall\"/>\n";
    context->text += "</Component>\n";
}

static void writeAssociations(SourceContext* context);

static void writeDirectory(SourceContext* context, int index) {
    const PlannedDirectory& directory = context->plan->directories[index];
    std::string id = index == 0 ? std::string("INSTALLDIR") : numbered("d", index);
    context->text += "<Directory Id=\"" + id + "\"" + attribute("Name", directory.name) + ">\n";
    // The folders inside first: Wine removes the folders of an uninstall in
    // the order of their components, and a folder only once it is empty.
    for (size_t child = 0; child < context->plan->directories.size(); child++)
        if (context->plan->directories[child].parent == index)
            writeDirectory(context, (int)child);
    writeFolderComponent(context, index);
    if (index == 0)
        writeAssociations(context);
    context->text += "</Directory>\n";
}

// A shortcut in folder; with a group, in the group's folder inside it,
// which its component removes on uninstall (the group's place is set at
// install time from MENU_GROUP, see the dialogs).
static void writeShortcut(SourceContext* context, const char* folder, const char* id, int inGroup) {
    context->text += std::string("<Directory Id=\"") + folder + "\">\n";
    if (inGroup)
        context->text += std::string("<Directory Id=\"" MENU_GROUP_FOLDER "\"") +
                         attribute("Name", shownName(context->plan)) + ">\n";
    openComponent(context, id);
    context->text += std::string("<Shortcut Id=\"") + id + "Link\"" +
                     attribute("Name", shownName(context->plan)) +
                     attribute("Target", context->launcher) +
                     " WorkingDirectory=\"INSTALLDIR\" Icon=\"launcher.exe\"/>\n";
    keyPathValue(context, id);
    if (inGroup)
        context->text += std::string("<RemoveFolder Id=\"") + id + "Group\" On=\"uninstall\"/>\n";
    context->text +=
        inGroup ? "</Component>\n</Directory>\n</Directory>\n" : "</Component>\n</Directory>\n";
}

static void classesValue(SourceContext* context, const std::string& key, const std::string& name,
                         const std::string& value) {
    context->text += std::string("<RegistryValue") + attribute("Root", context->root) +
                     attribute("Key", "Software\\Classes\\" + key) +
                     (name.empty() ? "" : attribute("Name", name)) + " Type=\"string\"" +
                     attribute("Value", value) + "/>\n";
}

// NAME.EXT, the program identifier, opens the file by handing it to the
// launcher as its one argument; .EXT lists it among the programs that open
// it, so a program that owns the extension keeps it. Only with
// --associate-default does .EXT's default (and its content type) name it.
static void writeAssociation(SourceContext* context, int index) {
    const InstallerRequest* request = context->plan->request;
    const InstallerAssociation* association = &request->associations[index];
    std::string extension = association->extension;
    std::string progId = formattedText(std::string(request->name) + extension);
    std::string component = numbered("association", index);
    openComponent(context, component);
    keyPathValue(context, component);
    classesValue(context, extension + "\\OpenWithProgids", progId, "");
    if (request->associateDefault) {
        classesValue(context, extension, "", progId);
        if (association->contentType != nullptr)
            classesValue(context, extension, "Content Type", association->contentType);
    }
    classesValue(context, progId, "", formattedText(association->description));
    classesValue(context, progId + "\\DefaultIcon", "", context->launcher + ",0");
    classesValue(context, progId + "\\shell\\open\\command", "",
                 "\"" + context->launcher + "\" \"%1\"");
    context->text += "</Component>\n";
}

static void writeAssociations(SourceContext* context) {
    for (int index = 0; index < context->plan->request->associationCount; index++)
        writeAssociation(context, index);
}

static void writeFeature(SourceContext* context) {
    const InstallerRequest* request = context->plan->request;
    context->text += "<Feature Id=\"Application\" Level=\"1\">\n";
    for (size_t index = 0; index < context->plan->directories.size(); index++)
        context->text += std::string("<ComponentRef Id=\"") + numbered("folder", index) + "\"/>\n";
    context->text += "<ComponentRef Id=\"startMenu\"/>\n";
    if (hasDesktopShortcut(request))
        context->text += "<ComponentRef Id=\"desktop\"/>\n";
    for (int index = 0; index < request->associationCount; index++)
        context->text +=
            std::string("<ComponentRef Id=\"") + numbered("association", index) + "\"/>\n";
    context->text += "</Feature>\n";
}

// A property of the package, when it has a value.
static void property(SourceContext* context, const char* id, const char* value) {
    if (value != nullptr)
        context->text +=
            std::string("<Property Id=\"") + id + "\"" + attribute("Value", value) + "/>\n";
}

// The installed-programs entry: its icon, comment and links; no Modify,
// since the package has nothing to choose.
static void writeProgramsEntry(SourceContext* context) {
    const InstallerRequest* request = context->plan->request;
    property(context, "ARPPRODUCTICON", "launcher.exe");
    property(context, "ARPNOMODIFY", "1");
    property(context, "ARPCOMMENTS", request->description);
    property(context, "ARPHELPLINK", request->helpUrl);
    property(context, "ARPURLINFOABOUT", request->aboutUrl);
}

static void writeProductHead(SourceContext* context) {
    const InstallerPlan* plan = context->plan;
    const InstallerRequest* request = plan->request;
    std::string shown = shownName(plan);
    context->text += std::string("<Product") + attribute("Id", plan->productCode) +
                     attribute("Name", shown) + " Language=\"1033\"" +
                     attribute("Version", request->version) +
                     attribute("Manufacturer", request->publisher) +
                     attribute("UpgradeCode", plan->upgradeCode) + ">\n";
    context->text += std::string("<Package InstallerVersion=\"500\" Compressed=\"yes\" "
                                 "InstallScope=\"") +
                     (request->perMachine ? "perMachine" : "perUser") + "\"" +
                     attribute("Description", shown) +
                     // wixl's comment names the product, in a text msibuild
                     // cannot write again in another code page.
                     (plan->codePage != 1252 ? " Comments=\"\"" : "") + "/>\n";
    context->text +=
        std::string("<MajorUpgrade") +
        attribute("DowngradeErrorMessage",
                  formattedText(std::string("A newer version of ") + shown +
                                " is installed already; uninstall it to install this one.")) +
        "/>\n";
    context->text += "<Media Id=\"1\" Cabinet=\"application.cab\" EmbedCab=\"yes\"/>\n";
    context->text += std::string("<Icon Id=\"launcher.exe\"") +
                     attribute("SourceFile", launcherSource(plan)) + "/>\n";
    writeProgramsEntry(context);
}

std::string installerSource(const InstallerPlan* plan) {
    const InstallerRequest* request = plan->request;
    SourceContext context = {plan, request->perMachine ? "HKLM" : "HKCU",
                             plan->is64 ? " Win64=\"yes\"" : "",
                             std::string("[INSTALLDIR]") + (plan->singleFile ? "" : "bin\\") +
                                 formattedText(request->name) + ".exe",
                             ""};
    context.text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
                   "<?define Dollar = \"$\" ?>\n";
    writeProductHead(&context);
    context.text += "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n";
    if (request->perMachine) {
        context.text += plan->is64 ? "<Directory Id=\"ProgramFiles64Folder\">\n"
                                   : "<Directory Id=\"ProgramFilesFolder\">\n";
        writeDirectory(&context, 0);
        context.text += "</Directory>\n";
    } else {
        context.text += "<Directory Id=\"LocalAppDataFolder\">\n"
                        "<Directory Id=\"UserPrograms\" Name=\"Programs\">\n";
        writeDirectory(&context, 0);
        context.text += "</Directory>\n</Directory>\n";
    }
    writeShortcut(&context, "ProgramMenuFolder", "startMenu", request->chooseMenuGroup);
    if (hasDesktopShortcut(request))
        writeShortcut(&context, "DesktopFolder", "desktop", 0);
    context.text += "</Directory>\n";
    writeFeature(&context);
    context.text += "</Product>\n</Wix>\n";
    return context.text;
}
