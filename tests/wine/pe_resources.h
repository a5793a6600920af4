// The resource section of a PE image, as the loader walks it: type, name
// and language directories down to the data of each resource.
#ifndef TESTS_WINE_PE_RESOURCES_H
#define TESTS_WINE_PE_RESOURCES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/wine/pe_file.h"

namespace pe {

const uint32_t RESOURCE_MANIFEST = 24;

struct Resource {
    uint32_t type = 0; // types named by text are listed with type 0 and the name
    std::string typeName;
    uint32_t id = 0; // resources named by text are listed with id 0 and the name
    std::string name;
    uint32_t language = 0;
    std::string data;
};

// Every resource of the image in *resources. Returns an empty text, or what
// is wrong with the resource section (an image without one has none).
std::string readResources(const std::string& bytes, const Image& image,
                          std::vector<Resource>* resources);

} // namespace pe

#endif
