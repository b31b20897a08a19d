/*
 * Draws a title bar over one child control and folds that child away by changing the header's own
 * height. A click in the triangle square or a call to setOpen changes the collapsed flag, marks a
 * parent that is a layout container for a new pass and tells the listener. The next layout or draw
 * then turns the flag into a height through updateHeight, which also puts the child under the bar.
 * Titles arrive from code through setText or from a script through setProperty, and a flag records
 * which, because only script titles are saved.
 */
#include "OX_View/Controls/displays/OX_View_Header.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/Controls/displays/OX_TextControls.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

const char OX_View_Header::kTypeName[] = "Header";

namespace {

// The position of a name is the index used with getColour in draw, so reordering the list changes
// what is painted: 0 and 1 fill the background, 2 and 3 colour the text, 5 draws the line.
const OX_String32 kHeaderColours[] = {"Background", "Background disabled", "Text", "Text disabled", "Triangle", "Line"};
const OX_String32 kHeaderGraphics[] = {"Background", "Background disabled", "Triangle enflated", "Triangle deflated"};
const OX_String32 kTruncationNames[] = {"none", "left", ""};
const OX_String32 kRenderStyleNames[] = {"none", "undeline", ""};
const OX_String32 kHeaderTriangleNames[] = {"none", "left", "right", ""};

// The cast yields null for a null pointer as well as for a control that is no layout, so callers
// may pass a missing parent.
void invalidateIfLayout(OX_ViewControl* c) {
    if (auto* base = dynamic_cast<OX_Layout::Base*>(c)) base->invalidateLayoutTree();
}

}  // namespace

OX_View_Header::OX_View_Header(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Header::create;
    initControl(0, 0, nullptr, 0, nullptr, 6, kHeaderColours, 4, kHeaderGraphics, false);
    // Text starts black when a view manager exists to look the colour up; without one the slot
    // keeps what initControl gave it.
    if (getColour(2) && viewMan) setColour(viewMan->findColour("black"), 2);
}

OX_ViewControl* OX_View_Header::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Header(owner, rect);
}

int32_t OX_View_Header::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using OX_PropertyRows::intRow;
    // The truncation default is the construction value, so a header that
    // keeps it writes nothing and one set to "none" reads back as "none".
    const OX_PropertyDescriptor own[3] = {
        intRow("text truncation", &textTruncation, kTruncationNames, 0, 1, 1, 1),
        intRow("render style", &renderStyle, kRenderStyleNames, 0, 1, 0, 1),
        intRow("triangle position", &trianglePosition, kHeaderTriangleNames, 0, 2, 0, 1),
    };
    return appendResizeProperties(out, 0, own, 3);
}

void OX_View_Header::setText(const std::string& title) {
    // draw fits the title again only while shortenedText is empty, so a new title must empty it or
    // the old shortened one would stay on screen.
    shortenedText.clear();
    textFromScript = false;
    text = title;
    redraw();
}

void OX_View_Header::clearText() {
    shortenedText.clear();
    textFromScript = false;
    text.clear();
    redraw();
}

// Does nothing if the state is unchanged, so the listener hears only real changes. Unlike toggled
// it requests no redraw itself.
void OX_View_Header::setOpen(bool closed) {
    if (closed == collapsed) return;
    collapsed = closed;
    invalidateIfLayout(getParentControl());
    if (enflateListener) enflateListener->enflateStateChanged(this);
}

// ---------------------------------------------------------------------------
// Layout

void OX_View_Header::updateHeight() {
    // Sets the height from the collapsed flag: with a bar of 16 and a child 100 high, the header
    // is 116 high when open and 16 when collapsed or childless.
    OX_ViewControl* child = getFirstChildControl();
    if (collapsed || !child) {
        bounds.h = barHeight;
        return;
    }
    OX_Rect& c = *child->getRect();
    // The child's layout is invalidated only when its place or width really differs. This runs on
    // every draw, and an unconditional call would mark a settled layout as stale each time.
    if (c.x != bounds.x || c.w != bounds.w || c.y != bounds.y + barHeight) {
        c.x = bounds.x;
        c.w = bounds.w;
        c.y = bounds.y + barHeight;
        invalidateIfLayout(child);
    }
    bounds.h = barHeight + c.h;
}

