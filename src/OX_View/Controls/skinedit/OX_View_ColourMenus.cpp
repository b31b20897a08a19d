// The colour view's own context menu and the colour actions behind it and
// behind the palette cells' menu: new, duplicate, rename and delete colours,
// gradient elements, and colours as hexadecimal text on the clipboard.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "OX_View/Controls/skinedit/OX_Colour_ChangeUndo.h"
#include "OX_View/Controls/skinedit/OX_View_ColourView.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

namespace {

// The text of the editor's clipboard (a paste session), if any.
std::optional<std::string> clipboardText(OX_ViewMan* vm) {
    if (!vm) return std::nullopt;
    // The session object lives until the function returns, so it is still open while getText fills
    // the result.
    OX::Paste paste = vm->beginPaste();
    return paste.clipboard().getText(OX_Clipboard::Type::Text);
}

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string cutUtf8(const char* text, size_t limit) {
    // strnlen stops the read at `limit`, so the text needs no terminator within its first `limit`
    // bytes.
    std::string s(text, strnlen(text, limit));
    // A result shorter than the limit means the terminator was met and nothing was cut off, so no
    // character can be split.
    if (s.size() < limit) return s;
    size_t end = s.size();
    // Step back over continuation bytes to the lead byte of the last character.
    size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80) --lead;
    // Here `lead` is one past the last lead byte. It is 0 only when there was no lead byte at all,
    // and then the bytes are kept as they are.
    if (lead > 0) {
        const auto c = static_cast<unsigned char>(s[lead - 1]);
        // The lead byte gives the length its sequence needs. With a limit of 31 and a two-byte
        // character starting at index 30, one byte of two is present, so `end` drops to 30 and the
        // half character goes; a complete last character is kept.
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < need) end = lead - 1;
    }
    return s.substr(0, end);
}

}  // namespace

// ---------------------------------------------------------------------------
// The view's menu

int32_t OX_View_ColourView::performContextMenu(const vec2* point, uint32_t modifiers) {
    if (!point || !viewMan) return 0;
    // copyHexColour later samples a gradient at pointerPoint, so the point is stored here for a
    // click that no mouseMoved came before.
    menuPoint = pointerPoint = *point;
    // The location is worked out now and captured by value, so a new element lands where the menu
    // was opened even if the pointer moves on.
    const float location = locationAt(point->y);

    OX_Menu::Menu menu(viewMan);
    menu.addAction("New Colour", true, nullptr, [this] { newColourFromClipboard(); });
    menu.addAction("New Gradient", true, nullptr, [this] { newGradient(); });
    menu.addSeparator();
    // Delete and Copy Hex capture this pointer and act on the colour the menu was built for;
    // Duplicate and Rename read editColour when they run.
    OX_Colour* edit = editColour;
    if (edit) {
        const std::string colourName = edit->getName();
        menu.addAction("Duplicate " + colourName, true, nullptr, [this] { duplicateColour(); });
        menu.addAction("Rename " + colourName, true, nullptr, [this] { renameColour(); });
        menu.addAction("Delete " + colourName, true, nullptr, [this, edit] { deleteColour(edit); });
        menu.addSeparator();
        if (edit->isGradient()) {
            menu.addAction("Add Gradient Element", true, nullptr, [this, location] { addGradientElement(location); });
            menu.addAction("Sort Gradient Elements", true, nullptr, [this] { sortGradientElements(); });
            menu.addSeparator();
        }
        menu.addAction("Copy Hex", true, nullptr, [this, edit] { copyHexColour(edit); });
        // A gradient offers Paste Hex only over one of its elements: with hoverStop at -1 there is
        // no single target.
        if (!edit->isGradient() || hoverStop >= 0) {
            // Into the element under the pointer, or the plain colour.
            OX_Colour* target = edit->isGradient() ? edit->getElement(hoverStop) : edit;
            menu.addAction("Paste Hex", true, nullptr, [this, target] {
                if (target) pasteHexColour(target);
            });
        }
        menu.addSeparator();
    }
    // The last chosen colour gets a shortcut of its own unless it is already the edit colour.
    if (OX_Colour* current = viewMan->getLastChosenColour(); current && current != edit) {
        menu.addAction(current->getName(), true, nullptr, [this, current] { takeColour(current); });
        menu.addSeparator();
    }
    // The submenu is added before the loop so that it stands above the listed colours and exists
    // when the first default-group name turns up.
    OX_Menu::Menu* defaults = menu.addSubMenu("Default", false, nullptr);
    const std::vector<OX_Colour*> colours = listedColours(true);
    for (OX_Colour* colour : colours) {
        // "default grey" goes into the submenu, "orange" straight into the menu.
        OX_Menu::Menu* into = isDefaultGroupName(colour->getName()) ? defaults : &menu;
        into->addAction(colour->getName(), true, nullptr, [this, colour] { takeColour(colour); });
    }
    viewMan->popupMenu(*point, modifiers, &menu);
    // mouseDown compares this with 0, so it reports false after opening the menu.
    return 0;
}

