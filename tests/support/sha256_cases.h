// Known SHA-256 digests: the FIPS 180 examples and messages whose padding
// falls just before, on and after the 55/56/64-byte block edges, each a
// text repeated a number of times. Shared by the host's tests and the
// Windows probe that runs them under Wine.
#ifndef TESTS_SUPPORT_SHA256_CASES_H
#define TESTS_SUPPORT_SHA256_CASES_H

#include <stddef.h>

#include <string>

#include "payload/payload.h"

struct Sha256Case {
    const char* text;
    size_t repeat;
    const char* digest;
};

static const Sha256Case sha256Cases[] = {
    {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 448 bits: the padding's length no longer fits the first block.
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    // 896 bits.
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     1, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"a", 55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"a", 56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"a", 63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {"a", 64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"a", 65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {"a", 119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {"a", 120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    {"a", 128, "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
};

// Pieces of sizes that straddle the block edges differently each time,
// handed to a hash one after another, the last repeated to the end.
static const size_t sha256PieceSizes[] = {1, 3, 55, 64, 9, 127, 0, 65, 4093};

// The hash startSha256For chooses for work of any size that pays for it.
inline void startSha256ForLargeWork(Sha256* hash) {
    startSha256For(hash, SHA256_SYSTEM_FROM);
}

// The case's message hashed by the implementation start begins, whole or
// in the pieces above, as hex digits.
inline std::string sha256OfCase(const Sha256Case& row, void (*start)(Sha256*), bool inPieces) {
    std::string message;
    for (size_t time = 0; time < row.repeat; time++)
        message += row.text;
    Sha256 hash;
    start(&hash);
    size_t at = 0;
    size_t piece = 0;
    const size_t pieceCount = sizeof sha256PieceSizes / sizeof sha256PieceSizes[0];
    while (at < message.size()) {
        size_t size = inPieces ? sha256PieceSizes[piece < pieceCount ? piece++ : pieceCount - 1]
                               : message.size();
        size = size < message.size() - at ? size : message.size() - at;
        addToSha256(&hash, message.data() + at, size);
        at += size;
    }
    unsigned char digest[SHA256_SIZE];
    char text[2 * SHA256_SIZE + 1];
    if (finishSha256(&hash, digest) != 0)
        return "the hash failed";
    formatSha256(digest, text);
    return text;
}

#endif
