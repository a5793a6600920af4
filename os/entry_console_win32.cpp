// The console program's entry on Windows: the console subsystem starts at
// main(), which hands over to the program's WinMain as the GUI entry does;
// the program reads its own arguments.
#include <stddef.h>

#include "os/os.h"

int main() {
    char empty[] = "";
    return WinMain(nullptr, nullptr, empty, SW_SHOWDEFAULT);
}