// ---------------------------------------------------------------------------
// Creating colours

void OX_View_ColourView::newColourFromClipboard() {
    if (!viewMan) return;
    auto* colour = new OX_Colour(viewMan, nullptr);
    // Without clipboard text the colour keeps the value its constructor gave it.
    if (std::optional<std::string> text = clipboardText(viewMan)) colour->setFromHexString(text->c_str());
    // The colour is handed to the view manager before takeColour announces it to other controls.
    viewMan->addColour(colour);
    takeColour(colour);
}

// Builds a gradient of two elements: the gradient colour counts as element 0 and its child as
// element 1.
void OX_View_ColourView::newGradient() {
    if (!viewMan) return;
    auto* gradient = new OX_Colour(viewMan, "GRADIENT");
    editColour = gradient;
    viewMan->addColour(gradient);
    setLabelText(gradient->getName());
    gradient->setRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // White at location 0 (the gradient colour itself) to black at 1.
    auto* end = new OX_Colour(viewMan, nullptr);
    // The child must be attached before refreshColourEditors runs, since a main editor lays out
    // its slider rows from the element count.
    gradient->addChild(end);
    end->setLocation(1.0f);
    end->setElement(true);
    // The walk goes down into the children, so this one call also brings the end element's derived
    // values up to date.
    updateHSVTree(gradient);
    refreshColourEditors();
    redraw();
    // A selection is announced here only by a view that has no red listener and is not the main
    // editor. Those two kinds are the ones that accept such a broadcast in receive().
    if (!isRedLinked() && !mainEditor) broadcastSelect(gradient);
    viewMan->setLastChosenColour(gradient);
}

void OX_View_ColourView::duplicateColour() {
    if (!editColour || !viewMan) return;
    // The copy becomes the edit colour, so later edits leave the source colour untouched.
    auto* copy = new OX_Colour(*editColour, viewMan);
    editColour = copy;
    setLabelText(copy->getName());
    viewMan->addColour(copy);
    updateHSVTree(copy);
    refreshColourEditors();
    redraw();
    // The control that asked for a colour is told of the copy under the tag it gave, so it can
    // switch from the source to the copy.
    if (requester) requester->receive(this, kMsgColourChosen, requesterTag, copy);
    viewMan->setLastChosenColour(copy);
}

// ---------------------------------------------------------------------------
// Rename and delete

void OX_View_ColourView::renameColour() {
    if (!editColour || !viewMan) return;
    // The id is kept instead of the pointer because the text arrives later through receive(), and
    // the colour may be gone by then. finishRename looks it up again.
    renameColourId = editColour->getInstanceId();
    std::snprintf(renameText, sizeof renameText, "%s", editColour->getName());
    // renameText is passed to the text field, and receive() recognises the answer by the address
    // of this buffer.
    viewMan->startTextInputInplace(this, static_cast<int32_t>(sizeof renameText), renameText, renameText);
}

void OX_View_ColourView::finishRename(bool cancelled) {
    OX_Colour* colour = OX_Colour_ChangeUndo::findColour(viewMan, renameColourId);
    // The id is reset before the early return, so after a cancelled rename too a second answer
    // finds -1 and receive() does not come here again.
    renameColourId = -1;
    if (cancelled || !colour || !viewMan) return;
    // The record is made once the text is known: the field may answer after
    // the click's undo group was committed, and a record that saw no change
    // then would lose the rename from the history.
    viewMan->addUndo(new OX_Colour_ChangeUndo(viewMan, colour, "Rename Colour"));
    // The name is held to 31 bytes and ends on a whole character. The undo record above was made
    // first, while the colour still had its old name.
    colour->setName(cutUtf8(renameText, 31));
    viewMan->commitUndo();
    if (colour == editColour) setLabelText(colour->getName());
    // Other colour views that edit this colour redraw on this message.
    send(0, kMsgColourChanged, 0, colour);
    refreshColourEditors();
    refreshPalette();
    redraw();
}

