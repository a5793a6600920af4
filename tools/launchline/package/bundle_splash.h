// bundle --splash: the PNG a launcher shows at once while the runtime is
// searched for and the VM starts.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_SPLASH_H
#define TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_SPLASH_H

#include <filesystem>
#include <string>

#include "tools/launchline/package/bundle_parts.h"

// Checks the request's splash image before anything is written: a PNG the
// launcher reads, for a folder of a Linux launcher (a Windows launcher's
// resource and a single file's are not carried yet). 0 without one.
int checkBundleSplash(const BundleRequest* request, const BundleTarget* target);
// The image beside the launcher written at path, under the launcher's name
// with the splash suffix; shown as in the other messages.
int placeBundleSplash(const BundleRequest* request, const std::filesystem::path& launcher,
                      const std::string& shown);

#endif
