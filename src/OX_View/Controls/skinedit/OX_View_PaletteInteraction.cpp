// The palette's mouse, wheel, hover and key handling, the stack and Choice
// pop-ups, dragging entries onto drop targets and the edit-mode menu.
#include <algorithm>
#include <cstring>

#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

using platform::x11::MenuFlag::Checkable;
using platform::x11::MenuFlag::Checked;
using platform::x11::MenuFlag::Separator;

// Tested as a bit mask in modifiers. With it set, a press anywhere on a stack member opens the
// stack pop-up, not just one on the arrow.
constexpr int32_t kContextClick = 2;

// Packs the sub-command into the upper 16 bits and kCommandItem into the lower ones. kSubAlign (3)
// gives 0x30005, which handleMenuItem splits back into command 5 and sub 3.
int32_t itemCommand(int32_t sub) { return (sub << 16) | OX_View_Palette::kCommandItem; }

}  // namespace

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_Palette::mouseDown(const vec2* point, uint32_t modifiers) {
    // The press is offered in a fixed order: the entry's own mouse handler, then the stack arrow,
    // then the action for the entry type. The first slot is remembered here because telling the
    // client can change the clients and the entry list, which is checked before the drag setup.
    iPaletteClient* first = clients[0];
    if (!point || !first) return false;
    const vec2 p = *point;
    // Cleared before the hit test, so a press that misses or is refused leaves no earlier entry
    // for mouseDrag and mouseUp to act on.
    activeIndex = -1;
    const int32_t index = hitTest(p);
    mouseDownPoint = p;
    if (index < 0) return false;
    PaletteItem* item = items[static_cast<size_t>(index)];
    if (!item->enabled) {
        OX_STD::print("Click, but item not available: %s", item->name);
        return false;
    }
    // A handler that wants the press decides it alone. If handleMouseDown returns false the press
    // ends unhandled and the client is not told; if true, later drag and release events go to the
    // handler through handlerDrag.
    if (item->mouseHandler && item->mouseHandler->wantsMouseDown(modifiers, item, p)) {
        handlerDrag = item->mouseHandler->handleMouseDown(p, modifiers, item);
        if (!handlerDrag) return false;
        activeIndex = index;
        return true;
    }
    if (item->isStackMember()) {
        // The arrow is a square in the lower right corner of the cell, edges included. A cell at x
        // 100 with width 20 and arrowSize 10 has its arrow from x 110 to 120.
        const OX_Rect arrow{item->x + item->width - arrowSize, item->y + item->height - arrowSize, arrowSize,
                            arrowSize};
        const bool inArrow =
            p.x >= arrow.x && p.x <= arrow.x + arrow.w && p.y >= arrow.y && p.y <= arrow.y + arrow.h;
        if ((modifiers & kContextClick) || inArrow) return openStackPopUp(index, point, modifiers, true);
    }
    switch (item->type) {
        case PaletteItem::GroupHead:
            return false;
        case PaletteItem::Button:
        case PaletteItem::Switch:
            // Sends the state opposite to the current one: an entry that is on reports 0, one that
            // is off reports 1. The palette does not change item->on here.
            first->onPaletteEntryChosen(item->id, item->on ? 0 : 1, modifiers);
            break;
        case PaletteItem::Choice:
            // With names the menu takes over the press and no drag is set up. Without names the
            // press is still consumed and can start a drag.
            if (item->valueNames) return openItemMenu(index, point, modifiers);
            break;
        case PaletteItem::Momentary:
            // A value of zero or more marks a held Momentary entry: mouseDrag then ignores
            // movement until mouseUp sets it back to -1.
            pressedId = item->id;
            first->onPaletteEntryChosen(item->id, 1, modifiers);
            redraw();
            break;
        case PaletteItem::Integer:
            // Selecting the entry without telling the client is enough here: mouseDrag changes the
            // value as the pointer moves up or down.
            activeIndex = index;
            break;
        default:
            break;
    }
    internalDrag = false;
    // The client may have been told something that changed the list.
    if (clients[0] != first || static_cast<size_t>(index) >= items.size()) return true;
    // The entry is fetched again by index because the client call above may have replaced the
    // list, leaving item dangling. For a draggable Integer, dragging wins over value stepping,
    // since mouseDrag returns from its internalDrag branch first.
    if (items[static_cast<size_t>(index)]->draggable) {
        activeIndex = index;
        internalDrag = true;
        topLayerShown = false;
    }
    return true;
}

