#include <stdlib.h>

#include "launcher/launcher.h"
#include "os/os.h"

// The console launcher: the same launch as the GUI one, for command-line
// programs. Its own arguments reach the program only through %* in the
// stored line, as for the GUI one.
static int runConsoleLaunch(void) {
    excludeCurrentDirectoryFromDllSearch();
    selectConsoleLauncher();
    return runLaunch();
}

// The system's main() (os_console_entry) hands over here, as it does for
// the GUI launcher.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    exit(runConsoleLaunch());
}
