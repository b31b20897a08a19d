#pragma once
// OX_SectionListControl: what the panels that show a stack of collapsible
// section headers, each holding rows of item buttons, have in common - the
// module selector, the preset inspector and the tag filter. It holds the
// look of items and headers with their properties, registers the panel as
// a layout client, makes the section headers, paints the background and
// draws the content clipped to the panel, and offers the edit menu.
//
// The panels name their item rows after what the items are ("module item
// spacing", "tag item spacing"); everything else is named alike.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>

#include "OX_View/Controls/displays/OX_View_Delegates.h"
#include "OX_View/OX_Layout.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewTask.h"

class OX_View_Header;

class OX_SectionListControl : public OX_ViewControl,
                              public OX_Layout::ResizeSetable,
                              public OX_EnflateListener,
                              public OX_LayoutClient {
public:
    // The resources every such panel has at these places.
    static constexpr int32_t kBackgroundColour = 0;
    static constexpr int32_t kHeaderBackgroundColour = 2;
    static constexpr int32_t kHeaderTextColour = 3;
    static constexpr int32_t kHeaderLineColour = 5;
    static constexpr int32_t kBackgroundGraphic = 0;

    // What sets one panel's look rows apart from another's.
    struct RowNames {
        // The first word of the item rows: "module", "tag".
        const char* itemPrefix;
        // The recorded default of "<prefix> font size" (the value skipped when
        // a script is written), which need not be the field's start value.
        float itemFontSizeDefault;
        // Whether "content font size" is offered.
        bool contentFontSize;
    };

    ~OX_SectionListControl() override;

    // The look rows, in order, then the resize rows.
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // The content is prepared (prepareContent), then drawn with the panel
    // clipped to its rectangle; the siblings follow unclipped.
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    // The panel's name above the base entries and a separator.
    bool performEditMenu(const vec2* point, bool topLevel) override;

    float layoutLineHeight = 16;
    float itemSpacing = 4;
    float itemHeight = 14;
    float itemTextMarginH = 2;
    float itemTextMarginV = 2;
    float itemFontSize = 9;
    float itemFontVOffset = -2;
    // The line between rows, where a panel draws one.
    float itemSeparatorLineSize = 1;
    int32_t itemSeparatorLineAlign = 0;
    int32_t headerAlignment = 0;
    int32_t headerTrianglePosition = 0;
    float headerFontSize = 10;
    float headerFontVOffset = -2;
    // Stored and written only.
    float headerLineSize = 1;
    float contentFontSize = 10;

protected:
    OX_SectionListControl(OX_ViewMan* viewMan, const OX_Rect& bounds, const RowNames& rowNames);

    // Lays the content out before it is drawn. By default the stack that is
    // the panel's first child, when it asks for a layout or the panel is
    // being edited.
    virtual void prepareContent(OX_Context* context);
    // A section header at `rect` titled `title` in upper case, in the panel's
    // header look, open, with the panel as its listener. The triangle
    // graphics are `triangleOpenGraphic` and the one after it.
    OX_View_Header* makeSectionHeader(const OX_Rect& rect, const std::string& title, int32_t triangleOpenGraphic);
    // The background graphic over the panel and the background colour over
    // `area`, both clipped to `area`.
    void drawBackground(OX_Context* context, const OX_Rect& area);
    // Whether the view manager draws on the platform context: only there
    // can the content measure its texts.
    bool onPlatformContext() const;

private:
    RowNames rowNames;
};
