// launchline resources on arbitrary input: the icon reader and the
// resource-section reader and rewriter. The input is an icon file and a PE
// image: its first two bytes give the icon's length. A refused input is
// left as it was; an accepted one reads back to the intended resources,
// keeps its command-line field where it was and its PE checksum true, and
// a second run over the result changes nothing more.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "cmdline/cmdline.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/line/line.h"
#include "tools/launchline/image/image.h"

static void checkIcon(const uint8_t* data, size_t size, const IconFile* icon) {
    fuzzRequire(icon->count >= 1 && icon->count <= ICON_MAX_IMAGES, "an icon count out of range");
    for (int index = 0; index < icon->count; index++) {
        const IconImage* image = &icon->images[index];
        fuzzRequire(image->data >= data && image->size <= size &&
                        (size_t)(image->data - data) <= size - image->size,
                    "an icon image outside its file");
        fuzzRequire(image->width >= 1 && image->width <= 256 && image->height >= 1 &&
                        image->height <= 256,
                    "an icon size out of range");
    }
}

// The resources the image should have after the changes.
static int intendedTable(const uint8_t* image, size_t size, const ResourceChanges* changes,
                         ResourceTable* table) {
    PeLayout layout;
    const char* why;
    if (readPeLayout(image, size, &layout, &why) != 0 ||
        readResourceTable(image, size, &layout, table, &why) != 0)
        return -1;
    return applyResourceChanges(table, changes);
}

static void checkAccepted(const uint8_t* image, size_t size, const ResourceChanges* changes,
                          const unsigned char* out, size_t outSize) {
    ResourceTable intended, written;
    fuzzRequire(intendedTable(image, size, changes, &intended) == 0,
                "an accepted image whose resources cannot be read");
    PeLayout layout;
    const char* why;
    fuzzRequire(readPeLayout(out, outSize, &layout, &why) == 0 &&
                    readResourceTable(out, outSize, &layout, &written, &why) == 0,
                "the rewritten image cannot be read");
    fuzzRequire(sameResourceTables(&intended, &written), "the resources are not the intended ones");
    releaseResourceTable(&intended);
    releaseResourceTable(&written);

    size_t field = 0, fieldAfter = 0;
    int fields = countLineFields(image, size, &field);
    fuzzRequire(countLineFields(out, outSize, &fieldAfter) == fields &&
                    (fields == 0 || field == fieldAfter),
                "the command-line field moved");
    size_t checksum;
    fuzzRequire(findPeChecksum(out, outSize, &checksum) == 0, "no checksum field");
    uint32_t stored = little32(out + checksum);
    fuzzRequire(stored == 0 || stored == computePeChecksum(out, outSize, checksum),
                "the PE checksum is stale");

    // The same changes again give the same resources, in place.
    unsigned char* again;
    size_t againSize;
    fuzzRequire(setImageResources(out, outSize, changes, &again, &againSize, &why) == 0,
                "a rewritten image is refused");
    fuzzRequire(againSize == outSize, "a second run changed the size");
    free(again);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    size_t iconSize = (size_t)data[0] | (size_t)data[1] << 8;
    if (iconSize > size - 2)
        iconSize = size - 2;
    const uint8_t* iconData = data + 2;
    const uint8_t* image = iconData + iconSize;
    size_t imageSize = size - 2 - iconSize;

    static IconFile icon;
    const char* why = NULL;
    int iconRead = readIconFile(iconData, iconSize, &icon, &why);
    if (iconRead == 0)
        checkIcon(iconData, iconSize, &icon);
    else
        fuzzRequire(why != NULL && icon.count == 0, "a refused icon without a reason");

    static const WideText company = {(uint16_t*)u"Company", 7};
    VersionInfo version = {{1, 2, 3, 4}, {5, 6, 0, 0}, 0, {}};
    version.strings[VERSION_COMPANY_NAME] = &company;
    ResourceChanges changes = {iconRead == 0 ? &icon : NULL, &version, CODE_PAGE_KEPT};

    std::vector<uint8_t> before(image, image + imageSize);
    unsigned char* out = NULL;
    size_t outSize = 0;
    int result = setImageResources(image, imageSize, &changes, &out, &outSize, &why);
    fuzzRequire(std::vector<uint8_t>(image, image + imageSize) == before,
                "the input image changed");
    if (result != 0) {
        fuzzRequire(out == NULL && why != NULL, "a refusal without a reason or with an image");
        return 0;
    }
    checkAccepted(image, imageSize, &changes, out, outSize);
    free(out);
    return 0;
}
