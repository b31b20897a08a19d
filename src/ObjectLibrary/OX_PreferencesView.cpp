/*
 * Keeps one settings store per product name in a fixed table guarded by one mutex, and each store
 * holds two linked lists of entries, one written to the preference file and one written into GUI
 * scripts. A change goes through setPreference, which cuts the texts, looks the entry up in both
 * lists, tests that the texts would read back, updates or creates the entry, then saves and
 * finally tells the listeners. The author text is shared by all stores and cleared whenever one is
 * created, so setAuthor has to come after getInstance.
 */
#include "ObjectLibrary/OX_PreferencesView.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_View_IPreferenceListener.h"
#include "OrvexFrame/std/OX_Memory.h"

char OX_PreferencesView::authorText[OX_PreferencesView::kAuthorBytes] = {};

namespace {

// A function-local static is built on first use, so the lock is ready even when a store is
// requested during the static initialisation of another source file.
std::mutex& preferencesViewsMutex() {
    static std::mutex mutex;
    return mutex;
}
// A null slot is free. The table and the count change only under the mutex.
OX_PreferencesView* gInstances[OX_PreferencesView::kMaxInstances] = {};
int32_t gPreferencesViewCount = 0;
// Serials are not reused, unlike slots: after create, create, destroy, create the count is 2 but
// the newest serial is 3.
std::atomic<int32_t> gPreferencesViewSerial{0};

// The text a 32-byte field keeps of `text`.
struct Cut {
    // Null becomes the empty text, so a null group or name finds an entry stored with an empty
    // one.
    explicit Cut(const char* text) { OX_STD::Strcpy32(value, text ? text : ""); }
    OX_String32 value;
};

// Decides which list a new entry joins and which read-back test its texts must pass; a kind not
// named here belongs to the defaults.
bool goesToPreferenceFile(int32_t kind) {
    return kind == OX_PreferenceKind::Normal || kind == OX_PreferenceKind::AllViews ||
           kind == OX_PreferenceKind::Audio;
}

void releaseList(OX_PreferenceEntry* entry) {
    while (entry) {
        // The link is read before the delete, because it lives inside the entry being deleted.
        OX_PreferenceEntry* next = entry->next;
        delete entry;
        entry = next;
    }
}

}  // namespace

OX_PreferencesView* OX_PreferencesView::getInstance(const char* storeName) {
    // Cut before comparing, since stored names are cut too: two names that share their first 31
    // characters get the same store.
    const Cut key(storeName);
    std::lock_guard<std::mutex> lock(preferencesViewsMutex());
    for (OX_PreferencesView* store : gInstances) {
        if (store && std::strcmp(store->name, key.value) == 0) {
            OX_STD::print("found existing OX_PreferencesView");
            return store;
        }
    }
    for (OX_PreferencesView*& slot : gInstances) {
        if (slot) continue;
        slot = new OX_PreferencesView(key.value);
        ++gPreferencesViewCount;
        OX_STD::print("new instance of OX_PreferencesView created for %s # %d, %d", slot->name, gPreferencesViewCount,
                      slot->serial);
        std::memset(authorText, 0, sizeof authorText);
        return slot;
    }
    OX_STD::print("ERROR more than %d %s OX_PreferencesView instances!", kMaxInstances, key.value);
    return nullptr;
}

void OX_PreferencesView::destroy(OX_PreferencesView* store) {
    if (!store) return;
    // Held through the delete as well, and the mutex is not recursive, so nothing run by setHost
    // or the destructor may call getInstance or destroy.
    std::lock_guard<std::mutex> lock(preferencesViewsMutex());
    for (OX_PreferencesView*& slot : gInstances) {
        if (slot != store) continue;
        OX_STD::print("OX_PreferencesView::destroy instance destroyed");
        if (store->getHost()) store->setHost(nullptr);
        delete store;
        slot = nullptr;
        --gPreferencesViewCount;
        OX_STD::print("OX_PreferencesView::~OX_PreferencesView(), instanceCount after destruction: %d",
                      gPreferencesViewCount);
        return;
    }
}

bool OX_PreferencesView::setAuthor(const char* author) {
    char cut[kAuthorBytes] = {};
    if (author) std::memcpy(cut, author, strnlen(author, OX_Preferences::kMaxAuthorChars));
    // Tested on the cut copy before anything is stored, so a refusal leaves the previous author in
    // place.
    if (!OX_Preferences::authorRoundTrips(cut)) {
        OX_STD::print("ERROR: author text refused, it would not read back from the preference file: '%s'", cut);
        return false;
    }
    std::memcpy(authorText, cut, sizeof authorText);
    return true;
}

OX_PreferencesView::OX_PreferencesView(const char* storeName) : serial(gPreferencesViewSerial.fetch_add(1) + 1) {
    OX_STD::Strcpy32(name, storeName);
}

