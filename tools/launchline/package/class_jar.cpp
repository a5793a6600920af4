// A class folder packed into a jar for the single file: a zip of stored
// entries (the class loader reads them as they lie), in name order, every
// one dated 1980-01-01 00:00, so the same folder gives the same bytes.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/launchline/io/io.h"
#include "tools/launchline/package/bundle_parts.h"
#include "tools/launchline/package/class_jar.h"

namespace fs = std::filesystem;

#define ZIP_LOCAL_HEADER_SIZE 30
#define ZIP_CENTRAL_HEADER_SIZE 46
#define ZIP_END_SIZE 22
#define ZIP_MAX_ENTRIES 0xffff
#define ZIP_MAX_NAME 0xffff
// The DOS date of 1980-01-01 (day 1, month 1, year 0) at 00:00.
#define ZIP_FIXED_DATE 0x0021
#define ZIP_FIXED_TIME 0
// Version 1.0: stored entries; flag bit 11: the name is UTF-8.
#define ZIP_VERSION_STORED 10
#define ZIP_FLAG_UTF8 0x0800

struct ClassFile {
    std::string name; // in the jar, "/" between its parts
    fs::path source;
    uint64_t size;
};

static int listClassFiles(const fs::path& folder, std::vector<ClassFile>* files) {
    std::vector<std::string> names;
    if (listTreeFiles(folder.string(), &names) != 0)
        return -1;
    if (names.size() > ZIP_MAX_ENTRIES)
        return refuseBundle("a class folder holds more files than a jar can (65535)",
                            folder.string());
    for (const std::string& name : names) {
        std::error_code error;
        uint64_t size = fs::file_size(folder / name, error);
        if (error)
            return refuseBundle("cannot read", (folder / name).string() + ": " + error.message());
        if (name.size() > ZIP_MAX_NAME)
            return refuseBundle("a class file's name is too long for a jar", name);
        files->push_back({name, folder / name, size});
    }
    return 0;
}

static uint64_t jarSize(const std::vector<ClassFile>& files) {
    uint64_t size = ZIP_END_SIZE;
    for (const ClassFile& file : files)
        size += ZIP_LOCAL_HEADER_SIZE + ZIP_CENTRAL_HEADER_SIZE + 2 * file.name.size() + file.size;
    return size;
}

int measureClassJar(const fs::path& folder, uint64_t* size) {
    std::vector<ClassFile> files;
    if (listClassFiles(folder, &files) != 0)
        return -1;
    *size = jarSize(files);
    return 0;
}

static uint32_t crc32Of(const unsigned char* data, size_t size) {
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t value = 0; value < 256; value++) {
            uint32_t crc = value;
            for (int bit = 0; bit < 8; bit++)
                crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
            table[value] = crc;
        }
    uint32_t crc = 0xffffffffu;
    for (size_t at = 0; at < size; at++)
        crc = table[(crc ^ data[at]) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

static int isAscii(const std::string& text) {
    for (char c : text)
        if ((unsigned char)c >= 0x80)
            return 0;
    return 1;
}

// What the local and the central header share, from "version needed" on.
static void appendEntryFields(ByteBuffer* out, const ClassFile& file, uint32_t crc) {
    appendLittle16(out, ZIP_VERSION_STORED);
    appendLittle16(out, isAscii(file.name) ? 0 : ZIP_FLAG_UTF8);
    appendLittle16(out, 0); // stored
    appendLittle16(out, ZIP_FIXED_TIME);
    appendLittle16(out, ZIP_FIXED_DATE);
    appendLittle32(out, crc);
    appendLittle32(out, (uint32_t)file.size);
    appendLittle32(out, (uint32_t)file.size);
    appendLittle16(out, (uint32_t)file.name.size());
    appendLittle16(out, 0); // no extra field
}

// The file's bytes, which must still be as many as were measured.
static int readClassFile(const ClassFile& file, FileBytes* bytes) {
    if (readWholeFile(file.source.string().c_str(), bytes) != 0)
        return -1;
    if (bytes->size != file.size) {
        releaseFileBytes(bytes);
        return refuseBundle("a file changed while the single file was made", file.source.string());
    }
    return 0;
}

int packClassJar(const fs::path& folder, ByteBuffer* out) {
    std::vector<ClassFile> files;
    if (listClassFiles(folder, &files) != 0)
        return -1;
    // Zip offsets are 32-bit; the single file's limits keep a jar below.
    if (jarSize(files) > 0xffffffffu)
        return refuseBundle("a class folder is too large for a jar", folder.string());
    std::vector<uint32_t> crcs, offsets;
    for (const ClassFile& file : files) {
        FileBytes bytes;
        if (readClassFile(file, &bytes) != 0)
            return -1;
        crcs.push_back(crc32Of(bytes.data, bytes.size));
        offsets.push_back((uint32_t)out->size);
        appendLittle32(out, 0x04034b50);
        appendEntryFields(out, file, crcs.back());
        appendBytes(out, file.name.data(), file.name.size());
        appendBytes(out, bytes.data, bytes.size);
        releaseFileBytes(&bytes);
    }
    uint32_t centralStart = (uint32_t)out->size;
    for (size_t index = 0; index < files.size(); index++) {
        appendLittle32(out, 0x02014b50);
        appendLittle16(out, 20); // made by: MS-DOS attributes, zip 2.0
        appendEntryFields(out, files[index], crcs[index]);
        appendLittle16(out, 0); // no comment
        appendLittle16(out, 0); // disk 0
        appendLittle16(out, 0); // internal attributes
        appendLittle32(out, 0); // external attributes
        appendLittle32(out, offsets[index]);
        appendBytes(out, files[index].name.data(), files[index].name.size());
    }
    uint32_t centralSize = (uint32_t)out->size - centralStart;
    appendLittle32(out, 0x06054b50);
    appendLittle16(out, 0);
    appendLittle16(out, 0);
    appendLittle16(out, (uint32_t)files.size());
    appendLittle16(out, (uint32_t)files.size());
    appendLittle32(out, centralSize);
    appendLittle32(out, centralStart);
    appendLittle16(out, 0);
    if (out->failed)
        return refuseBundle("out of memory for the jar of", folder.string());
    return 0;
}
