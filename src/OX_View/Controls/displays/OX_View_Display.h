#pragma once
// OX_View_Display ("Display"): a small text control that shows the value of
// an integer parameter by its value name, a value-label list entry or the
// number, and edits it by vertical drags, a popup value menu, the wheel,
// stepping clicks ("iterate", which also paints the value across sibling
// Displays), a double-click reset and drops of value names or parameter
// references. It can page an attached pane, show a meter parameter through
// its value graphic and hide itself at the default. For a module-parameter
// index (kind 5) it names the modulation target.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "OX_View/Controls/containers/OX_View_OverlayPanes.h"
#include "OX_View/OX_FontControl.h"

class OX_ValueLabelList;
class OX_View_Interface;

class OX_View_Display : public OX_FontControl {
public:
    static const char kTypeName[];
    enum DragMode : int32_t { kAuto = 0, kForceDrag = 1, kForceMenu = 2 };
    enum : int32_t { kMsgPaneFollowed = 192 };
    // What findDropValue answers for a drop that does not set the value.
    static constexpr int32_t kNoDropValue = -10000;
    // Ranges wider than this drag in "auto" mode; narrower ones open the menu.
    static constexpr float kMenuRange = 49.0f;

    OX_View_Display(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void* getAuxObject(bool create) override;
    void setParameterValue(int32_t port, const void* value) override;
    void ParameterValueSet(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    bool pressOpensMenu(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    bool canAcceptSourceDrop(int32_t kind, const char* name, void* info) override;
    void applySourceDrop(int32_t kind, const char* name, void* info) override;
    const OX_parameter* findModTargetForDrop(int32_t kind, const char* name, void* info) override;
    void draw(OX_Context* context) override;
    void drawTopLayer(OX_Context* context, const OX_Rect& dirty) override;
    void getOverlayRect(OX_Rect* out) override;
    void copyStyleTo(OX_ViewControl* other) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    bool performEditMenu(const vec2* point, bool topLevel) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;

    // The value items of port 0's integer parameter.
    void addValueMenu(OX_Menu::Menu* menu);
    bool performContextMenu_Value(const vec2& point, uint32_t modifiers);
    // Applies a menu choice; `index` counts from the parameter's minimum.
    // With an alien parameter (another parameter of the same matrix slot)
    // the choice goes to that parameter instead. For a target display the
    // index is a parameter id, 0xffff meaning "not assigned".
    void setMenuValue(int32_t index, const OX_parameter* alien = nullptr);
    // The context menu of a target display: recent targets, "not assigned"
    // or "Unassign …", the modules' targets by page, the slot's options.
    bool performContextMenu_Parameter(const vec2& point, uint32_t modifiers);
    // One submenu per integer option of the target's slot; true when any.
    bool addModMatrixOptions(OX_Menu::Menu* menu);
    // Resets the slot's integer parameters to their defaults.
    void defaultAlienParameters();
    // The same for the slot of `target`, redrawing `owner` after each.
    static void defaultSlotIntegers(OX_View_Interface* vi, OX_ViewControl* owner, const OX_parameter* target);
    // One wheel step of an integer parameter from `current`, through the
    // label list when there is one and only onto allowed values; false when
    // nothing changes.
    static bool wheelStep(const OX_parameter* p, const OX_ValueLabelList* list, float current, int32_t amount,
                          float* out);
    // Whether the allowed-value mask of the parameter lets the value through.
    static bool maskAllows(const OX_parameter* p, int32_t v);
    // The "iterate" and "invisible Default" options of an edit menu: as
    // item rows (kind 5, actions 1 and 2) or as checkable actions that find
    // the control by its instance id and toggle the flags `flagsOf` gives.
    using OptionFlags = std::pair<bool*, bool*> (*)(OX_ViewControl* control);
    static void addOptionRows(OX_ViewMan* vm, bool iterate, bool invisibleDefault);
    static void addOptionActions(OX_Menu::Menu* menu, OX_ViewMan* vm, int32_t instance, bool iterate,
                                 bool invisibleDefault, OptionFlags flagsOf);
    // The area the beam covers; `reset` starts it afresh.
    void updateBeamRect(bool reset);
    void drawBeamMarker(OX_Context* context, vec2 at);
    // The value a drop would set, or kNoDropValue.
    int32_t findDropValue(int32_t kind, const char* name, void* info);
    // The text drawn for the current value (empty when nothing is drawn).
    std::string valueText();

    using OX_FontControl::getValue;
    float getValue() const { return value; }
    int32_t getDragMode() const { return dragMode; }
    OX_ViewControl* getClientPane() const { return clientPane; }
    bool isIterate() const { return iterate; }
    bool isBeamActive() const { return beamActive; }
    OX_ViewControl* getBeamTarget() const { return beamTarget; }
    const OX_Rect& getBeamRect() const { return beamRect; }

private:
    // The value names as the panel gives them, over the engine's.
    void applyShownNames();
    const OX_parameter* mainParameter() { return getPort(0) ? getPort(0)->parameter : nullptr; }
    // Whether a press drags the value (a wide range) rather than opening the
    // value menu.
    bool dragsValue() const;
    // The name of a value from the names or the label list, or null.
    const char* nameOf(float v);
    void followPane(int32_t index, bool announce);
    bool startBeam(const vec2& at);
    void moveBeam(const vec2& at);
    void endBeam();
    void publishStatus();

    bool dragActive = false;
    bool iterate = false;
    bool invisibleDefault = false;
    uint8_t valueMenuUpsideDown = 0;
    uint8_t sortMenuAlphabetically = 0;
    uint8_t onlyOnOffFeedback = 0;
    int32_t dragMode = kAuto;
    float minimum = 0.0f;
    float maximum = 16.0f;
    float defaultValue = 0.0f;
    float value = 0.0f;
    std::vector<std::array<char, 32>> valueNames;
    // The names the panel gives the values ("valueNames", "|"-separated,
    // from the minimum up; an empty one keeps the engine's name): the
    // engine's names stay what hosts and patch files read.
    std::string shownNames;
    const OX_ValueLabelList* valueLabelList = nullptr;
    float meterValue = 0.0f;
    float meterMinimum = 0.0f;
    float meterMaximum = 0.0f;
    OX_ViewControl* clientPane = nullptr;
    vec2 point{};
    int32_t normedMouseTravel = 0;
    int32_t inactiveValue = 0;
    // The modulation beam of a target display. Only the display that is
    // being dragged holds one, so the rectangle and target live here.
    bool beamActive = false;
    vec2 beamStart{};
    OX_Rect beamRect{};
    OX_ViewControl* beamTarget = nullptr;
    OX_OverlayMemory overlayMemory;
};
