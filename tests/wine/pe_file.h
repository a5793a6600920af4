// A reader of the parts of PE images (and COFF objects) the artifact checks
// look at: headers, sections, imports, exports and the COFF symbol table.
#ifndef TESTS_WINE_PE_FILE_H
#define TESTS_WINE_PE_FILE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace pe {

const uint16_t MACHINE_I386 = 0x14c;
const uint16_t MACHINE_AMD64 = 0x8664;
const uint16_t MAGIC_PE32 = 0x10b;
const uint16_t MAGIC_PE32_PLUS = 0x20b;
const uint16_t SUBSYSTEM_WINDOWS_GUI = 2;
const uint16_t SUBSYSTEM_WINDOWS_CUI = 3;
const uint32_t SCN_CNT_CODE = 0x20;
const uint32_t SCN_CNT_INITIALIZED_DATA = 0x40;
const uint32_t SCN_MEM_EXECUTE = 0x20000000;
const uint32_t SCN_MEM_WRITE = 0x80000000;

struct Section {
    std::string name;
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
    uint32_t characteristics = 0;
};

struct Symbol {
    std::string name;
    uint32_t value = 0;
    int16_t section = 0; // 1-based; 0 undefined, negative special
    uint16_t type = 0;
    uint8_t storageClass = 0;
};

struct Image {
    std::string error;    // empty when the file was read
    bool isImage = false; // a PE image (else a COFF object)
    uint16_t machine = 0;
    uint16_t characteristics = 0;
    uint16_t magic = 0;
    uint16_t subsystem = 0;
    std::vector<Section> sections;
    // DLL name -> imported function names (by name; ordinals as "#n").
    std::map<std::string, std::vector<std::string>> imports;
    // export name -> RVA
    std::map<std::string, uint32_t> exports;
    std::vector<Symbol> symbols;

    // The section holding a file offset; null when none does.
    const Section* sectionAtOffset(uint64_t offset) const;
    // RVA of a symbol defined in a section; 0 when it is not.
    uint32_t symbolRva(const Symbol& symbol) const;
};

Image read(const std::string& bytes);

} // namespace pe

#endif
