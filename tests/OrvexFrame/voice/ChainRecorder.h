#pragma once
// A MIDI chain link for the tests of the chain modules: records every event
// record and every field entry that reaches it, and consumes what it is told to.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"

namespace voicetest {

struct FieldEntry {
    int32_t type;
    int32_t id;
    int32_t time;
    float field1;
    float field2;
};

class ChainRecorder : public OX_MidiEventChain {
public:
    bool receiveEvent(OX_MidiEvent* event, int32_t) override {
        events.push_back(*event);
        return consume && consume(*event);
    }
    void receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) override {
        fields.push_back({type, id, time, field1, field2});
    }
    std::vector<OX_MidiEvent> ofType(int32_t type) const {
        std::vector<OX_MidiEvent> out;
        for (const OX_MidiEvent& e : events)
            if (e.type == type) out.push_back(e);
        return out;
    }
    void clear() {
        events.clear();
        fields.clear();
    }

    std::vector<OX_MidiEvent> events;
    std::vector<FieldEntry> fields;
    std::function<bool(const OX_MidiEvent&)> consume;
};

// An event as the engine's intake builds it.
inline OX_MidiEvent chainEvent(int32_t type, int32_t channel, double value, int32_t note = -1, int32_t controller = 0) {
    OX_MidiEvent e;
    e.type = type;
    e.id = channel;
    e.channel = channel;
    e.note = note;
    e.field1 = type == OXET_Controller ? static_cast<float>(controller) : static_cast<float>(note);
    e.field2 = static_cast<float>(value);
    e.preciseValue = value;
    e.controller = controller;
    return e;
}

inline OX_MidiEvent controllerEvent(int32_t channel, int32_t controller, int32_t value) {
    return chainEvent(OXET_Controller, channel, value / 127.0, -1, controller);
}

// Gives a module outside any engine tree its static and instance records
// (zeroed); the records live as long as the answer.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
inline std::unique_ptr<uint8_t, FreeDeleter> layOut(OX_AudioObject* module) {
    const int32_t staticBytes = OX_AudioObject::staticTreeSize(module);
    const int32_t instanceBytes = OX_AudioObject::instanceTreeSize(module);
    const size_t total = static_cast<size_t>(staticBytes + instanceBytes + 64);
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(16, (total + 15) & ~static_cast<size_t>(15)));
    std::memset(block, 0, total);
    uint8_t* staticCursor = block;
    uint8_t* instanceCursor = block + OX_AudioObject::roundUp16(staticBytes);
    module->assignStateMemory(&staticCursor, &instanceCursor, nullptr);
    return std::unique_ptr<uint8_t, FreeDeleter>(block);
}

}  // namespace voicetest
