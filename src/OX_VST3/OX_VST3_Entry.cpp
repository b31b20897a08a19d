/*
 * Gives the host a plug-in factory that is built on first request and shared while references to
 * it remain. The factory describes the product from its registered definition and offers one
 * class, the processor. Requests and the release callback take the same mutex, so the shared
 * pointer is read and changed under one lock.
 */
#include "OX_VST3/OX_VST3_Entry.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "OX_VST3/OX_VST3_Processor.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "platform/vst3/Vst3PluginFactory.h"
#include "platform/vst3/Vst3Strings.h"
#include "OX_PluginCore/OX_PluginProduct.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst3;

namespace {

std::mutex& factoryMutex() {
    static std::mutex* m = new std::mutex;  // outlives every static destructor
    return *m;
}

PluginFactory* gFactory = nullptr;  // guarded by factoryMutex()

// The last reference went: the next request builds a new factory.
void factoryReleased(PluginFactory* factory) {
    // The mutex is not recursive, so code already holding it must not drop a factory's last
    // reference: this callback would deadlock.
    std::lock_guard<std::mutex> lock(factoryMutex());
    if (gFactory == factory) gFactory = nullptr;
}

PluginFactory* buildFactory() {
    OX_PluginProduct::registerDefinition();
    // Registration has to come before this lookup. The result may still be null, so each text
    // below tests it and has its own fallback.
    const OX_PluginDefinition* d = findPluginDefinitionById(OX_PluginProduct::plugInID());
    PFactoryInfo info{};
    copyText(info.vendor, sizeof info.vendor, d && d->makerName ? d->makerName : "z-ka");
    copyText(info.url, sizeof info.url, d && d->productPage ? d->productPage : "");
    copyText(info.email, sizeof info.email, d && d->supportPage ? d->supportPage : "");
    info.flags = PFactoryInfo::kUnicode;
    auto* factory = new PluginFactory(info, &factoryReleased);

    PClassInfo2 c{};
    const Iid cid = makeVST3ClassId(OX_PluginProduct::plugInID());
    std::memcpy(c.cid, cid.bytes, sizeof c.cid);
    c.cardinality = PClassInfo::kManyInstances;
    copyText(c.category, sizeof c.category, OX_VST3_Entry::kCategory);
    copyText(c.name, sizeof c.name, d && d->productName ? d->productName : "Velorin");
    c.classFlags = kSimpleModeSupported;
    copyText(c.subCategories, sizeof c.subCategories, OX_VST3_Entry::kSubCategories);
    c.vendor[0] = 0;  // the factory's vendor applies
    const OX_VersionInfo version = OX_VersionInfo::fromPacked(OX_PluginProduct::version());
    // Parts 1, 2 and 3 give "1.2.3"; snprintf cuts a longer text to the field and keeps the final
    // zero.
    std::snprintf(c.version, sizeof c.version, "%d.%d.%d", version.major, version.minor, version.patch);
    copyText(c.sdkVersion, sizeof c.sdkVersion, OX_VST3_Entry::kSdkVersion);
    factory->registerClass(c, &OX_VST3_Processor::createInstance);
    return factory;
}

}  // namespace

namespace OX_VST3_Entry {

IPluginFactory* getPluginFactory() {
    std::lock_guard<std::mutex> lock(factoryMutex());
    if (gFactory) {
        gFactory->addRef();
        return gFactory;
    }
    // No addRef here, unlike the branch above: the caller gets the reference the factory starts
    // with, and gFactory itself counts for none.
    gFactory = buildFactory();
    return gFactory;
}

bool moduleEntry(void*) { return true; }

bool moduleExit() { return true; }

}  // namespace OX_VST3_Entry
