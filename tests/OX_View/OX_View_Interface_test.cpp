// The editor bridge's base: the port table, the value traffic, lookups by
// name, value texts, the module table, pages, meta assignments, modulation
// sources, inter-component messages and the preset and state operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_ModMatrixSlots.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "ViewTestKit.h"

namespace {

using viewtest::TestControl;
using viewtest::TestViewMan;

// A bridge over its own module table (the base's lookups), a parameter table
// and an emulated "iCom" whose queue the test fills.
class TableBridge : public OX_View_Interface {
public:
    // Fixes the first two module ids: "PCore" is 0 and "iCom" is 1. The tests pass 0 to add() for
    // core parameters, and addInterCom() passes 1, so this order must stay.
    TableBridge() {
        addModule("PCore", "Core");
        addModule("iCom", "iCom");
    }

    // The id of a module is its position in moduleTable. With aliases given, shortId is ignored
    // and the '|' characters become zeros: "Env1|ADSR1|" is stored as two terminated names. The
    // entry starts zeroed, so an empty name follows them and ends the list; the whole text must
    // fit the field.
    int32_t addModule(const char* shortId, const char* longName, const char* aliases = nullptr) {
        OX_ModuleTableEntry e{};
        if (aliases) {
            // Zero-separated names ending with an empty one.
            size_t at = 0;
            for (const char* p = aliases; *p; ++p, ++at) e.shortId[at] = *p == '|' ? 0 : *p;
            e.aliasNames = 1;
        } else {
            // Copies at most one byte less than the field holds. As the entry was zeroed, the name
            // stays terminated even when it is cut.
            std::strncpy(e.shortId, shortId, sizeof e.shortId - 1);
        }
        std::strncpy(e.longName, longName, sizeof e.longName - 1);
        e.objectId = numModules++;
        e.hasParameters = 1;
        moduleTable.push_back(e);
        return e.objectId;
    }

    // params, values and texts grow together and share one index, which is also the ParamID. For a
    // complex parameter maximum is its buffer size in bytes. A later add() may move params, so
    // pointers from getParamInfo are good only until then.
    int32_t add(int32_t module, const char* shortName, int32_t kind, float minimum, float maximum, float value,
                uint32_t flags = 0, const char* longName = nullptr) {
        ParamInfo p(shortName, longName ? longName : shortName, kind, 0, minimum, maximum, value);
        p.ParamID = static_cast<int32_t>(params.size());
        p.moduleId = module;
        p.flags = flags;
        params.push_back(p);
        values.push_back(value);
        texts.emplace_back(kind == ParamInfo::kComplex ? static_cast<size_t>(maximum) : 0, '\0');
        return p.ParamID;
    }

    // An automatable index is first translated through automatableMap. An entry of -1 there passes
    // the first check and is turned into nullptr by the range check at the end.
    const ParamInfo* getParamInfo(int32_t index, bool automatable) override {
        if (automatable) {
            if (index < 0 || index >= static_cast<int32_t>(automatableMap.size())) return nullptr;
            index = automatableMap[static_cast<size_t>(index)];
        }
        return index >= 0 && index < static_cast<int32_t>(params.size()) ? &params[static_cast<size_t>(index)] : nullptr;
    }
    // Ignores its argument and reports the whole table, automatable or not.
    int32_t countParameters(bool) override { return static_cast<int32_t>(params.size()); }
    using OX_View_Interface::getParameterValue;
    // Reading the queue parameter has a side effect: it takes the front message off and lowers the
    // count parameter. The text moves into taken so the returned pointer stays good until the next
    // such read. An empty queue gives nullptr, as does an id out of range.
    const void* getParameterValue(int32_t id) override {
        if (id < 0 || id >= static_cast<int32_t>(params.size())) return nullptr;
        if (id == queueText) {
            if (queue.empty()) return nullptr;
            taken = queue.front();
            queue.pop_front();
            values[static_cast<size_t>(queueCount)] = static_cast<float>(queue.size());
            return taken.c_str();
        }
        // Text parameters hand out their raw buffer, which need not contain a zero byte;
        // ValueTextsByKind relies on that.
        if (params[static_cast<size_t>(id)].baseKind() == ParamInfo::kComplex) return texts[static_cast<size_t>(id)].data();
        return &values[static_cast<size_t>(id)];
    }
    // The "engine" prefix marks texts that came through this hook, so a test can tell them from
    // texts the base formats itself.
    OX_ValueString engineValueToText(int32_t, OX_ParamValue value, int32_t) override {
        OX_ValueString s;
        std::snprintf(s.value, sizeof s.value, "engine %g", static_cast<double>(value.asFloat()));
        return s;
    }

    // The emulated "iCom" with its three parameters.
    void addInterCom() {
        // Needs module 1 to be "iCom". Until this is called the three ids stay -1, which no valid
        // id equals, so getParameterValue treats every parameter as a plain one.
        message = add(1, "iMSG", ParamInfo::kComplex, 0, 1024, 0);
        queueText = add(1, "iMSGt", ParamInfo::kComplex, 0, 512, 0);
        queueCount = add(1, "MSGqd", ParamInfo::kContinuous, 0, 64, 0);
    }
    void queueMessage(const std::string& text) {
        queue.push_back(text);
        // The count must follow each change of the queue, because it is the value the bridge can
        // read without consuming a message.
        values[static_cast<size_t>(queueCount)] = static_cast<float>(queue.size());
    }

    std::vector<ParamInfo> params;
    std::vector<float> values;
    std::vector<std::string> texts;
    std::vector<std::pair<int32_t, std::string>> sent;  // (index, text or value) handed to the engine
    std::deque<std::string> queue;
    std::string taken;
    int32_t message = -1, queueText = -1, queueCount = -1;
    using OX_View_Interface::automatableMap;
    using OX_View_Interface::numAutomatable;

protected:
    // Plays the engine: it stores the value where getParameterValue reads it and logs it in sent.
    // Tests that write to values directly bypass this log, which lets them prepare a state without
    // adding entries.
    void sendToEngine(int32_t id, const void* value) override {
        if (id < 0 || id >= static_cast<int32_t>(params.size()) || !value) return;
        const ParamInfo& p = params[static_cast<size_t>(id)];
        if (p.baseKind() == ParamInfo::kComplex) {
            // The search for the end stops at maxValue, so an unterminated text is not read past
            // its buffer. The stored text is padded back to full size with zeros, while sent keeps
            // just the characters. Numbers are logged through std::to_string, so 0.25 appears as
            // "0.250000".
            const size_t length = strnlen(static_cast<const char*>(value), static_cast<size_t>(p.maxValue));
            texts[static_cast<size_t>(id)].assign(static_cast<const char*>(value), length);
            texts[static_cast<size_t>(id)].resize(static_cast<size_t>(p.maxValue), '\0');
            sent.emplace_back(id, std::string(static_cast<const char*>(value), length));
        } else {
            values[static_cast<size_t>(id)] = *static_cast<const float*>(value);
            sent.emplace_back(id, std::to_string(values[static_cast<size_t>(id)]));
        }
    }
};

// A view manager that records what the bridge asks of it.
class RecordingViewMan : public TestViewMan {
public:
    explicit RecordingViewMan(OX_View_Interface* vi) : TestViewMan(vi) {}
    // Records the request and passes it on, so the base class still handles the page.
    void showPage(const char* name) override {
        pages.emplace_back(name);
        TestViewMan::showPage(name);
    }
    // Records without calling the base, so a message for the manager ends here.
    void receiveCom(const char* subject, const char* data) override {
        coms.push_back(std::string(subject) + "|" + data);
    }
    std::vector<std::string> pages;
    std::vector<std::string> coms;
};

// An object of the editor's registry that keeps what it hears.
struct Listener : OX_Object {
    // The mask is set before the object enters the host, so it is in place from registration on.
    // Pass a bridge to have the subject and data of message 8 recorded as well.
    Listener(OX_ViewMan& vm, uint32_t mask, OX_View_Interface* bridge = nullptr) : bridge(bridge) {
        messageMask = mask;
        setHost(vm.getObjectHost());
    }
    // Leaves the registry while the object is still whole; otherwise the host would keep a pointer
    // to a listener that no longer exists.
    ~Listener() override { setHost(nullptr); }
    // Turns each message into a line "message:argument", with the text added for message 36, as in
    // "36:1:name", and subject and data for message 8, as in "8:0:second/2". The subject has to be
    // read here, during delivery, because the bridge clears it afterwards.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        std::string line = std::to_string(message) + ":" + std::to_string(argument);
        if (message == 36 && data) line += ":" + std::string(static_cast<const char*>(data));
        if (message == 8 && bridge && bridge->getCurrentMessageSubject())
            line += ":" + std::string(bridge->getCurrentMessageSubject()) + "/" + bridge->getCurrentMessageData();
        heard.push_back(line);
        return OX_Object::receive(sender, message, argument, data);
    }
    OX_View_Interface* bridge;
    std::vector<std::string> heard;
};

