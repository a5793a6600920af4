#include "rules/rules.h"

#include <string.h>

// What Windows takes for a device wherever it stands in a path, whatever
// follows the first dot: "CON", "nul.txt", "Lpt1.tar.gz". COM0 and LPT0,
// and COM or LPT with a superscript 1, 2 or 3 (UTF-8), are among them too.
static const char* const deviceNames[] = {"CON", "PRN", "AUX", "NUL", nullptr};
static const char* const numberedDevices[] = {"COM", "LPT", nullptr};

static int isDeviceNumber(const char* text, size_t length) {
    if (length == 1)
        return text[0] >= '0' && text[0] <= '9';
    // ¹ is U+00B9, ² U+00B2, ³ U+00B3.
    return length == 2 && (unsigned char)text[0] == 0xc2 &&
           ((unsigned char)text[1] == 0xb9 || (unsigned char)text[1] == 0xb2 ||
            (unsigned char)text[1] == 0xb3);
}

static int sameLetters(const char* text, const char* upper, size_t length) {
    for (size_t index = 0; index < length; index++) {
        char c = text[index];
        if ((c >= 'a' && c <= 'z' ? (char)(c - 32) : c) != upper[index])
            return 0;
    }
    return 1;
}

// What comes before the first dot, without the spaces Windows drops from its
// end ("NUL .txt" is NUL too), names a device.
static int isDeviceName(const char* name) {
    const char* dot = strchr(name, '.');
    size_t length = dot != nullptr ? (size_t)(dot - name) : strlen(name);
    while (length > 0 && name[length - 1] == ' ')
        length--;
    for (int index = 0; deviceNames[index] != nullptr; index++)
        if (length == 3 && sameLetters(name, deviceNames[index], 3))
            return 1;
    for (int index = 0; numberedDevices[index] != nullptr; index++)
        if (length > 3 && sameLetters(name, numberedDevices[index], 3) &&
            isDeviceNumber(name + 3, length - 3))
            return 1;
    return 0;
}

static int isOnlyDots(const char* name) {
    return name[strspn(name, ".")] == '\0';
}

int isSafeFileName(const char* name) {
    size_t length = strlen(name);
    if (length == 0 || isOnlyDots(name) || name[length - 1] == '.' || name[length - 1] == ' ')
        return 0;
    for (const char* at = name; *at != '\0'; at++)
        if (strchr("\\/|:*?\"<>", *at) != nullptr || (unsigned char)*at < 0x20 ||
            (unsigned char)*at == 0x7f)
            return 0;
    return !isDeviceName(name);
}
