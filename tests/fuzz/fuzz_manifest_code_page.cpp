// The code page switch of launchline resources over any manifest text:
// switched off, no setting is left; switched on, exactly the one setting
// stands, and switching again, or off and on, gives the same text.
#include "tests/fuzz/fuzz_support.h"
#include "tools/launchline/image/image.h"

static const char settingOpen[] = "<activeCodePage";
static const char setting[] = "<activeCodePage "
                              "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
                              "UTF-8</activeCodePage>";

static size_t occurrences(const std::string& text, const char* needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        count++;
    return count;
}

// The switched text, or false when the switch refuses it.
static bool switched(const std::string& text, int utf8, std::string* result) {
    ByteBuffer out = {NULL, 0, 0, 0};
    int status = switchManifestCodePage((const unsigned char*)text.data(), text.size(), utf8, &out);
    if (status == 0)
        result->assign((const char*)out.data, out.size);
    releaseByteBuffer(&out);
    return status == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    std::string off, on;
    if (switched(text, 0, &off))
        fuzzRequire(occurrences(off, settingOpen) == 0, "a setting is left when switched off");
    if (!switched(text, 1, &on))
        return 0;
    fuzzRequire(occurrences(on, settingOpen) == 1 && occurrences(on, setting) == 1,
                "switched on, the one setting does not stand alone");
    std::string again, offAgain, onAgain;
    fuzzRequire(switched(on, 1, &again) && again == on, "switching on twice changes the text");
    fuzzRequire(switched(on, 0, &offAgain) && switched(offAgain, 1, &onAgain) && onAgain == on,
                "off and on again changes the text");
    return 0;
}