// A control whose value displays are counted.
class DisplayControl : public TestControl {
public:
    using TestControl::TestControl;
    // Counts the call before passing it on. That tells a control that was asked to display a value
    // from one that merely had its cached value updated.
    void displayParameterValue(int32_t port, const void* value) override {
        ++displays;
        TestControl::displayParameterValue(port, value);
    }
    int32_t displays = 0;
};

// A preset list of the test's own.
class FakeList : public OX_ViewPresetList {
public:
    // Keeps its constructor arguments and records what the bridge calls on it. Tests set current
    // directly to play the preset the list is showing.
    FakeList(std::string module, std::string type, int32_t kind) : module(std::move(module)), type(std::move(type)), kind(kind) {}
    const std::string& getModuleName() const override { return module; }
    const std::string& getPresetType() const override { return type; }
    int32_t getPresetKind() const override { return kind; }
    const std::string& getCurrentPresetName() const override { return current; }
    const std::string& getCurrentPresetExtension() const override { return extension; }
    void setPendingPresetFromHost(const std::string& name, const std::string& ext) override {
        pending.push_back(name + "|" + ext);
    }
    void refreshFolderListEntry() override { ++refreshes; }
    void bindParameter(int32_t index) override { bound = index; }
    std::string module, type, current, extension = ".vxp";
    int32_t kind, refreshes = 0, bound = -1;
    std::vector<std::string> pending;
};

// Non-owning pointers to the lists made so far, newest last. The unique_ptr handed to the bridge
// owns each list, so an entry is valid only while the bridge keeps it.
std::vector<FakeList*> gMadeLists;
std::unique_ptr<OX_ViewPresetList> makeFakeList(OX_ViewMan*, const std::string& module, const std::string& type,
                                                int32_t kind, uint32_t) {
    auto list = std::make_unique<FakeList>(module, type, kind);
    gMadeLists.push_back(list.get());
    return list;
}

// The factory is static and shared by all bridges. It is removed at the end of the scope, because
// WithoutAFactoryNoListsAreMade depends on none being set, and the pointers of earlier tests are
// dropped at the start.
struct FactoryScope {
    FactoryScope() {
        gMadeLists.clear();
        OX_View_Interface::setPresetListFactory(&makeFakeList);
    }
    ~FactoryScope() { OX_View_Interface::setPresetListFactory(nullptr); }
};

// The value a control keeps for its port; NaN when it keeps none.
float cached(OX_ViewControl* control, int32_t port) {
    // NaN equals nothing, so a missing value fails every equality check. It also satisfies
    // EXPECT_NE, so such a check passes both for a different value and for none.
    const void* value = control->getPortCachedValue(port);
    return value ? *static_cast<const float*>(value) : std::nanf("");
}

struct Captured {
    // Starts capturing at construction and stops in take(), so take() must be called exactly once,
    // and before the next Captured is made.
    Captured() { testing::internal::CaptureStderr(); }
    std::string take() { return testing::internal::GetCapturedStderr(); }
};

TEST(ViewInterfacePorts, SixteenPortsPerParameterTheSeventeenthRefused) {
    TableBridge vi;
    const int32_t osc = vi.addModule("Osc1", "Oscillator 1");
    const int32_t vol = vi.add(osc, "Vol", ParamInfo::kContinuous, 0, 1, 0.5f, 0, "Volume");
    RecordingViewMan vm(&vi);
    TestControl* root = viewtest::makeRoot(vm);
    std::vector<TestControl*> controls;
    // Fills the slots with one control each; the control made after the loop then finds none free.
    for (int i = 0; i < 16; ++i) {
        controls.push_back(viewtest::addChildControl(root, OX_Rect{0, 0, 5, 5}));
        controls.back()->connectParameterPort(0, vi.getParamInfo(vol, false));
    }
    auto* extra = viewtest::addChildControl(root, OX_Rect{0, 0, 5, 5});
    Captured log;
    extra->connectParameterPort(0, vi.getParamInfo(vol, false));
    const std::string lines = log.take();
    EXPECT_NE(lines.find("Error: OX_View_Interface::connect, no empty slot found to connect parameter. param: Volume"),
              std::string::npos)
        << lines;
    // Still 16: the refused control did not push out one of the bound ones.
    EXPECT_EQ(vi.getConnectedControls(vol, false).size(), 16u);

    const float value = 0.25f;
    vi.extern_setParameter(vol, &value, 0);
    for (TestControl* c : controls) EXPECT_FLOAT_EQ(cached(c, 0), 0.25f);
    // The refused control gets no values either, so the write above reached bound ports alone.
    EXPECT_NE(cached(extra, 0), 0.25f);

    // Binding a bound port again keeps it in one slot; releasing twice is harmless.
    OX_ControlPort* port = &controls[0]->getPort(0)[0];
    // Calls connect() on a port that already sits in a slot while all 16 are in use. This can
    // succeed only if the port gives up its old slot before a free one is looked for.
    EXPECT_TRUE(vi.connect(port, vol, true)) << "it leaves its slot first";
    EXPECT_EQ(vi.getConnectedControls(vol, false).size(), 16u);
    controls[0]->connectParameterPort(0, nullptr);
    // The port was released on the line before, so this second release, with parameter -1, has
    // nothing to do and still reports success. The count drops from 16 to 15 once, not twice.
    EXPECT_TRUE(vi.connect(port, -1, false));
    EXPECT_EQ(vi.getConnectedControls(vol, false).size(), 15u);
    // Binding to the same parameter again must not take a second slot, although one is free now.
    controls[1]->connectParameterPort(0, vi.getParamInfo(vol, false));
    EXPECT_EQ(vi.getConnectedControls(vol, false).size(), 15u);
}

