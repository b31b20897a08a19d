#pragma once
// OX_View_Pane ("Pane", "CollPane", "RoundedPane"): the container control. It holds child
// controls on up to 32 named layers and shows the children of one layer at a
// time; the layer can follow an engine parameter (the "LayerMem" port, an
// integer or a polled meter). Panes may be movable, rack members,
// collapsible (a layer named "-" collapses the pane), click-through, drawn
// above the tree (Z Layer) and drawn through a cached offscreen buffer.
//
// Threads: GUI thread.
#include "OX_View/OX_ControlRoles.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_Pane : public OX_ViewControl, public OX_PaneRole {
public:
    static constexpr int32_t kMaxLayers = 32;
    static constexpr int32_t kHighlightOff = 32;

    OX_View_Pane(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_Pane() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* createCollapsible(OX_ViewMan* viewMan, const OX_Rect& bounds);
    // A pane drawn by the editor's shared rounded-rectangle shape
    // "defaultRoundRect", made on first use when the skin's shapes are
    // registered (a plain pane otherwise).
    static OX_ViewControl* createRounded(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override;
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void setGraphic(OX_Graphic* graphic, int32_t slot) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    // The standard pane menu (menu id 0) and the edit-mode menu
    // (OX_View_PaneMenus.cpp).
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    bool performEditMenu(const vec2* point, bool begin) override;
    void draw(OX_Context* context) override;
    void drawEditOverlay(OX_Context* context) override;
    void drawTopLayer(OX_Context* context, const OX_Rect& dirty) override;
    bool coversRect(const OX_Rect& rect) override;
    bool coversRectOpaquely(const OX_Rect* rect) override;
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    virtual OX_Context* getOffScreenContext() { return offscreen; }
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    void childChanged(OX_ViewControl* child, int32_t what, void* data) override;
    void boundsChanged() override;
    OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) override;
    void addSubControl(OX_ViewControl* child, int32_t layerMask, bool relativeBounds) override;
    void selectItem(int32_t item) override;
    const char* getItemName(int32_t item) override;
    void addItem() override;
    OX_ViewControl* clone(uint32_t flags, OX_ViewControl* parent, float dx, float dy) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    virtual void setCollapsible();
    virtual void addOffScreenContext();
    virtual void setItemName(int32_t index, const char* name);

    // A button opened or closed the pane; message 46 tells the selectors.
    void setShownByButton(bool shown, int32_t layerMask) override;
    // A pane the skin hides at start (hideOnInit) and opens over the panels:
    // below the view manager's own layers (kFirstManagerLayer), not in edit
    // mode, part of the skin (the skin editor's own panels are not). One such pane is open at a time
    // (see OX_ViewMan's overlay panes) and shows a close box.
    bool isOverlayPane() override;
    // The lowest Z layer (hit priority) of the covers the view manager adds:
    // the MIDI learn cover (30), the modal blocker (40), raised panels (100).
    static constexpr int32_t kFirstManagerLayer = 30;
    // The close box of an open overlay pane: the top-right corner.
    virtual bool offersCloseBox() { return isOverlayPane(); }
    OX_Rect closeBoxRect() const;
    static constexpr float kCloseBoxSize = 18.0f;
    static constexpr float kCloseBoxInset = 5.0f;
    bool isCollapsed() const { return collapsed; }
    bool isCollapsible() const { return collapsible; }
    bool isOffscreenValid() const { return offscreenValid; }
    bool isHighlighted() const { return highlight < kHighlightOff; }
    int32_t getBlendModeIndex() const { return blendMode; }
    // Themes, sizes, text antialiasing and gamma; answers false (the press's result).
    bool showStandardMenu(const vec2& point, uint32_t modifiers);
    // "Attach Pane" in the edit menu of `owner` (a control that opens a
    // pane): the panes of at least two layers; the choice goes into `target`
    // (a slot of `owner`) while `owner` exists (OX_View_PaneMenus.cpp).
    static void addAttachMenu(OX_ViewControl* owner, OX_Menu::Menu* menu, OX_View_Pane** target);
    // Renames the subtree below the pane "<pane><two letters of the type><n>".
    void enumerateChildren();
    // Whole-pixel positions and sizes below the pane; near-square sizes square.
    void integerizeChildren();
    void invalidateOffscreen() { offscreenValid = false; }

protected:
    OX_ViewControl* hitSelf(const vec2* point, bool relative, OX_ViewControl* best) override;
    void selectLayer(int32_t layer);
    bool handlePaneMessage(OX_Object* sender, int32_t message, int32_t argument, void* data);
    void highlightLayer(const char* layerName, bool on);
    void reassignRackMember(int32_t moduleId);
    void drawThroughOffscreen(OX_Context* target, bool drawSelf, bool drawOverlay);
    void drawCloseBox(OX_Context* context);
    bool inCloseBox(const vec2* point);
    // Layer 0's graphic is the base slot "PaneBackground"; the others are the pane's.
    OX_Graphic* layerGraphic(int32_t layer) const;
    OX_Graphic* currentGraphic() const;

    OX_Graphic* layerGraphics[kMaxLayers] = {};
    OX_String32 layerNames[kMaxLayers];
    int32_t highlight = kHighlightOff;
    OX_Context* offscreen = nullptr;  // owned
    bool shownByButton = false;
    float radius = 12.0f;
    float inset = 0.0f;
    int32_t blendMode = 1;
    uint8_t movable = 0;
    uint8_t hideOnInit = 0;
    uint8_t isAboveOverlays = 0;
    uint8_t rackMember = 0;
    bool collapsible = false;
    bool collapsed = false;
    bool clickThroughPressed = false;
    uint8_t clickThrough = 0;
    uint8_t useOffscreen = 0;
    bool offscreenValid = false;
    uint8_t keepOffscreenCached = 1;
    uint8_t filtersOnBackground = 1;
    uint8_t registeredZLayer = 0;
    bool drawingTopLayer = false;
    uint8_t disableStandardMenu = 0;
    bool meterBound = false;
    int32_t lastPolledLayer = 0;
    bool polledValid = false;
};
