// "iCom": the ring of messages for the editor, the text form with its
// markers, and delivery to kinds, objects and the preferences.
#include "OrvexFrame/engine/OX_InterComObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/std/LogCapture.h"

using enginetest::EngagedEngine;
using enginetest::RecordingModule;
using velorin::test::StderrFile;

namespace {

// Counts matches that do not overlap: each search resumes behind the previous match, so "aa" in
// "aaaa" counts 2. The needle must not be empty, because the search would then find the same place
// for ever. The tests use it on captured log text to prove that a warning appears exactly once.
int interComCountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// An engaged engine with one recording module "Rec: Recorder".
struct InterComRig {
    // The lookup follows engage() and uses the short id before the colon in "Rec: Recorder". The
    // cast leaves recorder null if no object has that name or if it is of another type, so a test
    // that relies on it should check it first.
    InterComRig() {
        engine.engage();
        recorder = dynamic_cast<RecordingModule*>(engine.findObjectByName("Rec"));
    }
    // The callback hands the recorder to the engine as a raw pointer and the rig does not delete
    // it. Tests reach the module through the recorder pointer, which must not be used after the
    // engine is gone.
    EngagedEngine engine{[](EngagedEngine& e) { e.add(new RecordingModule(&e, "Rec: Recorder", {})); }};
    RecordingModule* recorder = nullptr;
    OX_InterComObject& icom() { return *engine.getInterCom(); }
};

// Copies of what parseMessage wrote, so that a test can compare the results after the buffers
// inside parse() are gone.
struct Parsed {
    int32_t count;
    std::vector<std::string> addressees;
    std::string subject;
    std::string payload;
};

// Runs parseMessage on local buffers and copies the results out. maxLength bounds how much of text
// is read, payloadSize is the room for the payload with its terminator and must be at least 1. The
// returned count is used to index the addressee array, so it has to stay within kMaxAddressees.
Parsed parse(const char* text, int32_t maxLength = 1024, int32_t payloadSize = 1024) {
    OX_String32 addressees[OX_InterComObject::kMaxAddressees];
    OX_String32 subject;
    // The vector starts zero-filled, so the payload reads as an empty string even if the parser
    // writes nothing into it.
    std::vector<char> payload(static_cast<size_t>(payloadSize));
    Parsed p;
    p.count = OX_InterComObject::parseMessage(addressees, subject, payload.data(), payloadSize, text, maxLength);
    for (int32_t i = 0; i < p.count; ++i) p.addressees.emplace_back(addressees[i]);
    p.subject = subject;
    p.payload = payload.data();
    return p;
}

}  // namespace

// Pins the numbers the other tests build on: 64 slots of 512 bytes, and three parameters in a
// fixed order, where index 0 takes messages in, index 1 gives them out and index 2 is the count.
TEST(InterCom, ParametersAndFlags) {
    InterComRig rig;
    OX_InterComObject& icom = rig.icom();
    EXPECT_STREQ(icom.getName(), "iCom");
    EXPECT_EQ(icom.getSlotCount(), 64);
    EXPECT_EQ(icom.getSlotSize(), 512);
    EXPECT_TRUE(icom.hasFlag(OX_AudioObject::AudioMetaProcess));
    EXPECT_TRUE(icom.hasFlag(OX_AudioObject::parametersInParent));
    // Bit 8 corresponds to entry 8 of OX_ObjectKindNames, checked below to be "ViewMan": the
    // kind's position in the name table is its bit in the flags.
    EXPECT_TRUE(icom.getFlags() & (1u << 8)) << "a broadcast to ViewMan reaches it";
    EXPECT_EQ(icom.getParentObject(), rig.engine.getParameterCore());
    EXPECT_STREQ(OX_ObjectKindNames[8], "ViewMan");
    EXPECT_STREQ(OX_ObjectKindNames[15], "ViewSceneObject");

    struct Expect {
        const char* shortName;
        const char* longName;
        int32_t kind;
        float maximum;
        float defaultValue;
        uint32_t flags;
    };
    // The two text parameters differ in their names and in the single flag bit 0x1000. Their
    // maximum of 511 is one less than the slot size, and the maximum of MSGqd equals the slot
    // count.
    const Expect expected[] = {{"iMSG", "intercom MSG", 1540, 511, 1, 0x8001180u},
                               {"iMSGt", "MSG transmit", 1540, 511, 1, 0x8000180u},
                               {"MSGqd", "messages queued", 3, 64, 0, 0u}};
    for (int32_t i = 0; i < 3; ++i) {
        const ParamInfo* info = icom.getParameterInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, expected[i].shortName);
        EXPECT_STREQ(info->longName, expected[i].longName);
        EXPECT_EQ(info->kind, expected[i].kind);
        EXPECT_EQ(info->maxValue, expected[i].maximum);
        EXPECT_EQ(info->defaultValue, expected[i].defaultValue);
        EXPECT_EQ(info->flags, expected[i].flags);
        // They are parameters of the engine, found by module and name.
        EXPECT_GE(rig.engine.index("iCom", expected[i].shortName), 0);
    }
    // Indices 0 to 2 are valid and 3 is the first one past the end. Of the parameters asked here,
    // the text one has no value pointer while the counter has one.
    EXPECT_EQ(icom.getParameterInfo(3), nullptr);
    EXPECT_EQ(icom.getParameterPointer(0), nullptr);
    EXPECT_NE(icom.getParameterPointer(2), nullptr);
    EXPECT_EQ(icom.getParameterData(0), nullptr);
}

