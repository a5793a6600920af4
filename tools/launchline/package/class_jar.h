// A class folder as a jar: the folder's files, in name order, as stored
// entries with a fixed date, so the same folder gives the same bytes.
#ifndef TOOLS_LAUNCHLINE_PACKAGE_CLASS_JAR_H
#define TOOLS_LAUNCHLINE_PACKAGE_CLASS_JAR_H

#include <stdint.h>

#include <filesystem>

#include "tools/launchline/io/io.h"

// How large the jar of the folder will be, read from the files' sizes
// alone; -1 (saying why) when the folder cannot be a jar.
int measureClassJar(const std::filesystem::path& folder, uint64_t* size);
// The jar's bytes appended to out; -1 (saying why) on failure, or when a
// file's size is not what it was measured as.
int packClassJar(const std::filesystem::path& folder, ByteBuffer* out);

#endif