// Entry pointers handed out by getPreference and the map from getMidiAssignMap end with the store.
OX_PreferencesView::~OX_PreferencesView() {
    midiAssignMap.reset();
    releaseList(defaults);
    releaseList(preferences);
    defaults = preferences = nullptr;
    OX_STD::print("OX_PreferencesView::~OX_PreferencesView(), all preference entries in this instance deleted");
}

intptr_t OX_PreferencesView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == 192) {
        OX_STD::print("got the message! Host= %s", host ? host->getName() : "");
        return 0;
    }
    return OX_Object::receive(sender, message, argument, data);
}

// The key is id, group and name; kind is not part of it. The preferences are searched first, then
// the defaults, even when the log line about missing preferences has been printed.
OX_PreferenceEntry* OX_PreferencesView::findEntry(const char* group, const char* entryName, int32_t id) {
    if (!preferences) OX_STD::print("OX_PreferencesView::getSetupPreferences: NO PREFS LOADED");
    const Cut g(group);
    const Cut n(entryName);
    for (OX_PreferenceEntry* list : {preferences, defaults})
        for (OX_PreferenceEntry* e = list; e; e = e->next)
            if (e->id == id && std::strcmp(e->group, g.value) == 0 && std::strcmp(e->name, n.value) == 0) return e;
    return nullptr;
}

OX_PreferenceEntry* OX_PreferencesView::getPreference(const char* group, const char* entryName, int32_t id) {
    return findEntry(group, entryName, id);
}

const char* OX_PreferencesView::getPreferenceValue(const char* group, const char* entryName, int32_t id) {
    OX_PreferenceEntry* e = findEntry(group, entryName, id);
    return e ? e->value : nullptr;
}

bool OX_PreferencesView::setPreference(const char* group, const char* entryName, const char* value, int32_t id,
                                       int32_t kind, const OX_ProductInfo* info, bool save, bool notify) {
    const Cut g(group);
    const Cut n(entryName);
    const Cut v(value);
    // An existing entry keeps its kind and the argument is ignored: setting a kind 2 entry with
    // kind 0 leaves it among the defaults, tested as script words.
    OX_PreferenceEntry* entry = findEntry(g.value, n.value, id);
    // An entry keeps its list; only entries of the preference list reach the
    // file, the others go back into GUI scripts as quoted words.
    const bool fileEntry = goesToPreferenceFile(entry ? entry->kind : kind);
    const bool safe = fileEntry ? OX_Preferences::preferenceRoundTrips(id, g.value, n.value, v.value)
                                : OX_Preferences::scriptWordRoundTrips(g.value) &&
                                      OX_Preferences::scriptWordRoundTrips(n.value) &&
                                      OX_Preferences::scriptWordRoundTrips(v.value);
    if (!safe) {
        OX_STD::print("ERROR: preference %s:%s = '%s' refused, it would not read back as it is", g.value, n.value,
                      v.value);
        return false;
    }
    if (entry) {
        std::memcpy(entry->value, v.value, sizeof entry->value);
    } else {
        entry = new OX_PreferenceEntry;
        std::memcpy(entry->group, g.value, sizeof entry->group);
        std::memcpy(entry->name, n.value, sizeof entry->name);
        std::memcpy(entry->value, v.value, sizeof entry->value);
        entry->id = id;
        entry->kind = kind;
        OX_PreferenceEntry*& list = goesToPreferenceFile(kind) ? preferences : defaults;
        entry->next = list;
        list = entry;
        notify = false;  // a new entry has no listeners
    }
    // While this thread is loading, the store is only filled, so the file is not rewritten in the
    // middle of being read. The result of the write does not affect the return value, which only
    // says that the setting was accepted.
    if (save && !OX_Preferences::isLoadingOnThisThread()) savePreferences(info, authorText);
    if (notify) {
        // A listener may register or unregister while it is told.
        const std::vector<OX_View_IPreferenceListener*> listeners = entry->listeners;
        // Listeners are told even when the new value equals the old one, and they receive the
        // entry's own text, already cut.
        for (OX_View_IPreferenceListener* listener : listeners) listener->preferenceChanged(entry->name, entry->value);
    }
    return true;
}

void OX_PreferencesView::registerListenerToPreference(OX_PreferenceEntry* entry, OX_View_IPreferenceListener* listener) {
    if (!entry || !listener) {
        OX_STD::print("OX_PreferencesView::registerListenerToPreference: why are you passing NULLs?");
        return;
    }
    if (std::find(entry->listeners.begin(), entry->listeners.end(), listener) == entry->listeners.end())
        entry->listeners.push_back(listener);
}