TEST(ViewInterfacePorts, ValueTrafficSlotZeroDisplaysAndBrokenPortsAreSkipped) {
    TableBridge vi;
    const int32_t osc = vi.addModule("Osc1", "Oscillator 1");
    const int32_t vol = vi.add(osc, "Vol", ParamInfo::kContinuous, 0, 1, 0.5f);
    const int32_t action = vi.add(osc, "Rnd", ParamInfo::kInteger, 0, 1, 0, 0x2000);
    RecordingViewMan vm(&vi);
    TestControl* root = viewtest::makeRoot(vm);
    auto* first = new DisplayControl(&vm, OX_Rect{0, 0, 5, 5});
    root->addSubControl(first, OX_ViewControl::kAllLayers, false);
    auto* second = new DisplayControl(&vm, OX_Rect{0, 0, 5, 5});
    root->addSubControl(second, OX_ViewControl::kAllLayers, false);
    auto* third = new DisplayControl(&vm, OX_Rect{0, 0, 5, 5});
    root->addSubControl(third, OX_ViewControl::kAllLayers, false);
    // The binding order decides the slots, so first gets slot 0.
    for (DisplayControl* c : {first, second, third}) c->connectParameterPort(0, vi.getParamInfo(vol, false));

    const float value = 0.75f;
    vi.view_setParameter(vol, &value);
    EXPECT_EQ(vi.values[static_cast<size_t>(vol)], 0.75f) << "the engine hook got it";
    // A value set from the view is displayed by slot 0 alone. The other two just have their cached
    // value updated, which the loop below checks for all three.
    EXPECT_EQ(first->displays, 1);
    EXPECT_EQ(second->displays, 0);
    for (DisplayControl* c : {first, second, third}) EXPECT_FLOAT_EQ(cached(c, 0), 0.75f);

    // A port that lost its owner does not stop the later ones.
    second->getPort(0)[0].owner = nullptr;
    // A value different from the last one, so that a stale 0.75 in third cannot pass for an
    // update.
    const float again = 0.5f;
    vi.extern_setParameter(vol, &again, 0);
    EXPECT_FLOAT_EQ(cached(third, 0), 0.5f);
    // The owner is put back so that the control and its port match again before the editor is torn
    // down.
    second->getPort(0)[0].owner = second;

    // An action parameter asks for a full refresh.
    const float one = 1.0f;
    // Checked before the action parameter is set, which shows that the ordinary value changes
    // above asked for no refresh.
    EXPECT_FALSE(vm.isFullRefreshRequested());
    vi.view_setParameter(action, &one);
    EXPECT_TRUE(vm.isFullRefreshRequested());
}

TEST(ViewInterfacePorts, UnresolvableIndexesAreLoggedAndIgnored) {
    TableBridge vi;
    const int32_t vol = vi.add(0, "Vol", ParamInfo::kContinuous, 0, 1, 0.5f);
    auto vm = std::make_unique<RecordingViewMan>(&vi);
    const float value = 1.0f;
    struct Case {
        int32_t index;
        int32_t automatable;
        std::vector<const char*> lines;
    };
    const int32_t n = static_cast<int32_t>(vi.params.size());
    // Covers an automatable index without a table, the first index past the end and a negative
    // index. The first case yields two lines: the failed lookup, and then the caller's report that
    // it got -1.
    const Case cases[] = {
        {3, 1,
         {"OX_View_Interface::getParameterIdSafe no automatable table available!",
          "OX_View_Interface::extern_setParameter didn't successfully resolve paramID -1"}},
        {n, 0, {"OX_View_Interface::getParameterIdSafe with excessive paramID"}},
        {-4, 0, {"OX_View_Interface::getParameterIdSafe with paramID -4"}},
    };
    for (const Case& c : cases) {
        Captured log;
        vi.extern_setParameter(c.index, &value, c.automatable);
        const std::string lines = log.take();
        for (const char* line : c.lines) EXPECT_NE(lines.find(line), std::string::npos) << c.index << "\n" << lines;
    }
    // Now there is a table, but its second entry is -1. Index 1 is within range and fails one step
    // later, after the translation, with a message of its own.
    vi.automatableMap = {vol, -1};
    vi.numAutomatable = 2;
    Captured log;
    vi.extern_setParameter(1, &value, 1);
    EXPECT_NE(log.take().find("after resolving to automatable ID"), std::string::npos);
    {
        Captured quiet;
        vi.extern_setParameter(vol, nullptr, 0);
        EXPECT_NE(quiet.take().find("OX_View_Interface::extern_setParameter with NULL value"), std::string::npos);
    }
    // From here on the manager counts as being deleted. The index and value in the next call are
    // both good, so the empty log shows that the call is dropped without complaint.
    vm->beforeDelete();
    Captured deleting;
    vi.extern_setParameter(vol, &value, 0);
    EXPECT_EQ(deleting.take(), "") << "a view manager being deleted takes nothing, silently";
}

TEST(ViewInterfacePages, PageAndLedFollowTheirParameters) {
    struct Case {
        bool pagesOn;
        float pagesOnValue;
        bool shows;
    };
    // The first case has no "PagesOn" parameter, and pages then follow. Where it exists, the pages
    // follow at 1.0 and not at 0 or 1.5, so the value is not merely tested for being non-zero.
    for (const Case& c : {Case{false, 0, true}, Case{true, 1.0f, true}, Case{true, 0.0f, false}, Case{true, 1.5f, false}}) {
        TableBridge vi;
        const int32_t page = vi.add(0, "PAGE", ParamInfo::kInteger, 0, 9, 0);
        if (c.pagesOn) vi.add(0, "PagesOn", ParamInfo::kContinuous, 0, 2, c.pagesOnValue);
        RecordingViewMan vm(&vi);
        Captured log;
        // The fraction is dropped, not rounded: 2.9 selects "#page2".
        const float value = 2.9f;
        vi.extern_setParameter(page, &value, 0);
        const std::string lines = log.take();
        if (c.shows) {
            EXPECT_NE(lines.find("touch selecting page '#page2'"), std::string::npos) << lines;
            EXPECT_EQ(vm.pages, std::vector<std::string>{"#page2"});
        } else {
            EXPECT_TRUE(vm.pages.empty()) << c.pagesOnValue;
        }
    }
    struct LedGraphic : viewtest::TestGraphic {
        using TestGraphic::TestGraphic;
        // Collects the levels without calling the base, so the graphic does nothing but record.
        void setLevel(float level) override { levels.push_back(level); }
        std::vector<float> levels;
    };
    TableBridge vi;
    const int32_t led = vi.add(0, "LED", ParamInfo::kContinuous, 0, 1, 0);
    const int32_t page = vi.add(0, "PAGE", ParamInfo::kInteger, 0, 9, 0);
    RecordingViewMan vm(&vi);
    auto* graphic = new LedGraphic(&vm, "led");
    // The graphic is found by its name "led", while the parameter is called "LED".
    vm.addGraphic(graphic);
    const float level = 0.4f;
    vi.extern_setParameter(led, &level, 0);
    EXPECT_EQ(graphic->levels, std::vector<float>{0.4f});
    // Works in the other direction: choosing a page writes the "PAGE" parameter and also shows the
    // page, once.
    vi.selectPage(5);
    EXPECT_EQ(vi.values[static_cast<size_t>(page)], 5.0f);
    EXPECT_EQ(vm.pages, std::vector<std::string>{"#page5"});
}

