// The process code page switch in an application manifest: the
// activeCodePage setting, which makes the ANSI code page UTF-8.
#include <string.h>

#include "tools/launchline/image/image.h"

static const char settingOpen[] = "<activeCodePage";
static const char settingClose[] = "</activeCodePage>";
static const char setting[] = "<activeCodePage "
                              "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
                              "UTF-8</activeCodePage>";

// The first place of needle in the size bytes at text; null when none.
static const char* findText(const char* text, size_t size, const char* needle) {
    size_t length = strlen(needle);
    for (size_t at = 0; length <= size && at <= size - length; at++)
        if (memcmp(text + at, needle, length) == 0)
            return text + at;
    return NULL;
}

// The element's start and its end past the closing tag (or past "/>").
static int findSetting(const char* text, size_t size, size_t* start, size_t* end) {
    const char* open = findText(text, size, settingOpen);
    if (open == NULL)
        return 0;
    size_t from = (size_t)(open - text);
    const char* tagEnd = (const char*)memchr(open, '>', size - from);
    if (tagEnd == NULL)
        return -1;
    *start = from;
    if (tagEnd > open && tagEnd[-1] == '/') {
        *end = (size_t)(tagEnd - text) + 1;
        return 1;
    }
    size_t rest = size - (size_t)(tagEnd - text);
    const char* close = findText(tagEnd, rest, settingClose);
    if (close == NULL)
        return -1;
    *end = (size_t)(close - text) + sizeof settingClose - 1;
    return 1;
}

// Drops the blanks that stood before the element on its own line.
static size_t lineStart(const char* text, size_t start) {
    size_t at = start;
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t'))
        at--;
    if (at > 0 && text[at - 1] == '\n') {
        at--;
        if (at > 0 && text[at - 1] == '\r')
            at--;
        return at;
    }
    return start;
}

// Where the setting goes: before the close of the windowsSettings element
// (with or without a prefix), else a new application element before the
// close of the assembly. *wrap tells which.
static const char* insertionPoint(const char* text, size_t size, int* wrap) {
    *wrap = 0;
    const char* close = findText(text, size, "</asmv3:windowsSettings>");
    if (close == NULL)
        close = findText(text, size, "</windowsSettings>");
    if (close != NULL)
        return close;
    *wrap = 1;
    const char* assembly = NULL;
    for (const char* at = findText(text, size, "</assembly>"); at != NULL;
         at = findText(at + 1, size - (size_t)(at + 1 - text), "</assembly>"))
        assembly = at;
    return assembly;
}

int switchManifestCodePage(const unsigned char* data, size_t size, int utf8, ByteBuffer* out) {
    const char* text = (const char*)data;
    size_t start = 0, end = 0;
    int found = findSetting(text, size, &start, &end);
    if (found < 0)
        return -1;
    if (found) {
        // The setting goes, and comes back only in its one form.
        size_t cut = lineStart(text, start);
        appendBytes(out, text, cut);
        appendBytes(out, text + end, size - end);
        if (out->failed)
            return -1;
        if (!utf8)
            return 0;
        ByteBuffer without = *out;
        *out = {NULL, 0, 0, 0};
        int result = switchManifestCodePage(without.data, without.size, 1, out);
        releaseByteBuffer(&without);
        return result;
    }
    if (!utf8) {
        appendBytes(out, text, size);
        return out->failed ? -1 : 0;
    }
    int wrap;
    const char* at = insertionPoint(text, size, &wrap);
    if (at == NULL)
        return -1;
    size_t before = (size_t)(at - text);
    appendBytes(out, text, before);
    if (wrap)
        appendBytes(out,
                    "<asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\">"
                    "<asmv3:windowsSettings>",
                    strlen("<asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\">"
                           "<asmv3:windowsSettings>"));
    appendBytes(out, setting, sizeof setting - 1);
    if (wrap)
        appendBytes(out, "</asmv3:windowsSettings></asmv3:application>",
                    strlen("</asmv3:windowsSettings></asmv3:application>"));
    appendBytes(out, text + before, size - before);
    return out->failed ? -1 : 0;
}
