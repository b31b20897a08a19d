// Preference and MIDI-learn messages that travel through a real "iCom":
// the editor's texts are delivered to the engine and its shared
// preferences, and the answers wait in the intercom's ring for the editor.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/engine/EngineTestKit.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "TestEnv.h"

namespace {

// Each test builds an ICRig, a small engine with one module of three parameters, and hands it
// encoded text, so formatting, delivery by addressee and the edit itself run as one path. Outcomes
// are read from the map or preference value, from the map file on disk and from the messages
// queued for the other side. deliver() feeds one direction and waiting() empties the other, so a
// later waiting() call reports only what was queued since the one before. The tests skip
// themselves while interComWorks() finds that no message can be formatted.
constexpr int32_t fourCC(const char (&code)[5]) {
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// The intercom's message bodies come with the messaging work; until then
// these tests have nothing to drive.
bool interComWorks() {
    char probe[64];
    // A positive result is the length of the formatted text, the same number deliver() passes on.
    return OX_InterComObject::formatMessage(probe, sizeof probe, "a", "b", "c") > 0;
}

// The engine's own "iCom" is made by engagement; here the rig's takes its place.
class ICEngine : public enginetest::TestEngine {
public:
    // Swaps the pointer and frees nothing; the rig's unique_ptr stays the owner, so the pointer
    // has to be cleared before that intercom dies.
    void useInterCom(OX_InterComObject* channel) { interCom = channel; }
};

// Owns its texts, because the buffers waiting() parses into last for one loop pass only.
struct Message {
    std::string addressee, subject, payload;
};

struct ICRig {
    ICRig(int32_t id, const char* name) {
        OX_ProcessDescription* d = engine.getProcessDescription();
        OX_STD::Strcpy32(d->productTitle, name);
        OX_STD::Strcpy32(d->componentName, "Velorin");
        OX_STD::Strcpy32(d->productName, name);
        OX_PluginDefinition definition{};
        definition.plugInID = id;
        definition.productName = name;
        OX_PluginRegistry::registerPluginDefinition(definition);
        engine.setPlugInID(id);
        core = new enginetest::TestParamCore(&engine);
        engine.setParameterCore(core);
        enginetest::TestModule::Options o;
        o.parameters = 3;
        engine.buildMainCircuit(new enginetest::TestModule(&engine, "Mod: Module", o));
        engine.layoutObjectTree();
        core->build();
        info = engine.getProductInfo();
        path = MidiAssignMap::getFilePath(info.maker, info.product, info.subProduct)->string();
        // Must be on disk before loadPreferences() runs: this line is the one assignment the rig
        // starts with, channel 1 and controller 10 on P0.
        velorin::test::writeFile(path, "1:10=Mod:P0, normal, 0, Continuous7bit, No\n");
        engine.setUpSharedPreferences();
        engine.loadPreferences();
        intercom = std::make_unique<OX_InterComObject>(&engine, "iCom", 64, 512);
        intercom->setHost(engine.getHost());
        engine.useInterCom(intercom.get());
    }
    // This body runs before any member is destroyed, so the engine forgets the intercom while both
    // still exist.
    ~ICRig() {
        engine.useInterCom(nullptr);
        intercom->setHost(nullptr);
    }

    void deliver(const char* addressee, const char* subject, const char* payload) {
        char text[1024];
        const int32_t n = OX_InterComObject::formatMessage(text, sizeof text, addressee, subject, payload);
        intercom->deliverMessage(text, n);
    }
    // Drains the ring into owned messages, keeping the first addressee of each.
    std::vector<Message> waiting() {
        std::vector<Message> out;
        // Held for the whole drain, so the count read at the start of the loop still holds while
        // messages are taken.
        std::lock_guard<std::mutex> lock(OX_InterComObject::processMutex());
        for (int32_t n = intercom->getMessagesQueued(); n > 0; --n) {
            const char* text = intercom->takeMessage();
            if (!text) break;
            OX_String32 addressees[OX_InterComObject::kMaxAddressees] = {};
            OX_String32 subject = {};
            char payload[OX_InterComObject::kPayloadBytes] = {};
            // The result counts the addressees; with none, the empty text makes a later comparison
            // fail instead of passing unnoticed.
            const int32_t count = OX_InterComObject::parseMessage(addressees, subject, payload, sizeof payload, text,
                                                                  OX_InterComObject::kCollectLength);
            out.push_back({count > 0 ? addressees[0] : "", subject, payload});
        }
        return out;
    }
    MidiAssignMap* map() { return engine.getSharedPreferences()->existingMidiAssignMap(); }

    // Declared before the intercom, which is built with a pointer to it; members die in reverse
    // order, so the engine outlives the intercom.
    ICEngine engine;
    enginetest::TestParamCore* core = nullptr;
    std::unique_ptr<OX_InterComObject> intercom;
    OX_ProductInfo info;
    std::string path;
};

}  // namespace

TEST(AudioPreferencesInterCom, MidiLearnEditsAreAppliedWrittenAndAnnounced) {
    if (!interComWorks()) GTEST_SKIP() << "intercom bodies not built yet";
    ICRig rig(fourCC("ICml"), "InterComMidi");
    ASSERT_NE(rig.map(), nullptr);
    ASSERT_EQ(rig.map()->getNumberOfMIDIassigns(), 1);

    rig.deliver("Preferences", "ADD_MIDI_ASSIGN", "2:20=Mod:P2, fine, 0, Continuous7bit, No");
    ASSERT_EQ(rig.map()->getNumberOfMIDIassigns(), 2);
    EXPECT_EQ(rig.map()->getAssignments()[1].parameter, rig.engine.findParameter("Mod", "P2")->ParamID);
    // The text after "//" was not in the delivered line: the writer adds it from the module's and
    // parameter's long names.
    EXPECT_EQ(velorin::test::readFile(rig.path),
              "// Global MidiCC Map\n\n\n"
              "1:10=Mod:P0, normal, 0, Continuous7bit, No //Module:Param 0\n"
              "2:20=Mod:P2, fine, 0, Continuous7bit, No //Module:Param 2\n");
    // Read after the edit, because the announcement carries the new revision; the counter is
    // global, so no fixed number can be expected.
    const std::string revision = std::to_string(MidiAssignMap::getGlobalRevision());
    const std::vector<Message> messages = rig.waiting();
    ASSERT_EQ(messages.size(), 3u);
    const char* addressees[] = {"Preferences", "MidiLearnPane", "MidiAssignMenu"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].addressee, addressees[i]);
        EXPECT_EQ(messages[i].subject, "MIDI_ASSIGN_MAP_CHANGED");
        EXPECT_EQ(messages[i].payload, revision);
    }

    // The number before the arrow is a zero-based index: entry 0, loaded as 1:10 on P0, becomes
    // 3:30 on P1.
    rig.deliver("Preferences", "SINGLE_MIDI_ASSIGN_CHANGED", "0->3:30=Mod:P1, octaves, 0, Encoder64, No");
    EXPECT_EQ(rig.map()->getAssignments()[0].controller, 30);
    // Index 1 is the 2:20 line added above, so only the changed entry 0 remains in the map and the
    // file.
    rig.deliver("Preferences", "SINGLE_MIDI_ASSIGN_DELETED", "1");
    EXPECT_EQ(rig.map()->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(velorin::test::readFile(rig.path),
              "// Global MidiCC Map\n\n\n3:30=Mod:P1, octaves, 0, Encoder64, No //Module:Param 1\n");
    // Two edits with three addressees each; the first edit's messages were already taken.
    EXPECT_EQ(rig.waiting().size(), 6u);
}

TEST(AudioPreferencesInterCom, PreferenceRequestsAreAnswered) {
    if (!interComWorks()) GTEST_SKIP() << "intercom bodies not built yet";
    ICRig rig(fourCC("ICrq"), "InterComRequest");
    rig.deliver("AudioMan", "COM_SET_AUDIO_PREF", "SmoothMidiCtrls:SMOOTH");
    // 4 is the code of SmoothMidiCtrls, and SMOOTH has the value 2.
    EXPECT_EQ(rig.engine.getPreferenceValue(4), 2);
    rig.deliver("AudioMan", "COM_REQUEST_AUDIO_PREF", "SmoothMidiCtrls");
    const std::vector<Message> messages = rig.waiting();
    // Just one message waits: setting the preference queued none, only the request is answered.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].addressee, "ViewMan");
    EXPECT_EQ(messages[0].subject, "COM_AUDIO_PREF_STATE_REPORT");
    EXPECT_EQ(messages[0].payload, "SmoothMidiCtrls:SMOOTH");
}
