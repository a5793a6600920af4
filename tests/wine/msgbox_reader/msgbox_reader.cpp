// msgbox_reader [--timeout SECONDS] [--cwd DIRECTORY] [--arguments TEXT] [--no-stderr]
//               [--screenshot FRAMEBUFFER FILE] [--press STEPS] PROGRAM
// msgbox_reader --watch
// msgbox_reader --hold SECONDS
// msgbox_reader --probe-dll-directory DIRECTORY LIBRARY
//
// Starts PROGRAM (with TEXT after its quoted name on its command line, and
// DIRECTORY as its current directory, and with --no-stderr without any
// standard handles, as a program started from the desktop), then
// until it ends watches the desktop for its top-level windows. Each visible
// box captioned "Error launching application", "Java VM could not start"
// or "Java exception" is read (caption, message text, buttons, icon) and dismissed by pressing
// its OK button; any other visible window of the program is reported too.
// Prints, one item a line:
//   box <text>            the message text, escaped (see writeEscaped)
//   caption <caption>     the box's caption, escaped
//   buttons <n> <texts>   the box's visible buttons, texts separated by '|'
//   icon <none|shown>     whether the box shows an icon
//   window <caption>      a visible window of the program that is no box
//                         (it is closed)
//   screenshot <taken|failed N>  with --screenshot: the first box, drawn
//                         anew, then the display's framebuffer file (an
//                         X server's -fbdir file) copied to FILE
//   boxes <n>             how many boxes appeared
//   exit <status>         the program's exit status (decimal, unsigned)
// With --press it drives the program's dialogs instead of closing them:
// STEPS are one dialog's actions after another's, separated by '|', and
// a dialog's actions by '+'. An action presses the visible button (or
// check box) whose text, without its & marks, is the action; "=TEXT" types
// TEXT into the dialog's edit control. A dialog is the next visible window
// of the program holding the control of its last action, other than the one
// of the step before (a page is found again after a dialog it opened);
// once found it is reported (before its actions) as
//   dialog <caption>
//   text <text>           each visible control's text, escaped
// and a disabled button is pressed once it is enabled. At the end it
// prints "pressed <n>", the dialogs whose actions were all done; at a
// timeout the windows still open are reported as dialogs.
// With --watch it starts nothing: it reads and dismisses the boxes of any
// process (a program started beside it, for paths CreateProcess refuses)
// until its standard input ends, then prints the boxes line.
// With --probe-dll-directory it reports whether SetDllDirectoryA("") takes
// the current directory out of the DLL search path on this system: with
// DIRECTORY current it loads LIBRARY by name (LoadLibraryW, both taken in
// UTF-16) and prints "loaded" or "not loaded".
// With --hold it only keeps a hidden window for SECONDS (or until it is
// ended), which keeps Wine's desktop process alive between the runs of a
// suite, so each run does not pay for starting it again.
// Exit status: 0 when the program ran and ended, 2 for a usage or start
// failure, 3 when the program did not end within the timeout (it is then
// terminated).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/text.h"

static const char errorCaption[] = "Error launching application";
static const char adapterCaption[] = "Java VM could not start";
static const char exceptionCaption[] = "Java exception";
// The message text control of a message box.
static const int messageTextId = 0xFFFF;

static void writeEscaped(const std::string& text) {
    for (unsigned char c : text) {
        if (c == '\\')
            fputs("\\\\", stdout);
        else if (c >= 0x20 && c < 0x7F)
            fputc(c, stdout);
        else
            printf("\\x%02x", c);
    }
}

static std::string windowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    std::string text((size_t)length + 1, '\0');
    int copied = GetWindowTextA(window, &text[0], length + 1);
    text.resize(copied > 0 ? (size_t)copied : 0);
    return text;
}

