// The colour view's data, messages, drawing, mouse handling and main-editor
// layout. The palette client is in OX_View_ColourPalette.cpp, the menus and
// colour actions in OX_View_ColourMenus.cpp.
#include "OX_View/Controls/skinedit/OX_View_ColourView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"
#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_RoundRect.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_ColourView::kTypeName[] = "ColourView";

namespace {

constexpr int32_t kProviderKinds[] = {1};
// Slot numbers double as colour components: listenerValueChanged and refreshColourEditors pass
// them to componentPointer unchanged, so the order must stay red, green, blue, alpha.
const OX_PortType kListeners[] = {
    {0, "Red", 1, kProviderKinds},
    {1, "Green", 1, kProviderKinds},
    {2, "Blue", 1, kProviderKinds},
    {3, "Alpha", 1, kProviderKinds},
};
// One colour slot and one graphic slot; draw() reads them as getColour(0) and getGraphic(0).
const OX_String32 kColourSlots[] = {"Background"};
const OX_String32 kGraphicSlots[] = {"Background"};

// Main-editor geometry: the palette sits 156 to the right of the view
// (12 + 12 + 120 + 12 of sliders and gaps), 445 x 530, with a 12 margin after
// it; slider rows are 18 apart.
constexpr float kPaletteOffset = 156.0f;
constexpr float kPaletteWidth = 445.0f;
constexpr float kPaletteHeight = 530.0f;
// 156 + 445 + 12 = 613, which is added to the view's width to give the width of the pane.
constexpr float kPaneExtra = kPaletteOffset + kPaletteWidth + 12.0f;
constexpr float kPaneBottomMargin = 48.0f;
// The sliders of one element are stacked at 0, 18, 36, 54 and 72 below the top of its band.
constexpr float kSliderRowStep = 18.0f;
constexpr int32_t kSliderColumns = 5;
// Bounds the wheel's search, which would otherwise never end in a list that holds only deleted
// colours.
constexpr int32_t kWheelSearchLimit = 300;

// A channel as a byte of the status text: truncated toward zero like the
// packed value it reads, with non-finite and absurd values held in range so
// the conversion stays defined.
uint32_t statusByte(float channel) {
    const float v = channel * 255.0f;
    // NaN and infinity show as 0.
    if (!std::isfinite(v)) return 0;
    // 0.5 gives 127.5 and so 127; 1.0 gives 255. The limits lie inside the int32_t range, and
    // going through int32_t keeps a negative channel defined, since converting a negative float
    // straight to unsigned is not.
    return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(v, -2.0e9f, 2.0e9f)));
}

OX_ViewControl* findControl(OX_ViewMan* vm, const char* controlName) {
    if (!vm) return nullptr;
    return static_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm->getRootControl(), controlName));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

OX_View_ColourView::OX_View_ColourView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("ColourView");
    factory = &OX_View_ColourView::create;
    // The counts 4, 1 and 1 are the lengths of the tables above and must change with them.
    initControl(0, 0, nullptr, 4, kListeners, 1, kColourSlots, 1, kGraphicSlots, false);
    // The entries must exist before a palette can connect and take pointers to them.
    setupPaletteEntries();
    // Palette entries hold a raw pointer to this handler; the view owns it.
    paletteMousing = std::make_unique<ColourPaletteMousing>(this);
}

OX_View_ColourView::~OX_View_ColourView() {
    // The palette keeps pointers into the entries and to the swatches: it
    // lets go of this client before either goes.
    if (palette) palette->connectClient(this, false);
}

OX_ViewControl* OX_View_ColourView::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_ColourView(owner, rect);
}

bool OX_View_ColourView::isDefaultGroupName(const char* text) {
    // The comparison is by prefix and case-sensitive: "default grey" and "WireCut" match,
    // "Default" does not, and null never does.
    return text && (std::strncmp(text, "default", 7) == 0 || std::strncmp(text, "WireC", 5) == 0);
}

// The red slot alone decides whether the view counts as linked; the other three are not looked at.
bool OX_View_ColourView::isRedLinked() const { return listeners && listeners[kRed]; }

