// The editor side's preference store: sharing, the two lists, long names,
// listeners, value names, the defaults written into GUI scripts.
#include "ObjectLibrary/OX_PreferencesView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_View_IPreferenceListener.h"
#include "OrvexFrame/std/LogCapture.h"
#include "SettingsTestKit.h"
#include "TestEnv.h"

namespace {

// A store keeps ordinary preferences and script defaults in two lists; setPreference() finds an
// entry by group, name and id or adds one, and the kind chooses the list only for a new entry.
// Texts are cut to 31 characters before they are compared, so long names still find their entry.
// Listeners belong to a single entry and are called when a change asks for it. Here Listener
// records its calls and can run a callback in the middle of one, while Store destroys the shared
// store so that no entries pass to the next test.
class Listener : public OX_View_IPreferenceListener {
public:
    void preferenceChanged(const char* name, const char* value) override {
        calls.push_back(std::string(name) + "=" + value);
        if (onCall) onCall();
    }
    std::vector<std::string> calls;
    std::function<void()> onCall;
};

// A store that is destroyed at the end of the test.
struct Store {
    // Only one Store may exist for a name at a time, since each destroys the shared object it
    // points to. Tests that need the same store again call getInstance() directly.
    explicit Store(const char* name) : info(settingstest::product(name)), store(OX_PreferencesView::getInstance(name)) {}
    ~Store() { OX_PreferencesView::destroy(store); }
    OX_PreferencesView* operator->() { return store; }
    OX_ProductInfo info;
    OX_PreferencesView* store;
};

}  // namespace

TEST(PreferencesView, StoresAreSharedPerProductName) {
    Store a("ViewShareA");
    EXPECT_EQ(OX_PreferencesView::getInstance("ViewShareA"), a.store);
    Store b("ViewShareB");
    EXPECT_NE(b.store, a.store);
    // Names are compared as the 31 characters the store keeps.
    const std::string longName(40, 'L');
    Store c(longName.c_str());
    // The added "more" begins at character 41, beyond the 31 that count, so both names mean the
    // same store.
    EXPECT_EQ(OX_PreferencesView::getInstance((longName + "more").c_str()), c.store);
    EXPECT_STREQ(c->getStoreName(), std::string(31, 'L').c_str());
    EXPECT_STREQ(c->getName(), "Preferences");
}

TEST(PreferencesView, ANewStoreClearsTheAuthor) {
    Store a("ViewAuthorA");
    // The author text is static, one for all stores, so creating store b wipes what was set while
    // only a existed.
    ASSERT_TRUE(OX_PreferencesView::setAuthor("someone"));
    Store b("ViewAuthorB");
    EXPECT_STREQ(OX_PreferencesView::authorText, "");
    // At most 126 characters are kept.
    ASSERT_TRUE(OX_PreferencesView::setAuthor(std::string(200, 'a').c_str()));
    EXPECT_EQ(std::string(OX_PreferencesView::authorText), std::string(126, 'a'));
}

TEST(PreferencesView, EntriesGoToTheirListAndKeepIt) {
    Store s("ViewLists");
    EXPECT_EQ(s->getPreference("AllViews", "KeyControl", 0), nullptr);
    ASSERT_TRUE(s->setPreference("AllViews", "KeyControl", "YES", 0, OX_PreferenceKind::AllViews, &s.info, false, false));
    EXPECT_STREQ(s->getPreferenceValue("AllViews", "KeyControl", 0), "YES");
    EXPECT_EQ(s->getPreferenceValue("AllViews", "KeyControl", 1), nullptr);  // the id tells entries apart
    // All three kinds go to the defaults list, the unlisted values 4 and -1 included, so the count
    // of ordinary preferences stays at 1. ScriptDefault is 2, which is why its entry is called
    // "k2" below.
    for (int32_t kind : {int32_t{OX_PreferenceKind::ScriptDefault}, 4, -1})
        ASSERT_TRUE(s->setPreference("Knob", ("k" + std::to_string(kind)).c_str(), "1", 0, kind, &s.info, false, false));
    EXPECT_EQ(s->countPreferences(), 1);
    int32_t defaults = 0;
    for (OX_PreferenceEntry* e = s->getFirstDefault(); e; e = e->next) ++defaults;
    EXPECT_EQ(defaults, 3);

    // A default changed as kind 0 stays a default and never reaches the file.
    ASSERT_TRUE(s->setPreference("Knob", "k2", "7", 0, OX_PreferenceKind::Normal, &s.info, true, false));
    EXPECT_STREQ(s->getPreferenceValue("Knob", "k2", 0), "7");
    // Had the changed kind moved or doubled the entry, this count would be 2.
    EXPECT_EQ(s->countPreferences(), 1);
    EXPECT_EQ(velorin::test::readFile(settingstest::makerFolder() + "/" + OX_Preferences::fileNameFor(&s.info, false))
                  .find("Knob"),
              std::string::npos);

    // Indexes: the count and beyond give null, negative ones the first entry.
    ASSERT_TRUE(s->setPreference("AllViews", "Second", "x", 0, OX_PreferenceKind::Normal, &s.info, false, false));
    // New entries go to the front, so "Second", set last, has index 0 and KeyControl has moved to
    // 1.
    EXPECT_STREQ(s->getPreferenceAt(0)->name, "Second");
    EXPECT_STREQ(s->getPreferenceAt(1)->name, "KeyControl");
    EXPECT_EQ(s->getPreferenceAt(2), nullptr);
    EXPECT_STREQ(s->getPreferenceAt(-5)->name, "Second");
}

