// The VST 2 effect driven through its record as a host drives it, with a
// host callback that records every call: the entry and the record, the
// inquiries, the program name and the chunks, the audio block and MIDI,
// parameters, the NKS vendor dialogue and the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "StateCuts.h"
#include "OX_PluginCore/HostParamNameRule.h"
#include "OX_VST/common/OX_VST_Edit.h"
#include "OX_VST/common/OX_VST_Editor.h"
#include "OX_View/OX_ViewMan.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "product/Velorin_AudioMan.h"

namespace {

using namespace vst2;

// --- the host -----------------------------------------------------------------------------------------------

struct Call {
    // The arguments as the effect passed them. The ptr argument itself is not kept, because what
    // it points at need not outlive the call.
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
    std::vector<uint8_t> bytes;  // what a vendor message pointed at
};

// The answers of the simulated host. The callback reads these fields at each call, so a test
// changes one and the effect's next question gets the new answer.
struct Host {
    // 0 makes the entry refuse to create an effect.
    intptr_t version = 2400;
    std::string product = "Velorin Test Host";
    bool answersProduct = true;
    bool nks = false;
    int32_t processLevel = kVstProcessLevelRealtime;
    bool giveTime = true;
    // Zeroed, so the transport stands and no position is marked valid until a test sets the flags.
    VstTimeInfo time{};
    std::vector<Call> calls;

    // Returns copies in the order of the calls, so a result stays usable after the test clears
    // calls.
    std::vector<Call> of(int32_t opcode) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.opcode == opcode) out.push_back(c);
        return out;
    }
};

// The callback has no context pointer, so one host at a time is current. Building a Rig makes its
// host current and destroying one sets this to null, so a test with several hosts has to point it
// back itself.
Host* gHost = nullptr;

// Plays the host: answers from the current Host's fields and records the call with its arguments.
// Without a current host it answers 0 and records nothing.
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!gHost) return 0;
    Host& h = *gHost;
    Call call{opcode, index, value, opt, {}};
    intptr_t answer = 0;
    switch (opcode) {
        case audioMasterVersion: answer = h.version; break;
        case audioMasterGetProductString:
            if (h.answersProduct) {
                // A longer product name fills kVstMaxProductStrLen - 1 bytes and strncpy then
                // writes no terminator, so the last byte stays what the effect had put there. The
                // 300-character host name below relies on this.
                std::strncpy(static_cast<char*>(ptr), h.product.c_str(), kVstMaxProductStrLen - 1);
                answer = 1;
            }
            break;
        // Hands out the address of the Host's own time, so changes a test makes between blocks are
        // seen at the next request. With giveTime off the effect gets a null pointer.
        case audioMasterGetTime: answer = h.giveTime ? reinterpret_cast<intptr_t>(&h.time) : 0; break;
        case audioMasterGetCurrentProcessLevel: answer = h.processLevel; break;
        case audioMasterCanDo:
            answer = h.nks && std::strcmp(static_cast<const char*>(ptr), "NIMKPIVendorSpecificCallbacks") == 0;
            break;
        case audioMasterVendorSpecific:
            // For a vendor message value is the byte count. The bytes are copied because the
            // assertions read them after the effect's call has returned; a count outside 1 to 64
            // leaves the record without bytes.
            if (ptr && value > 0 && value <= 64)
                call.bytes.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + value);
            break;
        default: break;
    }
    // Recorded after the switch, so a vendor message is stored together with its bytes.
    h.calls.push_back(call);
    return answer;
}

// A recording editor stack from the shared editor factory.
class RecordingEditor : public OX_ViewMan {
public:
    RecordingEditor(OX_View_Interface* vi, void* parent) : OX_ViewMan(vi, parent) {}
    // Called from this destructor because the base class destructor runs when the object is no
    // longer a RecordingEditor.
    ~RecordingEditor() override { beforeDelete(); }
    // Takes whatever key arrives, so a 0 from effEditKeyDown while the editor is open means that
    // the effect did not pass the key on.
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override {
        keys.emplace_back(key, modifiers);
        return true;
    }
    std::vector<std::pair<int32_t, uint32_t>> keys;
};

// Non-owning pointers in the order of creation. They stay here after their editor is destroyed, so
// count them freely but dereference just the one that is open.
std::vector<RecordingEditor*> gEditors;

// The factory the effect calls when its editor opens. The fractional size shows how it becomes
// whole pixels: 900.6 by 600.2 has to reach the host as 900 by 600, so the fraction is cut and
// 900.6 is not rounded up to 901.
std::unique_ptr<OX_ViewMan> makeEditor(OX_View_Interface* vi, void* parent, const OX_ProcessDescription&,
                                       OX_Rect* rect) {
    rect->w = 900.6f;
    rect->h = 600.2f;
    auto editor = std::make_unique<RecordingEditor>(vi, parent);
    // Noted while this function still owns the editor; the return hands ownership to the caller.
    gEditors.push_back(editor.get());
    return editor;
}

// The time in seconds that the effect sees. It moves when a test adds to it, so time limits are
// checked without waiting, and each new Rig sets it back to 1000.0.
double gNow = 1000.0;
double fakeClock() { return gNow; }

// An effect whose instrument flag and key-state parameter tests may set.
struct TestEffect : OX_VST_Edit {
    using OX_VST_Edit::OX_VST_Edit;
    void setInstrument(bool on) { instrument = on; }
    void setKeyStateParameter(int32_t index) { keyStateParameter = index; }
    // With bitmap set, the effect reads key states from the test's memory: 16 bytes, one bit for
    // each of 128 keys. Without it the real engine path runs.
    bool readKeyBitmap(uint8_t* out) override {
        if (!bitmap) return OX_VST_Edit::readKeyBitmap(out);
        std::memcpy(out, bitmap, 16);
        return true;
    }
    // Not owned; the test keeps the 16 bytes alive while the effect may read them.
    const uint8_t* bitmap = nullptr;
};

// One effect with its own host, fake clock and recording editor. Host, clock and factory are
// globals shared by the rigs alive at the same time, so the newest rig's host is the current one
// and destroying a rig clears all three for the others.
struct Rig {
    Host host;
    TestEffect* effect = nullptr;
    AEffect* record = nullptr;
    explicit Rig(std::string product = "Velorin Test Host") {
        // Host and clock have to be in place before the effect is built: the engine already has
        // the host's name right after construction, and the project load period is measured from
        // that moment.
        gHost = &host;
        host.product = std::move(product);
        gNow = 1000.0;
        OX_VST_base::setClock(&fakeClock);
        OX_EditorBridge::setEditorFactory(&makeEditor);
        gEditors.clear();
        effect = new TestEffect(&hostCallback);
        // The pointer is not kept here; the editor is reached later through
        // effect->getVstEditor().
        new OX_VST_Editor(effect);
        record = effect->getAeffect();
    }
    ~Rig() {
        // A rig built later may have replaced or cleared the current host, so this one is put back
        // for the calls made during effClose. The member host is still alive while this body runs.
        gHost = &host;
        // The effect is ended as a host ends it, through effClose. The factory, the clock and the
        // host pointer are reset after that, because closing may still use them.
        if (record) dispatch(effClose);
        OX_EditorBridge::setEditorFactory(nullptr);
        OX_VST_base::setClock(nullptr);
        gHost = nullptr;
    }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }
    // An unchecked cast: the rig relies on the product's engine being the one behind the effect.
    Velorin_AudioMan& engine() const { return static_cast<Velorin_AudioMan&>(*effect->getEngine()); }
    std::string programName() {
        char name[kVstMaxProgNameLen + 8];
        // Filled with 'x' so that a terminator found in the name is one the effect wrote.
        std::memset(name, 'x', sizeof name);
        dispatch(effGetProgramName, 0, 0, name);
        return name;
    }
    // Takes the chunk as a host does: index 1 asks for the program, 0 for the bank. The effect
    // keeps the memory it points data at, so the bytes are copied at once; a null pointer or a
    // size of 0 or less gives an empty string.
    std::string chunkText(bool program) {
        void* data = nullptr;
        const intptr_t size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
        return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
    }
    // The first published parameter of a kind whose range is not empty, or -1. The index counts
    // published parameters, the ones the host sees, and is therefore used with true; the internal
    // index of the same parameter is its ParamID, used with false.
    int32_t findPublished(int32_t kind) {
        for (int32_t i = 0; i < engine().getNumParameters(true); ++i)
            if (const ParamInfo* p = engine().getParamInfo(i, true);
                p && p->baseKind() == kind && p->minValue < p->maxValue)
                return i;
        return -1;
    }
};

