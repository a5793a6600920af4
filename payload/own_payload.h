// The embedded files of the running executable: its resources on
// Windows, the payload after its own bytes elsewhere.
#ifndef PAYLOAD_OWN_PAYLOAD_H
#define PAYLOAD_OWN_PAYLOAD_H

#include "payload/payload.h"

struct OwnPayload {
    PayloadTable table;
    // Where the data are the own file's bytes: the file and where the
    // payload starts in it.
    int descriptor;
    uint64_t payloadStart;
};

// 0 with the table read; -1 with *why.
int openOwnPayload(OwnPayload* payload, const char** why);
// Hands the bytes the payload carries for file index (packedSize of them)
// to sink in pieces; -1 (with *why) when they cannot be read or sink
// refuses them.
int readOwnPayloadFile(OwnPayload* payload, int index, PayloadSink sink, void* context,
                       const char** why);
void closeOwnPayload(OwnPayload* payload);

#endif
