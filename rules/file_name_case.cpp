// Letters in the case Windows compares file names in: the simple
// one-to-one uppercase mappings of its table (no letter becomes two, so
// "ß" stays itself), for ASCII, Latin-1, Latin Extended-A and -B,
// Greek, Cyrillic, Armenian and the fullwidth forms. Final sigma folds
// with sigma, as Windows folds it; dotless i and long s keep their case,
// since Windows maps nothing from outside ASCII into it.
#include "rules/rules.h"

#include <stdlib.h>
#include <string.h>

long nextUtf8Character(const unsigned char** at) {
    const unsigned char* p = *at;
    int extra = p[0] < 0x80             ? 0
                : (p[0] & 0xe0) == 0xc0 ? 1
                : (p[0] & 0xf0) == 0xe0 ? 2
                : (p[0] & 0xf8) == 0xf0 ? 3
                                        : -1;
    if (extra < 0)
        return -1;
    long value = extra == 0 ? p[0] : p[0] & (0x3f >> extra);
    for (int index = 1; index <= extra; index++) {
        if ((p[index] & 0xc0) != 0x80)
            return -1;
        value = value << 6 | (p[index] & 0x3f);
    }
    static const long smallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < smallest[extra] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return -1;
    *at = p + extra + 1;
    return value;
}

size_t putUtf8Character(long character, char* out) {
    if (character < 0x80) {
        out[0] = (char)character;
        return 1;
    }
    size_t length = character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
    static const unsigned char lead[] = {0, 0, 0xc0, 0xe0, 0xf0};
    for (size_t index = length - 1; index > 0; index--) {
        out[index] = (char)(0x80 | (character & 0x3f));
        character >>= 6;
    }
    out[0] = (char)(lead[length] | character);
    return length;
}

// Lower-case letters first to last, every step-th one, each becoming the
// letter delta away.
struct CaseRun {
    long first;
    long last;
    int step;
    int delta;
};

static const CaseRun upperCaseRuns[] = {
    {0x0061, 0x007a, 1, -32},   {0x00b5, 0x00b5, 1, 743},  {0x00e0, 0x00f6, 1, -32},
    {0x00f8, 0x00fe, 1, -32},   {0x00ff, 0x00ff, 1, 121},  {0x0101, 0x012f, 2, -1},
    {0x0133, 0x0137, 2, -1},    {0x013a, 0x0148, 2, -1},   {0x014b, 0x0177, 2, -1},
    {0x017a, 0x017e, 2, -1},    {0x0180, 0x0180, 1, 195},  {0x0183, 0x0185, 2, -1},
    {0x0188, 0x0188, 1, -1},    {0x018c, 0x018c, 1, -1},   {0x0192, 0x0192, 1, -1},
    {0x0195, 0x0195, 1, 97},    {0x0199, 0x0199, 1, -1},   {0x019a, 0x019a, 1, 163},
    {0x019e, 0x019e, 1, 130},   {0x01a1, 0x01a5, 2, -1},   {0x01a8, 0x01a8, 1, -1},
    {0x01ad, 0x01ad, 1, -1},    {0x01b0, 0x01b0, 1, -1},   {0x01b4, 0x01b6, 2, -1},
    {0x01b9, 0x01b9, 1, -1},    {0x01bd, 0x01bd, 1, -1},   {0x01bf, 0x01bf, 1, 56},
    {0x01c5, 0x01c5, 1, -1},    {0x01c6, 0x01c6, 1, -2},   {0x01c8, 0x01c8, 1, -1},
    {0x01c9, 0x01c9, 1, -2},    {0x01cb, 0x01cb, 1, -1},   {0x01cc, 0x01cc, 1, -2},
    {0x01ce, 0x01dc, 2, -1},    {0x01dd, 0x01dd, 1, -79},  {0x01df, 0x01ef, 2, -1},
    {0x01f2, 0x01f2, 1, -1},    {0x01f3, 0x01f3, 1, -2},   {0x01f5, 0x01f5, 1, -1},
    {0x01f9, 0x021f, 2, -1},    {0x0223, 0x0233, 2, -1},   {0x023c, 0x023c, 1, -1},
    {0x023f, 0x0240, 1, 10815}, {0x0242, 0x0242, 1, -1},   {0x0247, 0x024f, 2, -1},
    {0x0371, 0x0373, 2, -1},    {0x0377, 0x0377, 1, -1},   {0x037b, 0x037d, 1, 130},
    {0x03ac, 0x03ac, 1, -38},   {0x03ad, 0x03af, 1, -37},  {0x03b1, 0x03c1, 1, -32},
    {0x03c2, 0x03c2, 1, -31},   {0x03c3, 0x03cb, 1, -32},  {0x03cc, 0x03cc, 1, -64},
    {0x03cd, 0x03ce, 1, -63},   {0x03d0, 0x03d0, 1, -62},  {0x03d1, 0x03d1, 1, -57},
    {0x03d5, 0x03d5, 1, -47},   {0x03d6, 0x03d6, 1, -54},  {0x03d7, 0x03d7, 1, -8},
    {0x03d9, 0x03ef, 2, -1},    {0x03f0, 0x03f0, 1, -86},  {0x03f1, 0x03f1, 1, -80},
    {0x03f2, 0x03f2, 1, 7},     {0x03f3, 0x03f3, 1, -116}, {0x03f5, 0x03f5, 1, -96},
    {0x03f8, 0x03f8, 1, -1},    {0x03fb, 0x03fb, 1, -1},   {0x0430, 0x044f, 1, -32},
    {0x0450, 0x045f, 1, -80},   {0x0461, 0x0481, 2, -1},   {0x048b, 0x04bf, 2, -1},
    {0x04c2, 0x04ce, 2, -1},    {0x04cf, 0x04cf, 1, -15},  {0x04d1, 0x052f, 2, -1},
    {0x0561, 0x0586, 1, -48},   {0xff41, 0xff5a, 1, -32},
};

static long windowsUpperCase(long character) {
    for (const CaseRun& run : upperCaseRuns)
        if (character >= run.first && character <= run.last &&
            (character - run.first) % run.step == 0)
            return character + run.delta;
    return character;
}

char* windowsUpperCaseName(const char* name) {
    // An upper-case form takes at most one byte more than its letter's two.
    char* upper = (char*)malloc(strlen(name) * 2 + 1);
    if (upper == nullptr)
        return nullptr;
    const unsigned char* at = (const unsigned char*)name;
    size_t length = 0;
    while (*at != '\0') {
        long character = nextUtf8Character(&at);
        if (character < 0) {
            free(upper);
            return nullptr;
        }
        length += putUtf8Character(windowsUpperCase(character), upper + length);
    }
    upper[length] = '\0';
    return upper;
}
