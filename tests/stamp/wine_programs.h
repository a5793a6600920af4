// The Wine session of the Wine test executable, for its tests that run
// other Windows programs than launchline.
#ifndef TESTS_STAMP_WINE_PROGRAMS_H
#define TESTS_STAMP_WINE_PROGRAMS_H

#include <string>
#include <vector>

#include "tests/wine/wine_support.h"

extern wine::WineSession launchlineWineSession;

// Empty, or why the session could not be started.
const std::string& wineSessionFailure();

// Runs a Windows program (a host path) under Wine with arguments, host
// paths among them given as Z: paths; returns its exit status with its
// output and errors in *output.
int runWineProgram(const std::string& program, const std::vector<std::string>& arguments,
                   std::string* output);

#endif
