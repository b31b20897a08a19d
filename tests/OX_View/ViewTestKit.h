#pragma once
// Test doubles of the view manager tests: a view interface over a small
// parameter table, a configurable test control, a drawn test graphic and a
// view manager that paints into a software surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"

namespace viewtest {

// Modules "PCore" (0) and "Osc1" (1); parameters added by the tests.
class TestViewInterface : public OX_View_Interface {
public:
    TestViewInterface() {
        addModule("PCore", "Core");
        addModule("Osc1", "Oscillator 1");
    }

    int32_t addModule(const char* shortId, const char* longName) {
        OX_ModuleTableEntry e{};
        std::strncpy(e.shortId, shortId, sizeof e.shortId - 1);
        std::strncpy(e.longName, longName, sizeof e.longName - 1);
        e.objectId = static_cast<int32_t>(modules.size());
        e.hasParameters = 1;
        modules.push_back(e);
        return e.objectId;
    }

    // Returns the new parameter's id.
    int32_t addParameter(int32_t module, const char* shortName, const char* longName, int32_t kind, float minimum,
                         float maximum, float value, float curve = 0.5f) {
        ParamInfo p(shortName, longName, kind, 0, minimum, maximum, value);
        p.ParamID = static_cast<int32_t>(params.size());
        p.moduleId = module;
        p.curvation = curve;
        params.push_back(p);
        values.push_back(value);
        return p.ParamID;
    }

    const ParamInfo* getParamInfo(int32_t index, bool) override {
        return index >= 0 && index < static_cast<int32_t>(params.size()) ? &params[static_cast<size_t>(index)] : nullptr;
    }
    ParamInfo* param(int32_t id) { return &params[static_cast<size_t>(id)]; }
    int32_t getNumParameters() override { return static_cast<int32_t>(params.size()); }
    int32_t countParameters(bool) override { return getNumParameters(); }
    int32_t getNumModules() override { return static_cast<int32_t>(modules.size()); }
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override {
        return index >= 0 && index < static_cast<int32_t>(modules.size()) ? &modules[static_cast<size_t>(index)]
                                                                           : nullptr;
    }
    const OX_ModuleTableEntry* findModuleInfo(const char* name) override {
        for (auto& m : modules)
            if (std::strcmp(m.shortId, name) == 0) return &m;
        return nullptr;
    }
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t index, bool) override { return values[static_cast<size_t>(index)]; }
    using OX_View_Interface::getParameterValue;
    const void* getParameterValue(int32_t id) override {
        return id >= 0 && id < static_cast<int32_t>(values.size()) ? &values[static_cast<size_t>(id)] : nullptr;
    }
    void setParameterValue(int32_t index, bool, float value) override { values[static_cast<size_t>(index)] = value; }
    OX_ValueString getParameterValueText(int32_t index, int32_t) override { return textOf(values[static_cast<size_t>(index)]); }
    OX_ValueString valueToText(int32_t, OX_ParamValue value, int32_t) override { return textOf(value.asFloat()); }
    OX_ValueString getParameterValueTextInUnit(int32_t index, int32_t, int32_t) override {
        return textOf(values[static_cast<size_t>(index)]);
    }
    OX_ValueString valueToTextInUnit(int32_t, OX_ParamValue value, int32_t, int32_t) override {
        return textOf(value.asFloat());
    }
    using OX_View_Interface::getParameterValueText;
    using OX_View_Interface::getParameterValueTextInUnit;

    bool ready = true;
    bool isReady() override { return ready; }
    int32_t modulatorUpdates = 0;
    void updateModulatorActivity(bool) override { ++modulatorUpdates; }
    int32_t engineSets = 0;
    // Off: values set from the view reach the engine only (no echo to the
    // bound ports), so a test sees the control base's own messages.
    bool echo = true;
    void view_setParameter(int32_t id, const void* value) override {
        if (echo)
            OX_View_Interface::view_setParameter(id, value);
        else
            sendToEngine(id, value);
    }
    std::vector<int32_t> externSets;
    void extern_setParameter(int32_t id, const void* value, int32_t flags) override {
        externSets.push_back(id);
        OX_View_Interface::extern_setParameter(id, value, flags);
    }

