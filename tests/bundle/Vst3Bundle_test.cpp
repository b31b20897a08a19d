// The VST 3 bundle the user gets, loaded as a Linux host loads it: the
// module's entries, the factory, an instance with its parameters, a few
// rendered blocks and its state saved and restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Vst3TestHost.h"

namespace {

using namespace vst3host;

TEST(Vst3Bundle, AHostLoadsRendersAndRestoresAnInstance) {
    Module module;
    ASSERT_TRUE(module.open(VELORIN_VST3_MODULE)) << module.error;
    // The module's entry has to run before its factory is fetched. The end mirrors this: the
    // factory is released first, then exit is called.
    ASSERT_TRUE(module.entry(module.handle));
    IPluginFactory* factory = module.getFactory();
    ASSERT_NE(factory, nullptr);
    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(std::string(info.category), "Audio Module Class");

    // Declared outside the inner block so that it outlives the instance, which holds the host
    // context. Its count can then be read once the instance is gone.
    HostApplication app("Velorin Test Host");
    {
        Instance instance(factory, &app);
        ASSERT_TRUE(instance.ok());
        ASSERT_EQ(instance.initialize(), kResultOk);
        const int32 count = instance.controller->getParameterCount();
        ASSERT_GT(count, 2081);
        ParameterInfo parameter{};
        // Parameter ids are not indices: the last index, count - 1, must carry id 400001.
        ASSERT_EQ(instance.controller->getParameterInfo(count - 1, parameter), kResultOk);
        EXPECT_EQ(parameter.id, 400001u);
        ASSERT_EQ(instance.controller->getParameterInfo(0, parameter), kResultOk);
        const ParamID first = parameter.id;

        ASSERT_EQ(instance.activate(48000.0, 512), kResultOk);
        EventList events;
        events.noteOn(0, 0, 60, 1.0f);
        ProcessContext context{};
        context.state = ProcessContext::kPlaying;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        ParameterChanges in, out;
        float peak = 0.0f;
        for (int block = 0; block < 16; ++block) {
            ASSERT_EQ(instance.process(512, &in, &events, &context, &out), kResultOk);
            // The same list is passed to each block, so the note-on must be dropped after the
            // first one or it would be sent 16 times.
            events.events.clear();
            for (float s : instance.left) {
                // Checked sample by sample because std::max(peak, NaN) keeps peak, so a NaN would
                // otherwise go unnoticed.
                ASSERT_TRUE(std::isfinite(s));
                peak = std::max(peak, std::fabs(s));
            }
            app.pump();
        }
        EXPECT_GT(peak, 0.0f);

        const double before = instance.controller->getParamNormalized(first);
        const std::string saved = instance.saveState();
        // rfind with position 0 matches at the very start alone, so this asks for a prefix.
        ASSERT_EQ(saved.rfind("#pgm=", 0), 0u);
        // Moves the value at least 0.5 away: 0.7 goes to 0.0, while 0.3 or exactly 0.5 goes to
        // 1.0. The comparison after loading therefore can't succeed unless the state brought the
        // value back.
        instance.controller->setParamNormalized(first, before > 0.5 ? 0.0 : 1.0);
        MemoryStream stream(saved);
        ASSERT_EQ(instance.loadState(stream), kResultOk);
        EXPECT_NEAR(instance.controller->getParamNormalized(first), before, 1e-6);

        instance.deactivate();
        ASSERT_EQ(instance.terminate(), kResultOk);
    }
    // The one reference left is the test's own; a higher count would mean the plug-in still holds
    // the host context.
    EXPECT_EQ(app.refs(), 1) << "the instance released the host context";
    factory->release();
    EXPECT_TRUE(module.exit());
}

}  // namespace
