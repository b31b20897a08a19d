// The engine's audio preferences: choices, the shared object per product,
// the extractor that reads the file into it, the message texts, and the
// editor's MIDI-learn edits.
#include "ObjectLibrary/OX_PreferencesAudio.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OrvexFrame/std/LogCapture.h"
#include "SettingsTestKit.h"
#include "TestEnv.h"

using settingstest::StandardProvider;

namespace {

// These tests get their objects from getInstance(), which shares one per sub-product, so they use
// separate names to start from defaults. A preference is held as a pointer to the chosen
// AudioPrefEnum; setting it by name swaps that pointer for a sibling with exactly that text, and a
// failed search keeps the old choice. AudioPreferenceExtractor fills the same list during a file
// load, and the text helpers write and split "key:choice" messages. The later tests use EditRig to
// send MIDI-learn edits through receiveCom(), then check the map, the rewritten file and the
// queued announcements.
std::vector<std::string> listed(OX_PreferencesAudio* p) {
    std::vector<std::string> out;
    AudioPrefList& list = p->getPreferenceList();
    for (int32_t i = 0; i < list.size(); ++i) out.push_back(list.get(i)->getKey() + " = " + list.get(i)->getName());
    return out;
}

// The flags count only when the object is first built; for a known sub-product the existing object
// comes back whatever they say. With both true the list holds the two control defaults and no RT
// Latency Compensation, with both false it is the other way round.
OX_PreferencesAudio* instance(const char* subProduct, bool offer = true, bool omit = true) {
    const OX_ProductInfo info = settingstest::product(subProduct);
    return OX_PreferencesAudio::getInstance(&info, offer, omit);
}

}  // namespace

TEST(AudioPreferences, FreshObjectsListTheProductsDefaults) {
    EXPECT_EQ(listed(instance("AudioDefaultsInstrument")),
              (std::vector<std::string>{"SmoothMidiCtrls = LIGHT", "BaseLatencyBuffer16 = YES",
                                        "Control A Default = CC 2 Breath", "Control B Default = CC 11 Expression",
                                        "PrefixParamNamesWithModule = NO", "ShortModuleName = YES",
                                        "Convert Units = off", "NKS Auto Map = NO", "NKS Colour Fit = NO"}));
    EXPECT_EQ(listed(instance("AudioDefaultsOther", false, false)),
              (std::vector<std::string>{"SmoothMidiCtrls = LIGHT", "BaseLatencyBuffer16 = YES",
                                        "RT Latency Compensation = NO", "PrefixParamNamesWithModule = NO",
                                        "ShortModuleName = YES", "Convert Units = off", "NKS Auto Map = NO",
                                        "NKS Colour Fit = NO"}));
    // Finds the object built at the top of this test, so these are still its untouched defaults.
    OX_PreferencesAudio* p = instance("AudioDefaultsInstrument");
    // For the control defaults the value is the controller number itself, not a position in the
    // list.
    EXPECT_EQ(p->findPreference("Control A Default")->value, 2);
    EXPECT_EQ(p->findPreference("Control B Default")->value, 11);
    // The first two are keys of existing choice classes that a fresh list does not include; the
    // third differs from a listed key only in case.
    for (const char* absent : {"Auto Tag Features", "Number Of Threads", "smoothmidictrls"})
        EXPECT_EQ(p->findPreference(absent), nullptr) << absent;
    EXPECT_STREQ(p->getName(), "Preferences");
}