    std::vector<ParamInfo> params;
    std::vector<float> values;
    std::vector<OX_ModuleTableEntry> modules;

protected:
    void sendToEngine(int32_t id, const void* value) override {
        ++engineSets;
        if (value) values[static_cast<size_t>(id)] = *static_cast<const float*>(value);
    }

private:
    static OX_ValueString textOf(float v) {
        OX_ValueString s;
        std::snprintf(s.value, sizeof s.value, "%.2f", static_cast<double>(v));
        return s;
    }
};

// Kinds a test port accepts.
inline const int32_t kFloatKinds[] = {1};
inline const int32_t kIntKinds[] = {0};
inline const int32_t kAnyKinds[] = {0, 1, 3, 5};

inline const OX_PortType kTestPorts[] = {
    {0, "Value", 1, kFloatKinds},
    {1, "Second", 4, kAnyKinds},
    {2, "Int", 1, kIntKinds},
};
inline const OX_PortType kTestListeners[] = {
    {0, "Follow", 1, kFloatKinds},
    {1, "Follow2", 1, kFloatKinds},
};
inline const OX_String32 kTestColours[] = {"Background", "Border"};
inline const OX_String32 kTestGraphics[] = {"Face"};

// A control with three ports, two listener slots, two colour slots and one
// graphic slot; it fills its bounds with its background colour.
class TestControl : public OX_ViewControl {
public:
    static const char kTypeName[];

    TestControl(OX_ViewMan* vm, const OX_Rect& rect, bool asContainer = false, bool timer = false)
        : OX_ViewControl(vm, rect) {
        factory = &TestControl::create;
        container = asContainer;
        initControl(0, 3, kTestPorts, 2, kTestListeners, 2, kTestColours, 1, kTestGraphics, timer);
    }
    static OX_ViewControl* create(OX_ViewMan* vm, const OX_Rect& rect) { return new TestControl(vm, rect); }
    const char* getTypeName() override { return kTypeName; }

    void draw(OX_Context* context) override {
        ++draws;
        if (OX_Colour* c = getColour(0)) {
            context->setColour(c);
            context->fillRect(bounds);
        }
    }
    void timer() override {
        ++timerCalls;
        if (onTimer) onTimer(this);
    }
    void listenerValueChanged(int32_t slot, const void* value) override {
        heard.emplace_back(slot, value ? *static_cast<const float*>(value) : 0.0f);
    }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override {
        int32_t n = 0;
        auto add = [&](int32_t type, const char* propName, void* value, float def, float step, float max = 0) {
            OX_PropertyDescriptor& d = out[n++];
            d = OX_PropertyDescriptor{};
            d.type = type;
            std::strncpy(d.name, propName, sizeof d.name - 1);
            d.value = value;
            d.defaultValue = def;
            d.step = step;
            d.max = max;
        };
        add(OX_PropertyDescriptor::kFloat, "Gain", &gain, 0.0f, 0.001f);
        add(OX_PropertyDescriptor::kBoolean, "Flip", &flip, 1.0f, 1.0f);
        add(OX_PropertyDescriptor::kString, "Caption", caption, 0.0f, 0.0f, sizeof caption);
        return n;
    }
    void setContainer(bool on) { container = on; }
    void setShownField(bool on) { shown = on; }
    bool isRound() override { return round; }
    void boundsChanged() override { ++boundsChanges; }

    int32_t draws = 0;
    int32_t timerCalls = 0;
    int32_t boundsChanges = 0;
    bool round = false;
    std::function<void(TestControl*)> onTimer;
    std::vector<std::pair<int32_t, float>> heard;
    float gain = 0.0f;
    uint8_t flip = 1;
    char caption[16] = "cap";
};
inline const char TestControl::kTypeName[] = "TestControl";

