// The Wine sessions of the Wine test executable, one per width of the
// Windows build, for its tests that run other Windows programs than
// launchline.
#ifndef TESTS_LAUNCHLINE_WINE_PROGRAMS_H
#define TESTS_LAUNCHLINE_WINE_PROGRAMS_H

#include <string>
#include <vector>

#include "tests/wine/wine_support.h"

// The session the programs of a width ("win64", "win32") run in.
const wine::WineSession& wineSessionOf(const std::string& width);

// Runs a Windows program of a width (a host path) under Wine with
// arguments, host paths among them given as Z: paths; returns its exit
// status with its output and errors in *output.
int runWineProgram(const std::string& width, const std::string& program,
                   const std::vector<std::string>& arguments, std::string* output);

#endif
