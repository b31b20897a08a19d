#pragma once
// OX_View_ScrollView ("ScrollView"): a container that shows its first child
// (typically a stacked rack of panels) through a window and scrolls it along
// one axis with an embedded OX_ScrollBar. Scrolling moves the child; its
// size stays its own, and the bar's content length follows the child's size
// through the size-changed message. A stacked rack inside learns the axis
// from message 203 and scrolls a new panel into sight through
// createScrollAnimator.
//
// Threads: GUI thread; the scroll animation runs on the view timer.
#include "OX_View/Controls/common/OX_ScrollBar.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_ScrollView : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum : int32_t { kMsgViewInitialized = 75, kMsgScrollDirection = 203, kMsgPropertyEdited = 110 };

    OX_View_ScrollView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_ScrollView() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    void draw(OX_Context* context) override;
    void drawOverlays(OX_Context* context) override;
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    void propertyChanged(const char* propertyName) override;

    // Animates the scroll position to `target` over the standard 200 ms.
    void createScrollAnimator(float target);

    OX_ScrollBar& getScrollBar() { return scrollBar; }
    // The window for the content, from the bounds and the bar's options (so
    // a child asking before the view's own set-up gets the same answer).
    OX_Rect getContentRect() const;
    float scrollSize = 16.0f;
    uint8_t hideOnInit = 0;

private:
    // 1: the child keeps its extent along the axis; 2: it takes the whole
    // content rectangle.
    void layout(int32_t mode);
    void setUp();
    void contentChanged();
    // Moves the child to the bar's position.
    void applyPosition();
    float childLength();

    OX_Rect contentRect{};
    OX_ScrollBar scrollBar;
    vec2 contentOrigin{};
};
