/*
 * Feeds per-note expression values into the modulation buffers. Events put scaled values into the
 * table of each expression that listens for their type, and gates record which note each voice
 * plays. For each voice, process looks up that note's value and adds it to the lane of the
 * expression's source. Names get their source index in prepare, so expressions have to be added
 * before it runs.
 */
#include "OrvexFrame/voice/ModExpressionHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"

ModExpressionHelper::ModExpression::ModExpression() = default;
ModExpressionHelper::ModExpression::~ModExpression() = default;

ModExpressionHelper::ModExpressionHelper(OX_EngineServices* owner, const char* text) : OX_AudioObject(owner, text) {
    setLayout(takesMidiEvents | takesGateEvents | perChannelInstances, 0, 1, 0, 0);
    // Gate type -1 marks a voice that has had no gate yet. receiveGate does not count it as
    // playing, while process lets holding expressions follow it, because only 0 freezes them.
    for (VoiceNote& note : voiceNotes) note = {-1, -1, -1, -1};
    stateReady();
}

ModExpressionHelper::~ModExpressionHelper() = default;

void ModExpressionHelper::addExpression(const char* sourceName, int32_t eventType, bool hold, double scale) {
    auto expression = std::make_unique<ModExpression>();
    expression->eventType = eventType;
    // snprintf cuts a long name to the field and still terminates it; a null name is stored as an
    // empty one.
    std::snprintf(expression->sourceName, sizeof expression->sourceName, "%s", sourceName ? sourceName : "");
    expression->hold = hold ? 1 : 0;
    expression->scale = scale;
    expressions.push_back(std::move(expression));
}

void ModExpressionHelper::addStandardExpressions() {
    // Tuning in semitones becomes key-follow units of 64 semitones, the unit
    // in which the MPE module already delivers per-note bends.
    constexpr double kSemitonesToKeyFollow = 0.015625;
    // A tuning event reaches both this entry and the next, as receiveEvent does not stop at the
    // first match. Two semitones are stored as 2 * 0.015625 = 0.03125 in each.
    addExpression("KeyFollow", OXET_NoteExpression_Tuning, false, kSemitonesToKeyFollow);
    addExpression("KeyFollow2", OXET_NoteExpression_Tuning, false, kSemitonesToKeyFollow);
    addExpression("CtrlA", OXET_NoteExpression_Brightness, false, 1.0);
    addExpression("CtrlB", OXET_NoteExpression_Expression, false, 1.0);
    // A second entry for a source that already has one: both add into the same lane, so tuning and
    // pitch bend sum. With hold set, the bend keeps its last value after note-off.
    addExpression("KeyFollow", OXET_NotePitchBend, true, 1.0);
    addExpression("KeyFollow2", OXET_NotePitchBend, true, 1.0);
    addExpression("CtrlA", OXET_NoteControlA, true, 1.0);
    addExpression("Pressure", OXET_NotePressure, true, 1.0);
}

ModExpressionHelper::ModExpression* ModExpressionHelper::getExpression(int32_t i) const {
    // The vector holds pointers, so the returned expression stays in place when more are added.
    return i >= 0 && i < getExpressionCount() ? expressions[static_cast<size_t>(i)].get() : nullptr;
}

intptr_t ModExpressionHelper::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgReset) stateReady();
    return OX_AudioObject::receive(sender, message, argument, data);
}

// Answers 0 for a source that is not found, and negative results of the engine's search are raised
// to 0 as well.
int32_t ModExpressionHelper::findModSource(const char* sourceName) {
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    if (!globals || !sourceName) return 0;
    // Once the parameter core lists its sources the engine finds them,
    // including the old names patches may still use.
    if (globals->modSourceNames) return std::max(engine->findModSource(sourceName), 0);
    // Before that, the objects name their sources themselves.
    for (int32_t id = 0; globals->objectTable && id < globals->numObjects; ++id) {
        OX_AudioObject* object = globals->objectTable[id];
        if (!object) continue;
        // A source's index is the object's first one plus the output number: first source 12 and
        // output 2 give 14.
        for (int32_t output = 0; output < object->getNumModOutputs(); ++output) {
            OX_ModSourceName record{};
            object->getModSourceName(output, &record);
            if (std::strncmp(record.name, sourceName, OX_ModSourceName::kNameBytes) == 0)
                return object->getFirstModSource() + output;
        }
    }
    return 0;
}

void ModExpressionHelper::prepare() {
    for (auto& expression : expressions) {
        expression->sourceIndex = findModSource(expression->sourceName);
        // An unresolved expression still collects values, but process skips index 0, so it adds
        // nothing.
        if (expression->sourceIndex == 0)
            OX_STD::print("ALERT! ModExpressions for '%s' I found index %d", expression->sourceName,
                          expression->sourceIndex);
    }
}

