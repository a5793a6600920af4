// The splash window on Windows: a layered popup window, topmost and kept
// off the taskbar, whose premultiplied pixels UpdateLayeredWindow puts on
// the screen with their alpha. GDI32 is loaded from System32 when a window
// is wanted, so the launchers import nothing of it. The window lives on a
// thread of its own with its own message loop.
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

// Shows an image in a layered window run by its own thread. osShowSplashWindow prepares the GDI
// calls, the pixels and an event, starts runSplashWindow and waits on the event until shown holds
// the outcome. A window belongs to the thread that made it, so the timer, osCloseSplashWindow and
// osDismissSplashWindows all end it by a message: the window procedure destroys it, which ends the
// message loop and the thread. The state outlives the window and is freed by osCloseSplashWindow
// once the thread has ended.
#define SPLASH_CLASS_NAME L"" OS_SPLASH_WINDOW_NAME
#define SPLASH_TIMEOUT_TIMER 1
// Lies in the range from WM_APP that Windows leaves to applications, so no system message has this
// number.
#define SPLASH_CLOSE_MESSAGE (WM_APP + 1)

// The GDI calls used, looked up in System32's gdi32.dll.
struct GdiCalls {
    HMODULE library;
    HDC(WINAPI* createCompatibleDc)(HDC);
    HBITMAP(WINAPI* createDibSection)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
    HGDIOBJ(WINAPI* selectObject)(HDC, HGDIOBJ);
    BOOL(WINAPI* deleteObject)(HGDIOBJ);
    BOOL(WINAPI* deleteDc)(HDC);
};

// Starts zeroed, so releaseSplashWindow can tell which steps of a failed start were reached.
struct OsSplashWindow {
    GdiCalls gdi;
    uint32_t width;
    uint32_t height;
    // Blue, green, red, alpha, premultiplied, rows from the top.
    unsigned char* bgra;
    int timeoutSeconds;
    HANDLE thread;
    // A manual-reset event, set once the thread has stored both window and shown; the caller reads
    // them only after waiting on it.
    HANDLE ready;
    HWND window;
    // 1 once the image is on the screen, -1 when it could not be.
    volatile LONG shown;
};

// On failure the library may already be loaded; it stays in gdi->library for releaseSplashWindow
// to free.
static int findGdiCalls(GdiCalls* gdi) {
    gdi->library = LoadLibraryExW(L"gdi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (gdi->library == nullptr)
        return -1;
    gdi->createCompatibleDc =
        (HDC(WINAPI*)(HDC))(void*)GetProcAddress(gdi->library, "CreateCompatibleDC");
    gdi->createDibSection = (HBITMAP(WINAPI*)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD))(
        void*)GetProcAddress(gdi->library, "CreateDIBSection");
    gdi->selectObject =
        (HGDIOBJ(WINAPI*)(HDC, HGDIOBJ))(void*)GetProcAddress(gdi->library, "SelectObject");
    gdi->deleteObject = (BOOL(WINAPI*)(HGDIOBJ))(void*)GetProcAddress(gdi->library, "DeleteObject");
    gdi->deleteDc = (BOOL(WINAPI*)(HDC))(void*)GetProcAddress(gdi->library, "DeleteDC");
    return gdi->createCompatibleDc != nullptr && gdi->createDibSection != nullptr &&
                   gdi->selectObject != nullptr && gdi->deleteObject != nullptr &&
                   gdi->deleteDc != nullptr
               ? 0
               : -1;
}

// Destroying the window sends WM_DESTROY back to this procedure, and the quit message posted there
// makes GetMessageW return 0. The timer's number is not checked, as the window sets just one.
static LRESULT CALLBACK splashWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_TIMER || message == SPLASH_CLOSE_MESSAGE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The pixels handed to the window through a DIB section of our own.
static int putPixels(OsSplashWindow* splash, int left, int top) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = (LONG)splash->width;
    // Negative: rows from the top.
    info.bmiHeader.biHeight = -(LONG)splash->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = splash->gdi.createCompatibleDc(screen);
    // Receives the address of the bitmap's own memory, which the memcpy below fills. At 32 bits a
    // pixel the rows need no padding, so one copy covers them all.
    void* bits = nullptr;
    HBITMAP bitmap = memory != nullptr ? splash->gdi.createDibSection(memory, &info, DIB_RGB_COLORS,
                                                                      &bits, nullptr, 0)
                                       : nullptr;
    int result = -1;
    if (bitmap != nullptr) {
        memcpy(bits, splash->bgra, (size_t)splash->width * splash->height * 4);
        HGDIOBJ previous = splash->gdi.selectObject(memory, bitmap);
        POINT place = {left, top};
        POINT origin = {0, 0};
        SIZE size = {(LONG)splash->width, (LONG)splash->height};
        // The constant alpha of 255 adds no fading of its own; AC_SRC_ALPHA makes the alpha of
        // each pixel count.
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // Sets position, size and content in one step. Windows keeps the content from then on, so
        // the bitmap can go right away and the window procedure handles no painting.
        result = UpdateLayeredWindow(splash->window, screen, &place, &size, memory, &origin, 0,
                                     &blend, ULW_ALPHA)
                     ? 0
                     : -1;
        // A bitmap cannot be deleted while it is selected into a device context, so the earlier
        // one is put back first.
        splash->gdi.selectObject(memory, previous);
        splash->gdi.deleteObject(bitmap);
    }
    if (memory != nullptr)
        splash->gdi.deleteDc(memory);
    ReleaseDC(nullptr, screen);
    return result;
}

