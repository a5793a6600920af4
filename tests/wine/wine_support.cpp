/*
 * Runs Windows programs under Wine on a private X display and turns what a helper program prints
 * about their message boxes into reports that tests can check. A session is built in a fixed
 * order: display, prefix, persistent wineserver, then a holder process, with the later steps
 * reading fields the earlier ones filled in. Runs start from the session's environment map, and an
 * emulated 32-bit session gets longer timeouts. Set-up steps return an empty string for success
 * and a message otherwise. Other parts stamp text into a launcher image, read it back, and write
 * registry settings.
 */
#include "tests/wine/wine_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/other_builds.h"

namespace wine {

namespace {

// Seconds on the monotonic clock, so a change of the system time during a wait cannot shorten or
// stretch a deadline computed from it.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

} // namespace

int writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // A path that cannot be opened leaves the stream in its failed state and makes the write do
    // nothing, so this one test covers both a failed open and a failed write.
    return out ? 0 : -1;
}

// A failure marks the running test as failed but does not stop it or tell the caller, so code
// after a call still runs, perhaps with an old or absent target.
void copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        ADD_FAILURE() << "cannot copy " << from << " to " << to << ": " << error.message();
}

void makeDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        ADD_FAILURE() << "cannot make " << path << ": " << error.message();
}

// Errors are dropped, because callers use this to clear a place that may hold nothing yet.
void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Directories count as well as files, which the check for drive_c/windows relies on. Symbolic
// links are followed, so a dangling one counts as absent.
bool fileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The length is given because the marker includes its terminating NUL: 15 visible characters and
// one zero byte. Built from the literal alone, the string would stop before that byte and the
// field offset would be one too small.
const std::string embeddedMarker("<<launch-line>>\0", 16);

// Gives the offset of the first byte after the marker, so a marker at 1000 gives 1016. A usable
// image holds the marker exactly once.
long findEmbeddedField(const std::string& image) {
    size_t at = image.find(embeddedMarker);
    // The second search starts one byte further on, so it finds another marker but not the same
    // one again. Two markers leave it open which field counts, and that is treated like none.
    if (at == std::string::npos || image.find(embeddedMarker, at + 1) != std::string::npos)
        return -1;
    // The whole field must lie inside the image, because embeddedText cuts out embeddedFieldSize
    // bytes without checking again.
    if (at + embeddedMarker.size() + embeddedFieldSize > image.size())
        return -1;
    return (long)(at + embeddedMarker.size());
}

// On failure neither output is touched. zeroPadded may be null when the caller does not care about
// the padding.
int embeddedText(const std::string& image, std::string* text, bool* zeroPadded) {
    long field = findEmbeddedField(image);
    if (field < 0)
        return -1;
    std::string bytes = image.substr((size_t)field, embeddedFieldSize);
    // Without a NUL, end is npos and the text is the full field. The padding test needs a NUL and
    // nothing but NULs after it: "ab", NUL, NUL gives "ab" and true, while "ab", NUL, "c" gives
    // "ab" and false.
    size_t end = bytes.find('\0');
    *text = bytes.substr(0, end);
    if (zeroPadded != nullptr)
        *zeroPadded =
            end != std::string::npos && bytes.find_first_not_of('\0', end) == std::string::npos;
    return 0;
}

// Copies a launcher and has the launchline tool write text into the copy, leaving the source as it
// was. The result is empty on success, else a message for the test to show.
std::string stampCopy(const std::string& launchline, const std::string& from, const std::string& to,
                      const std::string& text) {
    copyFile(from, to);
    // --force: the suite gives launchers lines that the tool's check
    // rejects on purpose (a lone -cp, an illegal option).
    ProcessResult result = runProcess({launchline, "set", "--force", to, "--", text}, {}, 60);
    if (result.status != 0)
        return "launchline set failed (status " + std::to_string(result.status) +
               "): " + result.out + result.err;
    // The tool's exit status alone is not enough: the file is read back and the text compared, so
    // a tool that reports success without writing the line is noticed here.
    std::string embedded;
    if (embeddedText(readFile(to), &embedded) != 0 || embedded != text)
        return "launchline set did not leave the line in " + to;
    return "";
}

