/*
 * Reads the files embedded in the running executable, either from image resources or from bytes
 * appended to it; ownDataAreResources picks the way on each call. openOwnPayload has to succeed
 * first, since it fills the table that readOwnPayloadFile looks sizes and offsets up in. File
 * bytes go to the caller's sink still packed, and a sink's result other than 0 ends the reading
 * and is returned.
 */
#include "payload/own_payload.h"

#include <stdlib.h>
#include <string.h>

#include "os/os.h"

// On Windows the table and each file are resources of the image.
static int openResourcePayload(OwnPayload* payload, const char** why) {
    size_t size = 0;
    const void* table = findOwnResource(PAYLOAD_TABLE_ID, PAYLOAD_RESOURCE_TYPE, &size);
    if (table == nullptr) {
        *why = "the executable carries no table of embedded files";
        return -1;
    }
    return readPayloadTable((const unsigned char*)table, size, &payload->table, why);
}

static int readResourceFile(OwnPayload* payload, int index, PayloadSink sink, void* context,
                            const char** why) {
    // An empty file's resource may have no bytes to point at.
    if (payload->table.files[index].packedSize == 0)
        return sink("", 0, context, why);
    size_t size = 0;
    // A file's resource number follows from its place in the table, so index 2 is
    // PAYLOAD_FIRST_FILE_ID + 2; the table and the resources must keep the same order.
    const void* data = findOwnResource(PAYLOAD_FIRST_FILE_ID + index, PAYLOAD_RESOURCE_TYPE, &size);
    if (data == nullptr || size != payload->table.files[index].packedSize) {
        *why = "an embedded file is missing from the executable";
        return -1;
    }
    return sink(data, size, context, why);
}

// Elsewhere the payload lies after the executable's own bytes, found by the
// trailer at the file's end.
static int readTrailerAndTable(OwnPayload* payload, const char** why) {
    long long fileSize = ownFileSize(payload->descriptor);
    unsigned char trailer[PAYLOAD_TRAILER_SIZE];
    uint64_t tableStart = 0, tableSize = 0;
    // The order matters: a negative size is caught before the cast, and a file shorter than the
    // trailer before the unsigned subtraction, which would wrap.
    if (fileSize < 0 || (uint64_t)fileSize < PAYLOAD_TRAILER_SIZE ||
        readOwnFileAt(payload->descriptor, trailer, sizeof trailer,
                      (uint64_t)fileSize - PAYLOAD_TRAILER_SIZE) != 0 ||
        readPayloadTrailer(trailer, (uint64_t)fileSize, &payload->payloadStart, &tableStart,
                           &tableSize) != 0) {
        *why = "the executable carries no table of embedded files";
        return -1;
    }
    // Asks for at least one byte, so that null means a failed allocation and not an empty table.
    unsigned char* table = (unsigned char*)malloc(tableSize > 0 ? tableSize : 1);
    int read =
        table != nullptr && readOwnFileAt(payload->descriptor, table, tableSize, tableStart) == 0;
    int result = read ? readPayloadTable(table, tableSize, &payload->table, why) : -1;
    free(table);
    if (!read)
        *why = "the table of embedded files cannot be read";
    // The files fill exactly what lies between the payload's start and
    // the table.
    if (result == 0 && payload->payloadStart + payload->table.packedSize != tableStart) {
        // With a payload start of 1000 and 500 packed bytes the table must begin at 1500. The
        // table is already parsed here, so it is released before failing; the caller closes only
        // the descriptor.
        releasePayloadTable(&payload->table);
        *why = "the embedded files do not fill the payload";
        return -1;
    }
    return result;
}

static int openTrailerPayload(OwnPayload* payload, const char** why) {
    payload->descriptor = openOwnFile();
    if (payload->descriptor < 0) {
        *why = "the executable cannot be read";
        return -1;
    }
    if (readTrailerAndTable(payload, why) != 0) {
        closeOwnFile(payload->descriptor);
        payload->descriptor = -1;
        return -1;
    }
    return 0;
}

// Hands the file over in pieces of at most 1 MiB, so 2.5 MiB make three sink calls, where the
// resource way makes one. A sink must therefore carry its state in context from call to call.
static int readTrailerFile(OwnPayload* payload, int index, PayloadSink sink, void* context,
                           const char** why) {
    const PayloadFile* file = &payload->table.files[index];
    static const size_t chunkSize = 1 << 20;
    char* chunk = (char*)malloc(chunkSize);
    if (chunk == nullptr) {
        *why = "out of memory";
        return -1;
    }
    int result = 0;
    for (uint64_t done = 0; done < file->packedSize && result == 0;) {
        size_t size =
            file->packedSize - done < chunkSize ? (size_t)(file->packedSize - done) : chunkSize;
        if (readOwnFileAt(payload->descriptor, chunk, size,
                          payload->payloadStart + file->offset + done) != 0) {
            *why = "the executable cannot be read";
            result = -1;
        } else {
            result = sink(chunk, size, context, why);
        }
        done += size;
    }
    // The loop never runs for an empty file; this gives the sink its one call with size 0, as the
    // resource way does.
    if (file->packedSize == 0)
        result = sink(chunk, 0, context, why);
    free(chunk);
    return result;
}

int openOwnPayload(OwnPayload* payload, const char** why) {
    memset(payload, 0, sizeof *payload);
    // Zero could be a real descriptor, so -1 marks that none is open; it stays so when the data
    // are resources.
    payload->descriptor = -1;
    return ownDataAreResources() ? openResourcePayload(payload, why)
                                 : openTrailerPayload(payload, why);
}

int readOwnPayloadFile(OwnPayload* payload, int index, PayloadSink sink, void* context,
                       const char** why) {
    return ownDataAreResources() ? readResourceFile(payload, index, sink, context, why)
                                 : readTrailerFile(payload, index, sink, context, why);
}

void closeOwnPayload(OwnPayload* payload) {
    releasePayloadTable(&payload->table);
    closeOwnFile(payload->descriptor);
    payload->descriptor = -1;
}