TEST(ViewInterfaceTexts, ValueTextsByKind) {
    TableBridge vi;
    const int32_t integer = vi.add(0, "Oct", ParamInfo::kInteger, -5, 5, 2.5f);
    const int32_t text = vi.add(0, "Name", ParamInfo::kComplex, 0, 40, 0);
    const int32_t custom = vi.add(0, "Cus", ParamInfo::kContinuous, 0, 1, 0.25f);
    // This unit kind sends the value to the engine hook, which is why the text expected below
    // starts with "engine".
    vi.params[static_cast<size_t>(custom)].unitKind = kConvCustom;
    RecordingViewMan vm(&vi);
    // Halves round upwards: 2.5 gives 3 and -0.5 gives 0, as if 0.5 were added and the result
    // rounded down. Rounding away from zero would give -1 for the second.
    EXPECT_STREQ(vi.getParameterValueText(integer, 0).value, "3");
    vi.values[static_cast<size_t>(integer)] = -0.5f;
    EXPECT_STREQ(vi.getParameterValueText(integer, 0).value, "0");
    // A text without a zero byte in its buffer shows at most 32 characters.
    vi.texts[static_cast<size_t>(text)].assign(40, 'x');
    EXPECT_EQ(std::string(vi.getParameterValueText(text, 0).value), std::string(32, 'x'));
    // A number has no text for a text parameter, so both conversions return an empty string.
    EXPECT_STREQ(vi.valueToText(text, OX_ParamValue::fromFloat(1), 0).value, "");
    EXPECT_STREQ(vi.getParameterValueTextInUnit(text, 1, 0).value, "");
    EXPECT_STREQ(vi.getParameterValueText(custom, 0).value, "engine 0.25");
    EXPECT_FLOAT_EQ(vi.getParameterValue(custom, false), 0.25f);

    // A string is cut to its buffer, the terminating zero included.
    vi.setStringParameter(vi.getParamInfo(text, false), std::string(100, 'y').c_str());
    // The buffer holds 40 bytes, so 39 characters remain beside the terminating zero.
    EXPECT_EQ(vi.sent.back().second, std::string(39, 'y'));
    Captured log;
    // Neither call may reach the engine: unknown targets are logged by name or by index and then
    // ignored.
    vi.setStringParameterByName("PCore", "Nope", "z");
    vi.setStringParameterById(99, "z");
    const std::string lines = log.take();
    EXPECT_NE(lines.find("setStringParameterByName: no parameter PCore:Nope"), std::string::npos) << lines;
    EXPECT_NE(lines.find("setStringParameterById: no parameter 99"), std::string::npos) << lines;
    vi.setStringParameterByName("PCore", "Name", "short");
    EXPECT_EQ(vi.sent.back().second, "short");
}

TEST(ViewInterfaceLookup, ModulesAndParametersByTheirNames) {
    TableBridge vi;
    const int32_t env = vi.addModule("", "Envelope 1", "Env1|ADSR1|");
    // Its short name repeats an alias of the module before it, so the lookups below show which of
    // the two wins.
    const int32_t twin = vi.addModule("Env1", "Twin");
    const int32_t first = vi.add(env, "Att", ParamInfo::kContinuous, 0, 1, 0);
    const int32_t decay = vi.add(env, "", ParamInfo::kContinuous, 0, 1, 0);
    vi.add(twin, "Sus", ParamInfo::kContinuous, 0, 1, 0);
    ParamInfo& aliased = vi.params[static_cast<size_t>(decay)];
    // Copies 11 bytes: two names with their zeros make 10, and the literal's own terminator adds
    // the empty name that ends the list.
    std::memcpy(aliased.shortName, "Dec\0Decay\0", 11);
    aliased.aliasList = 1;
    RecordingViewMan vm(&vi);

    EXPECT_EQ(vi.findModuleInfo("ADSR1")->objectId, env);
    EXPECT_EQ(vi.findParameter("ADSR1", "Att")->ParamID, first);
    EXPECT_EQ(vi.findParameter("Env1", "Decay"), &aliased);
    EXPECT_EQ(vi.findParameter("Env1", "Sus"), nullptr) << "only the first module of that name is searched";
    EXPECT_EQ(vi.findParameter("Envelope 1", "Att"), nullptr) << "display names are not module names";
    // This lookup takes the display name and ignores what follows the slash. Short names and
    // aliases are not accepted, as the next line shows.
    EXPECT_EQ(vi.findModuleByName("Envelope 1/Attack")->objectId, env);
    EXPECT_EQ(vi.findModuleByName("Env1"), nullptr);
    EXPECT_EQ(vi.getModuleFirstParameter(env), first);

    EXPECT_FALSE(vi.getModuleFlag("Nope"));
    EXPECT_EQ(vi.setModuleFlag("Nope", true), nullptr);
    // The flag belongs to the module and not to the name used: set through one alias it reads back
    // through the other, and clearing it by display name is seen through the alias again.
    EXPECT_NE(vi.setModuleFlag("ADSR1", true), nullptr);
    EXPECT_TRUE(vi.getModuleFlag("Env1"));
    vi.setModuleFlagNormalised("Envelope 1", false);
    EXPECT_FALSE(vi.getModuleFlag("ADSR1"));

    std::vector<int32_t> counts;
    // The same kind is listed twice, and a parameter counts once per matching entry. Two
    // parameters in the first module give 4, one in the second gives 2, together 6.
    EXPECT_EQ(vi.collectModuleParameterCounts(counts, {ParamInfo::kContinuous, ParamInfo::kContinuous}), 6);
    EXPECT_EQ(counts[static_cast<size_t>(env)], 4);
    EXPECT_EQ(counts[static_cast<size_t>(twin)], 2);

    vi.setSelectedModule("Envelope 1/Attack", 7);
    EXPECT_EQ(vi.getSelectedModuleId(), env);
    EXPECT_EQ(vi.getSelectedModuleName(), "Envelope 1");
    // An unknown name clears the selection to -1, but the value passed along is stored all the
    // same.
    vi.setSelectedModule("Nope", 9);
    EXPECT_EQ(vi.getSelectedModuleId(), -1);
    EXPECT_EQ(vi.getSelectedModuleValue(), 9);
}