// Undoes two escapes: a doubled backslash becomes one, and a backslash, x and two hex digits
// become that byte, so \x41 becomes A. Anything else is copied as it is, including a backslash too
// close to the end to start an escape.
std::string unescapeReaderText(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); i++) {
        // The doubled backslash has to be consumed as a pair. Otherwise the second one of \\x41
        // would be taken for the start of a hex escape, and the result would not be the literal
        // text \x41.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            result += '\\';
            i++;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            result += (char)strtol(text.substr(i + 2, 2).c_str(), nullptr, 16);
            i += 3;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Reads the reader's output line by line: the first word says what the line is, the rest is its
// value. Unknown words are skipped, so stray output from Wine does no harm, and the full text
// stays in raw for messages.
ReaderReport parseReaderOutput(const std::string& output) {
    ReaderReport report;
    report.raw = output;
    bool sawBoxes = false, sawExit = false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Windows programs may end lines with CR LF, and getline removes only the LF. A CR left
        // behind would spoil comparisons such as the one with "shown".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "box") {
            // A box line opens a new entry, and the caption, buttons and icon lines after it fill
            // in the latest one. Before any box line they are ignored, since there would be no
            // entry for back() to return.
            report.boxes.push_back(BoxReport());
            report.boxes.back().text = unescapeReaderText(rest);
        } else if (word == "caption" && !report.boxes.empty()) {
            report.boxes.back().caption = unescapeReaderText(rest);
        } else if (word == "buttons" && !report.boxes.empty()) {
            BoxReport& box = report.boxes.back();
            // The value is a count, a space and the texts. atoi stops at the space, and what
            // follows the first space is kept as one string, so it may contain spaces itself.
            box.buttons = atoi(rest.c_str());
            size_t space = rest.find(' ');
            box.buttonTexts =
                space == std::string::npos ? "" : unescapeReaderText(rest.substr(space + 1));
        } else if (word == "icon" && !report.boxes.empty()) {
            report.boxes.back().icon = rest == "shown";
        } else if (word == "window") {
            report.otherWindows.push_back(unescapeReaderText(rest));
        } else if (word == "boxes") {
            // The reader states how many boxes it reported. Comparing that with the entries parsed
            // so far exposes lost output, and it works only if the boxes line comes after the last
            // box.
            sawBoxes = (size_t)atoi(rest.c_str()) == report.boxes.size();
        } else if (word == "exit") {
            report.exitStatus = strtoul(rest.c_str(), nullptr, 10);
            sawExit = true;
        } else if (word == "screenshot") {
            report.screenshot = rest;
        } else if (word == "timeout") {
            report.timedOut = true;
        }
    }
    // Both the matching count and the exit line are needed, so output cut off half-way is not
    // mistaken for a run that showed few boxes.
    report.complete = sawBoxes && sawExit;
    return report;
}

static std::string describeFailure(const std::string& what, const ProcessResult& result) {
    return what + " failed (status " + std::to_string(result.status) +
           (result.timedOut ? ", timed out" : "") + "): " + result.out + result.err;
}

