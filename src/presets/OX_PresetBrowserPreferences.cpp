/*
 * Ties on/off settings to the text entries of a preference store and turns a stored folder level
 * into a number. Each value takes its first state from the store or the descriptor's default, then
 * registers as a listener on the entry. Changes from the store and from set() both end in
 * update(), which drops repeats and calls the listener. The store keeps a pointer to each
 * registered value, so a value must stay at its address and unregister before it goes.
 */
#include "presets/OX_PresetBrowserPreferences.h"

#include <cstring>

#include "presets/OX_PresetListHost.h"

namespace {

// The order matters: set() uses the bool as index, and isYes compares with entry 1.
const OX_String32 kNoYes[2] = {"NO", "YES"};

// The descriptor's second number goes to the store with every write; 1
// registers the preference for all editors of the product.
constexpr int32_t kAllViews = 1;

#define OX_PRESET_BROWSER_PREFERENCE(key, byDefault) {"PresetBrowser", key, byDefault, 0, kAllViews, kNoYes, 2, 0, 0}

// Entries must follow the order of PresetBrowserPreference, which indexes them. A forgotten entry
// would still compile, leaving a descriptor with null texts at the end.
const OX_PreferenceDescriptor kDescriptors[kPresetBrowserPreferenceCount] = {
    OX_PRESET_BROWSER_PREFERENCE("ShowJunk", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("ShowEmptyFolders", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("ShowTagInspector", "YES"),
    OX_PRESET_BROWSER_PREFERENCE("ShowPresetInspector", "YES"),
    OX_PRESET_BROWSER_PREFERENCE("Always Save Into User Folder", "YES"),
    OX_PRESET_BROWSER_PREFERENCE("Generational Save", "YES"),
    OX_PRESET_BROWSER_PREFERENCE("Scan On Startup", "YES"),
    OX_PRESET_BROWSER_PREFERENCE("Profile Preset Scan", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Slow Preset Scan", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Consolidate Library", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Search History Folder", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Saved Searches Folder", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Bank Folder", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Favourites Folder", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Junk Folder", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Tags Folder", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Author Folder", "NO"),
    OX_PRESET_BROWSER_PREFERENCE("Hide Duplicate Names Folder", "YES"),
};

#undef OX_PRESET_BROWSER_PREFERENCE

// The 6 counts the real options; the array has a seventh, empty text that ends the search in
// parseFolderExpansionLevel.
const OX_PreferenceDescriptor kExpansionLevel = {
    "PresetManager", "Folder Expansion Level", "top level only", 1, kAllViews, kFolderExpansionLevels, 6, 0, 0};

bool isYes(const char* text) { return text && std::strcmp(text, kNoYes[1]) == 0; }

}  // namespace

const OX_String32 kFolderExpansionLevels[7] = {"none",       "top level only", "one down", "two down",
                                               "three down", "all levels",     ""};

const char* const kDomainFolderNames[2] = {"Local", "User"};

// The index is not checked: it must be from 0 to kPresetBrowserPreferenceCount - 1.
const OX_PreferenceDescriptor& presetBrowserDescriptor(int index) { return kDescriptors[index]; }

const OX_PreferenceDescriptor& folderExpansionLevelDescriptor() { return kExpansionLevel; }

int parseFolderExpansionLevel(const char* text) {
    if (!text) return 1;
    for (int i = 0; kFolderExpansionLevels[i][0]; ++i)
        if (std::strcmp(text, kFolderExpansionLevels[i]) == 0) return i >= 5 ? 999 : i;
    // Without this test an empty text would pass the digit loop unread and give 0, the level of
    // "none".
    if (!*text) return -1;
    long long n = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        // Stopping the sum above 4 keeps long numbers from overflowing, while the loop still
        // checks the remaining characters: "12345" gives 999, "003" gives 3 and "12x" gives -1.
        if (n <= 4) n = n * 10 + (*c - '0');  // anything above 4 is "all levels"
    }
    return n > 4 ? 999 : static_cast<int>(n);
}

// ---- PreferencesSyncedValue<bool> --------------------------------------------

PreferencesSyncedValue<bool>::PreferencesSyncedValue(OX_PresetListHost* owner, const OX_PreferenceDescriptor* d,
                                                     Listener onChange)
    : host(owner), store(owner ? owner->getPreferenceStore() : nullptr), descriptor(d), listener(std::move(onChange)) {
    // The value is set directly, not through update(), so the listener stays silent during
    // construction.
    const char* stored = store ? store->getPreferenceValue(d->group, d->name, d->id) : nullptr;
    value = isYes(stored ? stored : d->defaultValue);
    if (!store) return;
    OX_PreferenceEntry* entry = store->getPreference(d->group, d->name, d->id);
    if (!entry) {
        // Listeners hang on entries: make the entry the view manager would
        // have made from the descriptor, holding the default.
        store->setPreference(d->group, d->name, d->defaultValue, d->id, d->kind, nullptr, false, false);
        entry = store->getPreference(d->group, d->name, d->id);
    }
    if (entry) store->registerListenerToPreference(entry, this);
}

PreferencesSyncedValue<bool>::~PreferencesSyncedValue() {
    if (store) {
        // The entry is looked up again instead of being kept from the constructor, so an entry
        // that is gone by now is skipped.
        if (OX_PreferenceEntry* entry = store->getPreference(descriptor->group, descriptor->name, descriptor->id))
            store->unregisterListenerToPreference(entry, this);
    }
    listener = nullptr;
}

void PreferencesSyncedValue<bool>::preferenceChanged(const char* key, const char* text) {
    if (!isListeningTo(key)) return;
    update(isYes(text));
}

bool PreferencesSyncedValue<bool>::isListeningTo(const char* key) const {
    return key && std::strcmp(key, descriptor->name) == 0;
}

void PreferencesSyncedValue<bool>::set(bool on) {
    if (store) {
        // A store exists only if there was a host, so the host needs no test of its own here.
        const OX_ProductInfo info = host->getProcessDescription();
        store->setPreference(descriptor->group, descriptor->name, kNoYes[on ? 1 : 0], descriptor->id, descriptor->kind,
                             &info, true, true);
    }
    // The store told this value already when it was registered; otherwise
    // (no store, or a refused write) the value still follows the caller.
    update(on);
}

void PreferencesSyncedValue<bool>::update(bool now) {
    if (now == value) return;
    // Assigned before the listener runs, so a listener that calls get() sees the new value, and
    // one that sets the same value again stops at the comparison above.
    value = now;
    if (listener) listener(value);
}

// ---- PresetBrowserPreferences ----------------------------------------------------

PresetBrowserPreferences::PresetBrowserPreferences(OX_PresetListHost* host,
                                                   PreferencesSyncedValue<bool>::Listener showJunkChanged) {
    // The values are held by pointer because the store refers to their addresses.
    values.reserve(kPresetBrowserPreferenceCount);
    for (int i = 0; i < kPresetBrowserPreferenceCount; ++i)
        values.push_back(std::make_unique<PreferencesSyncedValue<bool>>(
            host, &kDescriptors[i], i == kShowJunk ? showJunkChanged : PreferencesSyncedValue<bool>::Listener{}));
}

PresetBrowserPreferences::~PresetBrowserPreferences() {
    while (!values.empty()) values.pop_back();
}