void OX_View_Palette::mouseDrag(const vec2* point) {
    if (!point || pressedId >= 0) return;
    PaletteItem* active =
        activeIndex >= 0 && static_cast<size_t>(activeIndex) < items.size() ? items[static_cast<size_t>(activeIndex)]
                                                                             : nullptr;
    if (handlerDrag) {
        if (active && active->mouseHandler) active->mouseHandler->handleMouseDrag(*point);
    } else if (internalDrag) {
        internalDragStep(*point, false);
        return;
    }
    if (!active) return;
    // One step per 10 pixels; the remainder carries into the next event.
    int32_t steps = 0;
    // Moving up raises the value. Pressed at y 100 and dragged to 75, the distance 25 gives one
    // step (y0 90), then 15 gives another (y0 80), and the remaining 5 stops the loop. A distance
    // of exactly 10 is not yet a step.
    float y0 = mouseDownPoint.y;
    while (y0 - point->y < -10) {
        --steps;
        y0 += 10;
    }
    while (y0 - point->y > 10) {
        ++steps;
        y0 -= 10;
    }
    // Moves the reference by whole steps only. In the example it becomes 80, so the next step up
    // comes once the pointer is above y 70.
    mouseDownPoint.y = y0;
    if (steps == 0) return;
    // The lower limit is applied last, so minValue wins if the two limits cross. The client is
    // told after each nonzero step count, even when the value was already at its limit.
    active->value = std::max(std::min(active->value + steps, active->maxValue), active->minValue);
    if (iPaletteClient* first = clients[0]) first->onPaletteEntryChosen(active->id, active->value, 0);
}

void OX_View_Palette::mouseUp(const vec2* point) {
    if (pressedId >= 0) {
        pressedId = -1;
        redraw();
        return;
    }
    PaletteItem* active =
        activeIndex >= 0 && static_cast<size_t>(activeIndex) < items.size() ? items[static_cast<size_t>(activeIndex)]
                                                                             : nullptr;
    // The flag is cleared even without a point or a valid entry, so a handler drag cannot outlive
    // the button press; the handler itself hears the release only when both exist.
    if (handlerDrag) {
        if (active && active->mouseHandler && point) active->mouseHandler->handleMouseUp(*point);
        handlerDrag = false;
    }
    if (internalDrag) {
        // Must run while activeIndex is still set, because the release step looks up the dragged
        // entry through it. Without a point nothing is dropped.
        if (point) internalDragStep(*point, true);
        internalDrag = false;
    }
    activeIndex = -1;
}

// Searches from the root control, so a drop can land outside this palette. The result is null when
// there is no control under the point or when it does not implement iInternalPaletteDrag.
iInternalPaletteDrag* OX_View_Palette::dropTargetAt(vec2 point) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    OX_ViewControl* under = root ? root->getControlInPoint(&point, false, nullptr) : nullptr;
    return dynamic_cast<iInternalPaletteDrag*>(under);
}