static std::string className(HWND window) {
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct BoxContents {
    std::string text;
    bool textFound = false;
    int buttons = 0;
    std::string buttonTexts;
    HWND okButton = NULL;
    HWND noButton = NULL;
    bool icon = false;
};

static BOOL CALLBACK inspectChild(HWND child, LPARAM parameter) {
    BoxContents* box = (BoxContents*)parameter;
    if (!IsWindowVisible(child))
        return TRUE;
    std::string kind = className(child);
    if (_stricmp(kind.c_str(), "Button") == 0) {
        if (box->buttons > 0)
            box->buttonTexts += "|";
        box->buttonTexts += windowText(child);
        box->buttons++;
        if (GetDlgCtrlID(child) == IDOK)
            box->okButton = child;
        if (GetDlgCtrlID(child) == IDNO)
            box->noButton = child;
    } else if (_stricmp(kind.c_str(), "Static") == 0) {
        LONG style = GetWindowLongA(child, GWL_STYLE);
        if ((style & SS_TYPEMASK) == SS_ICON) {
            // The icon control may stand there empty (MB_OK alone).
            DWORD_PTR icon = 0;
            SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 1000, &icon);
            if (icon != 0)
                box->icon = true;
        } else if (!box->textFound) {
            box->text = windowText(child);
            box->textFound = true;
        }
    }
    return TRUE;
}

static BoxContents readBox(HWND window) {
    BoxContents box;
    EnumChildWindows(window, inspectChild, (LPARAM)&box);
    HWND textControl = GetDlgItem(window, messageTextId);
    if (textControl != NULL) {
        box.text = windowText(textControl);
        box.textFound = true;
    }
    return box;
}

struct Scan {
    DWORD processId; // 0: any process but this one
    std::set<HWND>* seen;
    int boxes;
    // With --screenshot: the display's framebuffer file and the copy's path.
    const char* framebuffer;
    const char* screenshot;
};

// The box is painted before the copy: RDW_UPDATENOW returns once its
// thread has drawn it, and a message answered after that one means the
// thread went back to its loop, where Wine hands what it drew to the X
// server; reading a pixel of the screen then waits for the server.
static void takeScreenshot(HWND window, const Scan* scan) {
    RedrawWindow(window, NULL, NULL,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DWORD_PTR answer = 0;
    for (int round = 0; round < 2; round++)
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer);
    GdiFlush();
    HDC screen = GetDC(NULL);
    RECT place;
    if (screen != NULL && GetWindowRect(window, &place))
        GetPixel(screen, place.left + 1, place.top + 1);
    if (screen != NULL)
        ReleaseDC(NULL, screen);
    if (CopyFileA(scan->framebuffer, scan->screenshot, FALSE))
        puts("screenshot taken");
    else
        printf("screenshot failed %lu\n", (unsigned long)GetLastError());
    fflush(stdout);
}

static BOOL CALLBACK inspectTopLevel(HWND window, LPARAM parameter) {
    Scan* scan = (Scan*)parameter;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    bool ours = scan->processId != 0 ? owner == scan->processId : owner != GetCurrentProcessId();
    if (!ours || !IsWindowVisible(window) || scan->seen->count(window))
        return TRUE;
    std::string caption = windowText(window);
    if (caption != errorCaption && caption != adapterCaption && caption != exceptionCaption) {
        if (scan->processId == 0)
            return TRUE; // watching: only boxes count
        scan->seen->insert(window);
        fputs("window ", stdout);
        writeEscaped(caption);
        fputc('\n', stdout);
        fflush(stdout);
        // Closed, so that a box with the wrong caption fails its case at
        // once instead of waiting for the timeout.
        PostMessageA(window, WM_CLOSE, 0, 0);
        return TRUE;
    }
    BoxContents box = readBox(window);
    scan->seen->insert(window);
    scan->boxes++;
    fputs("box ", stdout);
    writeEscaped(box.text);
    fputs("\ncaption ", stdout);
    writeEscaped(caption);
    printf("\nbuttons %d ", box.buttons);
    writeEscaped(box.buttonTexts);
    printf("\nicon %s\n", box.icon ? "shown" : "none");
    fflush(stdout);
    if (scan->screenshot != NULL && scan->boxes == 1)
        takeScreenshot(window, scan);
    // Press OK, or No in a question; a box with neither is closed the way
    // Escape would.
    if (box.okButton != NULL)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)box.okButton);
    else if (box.noButton != NULL)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), (LPARAM)box.noButton);
    else
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// ---- Driving dialogs (--press) ----

