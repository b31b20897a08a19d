#pragma once
// OX_Layout::LineFlow ("Layout-LineFlow"): places its children in lines of
// fixed height, left to right, starting a new line when the next child does
// not fit the width, and sets its own height to the lines used. In pairs
// mode children are placed two by two, so a label stays beside its control.
//
// Threads: GUI thread only.
#include "OX_View/OX_Layout.h"

namespace OX_Layout {

class LineFlow : public Base, public ResizeSetable {
public:
    static const char kTypeName[];
    enum : int32_t { kModeNone = 0, kModePairs = 1 };

    LineFlow(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~LineFlow() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void draw(OX_Context* context) override;
    void arrange(OX_Context* context, const OX_Rect& clip) override;

    // Moves the children so the first one sits at the margin corner; the
    // others keep their places relative to it.
    void reposition() override;
    // Places one line starting at `first` with its top at `y`; returns the
    // first child of the next line, null after the last.
    virtual OX_ViewControl* placeLine(OX_ViewControl* first, float y);
    virtual OX_ViewControl* placePairLine(OX_ViewControl* first, float y);

    float lineHeight = 16.0f;
    float marginH = 0;
    float marginV = 0;
    float itemSpacing = 0;
    int32_t lineFlowMode = kModeNone;
    int32_t alignLine = Spacer::kAlignCenter;
    int32_t alignItem = Spacer::kAlignCenter;

private:
    float lineStart(float used) const;
    float itemTop(float y, float height) const;
};

}  // namespace OX_Layout
