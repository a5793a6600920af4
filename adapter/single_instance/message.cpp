// The frames later starts send the first one, built and read back.
#include <stdlib.h>
#include <string.h>

#include "adapter/single_instance/single_instance.h"

// Builds the message of a later start in one buffer, and reads such a message back from a channel
// frame by frame. Each frame is a four-byte length, lowest byte first, followed by its bytes; the
// mark comes first, then the number of texts, then the texts. Both directions check the same
// limits on count, text size and total. Reading runs against one deadline for the whole message,
// and a failure midway releases what was already received.
static void putCount(unsigned char* at, uint32_t count) {
    for (int index = 0; index < 4; index++) {
        at[index] = (unsigned char)(count >> (8 * index));
    }
}

// Each byte is widened to 32 bits before its shift, so the highest one cannot run into the sign of
// an int. The bytes 2, 1, 0, 0 give 258.
static uint32_t countAt(const unsigned char* at) {
    return (uint32_t)(at[0]) | (uint32_t)(at[1]) << 8 | (uint32_t)(at[2]) << 16 |
           (uint32_t)(at[3]) << 24;
}

int encodeInstanceMessage(const InstanceText* texts, int count, unsigned char** message,
                          size_t* size) {
    *message = nullptr;
    if (count < 0 || count > INSTANCE_TEXT_COUNT_LIMIT) {
        return -1;
    }
    // Without the literal's closing zero, the mark is 21 bytes.
    const size_t markSize = sizeof INSTANCE_MESSAGE_MARK - 1;
    // The mark's frame and the count's frame take 4 + 21 + 4 + 4 = 33 bytes; a text of 5 bytes
    // then adds 9, for 42. The writing below must advance by the same amounts, or it would leave
    // the buffer.
    size_t total = 4 + markSize + 4 + 4;
    for (int index = 0; index < count; index++) {
        if (texts[index].size > INSTANCE_TEXT_LIMIT) {
            return -1;
        }
        total += 4 + texts[index].size;
    }
    if (total > INSTANCE_MESSAGE_LIMIT) {
        return -1;
    }
    unsigned char* bytes = (unsigned char*)(malloc(total));
    if (bytes == nullptr) {
        return -1;
    }
    unsigned char* at = bytes;
    putCount(at, (uint32_t)(markSize));
    memcpy(at + 4, INSTANCE_MESSAGE_MARK, markSize);
    at += 4 + markSize;
    putCount(at, 4);
    putCount(at + 4, (uint32_t)(count));
    at += 8;
    for (int index = 0; index < count; index++) {
        putCount(at, (uint32_t)(texts[index].size));
        // An empty text may come with a null pointer, which memcpy must not be given even for zero
        // bytes; its frame is the length alone.
        if (texts[index].size > 0) {
            memcpy(at + 4, texts[index].bytes, texts[index].size);
        }
        at += 4 + texts[index].size;
    }
    *message = bytes;
    *size = total;
    return 0;
}

// One frame of at most limit bytes, in a new buffer with two zero bytes
// beyond it: 0, 1 when out of time, -1 otherwise.
static int receiveFrame(OsInstanceChannel* channel, double deadline, size_t limit, char** frame,
                        size_t* size) {
    unsigned char head[4];
    // What is left of the shared deadline; once that has passed, the call gets 0 rather than a
    // negative wait.
    int waitLeft = (int)(deadline - monotonicMilliseconds());
    int got = receiveInstanceBytes(channel, head, sizeof head, waitLeft < 0 ? 0 : waitLeft);
    if (got != 0) {
        return got;
    }
    *size = countAt(head);
    // Checked before the allocation, so a length beyond the limit costs no memory.
    if (*size > limit) {
        return -1;
    }
    *frame = (char*)(calloc(*size + 2, 1));
    if (*frame == nullptr) {
        return -1;
    }
    waitLeft = (int)(deadline - monotonicMilliseconds());
    // An empty frame has nothing to receive but still yields a buffer, holding just the two zero
    // bytes.
    got = *size > 0 ? receiveInstanceBytes(channel, *frame, *size, waitLeft < 0 ? 0 : waitLeft) : 0;
    if (got != 0) {
        // Has to be freed here: receiveInstanceMessage has not counted this text yet, so
        // releaseInstanceMessage would pass it over.
        free(*frame);
        *frame = nullptr;
    }
    return got;
}

// The mark and the count of texts that begin a message.
static int receiveHead(OsInstanceChannel* channel, double deadline, uint32_t* count) {
    const size_t markSize = sizeof INSTANCE_MESSAGE_MARK - 1;
    char* frame = nullptr;
    size_t size = 0;
    int got = receiveFrame(channel, deadline, markSize, &frame, &size);
    if (got != 0) {
        return got;
    }
    // The size is compared first, so a shorter frame is never compared past its end.
    bool marked = size == markSize && memcmp(frame, INSTANCE_MESSAGE_MARK, markSize) == 0;
    free(frame);
    if (!marked) {
        return -1;
    }
    got = receiveFrame(channel, deadline, 4, &frame, &size);
    if (got != 0) {
        return got;
    }
    *count = size == 4 ? countAt((const unsigned char*)(frame)) : UINT32_MAX;
    free(frame);
    // A count frame that is not 4 bytes long was turned into UINT32_MAX, which fails this same
    // test.
    return *count <= INSTANCE_TEXT_COUNT_LIMIT ? 0 : -1;
}

int receiveInstanceMessage(OsInstanceChannel* channel, int waitMilliseconds,
                           InstanceMessage* message) {
    *message = {0, nullptr, nullptr};
    // Fixed once for the whole message: with a wait of 10000, all frames together get ten seconds,
    // not ten each.
    double deadline = monotonicMilliseconds() + waitMilliseconds;
    uint32_t count = 0;
    int got = receiveHead(channel, deadline, &count);
    if (got != 0) {
        return got;
    }
    // The extra element keeps a count of 0 from asking for no memory, where a null result would
    // look like a failure.
    message->texts = (char**)(calloc(count + 1, sizeof(char*)));
    message->sizes = (size_t*)(calloc(count + 1, sizeof(size_t)));
    if (message->texts == nullptr || message->sizes == nullptr) {
        releaseInstanceMessage(message);
        return -1;
    }
    size_t total = 0;
    for (uint32_t index = 0; index < count; index++) {
        got = receiveFrame(channel, deadline, INSTANCE_TEXT_LIMIT, &message->texts[index],
                           &message->sizes[index]);
        if (got == 0) {
            // Counted before the total is checked, so a text that goes over the limit is released
            // with the others. The total covers the texts' bytes, not their length fields.
            message->count++;
            total += message->sizes[index];
            got = total > INSTANCE_MESSAGE_LIMIT ? -1 : 0;
        }
        if (got != 0) {
            releaseInstanceMessage(message);
            return got;
        }
    }
    return 0;
}

void releaseInstanceMessage(InstanceMessage* message) {
    // texts can be null when only one of the two arrays could be allocated.
    for (int index = 0; message->texts != nullptr && index < message->count; index++) {
        free(message->texts[index]);
    }
    free(message->texts);
    free(message->sizes);
    *message = {0, nullptr, nullptr};
}
