// Checks on the built Windows artifacts, read from the files themselves:
// the launcher executables (PE32 for i386 / PE32+ for x86-64, GUI
// subsystem, only the system DLLs imported, the embedded 2048-byte field in
// initialized writable data holding the shipped text), and the recording
// runtime DLLs (plain export names; on 32-bit the stdcall convention of the
// JNI entry points and function tables, in the symbols, the code and the
// launcher's calls).
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/other_builds.h"
#include "tests/wine/pe_file.h"
#include "tests/wine/pe_resources.h"
#include "tests/wine/wine_support.h"

namespace {

// The field's shipped content, exactly.
const std::string shippedText =
    "-cp c:vornsource.jar -cp d:vornsource.jar  -cp e:vornsource.jar -cp f:vornsource.jar "
    "-cp z:vornsource.jar -cp dontrunthis.zip TrivialApplication ";

// Names stand in upper case because lookups pass through upper() first. MSVCRT.DLL is accepted
// here but not demanded of the launcher, which must import the other three.
const std::set<std::string> systemDlls = {"KERNEL32.DLL", "USER32.DLL", "ADVAPI32.DLL",
                                          "MSVCRT.DLL"};

// Import tables may spell a DLL name in either case, so names are folded before they are compared.
// The cast to unsigned char matters: toupper is undefined for a negative char other than EOF.
std::string upper(std::string text) {
    for (char& c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

// One Windows build with the header values its files must carry. Launcher tests take a Target as
// their parameter, while RecordingRuntimeDll loops over the array itself.
struct Target {
    // Becomes the last part of the parameterized test's name, so it may hold only letters, digits
    // and underscores.
    const char* name;
    std::string directory;
    uint16_t machine;
    uint16_t magic;
};

const Target targets[] = {
    {"win32", ARTIFACTS_WIN32_BUILD, pe::MACHINE_I386, pe::MAGIC_PE32},
    {"win64", ARTIFACTS_WIN64_BUILD, pe::MACHINE_AMD64, pe::MAGIC_PE32_PLUS},
};

// Reads and parses one file. Failures are not reported here but left in image.error, so each
// caller asserts that it is empty before using any other member. When bytes is given it receives
// the raw contents, which the field and resource checks need beside the parsed headers.
pe::Image readImage(const std::string& path, std::string* bytes = nullptr) {
    bool exists = false;
    std::string contents = readFile(path, &exists);
    if (bytes != nullptr)
        *bytes = contents;
    pe::Image image;
    // A missing file gets its own message, with the command that builds it, instead of a parse
    // error on empty contents.
    if (!exists) {
        image.error = "missing " + path + " (build the Windows presets first: make windows)";
        return image;
    }
    image = pe::read(contents);
    // The parser sees only bytes, so the path is added here to tell which file a failed assertion
    // means.
    if (!image.error.empty())
        image.error = path + ": " + image.error;
    return image;
}

// Runs each of its tests once per entry of targets. The tests share no parsed image: each reads
// its file anew.
class Launcher : public ::testing::TestWithParam<Target> {
  protected:
    void SetUp() override {
        NEED_BUILT_FILE(GetParam().directory + "/launcher/launcher.exe", "make windows");
    }
};

TEST_P(Launcher, IsAGuiProgramOfItsWidth) {
    pe::Image image = readImage(GetParam().directory + "/launcher/launcher.exe");
    ASSERT_EQ(image.error, "");
    EXPECT_TRUE(image.isImage);
    EXPECT_EQ(image.machine, GetParam().machine);
    EXPECT_EQ(image.magic, GetParam().magic);
    EXPECT_EQ(image.subsystem, pe::SUBSYSTEM_WINDOWS_GUI) << "no console window of its own";
    // Bits of the COFF header's characteristics field: 0x0002 marks a file that can be run, 0x2000
    // a DLL. The runtime DLL test expects the second bit set.
    EXPECT_TRUE(image.characteristics & 0x0002) << "an executable image";
    EXPECT_FALSE(image.characteristics & 0x2000) << "not a DLL";
}

TEST_P(Launcher, ImportsOnlyTheSystemDlls) {
    pe::Image image = readImage(GetParam().directory + "/launcher/launcher.exe");
    ASSERT_EQ(image.error, "");
    std::set<std::string> dlls;
    // The set works on folded names, so entries differing only in case count as one DLL.
    for (const auto& [dll, functions] : image.imports)
        dlls.insert(upper(dll));
    // The two loops check opposite directions: nothing outside systemDlls is imported, and the
    // three named DLLs really are. An extra DLL fails the first, a lost one the second.
    for (const std::string& dll : dlls)
        EXPECT_TRUE(systemDlls.count(dll)) << "imports " << dll;
    for (const char* needed : {"KERNEL32.DLL", "USER32.DLL", "ADVAPI32.DLL"})
        EXPECT_TRUE(dlls.count(needed)) << "does not import " << needed;

    // The Win32 functions the launcher calls, plus the DLL search measure;
    // the process's arguments for %* come as UTF-16 and are split by the
    // launcher itself, so nothing of SHELL32 is needed.
    std::map<std::string, std::set<std::string>> byDll;
    // Functions are merged under the folded DLL name, so the lookups below work whatever case the
    // linker wrote. For an absent DLL, operator[] yields an empty set and each lookup fails as an
    // ordinary expectation.
    for (const auto& [dll, functions] : image.imports)
        byDll[upper(dll)].insert(functions.begin(), functions.end());
    for (const char* function :
         {"GetModuleFileNameW", "LoadLibraryExW", "GetProcAddress", "FreeLibrary",
          "SetDllDirectoryA", "GetCommandLineW", "WideCharToMultiByte"})
        EXPECT_TRUE(byDll["KERNEL32.DLL"].count(function)) << function;
    EXPECT_TRUE(byDll["USER32.DLL"].count("MessageBoxA"));
    for (const char* function : {"RegOpenKeyExA", "RegQueryValueExA", "RegCloseKey"})
        EXPECT_TRUE(byDll["ADVAPI32.DLL"].count(function)) << function;
}

TEST_P(Launcher, EmbeddedFieldHoldsTheShippedText) {
    std::string bytes;
    pe::Image image = readImage(GetParam().directory + "/launcher/launcher.exe", &bytes);
    ASSERT_EQ(image.error, "");
    // A file offset, not an address in memory. A negative value means no usable field, and the
    // test must stop there because the offset is later cast to an unsigned type.
    long field = wine::findEmbeddedField(bytes);
    ASSERT_GE(field, 0) << "the marker <<launch-line>> stands exactly once before the field";
    std::string text;
    bool zeroPadded = false;
    ASSERT_EQ(wine::embeddedText(bytes, &text, &zeroPadded), 0) << "no embedded command line field";
    EXPECT_EQ(text, shippedText);
    // Guards the expected literal itself against an edit: the five jar entries take 106
    // characters, counting the double space after the second, the zip entry 20, and the class name
    // with its trailing space 19, together 145.
    EXPECT_EQ(shippedText.size(), 145u);
    EXPECT_TRUE(zeroPadded) << "every byte after the terminator is zero";

    // The whole field lies in one section of initialized, writable data.
    const pe::Section* first = image.sectionAtOffset((uint64_t)field);
    // The last byte is at field + size - 1: a 2048-byte field at offset 1000 ends at 3047. Without
    // the - 1 a field that exactly fills its section would seem to cross into the next.
    const pe::Section* last = image.sectionAtOffset((uint64_t)field + wine::embeddedFieldSize - 1);
    // Must be an assertion, since first is dereferenced below. A null last needs no check of its
    // own: it differs from first and fails the next comparison.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, last) << "the field crosses a section end";
    EXPECT_TRUE(first->characteristics & pe::SCN_CNT_INITIALIZED_DATA) << first->name;
    EXPECT_TRUE(first->characteristics & pe::SCN_MEM_WRITE) << first->name;
    EXPECT_FALSE(first->characteristics & (pe::SCN_MEM_EXECUTE | pe::SCN_CNT_CODE)) << first->name;
}

// Also covers the Launcher tests defined further down, because the parameterized tests are
// expanded when GoogleTest is initialized, not at this point.
INSTANTIATE_TEST_SUITE_P(Windows, Launcher, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             // Gives names such as Windows/Launcher.ImportsOnlyTheSystemDlls/win32
                             // in place of a bare index.
                             return std::string(info.param.name);
                         });

// ---- The console launcher, and the manifest both launchers carry.

TEST_P(Launcher, ConsoleVariantIsAConsoleProgramWithTheSameImportsAndField) {
    std::string bytes;
    pe::Image image = readImage(GetParam().directory + "/launcher/launcher-console.exe", &bytes);
    ASSERT_EQ(image.error, "");
    EXPECT_TRUE(image.isImage);
    EXPECT_EQ(image.machine, GetParam().machine);
    EXPECT_EQ(image.magic, GetParam().magic);
    EXPECT_EQ(image.subsystem, pe::SUBSYSTEM_WINDOWS_CUI);
    EXPECT_FALSE(image.characteristics & 0x2000) << "not a DLL";
    // The GUI launcher of the same build is the reference: the import tables are compared whole,
    // so a function that only one of the two uses fails the test.
    pe::Image gui = readImage(GetParam().directory + "/launcher/launcher.exe");
    ASSERT_EQ(gui.error, "");
    EXPECT_EQ(image.imports, gui.imports) << "the same code, so the same system functions";
    std::string text;
    ASSERT_EQ(wine::embeddedText(bytes, &text), 0) << "no embedded command line field";
    EXPECT_EQ(text, shippedText);
}

// What the manifest must say, each for a reason a user would notice.
const char* const manifestEntries[] = {
    // No elevation guessed from words such as "setup" in the file name.
    R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
    // The system reports its real version to Windows 7, 8, 8.1 and 10/11.
    R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)",
    R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)",
    R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)",
    R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
    // Per-monitor DPI awareness: the older and the newer setting.
    R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
    R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>)",
    R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
    R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
    R"(publicKeyToken="6595b64144ccf1df")",
};

