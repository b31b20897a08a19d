/*
 * Shows one graphic, zoomed and panned, by drawing it into an offscreen surface and transferring
 * that to the target. The graphic is remembered by instance id and looked up at each use; the
 * arrows, the menu and the listeners all choose it through showGraphic, which also brings the
 * linked adjustment controls into line. Changes made on those controls come back through
 * listenerValueChanged and are written to the graphic. The offscreen surface is also what the
 * colour sampler reads, so sampling needs an earlier draw. All of it, including the copied
 * adjustments shared between views, belongs to the GUI thread.
 */
#include "skin/OX_CompositeView.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "OX_View/Controls/value/OX_View_Slider.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"
#include "skin/OX_View_SVG.h"

const char OX_CompositeView::kTypeName[] = "CompositeView";

namespace {

const int32_t kIntegerKind[] = {ParamInfo::kInteger};
const int32_t kFloatKind[] = {ParamInfo::kContinuous};
// The slot numbers are used directly in listenerValueChanged: 0 and 1 step through the graphics, 2
// and 3 set this view's own drawing values, and 4 upwards edit the graphic.
const OX_PortType kListeners[OX_CompositeView::kListenerCount] = {
    {0, "Prev Graphic", 1, kIntegerKind}, {1, "Next Graphic", 1, kIntegerKind}, {2, "Background", 1, kFloatKind},
    {3, "Value", 1, kFloatKind},          {4, "Exposure", 1, kFloatKind},       {5, "Offset", 1, kFloatKind},
    {6, "Gamma", 1, kFloatKind},          {7, "Hue", 1, kFloatKind},            {8, "Saturation", 1, kFloatKind},
    {9, "Brightness", 1, kFloatKind},
};
const OX_String32 kColours[] = {"CompositeViewBackground", "Text", "Highlight"};
const OX_String32 kGraphics[] = {"Alpha", "Shape"};

// The adjustment rows, listeners 4..9 in order.
struct AdjustmentRow {
    float min, max, defaultValue, step;
};
// Row k describes adjustment k of OX_Graphic and listener slot 4 + k, so the rows, the listener
// list and the graphic's own numbering must keep the same order.
constexpr AdjustmentRow kAdjustments[OX_Graphic::kAdjustmentCount] = {
    {-12, 12, 0, 0.01f}, {-50, 50, 0, 1}, {-2, 2, 0, 0.01f}, {0, 360, 0, 1}, {-100, 100, 0, 1}, {-100, 100, 0, 1},
};
constexpr int32_t kFirstAdjustmentListener = 4;

// Shared by every composite view of the process (GUI thread only).
float gCopiedAdjustments[OX_Graphic::kAdjustmentCount] = {};
// Tells a copied set that happens to be all zeros from no copy at all.
bool gAdjustmentsCopied = false;

// Odd sizes give a disc centred on one position: sampleColour uses size / 2 as its radius, so 5
// becomes radius 2 and covers 13 positions.
constexpr int32_t kSampleSizes[] = {1, 3, 5, 7, 9};

// Packs the command into the upper 16 bits and the kind into the lower 16, which handleMenuItem
// takes apart again. Command 3 of kind 5 becomes 0x30005.
int32_t itemId(int32_t command, int32_t kind) { return (command << 16) + kind; }

}  // namespace

OX_CompositeView::OX_CompositeView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    setName(kTypeName);
    factory = &OX_CompositeView::create;
    initControl(0, 0, nullptr, kListenerCount, kListeners, 3, kColours, 2, kGraphics, true);
}

OX_CompositeView::~OX_CompositeView() {
    // The surface draw obtained from the view manager is owned by this view.
    delete offscreen;
    offscreen = nullptr;
}

OX_ViewControl* OX_CompositeView::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_CompositeView(owner, rect);
}

bool OX_CompositeView::haveCopiedAdjustments() { return gAdjustmentsCopied; }

