// resource_reader FILE
// resource_reader --save TYPE FOLDER FILE
//
// Loads FILE as a data file and prints, one item a line, what Windows makes
// of its resources:
//   version file A.B.C.D product A.B.C.D type N os 0xN
//                             the fixed version information
//   string KEY VALUE          each string of the 040904B0 table, the value
//                             with anything outside printable ASCII as \uXXXX
//   translation LLLL CCCC     the first language and code page, in hex
//   group ID images N         the first icon group (by id 1)
//   icon W H created W H      for each image the group lists: the size
//                             LookupIconIdFromDirectoryEx picks it for, and
//                             the size of the icon CreateIconFromResourceEx
//                             makes of it
//   loaded W H                the icon LoadImage makes of the group at 32x32
//   manifest N                the size of manifest 1
// Items the file does not have are left out. With --save it prints instead,
// for each resource of the text type TYPE named by a number, in the order
// Windows lists them:
//   resource ID SIZE          and writes its bytes to FOLDER\ID
// Exit status: 0, or 2 for a usage error, a file that does not load or a
// resource that cannot be read or written.
#include <windows.h>

#include <stdio.h>
#include <string.h>

static const DWORD iconFormatVersion = 0x00030000;

static void printText(const wchar_t* text) {
    for (const wchar_t* at = text; *at != 0; at++) {
        if (*at >= 0x20 && *at < 0x7f && *at != '\\')
            putchar((char)*at);
        else
            printf("\\u%04x", (unsigned)*at);
    }
}

static void printVersion(const wchar_t* path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return;
    static unsigned char block[65536];
    if (size > sizeof block || !GetFileVersionInfoW(path, 0, size, block))
        return;
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (VerQueryValueW(block, L"\\", (void**)&fixed, &length) && length >= sizeof *fixed)
        printf("version file %lu.%lu.%lu.%lu product %lu.%lu.%lu.%lu type %lu os 0x%lx\n",
               fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xffff,
               fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xffff,
               fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xffff,
               fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xffff,
               fixed->dwFileType, fixed->dwFileOS);
    const wchar_t* keys[] = {L"CompanyName",  L"FileDescription", L"FileVersion",
                             L"InternalName", L"LegalCopyright",  L"OriginalFilename",
                             L"ProductName",  L"ProductVersion"};
    for (const wchar_t* key : keys) {
        wchar_t query[128];
        swprintf(query, 128, L"\\StringFileInfo\\040904B0\\%ls", key);
        wchar_t* value = NULL;
        if (VerQueryValueW(block, query, (void**)&value, &length) && value != NULL) {
            fputs("string ", stdout);
            printText(key);
            putchar(' ');
            printText(value);
            putchar('\n');
        }
    }
    WORD* translation = NULL;
    if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void**)&translation, &length) &&
        length >= 4)
        printf("translation %04x %04x\n", translation[0], translation[1]);
}

static const unsigned char* resourceBytes(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size) {
    HRSRC found = FindResourceA(module, name, type);
    if (found == NULL)
        return NULL;
    HGLOBAL loaded = LoadResource(module, found);
    *size = SizeofResource(module, found);
    return loaded != NULL ? (const unsigned char*)LockResource(loaded) : NULL;
}