// The ring holds one message fewer than it has slots. The 64th message therefore pushes out "1",
// logs one warning and leaves 63 messages, "2" to "64", which come out in the order they were
// queued.
TEST(InterCom, AFullRingDropsTheOldestOnce) {
    InterComRig rig;
    OX_InterComObject& icom = rig.icom();
    StderrFile log;
    for (int i = 1; i <= 64; ++i) icom.queueMessage("ViewMan", "S", std::to_string(i).c_str());
    const std::string text = log.text();
    EXPECT_EQ(interComCountOf(text, "Too many messages queued"), 1);
    EXPECT_EQ(icom.getMessagesQueued(), 63);

    // The lock is taken after the queueing is finished and held across the takes. Each returned
    // pointer is copied into a string before the next take.
    std::lock_guard<std::mutex> lock(OX_InterComObject::processMutex());
    for (int i = 2; i <= 64; ++i) {
        const char* taken = icom.takeMessage();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(std::string(taken), "\\@ViewMan\\#S\\+" + std::to_string(i));
    }
    EXPECT_EQ(icom.takeMessage(), nullptr);
    EXPECT_EQ(icom.getMessagesQueued(), 0);
}

// Queues two messages directly and one through the engine, then collects all three in order. The
// one sent through the engine arrives without an idle tick because no block is being rendered. A
// list of addressees stays one message, with its comma kept in the text.
TEST(InterCom, TheEditorCollectsThroughTheParameters) {
    InterComRig rig;
    rig.icom().queueMessage("ViewMan", "A", "1");
    rig.icom().queueMessage("ViewMan,Preferences", "B", "2");
    rig.engine.messageToInterCom("ViewMan", "C", "3");
    const std::vector<std::string> texts = rig.engine.collect();
    EXPECT_EQ(texts, (std::vector<std::string>{"\\@ViewMan\\#A\\+1", "\\@ViewMan,Preferences\\#B\\+2",
                                               "\\@ViewMan\\#C\\+3"}));
    // A fourth take finds nothing and the count stays 0.
    std::lock_guard<std::mutex> lock(OX_InterComObject::processMutex());
    EXPECT_EQ(rig.engine.getParameterValueComplex(rig.engine.index("iCom", "iMSGt")), nullptr);
    EXPECT_EQ(rig.engine.getParameterValue(rig.engine.index("iCom", "MSGqd"), false), 0.0f);
}

TEST(InterCom, ParseCases) {
    struct Case {
        const char* text;
        std::vector<std::string> addressees;
        const char* subject;
        const char* payload;
    };
    const Case cases[] = {
        {"\\@a,b\\#subj\\+pay", {"a", "b"}, "subj", "pay"},
        {"hello", {}, "", "hello"},                              // no marker: payload only
        {"pre\\@x\\#s", {"x"}, "s", "pre"},                       // text before the markers stays
        {"pre\\@x\\#s\\+post", {"x"}, "s", "post"},               // "\+" restarts the payload
        {"pre\\@x\\#s\\+", {"x"}, "s", ""},                       // ... even when nothing follows
        {"\\@a,,b\\#s\\+p", {"a", "", "b"}, "s", "p"},            // an empty addressee
        {"\\@x\\#a\\b\\+p", {"x"}, "a\\b", "p"},                  // other escapes stay
        {"\\@x\\#s\\+1,2", {"x"}, "s", "1,2"},                    // commas are plain outside the list
        {"\\@x\\#s\\+a\\", {"x"}, "s", "a\\"},                    // a trailing backslash
        {"", {}, "", ""},
    };
    // Each case uses the default limits of 1024, far above the longest text, so no cut plays a
    // part here. The text is streamed into the failure message to tell the cases apart.
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.addressees, c.addressees) << c.text;
        EXPECT_EQ(p.subject, c.subject) << c.text;
        EXPECT_EQ(p.payload, c.payload) << c.text;
    }
}