// --- entry, record and inquiries ------------------------------------------------------------------------------

TEST(Vst2Effect, TheEntryAndTheRecord) {
    Host host;
    gHost = &host;
    // The entry asks the host's version before it creates anything, so a host that answers 0 gets
    // no effect, and neither does a null callback.
    host.version = 0;
    EXPECT_EQ(OX_VST_pluginMain(&hostCallback), nullptr);
    EXPECT_EQ(OX_VST_pluginMain(nullptr), nullptr);
    host.version = 2400;
    AEffect* record = OX_VST_pluginMain(&hostCallback);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->magic, kEffectMagic);
    EXPECT_EQ(record->uniqueID, fourCharCode('R', 't', '5', 'm'));
    EXPECT_EQ(record->numPrograms, 1);
    auto* effect = static_cast<OX_VST_base*>(AudioEffectX::fromRecord(record));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(record->numParams, effect->getEngine()->getNumParameters(true));
    const int32_t flags = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth | effFlagsHasEditor;
    // The mask holds the four wanted flags and effFlagsNoSoundInStop, and the result must equal
    // the wanted ones: the four are set, that one is not, and other flags are left out of the
    // check.
    EXPECT_EQ(record->flags & (flags | effFlagsNoSoundInStop), flags);
    // The version a scan reads from the record is the vendor version.
    const int32_t version = effect->getEngine()->getProcessDescription()->versionNumber;
    // Keeps the two comparisons below from agreeing on a version number that was not set.
    EXPECT_GT(version, 1);
    EXPECT_EQ(record->version, version);
    EXPECT_EQ(record->dispatcher(record, effGetVendorVersion, 0, 0, nullptr, 0.0f), version);
    EXPECT_STREQ(effect->getEngine()->getHostName(), "Velorin Test Host");
    // This effect came from the entry and not from a Rig, so the test has to close it itself.
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 1);
    gHost = nullptr;
}

TEST(Vst2Effect, InquiriesAndHostNames) {
    Rig rig("Velorin Test Host");
    EXPECT_STREQ(rig.engine().getHostName(), "Velorin Test Host");
    EXPECT_EQ(rig.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(rig.dispatch(effGetVstVersion), kVstVersion);
    struct {
        const char* text;
        intptr_t answer;
    } cans[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1}, {"2in2out", 1},
                {"plugAsChannelInsert", 1}, {"plugAsSend", 1}, {"NKSCallbacks", 1}, {"sendVstEvents", 0},
                {"", 0}};
    // The last two entries are the refusals: a capability the effect does not have and an empty
    // string both answer 0.
    for (const auto& c : cans) EXPECT_EQ(rig.dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
    char text[80];
    // The comparisons below hold only if the effect terminates its strings itself, since the
    // buffer starts without a zero byte.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(rig.dispatch(effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, rig.engine().getProcessDescription()->productName);
    EXPECT_EQ(rig.dispatch(effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, rig.engine().getProcessDescription()->makerName);
    // No further plug-in to list, so a scan does not treat the effect as a shell.
    EXPECT_EQ(rig.dispatch(effShellGetNextPlugin, 0, 0, text), 0);

    // The host's product name reaches the engine bounded; a host without
    // one gives the process name.
    Rig longName(std::string(300, 'h'));
    // The host has 300 characters to give; the engine must end up with exactly the part that fits
    // the buffer, terminated.
    EXPECT_EQ(std::strlen(longName.engine().getHostName()), static_cast<size_t>(kVstMaxProductStrLen - 1));
    Host silent;
    // A host that leaves the product name unanswered. It becomes the current host by hand because
    // no Rig is built for it.
    silent.answersProduct = false;
    gHost = &silent;
    AEffect* record = OX_VST_pluginMain(&hostCallback);
    ASSERT_NE(record, nullptr);
    // The process name depends on how the test is run, so the check is that there is some name.
    EXPECT_STRNE(static_cast<OX_VST_base*>(AudioEffectX::fromRecord(record))->getEngine()->getHostName(), "");
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    // silent goes out of scope before the two rigs do, so the callback must no longer point at it.
    gHost = &longName.host;
}

// --- program name and chunks ------------------------------------------------------------------------------------

TEST(Vst2Effect, ProgramNamesAreShortenedForTheHost) {
    Rig rig;
    EXPECT_EQ(rig.programName(), "initialize");
    // The limit lies between 23 and 24 characters: 23 are shown whole, while 24 or 100 are shown
    // as the first 20 and three dots, 23 in all.
    struct {
        std::string name, shown;
    } cases[] = {{std::string(23, 'a'), std::string(23, 'a')},
                 {std::string(24, 'b'), std::string(20, 'b') + "..."},
                 {std::string(100, 'c'), std::string(20, 'c') + "..."}};
    for (const auto& c : cases) {
        rig.dispatch(effSetProgramName, 0, 0, const_cast<char*>(c.name.c_str()));
        EXPECT_EQ(rig.programName(), c.shown);
        char indexed[kVstMaxProgNameLen];
        // The effect has one program, yet index 3 is answered with the current name instead of
        // being refused.
        EXPECT_EQ(rig.dispatch(effGetProgramNameIndexed, 3, 0, indexed), 1);
        EXPECT_EQ(std::string(indexed), c.shown);
    }
    // The last case set 100 characters. The effect stores 63 of them, more than it shows, so the
    // shortening is a matter of display and not of storage.
    EXPECT_EQ(std::strlen(rig.effect->getStoredProgramName()), 63u);
    // The literal is split because a hex escape takes in all hex digits that follow; written in
    // one piece, the B would become part of the escape.
    const std::string marked = "A\xAB" "B";
    rig.dispatch(effSetProgramName, 0, 0, const_cast<char*>(marked.c_str()));
    EXPECT_EQ(rig.programName(), marked);

    Rig tracktion("Tracktion");
    tracktion.dispatch(effSetProgramName, 0, 0, const_cast<char*>(marked.c_str()));
    // For this host name the byte above the ASCII range is shown as an underscore, while the first
    // rig's host gets the same three bytes unchanged.
    EXPECT_EQ(tracktion.programName(), "A_B");
    gHost = &rig.host;
}

TEST(Vst2Effect, ChunksCarryTheStateAndTheProgramName) {
    Rig rig;
    const std::string name30 = "A thirty character patch name!";
    ASSERT_EQ(name30.size(), 30u);
    rig.dispatch(effSetProgramName, 0, 0, const_cast<char*>(name30.c_str()));
    const std::string bank = rig.chunkText(false);
    // The name line carries the shortened name, here "#pgm=A thirty character p...". Searching
    // backwards from position 0 tests for a prefix without looking through the rest of the chunk.
    EXPECT_EQ(bank.rfind("#pgm=" + name30.substr(0, 20) + "...\n", 0), 0u) << bank.substr(0, 40);
    const std::string program = rig.chunkText(true);
    ASSERT_FALSE(program.empty());
    // The name line belongs to the bank chunk. The cases below rely on this when they put a line
    // of their own before the program chunk.
    EXPECT_EQ(program.find("#pgm="), std::string::npos);

    // Within 1.5 s of construction a chunk is part of a project load.
    gNow += 1.0;
    // Cleared before each load so that a 1 afterwards comes from that load.
    rig.engine().getProcessDescription()->restoredOnLoad = 0;
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(bank.size()), const_cast<char*>(bank.data())), 1);
    EXPECT_EQ(rig.engine().getProcessDescription()->restoredOnLoad, 1);
    // Now 2.0 s after construction and past the 1.5 s limit: the chunk still loads, but the
    // project flag stays 0.
    gNow += 1.0;
    rig.engine().getProcessDescription()->restoredOnLoad = 0;
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(bank.size()), const_cast<char*>(bank.data())), 1);
    EXPECT_EQ(rig.engine().getProcessDescription()->restoredOnLoad, 0);

    // The name line sets the program name; "..." stays "...".
    const std::string dots = "#pgm=...\n" + program;
    rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(dots.size()), const_cast<char*>(dots.data()));
    EXPECT_STREQ(rig.effect->getStoredProgramName(), "...");
    const std::string named = "#pgm=Warm Pad\n" + program;
    rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(named.size()), const_cast<char*>(named.data()));
    EXPECT_STREQ(rig.effect->getStoredProgramName(), "Warm Pad");

    // A chunk without bytes holds no patch: refused as the other formats
    // refuse it, the instance keeps its own.
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, 0, const_cast<char*>(named.data())), 0);
    EXPECT_STREQ(rig.effect->getStoredProgramName(), "Warm Pad");
}

