// SHA-256 (FIPS 180-4), to name and check the embedded files: the
// system's own for large work where it has one (several times as fast
// where the processor has instructions for it), else the portable one
// below.
#include <string.h>

#include "os/os.h"
#include "payload/payload.h"

static const uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

static uint32_t rotateRight(uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

static void compressBlock(uint32_t state[8], const unsigned char block[64]) {
    uint32_t words[64];
    for (int i = 0; i < 16; i++)
        words[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 |
                   (uint32_t)block[4 * i + 2] << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; i++) {
        uint32_t s0 =
            rotateRight(words[i - 15], 7) ^ rotateRight(words[i - 15], 18) ^ (words[i - 15] >> 3);
        uint32_t s1 =
            rotateRight(words[i - 2], 17) ^ rotateRight(words[i - 2], 19) ^ (words[i - 2] >> 10);
        words[i] = words[i - 16] + s0 + words[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; i++) {
        uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        uint32_t choice = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + choice + roundConstants[i] + words[i];
        uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void startSha256(Sha256* hash) {
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    hash->system = nullptr;
    memcpy(hash->state, initial, sizeof initial);
    hash->length = 0;
    hash->used = 0;
}

void startSha256For(Sha256* hash, uint64_t workBytes) {
    startSha256(hash);
    if (workBytes >= SHA256_SYSTEM_FROM)
        hash->system = startSystemSha256();
}

const char* sha256Implementation(void) {
    const char* library = systemHashLibrary();
    return library != nullptr ? library : "portable";
}

static void addToPortableSha256(Sha256* hash, const unsigned char* bytes, size_t size) {
    hash->length += size;
    if (hash->used > 0) {
        size_t take = 64 - hash->used < size ? 64 - hash->used : size;
        memcpy(hash->block + hash->used, bytes, take);
        hash->used += take;
        bytes += take;
        size -= take;
        if (hash->used < 64)
            return;
        compressBlock(hash->state, hash->block);
        hash->used = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64)
        compressBlock(hash->state, bytes);
    memcpy(hash->block, bytes, size);
    hash->used = size;
}

void addToSha256(Sha256* hash, const void* data, size_t size) {
    if (hash->system != nullptr)
        addToSystemHash(hash->system, data, size);
    else
        addToPortableSha256(hash, (const unsigned char*)data, size);
}

static void finishPortableSha256(Sha256* hash, unsigned char digest[SHA256_SIZE]) {
    uint64_t bits = hash->length * 8;
    static const unsigned char padding[64] = {0x80};
    size_t padLength = hash->used < 56 ? 56 - hash->used : 120 - hash->used;
    addToPortableSha256(hash, padding, padLength);
    unsigned char lengthBytes[8];
    for (int i = 0; i < 8; i++)
        lengthBytes[i] = (unsigned char)(bits >> (56 - 8 * i));
    addToPortableSha256(hash, lengthBytes, 8);
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 4; j++)
            digest[4 * i + j] = (unsigned char)(hash->state[i] >> (24 - 8 * j));
}

int finishSha256(Sha256* hash, unsigned char digest[SHA256_SIZE]) {
    if (hash->system == nullptr) {
        finishPortableSha256(hash, digest);
        return 0;
    }
    int result = finishSystemHash(hash->system, digest);
    hash->system = nullptr;
    if (result != 0)
        memset(digest, 0, SHA256_SIZE);
    return result;
}

void computeSha256(const void* data, size_t size, unsigned char digest[SHA256_SIZE]) {
    Sha256 hash;
    startSha256For(&hash, size);
    addToSha256(&hash, data, size);
    finishSha256(&hash, digest);
}

void formatSha256(const unsigned char digest[SHA256_SIZE], char text[2 * SHA256_SIZE + 1]) {
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < SHA256_SIZE; i++) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 15];
    }
    text[2 * SHA256_SIZE] = '\0';
}