TEST(LauncherManifest, SourceSaysWhatALauncherNeeds) {
    std::string manifest = readFile(ARTIFACTS_MANIFEST);
    ASSERT_FALSE(manifest.empty()) << ARTIFACTS_MANIFEST;
    // rfind with position 0 can match only at the very start, so this is a prefix test. A byte
    // order mark would push the declaration to offset 3 and give npos.
    EXPECT_EQ(manifest.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0),
              0u)
        << "an XML declaration first, with no byte order mark";
    // Entries are searched as literal text, not parsed as XML: other spacing, quoting or attribute
    // order in the manifest fails even when the meaning is the same.
    for (const char* entry : manifestEntries)
        EXPECT_NE(manifest.find(entry), std::string::npos) << "missing: " << entry;
    for (const char* settings : {"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                 "http://schemas.microsoft.com/SMI/2016/WindowsSettings"})
        EXPECT_NE(manifest.find(settings), std::string::npos) << settings;
}

// Ties the built files to the source: the test above checks what the manifest says, this one that
// both executables embed those very bytes.
TEST_P(Launcher, BothLaunchersCarryTheManifestAsResourceOne) {
    std::string manifest = readFile(ARTIFACTS_MANIFEST);
    ASSERT_FALSE(manifest.empty()) << ARTIFACTS_MANIFEST;
    for (const char* name : {"launcher.exe", "launcher-console.exe"}) {
        std::string bytes;
        pe::Image image = readImage(GetParam().directory + "/launcher/" + name, &bytes);
        ASSERT_EQ(image.error, "");
        std::vector<pe::Resource> resources;
        ASSERT_EQ(pe::readResources(bytes, image, &resources), "") << name;
        // Holds pointers into resources, so that vector must not grow or go away while they are in
        // use.
        std::vector<const pe::Resource*> manifests;
        for (const pe::Resource& resource : resources)
            if (resource.type == pe::RESOURCE_MANIFEST)
                manifests.push_back(&resource);
        // Resource 1 is the one the loader reads when it creates the process.
        ASSERT_EQ(manifests.size(), 1u) << name;
        EXPECT_EQ(manifests[0]->id, 1u) << name;
        // A byte-for-byte comparison, so a manifest changed without rebuilding the launchers fails
        // here, as does a mere change of line ends.
        EXPECT_EQ(manifests[0]->data, manifest) << name << ": not the manifest of the source";
    }
}

// One build of the recording runtime DLL: the suffix goes between the base name and ".dll", and
// exports is the complete set of names it may export.
struct Variant {
    const char* suffix;
    std::set<std::string> exports;
};

// Each suffixed variant leaves out one group of entry points: both Opt_ functions, the default
// arguments, or the creation call. Launch_ExceptionBox stays in all of them.
const Variant variants[] = {
    {"",
     {"JNI_CreateJavaVM", "JNI_GetDefaultJavaVMInitArgs", "Opt_InitHeapOptions",
      "Opt_SetHeapOptions", "Launch_ExceptionBox"}},
    {"_noheap", {"JNI_CreateJavaVM", "JNI_GetDefaultJavaVMInitArgs", "Launch_ExceptionBox"}},
    {"_nodefaults",
     {"JNI_CreateJavaVM", "Opt_InitHeapOptions", "Opt_SetHeapOptions", "Launch_ExceptionBox"}},
    {"_nocreate",
     {"JNI_GetDefaultJavaVMInitArgs", "Opt_InitHeapOptions", "Opt_SetHeapOptions",
      "Launch_ExceptionBox"}},
};

TEST(RecordingRuntimeDll, ExportsThePlainNames) {
    // The launcher stands for the whole build of its target. A single missing DLL shows up later,
    // through the error from readImage.
    for (const Target& target : targets)
        NEED_BUILT_FILE(target.directory + "/launcher/launcher.exe", "make windows");
    for (const Target& target : targets) {
        for (const Variant& variant : variants) {
            std::string path = target.directory +
                               "/tests/standins/recording_runtime/recording_runtime" +
                               variant.suffix + ".dll";
            pe::Image image = readImage(path);
            ASSERT_EQ(image.error, "");
            EXPECT_EQ(image.machine, target.machine) << path;
            EXPECT_TRUE(image.characteristics & 0x2000) << path << " is a DLL";
            std::set<std::string> names;
            for (const auto& [name, rva] : image.exports)
                names.insert(name);
            // Compared as whole sets, so an extra export fails just as a missing one does,
            // including a decorated duplicate such as JNI_CreateJavaVM@12.
            EXPECT_EQ(names, variant.exports) << path;
            for (const auto& [dll, functions] : image.imports)
                EXPECT_TRUE(systemDlls.count(upper(dll))) << path << " imports " << dll;
        }
    }
}

// ---- 32-bit: the JNI calling convention (stdcall).

const std::string win32 = ARTIFACTS_WIN32_BUILD;
// The object file is examined besides the DLL because its symbols show how each function was
// compiled, before the linker chose the export names.
const std::string runtimeObject =
    win32 +
    "/tests/standins/recording_runtime/CMakeFiles/recording_runtime.dir/recording_runtime.cpp.obj";
const std::string bridgeObject = win32 + "/bridge/CMakeFiles/bridge.dir/runtime.cpp.obj";
const std::string runtimeDll = win32 + "/tests/standins/recording_runtime/recording_runtime.dll";

// stdcall decorates a C name as _name@bytes, bytes being what the callee
// pops: the pointer arguments.
const std::map<std::string, int> entryArgumentBytes = {
    {"JNI_CreateJavaVM", 12},
    {"JNI_GetDefaultJavaVMInitArgs", 4},
    {"Opt_InitHeapOptions", 4},
    {"Opt_SetHeapOptions", 4},
};

// Finds a symbol defined in this image. In COFF, section numbers start at 1; zero marks an
// undefined reference and negative values are special entries, so neither counts. The pointer
// refers into image.symbols and is valid only while the image lives; null means no definition.
const pe::Symbol* findSymbol(const pe::Image& image, const std::string& name) {
    for (const pe::Symbol& symbol : image.symbols)
        if (symbol.name == name && symbol.section > 0)
            return &symbol;
    return nullptr;
}

// Returns the objdump listing of one function, whose symbol must be given in full decorated form.
// The listing still holds headings and addresses, which instructions() removes.
std::string disassemble(const std::string& file, const std::string& symbol) {
    ProcessResult run = runProcess(
        {ARTIFACTS_I686_OBJDUMP, "-d", "--no-show-raw-insn", "--disassemble=" + symbol, file});
    return run.out;
}

// Reduces a listing to bare instruction texts in code order, so that callers can compare them with
// fixed strings.
std::vector<std::string> instructions(const std::string& disassembly) {
    // Lines like "  66:\tcall   *%eax": keep the instruction text.
    std::vector<std::string> result;
    std::istringstream lines(disassembly);
    std::string line;
    // Needs a colon straight after the hexadecimal offset. A function heading such as "00401000
    // <_name@4>:" has a space there and is skipped, as are blank lines and section titles.
    static const std::regex instruction(R"(^\s*[0-9a-f]+:\s+(.*\S)\s*$)");
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_match(line, match, instruction))
            result.push_back(std::regex_replace(match[1].str(), std::regex(R"(\s+)"), " "));
    return result;
}

