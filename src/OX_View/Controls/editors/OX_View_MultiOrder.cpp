// The multi-order strip: layout and gliding, the client link, presses,
// drags and releases, the entry menu, drawing and the edit menu.
#include "OX_View/Controls/editors/OX_View_MultiOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OX_View/Controls/common/OX_EditMenuKit.h"
#include "OX_View/Controls/editors/OX_View_Multipoint.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

// Also the base for the control's default name, set in the constructor.
const char OX_View_MultiOrder::kTypeName[] = "MultiOrder";

namespace {

constexpr uint32_t kMultiOrderControl = 2, kMultiOrderOption = 4, kMultiOrderCommand = 8;
const int32_t kMultiOrderCurveKinds[] = {0x204};
const int32_t kClusterKinds[] = {0x304};
const int32_t kMultiOrderFloatKinds[] = {ParamInfo::kContinuous};
const int32_t kMultiOrderIntegerKinds[] = {ParamInfo::kInteger};
const OX_PortType kMultiOrderPorts[] = {
    {0, "Curve", 1, kMultiOrderCurveKinds},
    {1, "Cluster", 1, kClusterKinds},
    {2, "Select", 1, kMultiOrderFloatKinds},
    {3, "Mode", 1, kMultiOrderIntegerKinds},
};
// The enumerators index the colour slots, so their order has to match kMultiOrderColours below. A
// new colour needs an entry in both places and a higher count in the initControl call.
enum MultiOrderColour : int32_t { kMultiOrderBackground, kMultiOrderBorder, kMultiOrderDot, kMultiOrderLine, kMultiOrderText, kMultiOrderSelectBorder, kMultiOrderTweenBorder };
const OX_String32 kMultiOrderColours[] = {"Background", "Border", "Dot", "Line", "Text", "SelectBorder", "TweenBorder"};
const OX_String32 kMultiOrderGraphics[] = {"Background"};

// The record of the "list controls of a type" message (message 50): every
// control of the type adds itself to the submenu.
struct TypeListRecord {
    char typeName[32];
    // The control attached at present, null when there is none.
    OX_ViewControl* current;
    // Set to kAttachItem, the entry id that handleMenuItem looks for.
    int32_t command;
};

constexpr float kRest = 8.0f / 17.0f;  // where the boxes spread out from

}  // namespace

// Boxes begin stacked at the rest position with their targets spread evenly along the strip. The
// timer then glides them apart and fetches the previews from a client.
OX_View_MultiOrder::OX_View_MultiOrder(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_MultiOrder::create;
    // The counts for ports, colours and graphics have to agree with the tables passed beside them.
    initControl(0, 4, kMultiOrderPorts, 0, nullptr, 7, kMultiOrderColours, 1, kMultiOrderGraphics, true);
    for (int32_t i = 0; i < kEntries; ++i) {
        current[i] = kRest;
        target[i] = static_cast<float>(i) / kEntries;
        rects[i] = rect;
        // 0.5 is the middle of the box, so a preview shows a flat centre line until its thumbnail
        // arrives.
        std::fill(std::begin(preview[i]), std::end(preview[i]), 0.5f);
    }
}

OX_ViewControl* OX_View_MultiOrder::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_MultiOrder(owner, rect);
}

intptr_t OX_View_MultiOrder::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Selection and deletion messages from other controls must not affect the link, so the sender
    // is compared with the attached client.
    const bool fromClient = client && sender == static_cast<OX_Object*>(client);
    if (message == kMsgClientSelect && fromClient) {
        // Only the strip's own state is updated. Calling selectWave here would send the client's
        // own choice back to it.
        setSelectedEntry(argument);
        return 0;
    }
    // The client goes away: the strip works on alone.
    if (message == kMsgControlDeleted && fromClient) client = nullptr;
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Layout

