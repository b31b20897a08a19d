#pragma once
// A preset indexer as a CLAP host runs one: it hands a provider of the
// plug-in's preset-discovery factory its indexer record, keeps the file
// types and locations the provider declares, finds the preset files of a
// folder by the declared extensions and records what the provider tells
// about each file through a metadata receiver.
//
// Threads: one thread (the indexer's) for everything.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clap/ClapAbi.h"

namespace claphost {

// What a provider said about one location.
struct PresetRecord {
    std::string location;
    bool answered = false;  // get_metadata's answer
    // Every receiver call in order, as "begin NAME", "plugin ABI ID",
    // "feature TEXT", "creator TEXT", "description TEXT", "flags N",
    // "error CODE TEXT", ...
    std::vector<std::string> calls;
    std::vector<std::string> names;  // one per begin_preset
    std::vector<std::string> pluginIds;  // "abi id"
    std::vector<std::string> features, creators, errors;
    std::string description;
};

class PresetIndexer {
public:
    struct FileType {
        std::string name, description, extension;
    };
    struct Location {
        uint32_t flags = 0;
        std::string name;
        uint32_t kind = 0;
        std::string location;
    };

    explicit PresetIndexer(std::string name = "velorin-claphost");
    PresetIndexer(const PresetIndexer&) = delete;
    PresetIndexer& operator=(const PresetIndexer&) = delete;

    const clap_preset_discovery_indexer_t* indexer() const { return &indexer_; }

    // Runs get_metadata for one location and records the answer.
    PresetRecord describe(const clap_preset_discovery_provider_t* provider, uint32_t kind,
                          const std::string& location) const;

    // The entries below `folder` that are not folders (links not followed)
    // whose extension is a declared one, in path order: the provider judges
    // whether it can read them.
    std::vector<std::string> presetFiles(const std::string& folder) const;

    std::vector<FileType> fileTypes;
    std::vector<Location> locations;

private:
    std::string name_;
    clap_preset_discovery_indexer_t indexer_{};
};

}  // namespace claphost
