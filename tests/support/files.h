// Reading a whole file or stream back, shared by the tests.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <stdio.h>

#include <string>

// What is left to read in the stream (a file or a pipe).
inline std::string readStream(FILE* stream) {
    std::string content;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0)
        content.append(buffer, got);
    return content;
}

// The file's bytes; empty when it cannot be opened. *exists, when given,
// tells whether it could be.
inline std::string readFile(const std::string& path, bool* exists = nullptr) {
    FILE* file = fopen(path.c_str(), "rb");
    if (exists != nullptr)
        *exists = file != nullptr;
    if (file == nullptr)
        return "";
    std::string content = readStream(file);
    fclose(file);
    return content;
}

#endif
