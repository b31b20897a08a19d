#pragma once
// OX_PreferencesView: the editor side's settings of one product, shared by
// every editor of that product in the process (32 stores at most, keyed by
// the sub-product name). Two lists of OX_PreferenceEntry: the preferences
// (kinds 0, 1 and 3), which the preference file holds, and the defaults
// (kind 2 and any other kind) taken from a GUI script's "DEFAULT" lines,
// which go back into a saved GUI script. New entries go to the front of their
// list; entries are never removed while the store lives. The store also owns
// the editor side's MIDI-learn map.
//
// Texts are kept in 32-byte fields: group, name and value are cut to 31
// characters before they are compared or stored, so a long name always finds
// its own entry. A setting whose texts would not read back from the file as
// they are (a quote, a colon in a group or name, "//", "/*", "=", a tab or a
// line break, a group or name ending in a backslash) is refused with a log
// line and changes nothing.
//
// Threads: getInstance and destroy on any thread (one mutex); everything else
// on the main thread. Files are written under the preference file lock.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "ObjectLibrary/OX_Preferences.h"
#include "OrvexFrame/object/OX_Object.h"

class MidiAssignMap;
class OX_IParameterProvider;
class OX_View_IPreferenceListener;

// How the editor and the preset lists describe a setting to the store.
struct OX_PreferenceDescriptor {
    OX_String32 group;
    OX_String32 name;
    OX_String32 defaultValue;
    int32_t id;
    int32_t kind;
    const OX_String32* valueNames;
    int32_t valueNameCount;
    // For a control's records: the section it lives in (0 the control's
    // name, 1 its type name, 4 "All").
    int32_t scope;
    int32_t menuFlag;
};

class OX_PreferencesView : public OX_Object {
public:
    static constexpr int32_t kMaxInstances = 32;
    static constexpr int32_t kAuthorBytes = 128;

    // The store of `name` (compared as cut to 31 characters), created when
    // missing; null (logged) when 32 stores exist. [any thread]
    static OX_PreferencesView* getInstance(const char* name);
    // Removes the store from the table and deletes it. [any thread]
    static void destroy(OX_PreferencesView* store);

    // The author written into the preference file. setAuthor copies at most
    // 126 characters and refuses (logged) a text that would not read back.
    static char authorText[kAuthorBytes];
    static bool setAuthor(const char* author);

    ~OX_PreferencesView() override;
    // Message 192 logs "got the message! Host= %s".
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getName() override { return "Preferences"; }

    // Sets or creates the entry (id, group, name). With `save` (and no load
    // on this thread) the preference file is written; with `notify` the
    // listeners of an existing entry are told. False when refused.
    bool setPreference(const char* group, const char* name, const char* value, int32_t id, int32_t kind,
                       const OX_ProductInfo* info, bool save, bool notify);
    OX_PreferenceEntry* getPreference(const char* group, const char* name, int32_t id);
    const char* getPreferenceValue(const char* group, const char* name, int32_t id);

    void registerListenerToPreference(OX_PreferenceEntry* entry, OX_View_IPreferenceListener* listener);
    void unregisterListenerToPreference(OX_PreferenceEntry* entry, OX_View_IPreferenceListener* listener);
    // Attaches the descriptor's value names to the entry.
    void setPreferenceUIInfo(OX_PreferenceEntry* entry, const OX_PreferenceDescriptor* descriptor);

    int32_t countPreferences() const;
    // The index-th entry of the preferences list (0 and negative: the
    // first); null from countPreferences() on.
    OX_PreferenceEntry* getPreferenceAt(int32_t index) const;

    // Writes the preference file (whatever the loading flag says).
    bool savePreferences(const OX_ProductInfo* info, const char* author);
    // Appends the defaults list to a GUI script being saved: a banner and one
    // "DEFAULT" statement per entry. Nothing for an empty list.
    void writeDefaults(std::FILE* file);
    std::string formatDefaults();

    // The editor side's MIDI-learn map, created on first use.
    MidiAssignMap* getMidiAssignMap();
    bool readMidiAssignFile(const char* path, OX_IParameterProvider* provider);

    const char* getStoreName() const { return name; }
    OX_PreferenceEntry* getFirstPreference() const { return preferences; }
    OX_PreferenceEntry* getFirstDefault() const { return defaults; }

private:
    explicit OX_PreferencesView(const char* storeName);
    OX_PreferenceEntry* findEntry(const char* group, const char* name, int32_t id);

    OX_String32 name = {};
    std::unique_ptr<MidiAssignMap> midiAssignMap;
    OX_PreferenceEntry* preferences = nullptr;
    OX_PreferenceEntry* defaults = nullptr;
    int32_t serial = 0;  // tells stores apart in the log
};