// The map is a snapshot of the session: prefix, display and tools must be set before the call, and
// later changes to the session do not reach a map already made.
static std::map<std::string, std::string> wineEnvironment(const WineSession& session) {
    // A non-empty sysroot is what marks a session as 32-bit and emulated throughout this code. The
    // native session leaves it empty.
    bool emulated = !session.tools.sysroot.empty();
    return {
        {"WINEPREFIX", session.prefix},
        {"WINEDEBUG", "-all"},
        // No Mono or Gecko install prompts, no menu entries on the host.
        {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
        {"WINEARCH", emulated ? "win32" : ""},
        // The emulator finds the i386 loader and libraries there.
        {"QEMU_LD_PREFIX", session.tools.sysroot},
        {"WINELOADER", ""},
        {"WINESERVER", session.tools.wineserver},
        {"DISPLAY", session.display},
        {"RECORDING_RUNTIME_REPORT", ""},
        {"RECORDING_RUNTIME_EMULATE", ""},
    };
}

// The display first: creating a prefix and every box need one.
static std::string startDisplay(WineSession* session) {
    // Xvfb chooses a free display number itself and writes it to this pipe, so suites running side
    // by side do not have to agree on one.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    std::string displayFd = std::to_string(fds[1]);
    std::string xvfbLog = session->directory + "/xvfb.log";
    int logFd = open(xvfbLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProcessStreams streams;
    streams.outputFd = logFd;
    streams.errorsFd = logFd;
    // The child has to keep the write end under the same number, because that number is given to
    // it as text on its command line.
    streams.keepFd = fds[1];
    // The screen is also kept in a file there (Xvfb_screen0), so that a row
    // can keep a picture of a box as a user sees it.
    session->xvfb = spawnProcess({session->tools.xvfb, "-displayfd", displayFd, "-nolisten", "tcp",
                                  "-screen", "0", "1024x768x24", "-fbdir", session->directory},
                                 {}, streams);
    // With the parent's copy of the write end closed, an Xvfb that dies early brings the pipe to
    // its end. The read below then returns 0 and the wait stops at once instead of lasting the
    // full 30 seconds.
    close(fds[1]);
    close(logFd);
    std::string number;
    pollfd wait = {fds[0], POLLIN, 0};
    double deadline = now() + 30;
    // The newline marks the number as finished. Digits may arrive separately, and using "1" when
    // "12" and a newline were on the way would name another display. Polling in steps of 200 ms
    // lets the deadline be checked while nothing arrives.
    while (number.find('\n') == std::string::npos && now() < deadline) {
        if (poll(&wait, 1, 200) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
        return "Xvfb did not start: " + readFile(xvfbLog);
    // Appended in place: GCC 12 warns falsely (-Wrestrict) about
    // ":" + std::string at -O3.
    session->display = ":";
    // Only the part before the newline is used, so "7" and a newline give ":7".
    session->display.append(number, 0, number.find('\n'));
    return "";
}

// A new prefix, its persistent wineserver and the settings the suite needs.
static std::string bootPrefix(WineSession* session,
                              const std::map<std::string, std::string>& environment,
                              const std::string& ready) {
    // Making a prefix now and then fails on a loaded machine (wineboot
    // cannot load kernel32.dll into the new prefix); once more from
    // nothing, with its server gone, and then it counts.
    ProcessResult boot;
    for (int attempt = 0; attempt < 2; attempt++) {
        if (attempt > 0)
            runProcess({session->tools.wineserver, "-k"}, environment, 60);
        // Each attempt starts from an empty place. This also removes an old ready file, so a
        // failed boot cannot leave a prefix that looks finished.
        removeTree(session->prefix);
        if (!session->tools.sysroot.empty()) {
            // Debian's 32-bit user32.dll imports zlib1.dll, which Wine takes
            // only from system32 (its own copy is no builtin); it must be
            // there before wineboot runs anything with a window.
            std::string system32 = session->prefix + "/drive_c/windows/system32";
            makeDirectories(system32);
            copyFile(session->tools.sysroot + "/usr/i686-w64-mingw32/lib/zlib1.dll",
                     system32 + "/zlib1.dll");
        }
        boot = runProcess({session->tools.wineLoader, "wineboot", "-i"}, environment, 600);
        // A clean exit status is not taken as proof by itself: the Windows directory must exist
        // too.
        if (!boot.timedOut && boot.status == 0 && fileExists(session->prefix + "/drive_c/windows"))
            break;
    }
    // After the loop boot holds the result of the last attempt, so the same test now decides
    // whether the boot as a whole has failed.
    if (boot.timedOut || boot.status != 0 || !fileExists(session->prefix + "/drive_c/windows"))
        return "wineboot -i failed (status " + std::to_string(boot.status) + "): " + boot.err;
    // wineboot's own server would linger for a while and then end; the
    // suite's is started persistent instead.
    runProcess({session->tools.wineserver, "-k"}, environment, 60);
    runProcess({session->tools.wineserver, "-p"}, environment, 60);
    // Set before the registry is written, so that when one of those writes fails, stopWineSession
    // still knows it has a persistent server to end.
    session->serverStarted = true;
    // Without a window manager Wine waits 2 s at every unmap of a managed
    // window; and a crash must end the process, not wait in a dialog.
    std::string config[][4] = {
        {"HKCU\\Software\\Wine\\X11 Driver", "Managed", "REG_SZ", "N"},
        {"HKCU\\Software\\Wine\\WineDbg", "ShowCrashDialog", "REG_DWORD", "0"},
    };
    // regAddValue runs Wine in this session, so the prefix has to be booted by now.
    for (auto& value : config) {
        std::string failure = regAddValue(*session, value[0], value[1], value[2], value[3], "");
        if (!failure.empty())
            return failure;
    }
    // The ready file is written last. A boot that is interrupted or fails leaves none, and the
    // next session then makes the prefix again instead of using a half-made one.
    if (writeFile(ready, "") != 0)
        return "cannot write " + ready;
    return "";
}

// The session's prefix as a copy of the width's template, which is booted
// first when no suite has booted it yet. Suites running side by side take
// turns: the first boots it, the others wait and copy.
static std::string copyPrefixTemplate(WineSession* session) {
    const std::string& directory = session->tools.prefixTemplate;
    makeDirectories(directory);
    std::string lockPath = directory + "/.lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
    // The exclusive lock blocks until the suite holding it is done, and it covers both the boot
    // and the copy. Without it a second suite could copy a template that is still being made.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0)
            close(lock);
        return "cannot lock " + lockPath;
    }
    // The copy takes over the display and tools but works in the template's own directory. Its
    // serverStarted flag does not reach the caller's session, so the server begun for the template
    // has to be ended in this function.
    WineSession templateSession = *session;
    templateSession.directory = directory;
    templateSession.prefix = directory + "/prefix";
    std::string templateReady = templateSession.prefix + "/.wine-suite-ready";
    std::map<std::string, std::string> environment = wineEnvironment(templateSession);
    std::string failure;
    if (!fileExists(templateReady)) {
        failure = bootPrefix(&templateSession, environment, templateReady);
        // The copy needs the template at rest: its server ends here.
        runProcess({session->tools.wineserver, "-k"}, environment, 60);
    }
    if (failure.empty()) {
        removeTree(session->prefix);
        std::error_code error;
        // Links are copied as links. A prefix reaches its drives through links, Z: being the
        // host's root, and following them would copy the host's files. The ready file comes along
        // too, which tells startWineSession that no boot is needed.
        std::filesystem::copy(templateSession.prefix, session->prefix,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks,
                              error);
        if (error)
            failure = "cannot copy " + templateSession.prefix + " to " + session->prefix + ": " +
                      error.message();
    }
    flock(lock, LOCK_UN);
    close(lock);
    return failure;
}

// A Windows process with a window keeps Wine's desktop process alive
// across the cases.
static std::string startHolder(WineSession* session,
                               const std::map<std::string, std::string>& environment) {
    // The directory made here also receives the reader that later runs start by its C:\wine-suite
    // path, and the file that regImport writes. Both need a session whose holder step has run.
    std::string suiteDirectory = wineHostPath(*session, "C:\\wine-suite");
    if (suiteDirectory.empty())
        return "not a C: path: C:\\wine-suite";
    makeDirectories(suiteDirectory);
    copyFile(session->tools.reader, suiteDirectory + "/msgbox_reader.exe");
    std::string holderLog = session->directory + "/holder.log";
    int holderFd = open(holderLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProcessStreams streams;
    streams.outputFd = holderFd;
    streams.errorsFd = holderFd;
    session->holder = spawnProcess(
        {session->tools.wineLoader, "C:\\wine-suite\\msgbox_reader.exe", "--hold", "7200"},
        environment, streams);
    close(holderFd);
    return "";
}

// On failure it returns at once and leaves running what it has started. stopWineSession ends those
// parts, so it must be called after a failed start as well.
std::string startWineSession(WineSession* session, const std::string& directory,
                             const WineTools& tools) {
    session->directory = directory;
    session->prefix = directory + "/prefix";
    session->tools = tools;
    makeDirectories(session->directory);
    std::string failure = startDisplay(session);
    if (!failure.empty())
        return failure;

    // Must follow startDisplay, because the map copies the display name that startDisplay has just
    // set.
    std::map<std::string, std::string> environment = wineEnvironment(*session);
    std::string ready = session->prefix + "/.wine-suite-ready";
    if (!fileExists(ready) && !tools.prefixTemplate.empty())
        failure = copyPrefixTemplate(session);
    if (!failure.empty())
        return failure;
    // There is no ready file here when no template is configured and the prefix is new, and then
    // it is booted in place. A prefix copied from the template, or kept from an earlier run, only
    // needs its server.
    if (!fileExists(ready)) {
        failure = bootPrefix(session, environment, ready);
        if (!failure.empty())
            return failure;
    } else {
        // A persistent server stays up when its last client ends, so one case after another does
        // not pay for a new start.
        runProcess({session->tools.wineserver, "-p"}, environment, 60);
        session->serverStarted = true;
    }
    failure = startHolder(session, environment);
    if (!failure.empty())
        return failure;
    // Given nothing, the reader ends with its usage status.
    ProcessResult reader = runWine(*session, {"C:\\wine-suite\\msgbox_reader.exe"}, {}, 120);
    // Status 2 shows that Wine can load and run the copied program, so a broken setup is reported
    // here and not by the first test case.
    if (reader.status != 2)
        return describeFailure(session->tools.wineLoader + " msgbox_reader.exe", reader);
    return "";
}

// Each part is stopped only if its field says it is running, and the field is then reset. This
// handles a session that was started half-way, and a second call does nothing.
void stopWineSession(WineSession* session) {
    if (session->holder > 0) {
        // The negative id sends the signal to the whole process group, so processes the holder
        // started in that group end with it. waitpid then collects the holder itself.
        kill(-session->holder, SIGKILL);
        waitpid(session->holder, nullptr, 0);
        session->holder = -1;
    }
    if (session->serverStarted) {
        runProcess({session->tools.wineserver, "-k"}, wineEnvironment(*session), 60);
        session->serverStarted = false;
    }
    // The display goes last, since the Wine processes ended above are its clients.
    if (session->xvfb > 0) {
        kill(session->xvfb, SIGTERM);
        waitpid(session->xvfb, nullptr, 0);
        session->xvfb = -1;
    }
}

WineTools wine32Tools(const std::string& sysroot, const std::string& wineserver,
                      const std::string& xvfb, const std::string& reader) {
    // The values are matched to the fields by position, so their order must follow the
    // declaration. prefixTemplate is not given here; startBuildSession sets it afterwards.
    return {sysroot + "/usr/lib/wine/wine", wineserver, xvfb, reader, sysroot};
}

// Writes a minimal i386 ELF program to path and runs it: 0 when it exits
// with status 0, -1 when it cannot be written or does not run.
static int runI386Probe(const std::string& path) {
    // clang-format off
    const unsigned char probe[96] = {
        0x7f, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // ident: 32-bit, LE
        2, 0, 3, 0, 1, 0, 0, 0,                                     // executable, i386, v1
        0x54, 0x80, 0x04, 0x08,                                     // entry
        0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                      // phoff, shoff, flags
        0x34, 0, 0x20, 0, 1, 0, 0, 0, 0, 0, 0, 0,                   // sizes, one segment
        1, 0, 0, 0, 0, 0, 0, 0,                                     // PT_LOAD from offset 0
        0, 0x80, 0x04, 0x08, 0, 0x80, 0x04, 0x08,                   // vaddr, paddr
        96, 0, 0, 0, 96, 0, 0, 0, 5, 0, 0, 0, 0, 0x10, 0, 0,        // sizes, r-x, align
        0xb8, 1, 0, 0, 0, 0x31, 0xdb, 0xcd, 0x80, 0x90, 0x90, 0x90, // exit(0)
    };
    // clang-format on
    if (writeFile(path, std::string((const char*)probe, sizeof probe)) != 0 ||
        chmod(path.c_str(), 0755) != 0)
        return -1;
    // An i386 program is run for real because that is the one question that matters, whether the
    // kernel executes it directly or hands it to an emulator.
    ProcessResult run = runProcess({path}, {}, 60);
    return run.status == 0 ? 0 : -1;
}

// The tab before and the newline after the name make it match a complete entry, not a longer name
// that contains it.
static bool kernelHasBinfmtMisc() {
    std::string filesystems = readFile("/proc/filesystems");
    return filesystems.find("\tbinfmt_misc\n") != std::string::npos;
}

// Whether 32-bit Wine from sysroot runs here: an empty text when it does,
// else why not, with *impossible set when this host cannot have it at all.
static std::string wine32Unavailable(const std::string& sysroot, const std::string& probePath,
                                     bool* impossible) {
    *impossible = false;
    bool unpacked =
        fileExists(sysroot + "/usr/lib/wine/wine") && fileExists(sysroot + "/.wine-version");
    bool executes = runI386Probe(probePath) == 0;
    if (unpacked && executes)
        return "";
    // When both are missing, the unpacked files are named first. The checks below then decide
    // whether the host could be set up at all.
    std::string missing = !unpacked ? "32-bit Wine is not unpacked in " + sysroot
                                    : "i386 programs do not run (no emulator in binfmt_misc)";
    // Without binfmt_misc no emulator can be registered, so unpacking Wine would not help. This is
    // tested before the root check because root could not change it either.
    if (!executes && !kernelHasBinfmtMisc()) {
        *impossible = true;
        return missing + ", and cannot be: this kernel runs no i386 code and has no "
                         "binfmt_misc to hand it to an emulator";
    }
    if (geteuid() != 0) {
        *impossible = true;
        return missing + ", and setting it up needs root (sh scripts/setup-wine32.sh)";
    }
    return missing + ": run sh scripts/setup-wine32.sh (make test does)";
}

void startWidthSession(WidthSession* width, const std::string& directory, const WineTools& tools) {
    makeDirectories(directory);
    if (!tools.sysroot.empty()) {
        bool impossible = false;
        // An impossible setup counts as skipped, one that could have been made counts as a
        // failure. When 32-bit Wine works the text is empty, and storing it in failure does no
        // harm.
        std::string unavailable =
            wine32Unavailable(tools.sysroot, directory + "/i386-probe", &impossible);
        (impossible ? width->skipped : width->failure) = unavailable;
        if (!unavailable.empty())
            return;
    }
    width->failure = startWineSession(&width->session, directory, tools);
}

// Starts the session for one build, or records why there is none: a missing built file ends it
// before any process is started. OTHER_BUILDS_REQUIRED decides whether that is a failure or a
// skip.
void startBuildSession(WidthSession* width, const char* program, const std::string& build,
                       const WineHost& host, const std::string& reader,
                       const std::vector<std::string>& needed) {
    for (const std::string& file : needed) {
        std::string missing = missingBuiltFile(file, "make windows");
        if (!missing.empty()) {
            (OTHER_BUILDS_REQUIRED ? width->failure : width->skipped) = missing;
            fprintf(stderr, "%s: %s runs %s: %s\n", program, build.c_str(),
                    OTHER_BUILDS_REQUIRED ? "failed" : "skipped", missing.c_str());
            return;
        }
    }
    // The empty last value for win64 is the sysroot, which makes the session native: no probe, no
    // emulator path and unscaled timeouts.
    WineTools tools = build == "win64"
                          ? WineTools{host.loader, host.wineserver, host.xvfb, reader, ""}
                          : wine32Tools(host.wine32Sysroot, host.wineserver, host.xvfb, reader);
    if (!host.prefixTemplates.empty())
        tools.prefixTemplate = host.prefixTemplates + "/" + build;
    // The win32 session gets its own subdirectory, so the two widths share neither a prefix nor an
    // Xvfb log. The templates are kept apart by build name in the same way.
    startWidthSession(width, build == "win64" ? host.workDirectory : host.workDirectory + "/win32",
                      tools);
    if (!width->skipped.empty())
        fprintf(stderr, "%s: %s runs skipped: %s\n", program, build.c_str(),
                width->skipped.c_str());
}

void WidthsEnvironment::SetUp() {
    const char* names[2] = {"win64", "win32"};
    // A width whose cases are all filtered out is not started, which saves booting a prefix and a
    // display that no test would use.
    for (int index = 0; index < 2; index++)
        if (anyCaseOfBuildRuns(names[index]))
            start(index);
}

void WidthsEnvironment::TearDown() {
    for (int index = 0; index < 2; index++)
        stopWineSession(&widths[index].session);
}

// Looks for the build in the name of each registered test that is going to run. With win64,
// "Case/win64" matches at its end and "Case/win64_long" by the underscore, but "Case/win64x" does
// not match.
bool anyCaseOfBuildRuns(const std::string& build) {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); i++) {
        const ::testing::TestSuite* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); j++) {
            const ::testing::TestInfo* info = suite->GetTestInfo(j);
            std::string name = info->name();
            std::string tail = "/" + build;
            bool ofBuild = name.find(tail + "_") != std::string::npos ||
                           (name.size() >= tail.size() &&
                            name.compare(name.size() - tail.size(), tail.size(), tail) == 0);
            if (info->should_run() && ofBuild)
                return true;
        }
    }
    return false;
}

