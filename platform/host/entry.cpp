/*
 * Runs WinMain from a standard main, with an empty, writable command line.
 */
#include <stddef.h>

#include "platform/platform.h"

int main() {
    char empty[] = "";
    return WinMain(NULL, NULL, empty, 1);
}