void OX_View_MultiOrder::layoutEntry(int32_t i) {
    const OX_Rect& b = bounds;
    // current[i] is a fraction of the strip's width, not pixels: with a strip 206 wide, 0.5 places
    // the box 103.5 from the left edge.
    rects[i] = OX_Rect{b.x + 3.5f + current[i] * (b.w - 6), b.y + 0.5f, (b.w - 36) / kEntries, b.h - 1};
}

void OX_View_MultiOrder::layout() {
    for (int32_t i = 0; i < kEntries; ++i) layoutEntry(i);
}

void OX_View_MultiOrder::boundsChanged() {
    OX_ViewControl::boundsChanged();
    layout();
}

void OX_View_MultiOrder::setShown(bool shown, int32_t layerMask, bool withSiblings) {
    // The boxes spread out from the middle every time the strip is shown.
    for (int32_t i = 0; i < kEntries; ++i) {
        current[i] = kRest;
        target[i] = static_cast<float>(i) / kEntries;
        // Marks the entry so that the timer fetches its thumbnail again after the strip has been
        // hidden.
        markEntryChanged(i);
    }
    // The rectangles must match the reset positions before the base class shows the control.
    layout();
    OX_ViewControl::setShown(shown, layerMask, withSiblings);
}

// ---------------------------------------------------------------------------
// Client

int32_t OX_View_MultiOrder::markEntryChanged(int32_t index) {
    if (index < 0 || index >= kEntries) return index;
    // changedCount must equal the number of set flags, because the timer takes one off for each
    // flag it clears. Marking an entry twice therefore counts once.
    if (!changed[index]) {
        changed[index] = 1;
        ++changedCount;
    }
    return index;
}

void OX_View_MultiOrder::setSelectedEntry(int32_t index) {
    // Moving the marker along with the selection leaves no range to highlight or collapse.
    selected = marker = std::clamp(index, 0, kEntries - 1);
    redraw();
}

void OX_View_MultiOrder::setClient(OX_View_Multipoint* next) {
    // The link runs both ways. The old client's pointer is cleared only if it still names this
    // strip, so a client that has since been given another strip keeps it. Passing null just
    // detaches.
    if (client && client->getMultiOrder() == this) client->attachMultiOrder(nullptr);
    client = next;
    if (!client) return;
    // The previews still show the former client's waves, so every entry is fetched again.
    for (int32_t i = 0; i < kEntries; ++i) markEntryChanged(i);
    client->attachMultiOrder(this);
    redraw();
}

// Takes the two ends in either order. Without the ends, 2 and 5 mark entries 3 and 4, and
// neighbouring entries mark nothing.
void OX_View_MultiOrder::markRange(int32_t a, int32_t b, bool inclusive) {
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    for (int32_t i = inclusive ? lo : lo + 1; i <= (inclusive ? hi : hi - 1); ++i) markEntryChanged(i);
}

// ---------------------------------------------------------------------------
// Timer

void OX_View_MultiOrder::timer() {
    bool moved = false;
    for (int32_t i = 0; i < kEntries; ++i) {
        const float d = target[i] - current[i];
        if (d == 0) continue;
        // Each tick covers 40 percent of the remaining way: a distance of 0.1 shrinks to 0.06.
        // That alone would only creep closer, so within 0.01 the box moves by at most 0.005 and
        // can settle on its target.
        current[i] += std::fabs(d) > 0.01f ? 0.4f * d : std::clamp(d, -0.005f, 0.005f);
        layoutEntry(i);
        moved = true;
    }
    // Outside a range drag the marker walks back to the selected entry, so the highlighted range
    // closes by itself after a morph. While a range is being dragged it must stay put.
    if (dragMode == kSelect && marker != selected) {
        const int32_t before = markerCountdown--;
        if (before <= 1) {
            // Long ranges collapse fast, the last steps slow down.
            const int32_t n = std::abs(selected - marker);
            // One entry left gives a countdown of 2, two or three give 1, and four or more give 0.
            // Both 0 and 1 let the marker move on the next tick.
            markerCountdown = (static_cast<int32_t>(3.0f / static_cast<float>(n)) + 1) / 2;
            marker += selected > marker ? 1 : -1;
            redraw();
        }
    }
    if (changedCount > 0 && client) {
        // Fetches one thumbnail per tick, lowest index first, which spreads the work when many
        // entries have changed at once.
        for (int32_t h = 0; h < kEntries; ++h) {
            if (!changed[h]) continue;
            const float* values = client->getWaveThumbnail(h, kPreviewValues);
            // Turns a wave value into a fraction of the box height measured from the top: 1
            // becomes 0.1, 0 becomes 0.5 and -1 becomes 0.9, which leaves a margin at both edges.
            for (int32_t k = 0; k < kPreviewValues; ++k) preview[h][k] = 0.5f - 0.4f * values[k];
            changed[h] = 0;
            --changedCount;
            redraw();
            break;
        }
    }
    if (moved) redraw();
}

