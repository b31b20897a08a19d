// Runs every input through the property-list reader and looks up the preset
// state key. Seeds: tests/fixtures/fuzz/propertylist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OrvexFrame/files/OX_PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    std::string error;
    const auto list = OX_PropertyList::parse(data, size, &error);
    if (list) list->find("OX_STATE");
    return 0;
}
