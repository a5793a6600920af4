#include "adapter/splash_screen/splash_screen.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "adapter/launch_trace/launch_trace.h"
#include "adapter/modern_vm/vm_library.h"
#include "os/os.h"
#include "rules/rules.h"
#include "splash/splash.h"

// The library's entry points the java command uses.
typedef void (*SplashInitEntry)(void);
typedef int (*SplashLoadMemoryEntry)(void* data, int size);
typedef void (*SplashCloseEntry)(void);

static char* splashLibraryPath(const char* home) {
    RuntimeSystem system = ownRuntimeSystem();
    const char* place = runtimeSplashLibraryPlace(system);
    size_t size = strlen(home) + strlen(place) + 2;
    char* path = (char*)malloc(size);
    if (path != nullptr)
        snprintf(path, size, "%s%c%s", home, runtimePathSeparator(system), place);
    return path;
}

// The image's bytes are kept for the process: the library may still read
// them while it shows the image.
static void showImage(HMODULE library, unsigned char* image, size_t size, HandedSplash* splash) {
    SplashInitEntry init = (SplashInitEntry)(void*)GetProcAddress(library, "SplashInit");
    SplashLoadMemoryEntry load =
        (SplashLoadMemoryEntry)(void*)GetProcAddress(library, "SplashLoadMemory");
    SplashCloseEntry close = (SplashCloseEntry)(void*)GetProcAddress(library, "SplashClose");
    if (init == nullptr || load == nullptr || close == nullptr) {
        traceLaunch("the runtime's splash-screen library lacks its entry points");
        free(image);
        return;
    }
    init();
    if (load(image, (int)size) == 0) {
        traceLaunch("the runtime's splash-screen library refused the image");
        return;
    }
    splash->close = close;
    traceLaunch("splash image of %lu bytes handed to the runtime", (unsigned long)size);
}

void handSplashToRuntime(const char* home, HandedSplash* splash) {
    splash->close = nullptr;
    size_t size = 0;
    unsigned char* image = readOwnSplashImage(&size);
    if (image == nullptr)
        return;
    char* path = splashLibraryPath(home);
    // By its full path in the runtime, where Java's own SplashScreen loads
    // it: the same library, so the program finds the splash shown here.
    HMODULE library = path != nullptr && pathExists(path) ? loadLibraryConfined(path) : nullptr;
    if (library == nullptr) {
        traceLaunch("no splash-screen library in the runtime (%s)",
                    path != nullptr ? path : "out of memory");
        free(image);
    } else {
        showImage(library, image, size, splash);
    }
    free(path);
}

void closeHandedSplash(HandedSplash* splash) {
    if (splash->close != nullptr)
        splash->close();
    splash->close = nullptr;
}
