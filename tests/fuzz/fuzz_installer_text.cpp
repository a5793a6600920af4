// The texts launchline installer writes from its inputs into the WiX
// source: each escape decodes back to the input and leaves none of the
// characters it stands for bare; the text check agrees with iconv's strict
// UTF-8 and no controls; the stand-ins of another code page put back
// exactly; and a whole source with the input as name, publisher,
// description and file name has the markup of one with a plain word.
#include <iconv.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/launchline/package/package.h"

static const char* const entities[][2] = {{"&amp;", "&"},  {"&lt;", "<"},
                                          {"&gt;", ">"},   {"&quot;", "\""},
                                          {"&apos;", "'"}, {"$(var.Dollar)", "$"}};

// What XML and wixl's preprocessor make of an attribute's text; "\x01"
// where the text holds a bare character the escape should have replaced.
static std::string decodeAttribute(const std::string& text) {
    std::string decoded;
    for (size_t at = 0; at < text.size();) {
        bool matched = false;
        for (const auto& entity : entities) {
            size_t length = strlen(entity[0]);
            if (text.compare(at, length, entity[0]) == 0) {
                decoded += entity[1];
                at += length;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (strchr("&<>\"'$", text[at]) != NULL)
            return "\x01";
        decoded += text[at++];
    }
    return decoded;
}

// What the installer's formatting makes of a text without properties:
// [\c] is c; a bare bracket or brace would refer to something.
static std::string decodeFormatted(const std::string& text) {
    std::string decoded;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "[\\") == 0 && at + 3 < text.size() && text[at + 3] == ']') {
            decoded += text[at + 2];
            at += 4;
        } else if (strchr("[]{}", text[at]) != NULL) {
            return "\x01";
        } else {
            decoded += text[at++];
        }
    }
    return decoded;
}

// The reference: iconv reads the text as UTF-8 (strictly: no overlong
// form, no surrogate), and none of its characters is a control (C0, DEL
// or C1). Which code page carries them is the package's choice.
static bool referenceInstallerText(const std::string& text) {
    iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    fuzzRequire(converter != (iconv_t)-1, "iconv knows UTF-8");
    std::string input = text, output(text.size() * 4 + 4, '\0');
    char* in = &input[0];
    char* out = &output[0];
    size_t inLeft = input.size(), outLeft = output.size();
    bool carried = iconv(converter, &in, &inLeft, &out, &outLeft) != (size_t)-1 && inLeft == 0;
    iconv_close(converter);
    if (!carried)
        return false;
    for (char* at = &output[0]; at < out; at += 4) {
        uint32_t character = (uint32_t)(unsigned char)at[0] | (uint32_t)(unsigned char)at[1] << 8 |
                             (uint32_t)(unsigned char)at[2] << 16 |
                             (uint32_t)(unsigned char)at[3] << 24;
        if (character < 0x20 || (character >= 0x7f && character < 0xa0))
            return false;
    }
    return true;
}

static size_t countOf(const std::string& text, char c) {
    size_t count = 0;
    for (char each : text)
        count += each == c;
    return count;
}

// The source of a small plan whose texts are all the given one.
static std::string sourceWith(const std::string& text) {
    InstallerAssociation association = {".ext", text.c_str(), "text/x-ext"};
    InstallerRequest request = {};
    request.name = text.c_str();
    request.version = "1.0.0";
    request.publisher = text.c_str();
    request.displayName = text.c_str();
    request.description = text.c_str();
    request.associateDefault = 1;
    request.associations = &association;
    request.associationCount = 1;
    request.desktopShortcut = 1;
    InstallerPlan plan;
    plan.request = &request;
    plan.is64 = 1;
    plan.singleFile = 0;
    plan.displayName = text;
    plan.codePage = 1252;
    plan.upgradeCode = "00000000-0000-5000-8000-000000000000";
    plan.productCode = plan.upgradeCode;
    plan.directories.push_back({text, -1, "", {text}});
    plan.directories.push_back({text, 0, text + "/", {text}});
    return installerSource(&plan);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = leadingText(data, size);
    fuzzRequire(decodeAttribute(wixAttributeText(text)) == text, "attribute text", text);
    fuzzRequire(decodeFormatted(formattedText(text)) == text, "formatted text", text);
    bool accepted = isInstallerText(text.c_str()) != 0;
    fuzzRequire(accepted == referenceInstallerText(text), "code page check", text);
    if (accepted) {
        std::string source = sourceWith(text), plain = sourceWith("x");
        for (char markup : {'<', '>', '"'})
            fuzzRequire(countOf(source, markup) == countOf(plain, markup), "markup changed", text);
        InstallerStandIns standIns;
        std::string restored;
        fuzzRequire(withoutStandIns(withStandIns(source, &standIns), &standIns, &restored) == 0 &&
                        restored == source,
                    "stand-ins put back", text);
    }
    return 0;
}
