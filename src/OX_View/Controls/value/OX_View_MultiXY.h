#pragma once
// OX_View_MultiXY ("MultiXY"): a pad with up to eight handles, each a point
// whose horizontal and vertical positions are two float parameters, with an
// optional on/off State parameter per handle and one "FocusedXY" parameter
// naming the focused handle. Handles are dragged (Shift: in hundredths),
// double-clicked back to their defaults, and the wheel moves the focus. The
// context menu switches handles on and off and offers the commands a module
// publishes as a data block; a chosen command word goes back into the
// "Command" parameter.
//
// Everything shown is read back from the bound parameters. An axis whose
// parameter has no range, or a pad too small for the handle and its border,
// centres the handle on that axis and ignores drags along it.
//
// Threads: [main thread] only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/object/OX_Commands.h"

class OX_View_MultiXY : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kHandles = 8;
    enum State : int32_t { kDisabled = 0, kNormal = 1, kFocused = 2, kAbsent = 3 };
    enum : int32_t { kPortFocus = 0 };

    OX_View_MultiXY(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void copyStyleTo(OX_ViewControl*) override {}
    bool isMidiLearnable() override { return true; }
    bool performEditMenu(const vec2* point, bool ownMenu) override;

    static int32_t statePort(int32_t i) { return 1 + i; }
    static int32_t xPort(int32_t i) { return kHandles + 1 + 2 * i; }
    static int32_t yPort(int32_t i) { return kHandles + 2 + 2 * i; }
    static int32_t menuPort() { return 3 * kHandles + 1; }
    static int32_t commandPort() { return 3 * kHandles + 2; }

    int32_t getHandleState(int32_t i);
    vec2 getHandleCentre(int32_t i);
    std::vector<int32_t> getDrawOrder();
    std::optional<int32_t> findHandleAt(const vec2& point);
    void setHandlePosition(int32_t i, vec2 values);

    bool createAndExecContextMenu(const vec2* point, uint32_t modifiers);
    void addMenuItemsFromPort(OX_Menu::Menu* menu, int32_t port, int32_t commandPort);
    using CommandCallback = std::function<void(OX_Commands::Command, const std::string&)>;
    static void addMenusFromNamedCommands(OX_Menu::Menu* menu, const OX_Commands::NamedCommand* commands,
                                          int32_t count, const CommandCallback& callback);
    void callCommand(int32_t port, OX_Commands::Command command, const char* title);

    int32_t getCurrentHandle() const { return currentHandle; }
    bool isDragging() const { return dragging; }

private:
    // The value of a port, or nothing when it has no parameter.
    std::optional<float> portValue(int32_t port);
    void focus(int32_t h);
    int32_t readCurrentHandle();
    // Whether exactly one handle is present, and which.
    std::optional<int32_t> onlyHandle();
    void dragHandleTo(const vec2& point);
    void drawHandle(OX_Context* context, int32_t i);
    // Whether an axis maps values to pixels: a range and room on the pad.
    bool axisUsable(int32_t port, float length);

    float handleRadius = 10;
    float borderOffset = 0;
    uint8_t allowDisable = 0;
    int32_t numHandles = kHandles;
    bool dragFine = false;
    int32_t dragHandle = 0;
    vec2 dragStartCentre{0, 0};
    vec2 dragStartPoint{0, 0};
    vec2 dragStartValue{0, 0};
    bool dragging = false;
    int32_t currentHandle = 0;
};