// Maps C:\wine-suite\registry.reg to drive_c/wine-suite/registry.reg in the prefix. Either case of
// the drive letter is accepted, the case of the rest is kept, and any other drive or a relative
// path gives an empty string that callers must check.
std::string wineHostPath(const WineSession& session, const std::string& windowsPath) {
    if (windowsPath.size() < 3 ||
        (windowsPath.compare(0, 3, "C:\\") != 0 && windowsPath.compare(0, 3, "c:\\") != 0))
        return "";
    std::string rest = windowsPath.substr(3);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    return session.prefix + "/drive_c/" + rest;
}

// The session's Wine environment changed by `environment`.
static std::map<std::string, std::string>
wineEnvironmentWith(const WineSession& session,
                    const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> env = wineEnvironment(session);
    // The caller's entries win over the session's, so a test can replace even WINEDEBUG or
    // WINEDLLOVERRIDES for one run.
    for (const auto& [name, value] : environment)
        env[name] = value;
    return env;
}

// Emulated code runs about three times slower; a busy machine slows it
// further.
static double scaledTimeout(const WineSession& session, double seconds) {
    return session.tools.sysroot.empty() ? seconds : 4 * seconds;
}

// The timeout is scaled in here, so callers pass plain native seconds. Passing a scaled value
// would multiply it twice.
ProcessResult runWine(const WineSession& session, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      double timeoutSeconds) {
    std::vector<std::string> argv = {session.tools.wineLoader};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, wineEnvironmentWith(session, environment),
                      scaledTimeout(session, timeoutSeconds));
}

