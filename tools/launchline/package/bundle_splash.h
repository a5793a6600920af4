// bundle --splash: the PNG a launcher shows at once while the runtime is
// searched for and the VM starts.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_SPLASH_H
#define TOOLS_LAUNCHLINE_PACKAGE_BUNDLE_SPLASH_H

#include <filesystem>
#include <string>

#include "tools/launchline/package/bundle_parts.h"

// Checks the request's splash image before anything is written: a PNG the
// launcher reads, for a Windows launcher (a folder's or a single file's) or
// a Linux folder's (a Linux single file does not carry one yet). 0 without
// one.
int checkBundleSplash(const BundleRequest* request, const BundleTarget* target);
// The image carried by the launcher written at path: a resource of a
// Windows launcher, a file beside a Linux one under the launcher's name
// with the splash suffix. shown: the launcher's name in messages.
int placeBundleSplash(const BundleRequest* request, const BundleTarget* target,
                      const std::filesystem::path& launcher, const std::string& shown);

#endif