float OX_CompositeView::getCopiedAdjustment(int32_t type) {
    return type >= 0 && type < OX_Graphic::kAdjustmentCount ? gCopiedAdjustments[type] : 0.0f;
}

// Searching the host by id means that a graphic no longer registered there answers null, where a
// kept pointer would dangle. Callers must therefore expect null even after a graphic was chosen.
OX_Graphic* OX_CompositeView::getGraphic() const {
    OX_ObjectHost* host = viewMan && graphicId >= 0 ? viewMan->getObjectHost() : nullptr;
    for (int32_t i = 0; host && i < host->getCount(); ++i) {
        const OX_ObjectHost::Entry e = host->entryAt(i);
        if (!(e.mask & OX_GuiObject::kGraphicFlag)) continue;
        auto* g = dynamic_cast<OX_Graphic*>(e.object);
        if (g && g->getInstanceId() == graphicId) return g;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Choosing the graphic

void OX_CompositeView::showGraphic(OX_Graphic* graphic) {
    // The id has to be set before the controls are synchronised, because that step finds the
    // graphic through it. A null graphic stores -1, and the controls then show the rows' default
    // values.
    graphicId = graphic ? graphic->getInstanceId() : -1;
    synchroniseAdjustmentControls();
    setLabelText(graphic ? graphic->getName() : "");
    zoomSteps = panX = panY = 0;
    if (viewMan) viewMan->setLastChosenGraphic(graphic);
    redraw();
}

void OX_CompositeView::stepGraphic(bool next) {
    std::vector<OX_Graphic*> list;
    for (OX_Tree* t = viewMan ? viewMan->getFirstGraphic() : nullptr; t; t = t->getNext())
        if (auto* g = dynamic_cast<OX_Graphic*>(t); g && g->getStateBitA()) list.push_back(g);
    // With nothing to step to, the view keeps what it shows.
    if (list.empty()) return;
    // Names are compared without regard to case, and the stable sort keeps equal names in their
    // list order, so repeated steps visit them in the same sequence.
    std::stable_sort(list.begin(), list.end(),
                     [](OX_Graphic* a, OX_Graphic* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
    // Reversing the list lets one forward search serve both directions.
    if (!next) std::reverse(list.begin(), list.end());
    OX_Graphic* current = getGraphic();
    // The first entry is the answer whenever the search below finds no successor: the current
    // graphic is the last one, is not in the list, or there is none. With A, B and C, next from C
    // gives A; previous searches C, B, A and from A gives C.
    OX_Graphic* chosen = list[0];
    const size_t n = list.size();
    if (n > 1) {
        if (current == list[0]) {
            chosen = list[1];
        } else {
            // The last entry is left out because it has no successor; it keeps the wrap to
            // list[0].
            for (size_t i = 1; i + 1 < n; ++i)
                if (list[i] == current) chosen = list[i + 1];
        }
    }
    showGraphic(chosen);
}

void OX_CompositeView::nextGraphic() { stepGraphic(true); }

void OX_CompositeView::previousGraphic() { stepGraphic(false); }

void OX_CompositeView::synchroniseAdjustmentControls() {
    OX_Graphic* graphic = getGraphic();
    // A linked control echoes the value it is given back to its listeners:
    // taken as an edit, the effective value (own plus the parents') would
    // become the graphic's own.
    synchronising = true;
    for (int32_t k = 0; k < OX_Graphic::kAdjustmentCount; ++k) {
        const int32_t slot = kFirstAdjustmentListener + k;
        // A slot may have no control linked to it, or one without an owner or type; such rows are
        // skipped and the others still updated.
        OX_ControlPort* provider = slot < numListeners ? listeners[slot] : nullptr;
        if (!provider || !provider->owner || !provider->type) continue;
        const AdjustmentRow& row = kAdjustments[k];
        // The range is set before the value, so the slider receives the value on the scale of its
        // own row.
        if (auto* slider = dynamic_cast<OX_View_Slider*>(provider->owner))
            slider->setValueRange(row.min, row.max, row.defaultValue, row.step);
        const float v = graphic ? graphic->getEffectiveAdjustment(k) : row.defaultValue;
        provider->owner->setParameterValue(provider->type->index, &v);
    }
    // While the flag is up listenerValueChanged ignores every slot, so a path that left the loop
    // without coming here would cut the view off from its controls.
    synchronising = false;
}

// ---------------------------------------------------------------------------
// Listeners, mouse and keys

void OX_CompositeView::listenerValueChanged(int32_t slot, const void* data) {
    // The same four bytes are read both ways because slots 0 and 1 carry an integer and the others
    // a float. memcpy does this without alignment or aliasing trouble, and null data counts as 0.
    float x = 0;
    uint32_t bits = 0;
    if (data) {
        std::memcpy(&x, data, sizeof x);
        std::memcpy(&bits, data, sizeof bits);
    }
    OX_STD::print("OX_CompositeView::listenerValueChanged %d %f", slot, static_cast<double>(x));
    if (synchronising) return;
    if (slot == 0 || slot == 1) {
        // Only a non-zero value steps; a control returning to 0 must not step a second time.
        if (bits == 0) return;
        OX_STD::print(slot == 0 ? "PREVIOUS Graphic" : "NEXT Graphic");
        if (slot == 0)
            previousGraphic();
        else
            nextGraphic();
        return;
    }
    if (slot < 2 || slot >= kListenerCount) return;
    if (slot == 2) {
        background = x;
    } else if (slot == 3) {
        value = x;
    } else {
        OX_Graphic* graphic = getGraphic();
        if (!graphic) return;
        // Slot 7, "Hue", becomes adjustment 3. The cache is purged after the value is set, so that
        // the redraw starts from the new one.
        graphic->setAdjustment(slot - kFirstAdjustmentListener, x);
        graphic->purgeCached(false);
    }
    redraw();
}

void OX_CompositeView::doubleClick(const vec2*, uint32_t) {
    // Returns to zoom 1 with the graphic centred, and to -1 for the single path, the value draw
    // also restores after each drawing.
    zoomSteps = panX = panY = 0;
    drawOnePath = -1;
    redraw();
}

bool OX_CompositeView::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // The menu's answer is false, so a press that opens it is not claimed and lastPoint stays as
    // it was.
    if (modifiers & kModControl) return showContextMenu(*point);
    lastPoint = *point;
    return true;
}

void OX_CompositeView::mouseDrag(const vec2* point) {
    if (!point) return;
    // The pan grows by the movement since the previous event, which is why mouseDown has to record
    // the starting point and each drag must move it on.
    panX += point->x - lastPoint.x;
    panY += point->y - lastPoint.y;
    lastPoint = *point;
    redraw();
}

void OX_CompositeView::mouseWheel(int32_t amount, uint32_t modifiers) {
    // One factor applies, the first that matches: Command wins over Option, and Option over Shift.
    // An amount of 5 with Shift moves 0.5 steps.
    float r = static_cast<float>(amount);
    if (modifiers & kModCommand)
        r *= 0.001f;
    else if (modifiers & kModOption)
        r *= 0.01f;
    else if (modifiers & kModShift)
        r *= 0.1f;
    // Only the upper end is limited. Steps are an exponent in draw, so large negative values
    // shrink the graphic towards nothing but never turn the zoom negative.
    zoomSteps = std::min(zoomSteps + r, kMaxZoomSteps);
    redraw();
}

void OX_CompositeView::mouseMoved(const vec2*, const vec2* current) {
    // The sample reads the pixels of the last drawing; the redraw then shows the new text.
    if (offscreen && current && getGraphic()) sampleColour(*current);
    redraw();
}

bool OX_CompositeView::handleKeyEvent(int32_t key, uint32_t) {
    switch (key) {
        case 28: previousGraphic(); return true;
        case 29: nextGraphic(); return true;
        case 43:
        case 45:
            // Key 45 stops at -1, while key 43 counts up without a limit.
            if (key == 43)
                ++drawOnePath;
            else if (drawOnePath >= 0)
                --drawOnePath;
            OX_STD::print("DrawOnePath %d", drawOnePath);
            redraw();
            return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------
// Drawing and sampling

void OX_CompositeView::boundsChanged() {
    // The surface is measured in pixels, so a view 300 wide at scale 1.5 needs 450. Before the
    // first draw there is no surface to resize, and draw creates it from the bounds of that
    // moment.
    if (offscreen) {
        const float s = viewMan ? viewMan->getScale() : 1.0f;
        offscreen->setSurfaceSize(static_cast<int32_t>(bounds.w * s), static_cast<int32_t>(bounds.h * s));
        offscreen->setScale(s);
    }
    redraw();
}

void OX_CompositeView::draw(OX_Context* context) {
    if (!context) return;
    // The view manager's surfaces come at the interface scale.
    if (!offscreen && viewMan) offscreen = viewMan->createContext(bounds);
    if (!offscreen) return;
    // The background goes straight to the target and the offscreen surface is only cleared.
    // Sampled colours and their alpha are therefore the graphic's own, without the background
    // mixed in.
    context->setColourRGBA(background, background, background, 1.0f);
    context->fillRect(bounds);
    offscreen->clearSurface();
    OX_Graphic* graphic = getGraphic();
    if (graphic) {
        auto* svg = dynamic_cast<OX_View_SVG*>(graphic);
        if (svg) svg->setDrawOnePath(drawOnePath);
        // The base is the fourth root of 2, so four steps double the size and minus four halve it.
        zoom = static_cast<float>(std::pow(1.189207115002721, static_cast<double>(zoomSteps)));
        const float w = graphic->getWidth() * zoom, h = graphic->getHeight() * zoom;
        // Offscreen coordinates start at the view's corner, so bounds.x and bounds.y are left out.
        // A graphic 100 wide at zoom 2 in a view 400 wide runs from 100 to 300 before panning.
        const float cx = bounds.w / 2 + panX, cy = bounds.h / 2 + panY;
        graphic->drawScaled(offscreen, OX_Rect{cx - w / 2, cy - h / 2, w, h}, value);
        // The single-path setting lives in the graphic, not in this view, so it is put back to
        // keep it from affecting later drawings elsewhere.
        if (svg) svg->setDrawOnePath(-1);
    }
    // The transfer works in the target's pixels.
    const float s = context->getScale();
    offscreen->drawContext(context, OX_Rect{bounds.x * s, bounds.y * s, bounds.w * s, bounds.h * s}, 0);
    if (!graphic) return;
    // The text takes the inverse of the background grey: 0.2 behind gives 0.8 for the letters.
    const float grey = 1.0f - background;
    context->setColourRGBA(grey, grey, grey, 1.0f);
    context->setFontSize(9);
    char text[32];
    // Adding 0.5 rounds to the nearest percent: one step up, 1.189, reads 119.
    std::snprintf(text, sizeof text, "%d %%", static_cast<int32_t>(zoom * 100.0f + 0.5f));
    const OX_Rect box{bounds.x, bounds.y + bounds.h - 16, bounds.w, 16};
    context->drawText(text, box, 0, 0);
    if (!sampleText.empty()) context->drawText(sampleText.c_str(), OX_Rect{box.x, box.y - 20, box.w, box.h}, 0, 0);
}

void OX_CompositeView::sampleColour(vec2 point) {
    const int32_t column = static_cast<int32_t>(point.x - bounds.x + 0.5f);
    const int32_t row = static_cast<int32_t>(point.y - bounds.y + 0.5f);
    const int32_t c = sampleSize / 2;
    const int32_t viewW = static_cast<int32_t>(bounds.w), viewH = static_cast<int32_t>(bounds.h);
    const OX_PackedColour* pixels = offscreen ? offscreen->getPixels() : nullptr;
    const int32_t surfaceW = offscreen ? offscreen->getWidth() : 0, surfaceH = offscreen ? offscreen->getHeight() : 0;
    const int32_t stride = offscreen ? offscreen->getRowLength() : 0;
    // The surface holds scale x the view: view units become its pixels.
    const float s = offscreen ? offscreen->getScale() : 1.0f;
    float sum[4] = {};
    int32_t n = 0;
    for (int32_t dy = -c; dy <= c; ++dy) {
        for (int32_t dx = -c; dx <= c; ++dx) {
            // Keeps the samples inside a disc. Radius 1 takes the centre and its four direct
            // neighbours and drops the corners.
            if (dx * dx + dy * dy > c * c) continue;
            const int32_t x = column + dx, y = row + dy;
            // Positions outside the view are not counted, so the average near an edge uses fewer
            // samples.
            if (x < 0 || y < 0 || x >= viewW || y >= viewH) continue;
            const int32_t px = static_cast<int32_t>(static_cast<float>(x) * s);
            const int32_t py = static_cast<int32_t>(static_cast<float>(y) * s);
            // A position inside the view but beyond the surface's pixels stays transparent black
            // and still counts, which lowers the averaged alpha.
            OX_PackedColour p{0, 0, 0, 0};
            if (pixels && px >= 0 && py >= 0 && px < surfaceW && py < surfaceH)
                p = pixels[static_cast<ptrdiff_t>(py) * stride + px];
            sum[0] += p.r / 255.0f;
            sum[1] += p.g / 255.0f;
            sum[2] += p.b / 255.0f;
            sum[3] += p.a / 255.0f;
            ++n;
        }
    }
    lastSampleCount = n;
    if (n == 0) {
        sampleText.clear();
        return;
    }
    // The pixels are premultiplied: the sums divided once by n x A give the
    // straight colour.
    const float a = sum[3] / static_cast<float>(n);
    // Take one pixel with red 0.5 and alpha 0.5 beside an empty one: the average alpha is 0.25,
    // the factor 1 / (2 x 0.25) = 2, and red becomes 1.0. With no alpha at all the plain average
    // avoids dividing by zero.
    const float f = a > 0 ? 1.0f / (static_cast<float>(n) * a) : 1.0f / static_cast<float>(n);
    OX_Colour colour;
    colour.setRGBA(std::clamp(sum[0] * f, 0.0f, 1.0f), std::clamp(sum[1] * f, 0.0f, 1.0f),
                   std::clamp(sum[2] * f, 0.0f, 1.0f), std::clamp(a, 0.0f, 1.0f));
    sampleText = colour.toHexString();
    // A fully transparent result leaves no text, so draw shows none and "Sample Hex" copies
    // nothing.
    if (sampleText == "00000000") sampleText.clear();
}

// ---------------------------------------------------------------------------
// Menu

bool OX_CompositeView::showContextMenu(const vec2& point) {
    OX_ViewMan* vm = viewMan;
    if (!vm) return false;
    vm->beginMenu(this, point, 0);
    if (OX_Graphic* graphic = getGraphic()) {
        vm->addMenuItem(0, itemId(kCmdSampleHex, 5), "Sample Hex", nullptr, 0, nullptr);
        const int32_t sizes = vm->addSubMenu(0, "Sample Size", nullptr, false);
        // The size travels inside the command as an offset from kCmdSampleSizeBase, and
        // handleMenuItem subtracts the base to get it back.
        for (int32_t size : kSampleSizes) {
            char title[32];
            std::snprintf(title, sizeof title, "%d Pixels", size);
            vm->addMenuItem(sizes, itemId(kCmdSampleSizeBase + size, 5), title, nullptr,
                            0x100000 | (size == sampleSize ? 0x60000 : 0x20000), nullptr);
        }
        vm->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
        OX_Graphic* edited = vm->getLastChosenGraphic();
        if (edited && edited->isStateBitBClear()) {
            vm->addMenuItem(0, itemId(kCmdEditGraphic, 5), edited->getName(), nullptr, 0, nullptr);
            vm->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
        }
        // Copy and Reset depend on this graphic having adjustments, while Paste depends on the
        // shared flag, so a set copied in one view can be pasted in another.
        const bool adjusted = graphic->logAdjustments();
        vm->addMenuItem(0, itemId(kCmdCopyAdjustments, 5), "Copy Adjustments", nullptr, adjusted ? 0 : 0x400000,
                        nullptr);
        vm->addMenuItem(0, itemId(kCmdPasteAdjustments, 5), "Paste Adjustments", nullptr,
                        gAdjustmentsCopied ? 0 : 0x400000, nullptr);
        vm->addMenuItem(0, itemId(kCmdResetAdjustments, 5), "Reset Adjustments", nullptr, adjusted ? 0 : 0x400000,
                        nullptr);
        vm->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    }
    // Added even when no graphic is shown, since this list is how a first one can be picked from
    // the menu.
    vm->addGraphicsMenu(0, itemId(1, 4));
    // The menu takes the whole press: nothing is dragged after it.
    vm->popupItemMenu();
    return false;
}

bool OX_CompositeView::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (index == 0 || !entry) return true;
    const int32_t kind = entry->id & 0xffff;
    // The shift is done unsigned so that a command using the top bit is not sign-extended.
    const int32_t command = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    // Entries of other menus go to the base class, except the edit menu's control-specific one,
    // which is taken here without any effect.
    if (tag != 0) {
        if (tag == kEditMenuTag && kind == OX_EditMenuCmd_ControlSpecific) return true;
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
    if (kind == 4) {
        // The graphics list carries the graphic itself beside the item data.
        auto* graphic = reinterpret_cast<OX_Graphic*>(entry->extra);
        if (!graphic) graphic = static_cast<OX_Graphic*>(entry->userData);
        if (graphic) OX_STD::print("setting EditGraphic: %s", graphic->getName());
        showGraphic(graphic);
        return true;
    }
    if (kind != 5) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    OX_Graphic* graphic = getGraphic();
    // Tested before the switch, so the other commands must have numbers no higher than
    // kCmdSampleSizeBase or they would be taken for a size.
    if (command > kCmdSampleSizeBase) {
        sampleSize = command - kCmdSampleSizeBase;
        return true;
    }
    switch (command) {
        case kCmdSampleHex:
            if (!sampleText.empty() && viewMan) {
                OX::Copy copy = viewMan->beginCopy();
                OX_Clipboard::Item item;
                // A temporary copy is handed over, so sampleText stays on display after the move.
                item.addTextMove(std::string(sampleText), OX_Clipboard::Text);
                copy.clipboard().addItem(std::move(item));
            }
            return true;
        case kCmdCopyAdjustments:
            if (graphic) {
                // These are effective values, so what a graphic takes from its parents is copied
                // too and becomes the target's own on pasting.
                for (int32_t k = 0; k < OX_Graphic::kAdjustmentCount; ++k)
                    gCopiedAdjustments[k] = graphic->getEffectiveAdjustment(k);
                gAdjustmentsCopied = true;
            }
            return true;
        case kCmdPasteAdjustments:
        case kCmdResetAdjustments:
            // Reset needs no copied set, but Paste without one would write zeros over the
            // graphic's adjustments.
            if (graphic && (command == kCmdResetAdjustments || gAdjustmentsCopied)) {
                for (int32_t k = 0; k < OX_Graphic::kAdjustmentCount; ++k)
                    graphic->setAdjustment(k, command == kCmdResetAdjustments ? 0.0f : gCopiedAdjustments[k]);
                graphic->purgeCached(false);
                // The controls are refreshed from the new effective values, and the synchronising
                // flag keeps their echoes from being stored as edits.
                synchroniseAdjustmentControls();
                redraw();
            }
            return true;
        case kCmdEditGraphic:
            if (OX_Graphic* edited = viewMan ? viewMan->getLastChosenGraphic() : nullptr) showGraphic(edited);
            return true;
        default: return true;
    }
}