// The editor's last edit (gathered until its next tick) belongs to the
// chunk saved now, also while the effect is suspended and renders nothing.
TEST(Vst2Effect, AnEditorEditMadeWhileSuspendedIsInTheChunk) {
    Rig rig;
    ASSERT_FALSE(rig.effect->isResumed());
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    // Chosen to differ from the present value: 95 becomes 35, anything else becomes 95. An edit
    // equal to the old value would pass even if it were lost.
    const float edited = rig.engine().getParameterValue(cutoff, false) == 95.0f ? 35.0f : 95.0f;
    // Neither an idle nor a block follows, so the request for the chunk is what has to bring this
    // edit into the engine.
    ASSERT_TRUE(rig.effect->getEditorParams().editValue(cutoff, &edited));
    const std::string chunk = rig.chunkText(false);
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(cutoff, false), edited);
    // A second instance loads the chunk, which shows that the edit is in the saved bytes and not
    // just in the first engine.
    Rig reader;
    ASSERT_EQ(reader.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), const_cast<char*>(chunk.data())), 1);
    EXPECT_FLOAT_EQ(reader.engine().getParameterValue(cutoff, false), edited) << "the edit was lost";
}

// A project the host saved and opens again is unchanged: setting its chunk
// (values and program name), with the editor closed or open, calls no
// automation, no display update (the host's sign of a change) and no edit
// of the host.
TEST(Vst2Effect, SettingAChunkTellsTheHostNothing) {
    std::string chunk;
    int32_t cutoff = -1;
    float restored = 0.0f;
    {
        // In a scope of its own because destroying a rig clears the shared host, clock and
        // factory; that has to happen before the next rig is built.
        Rig source;
        cutoff = source.engine().findParameterIndex("Filt1", "Cutoff");
        // Differs from the default, so the value check after the load cannot pass on an untouched
        // instance.
        restored = source.engine().getParameterValue(cutoff, false) == 95.0f ? 35.0f : 95.0f;
        source.engine().setParameterValue(cutoff, false, restored);
        source.dispatch(effSetProgramName, 0, 0, const_cast<char*>("Glass Bells"));
        chunk = source.chunkText(false);
    }
    for (const bool editorOpen : {false, true}) {
        SCOPED_TRACE(editorOpen ? "editor open" : "editor closed");
        Rig rig;
        int parentWindow = 0;
        if (editorOpen) {
            ASSERT_EQ(rig.dispatch(effEditOpen, 0, 0, &parentWindow), 1);
        }
        gNow += 10.0;  // long after the project load's start-up
        // Opening the editor makes calls of its own, such as the request for its size; what counts
        // here starts with the chunk.
        rig.host.calls.clear();
        ASSERT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), const_cast<char*>(chunk.data())), 1);
        // A notice may be held back until an idle, so the record is read after three of them and
        // not straight after the load.
        for (int i = 0; i < 3; ++i) rig.dispatch(effEditIdle);
        for (const int32_t opcode : {audioMasterAutomate, audioMasterUpdateDisplay, audioMasterBeginEdit,
                                     audioMasterEndEdit})
            EXPECT_TRUE(rig.host.of(opcode).empty()) << "opcode " << opcode;
        EXPECT_FLOAT_EQ(rig.engine().getParameterValue(cutoff, false), restored);
        EXPECT_STREQ(rig.effect->getStoredProgramName(), "Glass Bells");
        EXPECT_EQ(rig.programName(), "Glass Bells");
    }
}

// A chunk that holds no patch of this product is refused (answer 0) before
// the engine sees it, with a log line that says why; the instance keeps its
// patch, its program name and its project flag. So is one far larger than
// any patch. A name line keeps printable characters only.
TEST(Vst2Effect, GarbageForeignAndOversizedChunksAreRefused) {
    Rig rig;
    const int32_t index = rig.findPublished(ParamInfo::kContinuous);
    ASSERT_GE(index, 0);
    // Gives the instance a value and, below, a name of its own, which before then captures. A
    // refused chunk that still changed either would show in the comparison.
    rig.engine().setParameterValue(index, true, rig.engine().getParamInfo(index, true)->maxValue);
    const std::string name = "Keep";
    rig.dispatch(effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
    const std::string before = rig.chunkText(false);
    const std::string program = rig.chunkText(true);
    std::string foreign = program;
    // "#OX=Velorin" is 11 characters long. The rest of the patch stays as it was, so the product
    // line is what gives it away.
    foreign.replace(foreign.find("#OX=Velorin"), 11, "#OX=Other");
    std::vector<char> unterminated(9, 'n');
    // Nine bytes: the five of the mark and four letters, without a newline or a zero, so the
    // search for the end of the name has to stop at the given size.
    std::memcpy(unterminated.data(), "#pgm=", 5);

    // Each case names the reason its log line must give, so a chunk refused by the wrong check
    // fails as well. The eight bytes of "#pgm=abc" count as too short, while the nine bytes of the
    // unterminated line are long enough to be searched for a patch.
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"short", "#pgm=abc", "too short"},
        {"an unterminated name line", std::string(unterminated.begin(), unterminated.end()), "holds no patch"},
        {"garbage", "hello world garbage", "holds no patch"},
        {"another product's patch", "#pgm=Other\n" + foreign, "another product"},
        {"a product line and nothing recognised", "#pgm=x\n#OX=Velorin\nhello world garbage\n", "nothing in it"},
    };
    OX_ProcessDescription* description = rig.engine().getProcessDescription();
    for (const auto& c : cases) {
        description->restoredOnLoad = 0;
        // Captured anew for each case, so a message of an earlier case cannot satisfy this one.
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(c.bytes.size()), const_cast<char*>(c.bytes.data())),
                  0)
            << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: chunk refused"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << c.what << ": " << log;
        EXPECT_STREQ(rig.effect->getStoredProgramName(), "Keep") << c.what;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both chunks in full on a
        // failure.
        EXPECT_TRUE(rig.chunkText(false) == before) << c.what;
        EXPECT_EQ(description->restoredOnLoad, 0) << c.what;
    }
    // Begins with a patch the instance would accept and is over the limit by the length of that
    // patch, so the size alone is the reason to refuse it.
    std::string huge = before + std::string(OX_AudioMan::kMaxHostStateBytes, ' ');
    testing::internal::CaptureStderr();
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(huge.size()), huge.data()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("far more than any patch"), std::string::npos);
    EXPECT_TRUE(rig.chunkText(false) == before);

    // The two control bytes go and the printable rest of the sequence stays, which leaves
    // "[31mRed".
    const std::string controls = "#pgm=\x1b[31mRed\x07\n" + program;
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(controls.size()), const_cast<char*>(controls.data())),
              1);
    EXPECT_STREQ(rig.effect->getStoredProgramName(), "[31mRed");
}

