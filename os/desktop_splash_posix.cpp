// The splash window under X11. The X library is loaded when a window is
// wanted, from the system's library folders, so the launcher needs none:
// without it, or without a display, nothing is shown. Only the few calls
// used are declared here, with the X protocol's numbers they need.
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "os/os.h"

// Shows an image in a centred X11 window from a thread of its own until it is closed or its time
// runs out. osShowSplashWindow loads the library, converts the pixels, opens the display and
// starts runSplashWindow, then waits for that thread to announce success or failure. The thread
// creates, draws and redraws the window; osCloseSplashWindow sets closing, joins the thread and
// frees the state. The lock guards shown and closing, through which the two threads talk. The
// display passes to the thread at its start and back at the join, so the X calls need no lock.
typedef unsigned long XId;

// The calls of the X library used, looked up by name.
struct XCalls {
    void* (*openDisplay)(const char* name);
    int (*closeDisplay)(void* display);
    int (*defaultScreen)(void* display);
    XId (*rootWindow)(void* display, int screen);
    int (*displayWidth)(void* display, int screen);
    int (*displayHeight)(void* display, int screen);
    int (*defaultDepth)(void* display, int screen);
    void* (*defaultVisual)(void* display, int screen);
    void* (*defaultGc)(void* display, int screen);
    XId (*createSimpleWindow)(void* display, XId parent, int x, int y, unsigned width,
                              unsigned height, unsigned border, unsigned long borderPixel,
                              unsigned long background);
    int (*storeName)(void* display, XId window, const char* name);
    int (*setClassHint)(void* display, XId window, void* hint);
    XId (*internAtom)(void* display, const char* name, int onlyIfExists);
    int (*changeProperty)(void* display, XId window, XId property, XId type, int format, int mode,
                          const unsigned char* data, int count);
    int (*selectInput)(void* display, XId window, long mask);
    int (*mapRaised)(void* display, XId window);
    void* (*createImage)(void* display, void* visual, unsigned depth, int format, int offset,
                         char* data, unsigned width, unsigned height, int pad, int lineBytes);
    int (*putImage)(void* display, XId drawable, void* gc, void* image, int sourceX, int sourceY,
                    int x, int y, unsigned width, unsigned height);
    // Counts the events that can be read without blocking. With none queued it first sends the
    // buffered requests, which is how createWindow's map request gets to the server.
    int (*pending)(void* display);
    int (*nextEvent)(void* display, void* event);
    int (*sync)(void* display, int discard);
    int (*destroyWindow)(void* display, XId window);
    int (*free)(void* data);
};

#define X_EXPOSURE_MASK (1L << 15)
#define X_STRUCTURE_NOTIFY_MASK (1L << 17)
#define X_EXPOSE 12
#define X_MAP_NOTIFY 19
#define X_Z_PIXMAP 2
#define X_ATOM_TYPE 4
#define X_PROP_MODE_REPLACE 0
// An event is a union of 24 longs; its type is the first int.
#define X_EVENT_LONGS 24

// Copies just the bytes of the first int: where a long is wider than an int, event[0] taken whole
// would mix in the bytes after the type.
static int eventType(const long* event) {
    int type;
    memcpy(&type, event, sizeof type);
    return type;
}

// Has the layout of the library's XClassHint, two char pointers, because setClassHint reads it
// through a void pointer.
struct XClassHintRecord {
    char* name;
    char* className;
};

// Starts zeroed, so a null pointer marks a step not reached and releaseSplashWindow can follow a
// failure at any step. Fields other than shown and closing need no lock: the caller fills in what
// the thread reads before starting it, and touches what the thread wrote only after joining it.
struct OsSplashWindow {
    XCalls x;
    void* library;
    void* display;
    XId window;
    // Refers to pixels instead of holding a copy, so pixels must live as long as drawing goes on.
    void* image;
    uint32_t width;
    uint32_t height;
    int timeoutSeconds;
    pthread_t thread;
    pthread_mutex_t lock;
    // Signalled when shown leaves 0. Nothing waits on it for closing, which the thread polls.
    pthread_cond_t changed;
    // 1 once the first image is on the screen, -1 when it could not be.
    int shown;
    // Goes from 0 to 1 once, in osCloseSplashWindow; keepDrawn looks at it between pauses.
    int closing;
    // The image in the display's pixel form, 0x00RRGGBB.
    uint32_t* pixels;
};