void OX_View_Palette::internalDragStep(vec2 p, bool release) {
    if (activeIndex < 0 || static_cast<size_t>(activeIndex) >= items.size()) return;
    PaletteItem* active = items[static_cast<size_t>(activeIndex)];
    iInternalPaletteDrag* target = dropTargetAt(p);
    if (release) {
        // The target is asked again at the release point, as acceptance during an earlier drag
        // step says nothing about this position.
        if (target && target->canAcceptPaletteDrag(active->dragKind, p))
            target->acceptPaletteDrop(active->dragObject, active->dragKind, p);
        else
            OX_STD::print(target ? "Nay..." : "Nope...");
        // The overlay goes first and its last rectangle is invalidated after that, so the repaint
        // there no longer includes the drag image.
        if (topLayerShown && viewMan) {
            viewMan->removeOverlay(this);
            topLayerShown = false;
            viewMan->invalidateRect(&dragRect);
        }
        return;
    }
    // Invalidates the old rectangle before dragRect moves; otherwise the image would leave a trail
    // behind the pointer.
    if (topLayerShown && viewMan) viewMan->invalidateRect(&dragRect);
    dragRect = OX_Rect{p.x - 16, p.y - 16, 32, 32};
    if (target && target->canAcceptPaletteDrag(active->dragKind, p)) {
        OX_STD::print("Yo...");
        // The image grows while the target accepts the entry. With the pointer at (100, 60) it
        // covers 32 by 32 from (84, 44), or 40 by 40 from (80, 40) over an accepting target; both
        // stay centred on the pointer.
        dragRect = OX_Rect{p.x - 20, p.y - 20, 40, 40};
    } else {
        OX_STD::print(target ? "Nay..." : "Nope...");
    }
    // The overlay is added on the first drag step, not on the press, so a plain click on a
    // draggable entry shows no drag image.
    if (!topLayerShown && viewMan) {
        viewMan->addOverlay(this, true, false);
        topLayerShown = true;
    }
    if (viewMan) viewMan->invalidateRect(&dragRect);
}

void OX_View_Palette::drawTopLayer(OX_Context* context, const OX_Rect&) {
    // The index is checked again at each draw, since the entry list can shrink during a drag.
    if (!context || !internalDrag || activeIndex < 0 || static_cast<size_t>(activeIndex) >= items.size()) return;
    PaletteItem* active = items[static_cast<size_t>(activeIndex)];
    if (active->icon) {
        OX_STD::print("Tyring to draw this...");
        active->icon->drawScaled(context, dragRect, 1.0f);
        return;
    }
    context->setColourComponents(0xff8800ffu);
    context->drawText(active->name, dragRect, 1, 1);
}

void OX_View_Palette::getBoundsCopy(OX_Rect* out) {
    // Reports the rectangle of the drag image, the area drawTopLayer fills, and not the palette's
    // own bounds.
    if (out) *out = dragRect;
}

void OX_View_Palette::mouseWheel(int32_t amount, uint32_t) {
    iPaletteClient* first = clients[0];
    if (!first || !viewMan) return;
    // The wheel event carries no position, so the entry is found under the last known mouse
    // position.
    const int32_t index = hitTest(viewMan->getLastMousePosition());
    if (index < 0) return;
    PaletteItem* item = items[static_cast<size_t>(index)];
    if (!item->enabled) {
        OX_STD::print("MouseWheel, but item not available: %s", item->name);
        return;
    }
    if (item->type != PaletteItem::Choice && item->type != PaletteItem::Integer) return;
    // A Choice with four names and a maxValue of 10 gets a top of 3. With an empty name list top
    // is -1, and the clamp below then settles on minValue because the lower limit is applied last.
    int32_t top = item->maxValue;
    // A Choice never steps past its last name.
    if (item->type == PaletteItem::Choice && item->valueNames) top = std::min(top, item->countValueNames() - 1);
    item->value = std::max(std::min(item->value + amount, top), item->minValue);
    first->onPaletteEntryChosen(item->id, item->value, 0);
}