TEST(InterCom, ParsingIsBounded) {
    StderrFile log;
    // Ten addressees: eight kept.
    const Parsed many = parse("\\@1,2,3,4,5,6,7,8,9,10\\#s\\+p");
    // The ninth and tenth names are dropped, yet the subject and payload behind them are still
    // parsed. The warning comes once for the message, not once for each dropped name.
    EXPECT_EQ(many.count, 8);
    EXPECT_EQ(many.addressees.back(), "8");
    EXPECT_EQ(many.payload, "p");
    // Overlong addressee, subject and payload are cut to their fields.
    const std::string longName(40, 'n');
    const std::string longSubject(40, 's');
    const std::string text = "\\@" + longName + "\\#" + longSubject + "\\+" + std::string(100, 'p');
    // Names of 40 characters keep 31, and a payload field of 16 bytes keeps 15 characters, which
    // leaves room for the terminator.
    const Parsed cut = parse(text.c_str(), 1024, 16);
    EXPECT_EQ(cut.addressees[0], std::string(31, 'n'));
    EXPECT_EQ(cut.subject, std::string(31, 's'));
    EXPECT_EQ(cut.payload, std::string(15, 'p'));
    const std::string lines = log.text();
    EXPECT_EQ(interComCountOf(lines, "more than 8 addressees"), 1);
    EXPECT_EQ(interComCountOf(lines, "intercom addressee cut"), 1);
    EXPECT_EQ(interComCountOf(lines, "intercom subject cut"), 1);
    EXPECT_EQ(interComCountOf(lines, "intercom payload cut"), 1);

    // An unterminated text is read no further than the limit.
    const char raw[6] = {'\\', '@', 'a', '\\', '#', 'b'};
    // The array has no terminator, so the limit of 6 is what ends the subject after "b".
    const Parsed bounded = parse(raw, 6);
    EXPECT_EQ(bounded.addressees, std::vector<std::string>{"a"});
    EXPECT_EQ(bounded.subject, "b");
    // A marker split by the limit is a plain backslash.
    const Parsed split = parse(raw, 4);
    // With a limit of 4 the parser sees backslash, "@", "a", backslash. The "#" lies beyond the
    // limit, so the last backslash joins the addressee.
    EXPECT_EQ(split.addressees, std::vector<std::string>{"a\\"});
    // A null text gives 0 addressees, and null output pointers are accepted along with it.
    EXPECT_EQ(OX_InterComObject::parseMessage(nullptr, nullptr, nullptr, 0, nullptr, 10), 0);
}

TEST(InterCom, FormattingIsBounded) {
    char buffer[600];
    // The result is the text length without the terminator: 9 for the addressee part, 7 for the
    // subject part and 9 for the payload part make 25.
    EXPECT_EQ(OX_InterComObject::formatMessage(buffer, sizeof buffer, "ViewMan", "COM_X", "payload"), 25);
    EXPECT_STREQ(buffer, "\\@ViewMan\\#COM_X\\+payload");
    const Parsed back = parse(buffer);
    EXPECT_EQ(back.addressees, std::vector<std::string>{"ViewMan"});
    EXPECT_EQ(back.subject, "COM_X");
    EXPECT_EQ(back.payload, "payload");

    StderrFile log;
    OX_InterComObject::formatMessage(buffer, sizeof buffer, "1,2,3,4,5,6,7,8,9", "s", "");
    EXPECT_STREQ(buffer, "\\@1,2,3,4,5,6,7,8\\#s\\+");
    OX_InterComObject::formatMessage(buffer, sizeof buffer, std::string(40, 'a').c_str(),
                                     std::string(40, 'b').c_str(), "");
    EXPECT_EQ(parse(buffer).addressees[0], std::string(31, 'a'));
    EXPECT_EQ(parse(buffer).subject, std::string(31, 'b'));
    // A payload longer than the buffer is cut; the text stays terminated.
    char small[12];
    std::memset(small, 'x', sizeof small);
    // A size of 10 leaves 9 characters: three each for the addressee and subject parts, two for
    // the payload marker and one for the payload itself. The terminator goes to small[9], and
    // small[10] must keep its 'x' to show that nothing was written past the given size.
    EXPECT_EQ(OX_InterComObject::formatMessage(small, 10, "a", "b", "0123456789"), 9);
    EXPECT_STREQ(small, "\\@a\\#b\\+0");
    EXPECT_EQ(small[10], 'x');
    // With a size of 0 not even a terminator is written, so small[0] still holds the backslash of
    // the previous text.
    EXPECT_EQ(OX_InterComObject::formatMessage(small, 0, "a", "b", "c"), 0);
    EXPECT_EQ(small[0], '\\');
    const std::string lines = log.text();
    EXPECT_EQ(interComCountOf(lines, "more than 8 addressees"), 1);
    EXPECT_EQ(interComCountOf(lines, "cut to fit its slot"), 1);

    // A queued text never exceeds its slot.
    InterComRig rig;
    rig.icom().queueMessage("ViewMan", "S", std::string(2000, 'z').c_str());
    const std::vector<std::string> texts = rig.engine.collect();
    ASSERT_EQ(texts.size(), 1u);
    // 511 characters and the terminator fill the 512-byte slot exactly.
    EXPECT_EQ(texts[0].size(), 511u);
}