// The size of an icon as its colour (or mask) bitmap gives it.
static void iconSize(HICON icon, long* width, long* height) {
    ICONINFO info;
    *width = *height = 0;
    if (icon == NULL || !GetIconInfo(icon, &info))
        return;
    BITMAP bitmap;
    HBITMAP shown = info.hbmColor != NULL ? info.hbmColor : info.hbmMask;
    if (GetObjectA(shown, sizeof bitmap, &bitmap) != 0) {
        *width = bitmap.bmWidth;
        *height = info.hbmColor != NULL ? bitmap.bmHeight : bitmap.bmHeight / 2;
    }
    if (info.hbmColor != NULL)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

static void printIcons(HMODULE module) {
    DWORD size = 0;
    const unsigned char* group = resourceBytes(module, MAKEINTRESOURCEA(1), RT_GROUP_ICON, &size);
    if (group == NULL || size < 6)
        return;
    int count = group[4] | group[5] << 8;
    printf("group 1 images %d\n", count);
    for (int index = 0; index < count && 6 + 14 * (DWORD)(index + 1) <= size; index++) {
        const unsigned char* entry = group + 6 + 14 * index;
        int width = entry[0] == 0 ? 256 : entry[0], height = entry[1] == 0 ? 256 : entry[1];
        int id = LookupIconIdFromDirectoryEx((PBYTE)group, TRUE, width, height, LR_DEFAULTCOLOR);
        DWORD imageSize = 0;
        const unsigned char* image =
            resourceBytes(module, MAKEINTRESOURCEA(id), RT_ICON, &imageSize);
        HICON icon = image == NULL ? NULL
                                   : CreateIconFromResourceEx((PBYTE)image, imageSize, TRUE,
                                                              iconFormatVersion, width, height,
                                                              LR_DEFAULTCOLOR);
        long createdWidth, createdHeight;
        iconSize(icon, &createdWidth, &createdHeight);
        printf("icon %d %d created %ld %ld\n", width, height, createdWidth, createdHeight);
        if (icon != NULL)
            DestroyIcon(icon);
    }
    HICON loaded = (HICON)LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0);
    long width, height;
    iconSize(loaded, &width, &height);
    if (loaded != NULL) {
        printf("loaded %ld %ld\n", width, height);
        DestroyIcon(loaded);
    }
}

struct Saving {
    const char* folder;
    int failed;
};

static int saveResource(HMODULE module, LPCSTR type, WORD id, const char* folder) {
    DWORD size = 0;
    const unsigned char* bytes = resourceBytes(module, MAKEINTRESOURCEA(id), type, &size);
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s\\%u", folder, (unsigned)id);
    FILE* out = bytes != NULL ? fopen(path, "wb") : NULL;
    if (out == NULL)
        return -1;
    size_t written = fwrite(bytes, 1, size, out);
    if (fclose(out) != 0 || written != size)
        return -1;
    printf("resource %u %lu\n", (unsigned)id, (unsigned long)size);
    return 0;
}

static BOOL CALLBACK saveNamed(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR context) {
    Saving* saving = (Saving*)context;
    if (!IS_INTRESOURCE(name) ||
        saveResource(module, type, (WORD)(ULONG_PTR)name, saving->folder) != 0) {
        fprintf(stderr, "resource_reader: cannot save a resource\n");
        saving->failed = 1;
    }
    return TRUE;
}

static int saveResourcesOfType(const char* type, const char* folder, const char* file) {
    HMODULE module = LoadLibraryExA(file, NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) {
        fprintf(stderr, "resource_reader: cannot load %s: error %lu\n", file,
                (unsigned long)GetLastError());
        return 2;
    }
    Saving saving = {folder, 0};
    EnumResourceNamesA(module, type, saveNamed, (LONG_PTR)&saving);
    FreeLibrary(module);
    return saving.failed ? 2 : 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--save") == 0)
        return saveResourcesOfType(argv[2], argv[3], argv[4]);
    if (argc != 2) {
        fprintf(stderr, "usage: resource_reader FILE | --save TYPE FOLDER FILE\n");
        return 2;
    }
    wchar_t path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH) == 0)
        return 2;
    HMODULE module = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL) {
        fprintf(stderr, "resource_reader: cannot load %s: error %lu\n", argv[1],
                (unsigned long)GetLastError());
        return 2;
    }
    printVersion(path);
    printIcons(module);
    DWORD size = 0;
    if (resourceBytes(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24), &size) != NULL)
        printf("manifest %lu\n", (unsigned long)size);
    FreeLibrary(module);
    return 0;
}
