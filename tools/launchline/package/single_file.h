// The single file: one executable that carries the adapter, the options
// and the application as embedded files, and the reading of those files
// back from an image.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_SINGLE_FILE_H
#define TOOLS_LAUNCHLINE_PACKAGE_SINGLE_FILE_H

#include <vector>

#include "payload/payload.h"
#include "tools/launchline/image/image.h"
#include "tools/launchline/io/io.h"
#include "tools/launchline/package/bundle_parts.h"

// The single file: the launcher (checked request, its field found) with
// the embedded files, written under a temporary name beside the output
// and renamed into place when complete; nothing is left on failure.
int writeSingleFile(const BundleRequest* request, const FileBytes* launcher,
                    const BundleTarget* target);

// The embedded files of a single file in memory: its table, and the bytes
// the image carries for each file (data[i], packedSize of them, for
// table.files[i]) in image or in resources.
struct EmbeddedFiles {
    PayloadTable table;
    ResourceTable resources; // a Windows image's, which hold the bytes
    std::vector<const unsigned char*> data;
};

// Finds and checks the files an image carries: the table read strictly,
// each file where the table says with its size and hash. 1 when found
// (release them), 0 when the image carries none, -1 (with *why) when they
// are damaged.
int readEmbeddedFiles(const FileBytes* image, EmbeddedFiles* files, const char** why);
void releaseEmbeddedFiles(EmbeddedFiles* files);
// Hands file index's own bytes, unpacked, to sink; -1 with *why.
int unpackEmbeddedFile(const EmbeddedFiles* files, int index, PayloadSink sink, void* context,
                       const char** why);

#endif
