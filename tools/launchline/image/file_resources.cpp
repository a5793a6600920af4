// Setting the icon, the version information and the code page of an
// executable file: what launchline resources asks for, and what bundle
// has done to the launcher it copies.
#include <stdlib.h>
#include <string.h>

#include "tools/launchline/io/io.h"
#include "tools/launchline/image/image.h"

// Changes an executable's resources through one callback. setFileResources passes
// changeFileResources to changeFileInPlace with a ResourceWork, which takes the request in and
// brings the status, the signature finding and the icon count out. The callback checks the image,
// decodes the version texts, reads the icon and only then replaces the bytes in memory. Warnings
// and the report follow once the file is changed.
int resourcesUsageError(const char* what, const char* option) {
    fprintf(stderr, "%s: resources: %s%s\n", LAUNCHLINE_TOOL_NAME, what, option);
    return LAUNCHLINE_STATUS_USAGE;
}

// The file's name without its directory: what Windows calls it.
static const char* baseName(const char* path) {
    const char* base = path;
    // Both separators count, so out/bin\tool.exe gives tool.exe. A path ending in a separator
    // gives an empty name.
    for (const char* at = path; *at != '\0'; at++)
        if (*at == '/' || *at == '\\')
            base = at + 1;
    return base;
}

// The path for messages, which may differ from the one being changed.
static const char* shownPathOf(const ResourceRequest* request) {
    return request->shownPath != nullptr ? request->shownPath : request->path;
}

// A version's texts decoded, with the defaults filled in.
struct VersionTexts {
    WideText strings[VERSION_STRING_COUNT];
    char internalName[256];
};

// Also run on a half-filled set after a failed decode, so the strings must have been zeroed before
// the first is decoded.
static void releaseVersionTexts(VersionTexts* texts) {
    for (WideText& text : texts->strings)
        releaseWideText(&text);
}

static void fillDefaults(const ResourceRequest* request, const char* texts[], char* internalName,
                         size_t internalSize) {
    for (int index = 0; index < VERSION_STRING_COUNT; index++)
        texts[index] = request->texts[index];
    // The two version strings come from the numbers as typed, replacing whatever the copy above
    // put there. A missing product version takes the file version.
    texts[VERSION_FILE_VERSION] = request->fileVersion;
    texts[VERSION_PRODUCT_VERSION] =
        request->productVersion != nullptr ? request->productVersion : request->fileVersion;
    const char* base = baseName(request->path);
    if (texts[VERSION_ORIGINAL_FILENAME] == nullptr)
        texts[VERSION_ORIGINAL_FILENAME] = base;
    if (texts[VERSION_INTERNAL_NAME] == nullptr) {
        // Cut to the buffer's size when longer. Only the last extension goes: tool.exe becomes
        // tool and a.b.exe becomes a.b, while a name whose only dot comes first, as .exe, is kept
        // whole.
        snprintf(internalName, internalSize, "%s", base);
        char* dot = strrchr(internalName, '.');
        if (dot != nullptr && dot != internalName)
            *dot = '\0';
        // Points into the caller's buffer, which must stay valid until the text is decoded.
        texts[VERSION_INTERNAL_NAME] = internalName;
    }
    // Task lists show the description as the program's name.
    if (texts[VERSION_FILE_DESCRIPTION] == nullptr)
        texts[VERSION_FILE_DESCRIPTION] = request->texts[VERSION_PRODUCT_NAME];
}

// On success info points into texts, so the caller must keep texts until the image is rewritten
// and then release it. On failure nothing is left to release.
static int buildVersionInfo(const ResourceRequest* request, int isLibrary, VersionTexts* texts,
                            VersionInfo* info) {
    memset(texts, 0, sizeof *texts);
    memset(info, 0, sizeof *info);
    info->isLibrary = isLibrary;
    // The numbers are checked before any text is decoded, so these errors can return without
    // releasing.
    if (request->fileVersion != nullptr &&
        parseVersionNumber(request->fileVersion, info->fileVersion) != 0)
        return resourcesUsageError(
            "not a version number (1 to 4 numbers of 0 to 65535, as 1.2.3.4): ",
            request->fileVersion);
    const char* product =
        request->productVersion != nullptr ? request->productVersion : request->fileVersion;
    if (product != nullptr && parseVersionNumber(product, info->productVersion) != 0)
        return resourcesUsageError(
            "not a version number (1 to 4 numbers of 0 to 65535, as 1.2.3.4): ", product);
    const char* given[VERSION_STRING_COUNT];
    fillDefaults(request, given, texts->internalName, sizeof texts->internalName);
    for (int index = 0; index < VERSION_STRING_COUNT; index++) {
        // A text neither given nor defaulted stays null in info.
        if (given[index] == nullptr)
            continue;
        if (argumentToWide(given[index], &texts->strings[index]) != 0) {
            releaseVersionTexts(texts);
            return resourcesUsageError("a text that cannot be decoded: ", given[index]);
        }
        info->strings[index] = &texts->strings[index];
    }
    // A trial build whose bytes are thrown away: it finds texts that are too long while the error
    // can still be reported as a usage error and the image is unchanged.
    ByteBuffer probe = {nullptr, 0, 0, 0};
    int fits = buildVersionResource(info, &probe) == 0;
    releaseByteBuffer(&probe);
    if (!fits) {
        releaseVersionTexts(texts);
        return resourcesUsageError(
            "the version texts are too long (the whole information holds at most "
            "64 KiB)",
            "");
    }
    return 0;
}

