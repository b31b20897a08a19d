/*
 * Routes the C function table of a CLAP preset-discovery provider to the virtual operations of a
 * C++ object. The constructor fills the record and stores the object in provider_data; each static
 * callback recovers the object through from() and gives up quietly when it gets null. The
 * initialized_ flag, set by cInit, gates metadata requests, and calls out of order are reported
 * through hostMisbehaving().
 */
#include "platform/clap/ClapPresetDiscoveryProviderBase.h"

#include <cstdio>

ClapPresetDiscoveryProviderBase::ClapPresetDiscoveryProviderBase(
    const clap_preset_discovery_provider_descriptor_t* descriptor, const clap_preset_discovery_indexer_t* indexer)
    : indexer_(indexer) {
    provider_.desc = descriptor;
    provider_.provider_data = this;
    // This address also marks the record as made here: from() compares it, so a record with
    // another init function is rejected.
    provider_.init = &cInit;
    provider_.destroy = &cDestroy;
    provider_.get_metadata = &cGetMetadata;
    provider_.get_extension = &cGetExtension;
}

ClapPresetDiscoveryProviderBase* ClapPresetDiscoveryProviderBase::from(const clap_preset_discovery_provider_t* p) {
    if (!p || p->init != &cInit) return nullptr;  // not one of ours
    return static_cast<ClapPresetDiscoveryProviderBase*>(p->provider_data);
}

void ClapPresetDiscoveryProviderBase::hostMisbehaving(const char* text) {
    std::fprintf(stderr, "[CLAP] preset discovery: host misbehaving: %s\n", text);
}

bool ClapPresetDiscoveryProviderBase::declareFiletype(const clap_preset_discovery_filetype_t& filetype) const {
    return indexer_ && indexer_->declare_filetype && indexer_->declare_filetype(indexer_, &filetype);
}

bool ClapPresetDiscoveryProviderBase::declareLocation(const clap_preset_discovery_location_t& location) const {
    return indexer_ && indexer_->declare_location && indexer_->declare_location(indexer_, &location);
}

bool ClapPresetDiscoveryProviderBase::cInit(const clap_preset_discovery_provider_t* p) {
    ClapPresetDiscoveryProviderBase* self = from(p);
    if (!self) return false;
    if (self->initialized_) {
        self->hostMisbehaving("clap_preset_discovery_provider.init() was called twice");
        return true;
    }
    // Set before the subclass runs, so isInitialized() is already true inside its init().
    self->initialized_ = true;
    return self->init();
}

void ClapPresetDiscoveryProviderBase::cDestroy(const clap_preset_discovery_provider_t* p) {
    // A foreign or null record gives a null pointer, and deleting that does nothing. Otherwise the
    // virtual destructor destroys the whole subclass object, record included, so p is dangling
    // afterwards.
    delete from(p);
}

bool ClapPresetDiscoveryProviderBase::cGetMetadata(const clap_preset_discovery_provider_t* p, uint32_t kind,
                                                   const char* location,
                                                   const clap_preset_discovery_metadata_receiver_t* receiver) {
    ClapPresetDiscoveryProviderBase* self = from(p);
    if (!self) return false;
    if (!self->initialized_) {
        self->hostMisbehaving("clap_preset_discovery_provider.get_metadata() was called before init()");
        return false;
    }
    if (!receiver) return false;
    // The location is passed on unchecked, null included; overrides have to handle that
    // themselves. The receiver is never null here.
    return self->getMetadata(kind, location, receiver);
}

const void* ClapPresetDiscoveryProviderBase::cGetExtension(const clap_preset_discovery_provider_t* p,
                                                           const char* id) {
    ClapPresetDiscoveryProviderBase* self = from(p);
    return self && id ? self->extension(id) : nullptr;
}
