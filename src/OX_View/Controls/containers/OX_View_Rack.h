#pragma once
// OX_View_Rack ("Rack"): a vertically scrolling column of up to 32 named
// units. Each child belongs to units through its layer mask (bit i = unit
// i); the children of the units in the rack stand one below the other in
// sibling order and glide to their places on every view-timer tick. The rack
// scrolls with the wheel or the bar on its right edge and brings a selected
// unit into view (centred) or to the top. Unit commands: 0 take out, 1 put
// in, 2 select (message 36 or unitCommand).
//
// Threads: GUI thread.
#include "OX_View/Controls/grid/OX_GridClients.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_Rack : public OX_ViewControl, public OX_GridModuleRack {
public:
    static constexpr int32_t kMaxUnits = 32;
    static constexpr float kScrollBarWidth = 12.0f;
    enum ArrangeMode : int32_t { kArrangeNone = 0, kAutoScroll = 1, kSelectedOnTop = 2 };
    enum : int32_t { kMsgUnitCommand = 36, kMsgEmbedToLayer = 60, kMsgHighlight = 79, kMsgUnitMask = 100 };

    OX_View_Rack(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return "Rack"; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void drawEditOverlay(OX_Context* context) override;
    // The children draw inside the rack's rectangle.
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    void addSubControl(OX_ViewControl* child, int32_t layerMask, bool relativeBounds) override;
    void selectItem(int32_t item) override;
    const char* getItemName(int32_t item) override;
    void addItem() override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool begin) override;

    virtual void arrangeUnits();
    virtual void unitCommand(const char* unitName, int32_t op);
    // The module grid's form: the same commands by the module's short name.
    void unitCommand(int32_t command, const char* unitName) override { unitCommand(unitName, command); }

    // -1 when no unit has that name.
    int32_t findUnit(const char* unitName) const;
    uint32_t getUnitMask() const { return unitMask; }
    float getContentHeight() const { return contentHeight; }
    float getScrollOffset() const { return scrollOffset; }
    float getSpeed() const { return speed; }
    bool getFits() const { return fits; }
    int32_t getArrangeMode() const { return arrangeMode; }
    const char* getSelectedUnit() const { return selectedUnit; }

private:
    void bringIntoView(int32_t unit);
    void clampScroll();
    // Moves or shows a child with the redraw of what it leaves and reaches.
    void embed(OX_ViewControl* sender, int32_t mask);

    OX_String32 unitNames[kMaxUnits];
    uint32_t unitMask = 0xffffffffu;
    uint8_t movable = 0;
    uint8_t allowSwapping = 1;
    uint8_t hideOnInit = 0;
    bool fits = false;
    float contentHeight = 0.0f;
    float scrollOffset = 0.0f;
    float speed = 0.75f;
    vec2 lastPointer{0, 0};
    bool scrollDragging = false;
    int32_t arrangeMode = kAutoScroll;
    OX_String32 selectedUnit = "";
};
