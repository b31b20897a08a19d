#pragma once
// ModExpressionHelper "ModX: ModX": a module of the voice circuit that turns
// per-note expressions (host note expressions and the MPE module's per-note
// events) into modulation. Each expression keeps a table of per-note values
// (ExpressionHandler) fed by one event type; per voice, the value of the
// voice's note is added to a named modulation source, before the modules
// that read it. A held expression keeps its voice's last value after
// note-off.
//
// Threads: expressions are added on the engaging thread. Events, gates and
// object message 32 arrive on the audio thread during the event dispatch;
// process runs once per voice on the audio thread or that voice's renderer,
// after the dispatch. Renderers only read the tables (their "last used"
// stamps are relaxed atomics) and each touches only its own voice's
// lastValue and modulation span. Messages go to a lock-free log that
// drainLog() writes out. No lock.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/voice/ExpressionHandler.h"
#include "OrvexFrame/std/OX_DeferredLog.h"

class ModExpressionHelper : public OX_AudioObject {
public:
    static constexpr int32_t kMaxVoices = 32;
    static constexpr int32_t kSourceNameBytes = 64;
    // Entries set this many chunks before a note starts are dropped with it.
    static constexpr uint64_t kPurgeAge = 16;

    class ModExpression {
    public:
        ModExpression();
        virtual ~ModExpression();

        int32_t eventType = OXET_Removed;  // the event type that feeds it
        ExpressionHandler values;
        char sourceName[kSourceNameBytes] = {};
        int32_t sourceIndex = 0;  // resolved by prepare
        double scale = 1.0;
        int32_t hold = 0;
        double lastValue[kMaxVoices] = {};
    };

    struct VoiceNote {
        int32_t key;
        int32_t channel;
        int32_t noteId;
        int32_t gateType;  // -1 before the voice's first gate
    };

    // [engaging thread] The product passes "ModX: ModX" and adds the module
    // to the voice circuit.
    ModExpressionHelper(OX_EngineServices* engine, const char* name);
    ~ModExpressionHelper() override;

    // Message 32 (the engine's update at the start of a block) empties the
    // tables. [audio thread]
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }
    // Resolves each expression's modulation source by name.
    void prepare() override;
    // Adds the voice's expression values to their sources. [audio thread or
    // the voice's renderer]
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // Empties every table (defaults stay) and every lastValue.
    void stateReady() override;

    // [engaging thread; before engagement] Names longer than 63 characters
    // are cut.
    virtual void addExpression(const char* sourceName, int32_t eventType, bool hold, double scale);

    // Stores the event's value in every expression of its type; true when
    // one took it. [audio thread]
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override;
    // Follows the note of each voice; a note start drops its stale entries.
    // [audio thread]
    bool receiveGate(OX_GateEvent* gate, OX_Globals* globals) override;

    // The product's eight expressions, in their order.
    void addStandardExpressions();

    int32_t getExpressionCount() const { return static_cast<int32_t>(expressions.size()); }
    ModExpression* getExpression(int32_t i) const;
    const VoiceNote& getVoiceNote(int32_t voice) const { return voiceNotes[voice & (kMaxVoices - 1)]; }
    int32_t drainLog() { return log.drain(); }

protected:
    // The modulation source called `name` (0 when there is none). [engaging thread]
    virtual int32_t findModSource(const char* name);

private:
    VoiceNote voiceNotes[kMaxVoices];
    std::vector<std::unique_ptr<ModExpression>> expressions;
    OX_DeferredLog log;
};
