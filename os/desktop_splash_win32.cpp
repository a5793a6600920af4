// The splash window on Windows: not drawn by the launcher yet. The image
// still reaches the runtime's own splash-screen library, which shows it
// while the VM starts.
#include "os/os.h"

OsSplashWindow* osShowSplashWindow(uint32_t, uint32_t, const unsigned char*, int) {
    return nullptr;
}

void osCloseSplashWindow(OsSplashWindow*) {}