// A drawn graphic: fills the rectangle with its colour; for the image-loader
// tests it answers message 128 like a bitmap (loads unless missing).
class TestGraphic : public OX_Graphic {
public:
    TestGraphic(OX_ViewMan* vm, const char* graphicName, int32_t theme = 0, uint32_t rgba = 0x000000ffu)
        : OX_Graphic(vm, theme), colour(rgba) {
        setName(graphicName);
    }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float, float, float) override {
        drawnInto.push_back(rect);
        context->setColourComponents(colour);
        context->fillRect(rect);
    }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 128 && data) {
            auto* counter = static_cast<uint32_t*>(data);
            if (useCount > 0 && !loaded && !failed && *counter <= 9) {
                ++*counter;
                ++loadAttempts;
                if (missing)
                    failed = true;  // a failed load is not retried
                else
                    loaded = true;
            }
        }
        return OX_Graphic::receive(sender, message, argument, data);
    }
    uint32_t colour;
    bool loaded = false;
    bool missing = false;
    bool failed = false;
    int32_t loadAttempts = 0;
    std::vector<OX_Rect> drawnInto;
};

// Paints into an owned software surface.
class TestViewMan : public OX_ViewMan {
public:
    explicit TestViewMan(OX_View_Interface* vi = nullptr, int32_t width = 0, int32_t height = 0) : OX_ViewMan(vi) {
        if (width > 0) {
            context.setSurfaceSize(width, height);
            context.clearSurface();
        }
    }
    ~TestViewMan() override { beforeDelete(); }
    OX_Context* getContext() override { return context.getPixels() ? &context : nullptr; }
    void setScale(float scale) override {
        ++scaleCalls;
        OX_ViewMan::setScale(scale);
    }
    void setupDone(int32_t index) override { setupDoneIndexes.push_back(index); }
    void showMessageBox(const std::string& title, const std::string& text, int32_t, int32_t) override {
        boxes.push_back(title + ": " + text);
    }
    using OX_ViewMan::forgetControl;

    OX_SoftwareContext context;
    int32_t scaleCalls = 0;
    std::vector<int32_t> setupDoneIndexes;
    std::vector<std::string> boxes;
};

inline void registerTestTypes() {
    OX_View_ControlsRegistrar* r = OX_View_ControlsRegistrar::instance();
    OX_ControlTypeInfo t;
    OX_STD::Strcpy32(t.name, TestControl::kTypeName);
    t.defaultWidth = 20;
    t.defaultHeight = 10;
    t.factory = &TestControl::create;
    r->registerControlType(t);
    OX_STD::Strcpy32(t.name, "Label");
    t.defaultWidth = 64;
    t.defaultHeight = 12;
    t.factory = &OX_View_Label::create;
    r->registerControlType(t);
}

// A root control covering the editor, shown, outside edit mode.
//
// Never inlined: benches call it from their base constructor, and GCC 12 at
// -O2, inlining it there into a fixture whose own class adds a polymorphic
// member (the archive receiver's), wrongly decided that the view manager's
// addControl could have no target and compiled the call as unreachable: the
// fixture's constructor then ran on into its exception landing pad and
// crashed in _Unwind_Resume. An out-of-line call keeps the optimiser from
// combining the two construction contexts.
[[gnu::noinline]] inline TestControl* makeRoot(OX_ViewMan& vm, float w = 200, float h = 100) {
    auto* root = new TestControl(&vm, OX_Rect{0, 0, w, h}, true);
    vm.addControl(root, nullptr);
    root->setEditMode(false);
    root->setShown(true, OX_ViewControl::kAllLayers, false);
    return root;
}

inline TestControl* addChildControl(TestControl* parent, OX_Rect rect, bool relative = false) {
    auto* c = new TestControl(parent->getViewMan(), rect);
    parent->addSubControl(c, OX_ViewControl::kAllLayers, relative);
    c->setEditMode(parent->isInEditMode());
    return c;
}

}  // namespace viewtest