TEST(RecordingRuntime32, EntryPointsAreStdcallInTheObjectAndExportedPlain) {
    NEED_BUILT_FILE(runtimeDll, "make windows");
    pe::Image object = readImage(runtimeObject);
    ASSERT_EQ(object.error, "");
    EXPECT_FALSE(object.isImage);
    EXPECT_EQ(object.machine, pe::MACHINE_I386);
    pe::Image dll = readImage(runtimeDll);
    ASSERT_EQ(dll.error, "");
    // For JNI_CreateJavaVM and 12 the name looked up is _JNI_CreateJavaVM@12. The decorated form
    // must exist and the undecorated one must not, which tells stdcall from cdecl.
    for (const auto& [name, bytes] : entryArgumentBytes) {
        std::string decorated = "_" + name + "@" + std::to_string(bytes);
        EXPECT_NE(findSymbol(object, decorated), nullptr) << decorated << " in the object";
        EXPECT_EQ(findSymbol(object, "_" + name), nullptr) << "_" << name << " is cdecl";
        // The plain export is the decorated function.
        const pe::Symbol* inDll = findSymbol(dll, decorated);
        // These two are assertions because the next line dereferences inDll and calls at(), which
        // throws for an unknown name.
        ASSERT_NE(inDll, nullptr) << decorated << " in the DLL's symbols";
        ASSERT_TRUE(dll.exports.count(name)) << name;
        // Equal relative addresses prove that the plain export leads to the stdcall function
        // itself and not to another function of that name.
        EXPECT_EQ(dll.exports.at(name), dll.symbolRva(*inDll)) << name;
        for (const auto& [exported, rva] : dll.exports)
            EXPECT_EQ(exported.find('@'), std::string::npos) << exported;
    }
}