// The argument -1 marks an announcement. A value of 0 or more would be a request, and receive()
// would take the sender as its requester.
void OX_View_ColourView::broadcastSelect(OX_Colour* colour) { send(0, kMsgColourSelect, -1, colour); }

// ---------------------------------------------------------------------------
// Script properties

void OX_View_ColourView::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_ViewControl::setProperty(propertyName, id, value);
    if (!propertyName) return;
    if (std::strcmp(propertyName, "editColour") == 0) {
        // The colour is looked up by name right away, so it has to be known to the view manager
        // before this property is read. A null value clears the edit colour.
        editColour = viewMan && value ? viewMan->findColour(value) : nullptr;
    } else if (std::strcmp(propertyName, "MainEditor") == 0) {
        // Any value switches it on: the writer only ever writes 'YES'.
        mainEditor = true;
    }
}

void OX_View_ColourView::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    if (!file) return;
    // Only the name is written; setProperty finds the colour again from it.
    if (editColour)
        std::fprintf(file, "\nPROPERTY control='%s' name='editColour' id='0' value='%s'", name,
                     editColour->getName());
    if (mainEditor) std::fprintf(file, "\nPROPERTY control='%s' name='MainEditor' id='0' value='YES'", name);
}

// ---------------------------------------------------------------------------
// Messages

intptr_t OX_View_ColourView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgControlDeleted:
            // A requester or an edit colour that goes away is never read again.
            if (sender && sender == static_cast<OX_Object*>(requester)) {
                // The tag is cleared along with the pointer, as it has meaning only for that
                // requester.
                requester = nullptr;
                requesterTag = 0;
            }
            if (sender && editColour && sender == static_cast<OX_Object*>(editColour)) {
                editColour = nullptr;
                setLabelText("no colour");
                redraw();
            }
            break;
        case kMsgTextInputDone:
            // Two tests guard this: a rename must be pending, and the answer must come from this
            // view's own buffer. A nonzero argument means the input was cancelled.
            if (renameColourId >= 0 && data == static_cast<void*>(renameText)) finishRename(argument != 0);
            break;
        case kMsgColourChanged: {
            auto* colour = static_cast<OX_Colour*>(data);
            if (colour && colour == editColour) redraw();
            // A changed element alters the gradient it belongs to, so the view redraws for the
            // edit colour's own elements too.
            if (colour && editColour && colour->isElementColour() &&
                colour->getParent() == static_cast<OX_Tree*>(editColour))
                redraw();
            break;
        }
        case kMsgColourSelect: {
            // An argument of 0 or more is a request: the sender is remembered and later gets
            // kMsgColourChosen with the same number as its tag. A negative one is an announcement,
            // which a view that is neither linked nor the main editor ignores.
            if (argument >= 0) {
                requester = dynamic_cast<OX_ViewControl*>(sender);
                requesterTag = argument;
            } else if (!isRedLinked() && !mainEditor) {
                return 0;
            }
            auto* colour = static_cast<OX_Colour*>(data);
            if (colour) {
                // A fixed colour (state bit B) does not replace the main
                // editor's colour while sliders edit it.
                const bool fixed = !colour->isStateBitBClear() && isRedLinked() && mainEditor;
                if (!fixed) {
                    // Set directly and not through setEditColour, which would broadcast again or
                    // answer the requester with the colour it has just sent.
                    editColour = colour;
                    setLabelText(colour->getName());
                    refreshColourEditors();
                    redraw();
                }
            } else if (argument == 1) {
                // A request without a colour clears the view only under tag 1; under another tag,
                // such as 2, the present edit colour stays.
                editColour = nullptr;
                setLabelText("no colour");
                redraw();
            }
            break;
        }
        case kMsgColourOffer: {
            auto* offered = dynamic_cast<OX_Colour*>(sender);
            OX_STD::print("Colour: %s", sender ? sender->getName() : "");
            // Fixed colours and gradient elements are not put into the menu.
            if (offered && offered->isStateBitBClear() && !offered->isElementColour()) {
                OX_STD::print("Mutable!");
                // The data optionally points to the number of the menu to fill; without it the
                // item goes into menu 0.
                const int32_t menu = data ? *static_cast<const int32_t*>(data) : 0;
                // The colour travels as the item's user data and comes back in handleMenuItem when
                // the item is picked.
                if (viewMan) viewMan->addMenuItem(menu, kColourItem, offered->getName(), nullptr, 0, offered);
            }
            break;
        }
        default: break;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// Takes a new channel value from a connected control. The view does not call refreshColourEditors