// Like runWine, but hands back the started process without waiting, for tests that act while the
// program is running.
RunningProcess startWine(const WineSession& session, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         double timeoutSeconds) {
    std::vector<std::string> argv = {session.tools.wineLoader};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.environment = wineEnvironmentWith(session, environment);
    options.timeoutSeconds = scaledTimeout(session, timeoutSeconds);
    return startProcess(argv, options);
}

// An empty view leaves the choice to reg's default. "32" adds /reg:32, which selects the 32-bit
// half of the registry on a 64-bit prefix.
static std::vector<std::string> withView(std::vector<std::string> arguments,
                                         const std::string& view) {
    if (!view.empty())
        arguments.push_back("/reg:" + view);
    return arguments;
}

std::string regAddValue(const WineSession& session, const std::string& key, const std::string& name,
                        const std::string& type, const std::string& data, const std::string& view) {
    // /f stops reg from asking before it overwrites an existing value. Nobody would answer, and
    // the run would wait for its timeout.
    ProcessResult result = runWine(
        session, withView({"reg", "add", key, "/v", name, "/t", type, "/d", data, "/f"}, view));
    return result.status == 0 ? "" : describeFailure("reg add " + key + " " + name, result);
}

// "\"text\"" with the quotes and backslashes in it escaped.
static std::string regFileString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// hex(2): the ANSI bytes of text and the terminator.
static std::string regFileExpandable(const std::string& text) {
    std::string bytes = "hex(2):";
    char pair[8];
    // The unsigned type matters: a byte such as 0xe9 in a signed char would print as ffffffe9. As
    // an example, "%a" becomes hex(2):25,61,00, with one zero byte as terminator because REGEDIT4
    // data is ANSI.
    for (unsigned char c : text) {
        snprintf(pair, sizeof pair, "%02x,", c);
        bytes += pair;
    }
    return bytes + "00";
}

