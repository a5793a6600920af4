// sha256_probe
//
// Prints "implementation NAME" (what startSha256 uses: "bcrypt.dll" where
// the system serves), then one line for each known message and each
// implementation, whole and in pieces: "ok" or "wrong", the
// implementation, the message's text (cut) and repeat count, and the
// digest got. Exit status: 0 when every digest is the known one, 1 when not.
#include <stdio.h>

#include <string>

#include "payload/payload.h"
#include "tests/support/sha256_cases.h"

int main() {
    printf("implementation %s\n", sha256Implementation());
    struct Implementation {
        const char* name;
        void (*start)(Sha256*);
    } implementations[] = {{"portable", startSha256}, {"chosen", startSha256ForLargeWork}};
    int wrong = 0;
    for (const Implementation& implementation : implementations) {
        for (const Sha256Case& row : sha256Cases) {
            for (bool inPieces : {false, true}) {
                std::string got = sha256OfCase(row, implementation.start, inPieces);
                bool same = got == row.digest;
                wrong += !same;
                printf("%s %s%s %.8s x%u %s\n", same ? "ok" : "wrong", implementation.name,
                       inPieces ? " pieces" : "", row.text, (unsigned)row.repeat, got.c_str());
            }
        }
    }
    return wrong == 0 ? 0 : 1;
}
