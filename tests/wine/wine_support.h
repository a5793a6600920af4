// The machinery of the Wine suites: a Wine prefix of
// the suite's own with its wineserver and an Xvfb display, the registry as
// Wine's reg tool writes it, files on the prefix's C: drive, the embedded
// command line of a launcher copy, and the message-box reader's report.
#ifndef TESTS_WINE_WINE_SUPPORT_H
#define TESTS_WINE_WINE_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace wine {

// The programs of one Windows build tree (a preset's) that the suites run.
struct WindowsBuild {
    std::string name;      // "win64", "win32"
    std::string directory; // the preset's build tree
    std::string launcher() const {
        return directory + "/launcher/launcher.exe";
    }
    std::string consoleLauncher() const {
        return directory + "/launcher/launcher-console.exe";
    }
    std::string adapter() const {
        return directory + "/adapter/javai.dll";
    }
    // The recording runtime, in a runtime library's place.
    std::string runtime() const {
        return directory + "/tests/standins/recording_runtime/recording_runtime.dll";
    }
    // A modern VM's library that refuses JNI 1.1, for the adapter to find.
    std::string standInVm() const {
        return directory + "/tests/standins/recording_vm/recording_vm/jvm.dll";
    }
    // A modern VM's library that runs main and records what it is given.
    std::string modernVm() const {
        return directory + "/tests/standins/recording_runtime/modern_vm/jvm.dll";
    }
    std::string reader() const {
        return directory + "/tests/wine/msgbox_reader/msgbox_reader.exe";
    }
    std::string resourceReader() const {
        return directory + "/tests/wine/resource_reader/resource_reader.exe";
    }
    std::string commandLineProbe() const {
        return directory + "/tests/wine/command_line_probe/command_line_probe.exe";
    }
    std::string sha256Probe() const {
        return directory + "/tests/wine/sha256_probe/sha256_probe.exe";
    }
    std::string manifestProbe() const {
        return directory + "/tests/wine/manifest_probe/manifest_probe.exe";
    }
    std::string bareManifestProbe() const {
        return directory + "/tests/wine/manifest_probe/manifest_probe_bare.exe";
    }
};

// Returns 0, or -1 when the file cannot be written.
int writeFile(const std::string& path, const std::string& contents);
// Both record a test failure when the file system refuses.
void copyFile(const std::string& from, const std::string& to);
void makeDirectories(const std::string& path);
void removeTree(const std::string& path);
bool fileExists(const std::string& path);

// The 16-byte marker that stands right before the embedded 2048-byte field.
extern const std::string embeddedMarker;
const size_t embeddedFieldSize = 2048;

// Offset of the embedded field in an executable image; -1 when the marker
// is missing or stands more than once.
long findEmbeddedField(const std::string& image);
// The field's text (up to its terminator) in *text, and whether every byte
// after the terminator is zero. Returns 0, or -1 when there is no field.
int embeddedText(const std::string& image, std::string* text, bool* zeroPadded = nullptr);
// Writes a copy of the executable with text in the field, through the
// project's stamping tool (launchline set). Returns an empty text or what
// went wrong.
std::string stampCopy(const std::string& launchline, const std::string& from, const std::string& to,
                      const std::string& text);

// One box the reader saw, and the run as a whole.
struct BoxReport {
    std::string text;
    std::string caption;
    int buttons = 0;
    std::string buttonTexts;
    bool icon = false;
};

struct ReaderReport {
    bool complete = false; // the reader printed boxes and exit lines
    bool timedOut = false;
    std::vector<BoxReport> boxes;
    std::vector<std::string> otherWindows;
    unsigned long exitStatus = 0;
    // "taken" or "failed N" after a screenshot was asked for.
    std::string screenshot;
    std::string raw;
};

ReaderReport parseReaderOutput(const std::string& output);
std::string unescapeReaderText(const std::string& text);

// The host programs a Wine session runs.
struct WineTools {
    std::string wineLoader; // /usr/lib/wine/wine64, or SYSROOT/usr/lib/wine/wine
    std::string wineserver;
    std::string xvfb;
    std::string reader; // msgbox_reader.exe of the session's width, on the host
    // Where 32-bit Wine is unpacked (an i386 sysroot, run through the i386
    // emulator binfmt_misc names); empty for the host's 64-bit Wine.
    std::string sysroot;
    // A directory whose prefix, booted once, new prefixes of this width are
    // copied from (booting one costs a minute and more under emulation);
    // empty: each new prefix is booted itself.
    std::string prefixTemplate = "";
};

// The tools of a 32-bit session: the sysroot's Wine loader with the host's
// wineserver, which serves both widths.
WineTools wine32Tools(const std::string& sysroot, const std::string& wineserver,
                      const std::string& xvfb, const std::string& reader);

// A Wine prefix of the suite's own under `directory`, its persistent
// wineserver, an Xvfb display, and the tools run in it.
struct WineSession {
    std::string directory;
    std::string prefix; // directory + "/prefix"
    WineTools tools;
    std::string display;
    pid_t xvfb = -1;
    pid_t holder = -1;
    bool serverStarted = false;
};

// Creates the prefix under directory when missing (a copy of the tools'
// prefix template, booted first when it is missing), starts wineserver -p,
// Xvfb and the desktop holder, and checks that Wine starts the reader.
// Returns an empty text or what went wrong; stopWineSession ends whatever
// was started either way.
std::string startWineSession(WineSession* session, const std::string& directory,
                             const WineTools& tools);
void stopWineSession(WineSession* session);

