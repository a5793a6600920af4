#include <stdlib.h>

#include "launcher/launcher.h"
#include "os/os.h"

// The process command line and show state are deliberately ignored: what
// to launch comes from the embedded command line.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    excludeCurrentDirectoryFromDllSearch();
    exit(runLaunch());
}
