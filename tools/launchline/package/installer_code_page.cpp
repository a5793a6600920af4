// The code page of a package's tables: the one Windows code page that
// writes every text of the package exactly. wixl writes Windows-1252 only,
// so other texts reach it as ASCII stand-ins, put back once the database
// has its code page.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "os/os.h"
#include "rules/rules.h"
#include "tools/launchline/package/installer.h"

// Windows-1252 first, so that a package it carries is made as before; the
// other single-byte pages, then the double-byte ones, which hold Greek and
// Cyrillic letters beside their own.
static const unsigned installerCodePages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256,
                                              1257, 1258, 874,  932,  936,  949,  950};

static int carries(unsigned codePage, const std::string& text) {
    size_t size = 0;
    char* encoded = exactTextInWindowsCodePage(text.c_str(), codePage, &size);
    free(encoded);
    return encoded != nullptr;
}

// The characters beyond ASCII of the texts, each once, in order of first
// appearance; -1 when a text is no UTF-8.
static int charactersBeyondAscii(const std::vector<std::string>& texts,
                                 std::vector<std::string>* characters) {
    for (const std::string& text : texts) {
        const unsigned char* at = (const unsigned char*)text.c_str();
        while (*at != '\0') {
            const unsigned char* start = at;
            long character = nextUtf8Character(&at);
            if (character < 0)
                return -1;
            std::string one((const char*)start, (size_t)(at - start));
            if (character >= 0x80 &&
                std::find(characters->begin(), characters->end(), one) == characters->end())
                characters->push_back(one);
        }
    }
    return 0;
}

unsigned installerCodePage(const std::vector<std::string>& texts, std::string* why) {
    std::vector<std::string> characters;
    if (charactersBeyondAscii(texts, &characters) != 0) {
        *why = "a text is not UTF-8";
        return 0;
    }
    unsigned nearest = 0;
    std::vector<std::string> nearestLacks;
    for (unsigned codePage : installerCodePages) {
        std::vector<std::string> lacks;
        for (const std::string& character : characters)
            if (!carries(codePage, character))
                lacks.push_back(character);
        if (lacks.empty())
            return codePage;
        if (nearest == 0 || lacks.size() < nearestLacks.size()) {
            nearest = codePage;
            nearestLacks = lacks;
        }
    }
    *why = "the package's texts hold characters that no one Windows code page has together, "
           "and its tables are written in one: code page " +
           std::to_string(nearest) + ", which has the most of them, lacks";
    for (const std::string& character : nearestLacks)
        *why += " \"" + character + "\"";
    return 0;
}

// ---- Stand-ins ----
// Each run of bytes beyond ASCII in the source becomes PREFIX + twelve
// hexadecimal digits of its name-based UUID + 'q': the same run gives the
// same stand-in whatever else the package holds, and the prefix is made
// longer until the source holds it nowhere else.

static const uint8_t standInNamespace[16] = {0x3b, 0x71, 0x0e, 0x95, 0xc2, 0x48, 0x4f, 0x16,
                                             0x8d, 0x27, 0x61, 0xaa, 0x05, 0xd9, 0x3c, 0x80};

static std::string standInOf(const std::string& prefix, const std::string& run) {
    std::string digits;
    for (char c : nameBasedUuid(standInNamespace, run))
        if (c != '-' && digits.size() < 12)
            digits += c;
    return prefix + digits + "q";
}

int withoutStandIns(const std::string& text, const InstallerStandIns* standIns,
                    std::string* restored);

// The paths of files wixl reads keep their bytes: they name files of the
// folder, and no table holds them.
static std::string withPathsRestored(const std::string& text, const InstallerStandIns* standIns) {
    std::string result;
    size_t at = 0;
    for (;;) {
        size_t source = text.find(" Source", at);
        size_t open = source == std::string::npos ? source : text.find("=\"", source);
        size_t close = open == std::string::npos ? open : text.find('"', open + 2);
        std::string name =
            open == std::string::npos ? std::string() : text.substr(source + 1, open - source - 1);
        if (close == std::string::npos) {
            result.append(text, at, std::string::npos);
            return result;
        }
        std::string value = text.substr(open + 2, close - open - 2), path;
        result.append(text, at, open + 2 - at);
        if ((name == "Source" || name == "SourceFile") &&
            withoutStandIns(value, standIns, &path) == 0)
            result += path;
        else
            result += value;
        result += '"';
        at = close + 1;
    }
}

std::string withStandIns(const std::string& source, InstallerStandIns* standIns) {
    standIns->prefix = "qcp";
    while (source.find(standIns->prefix) != std::string::npos)
        standIns->prefix += 'x';
    standIns->runs.clear();
    std::string text;
    for (size_t at = 0; at < source.size();) {
        if ((unsigned char)source[at] < 0x80) {
            text += source[at++];
            continue;
        }
        size_t end = at;
        while (end < source.size() && (unsigned char)source[end] >= 0x80)
            end++;
        std::string run = source.substr(at, end - at);
        std::string standIn = standInOf(standIns->prefix, run);
        standIns->runs[standIn] = run;
        text += standIn;
        at = end;
    }
    return withPathsRestored(text, standIns);
}

int withoutStandIns(const std::string& text, const InstallerStandIns* standIns,
                    std::string* restored) {
    restored->clear();
    size_t length = standIns->prefix.size() + 13;
    for (size_t at = 0; at < text.size();) {
        size_t found = text.find(standIns->prefix, at);
        if (found == std::string::npos) {
            restored->append(text, at, std::string::npos);
            break;
        }
        restored->append(text, at, found - at);
        auto run = standIns->runs.find(text.substr(found, length));
        if (run == standIns->runs.end())
            return -1;
        *restored += run->second;
        at = found + length;
    }
    return 0;
}
