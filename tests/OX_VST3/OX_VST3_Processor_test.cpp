// The factory and its class, the interfaces of the one object, the host
// mode, initialize and terminate with the engine and the buses, the restart
// flags and the host's run loop.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstring>
#include <string>

#include "OrvexFrame/files/OX_ProductFolders.h"
#include "TestEnv.h"
#include "Vst3TestKit.h"
#include "platform/runloop/RunLoop.h"

namespace {

using namespace vst3test;

// The factory's fields are fixed arrays. The bounded length keeps a field filled to its last byte
// from being read beyond its end.
std::string text(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

TEST(Vst3Factory, OneProcessWideFactoryWithTheProductClass) {
    IPluginFactory* first = OX_VST3_Entry::getPluginFactory();
    IPluginFactory* second = OX_VST3_Entry::getPluginFactory();
    EXPECT_EQ(first, second);

    PFactoryInfo info{};
    ASSERT_EQ(first->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(text(info.vendor, sizeof info.vendor), "z-ka");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    ASSERT_EQ(first->countClasses(), 1);

    // A successful queryInterface adds a reference, which is given back further down once the
    // class info has been read.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(first->queryInterface(IPluginFactory2::iid.bytes, reinterpret_cast<void**>(&factory2)), kResultOk);
    PClassInfo2 c{};
    ASSERT_EQ(factory2->getClassInfo2(0, &c), kResultOk);
    EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(text(c.category, sizeof c.category), "Audio Module Class");
    EXPECT_EQ(text(c.name, sizeof c.name), "Velorin");
    EXPECT_EQ(c.classFlags, 2u);
    EXPECT_EQ(text(c.subCategories, sizeof c.subCategories), "Instrument|z-ka");
    EXPECT_EQ(text(c.vendor, sizeof c.vendor), "");
    EXPECT_EQ(text(c.version, sizeof c.version), "1.1.3");
    EXPECT_EQ(text(c.sdkVersion, sizeof c.sdkVersion), "VST 3.7.8");
    // One class is counted, so index 1 is the first invalid one.
    EXPECT_EQ(factory2->getClassInfo2(1, &c), kInvalidArgument);
    factory2->release();

    // Three fixed words, then the plug-in ID, each highest byte first.
    const unsigned char expected[16] = {0xD3, 0x9D, 0x5B, 0x69, 0xD6, 0xAF, 0x42, 0xFA,
                                        0x12, 0x34, 0x56, 0x78, 'R',  't',  '5',  'm'};
    // Hosts store this ID in their projects to find the plug-in again, so a changed byte would
    // leave saved songs without it. The next check ties the factory's ID to the function that
    // builds it from the plug-in ID.
    EXPECT_EQ(std::memcmp(c.cid, expected, 16), 0);
    EXPECT_EQ(std::memcmp(makeVST3ClassId(Velorin_AudioMan::kPlugInID).bytes, expected, 16), 0);

    void* object = nullptr;
    const Iid unknown = makeIid(1, 2, 3, 4);
    EXPECT_EQ(first->createInstance(unknown.bytes, IComponent::iid.bytes, &object), kInvalidArgument);
    EXPECT_EQ(object, nullptr);
    // The class exists but has no such interface: a different error from the unknown class above.
    // In both cases the output pointer must be null.
    EXPECT_EQ(first->createInstance(c.cid, IPlugView::iid.bytes, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);

    // Each getPluginFactory call is matched by one release, even though both returned the same
    // object.
    second->release();
    first->release();
}

TEST(Vst3Processor, EveryInterfaceOnTheOneObject) {
    // The last argument leaves out initialize, so the interfaces are asked of an object that has
    // no engine yet.
    Rig rig("Velorin Test Host", true, false);
    ASSERT_TRUE(rig.instance->ok());
    IComponent* component = rig.instance->component;
    for (const Iid* id : {&IEditController::iid, &IMidiMapping::iid, &IUnitInfo::iid, &IAudioProcessor::iid,
                          &IProcessContextRequirements::iid, &IComponent::iid, &IPluginBase::iid,
                          &IConnectionPoint::iid, &FUnknown::iid}) {
        FUnknown* face = nullptr;
        ASSERT_EQ(component->queryInterface(id->bytes, reinterpret_cast<void**>(&face)), kResultOk);
        ASSERT_NE(face, nullptr);
        // Every face leads back to the same object and its one count.
        FUnknown* again = nullptr;
        ASSERT_EQ(face->queryInterface(IComponent::iid.bytes, reinterpret_cast<void**>(&again)), kResultOk);
        EXPECT_EQ(again, static_cast<FUnknown*>(component));
        // Both references gained in this round are given back; otherwise the reference count
        // checked after the loop would be too high.
        again->release();
        face->release();
    }
    // Starts as a non-null value, so that the null below proves that the failed query cleared it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(component->queryInterface(IPlugView::iid.bytes, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    // The instance holds three references: component, processor and controller faces.
    EXPECT_EQ(rig.processor->getRefCount(), 3u);

    for (const char* name : {"OX_VST3_Processor", "AudioEffect", "Component", "ComponentBase", "FObject"})
        EXPECT_TRUE(rig.processor->isTypeOf(name)) << name;
    EXPECT_FALSE(rig.processor->isTypeOf("Parameter"));
    // With false as second argument the question stops at the object's own class, and a base class
    // no longer matches.
    EXPECT_FALSE(rig.processor->isTypeOf("AudioEffect", false));
}

TEST(Vst3Processor, TheHostModeNeedsTheWholeNameInAnyCase) {
    // Shorter pieces of the name, longer names that begin with it, an empty name and a null
    // pointer must all be refused; upper and lower case make no difference.
    struct Case {
        const char* name;
        bool mode;
    } cases[] = {{"Cubase", true}, {"cubase", true}, {"CUBASE", true},     {"", false},       {"c", false},
                 {"base", false},  {"Cubase 12", false}, {"Nuendo", false}, {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(OX_VST3_Processor::isCubaseName(c.name), c.mode) << (c.name ? c.name : "null");

    Rig cubase("Cubase");
    ASSERT_TRUE(cubase.initialized);
    EXPECT_TRUE(cubase.processor->isCubaseHost());
    // 2080 is 130 controllers times 16 channels, the proxies for controllers 0 to 129. Any other
    // host gets one parameter more.
    EXPECT_EQ(cubase.controller().getParameterCount(), cubase.published() + 2080);

    Rig plain("Velorin Test Host");
    EXPECT_FALSE(plain.processor->isCubaseHost());
    EXPECT_EQ(plain.controller().getParameterCount(), plain.published() + 2081);

    // A host without its application interface is "Unknown".
    Rig unknown("Cubase", true, false);
    // The host is still called Cubase, but it can no longer be asked for its name. This has to be
    // set before initialize, where the name is looked up.
    unknown.app.offerApplication = false;
    unknown.initialize();
    ASSERT_TRUE(unknown.initialized);
    EXPECT_FALSE(unknown.processor->isCubaseHost());
}

TEST(Vst3Processor, InitializeEngagesTheEngineAndLaysOutTheBuses) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    EXPECT_STREQ(rig.engine().getPluginAPI(), "VST3");
    IComponent* c = rig.instance->component;
    EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
    BusInfo bus{};
    ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(narrow(bus.name), "Audio Output");
    EXPECT_EQ(bus.busType, kMain);
    EXPECT_EQ(bus.flags, BusInfo::kDefaultActive);
    ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    // The event bus counts MIDI channels, unlike the audio bus above, which counts speakers.
    EXPECT_EQ(bus.channelCount, 16);
    EXPECT_EQ(narrow(bus.name), "Midi In");
    EXPECT_EQ(c->getBusInfo(kAudio, kOutput, 1, bus), kInvalidArgument);
    EXPECT_EQ(c->getBusInfo(kAudio, kInput, 0, bus), kInvalidArgument);

    // One initialize per life; terminate takes the engine and buses, and a
    // second initialize builds them again.
    EXPECT_EQ(c->initialize(static_cast<IHostApplication*>(&rig.app)), kResultFalse);
    // Afterwards the processor has no engine, so rig.engine() must not be used until the second
    // initialize. The component pointer stays good because the instance still holds its reference.
    ASSERT_EQ(rig.instance->terminate(), kResultOk);
    EXPECT_EQ(rig.processor->getEngine(), nullptr);
    EXPECT_EQ(c->getBusCount(kAudio, kOutput), 0);
    EXPECT_EQ(rig.app.refs(), 1);  // the context was released
    // The same object is initialized again, not a new one, so terminate must leave it in a state
    // from which the engine and buses can be built afresh.
    rig.initialize();
    ASSERT_TRUE(rig.initialized);
    EXPECT_NE(rig.processor->getEngine(), nullptr);
    EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
}

TEST(Vst3Processor, OnlyTheEditorNamesAskForAView) {
    // The refused names include a different case, a longer word and an empty one, so the
    // comparison has to be exact.
    Rig rig;
    for (const char* name : {"view", "EDITOR", "", "editors"})
        EXPECT_EQ(rig.controller().createView(name), nullptr) << name;
    EXPECT_EQ(rig.controller().createView(nullptr), nullptr);
}

TEST(Vst3Processor, RestartFlagsReachTheHostOnlyThroughTheIdleFlush) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    // Reports a code through the static callback, with the processor passed along as its context.
    auto call = [&](int32_t code) { OX_VST3_Processor::audioManHostCallback(code, 0, rig.processor); };
    rig.instance->handler.restarts.clear();
    call(OX_VST3_Processor::kIdleFlush);
    EXPECT_TRUE(rig.instance->handler.restarts.empty()) << "nothing collected, nothing sent";

    // Five codes are reported but four flags come out: the key colours have no restart flag of
    // their own. All of them are joined in a single restart call.
    call(OX_VST3_Processor::kPresetChanged);
    call(OX_VST3_Processor::kLatencyChanged);
    call(OX_VST3_Processor::kMidiAssignments);
    call(OX_VST3_Processor::kParameterTitles);
    call(OX_VST3_Processor::kNksKeyColours);
    EXPECT_TRUE(rig.instance->handler.restarts.empty());
    call(OX_VST3_Processor::kIdleFlush);
    ASSERT_EQ(rig.instance->handler.restarts.size(), 1u);
    EXPECT_EQ(rig.instance->handler.restarts[0],
              kParamValuesChanged | kLatencyChanged | kMidiCCAssignmentChanged | kParamTitlesChanged);
    // Sending empties the collection; otherwise each later flush would repeat the same restart.
    EXPECT_EQ(rig.processor->getRestartFlags(), 0);

    // Without a handler the flags wait for one.
    rig.controller().setComponentHandler(nullptr);
    // One reference left means that the controller gave its own back when the handler was taken
    // away.
    EXPECT_EQ(rig.instance->handler.refs(), 1);
    call(OX_VST3_Processor::kPresetChanged);
    // A flush with nobody to receive it must not clear the flags, or the change would be lost to a
    // handler that is set later.
    call(OX_VST3_Processor::kIdleFlush);
    EXPECT_EQ(rig.processor->getRestartFlags(), kParamValuesChanged);
    rig.controller().setComponentHandler(&rig.instance->handler);
    rig.idleTick();  // the engine's own tick sends the flush
    // Two calls in all: the joined one from before and the one that had to wait.
    ASSERT_EQ(rig.instance->handler.restarts.size(), 2u);
    EXPECT_EQ(rig.instance->handler.restarts[1], kParamValuesChanged);
}

TEST(Vst3Processor, TheHostRunLoopServesTheMainThreadLoop) {
    {
        Rig rig;
        ASSERT_TRUE(rig.processor->hasRunLoopService());
        EXPECT_EQ(rig.app.timerCount(), 1u);
        EXPECT_EQ(rig.app.handlerCount(), 3u) << "the run loop's wake-up descriptor, the resting beat and its lookout";
        // Work queued for the main loop runs when the host's loop calls in.
        bool ran = false;
        // The task captures ran by reference, so it has to run before this scope ends; the pump
        // right below sees to that.
        platform::runloop::RunLoop::current()->perform([&ran] { ran = true; });
        rig.app.pump();
        EXPECT_TRUE(ran);
        // Everything registered with the host's loop must be withdrawn here. A timer or handler
        // left behind would call into an engine that is gone.
        rig.instance->terminate();
        // Cleared by hand because terminate was called on the instance directly and not through
        // the rig.
        rig.initialized = false;
        EXPECT_EQ(rig.app.timerCount(), 0u);
        EXPECT_EQ(rig.app.handlerCount(), 0u);
    }
    // A host that offers no run loop is no error: the plug-in still initializes and simply reports
    // that it has no such service.
    Rig bare("Velorin Test Host", false);
    ASSERT_TRUE(bare.initialized);
    EXPECT_FALSE(bare.processor->hasRunLoopService());
}

TEST(Vst3Processor, TheLastInstanceToTerminateWritesTheBankCache) {
    Rig first;
    Rig second;
    ASSERT_TRUE(first.initialized && second.initialized);
    // Fetched while the first engine still exists, since terminate takes it away before the path
    // is last used.
    const OX_ProductInfo info = first.engine().getProductInfo();
    const std::string cache = SFindDirectoryForProduct(OX_FolderKind::ProductData, OX_FolderDomain::User, &info,
                                                       OX_FolderCreate::PathOnly)
                                  ->string() +
                              "/Midi.Bank.Cache.txt";
    // A cache file left by an earlier test or run would make the first check below fail.
    boost::filesystem::remove(cache);
    // The second instance is still alive, so no cache may appear yet. The count spans the process:
    // a further instance left running elsewhere would keep the file from being written at the end.
    first.instance->terminate();
    first.initialized = false;
    EXPECT_FALSE(boost::filesystem::exists(cache));
    second.instance->terminate();
    second.initialized = false;
    EXPECT_TRUE(boost::filesystem::exists(cache));
}

}  // namespace