// A chunk cut short or damaged is refused whole and the effect keeps its
// sound and its program name, as in every format; four zero bytes ahead of a
// whole chunk (the older form) load as in the other formats.
TEST(Vst2Effect, AChunkCutShortOrDamagedIsRefusedAndTheSoundKept) {
    Rig source;
    const int32_t index = source.findPublished(ParamInfo::kContinuous);
    ASSERT_GE(index, 0);
    // Makes the source's patch its own, so the comparison at the end shows that the chunk was
    // really loaded.
    source.engine().setParameterValue(index, true, source.engine().getParamInfo(index, true)->maxValue);
    const std::string whole = source.chunkText(false);
    const auto cuts = velorin::test::stateCuts(whole);
    // Without cuts the loop below would check nothing and pass.
    ASSERT_FALSE(cuts.empty()) << whole.size() << " bytes";

    Rig rig;
    const std::string name = "Keep";
    rig.dispatch(effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
    const std::string before = rig.chunkText(false);
    for (const auto& c : cuts) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(c.bytes.size()), const_cast<char*>(c.bytes.data())),
                  0)
            << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: chunk refused"), std::string::npos) << c.what << ": " << log;
        // Where a cut falls decides which of the two reasons the effect sees first, so either is
        // accepted.
        EXPECT_TRUE(log.find("cut short") != std::string::npos || log.find("damaged") != std::string::npos)
            << c.what << ": " << log;
        EXPECT_STREQ(rig.effect->getStoredProgramName(), "Keep") << c.what;
        EXPECT_TRUE(rig.chunkText(false) == before) << c.what;
    }
    // Built with an explicit length because a string literal would end at its first zero byte.
    std::string prefixed = std::string(4, '\0') + whole;
    EXPECT_EQ(rig.dispatch(effSetChunk, 0, static_cast<intptr_t>(prefixed.size()), prefixed.data()), 1);
    // The patch comes back byte for byte. The name line is part of it, so the source's program
    // name has replaced "Keep".
    EXPECT_TRUE(rig.chunkText(false) == whole);
}

// --- the audio block and MIDI -----------------------------------------------------------------------------------

struct Buffers {
    // The samples, one zeroed vector for each channel. pointers leads into these vectors, so a
    // copy of a Buffers would still point at the original's samples.
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    Buffers(int32_t n, int32_t frames) : channels(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(frames))) {
        for (auto& c : channels) pointers.push_back(c.data());
        // The unused entries up to 16 are null, so code that looks at a channel beyond the real
        // ones reads a null pointer and not memory past the list.
        pointers.resize(16, nullptr);
    }
    float** data() { return pointers.data(); }
};

TEST(Vst2Effect, BlocksMapChannelsAndTheRenderMode) {
    Rig rig;
    rig.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    rig.dispatch(effMainsChanged, 0, 1);
    OX_Globals* g = rig.engine().getGlobals();
    // Four inputs, enough for a stereo main bus and a stereo side chain.
    Buffers in(4, 64), out(2, 64);

    // No frames: nothing rendered, nothing touched.
    g->outputs[0] = nullptr;
    rig.record->processReplacing(rig.record, in.data(), out.data(), 0);
    EXPECT_EQ(g->outputs[0], nullptr);

    // An instrument never passes inputs.
    rig.record->processReplacing(rig.record, in.data(), out.data(), 64);
    // The host passed four input channels, yet the engine sees none while the instrument flag is
    // on.
    EXPECT_EQ(g->inputs[0], nullptr);
    EXPECT_EQ(g->outputs[0], out.pointers[0]);
    EXPECT_EQ(g->outputs[1], out.pointers[1]);
    EXPECT_EQ(g->blockLength, 64);

    // An effect with stereo input and stereo side chain.
    rig.effect->setInstrument(false);
    // The second bus is the side chain. Bus count and width are changed in the description first,
    // and the arrangement set afterwards is checked against them.
    rig.engine().getProcessDescription()->numInputBuses = 2;
    VstSpeakerArrangement four{}, two{}, mono{};
    four.numChannels = 4;
    four.type = kSpeakerArr40Music;
    two.numChannels = 2;
    two.type = kSpeakerArrStereo;
    mono.numChannels = 1;
    // The opcode takes the input arrangement in value, as an integer, and the output arrangement
    // in ptr. Four channels over two stereo buses put channels 0 and 1 on the inputs and 2 and 3
    // on the side chain.
    EXPECT_EQ(rig.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&four), &two), 1);
    rig.record->processReplacing(rig.record, in.data(), out.data(), 64);
    EXPECT_EQ(g->inputs[0], in.pointers[0]);
    EXPECT_EQ(g->inputs[1], in.pointers[1]);
    EXPECT_EQ(g->sideChain[0], in.pointers[2]);
    EXPECT_EQ(g->sideChain[1], in.pointers[3]);
    // Two mono buses: each channel in both slots; a mono output doubles.
    rig.engine().getProcessDescription()->maxChannelsPerBus = 1;
    EXPECT_EQ(rig.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&two), &mono), 1);
    rig.record->processReplacing(rig.record, in.data(), out.data(), 64);
    EXPECT_EQ(g->inputs[0], in.pointers[0]);
    EXPECT_EQ(g->inputs[1], in.pointers[0]);
    EXPECT_EQ(g->sideChain[0], in.pointers[1]);
    EXPECT_EQ(g->sideChain[1], in.pointers[1]);
    EXPECT_EQ(g->outputs[0], out.pointers[0]);
    EXPECT_EQ(g->outputs[1], out.pointers[0]);
    // More channels than the buses hold: refused, and a stereo fallback kept.
    rig.engine().getProcessDescription()->maxChannelsPerBus = 2;
    VstSpeakerArrangement six{};
    six.numChannels = 6;
    // Two buses of two channels hold four, so six are refused.
    EXPECT_EQ(rig.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&six), &two), 0);
    // The effect answers with pointers to arrangements it holds; null at first, so that an answer
    // which writes nothing is caught.
    VstSpeakerArrangement* held[2] = {nullptr, nullptr};
    EXPECT_EQ(rig.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&held[0]), &held[1]), 1);
    ASSERT_NE(held[0], nullptr);
    EXPECT_EQ(held[0]->numChannels, 2);
    EXPECT_EQ(held[0]->type, kSpeakerArrStereo);
    // A missing input arrangement is refused as well.
    EXPECT_EQ(rig.dispatch(effSetSpeakerArrangement, 0, 0, &two), 0);

    // Offline renders in mode 1, the level read again every block; a level
    // the host cannot tell keeps the mode.
    rig.host.processLevel = kVstProcessLevelOffline;
    rig.dispatch(effStartProcess);
    rig.record->processReplacing(rig.record, in.data(), out.data(), 64);
    EXPECT_EQ(rig.engine().getRenderMode(), 1);
    // Neither of the two levels used here. The mode is 1 from the block before, so falling back to
    // real time would show as 0.
    rig.host.processLevel = 9;
    rig.record->processReplacing(rig.record, in.data(), out.data(), 64);
    EXPECT_EQ(rig.engine().getRenderMode(), 1);
    rig.host.processLevel = kVstProcessLevelRealtime;
    rig.record->processReplacing(rig.record, in.data(), out.data(), 64);
    EXPECT_EQ(rig.engine().getRenderMode(), 0);

    // The time request asks for the cycle positions it uses.
    const auto times = rig.host.of(audioMasterGetTime);
    // Guards the back() calls below, which need at least one recorded request.
    ASSERT_FALSE(times.empty());
    EXPECT_TRUE(times.back().value & kVstCyclePosValid);
    EXPECT_EQ(times.back().value, OX_VST_base::kTimeInfoRequest);

    // Each channel count from 1 to 18 must have a type that is not negative; two of them are then
    // checked by name.
    for (int32_t n = 1; n <= 18; ++n) EXPECT_GE(OX_VST_base::fallbackArrangementType(n), 0) << n;
    EXPECT_EQ(OX_VST_base::fallbackArrangementType(2), kSpeakerArrStereo);
    EXPECT_EQ(OX_VST_base::fallbackArrangementType(12), kSpeakerArr102);
}

