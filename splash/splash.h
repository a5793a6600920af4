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

// Where an executable carries its image: on Windows a resource of this
// type and name; elsewhere a file beside it, its path with this suffix.
#define SPLASH_RESOURCE_TYPE "JAVALAUNCHSPLASH"
#define SPLASH_RESOURCE_ID 1
#define SPLASH_FILE_SUFFIX ".splash.png"
// The largest image file read.
#define SPLASH_MAX_FILE_SIZE (16u * 1024u * 1024u)

// The image the running executable carries, as a new allocation of *size
// bytes, or null when it carries none. A file beside the executable is
// read only when trusted as its options file is (no link, owned by this
// user or root, nobody else may write it); its contents are not checked
// here.
unsigned char* readOwnSplashImage(size_t* size);

// How long the launcher's own window stays at most, in seconds, when the
// program shows no window of its own.
#define SPLASH_DEFAULT_TIMEOUT_SECONDS 30

struct OsSplashWindow;
// The launcher's own window with the image the executable carries, shown
// at once; null when it carries none, the image does not read, or the
// system shows no window. The launch goes on either way.
OsSplashWindow* showOwnSplashWindow(void);

#endif