TEST(InterCom, DeliveryToKindsObjectsAndPreferences) {
    InterComRig rig;
    EngagedEngine& engine = rig.engine;
    ASSERT_NE(rig.recorder, nullptr);
    OX_ParaMan* core = engine.core();
    const int32_t target = engine.index("PCore", "PAGE");
    const std::string lock = "\\@AudioMan,PCore\\#lock Parameter\\+" + std::to_string(target);
    engine.sendToEngine(lock.c_str());
    // The engine records the subject once although the message has two addressees. The payload
    // carries the parameter's index as decimal text, and the lock flag shows up in the core's
    // table at that index.
    EXPECT_EQ(engine.intercomSubjects, std::vector<std::string>{"lock Parameter"});
    EXPECT_TRUE(core->getParamInfoTable()[target].flags & ParamInfo::kFlagLocked);
    EXPECT_TRUE(rig.recorder->intercom.empty()) << "the module is neither AudioMan nor PCore";

    // A kind reaches every object of that kind once; names by short id and
    // long name reach the object itself.
    engine.sendToEngine("\\@AudioObject\\#hello\\+world");
    engine.sendToEngine("\\@Rec,Recorder\\#named\\+x");
    using Pair = std::pair<std::string, std::string>;
    // "Rec" and "Recorder" name the same object, and it receives the message once for each name: a
    // list is not reduced to distinct receivers. Afterwards the subject and payload read as null,
    // so they cannot be fetched once the delivery is over.
    EXPECT_EQ(rig.recorder->intercom, (std::vector<Pair>{{"hello", "world"}, {"named", "x"}, {"named", "x"}}));
    EXPECT_EQ(rig.icom().getSubject(), nullptr);
    EXPECT_EQ(rig.icom().getPayload(), nullptr);

    // "Preferences" goes to the engine's shared preferences.
    engine.hasPreferences = true;
    engine.sendToEngine("\\@Preferences\\#ADD_MIDI_ASSIGN\\+line");
    EXPECT_EQ(engine.preferenceMessages, (std::vector<Pair>{{"ADD_MIDI_ASSIGN", "line"}}));
    EXPECT_EQ(engine.preferenceIntercom, &rig.icom());

    // Unknown names are logged; the others are still served.
    StderrFile log;
    engine.hasPreferences = false;
    // "viewman" fails because names are matched with their case; the kind is spelled "ViewMan".
    // The empty name between the commas is looked up and logged as well, and "Rec" behind both
    // still gets its message.
    engine.sendToEngine("\\@viewman,,Rec,Preferences\\#late\\+1");
    engine.sendToEngine("no markers at all");
    int32_t other = 1;
    // Index 1 is iMSGt, the outgoing side. Writing a message there delivers nothing, unlike the
    // same write to iMSG.
    rig.icom().setParameterComplex(&other, "\\@Rec\\#ignored\\+", 20);
    rig.icom().deliverMessage(nullptr, 0);
    const std::string lines = log.text();
    EXPECT_EQ(interComCountOf(lines, "addressee not found for name: \"viewman\""), 1);
    EXPECT_EQ(interComCountOf(lines, "addressee not found for name: \"\""), 1);
    EXPECT_EQ(interComCountOf(lines, "no preferences"), 1);
    EXPECT_EQ(rig.recorder->intercom.back(), (Pair{"late", "1"}));
    // Three messages from before plus "late" make 4, so neither the text without markers, nor the
    // write to index 1, nor the null message reached the recorder.
    EXPECT_EQ(rig.recorder->intercom.size(), 4u);
}