void OX_View_Palette::mouseMoved(const vec2*, const vec2* current) {
    if (!current) return;
    PaletteItem* found = nullptr;
    for (PaletteItem* item : items) {
        // Skipping the current hover entry means found is set only when the pointer enters a
        // different one. Over a gap nothing is found and the old entry stays hovered until another
        // is entered or mouseExited clears it.
        if (!item->visible || !item->isPlaced() || item == hoverItem) continue;
        if (current->x >= item->x && current->x <= item->x + item->width && current->y >= item->y &&
            current->y <= item->y + item->height) {
            found = item;
            break;
        }
    }
    if (!found) return;
    hoverItem = found;
    // Headings, static entries and separators do become the hover entry, but leave the status
    // display as it was.
    if (found->type == PaletteItem::GroupHead || found->type == PaletteItem::Static ||
        found->type == PaletteItem::Separator || !viewMan)
        return;
    found->hoverPhase = 0;
    std::string group;
    // The entry's group number indexes the client's name list. With no client, no list or a number
    // out of range, the group label stays empty.
    if (iPaletteClient* first = clients[0])
        if (std::vector<std::string>* names = first->getPaletteEntryNames();
            names && found->group >= 0 && static_cast<size_t>(found->group) < names->size())
            group = (*names)[static_cast<size_t>(found->group)];
    if (OX_ViewStatusInfo* status = viewMan->getStatusInfo(0)) {
        status->setLabelString(viewMan->translate(group));
        status->setValueTextString(viewMan->translate(found->name));
    }
    viewMan->setStatusInfoState(0, 1);
}

bool OX_View_Palette::handleKeyEvent(int32_t charCode, uint32_t modifiers) {
    OX_STD::print("OX_View_Palette::handleKeyEvent ( UInt32 inCharCode, UInt32 inModifiers )");
    iPaletteClient* first = clients[0];
    return first && first->handlePaletteKeyEvent(static_cast<uint32_t>(charCode), modifiers);
}

// ---------------------------------------------------------------------------
// Stacks and Choice menus

void OX_View_Palette::chooseStackMember(PaletteItem* entry, bool value) {
    // Makes entry the visible member of its stack and reports it to the client. The entry is first
    // located in items because stackMembers works on indices; one no longer in the list is
    // ignored.
    if (!entry) return;
    const auto it = std::find(items.begin(), items.end(), entry);
    if (it == items.end()) return;
    for (int32_t m : stackMembers(static_cast<int32_t>(it - items.begin()))) {
        PaletteItem* member = items[static_cast<size_t>(m)];
        OX_STD::print("%s", member->name);
        // If some member is on, the new choice is sent as on even when value is false, so swapping
        // the shown member keeps an active stack active.
        if (member->on) value = true;
        member->stackShown = 0;
    }
    // Set after the loop, which clears the mark on the stack's members and would otherwise undo
    // this choice.
    entry->stackShown = 1;
    if (iPaletteClient* first = clients[0]) first->onPaletteEntryChosen(entry->id, value ? 1 : 0, 0);
    redraw();
}