// Registry files need the long names of the roots, while reg add also takes the short ones.
// HKLM\Software becomes HKEY_LOCAL_MACHINE\Software, and a key with another root is passed through
// unchanged.
static std::string regFileKeyName(const std::string& key) {
    const char* const roots[][2] = {{"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"}};
    std::string root = key.substr(0, key.find('\\'));
    for (const auto& names : roots)
        if (root == names[0])
            return names[1] + key.substr(root.size());
    return key;
}

// The items in order as one REGEDIT4 file (texts in the ANSI code page).
static std::string registryFile(const std::vector<RegistryItem>& items) {
    std::string file = "REGEDIT4\r\n";
    // Each item opens its own section, even when the key repeats, so the order is kept: deleting a
    // key and then adding a value to it leaves just the new value.
    for (const RegistryItem& item : items) {
        std::string key = regFileKeyName(item.key);
        // A kind that is neither SZ nor EXPAND_SZ gets hex(1): with no bytes, a string value whose
        // data lacks even a terminator. KEY and DELETE_KEY end up with it as well, but the check
        // below keeps it out of the file.
        std::string value = item.kind == RegistryItem::SZ          ? regFileString(item.data)
                            : item.kind == RegistryItem::EXPAND_SZ ? regFileExpandable(item.data)
                                                                   : "hex(1):";
        file +=
            "\r\n[" + std::string(item.kind == RegistryItem::DELETE_KEY ? "-" : "") + key + "]\r\n";
        if (item.kind != RegistryItem::DELETE_KEY && item.kind != RegistryItem::KEY)
            file += regFileString(item.name) + "=" + value + "\r\n";
    }
    return file;
}

