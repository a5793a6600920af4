// The one-file payload: an application's files carried inside the
// launcher's own executable, and written once into a per-user folder from
// which the launch goes on as from an application folder.
//
// In a Windows image each file is a resource of its own, of the text type
// PAYLOAD_RESOURCE_TYPE: name PAYLOAD_TABLE_ID holds the table, name
// PAYLOAD_FIRST_FILE_ID + i the table's file i. Elsewhere the files follow
// the executable's own bytes, which the loader ignores:
//
//   [executable][file 0]...[file n-1][table][trailer]
//
// and the trailer, the file's last PAYLOAD_TRAILER_SIZE bytes, finds them:
// the magic text, then the table's size and the whole payload's size
// (files, table and trailer), each 8 bytes little-endian.
//
// The table is text, one record a line ending in "\n":
//
//   javalaunch files 2
//   name NAME
//   file SIZE SHA256 PATH                 (a file carried as it is)
//   deflated SIZE PACKED SHA256 PATH      (a file carried deflated)
//
// one a file, in the order of their bytes. SIZE is the file's own size and
// PACKED that of the zlib stream it is carried as, both decimal; SHA256 is
// of the file's own bytes, 64 lower-case hex digits; PATH relative with "/"
// between its parts. A table of version 1 ("javalaunch files 1") holds
// "file" records only.
#ifndef PAYLOAD_PAYLOAD_H
#define PAYLOAD_PAYLOAD_H

#include <stddef.h>
#include <stdint.h>

#define PAYLOAD_RESOURCE_TYPE "JAVALAUNCHFILES"
#define PAYLOAD_TABLE_ID 1
#define PAYLOAD_FIRST_FILE_ID 2

#define PAYLOAD_TRAILER_MAGIC "javalaunch-files"
#define PAYLOAD_TRAILER_MAGIC_SIZE 16
#define PAYLOAD_TRAILER_SIZE 32
#define PAYLOAD_TABLE_HEADER "javalaunch files 2"
#define PAYLOAD_TABLE_HEADER_1 "javalaunch files 1"

// What one table may name: the files, a path's bytes, the name's bytes,
// the table's own bytes, and all files together. A 32-bit process must
// still map the image that carries them.
#define PAYLOAD_MAX_FILES 4096
#define PAYLOAD_MAX_PATH 240
#define PAYLOAD_MAX_NAME 64
#define PAYLOAD_MAX_TABLE (1u << 20)
#define PAYLOAD_MAX_TOTAL_32 (512ull << 20)
#define PAYLOAD_MAX_TOTAL_64 (2047ull << 20)
// Deflate spends at least two bits on each 258 bytes it repeats: a file
// said to unpack to more than this many times its packed size is a lie.
#define PAYLOAD_MAX_DEFLATE_RATIO 1032

// The folder of the adapter and the options lines among the files.
#define PAYLOAD_BIN_FOLDER "bin"
#define PAYLOAD_OPTIONS_PATH PAYLOAD_BIN_FOLDER "/" PAYLOAD_OPTIONS_NAME
// The options lines a single file carries, read by the adapter from its
// home's bin before the file beside the executable and the user's.
#define PAYLOAD_OPTIONS_NAME "embedded.vmoptions"
// The application's files lie under app/.
#define PAYLOAD_APPLICATION_FOLDER "app"

#define SHA256_SIZE 32

struct OsSystemHash;

// A SHA-256 in progress: the system's own (see os/os.h) for work large
// enough to pay for loading its library, else the portable one here, which
// is also the reference the system's is tested against.
struct Sha256 {
    OsSystemHash* system;
    uint32_t state[8];
    uint64_t length;
    unsigned char block[64];
    size_t used;
};

// From this many bytes of work on, the system's hash is worth its library's
// load (some milliseconds; the portable hash takes about 5 ms a megabyte).
#define SHA256_SYSTEM_FROM (4u << 20)

// Starts with the portable hash, which costs nothing to start.
void startSha256(Sha256* hash);
// Starts a hash that is part of work of about workBytes bytes (one file, or
// all of a payload's files): the system's where it has one and the work
// comes to SHA256_SYSTEM_FROM bytes, else the portable one.
void startSha256For(Sha256* hash, uint64_t workBytes);
void addToSha256(Sha256* hash, const void* data, size_t size);
// -1 when the system's hash failed on the way (the digest is then all
// zeros, which no table holds for a file).
int finishSha256(Sha256* hash, unsigned char digest[SHA256_SIZE]);
// The hash of the bytes, as startSha256For(size) computes it.
void computeSha256(const void* data, size_t size, unsigned char digest[SHA256_SIZE]);
// What startSha256For uses for large work: the system library's name
// ("bcrypt.dll", "libcrypto.so.3") or "portable".
const char* sha256Implementation(void);
// 64 lower-case hex digits and a NUL.
void formatSha256(const unsigned char digest[SHA256_SIZE], char text[2 * SHA256_SIZE + 1]);