// here, because that would set the value again on the controls that are reporting it.
void OX_View_ColourView::listenerValueChanged(int32_t slot, const void* value) {
    if (!editColour) {
        redraw();
        return;
    }
    // The range check keeps componentPointer to the four channels.
    if (slot >= kRed && slot <= kAlpha && value) {
        float v = 0;
        // Copying the bytes reads the float without assuming anything about the alignment of the
        // untyped pointer.
        std::memcpy(&v, value, sizeof v);
        // Stored as it comes: no clamping, hue and the rest follow later.
        *editColour->componentPointer(slot) = v;
    }
    OX_STD::print("changing ColourProperty of %s", editColour->getName());
    send(0, kMsgColourChanged, 0, editColour);
    showStatus();
    redraw();
}

// ---------------------------------------------------------------------------
// Edit colour and refresh

void OX_View_ColourView::setEditColour(OX_Colour* colour) {
    // Set first because the refreshes below read it. Null is allowed: the label then reads "no
    // colour", refreshColourEditors does nothing, and the requester and the view manager are still
    // told.
    editColour = colour;
    setLabelText(colour ? colour->getName() : "no colour");
    // The derived values must be current before the editors are refreshed, as sliders in HSV mode
    // show them.
    if (colour) updateHSVTree(colour);
    refreshColourEditors();
    refreshPalette();
    redraw();
    if (colour && !isRedLinked() && !mainEditor) broadcastSelect(colour);
    if (requester) requester->receive(this, kMsgColourChosen, requesterTag, colour);
    if (viewMan) viewMan->setLastChosenColour(colour);
}

void OX_View_ColourView::takeColour(OX_Colour* colour) {
    // Unlike in setEditColour, a null colour changes nothing here and is reported to nobody.
    if (!colour) return;
    editColour = colour;
    setLabelText(colour->getName());
    updateHSVTree(colour);
    refreshColourEditors();
    redraw();
    if (!isRedLinked() && !mainEditor) broadcastSelect(colour);
    if (requester) requester->receive(this, kMsgColourChosen, requesterTag, colour);
    if (viewMan) viewMan->setLastChosenColour(colour);
}

void OX_View_ColourView::updateHSVTree(OX_Colour* colour) {
    // Goes on through the following siblings, which is how the call on a first child reaches the
    // rest of a gradient's elements.
    for (OX_Tree* t = colour; t; t = t->getNext()) {
        auto* c = dynamic_cast<OX_Colour*>(t);
        // Nodes that are not colours are skipped without ending the walk.
        if (!c) continue;
        c->updateHSV();
        if (auto* first = dynamic_cast<OX_Colour*>(c->getFirstChild())) updateHSVTree(first);
    }
}

void OX_View_ColourView::showStatus() {
    if (!editColour || !viewMan) return;
    OX_ViewStatusInfo* status = viewMan->getStatusInfo(1);
    if (!status) return;
    status->owner = this;
    status->setLabel(editColour->getName());
    // Red ends up in the top byte and alpha in the lowest: channels 1, 0.5, 0, 1 give FF7F00FF.
    const uint32_t packed = (statusByte(editColour->red) << 24) + (statusByte(editColour->green) << 16) +
                            (statusByte(editColour->blue) << 8) + statusByte(editColour->alpha);
    char text[32];
    // %X writes no leading zeros, so the same colour with red at 0 reads 7F00FF.
    std::snprintf(text, sizeof text, "RGBA: %X", packed);
    status->setValueTextString(text);
    viewMan->setStatusInfoState(1, 0);
}

