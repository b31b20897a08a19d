// libFuzzer target: a preset file as a host's indexer hands it to the
// plug-in's preset discovery. The bytes are written to a file and described
// through the provider; every call must return, and the texts the receiver
// gets must be terminated strings (the recording receiver copies them) of
// printable UTF-8 (the description may have line feeds).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzText.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "PresetIndexer.h"

namespace {

struct Discovery {
    claphost::PresetIndexer indexer;
    const clap_preset_discovery_provider_t* provider = nullptr;
    std::string path;
    Discovery() {
        const clap_plugin_entry_t& entry = OX_CLAP_Entry::entry();
        entry.init("/fuzz/Velorin.clap");
        const auto* factory =
            static_cast<const clap_preset_discovery_factory_t*>(entry.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
        provider = factory->create(factory, indexer.indexer(), "com.z-ka.Velorin");
        provider->init(provider);
        std::string folder = fuzztext::tempFolder() + "/velorin-fuzz-discovery-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        path = folder + "/Fuzzed.vxp";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    static Discovery* d = new Discovery();
    FILE* f = std::fopen(d->path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const claphost::PresetRecord record = d->indexer.describe(d->provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, d->path);
    const auto printable = [](const std::string& text) { return OX_STD::isPrintableUtf8(text.data(), text.size()); };
    for (const auto* texts : {&record.names, &record.features, &record.creators, &record.errors})
        for (const std::string& text : *texts)
            if (!printable(text)) std::abort();
    size_t start = 0;
    for (size_t end; (end = record.description.find('\n', start)) != std::string::npos; start = end + 1)
        if (!printable(record.description.substr(start, end - start))) std::abort();
    if (!printable(record.description.substr(start))) std::abort();
    return 0;
}