TEST(Vst2Effect, TransportAndPins) {
    Rig rig;
    OX_Globals* g = rig.engine().getGlobals();
    Buffers in(2, 32), out(2, 32);
    // A tempo of 0 is not usable, so the engine must get 120. The 6/8 bar is 6 * 4 / 8 = 3
    // quarters long.
    rig.host.time.tempo = 0.0;
    rig.host.time.timeSigNumerator = 6;
    rig.host.time.timeSigDenominator = 8;
    rig.host.time.cycleStartPos = 4.0;
    rig.host.time.cycleEndPos = 12.0;
    rig.host.time.flags = kVstTransportCycleActive | kVstCyclePosValid;
    rig.record->processReplacing(rig.record, in.data(), out.data(), 32);
    EXPECT_DOUBLE_EQ(g->tempo, 120.0);
    EXPECT_FLOAT_EQ(g->quartersPerBar, 3.0f);
    EXPECT_DOUBLE_EQ(g->loopStartQuarter, 4.0);
    EXPECT_DOUBLE_EQ(g->loopEndQuarter, 12.0);
    EXPECT_EQ(g->loopActive, 1);
    // Without time information the defaults apply. The 3 quarters of the last block must not
    // remain, so a bar is 4 again.
    rig.host.giveTime = false;
    rig.record->processReplacing(rig.record, in.data(), out.data(), 32);
    EXPECT_DOUBLE_EQ(g->tempo, 120.0);
    EXPECT_FLOAT_EQ(g->quartersPerBar, 4.0f);

    VstPinProperties pin{};
    const std::string product = rig.engine().getProcessDescription()->productName;
    // Pins are counted from 0 and output labels from 1, so pin 1 is "-Out2". The short label has
    // room for six characters of the product name before the number.
    ASSERT_EQ(rig.dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(std::string(pin.label), product + "-Out2");
    EXPECT_EQ(std::string(pin.shortLabel), product.substr(0, 6) + "2");
    // Two outputs are pins 0 and 1, so pin 2 is refused, as is a request without a place for the
    // answer.
    EXPECT_EQ(rig.dispatch(effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(rig.dispatch(effGetOutputProperties, 0, 0, nullptr), 0);
    rig.engine().getProcessDescription()->numInputBuses = 2;
    // With two stereo input buses, pin 2 is the first channel of the second bus and is labelled as
    // the side chain.
    ASSERT_EQ(rig.dispatch(effGetInputProperties, 2, 0, &pin), 1);
    EXPECT_EQ(std::string(pin.label), product + " External Sidechain");
    ASSERT_EQ(rig.dispatch(effGetInputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(std::string(pin.label), product + "-In1");
}

TEST(Vst2Effect, MidiEventsWithoutAllocating) {
    Rig rig;
    rig.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    rig.dispatch(effMainsChanged, 0, 1);
    rig.host.time.tempo = 128.0;
    rig.host.time.timeSigNumerator = 4;
    rig.host.time.timeSigDenominator = 4;
    rig.host.time.flags = kVstTransportPlaying;
    Buffers in(2, 512), out(2, 512);
    // Laid out like the host interface's event list, a count, a reserved word and then the
    // pointers, but with room for eight of them.
    struct Events {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[8];
    } list{};
    VstMidiEvent midi[8]{};
    // Writes to the next free slot and counts it. The list points into midi, so both have to live
    // until the block is rendered. There is no bound check; eight events fit.
    auto add = [&](uint8_t s, uint8_t d1, uint8_t d2) {
        VstMidiEvent& e = midi[list.numEvents];
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(s);
        e.midiData[1] = static_cast<char>(d1);
        e.midiData[2] = static_cast<char>(d2);
        list.events[list.numEvents++] = reinterpret_cast<VstEvent*>(&e);
    };
    add(0x90, 60, 100);
    add(0xE0, 0, 0x40);  // bend centre
    add(0xF8, 0, 0);     // a system message: skipped
    add(0xB0, 7, 100);
    VstEvent other{};
    // Not a MIDI event, so the effect has to pass over it by its type without reading it as one.
    other.type = 6;
    list.events[list.numEvents++] = &other;

    rig.record->processReplacing(rig.record, in.data(), out.data(), 512);  // the first block warms up
    // Created after the first block, so what that block set up is not counted. Handing over the
    // events and rendering them are then both measured.
    velorin::test::AllocationProbe probe;
    EXPECT_EQ(rig.dispatch(effProcessEvents, 0, 0, &list), 1);
    EXPECT_EQ(probe.count(), 0);
    rig.record->processReplacing(rig.record, in.data(), out.data(), 512);
    EXPECT_EQ(probe.count(), 0);
    // Locks are counted too, since waiting for another thread would hold up the audio thread just
    // as an allocation can.
    EXPECT_EQ(probe.locks(), 0);
    float peak = 0.0f;
    // Gives the note 8 * 512 = 4096 frames, about 85 ms at 48 kHz, to become audible; the
    // allocation checks are already done by then.
    for (int block = 0; block < 8; ++block) {
        rig.record->processReplacing(rig.record, in.data(), out.data(), 512);
        for (float s : out.channels[0]) peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.0f);
}

// A host's MIDI of one block: note and controller messages at frame 0.
struct MidiBlock {
    struct List {
        int32_t numEvents = 0;
        intptr_t reserved = 0;
        VstEvent* events[16] = {};
    } list;
    // Zeroed, which leaves the frame offsets at 0. list points into this array, so a filled
    // MidiBlock must not be copied.
    VstMidiEvent midi[16]{};
    // Appends a message without a bound check; the block holds 16.
    void add(uint8_t status, uint8_t d1, uint8_t d2) {
        VstMidiEvent& e = midi[list.numEvents];
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(d1);
        e.midiData[2] = static_cast<char>(d2);
        list.events[list.numEvents++] = reinterpret_cast<VstEvent*>(&e);
    }
    VstEvents* events() { return reinterpret_cast<VstEvents*>(&list); }
};

// A resumed effect at 48 kHz whose host plays its transport block by block.
struct Player {
    static constexpr int32_t kBlock = 256;
    // Held by reference, so the rig has to outlive its player.
    Rig& rig;
    Buffers in{2, kBlock}, out{2, kBlock};
    // Sets the sample rate and block size before it resumes the effect, so processing starts with
    // them known. The transport flags are left alone; a test starts the transport with setPlaying.
    explicit Player(Rig& r) : rig(r) {
        rig.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        rig.dispatch(effSetBlockSize, 0, kBlock);
        rig.dispatch(effMainsChanged, 0, 1);
        rig.host.time.sampleRate = 48000.0;
        rig.host.time.tempo = 120.0;
        rig.host.time.timeSigNumerator = 4;
        rig.host.time.timeSigDenominator = 4;
    }
    // Gives the host's clock a position in samples and the matching one in quarters.
    void setPlaying(bool playing, double samplePosition) {
        rig.host.time.flags = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | (playing ? kVstTransportPlaying : 0);
        rig.host.time.samplePos = samplePosition;
        // 120 beats a minute are 2 quarters a second, so sample 96000 is second 2 and quarter 4.
        // The factor belongs to the tempo and rate set in the constructor and has to change with
        // them.
        rig.host.time.ppqPos = samplePosition / 48000.0 * 2.0;
    }
    // One block (with its MIDI, if any); a playing transport moves on.
    void block(MidiBlock* midi = nullptr) {
        // Events belong to the block rendered next, so they are handed over first.
        if (midi) rig.dispatch(effProcessEvents, 0, 0, midi->events());
        rig.record->processReplacing(rig.record, in.data(), out.data(), kBlock);
        // Moved on after rendering, so the next block starts exactly where this one ended and the
        // effect sees no gap. A stopped transport keeps its position.
        if (rig.host.time.flags & kVstTransportPlaying) setPlaying(true, rig.host.time.samplePos + kBlock);
    }
    // A chord and its release from the song's start; both channels of every block.
    std::vector<float> passage() {
        std::vector<float> sound;
        MidiBlock on, off;
        on.add(0x90, 48, 90);
        on.add(0x90, 55, 110);
        off.add(0x80, 48, 0);
        off.add(0x80, 55, 0);
        // Starting at 0 again makes each call a jump back for a transport that had moved on.
        setPlaying(true, 0.0);
        for (int b = 0; b < 12; ++b) {
            // The chord starts with block 0 and its note-offs come with block 5, at sample 1280,
            // which leaves seven blocks of release.
            block(b == 0 ? &on : b == 5 ? &off : nullptr);
            // Adds the left channel of the block and then the right, so one block takes up 512
            // values.
            for (const auto& c : out.channels) sound.insert(sound.end(), c.begin(), c.end());
        }
        return sound;
    }
};

// The host plays a passage, stops while its release still sounds and plays
// it again from the start: the same bits, as in the other formats.
TEST(Vst2Effect, APassagePlayedAgainFromTheTransportsStartSoundsTheSame) {
    Rig rig;
    Player player(rig);
    player.setPlaying(false, 0.0);
    for (int b = 0; b < 40; ++b) player.block();  // past the patch's fade-in
    const std::vector<float> first = player.passage();
    // Two silent passages would be equal as well, so the first one has to contain sound.
    ASSERT_NE(first, std::vector<float>(first.size(), 0.0f)) << "the patch is not heard";
    // The twelve blocks end soon after the note-offs, so voices may still sound when the host
    // stops. One block is rendered stopped before the replay.
    player.setPlaying(false, 0.0);
    player.block();
    const std::vector<float> again = player.passage();
    // Finds the first value that differs. Divided by the 512 values of a block, it tells in which
    // block the replay went wrong.
    size_t at = 0;
    while (at < first.size() && first[at] == again[at]) ++at;
    EXPECT_EQ(at, first.size()) << "the replay differs from block " << at / (2 * Player::kBlock);
}

// Values a host sets between the two-decimal steps of the patch text come
// back from the chunk bit for bit, in a new instance as in the same one.
TEST(Vst2Effect, HostValuesComeBackFromTheChunkExactly) {
    // Outlives the first rig, so the values of the closed instance can be compared with those of
    // the new one.
    std::map<int32_t, float> set;
    std::string chunk;
    {
        Rig rig;
        int32_t n = 0;
        for (int32_t p = 0; p < rig.record->numParams && n < 12; ++p) {
            const ParamInfo* info = rig.engine().getParamInfo(p, true);
            if (!info || info->baseKind() != ParamInfo::kContinuous || info->minValue >= info->maxValue) continue;
            // Runs from 0.123457 to about 0.802 in twelve steps, inside the range and off the
            // two-decimal grid.
            const float normalized = 0.123457f + 0.0617f * static_cast<float>(n++);
            rig.record->setParameter(rig.record, p, normalized);
            // Keeps what the effect reports and not what was asked for, because the way into the
            // parameter's range and back may already round.
            set[p] = rig.record->getParameter(rig.record, p);
        }
        // Makes sure that twelve parameters were really tried.
        ASSERT_EQ(n, 12);
        chunk = rig.chunkText(false);
        ASSERT_FALSE(chunk.empty());
    }
    Rig next;
    ASSERT_EQ(next.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1);
    for (const auto& [p, value] : set) {
        const float back = next.record->getParameter(next.record, p);
        // Compares the bits, since EXPECT_FLOAT_EQ would accept a neighbouring value.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << p << ": " << back << " for " << value;
    }
    // A round value keeps its short form: stored patches read as before.
    EXPECT_NE(chunk.find("=0.00\n"), std::string::npos);
}

// The loudest sample in both channels of the last rendered block; earlier blocks have been
// overwritten.
float peakOf(const Player& player) {
    float peak = 0.0f;
    for (const auto& c : player.out.channels)
        for (float v : c) peak = std::max(peak, std::fabs(v));
    return peak;
}

// A learned controller's moves reach the host as the parameter's
// automation, in the block, like a knob's.
TEST(Vst2Effect, ALearnedControllersMovesAutomateTheHost) {
    Rig rig;
    Player player(rig);
    const int32_t index = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const ParamInfo* info = rig.engine().getParamInfo(index, false);
    // The parameter now waits for a controller. The first message, with value 64, both ties
    // controller 21 to it and moves it, so all three values must be reported.
    rig.engine().setMidiLearnTarget(index);
    for (const uint8_t value : {64, 100, 20}) {
        // Cleared for each value, so exactly one automation call belongs to each move.
        rig.host.calls.clear();
        MidiBlock cc;
        cc.add(0xB0, 21, value);
        player.block(&cc);
        const auto automated = rig.host.of(audioMasterAutomate);
        ASSERT_EQ(automated.size(), 1u) << int(value);
        // The engine was given the internal index; the host has to hear the published one.
        EXPECT_EQ(automated[0].index, info->automationIndex);
        // The host gets the normalized value, the same one it would read back from the record.
        EXPECT_FLOAT_EQ(automated[0].opt, rig.record->getParameter(rig.record, info->automationIndex));
    }
}

// A host that stops calling process without suspending the effect: an edit
// made then is in the chunk taken at once, and the next one reaches the
// engine once no block has come for a while.
TEST(Vst2Effect, AnEditMadeWhileNoBlockComesReachesTheEngineAndTheChunk) {
    Rig rig;
    Player player(rig);
    // Lets the effect see a running host first, so that the later silence counts as blocks that
    // stopped coming.
    for (int b = 0; b < 4; ++b) player.block();
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    // Queues an edit without setting the engine's value; a block, a chunk request or a late enough
    // idle has to take it in.
    const auto edit = [&](float value) {
        rig.effect->getEditorParams().push(
            {static_cast<uint32_t>(cutoff), value, true, 0, OX_EditorParamCore::Kind::kValue});
    };
    edit(94.0f);
    const std::string chunk = rig.chunkText(false);
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 94.0f);
    {
        // Its construction sets the fake time to 1000.0 again, which changes nothing because the
        // time has not moved yet.
        Rig reopened;
        ASSERT_EQ(reopened.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()),
                                    const_cast<char*>(chunk.data())),
                  1);
        EXPECT_EQ(reopened.engine().getParameterValue(cutoff, false), 94.0f);
    }
    // The reopened instance's rig put the host and the clock back.
    gHost = &rig.host;
    OX_VST_base::setClock(&fakeClock);
    edit(40.0f);
    rig.dispatch(effEditIdle);
    // Half a second without a block is still too short; at 1.5 s, after the next step, the idle
    // takes the edit in. The limit lies somewhere between the two.
    gNow += 0.5;
    rig.dispatch(effEditIdle);
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 94.0f) << "the host's next block may yet take it";
    gNow += 1.0;
    rig.dispatch(effEditIdle);
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 40.0f);
    // The edit was already taken in by the idle, and the returning block must leave the value as
    // it is.
    player.block();
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 40.0f) << "the host comes back";
}