// Stops at the first name the library lacks and leaves the remaining pointers null, so after -1
// none of the calls may be used.
static int findCalls(void* library, XCalls* x) {
    struct Entry {
        void** place;
        const char* name;
    } entries[] = {
        {(void**)&x->openDisplay, "XOpenDisplay"},
        {(void**)&x->closeDisplay, "XCloseDisplay"},
        {(void**)&x->defaultScreen, "XDefaultScreen"},
        {(void**)&x->rootWindow, "XRootWindow"},
        {(void**)&x->displayWidth, "XDisplayWidth"},
        {(void**)&x->displayHeight, "XDisplayHeight"},
        {(void**)&x->defaultDepth, "XDefaultDepth"},
        {(void**)&x->defaultVisual, "XDefaultVisual"},
        {(void**)&x->defaultGc, "XDefaultGC"},
        {(void**)&x->createSimpleWindow, "XCreateSimpleWindow"},
        {(void**)&x->storeName, "XStoreName"},
        {(void**)&x->setClassHint, "XSetClassHint"},
        {(void**)&x->internAtom, "XInternAtom"},
        {(void**)&x->changeProperty, "XChangeProperty"},
        {(void**)&x->selectInput, "XSelectInput"},
        {(void**)&x->mapRaised, "XMapRaised"},
        {(void**)&x->createImage, "XCreateImage"},
        {(void**)&x->putImage, "XPutImage"},
        {(void**)&x->pending, "XPending"},
        {(void**)&x->nextEvent, "XNextEvent"},
        {(void**)&x->sync, "XSync"},
        {(void**)&x->destroyWindow, "XDestroyWindow"},
        {(void**)&x->free, "XFree"},
    };
    for (const Entry& entry : entries)
        if ((*entry.place = dlsym(library, entry.name)) == nullptr)
            return -1;
    return 0;
}

// Straight alpha blended over white: a screen without a compositor has no
// transparent windows.
static uint32_t blendedPixel(const unsigned char* rgba) {
    uint32_t alpha = rgba[3];
    uint32_t pixel = 0;
    for (int channel = 0; channel < 3; channel++) {
        // Adding 127 before dividing by 255 rounds to the nearest value. Red 255, 0, 0 at alpha
        // 128 gives 65152 / 255 = 255 for red and 32512 / 255 = 127 for green and blue, so the
        // pixel is 0x00FF7F7F. Alpha 0 gives white, alpha 255 the colour unchanged.
        uint32_t value = (rgba[channel] * alpha + 255 * (255 - alpha) + 127) / 255;
        pixel = pixel << 8 | value;
    }
    return pixel;
}