static std::string withoutMarks(const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != '&')
            plain += c;
    return plain;
}

struct ControlSearch {
    std::string action; // a button's text, or "=..." for the edit control
    HWND found;
};

static BOOL CALLBACK findControl(HWND child, LPARAM parameter) {
    ControlSearch* search = (ControlSearch*)parameter;
    if (!IsWindowVisible(child))
        return TRUE;
    std::string kind = className(child);
    bool wanted = search->action[0] == '=' ? _stricmp(kind.c_str(), "Edit") == 0
                                           : _stricmp(kind.c_str(), "Button") == 0 &&
                                                 withoutMarks(windowText(child)) == search->action;
    if (!wanted)
        return TRUE;
    search->found = child;
    return FALSE;
}

static HWND controlFor(HWND window, const std::string& action) {
    ControlSearch search = {action, NULL};
    EnumChildWindows(window, findControl, (LPARAM)&search);
    return search.found;
}

// A control's text; a rich edit box's through its own message, in UTF-16
// (its ANSI text may come back empty), as ASCII with others as '?'.
static std::string controlText(HWND control) {
    if (_strnicmp(className(control).c_str(), "RichEdit", 8) != 0)
        return windowText(control);
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring wide((size_t)length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, (WPARAM)wide.size(), (LPARAM)&wide[0],
                        SMTO_ABORTIFHUNG, 5000, &copied);
    std::string text;
    for (size_t index = 0; index < (size_t)copied && index < wide.size(); index++)
        text += wide[index] < 0x80 ? (char)wide[index] : '?';
    if (text.empty())
        text = "(" + className(control) + ")";
    return text;
}

static BOOL CALLBACK reportControl(HWND child, LPARAM) {
    std::string text = IsWindowVisible(child) ? controlText(child) : "";
    if (!text.empty()) {
        fputs("text ", stdout);
        writeEscaped(text);
        fputc('\n', stdout);
    }
    return TRUE;
}

static void reportDialog(HWND window) {
    fputs("dialog ", stdout);
    writeEscaped(windowText(window));
    fputc('\n', stdout);
    EnumChildWindows(window, reportControl, 0);
    fflush(stdout);
}

struct Driver {
    DWORD processId;
    std::vector<std::vector<std::string>> steps; // each dialog's actions
    size_t step;                                 // the dialog now looked for
    size_t action;                               // its next action
    HWND dialog;                                 // found, its actions under way
    // Done since the latest dialog was found: a page that stays up under
    // the dialog it opened is found again after that one.
    std::set<HWND> done;
};

struct DialogSearch {
    Driver* driver;
    HWND found;
};

static BOOL CALLBACK findDialog(HWND window, LPARAM parameter) {
    DialogSearch* search = (DialogSearch*)parameter;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->driver->processId || !IsWindowVisible(window) ||
        search->driver->done.count(window))
        return TRUE;
    const std::vector<std::string>& actions = search->driver->steps[search->driver->step];
    if (controlFor(window, actions.back()) == NULL)
        return TRUE;
    search->found = window;
    return FALSE;
}

