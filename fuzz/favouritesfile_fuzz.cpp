// Reads every input as a favourites file's header facts.
// Seeds: tests/fixtures/fuzz/favouritesfile.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzText.h"
#include "presets/OX_PresetDatabase.h"

// Writes the input to a scratch file and has the favourites reader open it by path, ignoring the
// result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    // The process id keeps parallel fuzzing processes off each other's file.
    static const std::string path =
        fuzztext::tempFolder() + "/velorin-fuzz-favourites-" + std::to_string(::getpid()) + ".zka-fav";
    // Truncates, so a shorter input keeps no tail of the previous one.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    (void)OX_Presets::readFavouritesFileInfo(path);
    return 0;
}