// Pushes the edit colour's values out to the connected sliders, the status display and the other
// views, and lays out the main editor again. Call it after the colour has changed and its HSV
// values are up to date.
void OX_View_ColourView::refreshColourEditors() {
    if (!editColour) return;
    // Without a listener table the loop does not run, and unconnected slots are skipped.
    for (int32_t slot = kRed; slot <= kAlpha && listeners; ++slot) {
        OX_ControlPort* port = listeners[slot];
        if (!port || !port->owner || !port->type) continue;
        // The port's type index tells the connected control which of its parameters to set.
        port->owner->setParameterValue(port->type->index, editColour->componentPointer(slot));
    }
    showStatus();
    send(0, kMsgColourChanged, 0, editColour);
    // layoutMainEditor reads editColour without a test and relies on the check at the top of this
    // method.
    if (mainEditor) layoutMainEditor();
}

void OX_View_ColourView::layoutMainEditor() {
    const float w = bounds.w;
    // Each element gets a band as high as the view is wide, so a gradient makes the view grow
    // downwards.
    const int32_t n = editColour->getElementCount();
    // A main editor placed at the top level has no pane to size: the view
    // and its sliders are still laid out.
    if (OX_ViewControl* pane = getParentControl()) {
        const float y = toAbsoluteY();
        pane->redraw();
        // The pane must hold both the bands and the palette. At width 120 and y 10, three elements
        // need 3 * 120 + 48 = 408, so the palette's 540 wins; five need 648 and win over it.
        const float paneHeight = std::max(static_cast<float>(n) * w + kPaneBottomMargin, y + kPaletteHeight);
        // Does nothing once the palette exists, so repeated layouts do not add more.
        createColourPalette(w + kPaletteOffset, y, kPaletteWidth, kPaletteHeight);
        pane->getRect()->w = w + kPaneExtra;
        pane->getRect()->h = paneHeight;
        // Reported only after width and height are both set.
        pane->boundsChanged();
        pane->redraw();
    }
    // Three elements at width 120 make the view 360 high.
    bounds.h = static_cast<float>(n) * w;

    // One row of component sliders per element, cloned from the template.
    char sliderName[32];
    for (int32_t e = 0; e < n; ++e) {
        OX_Colour* element = editColour->getElement(e);
        if (!element) {
            OX_STD::print("no colour for gradient...");
            break;
        }
        // The first slider of the first row is the template. Without it no slider can be made, and
        // the element is passed over.
        OX_ViewControl* model = findControl(viewMan, "*i*ColSlider_1_1");
        if (!model) continue;
        for (int32_t c = 1; c <= kSliderColumns; ++c) {
            std::snprintf(sliderName, sizeof sliderName, "*i*ColSlider_%d_%d", e + 1, c);
            // Sliders are found again by name, so a later layout reuses those made before and
            // clones only the missing ones.
            OX_ViewControl* slider = findControl(viewMan, sliderName);
            if (!slider) {
                slider = model->clone(0, model->getParentControl(), 0, 0);
                if (!slider) continue;
                slider->setName(sliderName);
                // The position is set only when a slider is made. At width 120 the third slider of
                // the second element goes to 2 * 18 + 1 * 120 = 156.
                slider->setPosition(false, false, 0,
                                    static_cast<float>(c - 1) * kSliderRowStep + static_cast<float>(e) * w);
            }
            int32_t component = c - 1;
            // In HSV mode the first three sliders edit components 5, 6 and 7; the fourth and fifth
            // keep 3 and 4.
            if (hsvMode && c <= 3) component += 5;
            // Set on every layout, because the same slider serves a different element once the
            // edit colour changes.
            if (auto* field = dynamic_cast<OX_View_EditMenus*>(slider))
                field->setColourComponentTarget(this, element, component);
            // Undoes the mask of 4 that the loop below gives to rows not in use.
            slider->setLayerMask(1);
        }
    }
    // Rows beyond the last element are kept for later gradients. Their targets are cleared so that
    // they hold no pointer to an element of an earlier colour.
    for (int32_t r = n + 1; r <= kSliderRows; ++r) {
        for (int32_t c = 1; c <= kSliderColumns; ++c) {
            std::snprintf(sliderName, sizeof sliderName, "*i*ColSlider_%d_%d", r, c);
            OX_ViewControl* slider = findControl(viewMan, sliderName);
            // Ends this row only; the outer loop goes on with the next.
            if (!slider) break;
            if (auto* field = dynamic_cast<OX_View_EditMenus*>(slider))
                field->setColourComponentTarget(nullptr, nullptr, c - 1);
            slider->setLayerMask(4);
        }
    }
    // The pane is shown again only if it was visible already, so a refresh does not bring up a
    // hidden one.
    if (OX_ViewControl* pane = getParentControl(); pane && pane->isShown(true)) pane->setShown(true, kAllLayers, false);
}

