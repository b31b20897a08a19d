#pragma once
// OX_ParameterCoreHost: what the parameter core asks of the engine that owns
// it beyond the services every module has (OX_EngineServices): the host's
// identity for its core parameters, the engine values its meters point at,
// the engine preferences it reads and the MIDI-learn commands its "MidiC"
// parameter gives. The engine manager implements it; the core reaches it
// through OX_EngineServices::getParameterCoreHost.
#include <cstdint>

// Engine values that core parameters of the parameter core point at.
struct OX_EngineDisplayValues {
    float midiActivity;  // 1.0 whenever an event is accepted; decays per block
    float channelMeter;
    float inputVU;
    float inputPeak;
    float outputVU;
    float outputPeak;
    char moduleDisplayGroups[512];
    int32_t editorWidth;
    int32_t editorHeight;
};

class OX_ParameterCoreHost {
public:
    static constexpr int32_t kHostNameBytes = 128;

    // The host's name and the plug-in interface it loaded the engine through
    // (at most kHostNameBytes - 1 characters each). [any thread]
    virtual const char* getHostName() const = 0;
    virtual const char* getPluginAPI() const = 0;
    // The engine values the core's meter and display parameters point at.
    // [any thread]
    virtual OX_EngineDisplayValues& getDisplayValues() = 0;
    // Asks the editor to redraw. [any thread]
    virtual void requestRedraw() = 0;
    // The value stored for an engine preference number (0 when never set).
    // [any thread]
    virtual int32_t getPreferenceValue(int32_t code) const = 0;
    // The current value of a shared preference's choice; false when the
    // preference does not exist. [main thread]
    virtual bool getPreferenceChoiceValue(const char* name, int32_t* value) = 0;
    // Called once at the end of the parameter table build. [engaging thread]
    virtual void connectModules() = 0;

    // The commands of the core's "MidiC" parameter. [main thread]
    virtual void writeMidiAssignFile(int32_t parameter) = 0;
    virtual void setMidiLearnTarget(int32_t parameter) = 0;
    virtual void addMidiLearnTarget(int32_t parameter) = 0;
    virtual void reloadMidiAssignments() = 0;

protected:
    ~OX_ParameterCoreHost() = default;
};