TEST(ViewInterfaceLookup, RefreshSkipsUnshownKindsAndUnboundParameters) {
    TableBridge vi;
    const int32_t osc = vi.addModule("Osc1", "Oscillator 1");
    const int32_t shown = vi.add(osc, "Vol", ParamInfo::kContinuous, 0, 1, 0.5f);
    const int32_t meter = vi.add(osc, "Mtr", ParamInfo::kMeter, 0, 1, 0.5f);
    const int32_t hidden = vi.add(osc, "Hid", ParamInfo::kContinuous, 0, 1, 0.5f, ParamInfo::kFlagPresetOnly);
    const int32_t never = vi.add(osc, "Blk", 260, 0, 8, 0);
    const int32_t unbound = vi.add(osc, "Un", ParamInfo::kContinuous, 0, 1, 0.5f, ParamInfo::kFlagAutomatable);
    const int32_t core = vi.add(0, "Cor", ParamInfo::kContinuous, 0, 1, 0.5f);
    RecordingViewMan vm(&vi);
    TestControl* root = viewtest::makeRoot(vm);
    std::map<int32_t, TestControl*> bound;
    for (int32_t id : {shown, hidden, core}) {
        bound[id] = viewtest::addChildControl(root, OX_Rect{0, 0, 5, 5});
        bound[id]->connectParameterPort(0, vi.getParamInfo(id, false));
    }
    bound[meter] = viewtest::addChildControl(root, OX_Rect{0, 0, 5, 5});
    // The meter goes to port 1 of its control, and the bridge's slot table does not list it, as
    // hasConnectedControl confirms below.
    bound[meter]->connectParameterPort(1, vi.getParamInfo(meter, false));
    (void)never;
    // Written straight into the table, past the bridge, so the controls can learn the new value
    // only through a refresh.
    for (auto& [id, control] : bound) vi.values[static_cast<size_t>(id)] = 0.9f;
    // Refreshes one module. The control with the preset-only parameter belongs to it and is still
    // left out, while the core parameter waits for the full refresh below.
    vi.refreshControls(osc);
    EXPECT_FLOAT_EQ(cached(bound[shown], 0), 0.9f);
    EXPECT_NE(cached(bound[hidden], 0), 0.9f);
    EXPECT_NE(cached(bound[core], 0), 0.9f) << "another module";
    vi.refreshAllControls();
    EXPECT_FLOAT_EQ(cached(bound[core], 0), 0.9f);
    EXPECT_FALSE(vi.hasConnectedControl(meter)) << "meters are kept by the port, never bound";

    Captured log;
    vi.warnUnboundAutomatableParameters();
    // The warning names module and parameter. "Un" is the one parameter here that is flagged
    // automatable and has no control.
    EXPECT_NE(log.take().find("WARNING: Automatable Parameter w/o UI Control: Osc1:Un"), std::string::npos);
    (void)unbound;
}

// "PCore" with two meta parameters' slot parameters and a target.
struct MetaRig {
    TableBridge vi;
    int32_t target, mt[4], ml[4], mr[4];
    std::unique_ptr<RecordingViewMan> vm;
    // Builds the table first and the manager last. Each slot has three parameters, whose names end
    // in the meta number and the slot number counted from 1, so slot index 2 uses "MT13", "ML13"
    // and "MR13". An MT value of -1 means that the slot is free.
    explicit MetaRig(int32_t slots = 4) {
        const int32_t osc = vi.addModule("Osc1", "Oscillator 1");
        vi.add(0, "Vol", ParamInfo::kContinuous, 0, 1, 0);  // index 0 is never a target
        target = vi.add(osc, "Cut", ParamInfo::kContinuous, 0, 10, 4, 0, "Cutoff");
        vi.add(osc, "Meta", ParamInfo::kXYAxis, 0, 1, 0, 0, "Meta One");
        for (int32_t s = 0; s < slots; ++s) {
            char name[16];
            std::snprintf(name, sizeof name, "MT1%d", s + 1);
            mt[s] = vi.add(0, name, ParamInfo::kContinuous, -1, 1000, -1, 0, (std::string("Target ") + name).c_str());
            std::snprintf(name, sizeof name, "ML1%d", s + 1);
            ml[s] = vi.add(0, name, ParamInfo::kContinuous, -1, 1, 0);
            std::snprintf(name, sizeof name, "MR1%d", s + 1);
            mr[s] = vi.add(0, name, ParamInfo::kContinuous, -1, 1, 0);
        }
        vm = std::make_unique<RecordingViewMan>(&vi);
    }
    float value(int32_t id) const { return vi.values[static_cast<size_t>(id)]; }
};

TEST(ViewInterfaceMeta, AssignmentsSpanTheTargetsRange) {
    MetaRig rig;
    EXPECT_EQ(rig.vi.getNumMetaTargets(), 4);
    // One parameter of kind kXYAxis exists, so the iterator counts 1 and then delivers that
    // parameter's long name.
    EXPECT_EQ(rig.vi.resetMetaIterator(), 1);
    EXPECT_STREQ(rig.vi.nextMetaParameterName(), "Meta One");

    // Slot -1 lets the bridge choose. The target runs from 0 to 10 and stands at 4, so both depth
    // parameters get the range -10 to 10. ML becomes the way up to the maximum, 10 - 4 = 6, and MR
    // the way down to the minimum, 0 - 4 = -4.
    rig.vi.describeMetaAssignment(0, rig.target, -1);
    EXPECT_EQ(rig.value(rig.mt[0]), static_cast<float>(rig.target)) << "the lowest free slot";
    const ParamInfo* ml = rig.vi.getParamInfo(rig.ml[0], false);
    EXPECT_EQ(ml->minValue, -10.0f);
    EXPECT_EQ(ml->maxValue, 10.0f);
    EXPECT_EQ(ml->defaultValue, 0.0f);
    EXPECT_EQ(rig.value(rig.ml[0]), 6.0f);
    EXPECT_EQ(rig.value(rig.mr[0]), -4.0f);
    OX_ViewStatusInfo* status = rig.vm->getStatusInfo(0);
    EXPECT_EQ(status->getText(), "Target MT11 -> Cutoff");
    EXPECT_EQ(status->state, 1);

    // Assigned again from slot 2 (counted from 0): "MT" of slot 3 is cleared.
    rig.vi.describeMetaAssignment(0, 0xffff, 0);
    // Places the target in the third slot directly. Assigning a target that already has a slot
    // removes it from there instead of taking a second slot.
    rig.vi.values[static_cast<size_t>(rig.mt[2])] = static_cast<float>(rig.target);
    rig.vi.describeMetaAssignment(0, rig.target, -1);
    EXPECT_EQ(rig.value(rig.mt[2]), -1.0f);
    EXPECT_EQ(status->getText(), "Target MT13 unassigned");
    // The same rule as before, on the fallback range: 100 - 0 = 100.
    EXPECT_EQ(rig.value(rig.ml[2]), 100.0f) << "no target: the range -100..100 from 0";

    // Target 0 with slot -1, and every slot taken: nothing changes.
    const size_t before = rig.vi.sent.size();
    rig.vi.describeMetaAssignment(0, 0, -1);
    // Puts values that are neither free nor the target into all four slots. The writes go past
    // sendToEngine, so sent does not grow and its size can prove that both calls changed nothing.
    for (int32_t s = 0; s < 4; ++s) rig.vi.values[static_cast<size_t>(rig.mt[s])] = 50.0f + s;
    rig.vi.describeMetaAssignment(0, rig.target, -1);
    EXPECT_EQ(rig.vi.sent.size(), before);
}

TEST(ViewInterfaceMeta, NoMetaParametersIterateToNoMeta) {
    TableBridge vi;
    vi.add(0, "A", ParamInfo::kContinuous, 0, 1, 0);
    vi.add(0, "B", ParamInfo::kContinuous, 0, 1, 0);
    RecordingViewMan vm(&vi);
    EXPECT_EQ(vi.resetMetaIterator(), 0);
    EXPECT_EQ(vi.getNumMetaTargets(), 0);
    // The name is a readable placeholder and not a null pointer, so callers can use it as a string
    // without a check.
    EXPECT_STREQ(vi.nextMetaParameterName(), "NoMeta");
    EXPECT_EQ(vi.getMetaTarget(0, 0), -1);
}

