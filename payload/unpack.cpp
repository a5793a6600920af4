// A file's bytes out of what the payload carries for it: as they are, or
// inflated from a zlib stream, piece by piece, each count checked against
// the table before anything is handed on.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "payload/payload.h"

static int refuseBytes(PayloadUnpacking* unpacking, const char** why, const char* reason) {
    unpacking->damaged = 1;
    *why = reason;
    return -1;
}

int startPayloadUnpacking(PayloadUnpacking* unpacking, const PayloadFile* file, PayloadSink sink,
                          void* context, const char** why) {
    memset(unpacking, 0, sizeof *unpacking);
    unpacking->file = file;
    unpacking->sink = sink;
    unpacking->context = context;
    if (!file->deflated)
        return 0;
    z_stream* stream = (z_stream*)calloc(1, sizeof(z_stream));
    unpacking->piece = (unsigned char*)malloc(PAYLOAD_UNPACK_PIECE);
    if (stream == nullptr || unpacking->piece == nullptr || inflateInit(stream) != Z_OK) {
        free(stream);
        free(unpacking->piece);
        unpacking->piece = nullptr;
        *why = "out of memory";
        return -1;
    }
    unpacking->inflater = stream;
    return 0;
}

// Hands on what one call of inflate made, refused when it goes past the
// file's size.
static int handOnPiece(PayloadUnpacking* unpacking, size_t made, const char** why) {
    if (made > unpacking->file->size - unpacking->given)
        return refuseBytes(unpacking, why, "an embedded file unpacks to more than its size");
    unpacking->given += made;
    return made > 0 ? unpacking->sink(unpacking->piece, made, unpacking->context, why) : 0;
}

static int inflatePiece(PayloadUnpacking* unpacking, const void* data, size_t size,
                        const char** why) {
    z_stream* stream = (z_stream*)unpacking->inflater;
    // The pieces come from a file or a mapped image, each far below 4 GB.
    stream->next_in = (Bytef*)data;
    stream->avail_in = (uInt)size;
    for (;;) {
        if (unpacking->ended)
            return stream->avail_in == 0
                       ? 0
                       : refuseBytes(unpacking, why,
                                     "bytes follow an embedded file's compressed stream");
        stream->next_out = unpacking->piece;
        stream->avail_out = PAYLOAD_UNPACK_PIECE;
        int status = inflate(stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            unpacking->ended = 1;
        else if (status != Z_OK && status != Z_BUF_ERROR)
            // A preset dictionary is none of ours either.
            return refuseBytes(unpacking, why, "an embedded file's compressed bytes are damaged");
        if (handOnPiece(unpacking, PAYLOAD_UNPACK_PIECE - stream->avail_out, why) != 0)
            return -1;
        // All taken in and nothing more held back: the next piece is due.
        if (!unpacking->ended && stream->avail_in == 0 && stream->avail_out > 0)
            return 0;
    }
}

int unpackPayloadBytes(const void* data, size_t size, void* context, const char** why) {
    PayloadUnpacking* unpacking = (PayloadUnpacking*)context;
    if (size > unpacking->file->packedSize - unpacking->taken)
        return refuseBytes(unpacking, why, "an embedded file is longer than its table says");
    unpacking->taken += size;
    if (unpacking->inflater != nullptr)
        return inflatePiece(unpacking, data, size, why);
    unpacking->given += size;
    return unpacking->sink(data, size, unpacking->context, why);
}

void releasePayloadUnpacking(PayloadUnpacking* unpacking) {
    if (unpacking->inflater != nullptr) {
        inflateEnd((z_stream*)unpacking->inflater);
        free(unpacking->inflater);
        unpacking->inflater = nullptr;
    }
    free(unpacking->piece);
    unpacking->piece = nullptr;
}

int finishPayloadUnpacking(PayloadUnpacking* unpacking, const char** why) {
    int ended = unpacking->inflater == nullptr || unpacking->ended;
    releasePayloadUnpacking(unpacking);
    if (unpacking->taken < unpacking->file->packedSize || !ended)
        return refuseBytes(unpacking, why, "an embedded file's bytes end early");
    if (unpacking->given != unpacking->file->size)
        return refuseBytes(unpacking, why, "an embedded file unpacks to less than its size");
    return 0;
}