// The session the programs of one width of the Windows build run in.
struct WidthSession {
    WineSession session;
    std::string failure; // the width's runs fail with this
    std::string skipped; // or are skipped with this: the host cannot run them
};

// Starts a session under directory with tools; for 32-bit tools first
// checks that this host runs 32-bit Wine from their sysroot. Where it
// cannot be set up here at all (no binfmt_misc, or not root) the reason
// goes to width->skipped; any other trouble to width->failure.
void startWidthSession(WidthSession* width, const std::string& directory, const WineTools& tools);

// Where a test program's sessions run, as its build hands them in: the
// host's 64-bit Wine loader, wineserver and Xvfb, the sysroot of 32-bit
// Wine, and a work directory (win64 there, win32 in its "win32").
struct WineHost {
    std::string loader;
    std::string wineserver;
    std::string xvfb;
    std::string wine32Sysroot;
    std::string workDirectory;
    // Where the booted prefixes all suites copy are kept (win64 and win32
    // there); empty: each suite boots its own.
    std::string prefixTemplates = "";
};

// Starts the session of build "win64" or "win32" with that width's reader,
// once each of `needed` exists (else the width fails naming the first one
// missing). A skip is also told on stderr, behind the program's name.
void startBuildSession(WidthSession* width, const char* program, const std::string& build,
                       const WineHost& host, const std::string& reader,
                       const std::vector<std::string>& needed);

// Before the tests, starts the sessions of the widths whose cases the
// filter selects, start(0) for win64 and start(1) for win32; stops both
// after them.
class WidthsEnvironment : public ::testing::Environment {
  public:
    WidthsEnvironment(WidthSession* widths, void (*start)(int)) : widths(widths), start(start) {}
    void SetUp() override;
    void TearDown() override;

  private:
    WidthSession* widths;
    void (*start)(int);
};

// Whether the test filter selects any parameterized test named
// "Case/BUILD_..." or ".../BUILD", so that a run of one width starts no
// session for the other.
bool anyCaseOfBuildRuns(const std::string& build);

// Unix path of a Windows path on the prefix's C: drive (C:\a\b); empty
// when the path is not on C:.
std::string wineHostPath(const WineSession& session, const std::string& windowsPath);

// Starts a program under the session's Wine without waiting for it;
// finishProcess (tests/support/process.h) waits and collects its output.
RunningProcess startWine(const WineSession& session, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         double timeoutSeconds);
// Runs a Windows program (a Windows path or a name Wine finds).
ProcessResult runWine(const WineSession& session, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment = {},
                      double timeoutSeconds = 60);

// The registry, through Wine's reg tool. view is "" (native), "32" or "64"
// (reg's /reg: switch). Each returns an empty text or what went wrong.
std::string regAddValue(const WineSession& session, const std::string& key, const std::string& name,
                        const std::string& type, const std::string& data, const std::string& view);

// One change to the registry; keys are named from their root (HKLM\...).
struct RegistryItem {
    enum Kind {
        DELETE_KEY,  // the key and everything below it
        KEY,         // the key, with no values
        SZ,          // a REG_SZ value
        EXPAND_SZ,   // a REG_EXPAND_SZ value
        ZERO_LENGTH, // a REG_SZ value with no data bytes at all, not even the
                     // terminator (which reg add always stores)
    } kind;
    std::string key;
    std::string name;
    std::string data;
};

// Makes the changes in order with one reg import, so that a case pays for one Wine
// process, not one per value. Returns an empty text or what went wrong.
std::string regImport(const WineSession& session, const std::vector<RegistryItem>& items,
                      const std::string& view);

// Runs `program` (a Windows path) under the message-box reader.
ReaderReport runUnderReader(const WineSession& session, const std::string& program,
                            const std::string& currentDirectory,
                            const std::map<std::string, std::string>& environment,
                            double timeoutSeconds);

// The same with `arguments` after the program's quoted name on its command
// line (in UTF-8 here, UTF-16 in the program).
ReaderReport runUnderReaderWithArguments(const WineSession& session, const std::string& program,
                                         const std::string& arguments,
                                         const std::string& currentDirectory,
                                         const std::map<std::string, std::string>& environment,
                                         double timeoutSeconds);

// The same with the program started without standard handles, as from the
// desktop: it has no standard error to write to.
ReaderReport runUnderReaderWithoutStderr(const WineSession& session, const std::string& program,
                                         const std::string& currentDirectory,
                                         const std::map<std::string, std::string>& environment,
                                         double timeoutSeconds);
// The same, and the screen as the first box shows it copied from the
// display's framebuffer to screenshot (a host path), an XWD image a user
// can look at (xwud, or any image viewer that reads XWD).
ReaderReport
runUnderReaderWithoutStderrShowing(const WineSession& session, const std::string& program,
                                   const std::string& currentDirectory,
                                   const std::map<std::string, std::string>& environment,
                                   double timeoutSeconds, const std::string& screenshot);

// Starts `program` straight from the Wine loader (for paths that
// CreateProcess refuses, 260 characters and more) with the reader watching
// beside it; the exit status is the loader's. When the run cannot be set
// up, the report is incomplete and its raw text says why.
ReaderReport runBesideWatcher(const WineSession& session, const std::string& program,
                              const std::string& currentDirectory,
                              const std::map<std::string, std::string>& environment,
                              double timeoutSeconds);

// "loaded" when SetDllDirectoryA("") leaves the current directory in the
// DLL search path (library found there by name), else "not loaded".
std::string probeEmptyDllDirectory(const WineSession& session, const std::string& directory,
                                   const std::string& library);

} // namespace wine

#endif
