/*
 * Hands the arguments after the program's name on, then runs WinMain.
 */
#include <stddef.h>

#include "os/os.h"

int main(int argc, char** argv) {
    hostSetProcessArguments(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
    char empty[] = "";
    return WinMain(nullptr, nullptr, empty, 1);
}
