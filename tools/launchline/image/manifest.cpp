// The process code page switch in an application manifest: the
// activeCodePage setting, which makes the ANSI code page UTF-8.
#include <string.h>

#include <string>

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
    return nullptr;
}

// The element's start and its end past the closing tag (or past "/>").
static int findSetting(const char* text, size_t size, size_t* start, size_t* end) {
    const char* open = findText(text, size, settingOpen);
    if (open == nullptr)
        return 0;
    size_t from = (size_t)(open - text);
    const char* tagEnd = (const char*)memchr(open, '>', size - from);
    if (tagEnd == nullptr)
        return -1;
    *start = from;
    if (tagEnd > open && tagEnd[-1] == '/') {
        *end = (size_t)(tagEnd - text) + 1;
        return 1;
    }
    size_t rest = size - (size_t)(tagEnd - text);
    const char* close = findText(tagEnd, rest, settingClose);
    if (close == nullptr)
        return -1;
    *end = (size_t)(close - text) + sizeof settingClose - 1;
    return 1;
}

// Widens the element to its whole line when it stands alone on one, so
// that taking it out leaves no empty line.
static void wholeLine(const char* text, size_t size, size_t* start, size_t* end) {
    size_t before = *start, after = *end;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t'))
        before--;
    while (after < size && (text[after] == ' ' || text[after] == '\t'))
        after++;
    bool lineBefore = before > 0 && text[before - 1] == '\n';
    bool lineAfter = after == size || text[after] == '\r' || text[after] == '\n';
    if (lineBefore && lineAfter) {
        *start = before - 1;
        if (*start > 0 && text[*start - 1] == '\r')
            (*start)--;
        *end = after;
    }
}

static const char wrapOpen[] =
    "<asmv3:application xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\">"
    "<asmv3:windowsSettings>";
static const char wrapClose[] = "</asmv3:windowsSettings></asmv3:application>";

// The element a switch added to a manifest without settings, once empty.
static int dropEmptyWrapper(ByteBuffer* out) {
    std::string empty = std::string(wrapOpen) + wrapClose;
    const char* at = findText((const char*)out->data, out->size, empty.c_str());
    if (at != nullptr) {
        size_t start = (size_t)(at - (const char*)out->data);
        size_t end = start + empty.size();
        memmove(out->data + start, out->data + end, out->size - end);
        out->size -= end - start;
    }
    return 0;
}

// Every setting taken out, over and over until none is left (taking one
// out could join two halves of another).
static int removeSettings(const unsigned char* data, size_t size, ByteBuffer* out) {
    appendBytes(out, data, size);
    for (;;) {
        if (out->failed)
            return -1;
        const char* text = (const char*)out->data;
        size_t start = 0, end = 0;
        int found = findSetting(text, out->size, &start, &end);
        if (found < 0)
            return found;
        if (found == 0)
            return dropEmptyWrapper(out);
        wholeLine(text, out->size, &start, &end);
        memmove(out->data + start, out->data + end, out->size - end);
        out->size -= end - start;
    }
}

// Where the setting goes: before the close of the windowsSettings element
// (with or without a prefix), else a new application element before the
// close of the assembly. *wrap tells which.
static const char* insertionPoint(const char* text, size_t size, int* wrap) {
    *wrap = 0;
    const char* close = findText(text, size, "</asmv3:windowsSettings>");
    if (close == nullptr)
        close = findText(text, size, "</windowsSettings>");
    if (close != nullptr)
        return close;
    *wrap = 1;
    const char* assembly = nullptr;
    for (const char* at = findText(text, size, "</assembly>"); at != nullptr;
         at = findText(at + 1, size - (size_t)(at + 1 - text), "</assembly>"))
        assembly = at;
    return assembly;
}

static int insertSetting(const char* text, size_t size, ByteBuffer* out) {
    int wrap;
    const char* at = insertionPoint(text, size, &wrap);
    if (at == nullptr)
        return -1;
    size_t before = (size_t)(at - text);
    appendBytes(out, text, before);
    if (wrap)
        appendBytes(out, wrapOpen, sizeof wrapOpen - 1);
    appendBytes(out, setting, sizeof setting - 1);
    if (wrap)
        appendBytes(out, wrapClose, sizeof wrapClose - 1);
    appendBytes(out, text + before, size - before);
    return out->failed ? -1 : 0;
}

int switchManifestCodePage(const unsigned char* data, size_t size, int utf8, ByteBuffer* out) {
    ByteBuffer without = {nullptr, 0, 0, 0};
    int result = removeSettings(data, size, &without);
    if (result == 0 && !utf8) {
        appendBytes(out, without.data, without.size);
        result = out->failed ? -1 : 0;
    } else if (result == 0) {
        result = insertSetting((const char*)without.data, without.size, out);
    }
    releaseByteBuffer(&without);
    return result;
}