void OX_PreferencesView::unregisterListenerToPreference(OX_PreferenceEntry* entry,
                                                        OX_View_IPreferenceListener* listener) {
    if (!entry || !listener) {
        OX_STD::print("OX_PreferencesView::unregisterListenerToPreference: why are you passing NULLs?");
        return;
    }
    const auto it = std::find(entry->listeners.begin(), entry->listeners.end(), listener);
    // Registering refuses duplicates, so removing one match is enough.
    if (it != entry->listeners.end()) entry->listeners.erase(it);
}

void OX_PreferencesView::setPreferenceUIInfo(OX_PreferenceEntry* entry, const OX_PreferenceDescriptor* descriptor) {
    if (!entry) {
        if (descriptor)
            OX_STD::print("OX_PreferencesView::setPreferenceUIInf: can't set description because preference is null: %s",
                          descriptor->name);
        else
            OX_STD::print("OX_PreferencesView::setPreferenceUIInf: can't set description because preference is null");
        return;
    }
    if (!descriptor) return;
    // A null array or a count of zero or less means no names, and the entry then loses the ones it
    // had.
    const int32_t count = descriptor->valueNames && descriptor->valueNameCount > 0 ? descriptor->valueNameCount : 0;
    if (entry->valueNames) OX_DEALLOCATE(entry->valueNames);
    entry->valueNames = nullptr;
    entry->valueNameCount = 0;
    if (count > 0) {
        entry->valueNames = OX_ALLOCATE_ARRAY(OX_String32, count);
        // Pointer and count were cleared above, so a failed allocation leaves the entry
        // consistently without names.
        if (!entry->valueNames) return;
        for (int32_t i = 0; i < count; ++i) OX_STD::Strcpy32(entry->valueNames[i], descriptor->valueNames[i]);
        entry->valueNameCount = count;
    }
    entry->displayKind = 2;
}

int32_t OX_PreferencesView::countPreferences() const {
    int32_t count = 0;
    for (const OX_PreferenceEntry* e = preferences; e; e = e->next) ++count;
    return count;
}

// With three entries, index 2 takes two steps and index 3 gives null. New entries go to the front,
// so creating one moves every existing entry up by one index.
OX_PreferenceEntry* OX_PreferencesView::getPreferenceAt(int32_t index) const {
    if (index >= countPreferences()) return nullptr;
    OX_PreferenceEntry* e = preferences;
    for (int32_t i = 0; i < index && e; ++i) e = e->next;
    return e;
}

bool OX_PreferencesView::savePreferences(const OX_ProductInfo* info, const char* author) {
    if (!info) {
        OX_STD::print("Can't store UI Preferences");
        return false;
    }
    // Only the preferences list is handed over; defaults never reach this file.
    return OX_Preferences::writePreferences(OX_Preferences::fileNameFor(info, false).c_str(), preferences, info,
                                            author);
}

// The banner opens with a slash and 56 stars and closes with 56 stars and a slash, which makes it
// a block comment. Entries follow newest first, the order of the list.
std::string OX_PreferencesView::formatDefaults() {
    std::string text;
    if (!defaults) return text;
    text += "\n\n/" + std::string(56, '*');
    const std::string blankLine = "\n*" + std::string(55, ' ') + "*";
    text += blankLine;
    text += "\n*\t\t\t\t\t   Default/Pref Properties" + std::string(11, ' ') + "*";
    text += blankLine;
    text += "\n" + std::string(56, '*') + "/";
    int32_t count = 0;
    char line[512];
    for (const OX_PreferenceEntry* e = defaults; e; e = e->next) {
        // The line always fits: 44 fixed characters, three texts of at most 31 and an id of at
        // most 11 make 148, well below 512, so the result can serve as the length to append.
        const int32_t n = OX_STD::snprintf(line, sizeof line, "\n\nDEFAULT type='%s' property='%s' id='%d' value='%s'",
                                           e->group, e->name, e->id, e->value);
        text.append(line, static_cast<size_t>(n));
        ++count;
    }
    OX_STD::print("%d preferences written", count);
    return text;
}

// The file stays open and belongs to the caller; a short write is only logged.
void OX_PreferencesView::writeDefaults(std::FILE* file) {
    if (!file) return;
    const std::string text = formatDefaults();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
        OX_STD::print("ERROR: OX_PreferencesView::writeDefaults could not write every byte");
}

MidiAssignMap* OX_PreferencesView::getMidiAssignMap() {
    if (!midiAssignMap) midiAssignMap = std::make_unique<MidiAssignMap>();
    return midiAssignMap.get();
}

bool OX_PreferencesView::readMidiAssignFile(const char* path, OX_IParameterProvider* provider) {
    // Checked first, so a null path does not create the map.
    if (!path) return false;
    // Reads into the store's existing map object, so pointers obtained earlier from
    // getMidiAssignMap stay valid.
    return MidiAssignMap::readFile(path, getMidiAssignMap(), provider);
}