// ---------------------------------------------------------------------------
// Mouse

int32_t OX_View_MultiOrder::hitEntry(float x, float y) const {
    // Tests the boxes where they are at this moment, even in mid-glide. Where boxes overlap, the
    // lowest index wins, and -1 means that none was hit.
    for (int32_t i = 0; i < kEntries; ++i) {
        const OX_Rect& r = rects[i];
        if (x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h) return i;
    }
    return -1;
}

bool OX_View_MultiOrder::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    pressPoint = *point;
    const int32_t hit = hitEntry(point->x, point->y);
    if (modifiers & kMultiOrderControl) {
        menuEntry = hit;
        // The commands pair the clicked entry with the selected one, so the selected entry gets no
        // menu. A control press there, or beside the boxes, goes on as an ordinary press.
        if (hit >= 0 && hit != selected && viewMan) {
            OX_Menu::Menu menu(viewMan, 0);
            menu.addActionNoData("Morph", false, [this, hit] { morph(hit); });
            menu.addActionNoData("Duplicate", false, [this, hit] { duplicate(hit); });
            menu.addActionNoData("Exchange", false, [this, hit] { exchange(hit); });
            viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
            return false;
        }
    }
    // Has to be tested before the single keys below, which would otherwise start a range or a
    // reorder. It copies the selected wave onto the clicked entry and leaves the selection where
    // it is.
    if ((modifiers & kMultiOrderOption) && (modifiers & kMultiOrderCommand)) {
        if (hit >= 0 && client) {
            client->copyWave(selected, hit);
            markEntryChanged(hit);
        }
        return false;
    }
    dragMode = kSelect;
    // Keeps the former selection as the far end in case this press starts a range; without the
    // command key the marker is moved to the new selection further down.
    marker = selected;
    if (hit >= 0) {
        selected = hit;
        if (client) client->selectWave(selected);
        redraw();
    }
    if (modifiers & kMultiOrderCommand) {
        dragMode = kRange;
    } else {
        marker = selected;
        if (modifiers & kMultiOrderOption) {
            dragMode = kReorder;
            // Stops the timer from pulling the held box away from the pointer.
            target[selected] = current[selected];
        }
    }
    return true;
}