// One action on the dialog: 1 done, 0 not yet possible (its control
// missing or disabled).
static int act(HWND dialog, const std::string& action) {
    HWND control = controlFor(dialog, action);
    if (control == NULL || !IsWindowEnabled(control))
        return 0;
    DWORD_PTR result = 0;
    if (action[0] == '=') {
        // Typed, then left: the box takes its text when it loses the focus.
        SendMessageTimeoutA(control, WM_SETTEXT, 0, (LPARAM)(action.c_str() + 1), SMTO_ABORTIFHUNG,
                            5000, &result);
        SendMessageTimeoutA(control, WM_KILLFOCUS, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    } else
        SendMessageTimeoutA(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return 1;
}

// Takes the driving one step on: finds the next dialog, or does its next
// action.
static void drive(Driver* driver) {
    if (driver->step >= driver->steps.size())
        return;
    if (driver->dialog != NULL && !IsWindow(driver->dialog))
        driver->dialog = NULL;
    if (driver->dialog == NULL) {
        DialogSearch search = {driver, NULL};
        EnumWindows(findDialog, (LPARAM)&search);
        if (search.found == NULL)
            return;
        driver->dialog = search.found;
        driver->action = 0;
        driver->done.clear();
        reportDialog(driver->dialog);
    }
    const std::vector<std::string>& actions = driver->steps[driver->step];
    if (!act(driver->dialog, actions[driver->action]))
        return;
    if (++driver->action == actions.size()) {
        driver->done.insert(driver->dialog);
        driver->dialog = NULL;
        driver->step++;
    }
}

static BOOL CALLBACK reportOpenWindow(HWND window, LPARAM parameter) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == (DWORD)parameter && IsWindowVisible(window))
        reportDialog(window);
    return TRUE;
}

static Driver driverOf(DWORD processId, const char* steps) {
    Driver driver = {processId, {}, 0, 0, NULL, {}};
    if (steps != NULL)
        for (const std::string& step : splitOn(steps, '|'))
            driver.steps.push_back(splitOn(step, '+'));
    return driver;
}

static int hold(double seconds) {
    HWND window = CreateWindowA("STATIC", "msgbox_reader hold", 0, 0, 0, 1, 1, NULL, NULL,
                                GetModuleHandleA(NULL), NULL);
    ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(seconds * 1000);
    while (GetTickCount64() < deadline) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(200);
    }
    DestroyWindow(window);
    return 0;
}

static void pruneSeen(std::set<HWND>& seen) {
    // A dismissed box's handle may come back for the next box.
    for (auto window = seen.begin(); window != seen.end();)
        window = IsWindow(*window) ? std::next(window) : seen.erase(window);
}

static volatile LONG inputEnded = 0;

static DWORD WINAPI waitForEndOfInput(LPVOID) {
    char buffer[256];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, NULL) && got > 0) {
    }
    InterlockedExchange(&inputEnded, 1);
    return 0;
}

static int watch(void) {
    CreateThread(NULL, 0, waitForEndOfInput, NULL, 0, NULL);
    std::set<HWND> seen;
    Scan scan = {0, &seen, 0, NULL, NULL};
    for (;;) {
        bool last = InterlockedCompareExchange(&inputEnded, 0, 0) != 0;
        pruneSeen(seen);
        EnumWindows(inspectTopLevel, (LPARAM)&scan);
        if (last)
            break;
        Sleep(20);
    }
    printf("boxes %d\n", scan.boxes);
    return 0;
}

// The directory and the library are taken in UTF-16, so that a name the
// code page cannot write is still the one probed.
static int probeDllDirectory(const wchar_t* directory, const wchar_t* library) {
    if (!SetCurrentDirectoryW(directory)) {
        fwprintf(stderr, L"msgbox_reader: no directory %ls\n", directory);
        return 2;
    }
    SetDllDirectoryA("");
    HMODULE module = LoadLibraryW(library);
    printf("%s\n", module != NULL ? "loaded" : "not loaded");
    return 0;
}

// Wine now and then fails to create a process with ERROR_INTERNAL_ERROR
// and starts the same program on the next try. Nothing of the program has
// run by then, so trying again changes nothing it is tested for.
static int startProgram(const wchar_t* program, wchar_t* commandLine, const wchar_t* directory,
                        bool withoutStandardHandles, PROCESS_INFORMATION* process) {
    for (int attempt = 0; attempt < 3; attempt++) {
        STARTUPINFOW startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        if (withoutStandardHandles)
            startup.dwFlags = STARTF_USESTDHANDLES; // all three left null
        if (CreateProcessW(program, commandLine, NULL, NULL, FALSE, 0, NULL, directory, &startup,
                           process))
            return 0;
        if (GetLastError() != ERROR_INTERNAL_ERROR)
            return -1;
        Sleep(200);
    }
    return -1;
}

