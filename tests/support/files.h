// Reading a whole file back, shared by the tests.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <stdio.h>

#include <string>

// The file's bytes; empty when it cannot be opened. *exists, when given,
// tells whether it could be.
inline std::string readFile(const std::string& path, bool* exists = nullptr) {
    FILE* file = fopen(path.c_str(), "rb");
    if (exists != nullptr)
        *exists = file != nullptr;
    std::string content;
    if (file == nullptr)
        return content;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    fclose(file);
    return content;
}

#endif
