// What every fuzz target checks with, and how it reads its input as text.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// Aborts when the condition fails, so libFuzzer keeps the input. The bounded
// runs close standard error; running the target on the kept input alone
// shows the message.
inline void fuzzRequire(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

inline void fuzzRequire(bool condition, const char* what, const std::string& input) {
    if (!condition) {
        fprintf(stderr, "fuzz check failed: %s for \"%s\"\n", what, input.c_str());
        abort();
    }
}

// The input up to its first NUL, as the code under test reads a text.
inline std::string leadingText(const uint8_t* data, size_t size) {
    return std::string((const char*)data, strnlen((const char*)data, size));
}

#endif
