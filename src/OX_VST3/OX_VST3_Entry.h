#pragma once
// The bundle's VST 3 entry: the one process-wide factory with the product's
// class, and the module hooks a Linux host calls after loading the bundle
// and before unloading it.
//
// Threads: [main thread] for everything; the factory's reference count is
// atomic.
#include "platform/vst3/Vst3Abi.h"

namespace OX_VST3_Entry {

// The class's category, sub-categories and SDK version as the factory
// reports them.
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kSubCategories = "Instrument|z-ka";
constexpr const char* kSdkVersion = "VST 3.7.8";

// The process-wide factory, created by the first call; every later call adds
// a reference to the same one. The last release frees it, and the next call
// creates a new one.
vst3::IPluginFactory* getPluginFactory();

// The module hooks: nothing to set up or tear down; both succeed.
bool moduleEntry(void* sharedLibraryHandle);
bool moduleExit();

}  // namespace OX_VST3_Entry
