#pragma once
// OX_View_InfoDisplay ("InfoDisplay"): the editor's two-line status panel.
// It shows, by priority, the progress of a background job, the text of a drag
// in progress, the status records other controls publish through the view
// manager (record 0 parameter info, record 1 edit info), the current preset's
// name in a large font, and else the product title; an engine-mode name is
// drawn as a faint watermark behind the last two.
//
// It is also the editor's small setup menu (MIDI controller, "init",
// channel layout, surround and engine-mode choices, and the presets of the
// "Presets" list's current folder), it loads one dropped preset file, and it
// offers two button actions that reset the plug-in to its initial state, one
// of them after a confirmation.
//
// Status displays form a chain (control flag 0x800000); messages 61 and 64
// are passed along it.
//
// Threads: [main thread] only. A job's progress object is shared with the
// worker that fills it and is only read here.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_ViewButtonAction.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "clipboard/OX_DragDrop.h"

namespace OX_DisplayInfo {
class Progress;
}
namespace OX_Menu {
class Menu;
}
class OX_PresetListAccess;

class OX_View_InfoDisplay : public OX_FontControl,
                            public View_AbstractButtonActionProvider,
                            public OX_DragDrop::Receiver {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortMode = 0, kPortMidiLearnMode = 1, kPortMidiLearnType = 2, kPortPages = 3 };
    enum : int32_t {
        kMsgStatusChanged = 61,
        kMsgDragStatus = 62,
        kMsgProgress = 63,
        kMsgInfoText = 64,
        kMsgPresetListChanged = 71,
    };
    // Ticks a status change stays shown, and after a preset change the ticks
    // during which parameter-info changes are ignored.
    static constexpr int32_t kStatusTicks = 100;
    static constexpr int32_t kHoldOffTicks = 10;
    static constexpr int32_t kModeRereadTicks = 50;
    static constexpr int64_t kFinishedJobMicros = 6000000;
    static const char* const kChannelLayouts[9];

    // Microseconds of a monotonic clock; tests put a virtual clock here.
    using Clock = std::function<int64_t()>;

    OX_View_InfoDisplay(OX_ViewMan* viewMan, const OX_Rect& bounds);
    // Constructs the display and its two button actions.
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t, uint32_t) override {}
    bool wantsMouseMoved() override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool standalone) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;

    // View_AbstractButtonActionProvider
    std::string getProviderName() override { return name; }
    std::string getProviderTypeName() override { return kTypeName; }
    // OX_DragDrop::Receiver
    void dragEntered(OX_DragDrop::Session&) override {}
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session&) override {}
    bool performDrop(OX_DragDrop::Session& session) override;

    // Resets the plug-in to its initial state as one "preset" undo step.
    void initPluginState();
    // The state text handed to the "Presets" module by the reset.
    static std::string initStateText(const char* author);

    void setClock(Clock clock) { this->clock = std::move(clock); }
    const std::string& getInfoText() const { return infoText; }
    const std::string& getDragStatusText() const { return dragStatusText; }
    int32_t getStatusTicks() const { return statusTicks; }
    int32_t getStatusKind() const { return statusKind; }
    uint32_t getInfoDisplayType() const { return infoDisplayType; }
    bool hasChannelMenu() const { return channelMenu != 0; }
    bool hasProgress() const { return progress != nullptr; }
    int32_t getModeValue() const { return modeValue; }
    const OX_String32List& getModeNames() const { return modeNames; }
    // The texts the job lines show: "2/3:T" and " 42%".
    std::string progressTitleLine() const;
    std::string progressPercentText() const;
    // An engine name as words: "FreqModDepth1" -> "Freq Mod Depth 1",
    // "Oscillator1" -> "Oscillator 1", "LFO1" -> "LFO 1"; spaced text stays.
    static std::string readableName(const char* name);
    // The preset name as shown: marked while the patch differs from it.
    std::string shownInfoText() const;
    static constexpr const char* kEditedMark = " *";
    // Where the two status lines go in a box of height h with text of size
    // f: the lower one below the upper one, both inside the box.
    static void statusLines(float y, float h, float f, float topOffset, float bottomOffset, float* top,
                            float* bottom);

private:
    OX_PresetListAccess* presetList();
    int32_t readModeValue();
    void bindVersionParameter();
    void bindCoreParameter(int32_t port, const char* parameterName);
    const ParamInfo* coreParameter(const char* parameterName);
    float coreValue(const ParamInfo* p);
    void setCoreValue(const ParamInfo* p, float value);
    void addChannelLayoutEntries(OX_Menu::Menu& menu, bool* surroundAdded);
    void pollProgress();

    char productTitle[32] = {};
    std::string infoText;
    int32_t statusTicks = 10;
    int32_t holdOffTicks = kHoldOffTicks;
    uint32_t infoDisplayType = 0xFFFF;
    int32_t statusKind = 1;
    int32_t channelMenu = 0;
    int32_t modeCount = 0;
    int32_t modeValue = 0;
    int32_t modeRereadTicks = 0;
    OX_String32List modeNames;
    OX_String32List midiLearnModeNames;
    OX_String32List midiLearnTypeNames;
    float bigFontScale = 2.4f;
    float topOffset = 0.05f;
    float bottomOffset = 0.5f;
    float bigOffset = -0.1f;
    bool infoTextChanged = false;
    bool shownEdited = false;  // the patch-edited mark the preset name was last laid out with
    float infoTextSize = 0.0f;
    int32_t infoTextVAlign = 0;
    std::string dragStatusText;
    std::shared_ptr<OX_DisplayInfo::Progress> progress;
    int64_t progressDoneTime = 0;
    bool progressDoneSeen = false;
    std::string progressTitle;
    float progressPercent = 0.0f;
    int32_t progressCount = 0;
    int32_t progressStep = 0;
    Clock clock;
};

// "init plugin state": resets at once.
class OX_View_InfoDisplay_InitPluginStateAction : public View_ButtonAction {
public:
    explicit OX_View_InfoDisplay_InitPluginStateAction(OX_View_InfoDisplay* display);
    void executeAction(View_ButtonActionClient* client) override;

private:
    OX_View_InfoDisplay* display;
};

// "init plugin state confirm": resets after the user confirms in an alert.
class OX_View_InfoDisplay_InitPluginStateActionWithConfirm : public View_ButtonAction {
public:
    explicit OX_View_InfoDisplay_InitPluginStateActionWithConfirm(OX_View_InfoDisplay* display);
    void executeAction(View_ButtonActionClient* client) override;

private:
    OX_View_InfoDisplay* display;
};
