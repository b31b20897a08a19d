/*
 * Common base for list panels: it keeps the look values, offers them as properties and applies
 * them to the section headers it makes. A panel is registered with its view manager from
 * construction to destruction. Each draw with a context first lets prepareContent settle the
 * layout, then draws the children clipped to the panel, then passes on to the next sibling with
 * the clip removed. Look values are read when a header is made, so a header that already exists
 * does not follow a later change by itself.
 */
#include "OX_View/Controls/containers/OX_SectionListControl.h"

#include <algorithm>
#include <iterator>

#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/OX_LayoutStack.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_StringUtils.h"

namespace {

// The position is the stored value, so reordering the names would change what saved alignments 0
// to 2 mean.
const OX_String32 kAlignNames[] = {"left", "center", "right", ""};
// Serves both the property row and makeSectionHeader, which passes the name itself to the header.
const OX_String32 kTriangleNames[] = {"none", "left", "right", ""};

}  // namespace

OX_SectionListControl::OX_SectionListControl(OX_ViewMan* owner, const OX_Rect& rect, const RowNames& names)
    : OX_ViewControl(owner, rect), rowNames(names) {
    // Without a view manager the panel is not registered; the destructor makes the same test.
    if (viewMan) viewMan->addLayoutClient(this);
}

OX_SectionListControl::~OX_SectionListControl() {
    if (viewMan) viewMan->removeLayoutClient(this);
}

int32_t OX_SectionListControl::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    const std::string p = rowNames.itemPrefix;
    const OX_PropertyDescriptor own[] = {
        floatRow("layout line height", &layoutLineHeight, 0, 99, 16, 1),
        floatRow((p + " item spacing").c_str(), &itemSpacing, 0, 99, 4, 1),
        floatRow((p + " item height").c_str(), &itemHeight, 0, 99, 14, 1),
        floatRow((p + " text marginH").c_str(), &itemTextMarginH, 0, 99, 2, 1),
        floatRow((p + " text marginV").c_str(), &itemTextMarginV, 0, 99, 2, 1),
        floatRow((p + " font size").c_str(), &itemFontSize, 0, 99, rowNames.itemFontSizeDefault, 1),
        floatRow((p + " font v offset").c_str(), &itemFontVOffset, -50, 50, -2, 1),
        floatRow((p + " separator line size").c_str(), &itemSeparatorLineSize, 0, 99, 1, 1),
        intRow((p + " separator line align").c_str(), &itemSeparatorLineAlign, kAlignNames, 0, 2, 0, 1),
        intRow("header alignment", &headerAlignment, kAlignNames, 0, 2, 0, 1),
        intRow("header triangle position", &headerTrianglePosition, kTriangleNames, 0, 2, 0, 1),
        floatRow("header font size", &headerFontSize, 0, 99, 10, 1),
        floatRow("header font v offset", &headerFontVOffset, -50, 50, -2, 1),
        floatRow("header line size", &headerLineSize, 0, 99, 1, 1),
        floatRow("content font size", &contentFontSize, 0, 99, 10, 1),
    };
    // "content font size" must stay the last of the 15 rows: a panel without it simply passes 14,
    // which cuts off the end.
    const auto count = static_cast<int32_t>(std::size(own)) - (rowNames.contentFontSize ? 0 : 1);
    return appendResizeProperties(out, 0, own, count);
}

OX_View_Header* OX_SectionListControl::makeSectionHeader(const OX_Rect& rect, const std::string& title,
                                                         int32_t triangleOpenGraphic) {
    // The header is returned without being added to a parent here; placing it is up to the caller.
    auto* header = new OX_View_Header(viewMan, rect);
    std::string upper = title;
    for (char& c : upper) c = OX_STD::toUpperAscii(c);
    header->setText(upper);
    header->setColour(getColour(kHeaderBackgroundColour), 0);
    header->setColour(getColour(kHeaderTextColour), 2);
    header->setColour(getColour(kHeaderLineColour), 5);
    header->setGraphic(getGraphic(triangleOpenGraphic), 2);
    header->setGraphic(getGraphic(triangleOpenGraphic + 1), 3);
    header->setFontAlignment(headerAlignment);
    // The field is a public integer, so it is clamped before it indexes the names: -1 gives "none"
    // and 5 gives "right".
    header->setProperty("triangle position", 0, kTriangleNames[std::clamp(headerTrianglePosition, 0, 2)]);
    header->setFontSize(headerFontSize);
    header->setFontVOffset(headerFontVOffset);
    header->barHeight = layoutLineHeight;
    header->setOpen(false);
    header->enflateListener = this;
    return header;
}

bool OX_SectionListControl::onPlatformContext() const {
    OX_Context* context = viewMan ? viewMan->getContext() : nullptr;
    return context && context->isPlatformContext();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_SectionListControl::prepareContent(OX_Context* context) {
    auto* stack = dynamic_cast<OX_Layout::Stack*>(getFirstChildControl());
    // A first child that is missing or not a Stack makes the cast null, and nothing is laid out.
    // Non-zero edit flags force a layout on every draw, even if the stack asks for none.
    if (stack && (stack->getNeedsLayout() || getEditFlags() != 0)) stack->layout(context, bounds);
}

void OX_SectionListControl::drawBackground(OX_Context* context, const OX_Rect& area) {
    context->saveState();
    context->setClipRect(area);
    // Scaled to the whole panel, not to the area, so a partial redraw shows the matching part of
    // the picture instead of a shrunken copy. The colour is filled afterwards and lies over it.
    if (OX_Graphic* g = getGraphic(kBackgroundGraphic)) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = getColour(kBackgroundColour)) {
        context->setColour(c);
        context->fillRect(area);
    }
    context->restoreState();
}

void OX_SectionListControl::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                                     bool withSiblings) {
    if (context && isShown(false)) prepareContent(context);
    // With no context there is nothing to clip, so the base handles the whole call, siblings
    // included.
    if (!context) return OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, withSiblings);
    context->saveState();
    context->setClipRect(bounds);
    // Siblings are held back here because they would be cut to this panel's rectangle.
    OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, false);
    context->restoreState();
    // The sibling gets drawSelf as true, whatever this panel was called with.
    if (withSiblings)
        if (OX_ViewControl* next = getNextControl()) next->drawTree(context, dirty, true, drawOverlay, true);
}

bool OX_SectionListControl::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(point);
    }
    // The base is always called with false, since starting the menu has been dealt with above.
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    return true;
}
