// The splash screen: the image an executable carries and shows at once,
// before the runtime search and the VM's start, and the strict PNG reader
// that turns it into pixels.
#ifndef SPLASH_SPLASH_H
#define SPLASH_SPLASH_H

#include <stddef.h>
#include <stdint.h>

// The largest image taken: a side and the pixels in all. A splash is a
// few hundred pixels wide; anything far beyond is a broken or hostile file.
#define SPLASH_MAX_SIDE 8192u
#define SPLASH_MAX_PIXELS (8u * 1024u * 1024u)

// Decoded pixels, row after row from the top, four bytes each: red, green,
// blue and alpha, not premultiplied.
struct SplashPixels {
    uint32_t width;
    uint32_t height;
    unsigned char* rgba;
};

// Reads a PNG of 8-bit gray, gray with alpha, RGB, RGBA or palette colour,
// not interlaced, with its chunks' CRCs true, and a tRNS chunk where there
// is one. 0 with pixels filled (release them), -1 for anything else: a
// short or overlong chunk, another bit depth, an unknown critical chunk,
// image data that inflate refuses or that holds more or fewer bytes than
// the image, a palette index past the palette, sides past the limits.
int decodeSplashPng(const unsigned char* data, size_t size, SplashPixels* pixels);
void releaseSplashPixels(SplashPixels* pixels);

#endif