void OX_View_MultiOrder::mouseDrag(const vec2* point) {
    if (!point) return;
    int32_t under = selected;
    // Only the horizontal position counts, so a drag may leave the strip above or below. Between
    // two boxes the current selection stays.
    for (int32_t i = 0; i < kEntries; ++i)
        if (point->x > rects[i].x && point->x < rects[i].x + rects[i].w) {
            under = i;
            break;
        }
    const OX_Rect& b = bounds;
    if (dragMode == kSelect && under != selected) {
        // The marker moves too, so plain dragging opens no range. The range branch below leaves it
        // at the starting entry.
        selected = marker = under;
        redraw();
        if (client) client->selectWave(selected);
    } else if (dragMode == kRange && under != selected) {
        selected = under;
        if (client) client->selectWave(selected);
    } else if (dragMode == kReorder) {
        OX_Rect& box = rects[selected];
        // Moves the box by the travel since the previous event, as pressPoint is updated at the
        // end of each drag. The inner maximum keeps the clamp's bounds in order when the strip is
        // narrower than the box.
        box.x = std::clamp(box.x + point->x - pressPoint.x, b.x, std::max(b.x, b.x + b.w - box.w));
        // The centre of the box decides its place: centred halfway along the strip, it falls on
        // place kEntries / 2.
        const float place = b.w > 0 ? (box.w * 0.5f + box.x - b.x) * kEntries / b.w : 0.0f;
        dropIndex = std::clamp(static_cast<int32_t>(place), 0, kEntries - 1);
        // The others close up around a gap at the drop place.
        int32_t k = 0;
        // Numbers the other entries in order and leaves out the drop place. With entry 1 held over
        // place 3, entries 0, 2, 3 and 4 head for places 0, 1, 2 and 4.
        for (int32_t i = 0; i < kEntries; ++i) {
            if (i == selected) continue;
            if (k == dropIndex) ++k;
            target[i] = static_cast<float>(k++) / kEntries;
        }
    }
    redraw();
    pressPoint = *point;
}

void OX_View_MultiOrder::mouseUp(const vec2*) {
    const OX_Rect& b = bounds;
    if (dragMode == kReorder) {
        const int32_t from = selected, to = dropIndex;
        // Read before the rows are moved, while rects still holds the released box under its old
        // index.
        const float placed = b.w > 0 ? (rects[from].x - b.x) / b.w : 0.0f;
        // The entries between follow their waves one place along.
        OX_moveRow(current, from, to);
        // The per-entry arrays must move together, or previews and change flags would end up with
        // the wrong waves. The number of set flags stays the same, so changedCount needs no
        // update.
        OX_moveRow(target, from, to);
        OX_moveRow(preview, from, to);
        OX_moveRow(changed, from, to);
        if (client) {
            // The client reorders its waves the same way before it is told the new index of the
            // moved one.
            client->moveWave(from, to);
            client->selectWave(to);
        }
        selected = marker = to;
        // The box glides into its slot from about where it was let go, not from its old place.
        current[to] = placed;
        for (int32_t i = 0; i < kEntries; ++i) target[i] = static_cast<float>(i) / kEntries;
        layout();
        redraw();
    } else if (dragMode == kRange) {
        markerCountdown = 2;
        if (client) {
            client->interpolateWaves(marker, selected);
            // The two ends are the sources of the interpolation, so only the previews between them
            // are fetched again.
            markRange(marker, selected, false);
        }
    }
    // Selecting is the resting mode, and returning to it is also what lets the timer collapse the
    // range just shown.
    dragMode = kSelect;
}

void OX_View_MultiOrder::morph(int32_t clicked) {
    markerCountdown = 2;
    // Shows the span from the clicked to the selected entry as a range, which the timer then
    // closes toward the selection.
    marker = clicked;
    if (client) {
        client->interpolateWaves(clicked, selected);
        markRange(clicked, selected, false);
    }
    redraw();
}

void OX_View_MultiOrder::duplicate(int32_t clicked) {
    if (client) {
        client->copyWave(selected, clicked);
        // The selected entry is only read from, so the clicked one alone needs a new preview.
        markEntryChanged(clicked);
    }
    redraw();
}

