#pragma once
// One plug-in instance inside the test host: the factory of the linked
// entry, the host context (application name, run loop) and the processor
// behind the interfaces.
#include <memory>
#include <string>

#include "OX_VST3/OX_VST3_Entry.h"
#include "OX_VST3/OX_VST3_Processor.h"
#include "Vst3TestHost.h"
#include "product/Velorin_AudioMan.h"

namespace vst3test {

using namespace vst3host;

struct Rig {
    HostApplication app;
    IPluginFactory* factory = nullptr;
    std::unique_ptr<Instance> instance;
    OX_VST3_Processor* processor = nullptr;
    bool initialized = false;

    explicit Rig(std::string hostName = "Velorin Test Host", bool runLoop = true, bool init = true)
        : app(std::move(hostName), runLoop) {
        factory = OX_VST3_Entry::getPluginFactory();
        instance = std::make_unique<Instance>(factory, &app);
        processor = dynamic_cast<OX_VST3_Processor*>(instance->component);
        if (init) initialize();
    }
    ~Rig() {
        if (initialized) instance->terminate();
        instance.reset();
        factory->release();
    }
    void initialize() { initialized = instance->initialize() == kResultOk; }

    Velorin_AudioMan& engine() const { return static_cast<Velorin_AudioMan&>(*processor->getEngine()); }
    IEditController& controller() const { return *instance->controller; }
    int32 published() const { return engine().getNumParameters(true); }
    // Runs the engine's idle tick as its timer would.
    void idleTick() { engine().processIdleTick(); }
};

}  // namespace vst3test
