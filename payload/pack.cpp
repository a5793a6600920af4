// A file's bytes deflated for the payload, kept only where that makes them
// smaller: jars and most images are compressed already.
#include <stdlib.h>
#include <zlib.h>

#include "payload/payload.h"

int deflatePayloadBytes(const void* data, size_t size, unsigned char** packed, size_t* packedSize) {
    *packed = nullptr;
    *packedSize = 0;
    // A zlib stream of nothing is larger than nothing.
    if (size == 0)
        return 0;
    // The files' sizes are bounded far below what zlib's counts hold.
    uLongf bound = compressBound((uLong)size);
    unsigned char* out = (unsigned char*)malloc(bound);
    if (out == nullptr)
        return -1;
    int status = compress2(out, &bound, (const Bytef*)data, (uLong)size, Z_BEST_COMPRESSION);
    if (status == Z_MEM_ERROR) {
        free(out);
        return -1;
    }
    if (status != Z_OK || bound >= size) {
        free(out);
        return 0;
    }
    *packed = out;
    *packedSize = bound;
    return 1;
}