TEST(RecordingRuntime32, EntryPointsPopTheirArguments) {
    NEED_BUILT_FILE(runtimeDll, "make windows");
    for (const auto& [name, bytes] : entryArgumentBytes) {
        std::string decorated = "_" + name + "@" + std::to_string(bytes);
        std::vector<std::string> code = instructions(disassemble(runtimeDll, decorated));
        ASSERT_FALSE(code.empty()) << "no code for " << decorated;
        char expected[32];
        // Built to match objdump's form after whitespace is collapsed: 12 bytes gives "ret $0xc",
        // 4 gives "ret $0x4".
        snprintf(expected, sizeof expected, "ret $0x%x", bytes);
        int returns = 0;
        for (const std::string& instruction : code)
            if (instruction.rfind("ret", 0) == 0) {
                // Each return in the function must pop the same amount. A bare "ret", as cdecl
                // code has, differs from the expected text and fails.
                EXPECT_EQ(instruction, expected) << decorated;
                returns++;
            }
        // Without this, code in which no return was recognized would pass with nothing checked.
        EXPECT_GT(returns, 0) << decorated;
    }
}

TEST(RecordingRuntime32, FunctionTableEntriesAreStdcallExceptTheVariadicOnes) {
    NEED_BUILT_FILE(runtimeDll, "make windows");
    pe::Image object = readImage(runtimeObject);
    ASSERT_EQ(object.error, "");
    // Static functions taking a JNIEnv* or JavaVM* first: mangled
    // __ZL<n><name>PPK18JNINativeInterface... / PPK18JNIInvokeInterface...
    static const std::regex tableFunction(
        R"(^__ZL(\d+)(\w+?)(PPK18JNINativeInterface|PPK18JNIInvokeInterface)(\w*?)(@(\d+))?$)");
    // Filled in the loop with the decoration of each matched function, empty for cdecl, so that
    // known functions can be checked by name afterwards.
    std::map<std::string, std::string> seen; // function -> decoration
    for (const pe::Symbol& symbol : object.symbols) {
        std::smatch match;
        if (symbol.section <= 0 || !std::regex_match(symbol.name, match, tableFunction))
            continue;
        // The mangled name states its own length. In __ZL9findClassPPK18JNINativeInterfacePKc@8
        // the groups are "9", "findClass", the table type, "PKc" and "@8"; cutting to the stated
        // length keeps any parameter text matched before the table type out of the name.
        std::string name = match[2].str().substr(0, std::stoul(match[1].str()));
        // In the mangled parameter list an ellipsis is written as "z" and comes last. A variadic
        // callee cannot know how much to pop, so such functions stay cdecl and carry no @bytes.
        bool variadic = !match[4].str().empty() && match[4].str().back() == 'z';
        std::string decoration = match[5].str();
        seen[name] = decoration;
        if (variadic)
            EXPECT_EQ(decoration, "") << name << ": variadic functions are cdecl";
        else
            EXPECT_NE(decoration, "") << name << " is not stdcall";
    }
    // A few with known argument bytes.
    EXPECT_EQ(seen["findClass"], "@8");
    // Pointers and 32-bit integers take four bytes each on the stack, so @16 means four arguments
    // and @20 five, the table pointer included.
    EXPECT_EQ(seen["getStaticMethodID"], "@16");
    EXPECT_EQ(seen["setByteArrayRegion"], "@20");
    EXPECT_EQ(seen["destroyJavaVm"], "@4");
    EXPECT_EQ(seen["newStringObject"], "");
    EXPECT_EQ(seen["callStaticVoidMethod"], "");
    EXPECT_GE(seen.size(), 15u);
}