struct PayloadFile {
    char* path;
    // The file's own size, and that of the bytes the payload carries for
    // it (the same unless deflated).
    uint64_t size;
    uint64_t packedSize;
    int deflated;
    unsigned char sha256[SHA256_SIZE];
    // Where its bytes begin, from the payload's first byte (the first
    // file's); on Windows the file's resource is PAYLOAD_FIRST_FILE_ID +
    // its index instead.
    uint64_t offset;
};

struct PayloadTable {
    char* name;
    int count;
    PayloadFile* files;
    // The files' own sizes together, and what the payload carries of them.
    uint64_t totalSize;
    uint64_t packedSize;
    // Of the table's bytes: names the folder the files are written to.
    unsigned char tableHash[SHA256_SIZE];
};

// Whether the text can name a file of the payload: relative, parts of
// printable ASCII without spaces, quotes or any of \ : * ? < > | ; %, none
// of them empty or ending in "." (so neither "." nor ".."), none a Windows
// device name (CON, NUL, COM1.jar, ...), at most PAYLOAD_MAX_PATH bytes.
int isPayloadPath(const char* path, size_t length);
// Whether the text can be the payload's name, which names its folder:
// letters, digits, ".", "_" and "-", not beginning with ".", at most
// PAYLOAD_MAX_NAME bytes.
int isPayloadName(const char* name, size_t length);

// Reads a table; -1 (with *why saying what is wrong, and nothing to
// release) for anything but exactly the form above: a path twice, a path
// that is another's folder, sizes past the limits.
int readPayloadTable(const unsigned char* text, size_t size, PayloadTable* table, const char** why);
void releasePayloadTable(PayloadTable* table);

// Reads the trailer from the file's last PAYLOAD_TRAILER_SIZE bytes:
// where the payload begins and where its table lies, both from the file's
// first byte. -1 when there is none or it does not fit in fileSize.
int readPayloadTrailer(const unsigned char trailer[PAYLOAD_TRAILER_SIZE], uint64_t fileSize,
                       uint64_t* payloadStart, uint64_t* tableStart, uint64_t* tableSize);
void writePayloadTrailer(uint64_t tableSize, uint64_t payloadSize,
                         unsigned char trailer[PAYLOAD_TRAILER_SIZE]);

// Takes a file's bytes in pieces; -1 (with *why) when it refuses them.
typedef int (*PayloadSink)(const void* data, size_t size, void* context, const char** why);

// The unpacking of one file: the bytes the payload carries for it, handed
// in pieces to unpackPayloadBytes, come out as the file's own bytes,
// handed on to sink in pieces of at most PAYLOAD_UNPACK_PIECE bytes; the
// memory it takes does not grow with the file. Anything but exactly
// packedSize bytes that unpack to exactly size bytes is refused: a stream
// that is damaged, ends early, unpacks to more or less, or is followed by
// more bytes.
#define PAYLOAD_UNPACK_PIECE 65536
struct PayloadUnpacking {
    const PayloadFile* file;
    PayloadSink sink;
    void* context;
    // The inflater's state, for a deflated file.
    void* inflater;
    uint64_t taken;
    uint64_t given;
    int ended;
    // Set when the bytes were refused, not the sink.
    int damaged;
    unsigned char* piece;
};

// 0, or -1 with *why and nothing to finish.
int startPayloadUnpacking(PayloadUnpacking* unpacking, const PayloadFile* file, PayloadSink sink,
                          void* context, const char** why);
// A PayloadSink, of the unpacking as context.
int unpackPayloadBytes(const void* data, size_t size, void* context, const char** why);
// Once every byte was handed in: whether the file came out whole (-1 with
// *why, and damaged set, when not). Releases the unpacking either way.
int finishPayloadUnpacking(PayloadUnpacking* unpacking, const char** why);
// Releases an unpacking left off (a refusal, or the bytes not to be had).
void releasePayloadUnpacking(PayloadUnpacking* unpacking);

// launchline's side: the zlib stream a file is carried as, in a new
// allocation (free) in *packed, when it is smaller than the file. 1 when it
// is, 0 when the file is carried as it is, -1 when memory ran out.
int deflatePayloadBytes(const void* data, size_t size, unsigned char** packed, size_t* packedSize);

// The launch's side: the folder the embedded files are written to (once,
// per their content) and checked in, in a new text in the form a path has
// in the line (the process code page on Windows). On failure the user has
// been told why and the result is null.
char* preparePayloadFolder(void);

#endif
