#pragma once
// OX_View_Button ("Button On-Off"): the editor's general-purpose button.
// One class covers the uses the GUI script picks by property: a toggle of an
// integer parameter between its minimum and "onValue"; a momentary button
// ("PushOnly") that returns to off at the later of its release and the third
// timer tick after the press; a pane switch ("clientpane"); a member of a
// button group ("master") that writes its own on value into the master's
// parameter; and a command button ("ActionID") running a view-manager
// command by its four-character code.
//
// The pane, master and action providers are other controls of the tree:
// skin editing can delete them, so the button forgets them (and a provider's
// actions) when they announce their deletion.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/OX_ControlRoles.h"
#include "OX_View/OX_ViewButtonAction.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_Pane;

class OX_View_Button : public OX_ViewControl, public View_ButtonActionClient, public OX_PaneOpenerRole {
public:
    static const char kTypeName[];
    // Broadcast by a master with its value; members follow it.
    enum : int32_t { kMsgMasterValue = 47, kMsgViewInitialized = 75 };
    static constexpr size_t kTextCapacity = 128;

    // What a mouse-down delegate answers: bit 0 consumed, bit 8 the result.
    class MouseDownDelegate {
    public:
        virtual ~MouseDownDelegate() = default;
        virtual uint16_t buttonMouseDown(OX_View_Button* button, const vec2& point, uint32_t modifiers) = 0;
    };

    OX_View_Button(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2* point) override;
    bool wantsMouseMoved() override;
    void timer() override;
    void draw(OX_Context* context) override;
    OX_ViewControl* clone(uint32_t flags, OX_ViewControl* parent, float dx, float dy) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    std::string getClientName() override { return name; }

    // Menus (OX_View_ButtonMenus.cpp). The help menu of a '_web' button;
    // with Shift the two build-information copies come first.
    int32_t performContextMenu(const vec2& point, uint32_t modifiers);
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;
    // One entry per command of the view manager's table; choosing one sets
    // the button's command code.
    void addOldActionsEditMenu(OX_Menu::Menu* menu);
    bool performEditMenu(const vec2* point, bool show) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    // "product: … plugin: … version: a.b.c branch: … hash: short (full)".
    std::string buildInformation();
    // The help menu's outside addresses, in menu order; entries with an
    // empty address are not offered.
    struct HelpLink {
        const char* label;
        const char* address;
    };
    static const std::vector<HelpLink>& helpLinks();
    // The user guide in the product's documentation folder: the file named
    // after the plug-in ("<name> user guide.pdf", else ".md"), else the one
    // entry whose name holds "user guide.pdf"; empty when there is none or
    // more than one.
    static std::string findUserGuide(const std::string& folder, const std::string& pluginName);
    // The same over several folders in order: a guide named after the
    // plug-in in any of them before a guess in any (empty folders skipped).
    static std::string findUserGuide(const std::vector<std::string>& folders, const std::string& pluginName);
    // The product's documentation folder of a domain (the user's: what sound
    // sets installed) when it exists; empty otherwise.
    std::string documentationFolder(int domain);

    // Both texts become `text` (cut to 127 bytes on a character boundary).
    void setAction(uint32_t actionId, const char* text, bool pushOnly);
    // Shows the off (0), maximum (1), default (2) or current (3) value
    // without writing the parameter.
    void applyStoredValue(int32_t index);
    void showValueStatus();

    bool isOn() const { return stored[kValue] == onValue; }
    using OX_ViewControl::getValue;
    float getValue() const { return stored[kValue]; }
    float getOnValue() const { return onValue; }
    void setOnValue(float v) { onValue = v; }
    bool isPushOnly() const { return pushOnly != 0; }
    uint32_t getActionId() const { return actionId; }
    const char* getOnText() const { return onText; }
    const char* getOffText() const { return offText; }
    OX_ViewControl* getClientPane() const override;
    OX_View_Button* getMaster() const { return master; }
    void setMaster(OX_View_Button* m) { master = m; }
    bool getIsMaster() const { return isMaster != 0; }
    const std::vector<std::array<char, 32>>& getValueNames() const { return valueNames; }

    MouseDownDelegate* mouseDownDelegate = nullptr;

private:
    void setPortValue(int32_t port, float v);
    // Puts one text on the clipboard through a copy session.
    void copyToClipboard(const std::string& text);
    void applyPaneState();
    bool paneShown();
    void release();

    // offValue, maxValue, defaultValue, value: indexed by applyStoredValue.
    enum { kOff, kMax, kDefault, kValue };
    float stored[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    float offValue() const { return stored[kOff]; }
    float onValue = 1.0f;
    char offText[kTextCapacity] = "Off";
    char onText[kTextCapacity] = "On";
    int32_t textAlignH = 0;
    int32_t textAlignV = 0;
    float fontSize = 9.0f;
    float textYOffset = -2.0f;
    int32_t pushOnly = 0;
    uint32_t actionId = 0;
    OX_View_Pane* clientPane = nullptr;
    uint8_t isMaster = 0;
    OX_View_Button* master = nullptr;
    int32_t releaseCountdown = 0;
    bool paneShownByButton = false;
    std::vector<std::array<char, 32>> valueNames;
};