// The child is laid out first because updateHeight adds the child's height to the bar; the other
// order would use the height from the previous pass.
bool OX_View_Header::layout(OX_Context* context, const OX_Rect& clip) {
    if (auto* inner = dynamic_cast<OX_Layout::ILayouter*>(getFirstChildControl())) inner->layout(context, clip);
    updateHeight();
    return true;
}

// Moves the child along with the header without touching any size, then lets a child that is
// itself a layouter move its own contents.
void OX_View_Header::updatePositions() {
    OX_ViewControl* child = getFirstChildControl();
    if (!child) return;
    child->getRect()->x = bounds.x;
    child->getRect()->y = bounds.y + barHeight;
    if (auto* inner = dynamic_cast<OX_Layout::ILayouter*>(child)) inner->reposition();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Header::draw(OX_Context* context) {
    if (!context) return;
    updateHeight();
    context->setFont(font);
    context->setFontSize(fontSize);
    const bool enabled = isMouseInputEnabled();
    const OX_Rect& b = bounds;
    // A disabled header falls back to the enabled graphic when it has none of its own; the
    // background and text colours below follow the same pattern.
    OX_Graphic* background = enabled ? getGraphic(0) : (getGraphic(1) ? getGraphic(1) : getGraphic(0));
    if (background) background->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = enabled ? getColour(0) : (getColour(1) ? getColour(1) : getColour(0))) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = enabled ? getColour(2) : (getColour(3) ? getColour(3) : getColour(2)))
        context->setColour(c);
    else
        context->setColourComponents(0x000000ffu);
    if (OX_ViewControl* child = getFirstChildControl()) {
        child->getRect()->x = b.x;
        child->getRect()->y = b.y + barHeight;
        if (auto* flow = dynamic_cast<OX_Layout::LineFlow*>(child)) flow->invalidateLayoutTree();
    }
    OX_Rect title{b.x, b.y, b.w, barHeight};
    // The triangle takes a square as wide as the bar is high. With a bar of 16, a width of 195,
    // the triangle on the right and alignment 0, the title loses 16 and then the inset of 4, which
    // leaves 175.
    if (trianglePosition == kTriangleLeft) title.x += barHeight;
    if (trianglePosition != kNoTriangle) title.w -= barHeight;
    // A title at an open end of the bar keeps off its edge.
    if (alignment == 0 && trianglePosition != kTriangleLeft) {
        title.x += kTitleInset;
        title.w -= kTitleInset;
    } else if (alignment == 2 && trianglePosition == kNoTriangle) {
        title.w -= kTitleInset;
    }
    // The clip is half a bar taller than the bar itself and is taken before vOffset moves the
    // title, so shifted text is still cut at the same place.
    const OX_Rect clip{title.x, title.y, title.w, barHeight * 1.5f};
    // The limit is nine tenths of the scaled title width, rounded down: 175 at scale 1 gives 157.
    // If the fit returns an empty string, the full text is drawn and the clip cuts it.
    if (textTruncation != 0 && shortenedText.empty())
        shortenedText = context->fitTextFromLeft(text.c_str(), std::trunc(title.w * context->getScale() * 0.9f));
    const std::string& shown = shortenedText.empty() ? text : shortenedText;
    title.y += vOffset;
    // The saved state limits the clip to the title; without the restore, the triangle and the line
    // below would be clipped too.
    context->saveState();
    context->setClipRect(clip);
    context->drawText(shown.c_str(), title, alignment, vAlignment);
    context->restoreState();
    if (trianglePosition != kNoTriangle) {
        // Must match the square that mouseDown tests, or clicks would miss the visible triangle.
        // With x 10, width 200 and a bar of 16, the right-hand square starts at 194.
        const OX_Rect square{trianglePosition == kTriangleLeft ? b.x : b.x + b.w - barHeight, b.y, barHeight,
                             barHeight};
        if (OX_Graphic* g = getGraphic(collapsed ? 3 : 2)) g->drawScaled(context, square, 1.0f);
    }
    // The line runs 3 above the lower edge of the bar, across the full width, and is left out when
    // colour 5 is unset.
    if (OX_Colour* line = getColour(5)) {
        context->setColour(line);
        context->drawLine(vec2{b.x, b.y + barHeight - 3}, vec2{b.x + b.w, b.y + barHeight - 3}, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// Mouse, keys, menus

void OX_View_Header::toggled() {
    // The flag flips before the listener runs, so isCollapsed gives the new state there. The
    // listener must not delete this header, since the code goes on to use it.
    collapsed = !collapsed;
    OX_ViewControl* parent = getParentControl();
    invalidateIfLayout(parent);
    if (enflateListener) enflateListener->enflateStateChanged(this);
    redraw();
    // A changed height moves the neighbours too, so a layout parent is marked once more after the
    // callback and redrawn whole; any other parent is left alone.
    if (dynamic_cast<OX_Layout::Base*>(parent)) {
        invalidateIfLayout(parent);
        parent->redraw();
    }
}

bool OX_View_Header::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // The delegate gets control-clicks first. If it reports the click as not handled, the click
    // goes on to the triangle test like an ordinary one.
    if ((modifiers & kModControl) && menuDelegate) {
        const auto [handled, result] = menuDelegate->menuDelegate_performMenu(this, *point, modifiers);
        if (handled) return result;
    }
    if (trianglePosition == kNoTriangle) return false;
    const float left = trianglePosition == kTriangleLeft ? bounds.x : bounds.x + bounds.w - barHeight;
    // Edges count as inside. A click that toggles still returns false, the same as one that
    // misses.
    if (point->x < left || point->x > left + barHeight || point->y < bounds.y || point->y > bounds.y + barHeight)
        return false;
    toggled();
    return false;
}

// Outside edit mode the key goes to the delegate, and false is returned whatever the delegate
// does. In edit mode keys are tried as font size changes instead.
bool OX_View_Header::handleKeyEvent(int32_t key, uint32_t modifiers) {
    if (!isInEditMode()) {
        if (keyDelegate) keyDelegate->keyDelegate_handleKey(this, key, modifiers);
        return false;
    }
    return OX_TextControls::fontSizeKey(*this, key);
}

// Only the top-level call begins and pops up the menu. The base is called with false so that its
// entries join this menu, and a nested call returns true once its entries are added.
bool OX_View_Header::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(point);
    }
    OX_FontControl::performEditMenu(point, false);
    OX_TextControls::addAlignmentItems(viewMan, alignment);
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_Header::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 is reported as handled without any change. Alignment entries are tried next, and
    // whatever they don't claim goes to the base.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry && OX_TextControls::applyAlignmentItem(*this, entry->id)) return true;
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}

