#pragma once
// CLAP preset discovery: lets a host index the product's preset files
// without creating a plug-in. One provider per plug-in definition declares
// the preset file type (".vxp") and the user and factory preset folders that
// exist, and describes one preset file at a time from its meta block: name,
// plug-in, creators, features and description. A file is a preset only when
// it holds a patch of the product (OX_Parser::patchHeaderProduct); any other
// is passed over with a log line and no preset.
//
// A provider needs no engine: the folders come from the product's folder
// layout and a file's metadata from its first MiB (the meta block stands at
// the head of the file; a larger one is read whole, up to 64 MiB), read with
// read(2) and never mapped. Every text the host is handed (names, creators,
// features, the description) is valid UTF-8 of printable characters.
//
// Threads: the indexer's thread ([main thread] for CLAP); one provider is
// never used from two threads at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clap/ClapPresetDiscoveryProviderBase.h"
#include "presets/OX_PresetMeta.h"

struct OX_PluginDefinition;

class OX_CLAP_PresetDiscoveryProvider : public ClapPresetDiscoveryProviderBase {
public:
    // The most of a file read for its meta block, and the most read of a
    // file whose meta block is larger (the size the preset loader accepts).
    static constexpr size_t kMetaHeadBytes = 1u << 20;
    static constexpr size_t kWholeFileBytes = 64u << 20;

    // `descriptor`, `indexer` and `definition` must outlive the provider.
    OX_CLAP_PresetDiscoveryProvider(const clap_preset_discovery_provider_descriptor_t* descriptor,
                                    const clap_preset_discovery_indexer_t* indexer,
                                    const OX_PluginDefinition* definition);

    const OX_PluginDefinition* getDefinition() const { return definition; }

    // The name a preset file is announced with: the file name without a
    // ".vxp" extension (other extensions stay).
    static std::string presetName(std::string_view path);

protected:
    bool init() override;
    bool getMetadata(uint32_t locationKind, const char* location,
                     const clap_preset_discovery_metadata_receiver_t* receiver) override;

private:
    // Declares the preset folder of `domain` when it exists.
    void declarePresetFolder(int domain, uint32_t flags, const char* suffix);

    const OX_PluginDefinition* definition;
};

// Hands the meta block of one preset file to the host's receiver: list
// entries and the bank become features, favourite marks "junk" and
// "favorite-N", the author a creator; usage and description are kept for the
// provider to combine.
class OX_CLAP_PresetDiscovery_ParserDelegate : public OX_Parser::Delegate {
public:
    // `encoding`: the meta header's code (OX_Parser::Encoding) of the text,
    // used for texts that reach the delegate without one.
    OX_CLAP_PresetDiscovery_ParserDelegate(OX_CLAP_PresetDiscoveryProvider* provider,
                                           const clap_preset_discovery_metadata_receiver_t* receiver, int encoding)
        : provider(provider), receiver(receiver), encoding(encoding) {}

    void favouritesCount(int number) override;
    void beginKey(std::string_view) override {}
    void tagValue(std::string_view key, std::string_view group, std::optional<std::string_view> sub) override;
    void value(std::string_view key, std::string_view group, std::string_view value,
               std::optional<std::string_view> sub, int encoding) override;
    bool finish() override { return false; }
    bool wantsListTags() override { return false; }
    bool requiresMetaHeader() override { return false; }
    void groupsDisplayed(bool) override {}
    long result() override { return 0; }

    const std::string& getDescription() const { return description; }
    const std::string& getUsage() const { return usage; }

private:
    void addFeature(const std::string& feature) const;

    OX_CLAP_PresetDiscoveryProvider* provider;
    const clap_preset_discovery_metadata_receiver_t* receiver;
    int encoding;
    std::string description;
    std::string usage;
};
