// The SHA-256 of the single file's check, the system's against the
// portable one: megabytes of bytes hashed in the 64 KB pieces the check
// reads, in interleaved rounds; prints the median, least and most
// milliseconds of each and the ratio of the medians.
//
//   sha256_speed [MEGABYTES [ROUNDS]]      50 and 15 by default
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "os/os.h"
#include "payload/payload.h"

static void startSha256ForLargeWork(Sha256* hash) {
    startSha256For(hash, SHA256_SYSTEM_FROM);
}

static double hashMilliseconds(const std::vector<unsigned char>& bytes, void (*start)(Sha256*)) {
    double begun = monotonicMilliseconds();
    Sha256 hash;
    start(&hash);
    for (size_t at = 0; at < bytes.size(); at += 65536)
        addToSha256(&hash, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
    unsigned char digest[SHA256_SIZE];
    finishSha256(&hash, digest);
    return monotonicMilliseconds() - begun;
}

static void report(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    printf("  %-28s median %8.1f ms, min %8.1f, max %8.1f\n", name, times[times.size() / 2],
           times.front(), times.back());
}

int main(int count, char** arguments) {
    size_t megabytes = count > 1 ? (size_t)atoi(arguments[1]) : 50;
    int rounds = count > 2 ? atoi(arguments[2]) : 15;
    if (megabytes == 0 || rounds <= 0)
        return 2;
    std::vector<unsigned char> bytes(megabytes << 20);
    unsigned state = 12345;
    for (unsigned char& byte : bytes)
        byte = (unsigned char)((state = state * 1103515245u + 12345u) >> 16);
    std::vector<double> portable, system;
    for (int round = 0; round < rounds; round++) {
        portable.push_back(hashMilliseconds(bytes, startSha256));
        system.push_back(hashMilliseconds(bytes, startSha256ForLargeWork));
    }
    printf("SHA-256 of %zu MB, %d interleaved rounds\n", megabytes, rounds);
    report("portable", portable);
    report(sha256Implementation(), system);
    std::sort(portable.begin(), portable.end());
    std::sort(system.begin(), system.end());
    printf("  system/portable %.3f\n", system[system.size() / 2] / portable[portable.size() / 2]);
    return 0;
}