static int createSplashWindow(OsSplashWindow* splash) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = splashWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_APPSTARTING);
    windowClass.lpszClassName = SPLASH_CLASS_NAME;
    // The class is never unregistered, so a second splash window in the same process finds it
    // there already, which is no failure.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return -1;
    // Centred on the primary monitor.
    int left = (GetSystemMetrics(SM_CXSCREEN) - (int)splash->width) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - (int)splash->height) / 2;
    splash->window =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, SPLASH_CLASS_NAME, L"",
                        WS_POPUP, left, top, (int)splash->width, (int)splash->height, nullptr,
                        nullptr, windowClass.hInstance, nullptr);
    if (splash->window == nullptr)
        return -1;
    // The pixels are set while the window is still hidden, so it appears with its image complete.
    if (putPixels(splash, left, top) != 0) {
        DestroyWindow(splash->window);
        return -1;
    }
    // Shows the window without taking the keyboard focus from the one in use.
    ShowWindow(splash->window, SW_SHOWNOACTIVATE);
    // Seconds become milliseconds: 30 gives 30000. The time counts from here, and the first
    // WM_TIMER destroys the window, and the timer with it.
    SetTimer(splash->window, SPLASH_TIMEOUT_TIMER, (UINT)splash->timeoutSeconds * 1000u, nullptr);
    return 0;
}

static DWORD WINAPI runSplashWindow(void* argument) {
    OsSplashWindow* splash = (OsSplashWindow*)argument;
    int created = createSplashWindow(splash);
    // Stored before the event is set, so the woken caller never finds 0. Both outcomes pass
    // through here, which lets the caller wait without a time limit.
    InterlockedExchange(&splash->shown, created == 0 ? 1 : -1);
    SetEvent(splash->ready);
    if (created != 0)
        return 0;
    MSG message;
    // Ends on 0, the quit message, and also on -1, an error; a plain test for non-zero would go on
    // after an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// Straight RGBA to premultiplied BGRA, as a layered window takes it.
static unsigned char* premultipliedBgra(const unsigned char* rgba, size_t count) {
    unsigned char* bgra = (unsigned char*)malloc(count * 4);
    if (bgra == nullptr)
        return nullptr;
    for (size_t index = 0; index < count; index++) {
        const unsigned char* in = rgba + 4 * index;
        unsigned char* out = bgra + 4 * index;
        unsigned alpha = in[3];
        // Adding 127 rounds to the nearest value. Red 200, green 100, blue 50 at alpha 128 become
        // the bytes 25, 50, 100, 128. No colour can exceed its alpha, which premultiplied pixels
        // require.
        out[0] = (unsigned char)((in[2] * alpha + 127) / 255);
        out[1] = (unsigned char)((in[1] * alpha + 127) / 255);
        out[2] = (unsigned char)((in[0] * alpha + 127) / 255);
        out[3] = (unsigned char)alpha;
    }
    return bgra;
}

// The thread must have ended or never started, since it uses the event, the pixels and the GDI
// calls released here. Closing its handle does not stop it.
static void releaseSplashWindow(OsSplashWindow* splash) {
    if (splash->thread != nullptr)
        CloseHandle(splash->thread);
    if (splash->ready != nullptr)
        CloseHandle(splash->ready);
    if (splash->gdi.library != nullptr)
        FreeLibrary(splash->gdi.library);
    free(splash->bgra);
    free(splash);
}

OsSplashWindow* osShowSplashWindow(uint32_t width, uint32_t height, const unsigned char* rgba,
                                   int timeoutSeconds) {
    if (width == 0 || height == 0)
        return nullptr;
    OsSplashWindow* splash = (OsSplashWindow*)calloc(1, sizeof(OsSplashWindow));
    if (splash == nullptr)
        return nullptr;
    splash->width = width;
    splash->height = height;
    splash->timeoutSeconds = timeoutSeconds;
    // The thread is started last because it uses what the other steps prepare. The pixels are
    // converted into a copy, so rgba is not needed after the call returns.
    if (findGdiCalls(&splash->gdi) != 0 ||
        (splash->bgra = premultipliedBgra(rgba, (size_t)width * height)) == nullptr ||
        (splash->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr)) == nullptr ||
        (splash->thread = CreateThread(nullptr, 0, runSplashWindow, splash, 0, nullptr)) ==
            nullptr) {
        releaseSplashWindow(splash);
        return nullptr;
    }
    WaitForSingleObject(splash->ready, INFINITE);
    if (splash->shown < 0) {
        // The event can wake this caller while the thread is still returning from SetEvent, so the
        // thread must end before the handle is closed.
        WaitForSingleObject(splash->thread, INFINITE);
        releaseSplashWindow(splash);
        return nullptr;
    }
    return splash;
}

void osCloseSplashWindow(OsSplashWindow* splash) {
    if (splash == nullptr)
        return;
    // DestroyWindow works only on the thread that made the window, so the request is posted. After
    // a timeout the window is gone and the thread finished, so the wait below returns at once.
    PostMessageW(splash->window, SPLASH_CLOSE_MESSAGE, 0, 0);
    WaitForSingleObject(splash->thread, INFINITE);
    releaseSplashWindow(splash);
}

// Only asks the windows to close, without waiting or freeing; the owner of an OsSplashWindow still
// has to pass it to osCloseSplashWindow.
void osDismissSplashWindows(void) {
    DWORD process = GetCurrentProcessId();
    for (HWND window = FindWindowExW(nullptr, nullptr, SPLASH_CLASS_NAME, nullptr);
         window != nullptr; window = FindWindowExW(nullptr, window, SPLASH_CLASS_NAME, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // The search covers all top-level windows of the desktop, so another process's splash
        // window can turn up and must be left alone.
        if (owner == process)
            PostMessageW(window, SPLASH_CLOSE_MESSAGE, 0, 0);
    }
}