TEST(PreferencesView, LongTextsAreComparedAsTheyAreKept) {
    Store s("ViewLongNames");
    const std::string group(35, 'g');
    const std::string name(45, 'n');
    const std::string value(50, 'v');
    // If the full texts were compared with the stored 31 characters they would never match, and
    // three rounds would leave three entries instead of one.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s->setPreference(group.c_str(), name.c_str(), value.c_str(), 0, OX_PreferenceKind::Normal, &s.info,
                                     false, false));
    EXPECT_EQ(s->countPreferences(), 1);
    OX_PreferenceEntry* e = s->getPreference(group.c_str(), name.c_str(), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->group), group.substr(0, 31));
    EXPECT_EQ(std::string(e->name), name.substr(0, 31));
    EXPECT_EQ(std::string(e->value), value.substr(0, 31));
    // Asking with the already cut texts reaches the same entry as asking with the long ones.
    EXPECT_EQ(s->getPreference(group.substr(0, 31).c_str(), name.substr(0, 31).c_str(), 0), e);
}

TEST(PreferencesView, ListenersHearChangesOfExistingEntriesOnce) {
    Store s("ViewListeners");
    // The entry has to exist first, because registering takes a pointer to it; nobody can hear of
    // its creation.
    ASSERT_TRUE(s->setPreference("AllViews", "Zoom", "1", 0, OX_PreferenceKind::Normal, &s.info, false, true));
    OX_PreferenceEntry* e = s->getPreference("AllViews", "Zoom", 0);
    Listener a, b;
    s->registerListenerToPreference(e, &a);
    s->registerListenerToPreference(e, &a);  // kept once
    s->registerListenerToPreference(e, &b);
    s->unregisterListenerToPreference(e, &b);
    Listener unregistered;
    s->unregisterListenerToPreference(e, &unregistered);  // nothing changes
    // Adding b again after its removal must leave it registered once, next to a, which was
    // registered twice and kept once.
    s->registerListenerToPreference(e, &b);

    ASSERT_TRUE(s->setPreference("AllViews", "Zoom", "2", 0, OX_PreferenceKind::Normal, &s.info, false, true));
    // Comparing the whole list also proves that there was exactly one call.
    EXPECT_EQ(a.calls, std::vector<std::string>{"Zoom=2"});
    EXPECT_EQ(b.calls, std::vector<std::string>{"Zoom=2"});
    ASSERT_TRUE(s->setPreference("AllViews", "Zoom", "3", 0, OX_PreferenceKind::Normal, &s.info, false, false));
    EXPECT_EQ(a.calls.size(), 1u);  // without notify nobody is told

    // A listener that leaves while it is told does not upset the others.
    a.onCall = [&] { s->unregisterListenerToPreference(e, &a); };
    ASSERT_TRUE(s->setPreference("AllViews", "Zoom", "4", 0, OX_PreferenceKind::Normal, &s.info, false, true));
    EXPECT_EQ(a.calls.back(), "Zoom=4");
    EXPECT_EQ(b.calls.back(), "Zoom=4");
    // Only b is left.
    EXPECT_EQ(e->listeners.size(), 1u);

    velorin::test::StderrFile capture;
    s->registerListenerToPreference(nullptr, &a);
    s->unregisterListenerToPreference(e, nullptr);
    const std::string log = capture.text();
    EXPECT_NE(log.find("registerListenerToPreference: why are you passing NULLs?"), std::string::npos);
    EXPECT_NE(log.find("unregisterListenerToPreference: why are you passing NULLs?"), std::string::npos);
}

