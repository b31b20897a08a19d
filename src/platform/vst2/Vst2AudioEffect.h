#pragma once
// vst2::AudioEffectX: the plumbing every VST 2 effect shares. It owns the
// effect record the host sees, turns the host's opcodes into virtual calls
// (an effect overrides the ones it answers; the defaults answer "not
// handled"), and wraps the host callback in named calls. vst2::AEffEditor
// is the matching editor base.
//
// Threads: the dispatcher runs on the host's main thread, except the opcodes
// the host sends from its audio thread (events, start and stop of
// processing); the process and parameter entries run where the host calls
// them.
#include <cstdint>

#include "platform/vst2/Vst2Abi.h"

namespace vst2 {

class AEffEditor;

class AudioEffectX {
public:
    AudioEffectX(HostCallback host, int32_t numPrograms, int32_t numParams);
    AudioEffectX(const AudioEffectX&) = delete;
    AudioEffectX& operator=(const AudioEffectX&) = delete;
    virtual ~AudioEffectX();

    AEffect* getAeffect() { return &effect; }
    // The effect behind a record, or null for a record that is not one.
    static AudioEffectX* fromRecord(AEffect* record);

    // Every opcode: the ones below by name, the rest answer 0.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // --- overridables, by host opcode ---------------------------------------------------
    virtual void open() {}
    virtual void close() {}
    virtual void setProgram(int32_t program) { currentProgram = program; }
    virtual int32_t getProgram() { return currentProgram; }
    virtual void setProgramName(const char*) {}
    virtual void getProgramName(char* name) {
        if (name) name[0] = 0;
    }
    virtual bool getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
    virtual void getParameterLabel(int32_t, char* text) {
        if (text) text[0] = 0;
    }
    virtual void getParameterDisplay(int32_t, char* text) {
        if (text) text[0] = 0;
    }
    virtual void getParameterName(int32_t, char* text) {
        if (text) text[0] = 0;
    }
    virtual void setParameter(int32_t, float) {}
    virtual float getParameter(int32_t) { return 0.0f; }
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }
    virtual void suspend() {}
    // Asks the host for MIDI events.
    virtual void resume();
    virtual int32_t getChunk(void** data, bool isPreset);
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset);
    virtual int32_t processEvents(VstEvents*) { return 0; }
    virtual bool canParameterBeAutomated(int32_t) { return true; }
    virtual bool getInputProperties(int32_t, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(int32_t, VstPinProperties*) { return false; }
    virtual int32_t getPlugCategory() { return 0; }
    virtual bool setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) { return false; }
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out);
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }
    virtual int32_t canDo(const char*) { return 0; }
    virtual int32_t getNextShellPlugin(char*) { return 0; }
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }
    // The old accumulating process: the replacing one by default.
    virtual void process(float** inputs, float** outputs, int32_t frames) { processReplacing(inputs, outputs, frames); }
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;

    // --- calls to the host (0 / false without a host) ---------------------------------------
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    int32_t getMasterVersion();
    // The host's product name into `text` (kVstMaxProductStrLen bytes).
    bool getHostProductString(char* text);
    bool updateDisplay();
    bool ioChanged();
    bool sizeWindow(int32_t width, int32_t height);
    // Sets the value and tells the host it was the user's automation.
    void setParameterAutomated(int32_t index, float value);
    // Tells the host only.
    void automateHost(int32_t index, float value);
    bool beginEdit(int32_t index);
    bool endEdit(int32_t index);
    // The host's time info with the fields `mask` asks for, or null.
    VstTimeInfo* getTimeInfo(int32_t mask);
    int32_t getCurrentProcessLevel();
    bool canHostDo(const char* text);
    // The vendor-specific host call.
    intptr_t hostVendorSpecific(int32_t index, intptr_t value, void* ptr, float opt);

    // --- the record -------------------------------------------------------------------------
    void setUniqueID(int32_t id) { effect.uniqueID = id; }
    // The plug-in's version in its record, which hosts read when they scan.
    void setVersion(int32_t version) { effect.version = version; }
    void setNumInputs(int32_t n) { effect.numInputs = n; }
    void setNumOutputs(int32_t n) { effect.numOutputs = n; }
    void setNumParams(int32_t n) { effect.numParams = n; }
    void setInitialDelay(int32_t delay) { effect.initialDelay = delay; }
    void canProcessReplacing(bool on) { setFlag(effFlagsCanReplacing, on); }
    void programsAreChunks(bool on) { setFlag(effFlagsProgramChunks, on); }
    void isSynth(bool on) { setFlag(effFlagsIsSynth, on); }
    void noTail(bool on) { setFlag(effFlagsNoSoundInStop, on); }
    // The editor the effect owns from now on (null: none); raises or
    // clears the has-editor flag.
    void setEditor(AEffEditor* anEditor);
    AEffEditor* getEditor() const { return editor; }
    HostCallback getHostCallback() const { return host; }
    float getSampleRate() const { return sampleRate; }
    int32_t getBlockSize() const { return blockSize; }

    // --- speaker arrangements (owned by their holder) ----------------------------------------
    // A new arrangement of `channels` channels (room for at least 8), type 0.
    static bool allocateArrangement(VstSpeakerArrangement** arrangement, int32_t channels);
    static void deallocateArrangement(VstSpeakerArrangement** arrangement);
    // `*to` becomes a copy of `from` (reallocated to its channel count).
    static bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);

private:
    void setFlag(int32_t flag, bool on) { effect.flags = on ? (effect.flags | flag) : (effect.flags & ~flag); }

    AEffect effect{};
    HostCallback host;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t currentProgram = 0;
    VstTimeInfo timeInfo{};
};

// The editor of an effect: the host asks for its rectangle, opens it into
// a parent window, idles it, passes keys and closes it.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffectX* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    AudioEffectX* getEffect() const { return effect; }

    virtual bool getRect(ERect** rect) {
        if (rect) *rect = nullptr;
        return false;
    }
    virtual bool open(void* parent) {
        systemWindow = parent;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode&) { return false; }
    virtual bool onKeyUp(VstKeyCode&) { return false; }
    virtual bool setKnobMode(int32_t) { return false; }

protected:
    AudioEffectX* effect;
    void* systemWindow = nullptr;
};

}  // namespace vst2
