/*
 * Validates the PNG for a splash image, then attaches it to a launcher already written. The check
 * decodes the image once and discards the pixels; placing reads the file again by its path, so
 * nothing is kept between the two steps. A Linux target gets a copy of the file next to the
 * launcher, any other gets the bytes as a resource through changeImageResources. The check must
 * come first, since placing neither decodes the image nor refuses a Linux single file. Without a
 * splash both return 0 and touch nothing.
 */
#include "tools/launchline/package/bundle_splash.h"

#include <stdlib.h>
#include <string.h>

#include "splash/splash.h"
#include "tools/launchline/image/image.h"

namespace fs = std::filesystem;

int checkBundleSplash(const BundleRequest* request, const BundleTarget* target) {
    if (request->splash == nullptr)
        return 0;
    if (target->system == RUNTIME_SYSTEM_LINUX && request->singleFile)
        return refuseBundle("a Linux single file carries no --splash image", request->splash);
    FileBytes image;
    if (readWholeFile(request->splash, &image) != 0)
        return -1;
    SplashPixels pixels;
    // The size is tested first, so a file over the limit is never handed to the decoder.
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

// Takes the image's bytes into the table under the splash's type and name.
static int addSplashResource(ResourceTable* table, void* context) {
    const char* path = (const char*)context;
    FileBytes image;
    if (readWholeFile(path, &image) != 0)
        return -1;
    ResourceEntry entry = {};
    if (decodeUtf8(SPLASH_RESOURCE_TYPE, &entry.type.text) != 0) {
        releaseFileBytes(&image);
        return refuseBundle("out of memory for the resources", "");
    }
    entry.name.id = SPLASH_RESOURCE_ID;
    // Language neutral: the launcher's lookup takes any language.
    entry.language = 0;
    // The entry needs bytes of its own, as image is released before the entry reaches the table.
    entry.data = (unsigned char*)malloc(image.size);
    entry.size = (uint32_t)image.size;
    if (entry.data != nullptr)
        memcpy(entry.data, image.data, image.size);
    releaseFileBytes(&image);
    if (entry.data == nullptr || addResourceEntry(table, &entry) != 0)
        return refuseBundle("out of memory for the resources", "");
    sortResourceTable(table);
    return 0;
}

static int placeSplashBeside(const BundleRequest* request, const fs::path& launcher,
                             const std::string& shown) {
    fs::path placed = launcher.string() + SPLASH_FILE_SUFFIX;
    std::error_code error;
    // symlink_status does not follow links, so even a link to nothing at this path counts as taken
    // and is refused.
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

int placeBundleSplash(const BundleRequest* request, const BundleTarget* target,
                      const fs::path& launcher, const std::string& shown) {
    if (request->splash == nullptr)
        return 0;
    if (target->system == RUNTIME_SYSTEM_LINUX)
        return placeSplashBeside(request, launcher, shown);
    // The path travels as the untyped context; addSplashResource casts it back and only reads it.
    return changeImageResources(launcher, addSplashResource, (void*)request->splash,
                                "cannot place the splash image among the resources");
}