// A held chord whose note-offs fell in a gap of the playing transport (or
// while no block came for seconds) ends when the host resumes.
TEST(Vst2Effect, AChordWhoseNoteOffsFellInAGapIsSilentAfterIt) {
    // kNone is the control: with no gap the chord must still sound, which shows that the silence
    // in the other two cases comes from the gap.
    enum class Gap { kNone, kTransport, kNoBlocks };
    for (const Gap gap : {Gap::kNone, Gap::kTransport, Gap::kNoBlocks}) {
        SCOPED_TRACE(static_cast<int>(gap));
        Rig rig;
        Player player(rig);
        player.setPlaying(true, 0.0);
        MidiBlock chord;
        for (uint8_t key : {48, 55, 64}) chord.add(0x90, key, 110);
        player.block(&chord);
        float before = 0.0f;
        for (int b = 0; b < 20; ++b) {
            player.block();
            before = std::max(before, peakOf(player));
        }
        // The chord has to be heard first, or silence afterwards would prove nothing.
        ASSERT_GT(before, 1e-3f);
        // block() has already moved the position to where the next block should start, so adding
        // 96000 samples leaves a hole of 2 s at 48 kHz.
        if (gap == Gap::kTransport) player.setPlaying(true, rig.host.time.samplePos + 96000.0);
        if (gap == Gap::kNoBlocks) {
            // The transport position stays continuous here; the gap shows just on the clock, as
            // two idles 2.0 s apart with no block between them.
            rig.dispatch(effEditIdle);
            gNow += 2.0;
            rig.dispatch(effEditIdle);
        }
        // Includes the first block after the gap, so the notes must be cut there and may not fade
        // out over the blocks that follow.
        float after = 0.0f;
        for (int b = 0; b < 4; ++b) {
            player.block();
            after = std::max(after, peakOf(player));
        }
        if (gap == Gap::kNone)
            EXPECT_GT(after, 1e-3f) << "the chord goes on";
        else
            EXPECT_LT(after, 1e-6f) << "the chord ended with the gap";
    }
}

