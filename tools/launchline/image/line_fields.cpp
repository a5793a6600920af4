// Where the launcher's line fields stand in an image's bytes: the marker
// record, found whatever the executable format.
#include <string.h>

#include "cmdline/cmdline.h"
#include "tools/launchline/image/image.h"

// The marker as it stands in the record: its text, zero-padded.
static void fillMarker(unsigned char* marker) {
    memset(marker, 0, EMBEDDED_MARKER_SIZE);
    memcpy(marker, EMBEDDED_MARKER_TEXT, strlen(EMBEDDED_MARKER_TEXT));
}

int countLineFields(const unsigned char* data, size_t size, size_t* fieldOffset) {
    unsigned char marker[EMBEDDED_MARKER_SIZE];
    fillMarker(marker);
    const size_t recordSize = EMBEDDED_MARKER_SIZE + EMBEDDED_COMMAND_LINE_SIZE;
    int count = 0;
    for (size_t at = 0; at + recordSize <= size; at++) {
        // The marker's first byte is rare in an image: memchr skips to it.
        const unsigned char* hit =
            (const unsigned char*)memchr(data + at, marker[0], size - recordSize - at + 1);
        if (hit == nullptr)
            break;
        at = (size_t)(hit - data);
        if (memcmp(hit, marker, EMBEDDED_MARKER_SIZE) != 0)
            continue;
        if (count == 0)
            *fieldOffset = at + EMBEDDED_MARKER_SIZE;
        count++;
    }
    return count;
}