void OX_View_Header::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    OX_FontControl::addEditMenuItems(menu, point, modifiers);
    if (!menu || !viewMan) return;
    const char* const titles[3] = {"align left", "align center", "align right"};
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    for (int32_t a = 0; a < 3; ++a) {
        // The action keeps the instance id instead of a pointer to the header, and looks the
        // control up when chosen. If the header has gone by then, the lookup or the cast gives
        // null and nothing happens.
        OX_Menu::Action* action = menu->addActionNoData(titles[a], true, [vm, instance, a] {
            if (auto* h = dynamic_cast<OX_View_Header*>(vm->findControlByInstanceId(instance))) {
                h->alignment = a;
                h->redraw();
            }
        });
        action->setCheckable();
        action->setChecked(alignment == a);
    }
}

// ---------------------------------------------------------------------------
// Script

void OX_View_Header::writeControl(FILE* file) {
    OX_FontControl::writeControl(file);
    // A title the script set is the script's: write it back so a saved GUI
    // keeps it. Titles set by code belong to their owners.
    if (file && textFromScript)
        std::fprintf(file, "\nPROPERTY control='%s' name='labeltext' id='0' value='%s'", name, text.c_str());
}

void OX_View_Header::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_FontControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    const auto is = [propertyName](const char* n) { return std::strcmp(propertyName, n) == 0; };
    if (is("labeltext")) {
        // Setting the flag is what makes writeControl save this title; a later setText or
        // clearText takes the flag away again.
        text = value;
        shortenedText.clear();
        textFromScript = true;
    } else {
        OX_TextControls::readFontAlias(*this, propertyName, value);
    }
}