// Empties the tables and the held values. voiceNotes stays, so voices keep the notes they play.
void ModExpressionHelper::stateReady() {
    for (auto& expression : expressions) {
        expression->values.clear();
        for (double& value : expression->lastValue) value = 0.0;
    }
}

bool ModExpressionHelper::receiveEvent(OX_MidiEvent* event, int32_t) {
    // A value that is not finite would spread through the lane it is added to and could be held in
    // lastValue, so it is refused here.
    if (!event || !std::isfinite(event->preciseValue)) return false;
    const OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    const uint64_t now = globals ? static_cast<uint64_t>(globals->chunkCounter) : 0;
    bool took = false;
    for (auto& expression : expressions) {
        if (expression->eventType != event->type) continue;
        expression->values.setValue(event->note, event->channel, event->noteId, now,
                                    event->preciseValue * expression->scale);
        took = true;
    }
    // False tells that no expression listens for this event type.
    return took;
}

bool ModExpressionHelper::receiveGate(OX_GateEvent* gate, OX_Globals* globals) {
    if (!gate || gate->voice < 0 || gate->voice >= kMaxVoices) return true;
    const int32_t v = gate->voice;
    const int32_t type = gate->gateType;
    if (type == OX_GateEvent::kNoteOn || type == OX_GateEvent::kNoteOnContinue || type == OX_GateEvent::kLegatoMove) {
        // Another voice still playing the same key, channel and note id reads the same entries, so
        // they must not be purged under it.
        bool playedElsewhere = false;
        for (int32_t w = 0; w < kMaxVoices && !playedElsewhere; ++w) {
            const VoiceNote& other = voiceNotes[w];
            playedElsewhere = w != v && other.gateType >= 1 && other.key == gate->key && other.channel == gate->channel &&
                              other.noteId == gate->noteId;
        }
        if (!playedElsewhere) {
            const uint64_t now = globals ? static_cast<uint64_t>(globals->chunkCounter) : 0;
            for (auto& expression : expressions) {
                int32_t positions[ExpressionHandler::kMaxEntries];
                // Entries set fewer than kPurgeAge chunks ago survive; they can belong to the note
                // that is starting now.
                const int32_t dropped = expression->values.purge(gate->key, gate->channel, gate->noteId, now, kPurgeAge,
                                                                 positions, ExpressionHandler::kMaxEntries);
                for (int32_t i = 0; i < dropped && i < ExpressionHandler::kMaxEntries; ++i)
                    log.post("purging %d event because it wasn't set ina while and requested for purge", positions[i]);
            }
        }
        voiceNotes[v] = {gate->key, gate->channel, gate->noteId, type};
    } else if (type == OX_GateEvent::kNoteOff) {
        // Key, channel and note id stay, so expressions without hold go on following their note
        // after the release.
        voiceNotes[v].gateType = 0;
    }
    return true;
}

void ModExpressionHelper::process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                  OX_Globals* globals) {
    if (!firstChunk || !chunkCount || !entry || !globals) return;
    const int32_t v = entry->modulationTag;
    const int32_t first = *firstChunk;
    const int32_t n = *chunkCount;
    // A lane has 16 values in four chunks of four, so the range must end at chunk 4 or before.
    if (v >= kMaxVoices || first < 0 || n < 0 || first + n > 4) return;
    const VoiceNote note = voiceNotes[v];
    const uint64_t now = static_cast<uint64_t>(globals->chunkCounter);
    for (auto& expression : expressions) {
        ModExpression& x = *expression;
        // Without hold the value is looked up each time; with hold it freezes once the gate type
        // is 0.
        const bool follows = x.hold == 0 || note.gateType != 0;
        double value = x.lastValue[v];
        if (follows) {
            // An empty table answers its default, as a lookup would (most
            // tables are empty: only a note's own expressions fill one).
            ExpressionHandler& table = x.values;
            value = table.getCount() == 0 ? table.getDefault()
                                          : table.getValue(note.key, note.channel, note.noteId, now);
            // Kept for each voice, as this is what a holding expression goes on adding after
            // note-off.
            x.lastValue[v] = value;
        }
        // This comes after the lookup, so a call with no chunks still refreshes the held value and
        // the entry's last-used stamp.
        if (n == 0 || value == 0.0) continue;
        const int32_t source = x.sourceIndex;
        // Index 0 means no source was found, and an index past the buffers would write outside
        // them.
        if (source <= 0 || source >= globals->numSecondOutputs || !globals->secondOutputBuffers) continue;
        float* lane = globals->secondOutputBuffers + 16 * source;
        const float add = static_cast<float>(value);
        // Adds to what is there, as several expressions can share a source. First chunk 1 with two
        // chunks covers values 4 to 11.
        for (int32_t i = 4 * first; i < 4 * (first + n); ++i) lane[i] += add;
    }
}