TEST(ViewInterfaceModulators, ValueNamesSourcesAndActivity) {
    TableBridge vi;
    const int32_t range = vi.add(0, "Rng", ParamInfo::kInteger, 0, 28.7f, 0);
    const int32_t broken = vi.add(0, "Brk", ParamInfo::kInteger, 5, 1, 0);
    const int32_t selector = vi.add(0, "Src", ParamInfo::kInteger, 0, 28, 0, ParamInfo::kFlagModSource);
    const int32_t use1 = vi.add(0, "ModU1", ParamInfo::kContinuous, 0, 1, 0);
    const int32_t use2 = vi.add(0, "ModU2", ParamInfo::kContinuous, 0, 1, 0);
    const int32_t depth = vi.add(0, "Dep", ParamInfo::kContinuous, 0, 1, 0, 0x40);
    const int32_t floatSelector = vi.add(0, "FS", ParamInfo::kContinuous, 0, 1, 0, ParamInfo::kFlagModSource);
    RecordingViewMan vm(&vi);
    viewtest::makeRoot(vm);

    // Names cover the whole numbers 0 to 28, which makes 29. The fraction in 28.7 adds none.
    EXPECT_EQ(vi.createValueNames(vi.getParamInfo(range, false)).size(), 29u);
    Captured log;
    // The minimum 5 lies above the maximum 1, so there is nothing to name; the list is empty and
    // the log says for which parameter.
    EXPECT_TRUE(vi.createValueNames(vi.getParamInfo(broken, false)).empty());
    EXPECT_NE(log.take().find("createValueNames: no values in Brk"), std::string::npos);

    for (int32_t id : {selector, use1, use2, depth}) EXPECT_TRUE(vi.isModulationParameter(vi.getParamInfo(id, false)));
    // The flag alone is not enough: the same flag on a continuous parameter does not make it a
    // modulation parameter.
    EXPECT_FALSE(vi.isModulationParameter(vi.getParamInfo(floatSelector, false)));
    EXPECT_FALSE(vi.isModulationParameter(nullptr));

    // The selector runs from 0 to 28, which gives 29 sources with index 0 included.
    vi.createModulatorList(vi.getParamInfo(selector, false));
    EXPECT_EQ(vi.getNumModSources(), 29);
    ASSERT_EQ(vi.getModulatorNames().size(), 29u);
    const std::string third = vi.getModulatorNames()[3].data();
    const int32_t three = 3, minusTwo = -2;
    EXPECT_EQ(vi.findModSourceIndex(third.c_str(), &three), 3);
    // An unknown name returns the value behind the second argument as it stands, even -2, which is
    // no valid index. A null name does the same.
    EXPECT_EQ(vi.findModSourceIndex("nothing", &minusTwo), -2);
    EXPECT_EQ(vi.findModSourceIndex(nullptr, &three), 3);

    // Sources 1..23 from ModU1, 24..28 from ModU2, then message 204.
    Listener controls(vm, OX_ViewMan::kGuiMask);
    // Activity is stored as bits inside the float's four bytes, so the patterns are copied in and
    // not converted. 0x5 sets bits 0 and 2, for sources 1 and 3; 0x3 in the second parameter
    // stands for sources 24 and 25.
    uint32_t bits1 = 0x5, bits2 = 0x3;
    std::memcpy(&vi.values[static_cast<size_t>(use1)], &bits1, 4);
    std::memcpy(&vi.values[static_cast<size_t>(use2)], &bits2, 4);
    vi.updateModulatorActivity(true);
    // 28 messages for sources 1 to 28, plus the closing 204. Source 0 is not reported, so entry i
    // belongs to source i + 1, and entry 23 is source 24.
    ASSERT_EQ(controls.heard.size(), 29u);
    EXPECT_EQ(controls.heard[0], "36:1:" + std::string(vi.getModulatorNames()[1].data()));
    EXPECT_EQ(controls.heard[1], "36:0:" + std::string(vi.getModulatorNames()[2].data()));
    EXPECT_EQ(controls.heard[23], "36:1:" + std::string(vi.getModulatorNames()[24].data()));
    EXPECT_EQ(controls.heard[27], "36:0:" + std::string(vi.getModulatorNames()[28].data()));
    EXPECT_EQ(controls.heard.back(), "204:0");
    controls.heard.clear();
    // 0x4 drops bit 0 and keeps bit 2, so source 1 alone changes. Called with false, the update
    // reports just that change, followed by 204.
    bits1 = 0x4;
    std::memcpy(&vi.values[static_cast<size_t>(use1)], &bits1, 4);
    vi.updateModulatorActivity(false);
    EXPECT_EQ(controls.heard, (std::vector<std::string>{"36:0:" + std::string(vi.getModulatorNames()[1].data()), "204:0"}));
}

TEST(ViewInterfaceModulators, LockingSendsOneMessagePerChange) {
    TableBridge vi;
    vi.addInterCom();
    const int32_t cut = vi.add(0, "Cut", ParamInfo::kContinuous, 0, 1, 0);
    RecordingViewMan vm(&vi);
    // The cast gives access to the table's own entry, whose lock flag the bridge changes. No
    // parameter is added after this, so the pointer stays valid.
    auto* info = const_cast<ParamInfo*>(vi.getParamInfo(cut, false));
    vi.setParameterLocked(info, true);
    vi.setParameterLocked(info, true);
    EXPECT_TRUE(info->flags & ParamInfo::kFlagLocked);
    vi.setParameterLocked(info, false);
    // Three calls, two messages: locking a parameter that is already locked sends nothing.
    ASSERT_EQ(vi.sent.size(), 2u);
    EXPECT_EQ(vi.sent[0].second, "\\@PCore,GC1\\#lock Parameter\\+" + std::to_string(cut));
    EXPECT_EQ(vi.sent[1].second, "\\@PCore,GC1\\#unlock Parameter\\+" + std::to_string(cut));
}

TEST(ViewInterfaceMessages, ParserTable) {
    struct Case {
        const char* text;
        std::vector<std::string> addressees;
        const char* subject;
        const char* data;
    };
    const std::string name32(32, 'n');
    // Besides the plain form, the table covers text in front of the first marker, which ends up at
    // the start of the data; a backslash before an ordinary letter, which is kept; a repeated
    // addressee marker, which adds to the list; and a comma right before the subject, which leaves
    // an empty addressee.
    const Case cases[] = {
        {"\\@PCore,GC1\\#lock Parameter\\+12", {"PCore", "GC1"}, "lock Parameter", "12"},
        {"lead\\@A\\#S\\+x\\y", {"A"}, "S", "leadx\\y"},
        {"\\@A\\@B\\#S", {"A", "B"}, "S", ""},
        {"\\@A,\\#S\\+d", {"A", ""}, "S", "d"},
        {"", {}, "", ""},
    };
    for (const Case& c : cases) {
        const OX_View_Interface::Message m = OX_View_Interface::parseMessage(c.text);
        EXPECT_EQ(m.addressees, c.addressees) << c.text;
        EXPECT_EQ(m.subject, c.subject) << c.text;
        EXPECT_EQ(m.data, c.data) << c.text;
    }
    // Both names are 33 characters long and lose the last one. Parsing shortens them silently,
    // whereas sending refuses them.
    const auto longOne = OX_View_Interface::parseMessage(("\\@" + name32 + "x\\#" + name32 + "y").c_str());
    EXPECT_EQ(longOne.addressees[0], name32);
    EXPECT_EQ(longOne.subject, name32);
    // Class names translate to a bit number, which the receiving test below uses as the mask 1 <<
    // 10. A name that is no class gives -1.
    EXPECT_EQ(OX_View_Interface::messageClassBit("ViewControl"), 10);
    EXPECT_EQ(OX_View_Interface::messageClassBit("PCore"), -1);
}

