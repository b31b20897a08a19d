#pragma once
// vst3::PluginFactory: the class factory a module hands out through its
// GetPluginFactory entry: the factory information, the registered classes
// (each a PClassInfo2 record and a creation function) and instance creation
// by class id and interface id. Reference counted; the module keeps one
// process-wide instance (see the adapter's entry).
//
// Threads: registration before the factory is handed out; queries and
// creation on the host's main thread; addRef and release on any thread.
#include <atomic>
#include <vector>

#include "platform/vst3/Vst3Abi.h"

namespace vst3 {

class PluginFactory final : public IPluginFactory2 {
public:
    // A new object with one reference, answered as an FUnknown of it (or null).
    using CreateFunction = FUnknown* (*)(void* context);
    // Called once when the last reference goes, before the object is freed.
    using ReleaseHook = void (*)(PluginFactory* factory);

    explicit PluginFactory(const PFactoryInfo& info, ReleaseHook onRelease = nullptr);
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    // Adds a class; false when its id is registered already.
    bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);

    // --- FUnknown: answers IPluginFactory2, IPluginFactory and FUnknown ------
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    // --- IPluginFactory --------------------------------------------------------
    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    // The class's object asked for `iid`: kResultOk, kNoInterface when the
    // object lacks it, kInvalidArgument for an unknown class.
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    // --- IPluginFactory2 -------------------------------------------------------
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;

private:
    ~PluginFactory();

    struct ClassEntry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };
    PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    std::atomic<uint32> refCount{1};
    ReleaseHook onRelease;
};

}  // namespace vst3
