#pragma once
// The preset browser's on/off preferences, each kept in step with the
// editor's preference store, and the stored folder expansion level.
//
// A synced value reads its preference once (the descriptor's default when
// nothing is stored), then follows every change the store announces; its
// change listener runs only when the value really changes. Values compare
// the stored text exactly: "YES" is true, anything else ("yes" too) false.
//
// Threads: the editor's main thread (the store tells its listeners there).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ObjectLibrary/OX_PreferencesView.h"
#include "ObjectLibrary/OX_View_IPreferenceListener.h"

class OX_PresetListHost;

template <class T>
class PreferencesSyncedValue;

template <>
class PreferencesSyncedValue<bool> : public OX_View_IPreferenceListener {
public:
    using Listener = std::function<void(const bool&)>;

    // Registers with the store's entry of the descriptor (creating the entry
    // with the default text when the store has none yet). The listener is
    // not called here.
    PreferencesSyncedValue(OX_PresetListHost* host, const OX_PreferenceDescriptor* descriptor,
                           Listener listener = {});
    PreferencesSyncedValue(const PreferencesSyncedValue&) = delete;
    PreferencesSyncedValue& operator=(const PreferencesSyncedValue&) = delete;
    // Unregisters from the store and drops the listener.
    ~PreferencesSyncedValue() override;

    // Only the key is compared (not the group).
    void preferenceChanged(const char* key, const char* text) override;
    bool isListeningTo(const char* key) const;

    bool get() const { return value; }
    // Stores "YES" or "NO" (the preference file is saved and the store's
    // listeners are told, this value among them).
    void set(bool on);
    const OX_PreferenceDescriptor* getDescriptor() const { return descriptor; }

private:
    void update(bool now);

    OX_PresetListHost* host;
    OX_PreferencesView* store;
    const OX_PreferenceDescriptor* descriptor;
    bool value = false;
    Listener listener;
};

// The eighteen preferences of the group "PresetBrowser", in record order.
enum PresetBrowserPreference : int {
    kShowJunk = 0,
    kShowEmptyFolders,
    kShowTagInspector,
    kShowPresetInspector,
    kAlwaysSaveIntoUserFolder,
    kGenerationalSave,
    kScanOnStartup,
    kProfilePresetScan,
    kSlowPresetScan,
    kConsolidateLibrary,
    kHideSearchHistoryFolder,
    kHideSavedSearchesFolder,
    kHideBankFolder,
    kHideFavouritesFolder,
    kHideJunkFolder,
    kHideTagsFolder,
    kHideAuthorFolder,
    kHideDuplicateNamesFolder,
    kPresetBrowserPreferenceCount
};

// The descriptor of preference `index` (group "PresetBrowser", id 0, options
// "NO" and "YES").
const OX_PreferenceDescriptor& presetBrowserDescriptor(int index);

// The record a preset list keeps: one synced value per preference.
class PresetBrowserPreferences {
public:
    // `showJunkChanged` becomes the listener of "ShowJunk".
    PresetBrowserPreferences(OX_PresetListHost* host, PreferencesSyncedValue<bool>::Listener showJunkChanged);
    // Releases the values from the last to the first.
    ~PresetBrowserPreferences();

    PreferencesSyncedValue<bool>& operator[](int index) { return *values[static_cast<size_t>(index)]; }
    bool get(int index) const { return values[static_cast<size_t>(index)]->get(); }

private:
    std::vector<std::unique_ptr<PreferencesSyncedValue<bool>>> values;
};

// "PresetManager"/"Folder Expansion Level" (id 1), stored as an option text.
const OX_PreferenceDescriptor& folderExpansionLevelDescriptor();
// The option texts, ending with an empty text.
extern const OX_String32 kFolderExpansionLevels[7];

// The level of a stored text: none stored 1; "none" 0 ... "three down" 4,
// "all levels" 999; another text that is a whole decimal number gives that
// number (999 when it is above 4); any other text -1.
int parseFolderExpansionLevel(const char* text);

// The two preset roots of the main list, in order.
extern const char* const kDomainFolderNames[2];