// The payload of the request is the key into the engine's reports. The answer is queued for
// ViewMan in the ring and is picked up by collect(). An unknown key is logged and queues no
// answer.
TEST(InterCom, AnAudioPreferenceRequestIsAnswered) {
    InterComRig rig;
    rig.engine.reports["Base Latency"] = "Base Latency:On:0,1";
    rig.engine.sendToEngine("\\@AudioMan\\#COM_REQUEST_AUDIO_PREF\\+Base Latency");
    EXPECT_EQ(rig.engine.collect(),
              std::vector<std::string>{"\\@ViewMan\\#COM_AUDIO_PREF_STATE_REPORT\\+Base Latency:On:0,1"});

    StderrFile log;
    rig.engine.sendToEngine("\\@AudioMan\\#COM_REQUEST_AUDIO_PREF\\+Unknown");
    EXPECT_NE(log.text().find("didn't find matching preference for message: Unknown"), std::string::npos);
    EXPECT_TRUE(rig.engine.collect().empty());
}

TEST(InterCom, ALongMessageThroughTheParameter) {
    InterComRig rig;
    const std::string prefix = "\\@Rec\\#s\\+";
    // The prefix has 10 characters, so the payload gets 500 and the whole text 510. With its
    // terminator that makes 511, the maximum of the incoming parameter.
    const std::string fits = prefix + std::string(510 - prefix.size(), 'p');
    rig.engine.sendToEngine(fits.c_str());
    ASSERT_EQ(rig.recorder->intercom.size(), 1u);
    EXPECT_EQ(rig.recorder->intercom[0].second.size(), 510 - prefix.size());
    // One more character does not fit the parameter and is refused there.
    StderrFile log;
    rig.engine.sendToEngine((fits + "p").c_str());
    EXPECT_NE(log.text().find("text too long"), std::string::npos);
    // The overlong text is refused whole, not cut as queueMessage does with an overlong payload,
    // so the recorder still holds just the first message.
    EXPECT_EQ(rig.recorder->intercom.size(), 1u);
}

// Posted messages wait in their own slots, 8 of them as the last payload "7" shows, and do not
// count as queued until sendPostedMessages moves them into the ring. When the slots are full,
// postMessage returns false and the new message is lost, whereas the full ring gives up its
// oldest.
TEST(InterCom, PostedMessagesWaitForTheIdleTick) {
    InterComRig rig;
    OX_InterComObject& icom = rig.icom();
    for (int i = 0; i < OX_InterComObject::kPostedSlots; ++i)
        EXPECT_TRUE(icom.postMessage("ViewMan", "P", std::to_string(i).c_str()));
    EXPECT_FALSE(icom.postMessage("ViewMan", "P", "dropped"));
    EXPECT_EQ(icom.getMessagesQueued(), 0);

    // The capture begins after the refused post, so the alert found in it comes from
    // sendPostedMessages, which reports how many messages were lost since they were posted.
    StderrFile log;
    EXPECT_EQ(icom.sendPostedMessages(), OX_InterComObject::kPostedSlots);
    EXPECT_NE(log.text().find("ALERT! 1 intercom messages of the render were dropped"), std::string::npos);
    const std::vector<std::string> texts = rig.engine.collect();
    ASSERT_EQ(texts.size(), static_cast<size_t>(OX_InterComObject::kPostedSlots));
    EXPECT_EQ(texts.front(), "\\@ViewMan\\#P\\+0");
    EXPECT_EQ(texts.back(), "\\@ViewMan\\#P\\+7");
    // The first call emptied the slots, so a second one has nothing to move.
    EXPECT_EQ(icom.sendPostedMessages(), 0);

    // The engine posts instead of locking while it renders on this thread.
    // ... also after the block's events are done with.
    ASSERT_TRUE(rig.engine.beginRenderBlock());
    rig.engine.prepareBlockEvents();
    rig.engine.finishBlockEvents();
    rig.engine.messageToInterCom("ViewMan", "COM_LATENCY_EMERGENCY", "reset");
    rig.engine.endRenderBlock();
    // The message is still in the posted slots after the block has ended. It takes the idle tick
    // to bring it into the ring, where collect() finds it.
    EXPECT_EQ(icom.getMessagesQueued(), 0);
    rig.engine.processIdleTick();
    EXPECT_EQ(rig.engine.collect(), std::vector<std::string>{"\\@ViewMan\\#COM_LATENCY_EMERGENCY\\+reset"});
}
