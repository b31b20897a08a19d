#pragma once
// The engine's audio preferences: settings whose value is one of a fixed list
// of named choices (AudioPrefEnum and its subclasses), the per-product object
// OX_PreferencesAudio that holds the current choice of each and is shared by
// every engine of the product in the process (32 products at most), the
// storage adapter AudioPreferenceExtractor through which the preference file
// ("AudioPrefs" group) fills it, the text forms of the preference messages,
// and the engine side of the editor's MIDI-learn edits.
//
// Threads: getInstance and destroy on any thread (one mutex). The current
// choices are atomic pointers, so a value text asked for on a host thread may
// read them while the main thread changes one. The MIDI-learn map is changed
// only under its mutex; receiveCom runs on the thread that delivers "iCom"
// messages.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/SmartEnum.h"
#include "OrvexFrame/object/OX_Object.h"

class MidiAssignMap;
class OX_IParameterProvider;
class OX_InterComObject;

// One choice of an audio preference; every choice answers for its preference.
class AudioPrefEnum : public SmartEnum {
public:
    AudioPrefEnum(const char* choiceName, int32_t choiceValue) : SmartEnum(choiceName), value(choiceValue) {}

    // The choice of this preference named `name`, or null.
    virtual AudioPrefEnum* find(const char* choiceName) { return static_cast<AudioPrefEnum*>(findByName(choiceName)); }
    // Adds the preference's choices in their order.
    virtual void populate() = 0;
    // The preference's key ("SmoothMidiCtrls", ...).
    virtual std::string getKey() const = 0;
    // The engine's preference number, or -1 when the engine has none.
    virtual int32_t getCode() const { return -1; }

    void registerMembers() override { populate(); }

    int32_t value;
};

// Declares one preference class; `first()` is its first choice, through
// which all its choices can be found.
#define OX_AUDIO_PREFERENCE_CLASS(Class)                      \
    class Class : public AudioPrefEnum {                      \
    public:                                                   \
        using AudioPrefEnum::AudioPrefEnum;                   \
        void populate() override;                             \
        std::string getKey() const override;                  \
        int32_t getCode() const override;                     \
        static AudioPrefEnum* first();                        \
    }

OX_AUDIO_PREFERENCE_CLASS(MidiControlSmoothing);
OX_AUDIO_PREFERENCE_CLASS(BaseLatency);
OX_AUDIO_PREFERENCE_CLASS(ControlADefaultCC);
OX_AUDIO_PREFERENCE_CLASS(ControlBDefaultCC);
OX_AUDIO_PREFERENCE_CLASS(RT_LatencyCompensation);
OX_AUDIO_PREFERENCE_CLASS(PrefixParameterWithModuleName);
OX_AUDIO_PREFERENCE_CLASS(ShortModuleName);
OX_AUDIO_PREFERENCE_CLASS(ShowAlternativeParameterValueStrings);
OX_AUDIO_PREFERENCE_CLASS(OutputClipperThreshold);
OX_AUDIO_PREFERENCE_CLASS(OutputClipperAlgorithm);
OX_AUDIO_PREFERENCE_CLASS(XY_AutoSetup);
OX_AUDIO_PREFERENCE_CLASS(NKS_AutoMap);
OX_AUDIO_PREFERENCE_CLASS(NKS_ColourFit);
OX_AUDIO_PREFERENCE_CLASS(AutoTag_Features);
OX_AUDIO_PREFERENCE_CLASS(Sequencer_AutoRootNote);
OX_AUDIO_PREFERENCE_CLASS(HQ_On_By_Default);
OX_AUDIO_PREFERENCE_CLASS(Sleepy_On_By_Default);
OX_AUDIO_PREFERENCE_CLASS(Multicore_NumberOfThreads);

#undef OX_AUDIO_PREFERENCE_CLASS

// The current choice of each preference a product has, in list order.
class AudioPrefList {
public:
    static constexpr int32_t kCapacity = 16;

    int32_t size() const { return count; }
    AudioPrefEnum* get(int32_t i) const {
        return i >= 0 && i < count ? items[i].load(std::memory_order_acquire) : nullptr;
    }
    void set(int32_t i, AudioPrefEnum* choice) {
        if (i >= 0 && i < count) items[i].store(choice, std::memory_order_release);
    }
    void append(AudioPrefEnum* choice) {
        if (count < kCapacity) items[count++].store(choice, std::memory_order_release);
    }

private:
    std::atomic<AudioPrefEnum*> items[kCapacity] = {};
    int32_t count = 0;
};