void OX_View_ColourView::deleteColour(OX_Colour* colour) {
    // State bit B marks a fixed or already deleted colour, so deleting twice does nothing the
    // second time.
    if (colour && colour->isStateBitBClear() && viewMan) {
        viewMan->addUndo(new OX_Colour_ChangeUndo(viewMan, colour, "Delete Colour"));
        // The colour stays in the list, marked deleted and left out of the script.
        colour->setStateBits(false, true, false);
        colour->setName("- deleted -");
        colour->setRGBA(0, 0, 0, 0);
        const int32_t n = colour->getElementCount();
        // Starts at 1 because element 0 is the colour itself, handled above.
        for (int32_t i = 1; i < n; ++i) {
            OX_Colour* element = colour->getElement(i);
            if (!element) break;
            // An element gets its own undo record, made before its bits and values change.
            viewMan->addUndo(new OX_Colour_ChangeUndo(viewMan, element, "Delete Colour"));
            element->setStateBits(false, true, false);
            element->setRGBA(0, 0, 0, 0);
        }
        send(0, kMsgColourChanged, 0, colour);
        refreshPalette();
    }
    if (viewMan) viewMan->invalidateRect(nullptr);
}

// ---------------------------------------------------------------------------
// Gradient elements

void OX_View_ColourView::addGradientElement(float location) {
    if (!editColour || !viewMan) return;
    auto* element = new OX_Colour(viewMan, nullptr);
    editColour->addChild(element);
    // Pasting after addChild lets the refresh inside pasteHexColour already count the new element.
    // With no text on the clipboard the element keeps its initial colour.
    pasteHexColour(element);
    element->setLocation(location);
    // listedColours leaves out element colours, so the new one does not appear in the palette or
    // menus by itself.
    element->setElement(true);
    updateHSVTree(editColour);
    refreshColourEditors();
    redraw();
}

void OX_View_ColourView::sortGradientElements() {
    if (!editColour) return;
    struct Stop {
        float red, green, blue, alpha, location;
    };
    // The values are copied out first, so writing them back cannot overwrite one that is still to
    // be read.
    std::vector<Stop> stops;
    const int32_t n = editColour->getElementCount();
    for (int32_t i = 0; i < n; ++i) {
        OX_Colour* e = editColour->getElement(i);
        if (!e) break;
        stops.push_back({e->red, e->green, e->blue, e->alpha, e->getLocation()});
    }
    // Locations 0, 1, 0.4 become 0, 0.4, 1: elements 1 and 2 swap values. The stable sort keeps
    // elements at the same location in their order.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
    // Values move between the element objects; names, state bits and the
    // element flags stay where they are.
    for (size_t i = 0; i < stops.size(); ++i) {
        OX_Colour* e = editColour->getElement(static_cast<int32_t>(i));
        e->setRGBA(stops[i].red, stops[i].green, stops[i].blue, stops[i].alpha);
        e->setLocation(stops[i].location);
    }
    refreshColourEditors();
}

// ---------------------------------------------------------------------------
// Hexadecimal text

void OX_View_ColourView::copyHexColour(OX_Colour* colour) {
    if (!colour || !viewMan) return;
    OX_Colour* source = colour;
    if (colour->isGradient() && hoverStop >= 0)
        if (OX_Colour* element = colour->getElement(hoverStop)) source = element;
    // Declared at function level because `source` may point to it until the text is made below.
    OX_Colour sample;
    // The hoverStop test matters for element 0, which is the gradient itself: over its stop its
    // own colour is copied, not a sample.
    if (source->isGradient() && hoverStop < 0) {
        // The gradient's colour under the pointer.
        sample.setFromPacked(source->getPackedAt(locationAt(pointerPoint.y)));
        source = &sample;
    }
    OX::Copy copy = viewMan->beginCopy();
    OX_Clipboard::Item item;
    item.addTextMove(source->toHexString(), OX_Clipboard::Type::Text);
    copy.clipboard().addItem(std::move(item));
}

void OX_View_ColourView::pasteHexColour(OX_Colour* target) {
    if (!target || !viewMan) return;
    std::optional<std::string> text = clipboardText(viewMan);
    // Leaving before the undo record is made keeps an empty paste out of the history.
    if (!text) return;
    viewMan->addUndo(new OX_Colour_ChangeUndo(viewMan, target, "Paste Hex Colour"));
    target->setFromHexString(text->c_str());
    if (editColour) updateHSVTree(editColour);
    refreshColourEditors();
    // The refresh above reports the edit colour; this reports the target, which may be another
    // colour when the paste comes from a palette cell's menu.
    send(0, kMsgColourChanged, 0, target);
    redraw();
}