TEST(AudioPreferences, ChoicesOfEachPreference) {
    struct Case {
        // One member of a family is enough to reach the others, since find() searches all choices
        // of the same preference.
        AudioPrefEnum* any;
        const char* key;
        int32_t code;
        std::vector<std::pair<const char*, int32_t>> choices;
    };
    // Six of the eight preferences share the code -1, so only the key tells them apart. Values
    // need not start at 0 or be positions: "on load" is 1 and "8" is 8. The blank that ends "CC 9
    // " is part of the name searched for.
    const Case cases[] = {
        {MidiControlSmoothing::first(), "SmoothMidiCtrls", 4, {{"OFF", 0}, {"LIGHT", 1}, {"SMOOTH", 2}}},
        {BaseLatency::first(), "BaseLatencyBuffer16", 1, {{"NO", 0}, {"YES", 1}}},
        {ShowAlternativeParameterValueStrings::first(), "Convert Units", -1,
         {{"off", 0}, {"display both", 1}, {"converted only", 2}}},
        {OutputClipperThreshold::first(), "Output Clipper Threshold", -1, {{"-6 dB", 0}, {"12 dB", 3}}},
        {AutoTag_Features::first(), "Auto Tag Features", -1, {{"on load", 1}, {"if empty", 2}}},
        {Multicore_NumberOfThreads::first(), "Number Of Threads", -1, {{"2", 2}, {"8", 8}}},
        {ControlADefaultCC::first(), "Control A Default", -1, {{"none", 0}, {"CC 9 ", 9}, {"CC 119", 119}}},
        {ControlBDefaultCC::first(), "Control B Default", -1, {{"CC 2 Breath", 2}, {"CC 64 Sustain", 64}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.any->getKey(), c.key);
        EXPECT_EQ(c.any->getCode(), c.code) << c.key;
        for (const auto& [name, value] : c.choices) {
            AudioPrefEnum* choice = c.any->find(name);
            ASSERT_NE(choice, nullptr) << c.key << " " << name;
            EXPECT_EQ(choice->value, value) << name;
            EXPECT_EQ(choice->getKey(), c.key);  // every choice answers for its preference
        }
        EXPECT_EQ(c.any->find("yes"), nullptr) << c.key;  // case-sensitive
    }
    const auto& a = OX_PreferencesAudio::controlDefaultChoices(false);
    // "none" at 0 and controllers up to 119 make 120 entries, so an index doubles as the
    // controller number, as a[2] and a[11] show.
    ASSERT_EQ(a.size(), 120u);
    EXPECT_EQ(a[2]->getName(), "CC 2 Breath");
    EXPECT_EQ(a[11]->getName(), "CC 11 Expression");
    // Both arrays hold equal texts, yet each choice must answer with its own key, so the objects
    // cannot be shared between A and B.
    EXPECT_NE(a[2], OX_PreferencesAudio::controlDefaultChoices(true)[2]);  // one array per class
    EXPECT_EQ(a[5]->find("CC 3")->value, 3);
}

TEST(AudioPreferences, ObjectsAreSharedPerSubProduct) {
    OX_PreferencesAudio* a = instance("AudioShared");
    OX_PreferencesAudio* b = instance("AudioShared", false, false);  // found, not rebuilt
    EXPECT_EQ(a, b);
    // Nine entries is the list for both flags true; a rebuild with the flags of the second call
    // would have left eight.
    EXPECT_EQ(a->getPreferenceList().size(), 9);
    ASSERT_NE(a->setPreference("Convert Units", "display both"), nullptr);
    EXPECT_EQ(b->findPreference("Convert Units")->getName(), "display both");
    EXPECT_STREQ(b->getSubProduct(), "AudioShared");
    EXPECT_STREQ(b->getMaker(), "z-ka");

    // Both a and b point to this object and must not be used afterwards. The next request for the
    // same name builds a new one, which is why the choice is back at "off".
    OX_PreferencesAudio::destroy(a);
    OX_PreferencesAudio* fresh = instance("AudioShared");
    EXPECT_EQ(fresh->findPreference("Convert Units")->getName(), "off");
}

TEST(AudioPreferences, SettingChoicesByName) {
    OX_PreferencesAudio* p = instance("AudioSetting");
    AudioPrefEnum* set = p->setPreference("SmoothMidiCtrls", "SMOOTH");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->value, 2);
    // The list holds the very object that was returned, so pointers can be compared to see whether
    // a choice changed.
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls"), set);
    {
        velorin::test::StderrFile capture;
        // An unknown key returns null without a log line, while a known key with an unknown
        // choice, tried below, also logs. The inner block ends this capture before the next one
        // begins.
        EXPECT_EQ(p->setPreference("Unknown Key", "YES"), nullptr);
        EXPECT_EQ(capture.text(), "");
    }
    velorin::test::StderrFile capture;
    EXPECT_EQ(p->setPreference("SmoothMidiCtrls", "smooth"), nullptr);
    EXPECT_NE(capture.text().find("didn't find matching preference value for \"smooth\""), std::string::npos);
    // The refused "smooth" leaves the earlier SMOOTH in place; there is no fall back to the
    // default.
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls"), set);
}