// ---------------------------------------------------------------------------
// Gradient stops

bool OX_View_ColourView::showsStops() { return editColour && editColour->isGradient() && mainEditor && hover; }

OX_Rect OX_View_ColourView::colourRect() {
    // While stops are shown the colour area shrinks at the top and bottom, so the circles at
    // locations 0 and 1 fit inside the bounds. A stopRadius of 5 moves the top down by 7 and takes
    // 14 off the height.
    OX_Rect rect = bounds;
    if (showsStops()) {
        rect.y += stopRadius + 2.0f;
        rect.h -= 2.0f * (stopRadius + 2.0f);
    }
    return rect;
}

float OX_View_ColourView::locationAt(float y) {
    const OX_Rect rect = colourRect();
    // With the area starting at 10 and 200 high, y = 60 gives 0.25. While stops are shown this
    // reverses the placement in layoutGradientStops, so a dragged stop stays under the pointer.
    const float t = (y - rect.y) / rect.h;
    if (!(t > 0.0f)) return 0.0f;  // also NaN for an empty rectangle
    return t > 1.0f ? 1.0f : t;
}

void OX_View_ColourView::layoutGradientStops() {
    // Cleared before the test, so hidden stops leave no points that could be hit or drawn.
    stopPoints.clear();
    if (!showsStops()) return;
    const int32_t n = editColour->getElementCount();
    const float r = stopRadius, s = stopLineWidth;
    const float top = bounds.y + r + 2.0f;
    const float height = bounds.h - 2.0f * (r + 2.0f);
    const float left = bounds.x + r;
    // Stops are spread sideways by index, so elements at the same location do not cover each
    // other. Width 120, radius 5, line width 1 and three elements give (120 - 10 - 3) / 2 = 53.5;
    // a single element would divide by zero and gets step 0.
    const float step = n > 1 ? (bounds.w - 2.0f * r - 3.0f * s) / static_cast<float>(n - 1) : 0.0f;
    for (int32_t e = 0; e < n; ++e) {
        OX_Colour* element = editColour->getElement(e);
        // A missing element still gets a point, so that an index into stopPoints remains an
        // element number.
        const float location = element ? element->getLocation() : 0.0f;
        stopPoints.push_back({left + static_cast<float>(e) * step, top + location * height});
    }
}

