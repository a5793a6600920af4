// The Windows desktop's question box and the opening of an address. Kept
// apart from the rest of the backend so that only a program that asks
// imports SHELL32: the launchers import nothing of it.
#include "os/os.h"

// Processes, environment and system services

int askYesNoInBox(const char* caption, const char* text) {
    return MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONERROR) == IDYES ? 1 : 0;
}

void openAddress(const char* address) {
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}