bool OX_View_Palette::openStackPopUp(int32_t index, const vec2* point, uint32_t modifiers, bool value) {
    if (!viewMan || !point) return false;
    OX_Menu::Menu menu(viewMan, 0);
    // Entries are looked up again when chosen: the list may change meanwhile.
    iPaletteClient* first = clients[0];
    // Disabled members are left out of the menu, while separators in the stack become menu
    // separators.
    for (int32_t m : stackMembers(index)) {
        PaletteItem* member = items[static_cast<size_t>(m)];
        if (member->type == PaletteItem::Separator) {
            menu.addSeparator();
        } else if (member->enabled) {
            menu.addAction(member->name, true, nullptr, [this, member, value, first] {
                // The captured pointer is only compared here, not followed, until it is known to
                // be in the current list of the same first client.
                if (clients[0] == first && std::find(items.begin(), items.end(), member) != items.end())
                    chooseStackMember(member, value);
            });
        }
    }
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

bool OX_View_Palette::openItemMenu(int32_t index, const vec2* point, uint32_t modifiers) {
    if (!viewMan || !point || index < 0 || static_cast<size_t>(index) >= items.size()) return false;
    PaletteItem* item = items[static_cast<size_t>(index)];
    if (!item->valueNames) return false;
    OX_Menu::Menu menu(viewMan, 0);
    iPaletteClient* first = clients[0];
    const int32_t count = item->countValueNames();
    for (int32_t i = 0; i < count; ++i) {
        // The chosen value is the index of the name, stored directly without applying minValue or
        // maxValue. The entry is checked against the current list before it is touched.
        OX_Menu::Action* action = menu.addAction(item->valueNames[i], true, nullptr, [this, item, i, first] {
            if (clients[0] != first || std::find(items.begin(), items.end(), item) == items.end()) return;
            item->value = i;
            if (first) first->onPaletteEntryChosen(item->id, i, 0);
            redraw();
        });
        action->setCheckable();
        action->setChecked(i == item->value);
    }
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Edit-mode menu

void OX_View_Palette::collectControls(OX_ViewControl* first, std::vector<OX_ViewControl*>& out) {
    // Siblings are walked by the loop and children by recursion, each parent ahead of its
    // children. Controls of all types are collected, so callers pick theirs with dynamic_cast. A
    // null first adds nothing.
    for (OX_ViewControl* c = first; c; c = c->getNextControl()) {
        out.push_back(c);
        collectControls(c->getFirstChildControl(), out);
    }
}

bool OX_View_Palette::performEditMenu(const vec2* point, bool show) {
    if (!viewMan) return false;
    const vec2 p = point ? *point : vec2{};
    // The menu is started only when this call will also show it. The base class gets false below,
    // so that the pop-up is left to the end of this method, after the palette's own items are in.
    if (show) beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    if (groupHeads.size() >= 2) {
        viewMan->addMenuItem(0, 0, "-", nullptr, Separator, nullptr);
        const int32_t sub = viewMan->addSubMenu(0, "Show Groups", nullptr, false);
        for (PaletteItem& head : groupHeads) {
            // One bit per group, taken modulo 32: group 3 uses mask 8, and groups 1 and 33 share a
            // bit. The kSubGroup case in handleMenuItem must use the same mapping.
            const bool shown = (shownGroups >> (static_cast<uint32_t>(head.group) % 32u)) & 1u;
            viewMan->addMenuItem(sub, itemCommand(kSubGroup), head.name, nullptr,
                                 Checkable | (shown ? Checked : 0u), &head);
        }
    }
    const int32_t index = hitTest(p);
    if (index >= 0) {
        PaletteItem* item = items[static_cast<size_t>(index)];
        viewMan->addMenuItem(0, 0, "-", nullptr, Separator, nullptr);
        viewMan->addMenuItem(0, 0, item->name, nullptr, 0, nullptr);
        // All words of one submenu share a single command, and handleMenuItem recovers the choice
        // by parsing the title. Each word function must therefore yield text that its matching
        // parse function reads back to the same number.
        const auto addWords = [&](const char* title, int32_t command, int32_t count, const char* (*word)(int32_t),
                                  int32_t current) {
            const int32_t sub = viewMan->addSubMenu(0, title, nullptr, false);
            for (int32_t i = 0; i < count; ++i)
                viewMan->addMenuItem(sub, itemCommand(command), word(i), nullptr,
                                     Checkable | (i == current ? Checked : 0u), item);
        };
        const int32_t t = item->type;
        if (t == PaletteItem::Button || t == PaletteItem::Switch || t == PaletteItem::Choice ||
            t == PaletteItem::Integer)
            addWords("Label", kSubLabel, 4, &PaletteItem::showLabelWord, item->showLabel);
        addWords("Align", kSubAlign, 4, &PaletteItem::valueAlignWord, item->valueAlign);
        addWords("Span Columns", kSubColumns, 9, &PaletteItem::dimensionWord, item->column);
        addWords("Span Rows", kSubRows, 9, &PaletteItem::dimensionWord, item->row);
        if (t == PaletteItem::GroupHead) {
            std::vector<OX_ViewControl*> all;
            collectControls(viewMan->getRootControl(), all);
            std::vector<OX_View_Palette*> empty;
            // A satellite target must be another palette with no entries whose state bit B is
            // clear.
            for (OX_ViewControl* c : all)
                if (auto* other = dynamic_cast<OX_View_Palette*>(c);
                    other && other != this && other->items.empty() && other->isStateBitBClear())
                    empty.push_back(other);
            if (!empty.empty()) {
                const int32_t sub = viewMan->addSubMenu(0, "Move Group To Empty Palette:", nullptr, false);
                for (OX_View_Palette* other : empty)
                    viewMan->addMenuItem(sub, itemCommand(kSubSatellite), other->getName(), nullptr, 0, other);
                // Remembered here because the menu entry's user data already carries the target
                // palette, leaving no room for the group. handleMenuItem passes it on to
                // addSatellite.
                satelliteGroup = item->group;
            }
        }
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, Separator, nullptr);
    const int32_t clientMenu = viewMan->addSubMenu(0, "Palette Clients", nullptr, false);
    std::vector<OX_ViewControl*> all;
    collectControls(viewMan->getRootControl(), all);
    int32_t found = 0;
    for (OX_ViewControl* c : all) {
        if (!c->isStateBitBClear()) continue;
        auto* client = dynamic_cast<iPaletteClient*>(c);
        if (!client) continue;
        ++found;
        // The user data is stored as an iPaletteClient pointer, not as the control. It must be
        // cast back to exactly that type, since the two addresses can differ in an object with
        // several bases.
        viewMan->addMenuItem(clientMenu, kCommandClient, c->getName(), nullptr,
                             Checkable | (holdsClient(client) ? Checked : 0u), client);
    }
    OX_STD::print("Palette_MenuMaker visitied %d controls, found %d Palettes", static_cast<int32_t>(all.size()),
                  found);
    if (show) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_Palette::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag != kEditMenuTag || !entry) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    const int32_t command = entry->id & 0xffff;
    // The shift is done unsigned so that a set top bit is not extended into the sub-command.
    const int32_t sub = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    if (command == kCommandClient && sub == 0) {
        // Only a client the menu listed, and only while it is still a live control.
        std::vector<OX_ViewControl*> all;
        if (viewMan) collectControls(viewMan->getRootControl(), all);
        auto* client = static_cast<iPaletteClient*>(entry->userData);
        // Compares addresses against the controls now in the tree without following the stored
        // pointer, which may belong to a control deleted since the menu was built.
        const bool live = std::any_of(all.begin(), all.end(),
                                      [client](OX_ViewControl* c) { return dynamic_cast<iPaletteClient*>(c) == client; });
        // Choosing a client toggles it: a connected one is disconnected, another one is connected.
        if (client && live) connectClient(client, !holdsClient(client));
        return true;
    }
    if (command != kCommandItem || sub < kSubGroup || sub > kSubSatellite)
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    const char* title = entry->title ? entry->title : "";
    auto* item = static_cast<PaletteItem*>(entry->userData);
    // Checked before item is used, as the list may have changed since the menu was built. For
    // kSubSatellite the user data is a palette, so item is not used there and that case makes its
    // own cast.
    const bool itemKnown = std::find(items.begin(), items.end(), item) != items.end();
    switch (sub) {
        case kSubGroup:
            // Flips the group's bit: with group 3 shown, mask 8 is cleared and the group is
            // hidden; choosing it again sets the bit.
            if (itemKnown) shownGroups ^= 1u << (static_cast<uint32_t>(item->group) % 32u);
            break;
        case kSubLabel:
            // A negative parse result means the title was not recognised, and the entry keeps its
            // setting. The next three cases follow the same rule.
            if (const int32_t v = PaletteItem::parseShowLabel(title); itemKnown && v >= 0) item->showLabel = v;
            break;
        case kSubAlign:
            if (const int32_t v = PaletteItem::parseValueAlign(title); itemKnown && v >= 0) item->valueAlign = v;
            break;
        case kSubColumns:
            if (const int32_t v = PaletteItem::parseDimension(title); itemKnown && v >= 0) item->column = v;
            break;
        case kSubRows:
            if (const int32_t v = PaletteItem::parseDimension(title); itemKnown && v >= 0) item->row = v;
            break;
        case kSubSatellite:
            addSatellite(satelliteGroup, static_cast<OX_View_Palette*>(entry->userData));
            break;
        default:
            break;
    }
    redraw();
    return true;
}
