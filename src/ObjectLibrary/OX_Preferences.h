#pragma once
// The text preference file of a product: "com.<maker>.<subProduct>.Preferences.txt"
// in the maker's per-user support folder (the older ".UIprefs.txt" name is
// read as a fallback, never written). One statement per line:
//
//     V_PROPERTY name='Author' id='0' value='<author>'
//     V_PROPERTY name='Preference' id='<id>' value='<group>:<name>:<value>'
//
// read with the GUI-script statement rules (OX_ScriptLine.h). The value of a
// "Preference" line splits at the colons not preceded by a backslash into
// exactly three fields (no unescaping). The group "AudioPrefs" marks engine
// preferences (kind 3); every other group reads as kind 0.
//
// File revisions:
//   1  author line, then one preference line per entry, newest first.
//
// Every line the writer produces reads back as the texts it was given: texts
// that would read back differently are refused when a store takes them (see
// preferenceRoundTrips) and skipped by the writer with a log line.
//
// Threads: every read and write of a preference file in the process holds
// prefsMutex(), which is not recursive. A storage called while a file is read
// must not write one on the same thread: isLoadingOnThisThread() tells.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_IPreferencesStorage.h"
#include "OrvexFrame/files/OX_ProductInfo.h"

class OX_View_IPreferenceListener;

// Where a store keeps a setting (an int that travels with it).
namespace OX_PreferenceKind {
enum : int32_t {
    Normal = 0,         // an ordinary preference
    AllViews = 1,       // an ordinary preference registered for all editors
    ScriptDefault = 2,  // a GUI script "DEFAULT"; never written to the preference file
    Audio = 3,          // an engine preference, group "AudioPrefs"
};
}

// One stored setting of a view preference store; owned by the list it is in.
// Group, name and value hold at most 31 characters each.
struct OX_PreferenceEntry {
    OX_String32 group = {};
    OX_String32 name = {};
    OX_String32 value = {};
    int32_t id = 0;
    int32_t kind = 0;
    OX_PreferenceEntry* next = nullptr;
    int32_t displayKind = -1;   // 2 once value names are attached
    int32_t valueNameCount = 0;
    char* menuTitle = nullptr;  // owned 32-byte text, or null
    std::vector<OX_View_IPreferenceListener*> listeners;  // not owned
    OX_String32* valueNames = nullptr;  // owned (tagged allocation), valueNameCount names

    OX_PreferenceEntry() = default;
    OX_PreferenceEntry(const OX_PreferenceEntry&) = delete;
    OX_PreferenceEntry& operator=(const OX_PreferenceEntry&) = delete;
    ~OX_PreferenceEntry();
};

namespace OX_Preferences {

constexpr const char* kFileNameFormat = "com.%s.%s.Preferences.txt";
constexpr const char* kOldFileNameFormat = "com.%s.%s.UIprefs.txt";
constexpr const char* kAudioGroup = "AudioPrefs";
constexpr int32_t kMaxLineChars = 255;    // a line's characters that count when reading
constexpr int32_t kMaxValueChars = 254;   // a "Preference" value's characters that count
constexpr int32_t kMaxAuthorChars = 126;
constexpr int32_t kFileNameBytes = 512;
// Larger files are refused unread.
constexpr uint64_t kMaxFileBytes = 16u * 1024u * 1024u;

// The one lock of every preference file read and write in the process.
std::mutex& prefsMutex();

// Set while a preference file is being read, in any thread.
bool isLoading();
// Set while the calling thread reads a preference file.
bool isLoadingOnThisThread();

// The file name of a product ("com.<maker>.<subProduct>.Preferences.txt"),
// or of the older file with `older` set.
std::string fileNameFor(const OX_ProductInfo* info, bool older);

// Reads the product's preference file into the storage; the older file is
// read only when the current one is missing, unreadable or empty.
void loadPreferences(const OX_ProductInfo* info, OX_IPreferencesStorage* storage);

// Reads one file of the maker's support folder; true when it was read whole.
// The caller holds prefsMutex() (loadPreferences does).
bool readPreferencesFile(const char* fileName, const OX_ProductInfo* info, OX_IPreferencesStorage* storage);

// Interprets the statements of one line; `length` bounds the text (a NUL
// before it ends it too).
void setPreferencesFromText(const char* line, int32_t length, OX_IPreferencesStorage* storage);

// Splits a "Preference" value and delivers it (save false); false when
// refused ("Detected strange number of strings ...").
bool parsePreferenceValue(int32_t id, const char* value, OX_IPreferencesStorage* storage);

// Writes the file: the author line, then one line per entry of the chain.
// Entries whose line would read back differently are skipped with a log
// line. False when the folder or the file cannot be written; the old file
// then stays as it was.
bool writePreferences(const char* fileName, const OX_PreferenceEntry* first, const OX_ProductInfo* info,
                      const char* author);

// The text the writer produces for these settings (author line first).
std::string formatPreferences(const OX_PreferenceEntry* first, const char* author);

// Whether a preference line with these texts reads back as exactly them.
bool preferenceRoundTrips(int32_t id, const char* group, const char* name, const char* value);
// Whether the author line reads back as this author (at most 126 characters).
bool authorRoundTrips(const char* author);
// Whether a GUI-script quoted word reads back as this text.
bool scriptWordRoundTrips(const char* text);

}  // namespace OX_Preferences
