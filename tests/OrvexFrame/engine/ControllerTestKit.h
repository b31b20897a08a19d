/*
 * Sets up an engaged engine with one oscillator module and a private MIDI assignment map, so that
 * a test can drive controllers and look at the effects. A test chooses the learn state with
 * learnMode or puts rows in with add, sends changes with cc, then reads parameters, queued events,
 * map rows or the log. The map is shared with the engine, so rows and add take its mutex. The
 * engine holds a plain pointer to that map, which LearnRig has to withdraw before the map goes
 * away.
 */
#pragma once
// An engaged engine with a few parameters of every kind the controller
// dispatch treats differently, its own assignment map installed, and helpers
// that send control changes and read what they did.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EngagedEngineKit.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OrvexFrame/std/LogCapture.h"

namespace controllertest {

using enginetest::EngagedEngine;
using enginetest::floatParam;
using enginetest::intParam;
using enginetest::RecordingModule;

constexpr uint32_t kSelector = 0x4 | ParamInfo::kFlagModSource;

// Passed to EngagedEngine as its module builder. The last parameter, Zero, has the range 0 to 0,
// so it covers a selector with a single possible value.
inline void buildModules(EngagedEngine& e) {
    e.add(new RecordingModule(&e, "Osc: Oscillator",
                              {intParam("Wave", "Wave", 0, 3, 0), floatParam("Big", "Big", 0, 127, 0),
                               floatParam("Tune", "Tune", -24, 24, 0), intParam("Src", "Source", 0, 10, 0, kSelector),
                               intParam("Zero", "Zero", 0, 0, 0, kSelector)}));
}

inline MidiAssignEntry assignment(int32_t channel, int32_t controller, int32_t parameter, int32_t mode, int32_t type,
                           int32_t page = 0, int32_t pageOnly = 0) {
    MidiAssignEntry e{};
    // The narrow fields wrap modulo 256, so a channel of -1 is stored as 255; only parameter keeps
    // its full 32 bits.
    e.channel = static_cast<uint8_t>(channel);
    e.controller = static_cast<uint8_t>(controller);
    e.parameter = parameter;
    e.mode = static_cast<uint8_t>(mode);
    e.type = static_cast<uint8_t>(type);
    e.page = static_cast<uint8_t>(page);
    e.pageOnly = static_cast<uint8_t>(pageOnly);
    return e;
}

struct LearnRig {
    explicit LearnRig(const char* product = "CtlLearnProduct") {
        engine = std::make_unique<EngagedEngine>(buildModules);
        engine->setProductName(product);
        // The product name is set first so that engagement already sees it. The index lookups
        // below come afterwards, when the modules have been created; a name that is not found
        // leaves -1.
        engine->engage();
        g = engine->getGlobals();
        // With chunks of 16 samples, 3000 chunks make one second at this rate, which is the figure
        // to use with advanceChunks.
        enginetest::setSampleRate(g, 48000.0f);
        engine->useMidiAssignMap(&map);
        wave = engine->index("Osc", "Wave");
        big = engine->index("Osc", "Big");
        tune = engine->index("Osc", "Tune");
        src = engine->index("Osc", "Src");
        zero = engine->index("Osc", "Zero");
    }
    // Members are destroyed in reverse order, so map dies before engine; without this call the
    // engine would be left pointing at a destroyed map.
    ~LearnRig() { engine->useMidiAssignMap(nullptr); }

    void learnMode(int32_t mode, int32_t type) {
        engine->setParameterValue(engine->index("PCore", "MidiL"), false, static_cast<float>(mode));
        engine->setParameterValue(engine->index("PCore", "MidiT"), false, static_cast<float>(type));
    }
    void cc(int32_t controller, int32_t value, int32_t channel = 0) {
        engine->processController(channel, controller, value, 0);
    }
    // The events the controllers queued (the block's buffers swapped and
    // emptied as a render does).
    std::vector<OX_MidiEvent> takeEvents() {
        engine->prepareBlockEvents();
        // The events are copied out before finishBlockEvents empties the buffers.
        std::vector<OX_MidiEvent> block(engine->getEventBuffers().begin(), engine->getEventBuffers().end());
        engine->finishBlockEvents();
        return block;
    }
    std::vector<MidiAssignEntry> rows() {
        // The copy is complete before the lock is released, so the caller can inspect the rows
        // without holding the mutex.
        std::lock_guard<std::mutex> lock(map.getMutex());
        return {map.getAssignments(), map.getAssignments() + map.getNumberOfMIDIassigns()};
    }
    void add(const MidiAssignEntry& e) {
        std::lock_guard<std::mutex> lock(map.getMutex());
        map.addAssignment(e);
    }
    // Seconds of the render's sample clock.
    void advanceChunks(int64_t chunks) { g->chunkCounter += chunks; }
    float value(int32_t parameter) { return engine->getParameterValue(parameter, false); }
    void set(int32_t parameter, float v) { engine->setParameterValue(parameter, false, v); }
    // Prints what the MIDI thread posted.
    std::string drainLog() {
        // The capture has to exist before serviceHostTasks runs, because that call does the
        // printing.
        velorin::test::StderrFile log;
        engine->serviceHostTasks();
        return log.text();
    }

    std::unique_ptr<EngagedEngine> engine;
    OX_Globals* g = nullptr;
    MidiAssignMap map;
    int32_t wave = -1, big = -1, tune = -1, src = -1, zero = -1;
};

}  // namespace controllertest