// The 20 ms pause sets the pace of both polling loops, and so about how long a close request or an
// exposure can wait.
static void sleepBriefly(void) {
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

static void drawImage(OsSplashWindow* splash) {
    int screen = splash->x.defaultScreen(splash->display);
    splash->x.putImage(splash->display, splash->window,
                       splash->x.defaultGc(splash->display, screen), splash->image, 0, 0, 0, 0,
                       splash->width, splash->height);
    // Waits until the server has handled the drawing, so that shown becomes 1 only after the image
    // was put. The 0 keeps events that arrive meanwhile in the queue for the loops to read.
    splash->x.sync(splash->display, 0);
}

// Draws on every exposure until closed or timed out.
static void keepDrawn(OsSplashWindow* splash) {
    // The time counts from after the first drawing, not from the call of osShowSplashWindow. With
    // 0 seconds the loop ends on its first pass.
    time_t end = time(nullptr) + splash->timeoutSeconds;
    long event[X_EVENT_LONGS];
    for (;;) {
        pthread_mutex_lock(&splash->lock);
        int closing = splash->closing;
        pthread_mutex_unlock(&splash->lock);
        if (closing || time(nullptr) >= end)
            return;
        int exposed = 0;
        // nextEvent blocks on an empty queue, which would keep the loop from seeing closing or the
        // timeout; hence the test before each read. The queue is emptied first, so that a burst of
        // exposures costs one drawing.
        while (splash->x.pending(splash->display) > 0) {
            splash->x.nextEvent(splash->display, event);
            exposed |= eventType(event) == X_EXPOSE;
        }
        if (exposed)
            drawImage(splash);
        sleepBriefly();
    }
}

// Sets the result under the lock that the waiting caller holds while testing it, so the wake-up
// cannot fall between its test and its wait.
static void announce(OsSplashWindow* splash, int shown) {
    pthread_mutex_lock(&splash->lock);
    splash->shown = shown;
    pthread_cond_broadcast(&splash->changed);
    pthread_mutex_unlock(&splash->lock);
}

// Both failures come before the window exists, so the caller has no window to destroy; an image
// already made is left to releaseSplashWindow.
static int createWindow(OsSplashWindow* splash) {
    XCalls& x = splash->x;
    int screen = x.defaultScreen(splash->display);
    int depth = x.defaultDepth(splash->display, screen);
    // Only the true-colour screens of today: 24 bits in 32-bit pixels.
    if (depth != 24 && depth != 32)
        return -1;
    // 32 is the padding of a row in bits, which 32-bit pixels always meet. The final 0 lets the
    // library work out the row length, taking rows to follow each other without gaps, as
    // fillPixels lays them out.
    splash->image =
        x.createImage(splash->display, x.defaultVisual(splash->display, screen), (unsigned)depth,
                      X_Z_PIXMAP, 0, (char*)splash->pixels, splash->width, splash->height, 32, 0);
    if (splash->image == nullptr)
        return -1;
    // A 400 pixel wide image on a 1920 pixel wide screen starts at 760. The casts keep the
    // subtraction signed: an image wider than the screen gets a negative start and is cut equally
    // on both sides.
    int left = (x.displayWidth(splash->display, screen) - (int)splash->width) / 2;
    int top = (x.displayHeight(splash->display, screen) - (int)splash->height) / 2;
    splash->window = x.createSimpleWindow(splash->display, x.rootWindow(splash->display, screen),
                                          left, top, splash->width, splash->height, 0, 0, 0xffffff);
    // A writable array, since the hint's fields are plain char pointers. It serves as instance
    // name, class name and title, and may be local because the library sends its contents on to
    // the server.
    char name[] = OS_SPLASH_WINDOW_NAME;
    XClassHintRecord hint = {name, name};
    x.setClassHint(splash->display, splash->window, &hint);
    x.storeName(splash->display, splash->window, name);
    // A window manager shows a splash window without a frame, above the rest.
    long type = (long)x.internAtom(splash->display, "_NET_WM_WINDOW_TYPE_SPLASH", 0);
    // Format 32 data is passed to the library as an array of longs, even where a long has 64 bits,
    // so type must be a long and not a 32-bit integer.
    x.changeProperty(splash->display, splash->window,
                     x.internAtom(splash->display, "_NET_WM_WINDOW_TYPE", 0), X_ATOM_TYPE, 32,
                     X_PROP_MODE_REPLACE, (const unsigned char*)&type, 1);
    // Must come before mapRaised: events are not reported for a time before they were selected,
    // and waitForMapAndDraw would then miss the map event.
    x.selectInput(splash->display, splash->window, X_EXPOSURE_MASK | X_STRUCTURE_NOTIFY_MASK);
    x.mapRaised(splash->display, splash->window);
    return 0;
}

// Waits, a bounded while, for the window to be mapped, then draws it.
static void waitForMapAndDraw(OsSplashWindow* splash) {
    long event[X_EVENT_LONGS];
    // 100 tries of 20 ms bound the wait to about 2 seconds. The image is drawn even when no event
    // came, so the caller of osShowSplashWindow is not held up for good.
    for (int tries = 0; tries < 100; tries++) {
        int mapped = 0;
        // Reading stops at the first matching event. An exposure queued behind it stays there for
        // keepDrawn, which then draws again.
        while (!mapped && splash->x.pending(splash->display) > 0) {
            splash->x.nextEvent(splash->display, event);
            mapped = eventType(event) == X_MAP_NOTIFY || eventType(event) == X_EXPOSE;
        }
        if (mapped)
            break;
        sleepBriefly();
    }
    drawImage(splash);
}

// Announces exactly one result on either path, as osShowSplashWindow waits without a time limit.
// After a timeout the thread ends by itself, but the state stays until osCloseSplashWindow joins
// it.
static void* runSplashWindow(void* argument) {
    OsSplashWindow* splash = (OsSplashWindow*)argument;
    if (createWindow(splash) != 0) {
        announce(splash, -1);
        return nullptr;
    }
    waitForMapAndDraw(splash);
    announce(splash, 1);
    keepDrawn(splash);
    splash->x.destroyWindow(splash->display, splash->window);
    splash->x.sync(splash->display, 0);
    return nullptr;
}

// Call it only when no thread is running on the state. The library is unloaded after the last call
// into it, and display or image can be set only once findCalls has succeeded, so the two pointers
// used here are valid.
static void releaseSplashWindow(OsSplashWindow* splash) {
    // Frees the image record alone; the pixels it refers to came from malloc and are freed below.
    if (splash->image != nullptr)
        splash->x.free(splash->image);
    if (splash->display != nullptr)
        splash->x.closeDisplay(splash->display);
    if (splash->library != nullptr)
        dlclose(splash->library);
    pthread_mutex_destroy(&splash->lock);
    pthread_cond_destroy(&splash->changed);
    free(splash->pixels);
    free(splash);
}

static int fillPixels(OsSplashWindow* splash, const unsigned char* rgba) {
    // Widened before multiplying: 70000 by 70000 pixels would overflow 32 bits.
    size_t count = (size_t)splash->width * splash->height;
    splash->pixels = (uint32_t*)malloc(count * sizeof(uint32_t));
    if (splash->pixels == nullptr)
        return -1;
    for (size_t index = 0; index < count; index++)
        splash->pixels[index] = blendedPixel(rgba + 4 * index);
    return 0;
}

OsSplashWindow* osShowSplashWindow(uint32_t width, uint32_t height, const unsigned char* rgba,
                                   int timeoutSeconds) {
    const char* display = getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0' || width == 0 || height == 0)
        return nullptr;
    OsSplashWindow* splash = (OsSplashWindow*)calloc(1, sizeof(OsSplashWindow));
    if (splash == nullptr)
        return nullptr;
    pthread_mutex_init(&splash->lock, nullptr);
    pthread_cond_init(&splash->changed, nullptr);
    splash->width = width;
    splash->height = height;
    splash->timeoutSeconds = timeoutSeconds;
    splash->library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // The order matters: each step uses the ones before it, and the thread comes last because it
    // reads them all. The pixels are converted here, so rgba is not needed after the call returns.
    if (splash->library == nullptr || findCalls(splash->library, &splash->x) != 0 ||
        fillPixels(splash, rgba) != 0 ||
        (splash->display = splash->x.openDisplay(nullptr)) == nullptr ||
        pthread_create(&splash->thread, nullptr, runSplashWindow, splash) != 0) {
        releaseSplashWindow(splash);
        return nullptr;
    }
    pthread_mutex_lock(&splash->lock);
    // The loop covers both a wake-up without cause and a thread that announced before this point,
    // in which case there is no wait at all.
    while (splash->shown == 0)
        pthread_cond_wait(&splash->changed, &splash->lock);
    int shown = splash->shown;
    pthread_mutex_unlock(&splash->lock);
    if (shown < 0) {
        // The thread may still be leaving announce with the lock in use, so it has to end before
        // the lock is destroyed.
        pthread_join(splash->thread, nullptr);
        releaseSplashWindow(splash);
        return nullptr;
    }
    return splash;
}

// Takes ownership of splash, which must not be used afterwards. It also works after a timeout: the
// thread has then already ended and the join returns at once.
void osCloseSplashWindow(OsSplashWindow* splash) {
    if (splash == nullptr)
        return;
    pthread_mutex_lock(&splash->lock);
    splash->closing = 1;
    pthread_mutex_unlock(&splash->lock);
    pthread_join(splash->thread, nullptr);
    releaseSplashWindow(splash);
}

// A failed launch's message is a line on standard error here: nothing to
// stand over.
void osDismissSplashWindows(void) {}