void OX_View_MultiOrder::exchange(int32_t clicked) {
    if (client) {
        client->moveWave(selected, clicked);
        // Moving a wave shifts every wave between the two places.
        markRange(selected, clicked, true);
    }
    redraw();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_MultiOrder::draw(OX_Context* context) {
    if (graphics[0]) graphics[0]->draw(context, bounds, 0, 0, 0, 0, 1);
    // Uses the control's own colour if it has one, otherwise the view manager's colour of the
    // given name. The result can be null, which skips the fill and leaves the stroke in the
    // context's current colour.
    auto pick = [this](int32_t slot, const char* fallback) {
        return colours[slot] ? colours[slot] : (viewMan ? viewMan->findColour(fallback) : nullptr);
    };
    OX_Colour* fill = pick(kMultiOrderBackground, "trans black");
    OX_Colour* border = pick(kMultiOrderBorder, "grey");
    OX_Colour* selectBorder = pick(kMultiOrderSelectBorder, "orange");
    OX_Colour* tweenBorder = pick(kMultiOrderTweenBorder, "yellow");
    const int32_t lo = std::min(marker, selected), hi = std::max(marker, selected);
    auto drawEntry = [&](int32_t i) {
        const OX_Rect& r = rects[i];
        if (fill) {
            context->setColour(fill);
            context->fillRect(r);
        }
        // The selected entry takes priority. The rest of the range, including the marker's end,
        // gets the tween border.
        OX_Colour* stroke = i == selected ? selectBorder : (i >= lo && i <= hi ? tweenBorder : border);
        if (stroke) context->setColour(stroke);
        context->strokeRect(r, 1);
        vec2 line[kPreviewValues];
        // The points keep a margin of one unit inside the box, and preview values count down from
        // its top.
        for (int32_t k = 0; k < kPreviewValues; ++k)
            line[k] = vec2{r.x + 1 + static_cast<float>(k) * (r.w - 2) / 19.0f, r.y + 1 + preview[i][k] * (r.h - 2)};
        for (int32_t k = 0; k + 1 < kPreviewValues; ++k) context->drawLine(line[k], line[k + 1], 0.5f);
    };
    for (int32_t i = 0; i < kEntries; ++i)
        if (i != selected) drawEntry(i);
    // Drawn last so that it lies on top while boxes overlap, as they do at the start of a glide or
    // during a reorder.
    drawEntry(selected);
}

// ---------------------------------------------------------------------------
// Script and edit menu

void OX_View_MultiOrder::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    // Written only when a client is attached. setProperty reads the same property name back and
    // looks the client up by its control name.
    if (file && client)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientmultipoint' id='1' value='%s'", name,
                     client->getName());
}

void OX_View_MultiOrder::setProperty(const char* property, int32_t id, const char* value) {
    OX_ViewControl::setProperty(property, id, value);
    if (!property || !value || std::strcmp(property, "clientmultipoint") != 0) return;
    // Detaches first, so a name that matches no control leaves the strip without a client.
    setClient(nullptr);
    std::vector<OX_ViewControl*> all;
    if (viewMan && viewMan->getRootControl()) viewMan->getRootControl()->collectControlsOfType(OX_View_Multipoint::kTypeName, all);
    for (OX_ViewControl* c : all)
        if (std::strncmp(c->getName(), value, 32) == 0) {
            // The cast relies on the list having been collected for this type alone. The first
            // control with a matching name wins; names are compared over at most 32 characters.
            setClient(static_cast<OX_View_Multipoint*>(c));
            return;
        }
    OX_STD::print("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", name, value);
}

bool OX_View_MultiOrder::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    OX_EditMenuKit::begin(this, point, standalone);
    vm->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t sub = vm->addSubMenu(0, "Attach MultiPoint", nullptr, false);
    TypeListRecord record{};
    // Copies one character less than the array holds; the zeroed record supplies the terminator.
    std::strncpy(record.typeName, OX_View_Multipoint::kTypeName, sizeof record.typeName - 1);
    record.current = client;
    record.command = kAttachItem;
    // The record lives on this stack frame, so a receiver has to use it during the call and must
    // not keep the pointer.
    send(kControlMask, kMsgListControlsOfType, sub, &record);
    if (standalone) return vm->popupItemMenu() != 0;
    return true;
}

bool OX_View_MultiOrder::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && index != 0 && entry && entry->id == kAttachItem) {
        // The pointer comes out of a void pointer, so it must have been stored as an
        // OX_ViewControl. The dynamic cast then gives null for a control of another type, and the
        // present client stays attached.
        auto* chosen = dynamic_cast<OX_View_Multipoint*>(static_cast<OX_ViewControl*>(entry->userData));
        if (chosen) setClient(chosen);
        redraw();
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
