// The launcher's own splash window: the carried image read and shown by
// the system's window, before anything else of the launch is done.
#include <stdlib.h>

#include "os/os.h"
#include "splash/splash.h"

OsSplashWindow* showOwnSplashWindow(void) {
    size_t size = 0;
    unsigned char* image = readOwnSplashImage(&size);
    if (image == nullptr)
        return nullptr;
    SplashPixels pixels;
    OsSplashWindow* window = nullptr;
    if (decodeSplashPng(image, size, &pixels) == 0) {
        window = osShowSplashWindow(pixels.width, pixels.height, pixels.rgba,
                                    SPLASH_DEFAULT_TIMEOUT_SECONDS);
        releaseSplashPixels(&pixels);
    }
    free(image);
    return window;
}