TEST(PreferencesView, ValueNamesAreCopiedFromTheDescriptor) {
    Store s("ViewValueNames");
    ASSERT_TRUE(s->setPreference("AllViews", "Mode", "b", 0, OX_PreferenceKind::Normal, &s.info, false, false));
    OX_PreferenceEntry* e = s->getPreference("AllViews", "Mode", 0);
    // -1 until a descriptor is applied.
    EXPECT_EQ(e->displayKind, -1);
    OX_String32 names[3] = {"a", "b", "c"};
    OX_PreferenceDescriptor d{};
    OX_STD::Strcpy32(d.name, "Mode");
    d.valueNames = names;
    d.valueNameCount = 3;
    s->setPreferenceUIInfo(e, &d);
    // The same three names are offered again with a count of 2. If the second set were appended
    // the entry would hold five; it holds two.
    d.valueNameCount = 2;
    s->setPreferenceUIInfo(e, &d);  // replaces the first set
    EXPECT_EQ(e->displayKind, 2);
    ASSERT_EQ(e->valueNameCount, 2);
    EXPECT_STREQ(e->valueNames[1], "b");

    velorin::test::StderrFile capture;
    s->setPreferenceUIInfo(nullptr, &d);
    // With no entry to name, the log takes the name from the descriptor.
    EXPECT_NE(capture.text().find("can't set description because preference is null: Mode"), std::string::npos);
}

TEST(PreferencesView, DefaultsGoBackIntoGuiScripts) {
    Store s("ViewDefaults");
    // Without defaults not even the banner is written.
    EXPECT_EQ(s->formatDefaults(), "");
    ASSERT_TRUE(s->setPreference("Knob", "Colour", "red", 2, OX_PreferenceKind::ScriptDefault, &s.info, false, false));
    ASSERT_TRUE(s->setPreference("Panel", "Width", "300", 0, OX_PreferenceKind::ScriptDefault, &s.info, false, false));
    // Spelled out with counts because the widths matter: the text is compared character by
    // character, tabs and blanks included.
    const std::string banner = "\n\n/" + std::string(56, '*') + "\n*" + std::string(55, ' ') + "*" +
                               "\n*\t\t\t\t\t   Default/Pref Properties" + std::string(11, ' ') + "*" + "\n*" +
                               std::string(55, ' ') + "*" + "\n" + std::string(56, '*') + "/";
    // The defaults list also has its newest entry in front, so Panel, set last, is written before
    // Knob.
    const std::string expected = banner + "\n\nDEFAULT type='Panel' property='Width' id='0' value='300'" +
                                 "\n\nDEFAULT type='Knob' property='Colour' id='2' value='red'";
    EXPECT_EQ(s->formatDefaults(), expected);

    const std::string path = velorin::test::makeTempDir("script") + "/gui.txt";
    // Binary mode keeps line ends as they are on platforms that would translate them, so the file
    // can equal formatDefaults() byte for byte.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    s->writeDefaults(f);
    // The caller opens and closes the file; closing also flushes it before it is read back.
    std::fclose(f);
    EXPECT_EQ(velorin::test::readFile(path), expected);
}

TEST(PreferencesView, OwnsTheEditorSideMidiAssignMap) {
    Store s("ViewMidiMap");
    MidiAssignMap* map = s->getMidiAssignMap();
    ASSERT_NE(map, nullptr);
    // Asking again returns the same map, so the pointer taken above shows what the file read below
    // puts in.
    EXPECT_EQ(s->getMidiAssignMap(), map);
    settingstest::StandardProvider provider;
    const std::string path = velorin::test::makeTempDir("viewmidi") + "/map.txt";
    velorin::test::writeFile(path, "1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No //x\n");
    EXPECT_TRUE(s->readMidiAssignFile(path.c_str(), &provider));
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    // The name "VCF1:Cutoff" is resolved through the provider passed to the read.
    EXPECT_EQ(map->getAssignments()[0].parameter, provider.cutoff);
}