TEST(ViewInterfaceMessages, SendingRefusesOverlongNames) {
    TableBridge vi;
    vi.addInterCom();
    RecordingViewMan vm(&vi);
    vi.sendInterComMessage("PCore", std::string(32, 's').c_str(), "d");
    // Exactly 32 characters are still accepted. The count is checked again after the two overlong
    // calls and must not have grown.
    EXPECT_EQ(vi.sent.size(), 1u);
    Captured log;
    vi.sendInterComMessage("PCore", std::string(33, 's').c_str(), "d");
    vi.sendInterComMessage(std::string(33, 'a').c_str(), "s", "d");
    const std::string lines = log.take();
    EXPECT_NE(lines.find("this subject string will explode in your face (32 chars max)."), std::string::npos);
    EXPECT_NE(lines.find("this addressee string will explode in your face (32 chars max)."), std::string::npos);
    EXPECT_EQ(vi.sent.size(), 1u);
    // This bridge has the "iCom" module but none of its parameters, so the message has nowhere to
    // go and the log names what was looked for.
    TableBridge bare;
    RecordingViewMan other(&bare);
    Captured missing;
    bare.sendInterComMessage("A", "B", "C");
    EXPECT_NE(missing.take().find("CAN'T FIND iCom:iMSG"), std::string::npos);
}

TEST(ViewInterfaceMessages, ReceivingDeliversByClassAndName) {
    TableBridge vi;
    vi.addInterCom();
    RecordingViewMan vm(&vi);
    TestControl* root = viewtest::makeRoot(vm);
    struct Named : TestControl {
        using TestControl::TestControl;
        void receiveCom(const char* subject, const char* data) override { got.push_back(std::string(subject) + "|" + data); }
        std::vector<std::string> got;
    };
    auto* named = new Named(&vm, OX_Rect{0, 0, 5, 5});
    // Messages can address a single control by this name, and the search must also find controls
    // beside the root.
    named->setName("Pane7");
    vm.addControl(named, nullptr);  // a sibling of the root
    // Bit 10 is the class bit of "ViewControl", so this object hears messages sent to that class.
    // The bridge is passed along to read subject and data while they are set.
    Listener classes(vm, 1u << 10, &vi);

    // Names the manager first and a class second. The manager receives it, and the class listener
    // does not, as its list below holds the second message alone.
    vi.queueMessage("\\@ViewMan,ViewControl\\#first\\+1");
    vi.queueMessage("\\@ViewControl\\#second\\+2");
    // "Nobody" matches no control; the other addressee still gets the message.
    vi.queueMessage("\\@Pane7,Nobody\\#third\\+3");
    // One call empties the queue, taking messages in the order they were sent.
    vi.receiveInterComMessages();
    EXPECT_EQ(vm.coms, std::vector<std::string>{"first|1"});
    EXPECT_EQ(classes.heard, std::vector<std::string>{"8:0:second/2"}) << "read during the broadcast";
    EXPECT_EQ(named->got, std::vector<std::string>{"third|3"});
    // Subject and data exist during delivery only, and both are null again once the call returns.
    EXPECT_EQ(vi.getCurrentMessageSubject(), nullptr);
    EXPECT_EQ(vi.getCurrentMessageData(), nullptr);
    EXPECT_TRUE(vi.queue.empty());
    (void)root;
}

TEST(ViewInterfacePresets, ListsStateAndPresetNames) {
    FactoryScope factory;
    TableBridge vi;
    const int32_t file = vi.add(0, "PFile", ParamInfo::kComplex, 0, 256, 0);
    const int32_t select = vi.add(0, "SelMod", ParamInfo::kInteger, 0, 40, 0);
    const int32_t instance = vi.add(0, "0Instnc", ParamInfo::kInteger, 0, 1, 0);
    const int32_t tuning = vi.add(0, "Tun", ParamInfo::kInteger, 0, 12, 0);
    const int32_t osc = vi.addModule("Osc1", "Oscillator 1");
    RecordingViewMan vm(&vi);

    EXPECT_EQ(vi.getModulePresetList(""), nullptr);
    // The list is made all the same; it just cannot be looked up again by its empty name.
    EXPECT_NE(vi.createModulePresetList("", "x", 0, 0), nullptr);
    EXPECT_EQ(vi.getModulePresetList(""), nullptr) << "an empty name finds nothing";

    // The host's preset change replaces the browser's placeholder only.
    OX_ViewPresetList* presets = vi.createModulePresetList("Presets", "Patch", 0, 0);
    auto* fake = gMadeLists.back();
    vi.texts[static_cast<size_t>(file)] = std::string("Factory/Bass.vxp");
    // Restores the full buffer size after the assignment, since the parameter is declared with 256
    // bytes.
    vi.texts[static_cast<size_t>(file)].resize(256, '\0');
    // A real preset name in the list is left alone, so nothing becomes pending. Only with "..."
    // showing does the stored path count; its folder is dropped and the rest splits into "Bass"
    // and ".vxp".
    fake->current = "Mine";
    vi.presentPresetChanged();
    EXPECT_TRUE(fake->pending.empty());
    fake->current = "...";
    vi.presentPresetChanged();
    EXPECT_EQ(fake->pending, std::vector<std::string>{"Bass|.vxp"});
    EXPECT_EQ(vi.getPresetnameFromState(true), "Factory/Bass.vxp");
    EXPECT_EQ(presets, vi.getModulePresetList("Presets"));

    // A module list of kind 2 selects its module around the state read.
    vi.createModulePresetList("Oscillator 1", "Osc", 2, 0);
    // Clears the log, so the two entries checked below belong to the state read.
    vi.sent.clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(vi.getStateInfo("Oscillator 1").empty()) << "no engine here";
    testing::internal::GetCapturedStdout();
    // The module is selected before the read, and the earlier selection, 0, is restored after it,
    // although the read itself returned nothing.
    ASSERT_EQ(vi.sent.size(), 2u);
    EXPECT_EQ(vi.sent[0], std::make_pair(select, std::to_string(static_cast<float>(osc))));
    EXPECT_EQ(vi.sent[1], std::make_pair(select, std::to_string(0.0f)));

    vi.setInstanceParameter(true);
    EXPECT_EQ(vi.values[static_cast<size_t>(instance)], 1.0f);
    EXPECT_EQ(vi.getTuningListText(vi.getParamInfo(tuning, false)), "Tuning");
    // The newest list is the one getTuningListText made: it is bound to the tuning parameter and
    // has kind 4.
    EXPECT_EQ(gMadeLists.back()->bound, tuning);
    EXPECT_EQ(gMadeLists.back()->kind, 4);
    EXPECT_EQ(vi.getTuningListText(vi.getParamInfo(tuning, false)), "Tuning") << "made once";
    // Goes by preset type and not by list name, so it reaches the list made with the type "Patch".
    vi.refreshPresetFolderList("Patch");
    EXPECT_EQ(fake->refreshes, 1);
    // The bridge lets go of its lists here, so fake and the entries of gMadeLists must not be used
    // any more.
    vi.clearModulePresetLists();
    EXPECT_EQ(vi.getModulePresetList("Presets"), nullptr);

    EXPECT_STREQ(vi.getPresetFileExtension(), "vxp");
    EXPECT_EQ(vi.getIntSetting(), 1);
    Captured log;
    EXPECT_TRUE(vi.writeDevicePatch().empty());
    EXPECT_NE(log.take().find("device patch export not available"), std::string::npos);
}