// Writes all items to one file and imports it with a single Wine run, which costs far less than a
// reg add for each value. The file has a fixed name, so each import overwrites the last.
std::string regImport(const WineSession& session, const std::vector<RegistryItem>& items,
                      const std::string& view) {
    const std::string windowsPath = "C:\\wine-suite\\registry.reg";
    std::string host = wineHostPath(session, windowsPath);
    if (host.empty())
        return "not a C: path: " + windowsPath;
    if (writeFile(host, registryFile(items)) != 0)
        return "cannot write " + host;
    // Wine now and then fails to start reg itself ("ShellExecuteEx failed:
    // Internal error"); importing the same file twice gives the same
    // registry, so a failed import is tried once more.
    ProcessResult result;
    for (int attempt = 0; attempt < 2; attempt++) {
        result = runWine(session, withView({"reg", "import", windowsPath}, view));
        if (result.status == 0)
            break;
    }
    return result.status == 0 ? ""
                              : describeFailure("reg import of\n" + registryFile(items), result);
}

// A report of a run that could not be made: incomplete, saying why.
static ReaderReport notRun(const std::string& why) {
    ReaderReport report;
    report.raw = why;
    return report;
}

// Runs the program directly, not under the reader, while a second reader process watches for its
// boxes. The report joins the two: boxes from the watcher, exit status and timeout from the
// launch.
ReaderReport runBesideWatcher(const WineSession& session, const std::string& program,
                              const std::string& currentDirectory,
                              const std::map<std::string, std::string>& environment,
                              double timeoutSeconds) {
    std::map<std::string, std::string> env = wineEnvironmentWith(session, environment);
    // Wine takes the Windows current directory from the Unix one.
    std::string directory = wineHostPath(session, currentDirectory);
    if (directory.empty())
        return notRun("not a C: path: " + currentDirectory);
    int input[2];
    if (pipe(input) != 0)
        return notRun("pipe failed");
    FILE* out = tmpfile();
    ProcessStreams streams;
    streams.inputFd = input[0];
    streams.outputFd = fileno(out);
    streams.errorsFd = fileno(out);
    // The watcher reads its standard input to its end: closing it says the
    // launch is over.
    pid_t watcher = spawnProcess(
        {session.tools.wineLoader, "C:\\wine-suite\\msgbox_reader.exe", "--watch"}, env, streams);
    close(input[0]);
    ProcessResult launched = runProcess({session.tools.wineLoader, program, "-h", "Other"}, env,
                                        scaledTimeout(session, timeoutSeconds), directory);
    // Ends the watcher's input, and only after the program has finished. Waiting for the watcher
    // before this would last until its own timeout, since it would still be reading.
    close(input[1]);
    waitForProcess(watcher, scaledTimeout(session, 30));
    // The watcher wrote through the same open file, so the position is at the end of its output
    // and has to go back before reading.
    rewind(out);
    ReaderReport report = parseReaderOutput(readStream(out));
    fclose(out);
    // The parser also asks for an exit line, but here the exit status comes from the launch, so a
    // boxes line is enough. The test has to precede adding the program's output to raw, or that
    // output could satisfy it.
    report.complete = report.raw.find("boxes ") != std::string::npos;
    report.timedOut = launched.timedOut;
    report.exitStatus = (unsigned long)launched.status;
    report.raw += launched.out + launched.err;
    return report;
}