TEST(AudioPreferences, ExtractorTakesAudioLinesOnly) {
    OX_PreferencesAudio* p = instance("AudioExtractor");
    // The extractor works on the list it is given a pointer to, so its changes show up in p at
    // once.
    AudioPreferenceExtractor extractor(&p->getPreferenceList());
    extractor.setPreference("AudioPrefs", "SmoothMidiCtrls", "SMOOTH", 0, OX_PreferenceKind::Audio, false);
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls")->value, 2);
    // ShortModuleName is in the list and NO is one of its choices, but a line of kind Normal is
    // passed over, so YES stays.
    extractor.setPreference("AllViews", "ShortModuleName", "NO", 0, OX_PreferenceKind::Normal, false);
    EXPECT_EQ(p->findPreference("ShortModuleName")->getName(), "YES");

    velorin::test::StderrFile capture;
    extractor.setPreference("AudioPrefs", "SmoothMidiCtrls", "smooth", 0, OX_PreferenceKind::Audio, false);
    extractor.setPreference("AudioPrefs", "Nothing", "YES", 0, OX_PreferenceKind::Audio, false);
    const std::string log = capture.text();
    // A wrong choice logs twice, first for the value and then for the key, even though that key
    // exists. The order is checked by the two positions in the log.
    const size_t value = log.find("didn't find matching preference value for \"smooth\"");
    const size_t key = log.find("didn't find matching preference for \"SmoothMidiCtrls\"");
    EXPECT_NE(value, std::string::npos);
    EXPECT_NE(key, std::string::npos);
    EXPECT_LT(value, key);
    EXPECT_NE(log.find("didn't find matching preference for \"Nothing\""), std::string::npos);
    EXPECT_EQ(p->findPreference("SmoothMidiCtrls")->value, 2);

    // Through the file: the extractor is the storage of a load.
    const OX_ProductInfo info = settingstest::product("AudioExtractor");
    // Both lines name the same preference. If the second were taken too, "off" would leave the
    // value 0; the expected 2 shows that only the AudioPrefs line got through.
    velorin::test::writeFile(settingstest::makerFolder() + "/" + OX_Preferences::fileNameFor(&info, false),
                             "V_PROPERTY name='Preference' id='0' value='AudioPrefs:Convert Units:converted only'\n"
                             "V_PROPERTY name='Preference' id='0' value='AllViews:Convert Units:off'\n");
    OX_Preferences::loadPreferences(&info, &extractor);
    EXPECT_EQ(p->findPreference("Convert Units")->value, 2);
    // The extractor only takes values in: asked for the one just loaded, it answers null.
    EXPECT_EQ(extractor.getPreferenceValue("AudioPrefs", "Convert Units", 0), nullptr);
}

