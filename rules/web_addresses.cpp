#include <string.h>

#include "rules/rules.h"

int isWebAddress(const char* text) {
    static const char scheme[] = "https://";
    if (strncmp(text, scheme, sizeof scheme - 1) != 0) {
        return 0;
    }
    const char* host = text + sizeof scheme - 1;
    if (*host == '\0' || *host == '/') {
        return 0;
    }
    for (const unsigned char* at = (const unsigned char*)(text); *at; at++) {
        if (*at <= ' ' || *at == '"' || *at == '<' || *at == '>' || *at == '\\' || *at >= 0x7f) {
            return 0;
        }
    }
    return 1;
}