// Takes the "AudioPrefs" settings of a preference file into a list.
class AudioPreferenceExtractor : public OX_IPreferencesStorage {
public:
    explicit AudioPreferenceExtractor(AudioPrefList* preferenceList) : list(preferenceList) {}
    // Kind 3 only; group, id and save are ignored. Unknown keys and choices
    // are logged as warnings and change nothing.
    void setPreference(const char* group, const char* name, const char* value, int32_t id, int32_t kind,
                       bool save) override;
    const char* getPreferenceValue(const char*, const char*, int32_t) override { return nullptr; }
    void setAuthor(const char*) override {}

private:
    AudioPrefList* list;
};

class OX_PreferencesAudio : public OX_Object {
public:
    static constexpr int32_t kMaxInstances = 32;

    // The object of the record's sub-product (compared as cut to 31
    // characters), created when missing with the product's preferences:
    // "Control A/B Default" when `offerControlDefaults`, "RT Latency
    // Compensation" unless `omitLatencyCompensation`. Null (logged) when 32
    // exist. [any thread]
    static OX_PreferencesAudio* getInstance(const OX_ProductInfo* info, bool offerControlDefaults = true,
                                            bool omitLatencyCompensation = true);
    // Removes the object from the table and deletes it. [any thread]
    static void destroy(OX_PreferencesAudio* object);
    // The choices of the two control-default preferences ("none", then one
    // per MIDI controller name), built once per process.
    static const std::vector<AudioPrefEnum*>& controlDefaultChoices(bool controlB);

    ~OX_PreferencesAudio() override;
    // Message 192 logs "got the message! Host= %s".
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getName() override { return "Preferences"; }

    AudioPrefList& getPreferenceList() { return preferences; }
    // The current choice of the preference with that key, or null.
    AudioPrefEnum* findPreference(const char* key);
    // Makes the choice named `choiceName` current; returns it, or null (an
    // unknown choice is logged, an unknown key is not).
    AudioPrefEnum* setPreference(const char* key, const char* choiceName);
    // Writes "<key>:<choice>" into `buffer` (cut to `capacity`); false for an
    // unknown key (the buffer is left alone).
    bool getPreferenceState(const char* key, char* buffer, size_t capacity);

    // Split "<key>:<value>" at the first colon into the two buffers (each cut
    // to its capacity); false, logged, without a colon.
    static bool decodeIntercomMessage(const char* text, char* key, size_t keyCapacity, char* value,
                                      size_t valueCapacity);
    static bool decodeAudioPreferenceStateIntercomMessage(const char* text, char* key, size_t keyCapacity, char* value,
                                                          size_t valueCapacity);

    // The engine side's MIDI-learn map, created on first use.
    MidiAssignMap* getMidiAssignMap();
    // The map when it exists, else null.
    MidiAssignMap* existingMidiAssignMap() const { return midiAssignMap.get(); }
    bool readMidiAssignFile(const char* path, OX_IParameterProvider* provider);
    // The editor's MIDI-learn edits: "ADD_MIDI_ASSIGN",
    // "SINGLE_MIDI_ASSIGN_CHANGED" and "SINGLE_MIDI_ASSIGN_DELETED". Each
    // accepted edit writes the MIDI-learn file and announces the map.
    void receiveCom(const char* subject, const char* payload, OX_InterComObject* channel,
                    OX_IParameterProvider* provider);
    // Sends "MIDI_ASSIGN_MAP_CHANGED" with the revision to "Preferences",
    // "MidiLearnPane" and "MidiAssignMenu", then object message 192.
    void sendUpdateMessage(OX_InterComObject* channel);

    const char* getProduct() const { return product; }
    const char* getMaker() const { return maker; }
    const char* getSubProduct() const { return subProduct; }

private:
    OX_PreferencesAudio(const OX_ProductInfo* info, bool offerControlDefaults, bool omitLatencyCompensation);
    // Writes the MIDI-learn file and announces the map; `failure` is the log
    // line when no file path can be had.
    void writeAndAnnounce(OX_InterComObject* channel, OX_IParameterProvider* provider, const char* failure);

    OX_String32 product = {};
    OX_String32 maker = {};
    OX_String32 subProduct = {};
    std::unique_ptr<MidiAssignMap> midiAssignMap;
    AudioPrefList preferences;
    int32_t serial = 0;  // tells objects apart in the log
};