TEST(AudioPreferences, StateReportsAndMessageTexts) {
    OX_PreferencesAudio* p = instance("AudioState");
    // Filled beforehand to show that a failed query writes nothing, not even a terminator.
    char buffer[64] = "untouched";
    EXPECT_FALSE(p->getPreferenceState("Nope", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");
    ASSERT_TRUE(p->getPreferenceState("Convert Units", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Convert Units:off");
    // Eight bytes hold seven characters and the terminator, so "Convert Units:off" is cut to
    // "Convert". The call still returns true, so the result does not reveal the cut.
    char small[8];
    ASSERT_TRUE(p->getPreferenceState("Convert Units", small, sizeof small));
    EXPECT_STREQ(small, "Convert");

    struct Case {
        const char* text;
        bool ok;
        const char* key;
        const char* value;
    };
    // The split is at the first colon: "a:b:c" gives "a" and "b:c", so a value may contain colons
    // but a key may not. A lone ":" is valid and gives two empty texts.
    const Case cases[] = {
        {"Control A Default:CC 7 Volume", true, "Control A Default", "CC 7 Volume"},
        {"a:b:c", true, "a", "b:c"},
        {":", true, "", ""},
        {"no delimiter", false, "", ""},
    };
    for (const Case& c : cases) {
        // Both decoders must agree on every case; they differ only in the function name they log.
        for (bool state : {false, true}) {
            // Zeroed for each pass, so the failing case can be compared with empty texts.
            char key[32] = {};
            char value[32] = {};
            velorin::test::StderrFile capture;
            const bool ok = state ? OX_PreferencesAudio::decodeAudioPreferenceStateIntercomMessage(
                                        c.text, key, sizeof key, value, sizeof value)
                                  : OX_PreferencesAudio::decodeIntercomMessage(c.text, key, sizeof key, value,
                                                                               sizeof value);
            EXPECT_EQ(ok, c.ok) << c.text;
            EXPECT_STREQ(key, c.key);
            EXPECT_STREQ(value, c.value);
            if (!c.ok) {
                EXPECT_NE(capture.text().find(state ? "decodeAudioPreferenceStateIntercomMessage no delimiter ':' found"
                                                    : "decodeIntercomMessage no delimiter ':' found"),
                          std::string::npos);
            }
        }
    }
    // Each part is cut to its own buffer: four bytes leave "lon" of "longkey" and "lon" of
    // "longvalue", and decoding still succeeds.
    char key[4];
    char value[4];
    ASSERT_TRUE(OX_PreferencesAudio::decodeIntercomMessage("longkey:longvalue", key, sizeof key, value, sizeof value));
    EXPECT_STREQ(key, "lon");
    EXPECT_STREQ(value, "lon");
}

TEST(AudioPreferences, NoMoreThan32Products) {
    std::vector<OX_PreferencesAudio*> made;
    velorin::test::StderrFile capture;
    OX_PreferencesAudio* last = nullptr;
    // One more than the limit. Objects that other tests left in this process also take up places,
    // so null may come before the last round; the loop stops at the first null instead of
    // expecting a certain index.
    for (int i = 0; i < 33; ++i) {
        last = instance(("AudioMany" + std::to_string(i)).c_str());
        if (!last) break;
        made.push_back(last);
    }
    EXPECT_EQ(last, nullptr);
    EXPECT_NE(capture.text().find("ERROR more than 32 AudioMany"), std::string::npos);
    // Gives the places back; otherwise getInstance() would return null for each new product in the
    // tests that follow.
    for (OX_PreferencesAudio* p : made) OX_PreferencesAudio::destroy(p);
    EXPECT_NE(instance("AudioManyAfter"), nullptr);
}

// --- MIDI-learn edits ---------------------------------------------------------------------

namespace {

// Brings up the shared preferences with a recording intercom and a map of three known entries, so
// that an index in an edit names a predictable line. Each test passes its own sub-product, which
// keeps the shared objects apart.
struct EditRig {
    explicit EditRig(const char* subProduct)
        : info(settingstest::product(subProduct)),
          host(16),
          engine(&host, 2, 0),
          intercom(&engine),
          prefs(OX_PreferencesAudio::getInstance(&info)) {
        intercom.setHost(&host);
        listener.messageMask = 1;
        listener.setHost(&host);
        path = MidiAssignMap::getFilePath(info.maker, info.product, info.subProduct)->string();
        // A file left by an earlier run would spoil the check that refused edits write nothing.
        boost::filesystem::remove(path);
        map = prefs->getMidiAssignMap();
        // Guards the table while it is refilled and is released when the constructor ends, before
        // receive() works on the same map.
        std::lock_guard<std::mutex> lock(map->getMutex());
        map->setNumberOfMIDIassigns(0);
        for (int cc : {10, 11, 12}) {
            MidiAssignEntry e{};
            // Entries start zeroed, and type 0 is written as "Encoder127". Parameter -1 is written
            // as "none" and mode 1 as "normal", which gives the lines expected in the files below.
            e.channel = 1;
            e.controller = static_cast<uint8_t>(cc);
            e.parameter = -1;
            e.mode = 1;
            map->addAssignment(e);
        }
    }
    // Detaches all three from the host while it still exists; the host itself is destroyed after
    // them because it is declared earlier.
    ~EditRig() {
        intercom.setHost(nullptr);
        listener.setHost(nullptr);
        engine.setHost(nullptr);
    }
    // Without the provider, the parameter names in a line cannot be looked up.
    void receive(const char* subject, const char* payload, bool withProvider = true) {
        prefs->receiveCom(subject, payload, &intercom, withProvider ? &provider : nullptr);
    }
    // Takes the revision at the moment of the call, so it must be called after the edit whose
    // announcement it describes.
    std::vector<std::string> announced() const {
        const std::string revision = std::to_string(MidiAssignMap::getGlobalRevision());
        return {"Preferences|MIDI_ASSIGN_MAP_CHANGED|" + revision, "MidiLearnPane|MIDI_ASSIGN_MAP_CHANGED|" + revision,
                "MidiAssignMenu|MIDI_ASSIGN_MAP_CHANGED|" + revision};
    }

    OX_ProductInfo info;
    // Members are built in this order whatever the initializer list says: the engine takes the
    // host's address and the intercom the engine's, so host, engine and intercom must keep their
    // places.
    OX_ObjectHost host;
    OX_AudioMan engine;
    settingstest::RecordingInterCom intercom;
    settingstest::MessageListener listener;
    StandardProvider provider;
    OX_PreferencesAudio* prefs;
    MidiAssignMap* map;
    std::string path;
};

}  // namespace

TEST(AudioPreferencesMidiEdits, ChangingAnAssignment) {
    EditRig rig("AudioEditChange");
    {
        velorin::test::StderrFile capture;
        // Three entries have the indexes 0 to 2, so 3 is the first one out of range.
        rig.receive("SINGLE_MIDI_ASSIGN_CHANGED", "3->1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No");
        EXPECT_NE(capture.text().find("wtf are you sending me?"), std::string::npos);
    }
    {
        velorin::test::StderrFile capture;
        rig.receive("SINGLE_MIDI_ASSIGN_CHANGED", "2 1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No");
        EXPECT_NE(capture.text().find("receiveCom no delimiter '->' found"), std::string::npos);
    }
    {
        velorin::test::StderrFile capture;
        // The same text succeeds further down; only the missing provider makes it fail here.
        rig.receive("SINGLE_MIDI_ASSIGN_CHANGED", "2->1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No", false);
        EXPECT_NE(capture.text().find("no parameter provider set, can't update midi assign"), std::string::npos);
    }
    // All three refusals happen before anything is written or announced.
    EXPECT_TRUE(rig.intercom.queued.empty());
    EXPECT_FALSE(boost::filesystem::exists(rig.path));

    // Read before the edit so the step can be measured: one accepted change raises the global
    // revision by exactly one.
    const int32_t revision = MidiAssignMap::getGlobalRevision();
    rig.receive("SINGLE_MIDI_ASSIGN_CHANGED", "2->1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No");
    ASSERT_EQ(rig.map->getNumberOfMIDIassigns(), 3);
    const MidiAssignEntry& e = rig.map->getAssignments()[2];
    // Index 2 was controller 12; the new line replaces the whole entry, controller included.
    EXPECT_EQ(e.controller, 74);
    EXPECT_EQ(e.parameter, rig.provider.cutoff);
    // Stored forms of the words in the line: 3 stands for "fine" and 2 for "Continuous7bit".
    EXPECT_EQ(e.mode, 3);
    EXPECT_EQ(e.type, 2);
    EXPECT_EQ(e.parsed, 1);
    EXPECT_EQ(MidiAssignMap::getGlobalRevision(), revision + 1);
    // The whole map is rewritten in index order, untouched entries included, not just the changed
    // line.
    EXPECT_EQ(velorin::test::readFile(rig.path),
              "// Global MidiCC Map\n\n\n"
              "1:10=none, normal, 0, Encoder127, No //no parameter\n"
              "1:11=none, normal, 0, Encoder127, No //no parameter\n"
              "1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No //Filter 1:Cutoff Frequency\n");
    EXPECT_EQ(rig.intercom.queued, rig.announced());
    // The host's listeners hear of the edit once, while the intercom carries three messages.
    EXPECT_EQ(rig.listener.messages, std::vector<int32_t>{192});
}

TEST(AudioPreferencesMidiEdits, AddingAndDeletingAssignments) {
    EditRig rig("AudioEditAdd");
    // A new assignment goes to the end, here index 3. The text after "//" is ignored on input; the
    // file gets the provider's own long names in its place.
    rig.receive("ADD_MIDI_ASSIGN", "0:7=Osc1:Tune, semitone, 2, Encoder64, Yes //anything");
    ASSERT_EQ(rig.map->getNumberOfMIDIassigns(), 4);
    EXPECT_EQ(rig.map->getAssignments()[3].parameter, rig.provider.tune);
    // The "Yes" that ends the line is kept as 1.
    EXPECT_EQ(rig.map->getAssignments()[3].pageOnly, 1);
    EXPECT_NE(velorin::test::readFile(rig.path).find("0:7=Osc1:Tune, semitone, 2, Encoder64, Yes //Oscillator 1:Tuning\n"),
              std::string::npos);
    EXPECT_EQ(rig.intercom.queued, rig.announced());

    // A payload that is not a number changes nothing and says nothing.
    rig.intercom.queued.clear();
    {
        velorin::test::StderrFile capture;
        rig.receive("SINGLE_MIDI_ASSIGN_DELETED", "abc");
        // With four entries the index 4 is one past the end. It is dropped silently, unlike a
        // change with a bad index, which logs.
        rig.receive("SINGLE_MIDI_ASSIGN_DELETED", "4");
        const std::string log = capture.text();
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
    EXPECT_EQ(rig.map->getNumberOfMIDIassigns(), 4);
    EXPECT_TRUE(rig.intercom.queued.empty());

    rig.receive("SINGLE_MIDI_ASSIGN_DELETED", "0");
    ASSERT_EQ(rig.map->getNumberOfMIDIassigns(), 3);
    // Deleting entry 0 moves the others down, so controller 11 now answers to index 0. An index
    // taken before a deletion may name another entry afterwards.
    EXPECT_EQ(rig.map->getAssignments()[0].controller, 11);
    EXPECT_EQ(velorin::test::readFile(rig.path),
              "// Global MidiCC Map\n\n\n"
              "1:11=none, normal, 0, Encoder127, No //no parameter\n"
              "1:12=none, normal, 0, Encoder127, No //no parameter\n"
              "0:7=Osc1:Tune, semitone, 2, Encoder64, Yes //Oscillator 1:Tuning\n");
    EXPECT_EQ(rig.intercom.queued, rig.announced());

    // A line that is refused changes nothing but is still announced.
    rig.intercom.queued.clear();
    // Controller numbers in MIDI end at 127, so 200 is refused though the rest of the line is well
    // formed.
    rig.receive("ADD_MIDI_ASSIGN", "1:200=none, normal, 0, Encoder64, No");
    EXPECT_EQ(rig.map->getNumberOfMIDIassigns(), 3);
    EXPECT_EQ(rig.intercom.queued.size(), 3u);
    rig.receive("UNKNOWN_SUBJECT", "0");
    // The queue was not cleared in between, so an unchanged count means the unknown subject queued
    // nothing.
    EXPECT_EQ(rig.intercom.queued.size(), 3u);
}

TEST(AudioPreferencesMidiEdits, EditsNeedTheEnginesMap) {
    const OX_ProductInfo info = settingstest::product("AudioEditNoMap");
    OX_PreferencesAudio* prefs = OX_PreferencesAudio::getInstance(&info);
    StandardProvider provider;
    // No getMidiAssignMap() call has made a map for this product. The edits end quietly before
    // they need the intercom, which is why null can be passed for it here.
    prefs->receiveCom("ADD_MIDI_ASSIGN", "0:7=none, normal, 0, Encoder64, No", nullptr, &provider);
    prefs->receiveCom("SINGLE_MIDI_ASSIGN_DELETED", "0", nullptr, &provider);
    // Receiving an edit does not create the map as a side effect.
    EXPECT_EQ(prefs->existingMidiAssignMap(), nullptr);
    velorin::test::StderrFile capture;
    // Called directly, the announcement does need an intercom and logs when it gets null.
    prefs->sendUpdateMessage(nullptr);
    EXPECT_NE(capture.text().find("can't send message because intercom pointer is NULL!"), std::string::npos);
}