// --- parameters ---------------------------------------------------------------------------------------------------

TEST(Vst2Effect, ParametersInTheHostsRange) {
    Rig rig;
    const int32_t integer = rig.findPublished(ParamInfo::kInteger);
    const int32_t continuous = rig.findPublished(ParamInfo::kContinuous);
    ASSERT_GE(integer, 0);
    ASSERT_GE(continuous, 0);
    const ParamInfo* i = rig.engine().getParamInfo(integer, true);
    rig.record->setParameter(rig.record, integer, 0.5f);
    // An integer parameter takes the nearest whole step. For a range of 0 to 5 the middle is 2.5,
    // which becomes 3, and the host then reads back 3 / 5 = 0.6 and not the 0.5 it set.
    const float expected = std::floor(i->minValue + (i->maxValue - i->minValue) * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(integer, true), expected);
    EXPECT_FLOAT_EQ(rig.record->getParameter(rig.record, integer),
                    (expected - i->minValue) / (i->maxValue - i->minValue));
    const ParamInfo* c = rig.engine().getParamInfo(continuous, true);
    rig.record->setParameter(rig.record, continuous, 0.5f);
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(continuous, true), c->minValue + (c->maxValue - c->minValue) * 0.5f);
    // A value that is not a number must not get stuck in the parameter, and the 7.0 after it is
    // limited to the top of the range.
    rig.record->setParameter(rig.record, continuous, NAN);
    rig.record->setParameter(rig.record, continuous, 7.0f);
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(continuous, true), c->maxValue);
    // Host index 10000 is internal parameter 0.
    EXPECT_EQ(rig.effect->hostParamInfo(10000), rig.engine().getParamInfo(0, false));
    EXPECT_EQ(rig.effect->hostParamInfo(-1), nullptr);

    // Names are bounded and shortened from 24 characters on.
    for (int32_t p = 0; p < rig.record->numParams; ++p) {
        char name[kVstExtMaxParamStrLen + 16];
        // The filler shows how far the effect writes: a terminator must come before byte 24, and
        // the byte just past the field must be untouched.
        std::memset(name, 0x55, sizeof name);
        rig.dispatch(effGetParamName, p, 0, name);
        const size_t length = strnlen(name, sizeof name);
        ASSERT_LT(length, 24u) << p;
        EXPECT_EQ(static_cast<uint8_t>(name[kVstExtMaxParamStrLen]), 0x55) << p;
        const ParamInfo* info = rig.engine().getParamInfo(p, true);
        const std::string module = rig.engine().getModuleTableEntry(info->moduleId)->shortId;
        const std::string whole = module + " | " + info->longName;
        // Longer names are shortened, and the short form is not compared here; the bound above
        // covers them.
        if (whole.size() < 24) {
            EXPECT_EQ(std::string(name), whole) << p;
        }
    }
    char text[kVstExtMaxParamStrLen];
    rig.dispatch(effGetParamDisplay, continuous, 0, text);
    // The host asks by published index and the engine by internal index. Both must give the same
    // text for the maximum left by the 7.0 above.
    EXPECT_STREQ(text, rig.engine().getDisplayValueText(c->ParamID, 2).value);
    // An index far beyond the last parameter still gets a label and not an untouched buffer.
    rig.dispatch(effGetParamLabel, 1 << 20, 0, text);
    EXPECT_STREQ(text, "unit");
}

// One naming rule in every format, over all published parameters, within
// the name field's bound: the names tell every parameter apart, the host
// indexes are those hosts knew.
TEST(Vst2Effect, NamesKeepTheHostNameRule) {
    Rig rig;
    std::map<int32_t, std::string> names;
    for (int32_t p = 0; p < rig.record->numParams; ++p) {
        // Zeroed and one byte longer than the field, so the name ends even if the effect filled
        // the whole field.
        char name[kVstExtMaxParamStrLen + 1] = {};
        rig.dispatch(effGetParamName, p, 0, name);
        names[p] = name;
    }
    // 23 is the longest name that the shortening from 24 characters on allows.
    host_names::checkNames(rig.engine(), names, 23);
}

TEST(Vst2Effect, EngineChangesAreReportedNotWrittenBack) {
    Rig rig;
    const int32_t continuous = rig.findPublished(ParamInfo::kContinuous);
    const ParamInfo* c = rig.engine().getParamInfo(continuous, true);
    const float value = c->minValue + (c->maxValue - c->minValue) * 0.25f;
    // Sets the engine directly, as a change from inside would; the host hears of it through the
    // callback below.
    rig.engine().setParameterValue(c->ParamID, false, value);
    rig.host.calls.clear();
    // The notice carries the internal index, which the effect has to translate into the published
    // one for the host.
    rig.effect->audioManHostCallback(OX_VST_base::kParameterChanged, c->ParamID);
    const auto automated = rig.host.of(audioMasterAutomate);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, continuous);
    EXPECT_NEAR(automated[0].opt, 0.25f, 1e-6f);
    // Reporting must not send the normalized value back into the engine, where the conversion
    // could alter it.
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(c->ParamID, false), value);

    // Latency changes reach the record and the host.
    rig.engine().getProcessDescription()->latency = 77;
    // The new delay has to be in the record as well, since a host reads it there once it is told
    // of the change.
    rig.effect->audioManHostCallback(OX_VST_base::kLatencyChanged, 0);
    EXPECT_EQ(rig.record->initialDelay, 77);
    EXPECT_EQ(rig.host.of(audioMasterIOChanged).size(), 1u);
}

// --- NKS ---------------------------------------------------------------------------------------------------------------