// On success the file's bytes stay with the caller, who releases them; on failure they are already
// released.
static int readIcon(const char* path, FileBytes* file, IconFile* icon) {
    if (readWholeFile(path, file) != 0)
        return -1;
    const char* why;
    if (readIconFile(file->data, file->size, icon, &why) != 0) {
        refuseFile(path, why);
        releaseFileBytes(file);
        return -1;
    }
    return 0;
}

static void warnOfSignature(const char* path) {
    fprintf(stderr,
            "%s: %s: warning: this Windows executable carries a signature; the new "
            "resources invalidate it, so sign the file again\n",
            LAUNCHLINE_TOOL_NAME, path);
}

// The image rewritten in place of the file's bytes.
static int rewriteImage(const ResourceRequest* request, FileBytes* target,
                        const ResourceChanges* changes) {
    unsigned char* image;
    size_t imageSize;
    const char* why;
    // The new image is built apart from the old one, so a refusal leaves the target's bytes in
    // place.
    if (setImageResources(target->data, target->size, changes, &image, &imageSize, &why) != 0) {
        refuseFile(shownPathOf(request), why);
        return -1;
    }
    // Released only now, because the call above reads the old bytes to build the new image.
    releaseFileBytes(target);
    target->data = image;
    target->size = imageSize;
    return 0;
}

static void reportDone(const ResourceRequest* request, int iconImages) {
    printf("%s: resources set:", shownPathOf(request));
    const char* separator = " ";
    // A negative count means no icon was set. An icon of one image with version information prints
    // "icon (1 image), version information".
    if (iconImages >= 0) {
        printf("%sicon (%d image%s)", separator, iconImages, iconImages == 1 ? "" : "s");
        separator = ", ";
    }
    if (request->wantsVersion) {
        printf("%sversion information", separator);
        separator = ", ";
    }
    if (request->codePage != CODE_PAGE_KEPT)
        printf("%scode page %s", separator, request->codePageName);
    printf("\n");
}

// What the change was asked, and what it found: the status of a refusal
// (a usage error or a refused file), whether the image was signed and the
// icon's image count (-1: no icon was set).
struct ResourceWork {
    const ResourceRequest* request;
    int status;
    int isSigned;
    int iconImages;
};

static int changeFileResources(const char*, FileBytes* target, void* context) {
    ResourceWork* work = (ResourceWork*)context;
    const ResourceRequest& request = *work->request;
    // Set first so that any failure below counts as a refused file; only buildVersionInfo's own
    // status replaces it.
    work->status = LAUNCHLINE_STATUS_REFUSED;
    PeLayout layout;
    const char* why;
    if (readPeLayout(target->data, target->size, &layout, &why) != 0) {
        refuseFile(shownPathOf(&request), why);
        return -1;
    }
    VersionTexts texts;
    VersionInfo version;
    int status;
    // The version information needs layout.isLibrary, so the image is read before this.
    if (request.wantsVersion &&
        (status = buildVersionInfo(&request, layout.isLibrary, &texts, &version)) != 0) {
        work->status = status;
        return -1;
    }
    FileBytes iconBytes = {nullptr, 0};
    static IconFile icon;
    int result = request.iconPath != nullptr ? readIcon(request.iconPath, &iconBytes, &icon) : 0;
    // A null icon or version asks for no change of that kind.
    ResourceChanges changes = {request.iconPath != nullptr ? &icon : nullptr,
                               request.wantsVersion ? &version : nullptr, request.codePage};
    // Must be read before rewriteImage replaces the target's bytes.
    work->isSigned = hasPeCertificateTable(target->data, target->size);
    work->iconImages = changes.icon != nullptr ? icon.count : -1;
    if (result == 0)
        result = rewriteImage(&request, target, &changes);
    // Without wantsVersion the texts were never filled in, so releasing them would read
    // uninitialised memory.
    if (request.wantsVersion)
        releaseVersionTexts(&texts);
    releaseFileBytes(&iconBytes);
    return result;
}

// Takes just these two lowercase spellings; for another name codePage is left as it was.
int parseManifestCodePage(const char* name, ManifestCodePage* codePage) {
    if (strcmp(name, "utf-8") == 0)
        *codePage = CODE_PAGE_UTF8;
    else if (strcmp(name, "ansi") == 0)
        *codePage = CODE_PAGE_ANSI;
    else
        return -1;
    return 0;
}

int setFileResources(const ResourceRequest* request) {
    // Starts as refused, so a failure before the callback runs also returns a proper status.
    ResourceWork work = {request, LAUNCHLINE_STATUS_REFUSED, 0, -1};
    FileBytes target;
    int result = changeFileInPlace(request->path, changeFileResources, &work, &target);
    releaseFileBytes(&target);
    if (result != 0)
        return work.status;
    // Said after the change has succeeded, so a refused file gets no warning about a signature it
    // still has intact.
    if (work.isSigned)
        warnOfSignature(shownPathOf(request));
    reportDone(request, work.iconImages);
    return 0;
}
