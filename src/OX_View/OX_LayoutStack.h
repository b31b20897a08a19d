#pragma once
// OX_Layout::Stack ("Layout-Stack"): places its children one below the other
// (vertical) or side by side (horizontal). Children whose resize policy is
// Flexible along the orientation share the room that the fixed children and
// the spacing leave, by weight; across the orientation a child stretches
// (Flexible) or is aligned. With sizeToContent the stack takes its extent
// along the orientation from its content.
//
// Threads: GUI thread only.
#include "OX_View/OX_Layout.h"

namespace OX_Layout {

class Stack : public Base, public ResizeSetable {
public:
    static const char kTypeName[];
    enum : int32_t { kVertical = 0, kHorizontal = 1 };

    // What the placing steps read.
    struct Settings {
        float marginH = 0;
        float marginV = 0;
        float spacing = 0;
        int32_t align = Spacer::kAlignCenter;
    };

    Stack(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~Stack() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void draw(OX_Context* context) override;
    void arrange(OX_Context* context, const OX_Rect& clip) override;
    // Places the children again inside the moved bounds, without sharing the
    // room anew and without changing the stack's own size.
    void reposition() override;

    // Share the room among the `shown` shown children from `first`, then
    // place them; return the end coordinate along the orientation.
    static float distributeVertical(OX_ViewControl* first, int32_t shown, const OX_Rect& rect, const Settings& s);
    static float distributeHorizontal(OX_ViewControl* first, int32_t shown, const OX_Rect& rect, const Settings& s);
    // Place the shown children from `first` one after the other; return the
    // end of the last one plus the margin.
    static float placeVertical(OX_ViewControl* first, const OX_Rect& rect, const Settings& s);
    static float placeHorizontal(OX_ViewControl* first, const OX_Rect& rect, const Settings& s);

    int32_t orientation = kVertical;
    Settings settings;
};

}  // namespace OX_Layout
