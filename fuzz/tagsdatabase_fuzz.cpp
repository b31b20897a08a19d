// Builds a tags database in memory from the input, read once as a tag list
// and once as an NKS map: structural errors may throw std::runtime_error,
// nothing else may go wrong.
// Seeds: tests/fixtures/fuzz/tagsdatabase (a tag list and an NKS map).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_Sqlite.h"
#include "presets/OX_TagsDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    OX_STD::logMuted = 1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OX_Sqlite::Database db(":memory:");
    OX_Tags::createTagTables(db, "Fuzz_Presets");
    try {
        OX_Tags::DatabaseCreationDelegate delegate(db);
        OX_Parser::parseMeta(text, delegate);
    } catch (const std::runtime_error&) {
    }
    OX_Tags::parseNKSMappingText(text, "fuzz.nksmap", db);
    return 0;
}