// The arguments in UTF-16, so that a program or directory whose name the
// code page cannot write is still started as named.
static wchar_t** wideArguments(int argc) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    return wide != NULL && count == argc ? wide : NULL;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--hold") == 0)
        return hold(atof(argv[2]));
    if (argc == 2 && strcmp(argv[1], "--watch") == 0)
        return watch();
    if (argc == 4 && strcmp(argv[1], "--probe-dll-directory") == 0) {
        wchar_t** wide = wideArguments(argc);
        if (wide == NULL) {
            fprintf(stderr, "msgbox_reader: cannot read the command line in UTF-16\n");
            return 2;
        }
        return probeDllDirectory(wide[2], wide[3]);
    }
    double timeoutSeconds = 30;
    const char* directory = NULL;
    int directoryAt = 0, argumentsAt = 0;
    const char* arguments = NULL;
    const char* steps = NULL;
    bool withoutStandardHandles = false;
    const char* framebuffer = NULL;
    const char* screenshot = NULL;
    int at = 1;
    for (; at + 1 < argc && strncmp(argv[at], "--", 2) == 0; at += 2) {
        if (strcmp(argv[at], "--no-stderr") == 0) {
            withoutStandardHandles = true;
            at--;
        } else if (strcmp(argv[at], "--timeout") == 0)
            timeoutSeconds = atof(argv[at + 1]);
        else if (strcmp(argv[at], "--cwd") == 0) {
            directory = argv[at + 1];
            directoryAt = at + 1;
        } else if (strcmp(argv[at], "--press") == 0) {
            steps = argv[at + 1];
        } else if (strcmp(argv[at], "--arguments") == 0) {
            arguments = argv[at + 1];
            argumentsAt = at + 1;
        } else if (strcmp(argv[at], "--screenshot") == 0 && at + 2 < argc) {
            framebuffer = argv[at + 1];
            screenshot = argv[at + 2];
            at++;
        } else
            break;
    }
    if (at + 1 != argc) {
        fprintf(stderr, "usage: msgbox_reader [--timeout SECONDS] [--cwd DIRECTORY] "
                        "[--arguments TEXT] [--no-stderr] [--screenshot FRAMEBUFFER FILE] "
                        "[--press STEPS] PROGRAM\n");
        return 2;
    }
    const char* program = argv[at];
    wchar_t** wide = wideArguments(argc);
    if (wide == NULL) {
        fprintf(stderr, "msgbox_reader: cannot read the arguments in UTF-16\n");
        return 2;
    }
    std::wstring commandLine = std::wstring(L"\"") + wide[at] + L"\"";
    if (arguments != NULL)
        commandLine += std::wstring(L" ") + wide[argumentsAt];

    PROCESS_INFORMATION process;
    if (startProgram(wide[at], &commandLine[0], directory != NULL ? wide[directoryAt] : NULL,
                     withoutStandardHandles, &process) != 0) {
        fprintf(stderr, "msgbox_reader: cannot start %s: error %lu\n", program,
                (unsigned long)GetLastError());
        return 2;
    }

    std::set<HWND> seen;
    Scan scan = {process.dwProcessId, &seen, 0, framebuffer, screenshot};
    Driver driver = driverOf(process.dwProcessId, steps);
    ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(timeoutSeconds * 1000);
    for (;;) {
        pruneSeen(seen);
        DWORD waited = WaitForSingleObject(process.hProcess, 20);
        if (steps != NULL)
            drive(&driver);
        else
            EnumWindows(inspectTopLevel, (LPARAM)&scan);
        if (waited == WAIT_OBJECT_0)
            break;
        if (GetTickCount64() > deadline) {
            if (steps != NULL)
                EnumWindows(reportOpenWindow, (LPARAM)process.dwProcessId);
            TerminateProcess(process.hProcess, 259);
            printf("pressed %u\nboxes %d\ntimeout\n", (unsigned)driver.step, scan.boxes);
            return 3;
        }
    }
    if (steps != NULL)
        printf("pressed %u\n", (unsigned)driver.step);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    printf("boxes %d\nexit %lu\n", scan.boxes, (unsigned long)status);
    return 0;
}