TEST(ViewInterfacePresets, StoredPresetNameLosesItsExtensionOnlyWhenLongEnough) {
    TableBridge vi;
    const int32_t file = vi.add(0, "PFile", ParamInfo::kComplex, 0, 256, 0);
    RecordingViewMan vm(&vi);
    struct Case {
        const char* stored;
        const char* withoutExtension;
    };
    // The cut is made at the last dot, so "a.b.vxp" keeps "a.b". "A.vx" with 4 characters and
    // ".vxpx" with 5 come back whole, and so does a longer name without a dot.
    for (const Case& c : {Case{"Bass.vxp", "Bass"}, Case{"A.vx", "A.vx"}, Case{".vxpx", ".vxpx"},
                          Case{"Lead 2.nksf", "Lead 2"}, Case{"NoDotAtAll", "NoDotAtAll"}, Case{"a.b.vxp", "a.b"}}) {
        vi.texts[static_cast<size_t>(file)] = c.stored;
        // Pads the short name with zeros to the declared 256 bytes, as in the engine's buffer.
        vi.texts[static_cast<size_t>(file)].resize(256, '\0');
        EXPECT_EQ(vi.getPresetnameFromState(false), c.withoutExtension) << c.stored;
        EXPECT_EQ(vi.getPresetnameFromState(true), c.stored);
    }
}

TEST(ViewInterfacePresets, WithoutAFactoryNoListsAreMade) {
    TableBridge vi;
    const int32_t tuning = vi.add(0, "Tun", ParamInfo::kInteger, 0, 12, 0);
    RecordingViewMan vm(&vi);
    // The null result must be handled by the callers: the tuning text falls back to "not
    // applicable", and a preset change finds no list to tell.
    EXPECT_EQ(vi.createModulePresetList("Presets", "Patch", 0, 0), nullptr);
    EXPECT_EQ(vi.getTuningListText(vi.getParamInfo(tuning, false)), "not applicable");
    vi.presentPresetChanged();  // no "Presets" list: nothing happens
}

TEST(ViewInterfaceModMatrix, SlotsAreListedOnce) {
    TableBridge vi;
    for (int n = 1; n <= 2; ++n) {
        const std::string module = "MM" + std::to_string(n);
        const int32_t m = vi.addModule(module.c_str(), module.c_str());
        // Each module gets a single destination with its depth, hence the one destination counted
        // per slot below.
        for (const char* p : {"Source", "Via", "Dest1", "Depth1"}) vi.add(m, p, ParamInfo::kInteger, 0, 8, 0);
    }
    RecordingViewMan vm(&vi);
    const OX_ModMatrixSlots& slots = vi.getModMatrixInfo();
    ASSERT_EQ(slots.size(), 2);
    EXPECT_STREQ(slots.getSlots()[1].moduleName(), "MM2");
    EXPECT_EQ(slots.getSlots()[1].getNumDestinations(), 1);
    // Compares addresses: the second call returns the same table instead of building another.
    EXPECT_EQ(&vi.getModMatrixInfo(), &slots);
}

}  // namespace

namespace {
// Keeps the rectangles marked for painting.
class MarkingViewMan : public RecordingViewMan {
public:
    using RecordingViewMan::RecordingViewMan;
    // Notes the rectangle and passes the call on. A null pointer is passed on as well, but leaves
    // no entry.
    void invalidateRect(const OX_Rect* rect) override {
        if (rect) marked.push_back(*rect);
        RecordingViewMan::invalidateRect(rect);
    }
    // The comparisons are strict, so rectangles that merely share an edge do not count as
    // overlapping.
    bool marks(const OX_Rect& r) const {
        for (const OX_Rect& m : marked)
            if (m.x < r.x + r.w && r.x < m.x + m.w && m.y < r.y + r.h && r.y < m.y + m.h) return true;
        return false;
    }
    std::vector<OX_Rect> marked;
};
}  // namespace

// A refresh of every control (a preset load) sends each its value again:
// only a control whose value changed is painted again. A value set outside
// a refresh repaints the control even when it is the same (other parts of
// its look may change with it).
TEST(ViewInterfaceLookup, ARefreshRepaintsOnlyTheControlsWhoseValueChanged) {
    TableBridge vi;
    const int32_t osc = vi.addModule("Osc1", "Oscillator 1");
    const int32_t kept = vi.add(osc, "Vol", ParamInfo::kContinuous, 0, 1, 0.5f);
    const int32_t moved = vi.add(osc, "Pan", ParamInfo::kContinuous, 0, 1, 0.5f);
    MarkingViewMan vm(&vi);
    TestControl* root = viewtest::makeRoot(vm);
    TestControl* keptControl = viewtest::addChildControl(root, OX_Rect{0, 0, 5, 5});
    // Placed 35 pixels to the right of the other control, so a mark on one cannot be taken for a
    // mark on the other.
    TestControl* movedControl = viewtest::addChildControl(root, OX_Rect{40, 0, 5, 5});
    vi.values[static_cast<size_t>(kept)] = 0.3f;
    vi.values[static_cast<size_t>(moved)] = 0.6f;
    keptControl->connectParameterPort(0, vi.getParamInfo(kept, false));
    movedControl->connectParameterPort(0, vi.getParamInfo(moved, false));
    vi.refreshAllControls();
    // Guards the later EXPECT_FALSE, which would also hold if nothing were painted at all.
    ASSERT_TRUE(vm.marks(*keptControl->getRect())) << "the controls are not painted at all";

    // Forgets the marks from binding and the first refresh, so what follows stems from the second
    // refresh alone, in which one value has changed.
    vm.marked.clear();
    vi.values[static_cast<size_t>(moved)] = 0.7f;
    vi.refreshAllControls();
    EXPECT_FLOAT_EQ(cached(movedControl, 0), 0.7f);
    EXPECT_TRUE(vm.marks(*movedControl->getRect()));
    EXPECT_FALSE(vm.marks(*keptControl->getRect()));

    vm.marked.clear();
    // Equal to the value the control already shows. Sent directly and not by a refresh, it must
    // mark the control even so.
    const float same = 0.3f;
    vi.extern_setParameter(kept, &same, 0);
    EXPECT_TRUE(vm.marks(*keptControl->getRect()));
}