// Returns the index of the stop nearest to the point, or -1 when none is close enough.
int32_t OX_View_ColourView::hitStop(vec2 point) {
    // Laid out afresh, since the bounds, the element locations or the hover state may have changed
    // since the last call.
    layoutGradientStops();
    int32_t best = -1;
    float bestDistance = 10000.0f;
    for (size_t i = 0; i < stopPoints.size(); ++i) {
        const float d = std::hypot(point.x - stopPoints[i].x, point.y - stopPoints[i].y);
        // The hit area reaches 4 beyond the circle. Where several overlap the nearest wins, and at
        // equal distance the lower index.
        if (d < stopRadius + 4.0f && d < bestDistance) {
            bestDistance = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

void OX_View_ColourView::drawGradientStops(OX_Context* context) {
    layoutGradientStops();
    for (size_t e = 0; e < stopPoints.size(); ++e) {
        const auto index = static_cast<int32_t>(e);
        // While one stop is dragged only that one is highlighted, even if the pointer passes over
        // another.
        const bool highlighted = index == dragStop || (dragStop < 0 && index == hoverStop);
        const uint32_t greyA = highlighted ? 0x000000FFu : 0xFFFFFFFFu;
        const uint32_t greyB = highlighted ? 0xFFFFFFFFu : 0x000000FFu;
        const vec2 p = stopPoints[e];
        // The element's colour is painted over a disc with a smaller one of the opposite shade
        // inside, so its transparency can be seen. Highlighting swaps the two shades and with them
        // the ring.
        context->setColourComponents(greyA);
        context->fillCircle(p, stopRadius);
        context->setColourComponents(greyB);
        context->fillCircle(p, stopRadius / 2.0f);
        if (OX_Colour* element = editColour->getElement(index)) {
            context->setColourRGBA(element->red, element->green, element->blue, element->alpha);
            context->fillCircle(p, stopRadius);
        }
        context->setColourComponents(greyB);
        context->strokeCircle(p, stopRadius, stopLineWidth);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_ColourView::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect rect = colourRect();
    // Leaves a border of one unit inside the colour area.
    const OX_Rect inner{rect.x + 1.0f, rect.y + 1.0f, rect.w - 2.0f, rect.h - 2.0f};
    // A background graphic takes the place of the checkerboard.
    if (OX_Graphic* background = getGraphic(0)) {
        background->drawScaled(context, rect, 1.0f);
    } else {
        // A checkerboard shows through transparent colours.
        context->setColourComponents(0x000000FFu);
        context->fillRect(inner);
        context->setColourComponents(0xFFFFFFFFu);
        context->fillRect(OX_Rect{inner.x, inner.y, inner.w / 2.0f, inner.h / 2.0f});
        context->fillRect(OX_Rect{inner.x + inner.w / 2.0f, inner.y + inner.h / 2.0f, inner.w / 2.0f, inner.h / 2.0f});
    }
    // The background colour goes over the board and under the edit colour, so it shows wherever
    // the edit colour is transparent.
    if (OX_Colour* back = getColour(0)) {
        context->setColour(back);
        context->fillRect(inner);
    }
    if (editColour) {
        context->setColour(editColour);
        context->fillRect(inner);
        if (showsStops()) drawGradientStops(context);
    }
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_ColourView::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // Drops a drag left over from an earlier press before anything below can return.
    dragStop = -1;
    // A linked view that is not the main editor offers only its menu; a click there does not
    // toggle the HSV mode.
    if (isRedLinked() && !mainEditor) return performContextMenu(point, modifiers) != 0;
    if (showsStops()) {
        hoverStop = hitStop(*point);
        // On a stop, a plain press starts a drag that mouseDrag follows through dragStop, while a
        // press with a modifier opens the menu, where hoverStop picks the element for Copy Hex and
        // Paste Hex.
        if (hoverStop >= 0) {
            dragStop = hoverStop;
            if (modifiers != 0) return performContextMenu(point, modifiers) != 0;
            return true;
        }
    }
    // A plain click away from the stops switches the sliders between RGB and HSV. Without an edit
    // colour the mode still flips, but the click goes on to open the menu.
    if (modifiers == 0) {
        hsvMode = !hsvMode;
        // The HSV values are brought up to date before the refresh points the sliders at them.
        if (editColour) updateHSVTree(editColour);
        refreshColourEditors();
        if (editColour) {
            // Announced from a main editor too, unlike in setEditColour and takeColour.
            broadcastSelect(editColour);
            return false;
        }
    }
    return performContextMenu(point, modifiers) != 0;
}

void OX_View_ColourView::mouseDrag(const vec2* point) {
    if (!point || dragStop < 0 || !editColour) return;
    OX_Colour* element = editColour->getElement(dragStop);
    if (!element) return;
    // locationAt holds the result between 0 and 1, so dragging past an edge stops there. Elements
    // are not reordered, which keeps dragStop valid when one stop passes another.
    element->setLocation(locationAt(point->y));
    refreshColourEditors();
    redraw();
}

void OX_View_ColourView::mouseUp(const vec2*) {
    if (dragStop >= 0 || hoverStop >= 0 || hover) {
        // The stops vanish on release and come back with the next mouse movement.
        hover = false;
        hoverStop = dragStop = -1;
        redraw();
    }
}

void OX_View_ColourView::mouseMoved(const vec2*, const vec2* current) {
    if (!current) return;
    // Kept for copyHexColour, which samples a gradient at this point.
    pointerPoint = *current;
    if (!hover) {
        // Must be set before hitStop below: without hover there are no stop points, and nothing
        // could be hit.
        hover = true;
        redraw();
    }
    if (editColour && editColour->isGradient() && mainEditor) {
        const int32_t hit = hitStop(*current);
        // Redraws only when the pointer enters or leaves a stop, not on each movement.
        if (hit != hoverStop) {
            hoverStop = hit;
            redraw();
        }
    }
}

void OX_View_ColourView::mouseExited() {
    hover = false;
    redraw();
}

void OX_View_ColourView::mouseWheel(int32_t amount, uint32_t) {
    if (amount == 0 || !viewMan) return;
    // Goes to the next colour for a positive amount and to the previous one for a negative. At the
    // end of the list, or with no edit colour, it takes what the view manager returns for a null
    // name.
    const auto step = [&](OX_Colour* from) -> OX_Colour* {
        OX_Tree* t = nullptr;
        if (from) t = amount > 0 ? from->getNext() : from->getPrevious();
        auto* next = dynamic_cast<OX_Colour*>(t);
        return next ? next : viewMan->findColour(nullptr);
    };
    OX_Colour* candidate = step(editColour);
    // Only the main editor skips colours with state bit B; other views can stop on them.
    if (mainEditor) {
        // Deleted colours are passed over.
        for (int32_t i = 0; i < kWheelSearchLimit && candidate && !candidate->isStateBitBClear(); ++i)
            candidate = step(candidate);
    }
    // The candidate may be null, which setEditColour accepts as "no colour".
    setEditColour(candidate);
}

// ---------------------------------------------------------------------------
// Edit-mode menus

bool OX_View_ColourView::performEditMenu(const vec2* point, bool fresh) {
    // Adds this view's items to the edit menu.
    if (!viewMan) return false;
    // Only the call with `fresh` starts the menu here and pops it up at the end. The base is
    // called with false, so its items join the same menu.
    if (fresh) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, OX_Menu::Separator, nullptr);
    viewMan->addMenuItem(0, kMainEditorItem, "MainEditor", nullptr,
                         OX_Menu::Checkable | (mainEditor ? OX_Menu::Checked : 0u), nullptr);
    // Popped up last, when the items are complete.
    if (fresh) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_ColourView::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 is reported as handled without doing anything.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    if (tag == kEditMenuTag && entry->id == kMainEditorItem) {
        // The flag flips first, then the base sees the entry as well; its answer is not used.
        mainEditor = !mainEditor;
        OX_ViewControl::handleMenuItem(point, tag, index, entryData);
        return true;
    }
    if (tag == 0) {
        // A "Select Module" entry (kind 7) goes to the base as it is: a
        // reflect request (message 34) broadcast to the graphics first would
        // come back to this view as message 0 and take it out of the
        // registry.
        const int32_t kind = entry->id & 0xffff;
        if (kind == kColourItem) {
            // The user data is the colour that receive() attached when it was offered. If it is
            // null, applyColourChange makes a new colour.
            applyColourChange(static_cast<OX_Colour*>(entry->userData), 0);
            return true;
        }
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

void OX_View_ColourView::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    // The base adds its items first, so this view's entry comes after them behind a separator.
    OX_ViewControl::addEditMenuItems(menu, point, modifiers);
    if (!menu) return;
    menu->addSeparator();
    // Flips the same flag as the MainEditor item in handleMenuItem; the check mark below shows its
    // state when the menu is built.
    OX_Menu::Action* action = menu->addAction("MainEditor", true, nullptr, [this] { mainEditor = !mainEditor; });
    action->setCheckable();
    action->setChecked(mainEditor);
}

void OX_View_ColourView::applyColourChange(OX_Colour* colour, int32_t) {
    // A given colour is simply taken as the edit colour; null asks for a new one.
    if (colour) {
        setEditColour(colour);
        return;
    }
    if (!viewMan) return;
    auto* fresh = new OX_Colour(viewMan, nullptr);
    // Registered before setEditColour announces it, so receivers and the refreshed palette can
    // already find it.
    viewMan->addColour(fresh);
    setEditColour(fresh);
}
