// The texts launchline installer writes from its inputs: escaped for the
// WiX source and for the installer's formatted columns, checked against
// what the tables can carry, and the name-based UUIDs of its codes.
#include <string.h>

#include <string>

#include "rules/rules.h"
#include "tools/launchline/package/installer.h"

// Works in one pass over the input, so the ampersands and dollars it adds are not escaped again.
// The source that takes the text must define the variable Dollar: a$b becomes a$(var.Dollar)b.
std::string wixAttributeText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '$':
            // wixl's own $$ is not one: it expands what follows it again.
            escaped += "$(var.Dollar)";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Each bracket or brace becomes a bracketed escape of its own, so [x] turns into [\[]x[\]].
std::string formattedText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        // strchr also matches the terminator of its list, so without the first test a NUL in the
        // text would be escaped as well.
        if (c != '\0' && strchr("[]{}", c) != nullptr)
            escaped += std::string("[\\") + c + "]";
        else
            escaped += c;
    }
    return escaped;
}

// Controls: C0, DEL and C1.
static int isControl(long character) {
    return character < 0x20 || (character >= 0x7f && character < 0xa0);
}

// Text that does not decode is refused along with controls, tab and newline among them. Empty text
// passes.
int isInstallerText(const char* text) {
    const unsigned char* at = (const unsigned char*)text;
    while (*at != '\0') {
        long character = nextUtf8Character(&at);
        if (character < 0 || isControl(character))
            return 0;
    }
    return 1;
}

// SHA-1 (FIPS 180-4), for the name-based UUIDs only.
struct Sha1 {
    uint32_t state[5];
    unsigned char block[64];
    // Bytes waiting in block, below 64 between calls.
    size_t filled;
    // Counted in bytes, padding included once sha1Finish adds it.
    uint64_t length;
};

// bits must be 1 to 31, since a shift by 32 is undefined.
static uint32_t rotateLeft(uint32_t value, int bits) {
    return value << bits | value >> (32 - bits);
}

static void sha1Block(Sha1* sha, const unsigned char* block) {
    uint32_t w[80];
    for (int t = 0; t < 16; t++)
        w[t] = (uint32_t)block[4 * t] << 24 | (uint32_t)block[4 * t + 1] << 16 |
               (uint32_t)block[4 * t + 2] << 8 | block[4 * t + 3];
    for (int t = 16; t < 80; t++)
        w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = sha->state[0], b = sha->state[1], c = sha->state[2], d = sha->state[3],
             e = sha->state[4];
    for (int t = 0; t < 80; t++) {
        uint32_t f = t < 20   ? (b & c) | (~b & d)
                     : t < 40 ? b ^ c ^ d
                     : t < 60 ? (b & c) | (b & d) | (c & d)
                              : b ^ c ^ d;
        uint32_t k = t < 20 ? 0x5a827999 : t < 40 ? 0x6ed9eba1 : t < 60 ? 0x8f1bbcdc : 0xca62c1d6;
        uint32_t next = rotateLeft(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = next;
    }
    // The block's result is added to the state before it, so each block depends on all earlier
    // ones and they must come in order.
    sha->state[0] += a;
    sha->state[1] += b;
    sha->state[2] += c;
    sha->state[3] += d;
    sha->state[4] += e;
}

static void sha1Add(Sha1* sha, const unsigned char* data, size_t size) {
    for (size_t index = 0; index < size; index++) {
        sha->block[sha->filled++] = data[index];
        if (sha->filled == 64) {
            sha1Block(sha, sha->block);
            sha->filled = 0;
        }
    }
    sha->length += size;
}

static void sha1Finish(Sha1* sha, unsigned char digest[20]) {
    // Taken before the padding, because sha1Add counts those bytes into length too.
    uint64_t bits = sha->length * 8;
    unsigned char one = 0x80, zero = 0;
    sha1Add(sha, &one, 1);
    // Leaves eight bytes for the length. With 19 bytes hashed, the 0x80 makes 20 and 36 zeros
    // follow; with filled at 60, zeros complete that block and run on to 56 in the next.
    while (sha->filled != 56)
        sha1Add(sha, &zero, 1);
    unsigned char size[8];
    for (int index = 0; index < 8; index++)
        size[index] = (unsigned char)(bits >> (56 - 8 * index));
    // These bytes fill the block to 64, which makes sha1Add process the last one.
    sha1Add(sha, size, 8);
    for (int index = 0; index < 20; index++)
        digest[index] = (unsigned char)(sha->state[index / 4] >> (24 - 8 * (index % 4)));
}

// The same namespace and name bytes give the same UUID each time; a change of case in the name
// gives another.
std::string nameBasedUuid(const uint8_t namespaceUuid[16], const std::string& name) {
    Sha1 sha = {{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}, {}, 0, 0};
    sha1Add(&sha, namespaceUuid, 16);
    sha1Add(&sha, (const unsigned char*)name.data(), name.size());
    unsigned char digest[20];
    sha1Finish(&sha, digest);
    // Version 5 in the high four bits: 0xa7 becomes 0x57.
    digest[6] = (unsigned char)((digest[6] & 0x0f) | 0x50);
    // The variant in the top two bits: 0xe1 becomes 0xa1.
    digest[8] = (unsigned char)((digest[8] & 0x3f) | 0x80);
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    // Only the first 16 of the 20 digest bytes are used, giving 36 characters in uppercase,
    // without braces.
    for (int index = 0; index < 16; index++) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += hex[digest[index] >> 4];
        text += hex[digest[index] & 0x0f];
    }
    return text;
}