std::string probeEmptyDllDirectory(const WineSession& session, const std::string& directory,
                                   const std::string& library) {
    ProcessResult result = runWine(session, {"C:\\wine-suite\\msgbox_reader.exe",
                                             "--probe-dll-directory", directory, library});
    std::string out = result.out;
    // Line ends are removed so that callers can compare the answer with a plain string, whether it
    // ended in LF or CR LF.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Runs program under the message-box reader in currentDirectory, with the
// reader's own options, and collects its report.
static ReaderReport runReaderWith(const WineSession& session, const std::string& program,
                                  const std::string& currentDirectory,
                                  const std::vector<std::string>& readerOptions,
                                  const std::map<std::string, std::string>& environment,
                                  double timeoutSeconds) {
    char timeout[32];
    // The reader gets the scaled time itself, because it applies this limit on its own and does
    // not pass through runWine's scaling.
    snprintf(timeout, sizeof timeout, "%g", scaledTimeout(session, timeoutSeconds));
    std::vector<std::string> command = {"C:\\wine-suite\\msgbox_reader.exe", "--timeout", timeout,
                                        "--cwd", currentDirectory};
    command.insert(command.end(), readerOptions.begin(), readerOptions.end());
    command.push_back(program);
    // The extra 30 seconds let the reader reach its limit first and still print its report. For 20
    // seconds the limits are 20 and 50, or 80 and 200 when emulated.
    ProcessResult result = runWine(session, command, environment, timeoutSeconds + 30);
    ReaderReport report = parseReaderOutput(result.out);
    // If even the outer limit was reached, the reader was stopped before it could print its own
    // timeout line, so the flag is set here.
    if (result.timedOut)
        report.timedOut = true;
    report.raw += result.err;
    return report;
}

ReaderReport runUnderReader(const WineSession& session, const std::string& program,
                            const std::string& currentDirectory,
                            const std::map<std::string, std::string>& environment,
                            double timeoutSeconds) {
    // The launcher never reads its own command line: give it one that
    // would ask for help if it did.
    return runReaderWith(session, program, currentDirectory, {"--arguments", "-h Other"},
                         environment, timeoutSeconds);
}

ReaderReport runUnderReaderWithArguments(const WineSession& session, const std::string& program,
                                         const std::string& arguments,
                                         const std::string& currentDirectory,
                                         const std::map<std::string, std::string>& environment,
                                         double timeoutSeconds) {
    return runReaderWith(session, program, currentDirectory, {"--arguments", arguments},
                         environment, timeoutSeconds);
}

ReaderReport runUnderReaderWithoutStderr(const WineSession& session, const std::string& program,
                                         const std::string& currentDirectory,
                                         const std::map<std::string, std::string>& environment,
                                         double timeoutSeconds) {
    return runReaderWith(session, program, currentDirectory, {"--no-stderr"}, environment,
                         timeoutSeconds);
}

// Z: is the host's root in every prefix.
static std::string hostPathOnZ(const std::string& path) {
    // The path must be absolute: /tmp/a becomes Z:\tmp\a, whereas a relative one would give Z:tmp,
    // which Windows resolves against the current directory of that drive.
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

ReaderReport
runUnderReaderWithoutStderrShowing(const WineSession& session, const std::string& program,
                                   const std::string& currentDirectory,
                                   const std::map<std::string, std::string>& environment,
                                   double timeoutSeconds, const std::string& screenshot) {
    // The picture is taken from the screen file that Xvfb keeps in the session directory. The
    // reader is a Windows program, so both this file and the target are named through Z:.
    std::string framebuffer = hostPathOnZ(session.directory + "/Xvfb_screen0");
    return runReaderWith(session, program, currentDirectory,
                         {"--no-stderr", "--screenshot", framebuffer, hostPathOnZ(screenshot)},
                         environment, timeoutSeconds);
}

} // namespace wine
