#include "tools/launchline/package/bundle_splash.h"

#include <stdlib.h>

#include "splash/splash.h"

namespace fs = std::filesystem;

int checkBundleSplash(const BundleRequest* request, const BundleTarget* target) {
    if (request->splash == nullptr)
        return 0;
    if (target->system != RUNTIME_SYSTEM_LINUX || request->singleFile)
        return refuseBundle("--splash is carried only beside a Linux launcher in a folder",
                            request->splash);
    FileBytes image;
    if (readWholeFile(request->splash, &image) != 0)
        return -1;
    SplashPixels pixels;
    int readable =
        image.size <= SPLASH_MAX_FILE_SIZE && decodeSplashPng(image.data, image.size, &pixels) == 0;
    releaseFileBytes(&image);
    if (!readable)
        return refuseBundle("the splash image is no 8-bit, non-interlaced PNG within the "
                            "splash's limits",
                            request->splash);
    releaseSplashPixels(&pixels);
    return 0;
}

int placeBundleSplash(const BundleRequest* request, const fs::path& launcher,
                      const std::string& shown) {
    if (request->splash == nullptr)
        return 0;
    fs::path placed = launcher.string() + SPLASH_FILE_SUFFIX;
    std::error_code error;
    if (fs::exists(fs::symlink_status(placed, error)))
        return refuseBundle("a copied file stands where bundle writes its own",
                            shown + SPLASH_FILE_SUFFIX);
    if (!fs::copy_file(request->splash, placed, error))
        return refuseBundle("cannot copy the splash image",
                            std::string(request->splash) + ": " + error.message());
    // Read only when nobody else may write it, as the options file.
    fs::permissions(placed, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
    return 0;
}
