/*
 * Keeps a list of creatable classes and serves it to the host by index for description and by
 * class id for creation. Registration order decides the index. A created object passes through its
 * own queryInterface, so the host receives exactly the interface it asked for, and the factory
 * keeps no reference to it.
 */
#include "platform/vst3/Vst3PluginFactory.h"

#include <cstring>

namespace vst3 {

PluginFactory::PluginFactory(const PFactoryInfo& info, ReleaseHook hook) : factoryInfo(info), onRelease(hook) {}

PluginFactory::~PluginFactory() = default;

bool PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
    // The id is copied into an Iid because iidEqual compares a raw id with that type.
    Iid id{};
    std::memcpy(id.bytes, info.cid, sizeof id.bytes);
    for (const ClassEntry& entry : classes)
        if (iidEqual(entry.info.cid, id)) return false;
    // The context pointer is stored as given and never freed here, so it must stay valid as long
    // as instances can be created.
    classes.push_back({info, create, context});
    return true;
}

tresult PluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, IPluginFactory2::iid) || iidEqual(iid, IPluginFactory::iid) || iidEqual(iid, FUnknown::iid)) {
        *obj = static_cast<IPluginFactory2*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PluginFactory::addRef() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PluginFactory::release() {
    const uint32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // The hook runs while the object is still whole. The count is already 0, so a hook that
        // took and dropped a reference would enter this branch again.
        if (onRelease) onRelease(this);
        delete this;
    }
    return left;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& c = classes[static_cast<size_t>(index)].info;
    // PClassInfo is the smaller record, so its fields are copied one by one from the stored
    // PClassInfo2.
    std::memcpy(info->cid, c.cid, sizeof info->cid);
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof info->category);
    std::memcpy(info->name, c.name, sizeof info->name);
    return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    *info = classes[static_cast<size_t>(index)].info;
    return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const ClassEntry& entry : classes) {
        // Class ids are raw bytes, not terminated text, so cid must point to a full id.
        if (std::memcmp(entry.info.cid, cid, sizeof entry.info.cid) != 0) continue;
        FUnknown* instance = entry.create ? entry.create(entry.context) : nullptr;
        // A class registered without a creation function ends here too, just like a failed
        // creation.
        if (!instance) return kOutOfMemory;
        const tresult result = instance->queryInterface(iid, obj);
        // Drops the creation reference. On success the count goes 1, 2, 1 and the caller owns the
        // one left; if the interface is missing it goes from 1 to 0 and the object frees itself.
        instance->release();
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kInvalidArgument;
}

}  // namespace vst3
