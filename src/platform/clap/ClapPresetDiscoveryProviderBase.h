#pragma once
// ClapPresetDiscoveryProviderBase: the C record of a CLAP preset-discovery
// provider turned into overridable operations. It owns the
// clap_preset_discovery_provider record (whose provider_data points back at
// the object), checks the indexer's calling order (init once, before any
// metadata request) and offers the indexer's declarations to subclasses.
// The host's destroy deletes the object.
//
// Threads: an indexer calls a provider from one thread at a time, the one
// it created it on ([main thread] below); nothing here is shared between
// providers.
#include <cstdint>

#include "platform/clap/ClapAbi.h"

class ClapPresetDiscoveryProviderBase {
public:
    // `descriptor` and `indexer` must outlive the object.
    ClapPresetDiscoveryProviderBase(const clap_preset_discovery_provider_descriptor_t* descriptor,
                                    const clap_preset_discovery_indexer_t* indexer);
    virtual ~ClapPresetDiscoveryProviderBase() = default;
    ClapPresetDiscoveryProviderBase(const ClapPresetDiscoveryProviderBase&) = delete;
    ClapPresetDiscoveryProviderBase& operator=(const ClapPresetDiscoveryProviderBase&) = delete;

    // The record handed to the indexer.
    const clap_preset_discovery_provider_t* clapProvider() const { return &provider_; }
    // The object behind a record made by this class, or null.
    static ClapPresetDiscoveryProviderBase* from(const clap_preset_discovery_provider_t* provider);

    const clap_preset_discovery_indexer_t* indexer() const { return indexer_; }
    const clap_preset_discovery_provider_descriptor_t* descriptor() const { return provider_.desc; }
    bool isInitialized() const { return initialized_; }

protected:
    // Declares the file types, locations and sound packs. [main thread]
    virtual bool init() = 0;
    // Describes the presets of one location to `receiver`. [main thread]
    virtual bool getMetadata(uint32_t locationKind, const char* location,
                             const clap_preset_discovery_metadata_receiver_t* receiver) = 0;
    virtual const void* extension(const char* id) {
        (void)id;
        return nullptr;
    }
    // An indexer that breaks the calling order. Base: standard error.
    virtual void hostMisbehaving(const char* text);

    // The indexer's declarations; false when the indexer refuses or lacks
    // the function.
    bool declareFiletype(const clap_preset_discovery_filetype_t& filetype) const;
    bool declareLocation(const clap_preset_discovery_location_t& location) const;

private:
    static bool cInit(const clap_preset_discovery_provider_t* p);
    static void cDestroy(const clap_preset_discovery_provider_t* p);
    static bool cGetMetadata(const clap_preset_discovery_provider_t* p, uint32_t kind, const char* location,
                             const clap_preset_discovery_metadata_receiver_t* receiver);
    static const void* cGetExtension(const clap_preset_discovery_provider_t* p, const char* id);

    clap_preset_discovery_provider_t provider_{};
    const clap_preset_discovery_indexer_t* indexer_ = nullptr;
    bool initialized_ = false;
};