TEST(Vst2Nks, PropertyRequests) {
    Rig rig;
    // The request sits in the upper 16 bits and the property in the lower 16 of one index.
    auto selector = [](int32_t request, int32_t property) { return (request << 16) | property; };
    // Starts with all bits set, so an answer that was not written cannot pass for a small number.
    int64_t word = -1;
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestGet, 12), 0, &word), 1);
    // Looks at the lower 32 bits alone, while the next answer is compared over the full 64.
    EXPECT_EQ(static_cast<int32_t>(word), 3);
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestGet, 32), 0, &word), 1);
    EXPECT_EQ(word, 2);
    // A missing destination and an unknown property are both refused.
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestGet, 12), 0, nullptr), 0);
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestGet, 99), 0, &word), 0);
    uint8_t info[16] = {};
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestInfo, 13), 0, info), 1);
    int64_t size = 0;
    // The answer starts with the size of the property as eight bytes; a flag byte follows. The
    // size of 4 agrees with the set requests below, where 4 bytes are taken and 8 refused.
    std::memcpy(&size, info, 8);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(info[8], 1);
    int32_t big = 1;
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestSet, 13), 4, &big), 1);
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestSet, 13), 8, &big), 0);
    // This property can be set without data.
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(OX_VST_Edit::kRequestSet, 34), 0, nullptr), 1);
    EXPECT_EQ(rig.dispatch(effVendorSpecific, selector(0x4142, 12), 0, &word), 0);
}

TEST(Vst2Nks, KeyColoursKeyStatesAndAssignments) {
    Rig rig;
    // Hosts without the vendor callbacks hear nothing.
    rig.effect->audioManHostCallback(OX_VST_base::kNksKeyColours, 100);
    EXPECT_TRUE(rig.host.of(audioMasterVendorSpecific).empty());

    // The effect was built while the host still said no, so it has to ask again when it sends and
    // cannot rely on an earlier answer.
    rig.host.nks = true;
    // The engine's 100 goes out as 15 and its 50 as 7, which fits a scale of 15 / 100 with the
    // fraction cut: 7.5 becomes 7.
    for (const auto& [colour, sent] : {std::pair{100, 15}, std::pair{50, 7}}) {
        rig.host.calls.clear();
        rig.effect->audioManHostCallback(OX_VST_base::kNksKeyColours, colour);
        const auto messages = rig.host.of(audioMasterVendorSpecific);
        // One message for each key from 0 to 127, in this order.
        ASSERT_EQ(messages.size(), 128u);
        for (int32_t key = 0; key < 128; ++key) {
            EXPECT_EQ(messages[key].index, (OX_VST_Edit::kHostMessageTag << 16) | OX_VST_Edit::kMsgKeyColour);
            EXPECT_EQ(messages[key].bytes, (std::vector<uint8_t>{static_cast<uint8_t>(key), static_cast<uint8_t>(sent)}));
        }
    }

    // Key states from the engine's 16-byte key bitmap.
    rig.effect->audioManHostCallback(OX_VST_base::kNksKeyStates, 0);  // no key-state parameter: nothing
    // Gives the effect a key-state parameter, without which it sends no key states.
    rig.effect->setKeyStateParameter(1);
    uint8_t bitmap[16] = {};
    rig.effect->bitmap = bitmap;
    // Presses exactly the given keys, triggers one update and returns the messages sent for it.
    // The effect remembers the last state, so the order of the calls below matters.
    auto keys = [&](std::initializer_list<int> down) {
        std::memset(bitmap, 0, sizeof bitmap);
        // Key 60 is bit 4 of byte 7.
        for (int k : down) bitmap[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
        rig.host.calls.clear();
        rig.effect->audioManHostCallback(OX_VST_base::kNksKeyStates, 0);
        std::vector<std::vector<uint8_t>> sent;
        for (const Call& c : rig.host.of(audioMasterVendorSpecific)) sent.push_back(c.bytes);
        return sent;
    };
    EXPECT_EQ(keys({60}), (std::vector<std::vector<uint8_t>>{{60, 127}}));
    // Just the differences are sent: 60 goes up and 64 goes down, in key order. The same state
    // once more sends nothing.
    EXPECT_EQ(keys({64}), (std::vector<std::vector<uint8_t>>{{60, 0}, {64, 127}}));
    EXPECT_TRUE(keys({64}).empty());

    // Assignments go only with "NKS Auto Map" on.
    rig.host.calls.clear();
    rig.effect->audioManHostCallback(OX_VST_base::kNksAssignments, 0);
    AudioPrefEnum* autoMap = rig.engine().getPreference("NKS Auto Map");
    // The outcome is checked when the preference is missing or off; with it on, this test makes no
    // claim about the messages.
    if (!autoMap || autoMap->value != 1) {
        EXPECT_TRUE(rig.host.of(audioMasterVendorSpecific).empty());
    }
}

// --- the editor -------------------------------------------------------------------------------------------------------

TEST(Vst2Editor, OpensClosesSizesAndTakesKeys) {
    Rig rig;
    int parentWindow = 0;
    ERect* rect = nullptr;
    ASSERT_EQ(rig.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    // The size is answered before the editor has been opened, but it is still empty.
    EXPECT_EQ(rect->right, 0);
    EXPECT_EQ(rig.dispatch(effEditKeyDown, 0, VKEY_F5), 0);  // closed: nobody takes keys

    ASSERT_EQ(rig.dispatch(effEditOpen, 0, 0, &parentWindow), 1);
    OX_VST_Editor* editor = rig.effect->getVstEditor();
    ASSERT_TRUE(editor->isOpen());
    ASSERT_NE(editor->getViewInterface(), nullptr);
    ASSERT_EQ(rig.dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->right, 900);
    EXPECT_EQ(rect->bottom, 600);
    const auto sizes = rig.host.of(audioMasterSizeWindow);
    ASSERT_EQ(sizes.size(), 1u) << "the host is asked for the editor's size once";
    EXPECT_EQ(sizes.back().index, 900);
    EXPECT_EQ(sizes.back().value, 600);
    // A size the editor chooses (its size menu) asks the host once too.
    editor->getViewInterface()->resize(1000.0f, 700.0f);
    ASSERT_EQ(rig.host.of(audioMasterSizeWindow).size(), 2u);
    EXPECT_EQ(rig.host.of(audioMasterSizeWindow).back().index, 1000);
    ASSERT_EQ(rig.dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, 1000);

    // Valid until the editor closes; the checks on first all come before that.
    RecordingEditor* first = gEditors.back();
    // The virtual key decides: F5 reaches the view as 'h' and the character 'x' given with it is
    // ignored.
    EXPECT_EQ(rig.dispatch(effEditKeyDown, 'x', VKEY_F5), 1);
    EXPECT_EQ(rig.dispatch(effEditKeyDown, 'x', 0), 0);  // a plain character is the view's own
    EXPECT_EQ(rig.dispatch(effEditKeyDown, 'q', 60), 1);  // beyond the table: the character
    // Key releases are not passed on, so the list below holds the two accepted presses alone.
    EXPECT_EQ(rig.dispatch(effEditKeyUp, 0, VKEY_F5), 0);
    EXPECT_EQ(first->keys, (std::vector<std::pair<int32_t, uint32_t>>{{'h', 0}, {'q', 0}}));
    // Four modifier bits of the platform come out as the four lowest bits, 15 together. Setting
    // them all at once does not tell which one becomes which.
    EXPECT_TRUE(editor->handleKeyEvent('a', (1u << 9) | (1u << 12) | (1u << 11) | (1u << 8)));
    EXPECT_EQ(first->keys.back(), (std::pair<int32_t, uint32_t>{'a', 15}));

    // An engine change reaches the open editor at the next idle.
    rig.effect->audioManHostCallback(OX_VST_base::kParameterChanged, 0);
    rig.dispatch(effEditIdle);

    rig.dispatch(effEditClose);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getViewInterface(), nullptr);
    rig.dispatch(effEditClose);  // a second close does nothing
    ASSERT_EQ(rig.dispatch(effEditOpen, 0, 0, &parentWindow), 1);
    // Opening again has called the factory a second time, so the first view was not reused.
    EXPECT_EQ(gEditors.size(), 2u);
    EXPECT_NE(editor->getViewMan(), nullptr);
    EXPECT_EQ(rig.dispatch(effEditKeyDown, 0, VKEY_RETURN), 1);
    // Return has no character in the message and arrives as code 13.
    EXPECT_EQ(gEditors.back()->keys, (std::vector<std::pair<int32_t, uint32_t>>{{13, 0}}));
}

}  // namespace
