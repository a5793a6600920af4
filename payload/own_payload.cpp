#include "payload/own_payload.h"

#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>

static const wchar_t resourceType[] = L"" PAYLOAD_RESOURCE_TYPE;

// The resource's bytes in the mapped image; null when there is none.
static const void* ownResource(int id, DWORD* size) {
    HRSRC found = FindResourceW(NULL, MAKEINTRESOURCEW(id), resourceType);
    HGLOBAL loaded = found != NULL ? LoadResource(NULL, found) : NULL;
    if (loaded == NULL)
        return NULL;
    *size = SizeofResource(NULL, found);
    return LockResource(loaded);
}

int openOwnPayload(OwnPayload* payload, const char** why) {
    memset(payload, 0, sizeof *payload);
    DWORD size = 0;
    const void* table = ownResource(PAYLOAD_TABLE_ID, &size);
    if (table == NULL) {
        *why = "the executable carries no table of embedded files";
        return -1;
    }
    return readPayloadTable((const unsigned char*)table, size, &payload->table, why);
}

int readOwnPayloadFile(OwnPayload* payload, int index, PayloadSink sink, void* context,
                       const char** why) {
    // An empty file's resource may have no bytes to point at.
    if (payload->table.files[index].size == 0)
        return sink("", 0, context, why);
    DWORD size = 0;
    const void* data = ownResource(PAYLOAD_FIRST_FILE_ID + index, &size);
    if (data == NULL || size != payload->table.files[index].size) {
        *why = "an embedded file is missing from the executable";
        return -1;
    }
    return sink(data, size, context, why);
}

void closeOwnPayload(OwnPayload* payload) {
    releasePayloadTable(&payload->table);
}

#else
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static int readExactly(int descriptor, void* data, size_t size, uint64_t offset) {
    char* bytes = (char*)data;
    while (size > 0) {
        ssize_t got = pread(descriptor, bytes, size, (off_t)offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        bytes += got;
        size -= (size_t)got;
        offset += (uint64_t)got;
    }
    return 0;
}

static int readTrailerAndTable(OwnPayload* payload, const char** why) {
    struct stat status;
    unsigned char trailer[PAYLOAD_TRAILER_SIZE];
    uint64_t tableStart = 0, tableSize = 0;
    if (fstat(payload->descriptor, &status) != 0 ||
        (uint64_t)status.st_size < PAYLOAD_TRAILER_SIZE ||
        readExactly(payload->descriptor, trailer, sizeof trailer,
                    (uint64_t)status.st_size - PAYLOAD_TRAILER_SIZE) != 0 ||
        readPayloadTrailer(trailer, (uint64_t)status.st_size, &payload->payloadStart, &tableStart,
                           &tableSize) != 0) {
        *why = "the executable carries no table of embedded files";
        return -1;
    }
    unsigned char* table = (unsigned char*)malloc(tableSize > 0 ? tableSize : 1);
    int read = table != NULL && readExactly(payload->descriptor, table, tableSize, tableStart) == 0;
    int result = read ? readPayloadTable(table, tableSize, &payload->table, why) : -1;
    free(table);
    if (!read)
        *why = "the table of embedded files cannot be read";
    // The files fill exactly what lies between the payload's start and
    // the table.
    if (result == 0 && payload->payloadStart + payload->table.totalSize != tableStart) {
        releasePayloadTable(&payload->table);
        *why = "the embedded files do not fill the payload";
        return -1;
    }
    return result;
}

int openOwnPayload(OwnPayload* payload, const char** why) {
    memset(payload, 0, sizeof *payload);
    payload->descriptor = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (payload->descriptor < 0) {
        *why = "the executable cannot be read";
        return -1;
    }
    if (readTrailerAndTable(payload, why) != 0) {
        close(payload->descriptor);
        payload->descriptor = -1;
        return -1;
    }
    return 0;
}

int readOwnPayloadFile(OwnPayload* payload, int index, PayloadSink sink, void* context,
                       const char** why) {
    const PayloadFile* file = &payload->table.files[index];
    static const size_t chunkSize = 1 << 20;
    char* chunk = (char*)malloc(chunkSize);
    if (chunk == NULL) {
        *why = "out of memory";
        return -1;
    }
    int result = 0;
    for (uint64_t done = 0; done < file->size && result == 0;) {
        size_t size = file->size - done < chunkSize ? (size_t)(file->size - done) : chunkSize;
        if (readExactly(payload->descriptor, chunk, size,
                        payload->payloadStart + file->offset + done) != 0) {
            *why = "the executable cannot be read";
            result = -1;
        } else {
            result = sink(chunk, size, context, why);
        }
        done += size;
    }
    if (file->size == 0)
        result = sink(chunk, 0, context, why);
    free(chunk);
    return result;
}

void closeOwnPayload(OwnPayload* payload) {
    releasePayloadTable(&payload->table);
    if (payload->descriptor >= 0)
        close(payload->descriptor);
    payload->descriptor = -1;
}

#endif