TEST(Launcher32, CallsTheEntryPointsAsStdcall) {
    NEED_BUILT_FILE(runtimeDll, "make windows");
    // A stdcall callee pops its arguments, so the launcher's code
    // re-reserves them after the call: "call *%reg" is followed, before the
    // function returns, by "sub $bytes,%esp" (after a cdecl call the stack
    // is as it was, and nothing of the kind follows).
    pe::Image object = readImage(bridgeObject);
    ASSERT_EQ(object.error, "");
    struct Caller {
        // Only the start of the mangled name, with the length before it; the encoded parameter
        // types follow and are left open, so the full symbol is looked up below.
        const char* prefix;
        int bytes;
    } callers[] = {{"__Z12createJavaVm", 12}, {"__Z18getDefaultInitArgs", 4}};
    for (const Caller& caller : callers) {
        std::string symbol;
        for (const pe::Symbol& s : object.symbols)
            if (s.section > 0 && s.name.rfind(caller.prefix, 0) == 0)
                symbol = s.name;
        // An empty symbol must not reach disassemble(), where it would no longer select one
        // function.
        ASSERT_NE(symbol, "") << caller.prefix;
        std::vector<std::string> code = instructions(disassemble(bridgeObject, symbol));
        char expected[32];
        // %%esp prints a single percent sign, so 12 bytes gives "sub $0xc,%esp".
        snprintf(expected, sizeof expected, "sub $0x%x,%%esp", caller.bytes);
        // One matching call is enough: the function may make other indirect calls whose arguments
        // take a different size.
        bool found = false;
        // Written as i + 1 < size() because size() - 1 would wrap around to a huge value for an
        // empty listing. A call in last place is left out, as nothing can follow it.
        for (size_t i = 0; i + 1 < code.size(); i++) {
            // Takes only calls through a register, such as "call *%eax". Direct calls to named
            // functions are passed over, so their stack adjustments are not mistaken for that of
            // the entry point.
            if (!std::regex_match(code[i], std::regex(R"(call \*%e\w\w)")))
                continue;
            // Up to the next return or call.
            for (size_t j = i + 1;
                 j < code.size() && code[j].rfind("ret", 0) != 0 && code[j].rfind("call", 0) != 0;
                 j++)
                if (code[j] == expected)
                    found = true;
        }
        EXPECT_TRUE(found) << symbol << ": the entry call is not followed by " << expected;
    }
}

} // namespace

// InitGoogleTest has to come first: it takes its own flags out of argv and registers the
// parameterized Launcher tests.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return statusOfAllTests();
}
