// The two socket classes: gestures that make, move, clone, recolour and
// remove cords, the socket menus and the cord preferences.
#include "OX_View/Controls/grid/OX_View_Wires.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ObjectLibrary/OX_PreferencesView.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/Controls/grid/OX_View_WireCache.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_KeyValueList.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/std/OX_STD.h"

// Connects output sockets to input sockets with drawn cords. The input holds the connection: its
// integer parameter picks a name from its source list, and findSource turns that name into a
// socket pointer, while an output stores no connection and asks the inputs by message. A gesture
// starts in mouseDown, follows the pointer through trackDrag, and on release sets "WireUp!" and
// "WireColor" on the input, which records undo and writes the value; setParameterValue then
// rebuilds the cord. Both classes share the gesture state in OX_Wires, so releases and destructors
// must clear it. An input bound to the layout texts acts as boss and keeps the registry of cords.
const char OX_View_WireOut::kTypeName[] = "Wire Out";
const char OX_View_WireIn::kTypeName[] = "Wire In";

namespace OX_Wires {

// Weight and transparency are shared by all cords and double as indexes into the name tables
// below, so a value stored here has to be a valid row of its table.
int32_t wireWeight = kSlim;
int32_t wireTransparency = kSeeThru;
// Only ever counts up between resets; users take it modulo 6 to get a palette index, so counter 7
// gives index 1, which findCordColour looks up as "WireC2".
int32_t colourCounter = 0;
bool gestureActive = false;
bool cloneGesture = false;
bool unconnectedPlugGesture = false;
// The input whose source menu was built last. The edit menu of an output reads its source list to
// offer names, so the pointer has to be cleared when that input goes away.
OX_View_WireIn* lastMenuOwner = nullptr;
OX_WireLighting lighting;
// The two ends a drag can start from. beginDrag is called with exactly one of them set: dragSource
// when the loose end looks for an input, dragInput when an empty input looks for an output.
OX_View_WireOut* dragSource = nullptr;
OX_View_WireIn* dragInput = nullptr;
// The socket the loose end has snapped to, or null. It has a meaning only while one of the two
// drag ends is set.
OX_ViewControl* caught = nullptr;

// The order is part of the behaviour: row i is menu command 50 + i here and 60 + i for the
// transparencies, and that row number becomes the shared setting. Reordering a table changes what
// a stored number means.
const OX_String32 kWeightNames[6] = {"thick", "slim", "line", "hair", "natural", ""};
const OX_String32 kTransparencyNames[5] = {"solid", "see thru", "x-ray", "ghosted", ""};

namespace {
bool seedSet = false;
int64_t constructionSeed = 0;
}  // namespace

// Call this before the first input socket is constructed to get repeatable start colours;
// otherwise nextSeedColour takes its seed from an object address.
void setConstructionSeed(int64_t seed) {
    constructionSeed = seed;
    seedSet = true;
}

// Returns the shared state to its starting values. It drops the socket pointers without telling
// the sockets, so it must not run in the middle of a gesture.
void resetProcessState() {
    wireWeight = kSlim;
    wireTransparency = kSeeThru;
    colourCounter = 0;
    gestureActive = cloneGesture = unconnectedPlugGesture = false;
    lastMenuOwner = nullptr;
    dragSource = nullptr;
    dragInput = nullptr;
    caught = nullptr;
    lighting = OX_WireLighting{};
    seedSet = false;
    constructionSeed = 0;
}

// Palette names count from 1 while indexes count from 0: index 0 asks for "WireC1" and index 5 for
// "WireC6". Callers have to allow for a null result.
OX_Colour* findCordColour(OX_ViewMan* viewMan, int32_t index) {
    if (!viewMan) return nullptr;
    char name[24];
    std::snprintf(name, sizeof name, "WireC%d", index + 1);
    return viewMan->findColour(name);
}

// An input takes an output when one of the input's source names is the output's own name or one of
// its other names; see sourceIndexOf and standsFor. A null on either side counts as no.
bool accepts(OX_View_WireIn* in, OX_View_WireOut* out) { return in && out && in->sourceIndexOf(out) >= 0; }

// Works out how a socket should look from the shared drag state alone. A socket of the opposite
// kind either takes or refuses the cord, but an input under a cord drawn from another input is
// never shown as refusing: if it has no usable source it just stays neutral.
DragLook dragLookOf(OX_ViewControl* socket) {
    auto* in = dynamic_cast<OX_View_WireIn*>(socket);
    auto* out = dynamic_cast<OX_View_WireOut*>(socket);
    bool takes = false;
    if (dragSource && in) {
        if (!accepts(in, dragSource)) return DragLook::kRefuses;
        takes = true;
    } else if (dragInput && out) {
        if (!accepts(dragInput, out)) return DragLook::kRefuses;
        takes = true;
    } else if (dragInput && in && in != dragInput) {
        // A cord drawn out of an empty input hangs on a patched input whose
        // source it takes.
        takes = in->getSource() && accepts(dragInput, in->getSource());
    }
    if (!takes) return DragLook::kNone;
    // The caught socket gets a look of its own, which is why trackDrag accepts both kTakes and
    // kCaught when it decides whether the hit still holds the cord.
    return socket == caught ? DragLook::kCaught : DragLook::kTakes;
}

namespace {
// Starting or ending a drag can change the look of sockets anywhere in the view, so the whole root
// rectangle is repainted rather than one socket.
void invalidateAll(OX_ViewMan* viewMan) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return;
    const OX_Rect all = *root->getRect();
    viewMan->invalidateRect(&all);
}

void invalidateControl(OX_ViewMan* viewMan, OX_ViewControl* c) {
    if (!viewMan || !c) return;
    // The lit ring reaches a little past the socket.
    const OX_Rect& r = *c->getRect();
    // Grows the box by 4 on each side: a socket at 10, 20 of size 16 by 16 repaints 6, 16 of size
    // 24 by 24.
    const OX_Rect box{r.x - 4, r.y - 4, r.w + 8, r.h + 8};
    viewMan->invalidateRect(&box);
}

bool isSocket(OX_ViewControl* c) {
    return dynamic_cast<OX_View_WireIn*>(c) != nullptr || dynamic_cast<OX_View_WireOut*>(c) != nullptr;
}

// The refusal the readout shows for a socket under a dragged cord, or
// empty when the socket takes it (or is no socket).
std::string refusalAt(OX_ViewControl* hit) {
    // At most one of these casts gives a match for the drag in progress, and a null hit fails
    // both, so empty space yields an empty text.
    auto* in = dynamic_cast<OX_View_WireIn*>(hit);
    auto* out = dynamic_cast<OX_View_WireOut*>(hit);
    if (dragSource && in && !accepts(in, dragSource)) return refusal(in, dragSource);
    if (dragInput && out && !accepts(dragInput, out)) return refusal(dragInput, out);
    return {};
}
}  // namespace

// Called from both socket destructors. Losing either end of the drag cancels the whole drag,
// because the remaining end has nothing to connect.
void forgetSocket(OX_ViewControl* socket) {
    if (dragSource == socket || dragInput == socket) {
        dragSource = nullptr;
        dragInput = nullptr;
    }
    // Checked after the ends are cleared, so that a caught socket does not outlive the drag that
    // caught it.
    if (caught == socket || (!dragSource && !dragInput)) caught = nullptr;
}

// Sets the drag state before repainting, since the look of the sockets depends on it. Nothing is
// caught until the first trackDrag.
void beginDrag(OX_ViewMan* viewMan, OX_View_WireOut* source, OX_View_WireIn* input) {
    dragSource = source;
    dragInput = input;
    caught = nullptr;
    invalidateAll(viewMan);
}

void endDrag(OX_ViewMan* viewMan) {
    // A second call does nothing and causes no full repaint. WireIn::mouseUp relies on this,
    // because it calls endDrag after the source's mouseUp has already done so.
    if (!dragSource && !dragInput) return;
    dragSource = nullptr;
    dragInput = nullptr;
    caught = nullptr;
    invalidateAll(viewMan);
}

// Finds the socket under the pointer, updates which one is caught, shows or hides the refusal
// text, and returns where the loose end of the cord should be drawn.
vec2 trackDrag(OX_ViewMan* viewMan, const vec2& point) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    OX_ViewControl* hit = root ? root->getControlInPoint(&point, false, nullptr) : nullptr;
    const DragLook look = hit ? dragLookOf(hit) : DragLook::kNone;
    OX_ViewControl* nowCaught = look == DragLook::kTakes || look == DragLook::kCaught ? hit : nullptr;
    // Repaints only on a change, and then both the socket let go and the one newly caught; leaving
    // out the old one would keep it lit.
    if (nowCaught != caught) {
        invalidateControl(viewMan, caught);
        invalidateControl(viewMan, nowCaught);
        caught = nowCaught;
    }
    if (viewMan) {
        // The readout is hidden only if it belongs to a socket, so a readout that another kind of
        // control put up is left alone.
        const std::string why = refusalAt(hit);
        if (!why.empty())
            viewMan->showReadoutMessage(hit, why);
        else if (isSocket(viewMan->getValueReadoutControl()))
            viewMan->hideValueReadout();
    }
    if (!caught) return point;
    // The cord snaps to the middle of the caught socket wherever the pointer is inside it: a
    // rectangle at 100, 40 of size 20 by 20 gives 110, 50.
    const OX_Rect& r = *caught->getRect();
    return vec2{r.x + r.w / 2, r.y + r.h / 2};
}

// The name shown to the user: the panel's own name if there is one, else the control name without
// its prefix, so "Wire@lfo1" becomes "lfo1". The prefix is removed only at the very start of the
// name.
std::string socketName(OX_ViewControl* socket) {
    if (!socket) return {};
    std::string name = socket->panelName();
    if (!name.empty()) return name;
    name = socket->getName();
    return name.rfind("Wire@", 0) == 0 ? name.substr(5) : name;
}

std::string refusal(OX_View_WireIn* in, OX_View_WireOut* out) {
    std::string takes;
    // A null input leaves the name list empty, so the loop below does not run and the input is not
    // touched.
    const OX_parameter* p = in ? in->getParamInfo(0) : nullptr;
    const auto& names = in ? in->getSourceNames() : std::vector<std::array<char, 32>>{};
    // The limit counts the "none" row too, though it is left out of the text. With nine names or
    // more the sentence names the kind of output by its colour instead of listing them.
    if (names.size() <= 8) {
        // A short list says what it takes, by the panel's names.
        for (size_t k = 0; k < names.size(); ++k) {
            if (std::strcmp(names[k].data(), "none") == 0) continue;
            // The index is turned back into a parameter value before asking for the panel name:
            // with a minimum of 1, the row at k = 2 is value 3.
            takes += (takes.empty() ? "" : ", ") + in->panelSourceName(in->getParamMinimum() + static_cast<int32_t>(k));
        }
    } else if (p && (p->flags & ParamInfo::kFlagModSource)) {
        // The kinds as the sockets show them.
        takes = "the blue outputs";
    } else {
        takes = "the orange outputs";
    }
    return socketName(in) + " takes " + takes + ", not " + socketName(out);
}

// The next initial colour index (see the constructor).
int32_t nextSeedColour(const void* address) {
    // Runs only if no seed has been given. From then on the stored seed is used, and the addresses
    // of later sockets play no part.
    if (!seedSet) setConstructionSeed(static_cast<int64_t>(reinterpret_cast<intptr_t>(address)));
    // Each call moves the seed on. A seed of 1000 gives (1000 >> 4) + 1 = 63 and colour 63 % 6 =
    // 3; the next call gives (63 >> 4) + 1 = 4 and colour 4.
    constructionSeed = (constructionSeed >> 4) + 1;
    return static_cast<int32_t>(static_cast<uint32_t>(constructionSeed & 0xffffffff)) % 6;
}

}  // namespace OX_Wires

namespace {

constexpr int32_t kWiresItemEnabled = 0x20000;
constexpr int32_t kWiresItemChecked = 0x40000;
constexpr int32_t kWiresItemSeparator = 0x80000;
constexpr int32_t kWiresItemCopyTitle = 0x100000;
constexpr int32_t kItemDisabled = 0x400000;
// A menu id holds the kind in its low 16 bits and an argument above them, so "disconnect" is (70
// << 16) + 5. For a source row the argument is the offset from the parameter's minimum, not the
// value itself.
constexpr int32_t kKindSource = 27;
constexpr int32_t kKindCommand = 5;
// Shares kind 5 with the socket menu commands. WireIn::handleMenuItem therefore has to test the
// edit menu tag before it looks at the kind.
constexpr int32_t kEditClone = (1 << 16) + 5;
// Socket menu commands of kind 5 beside the weights (50..54) and the
// transparencies (60..63).
constexpr int32_t kMenuDisconnect = 70;
constexpr int32_t kMenuNextColour = 71;
constexpr uint32_t kWiresShift = 1;
constexpr uint32_t kWiresControl = 2;

const int32_t kWiresIntKinds[] = {ParamInfo::kInteger};
const int32_t kWiresTextKinds[] = {ParamInfo::kKindText};
// The port numbers are used as plain numbers in connectParameterPort, setParameterValue and
// pushCordUndo: 0 is the cord's value, 1 the sequence text and 2 the colour text. A socket with
// port 1 or 2 bound offers itself as boss.
const OX_PortType kInPorts[] = {
    {0, "Wire Param", 1, kWiresIntKinds},
    {1, "WireSeqText", 1, kWiresTextKinds},
    {2, "WireColourText", 1, kWiresTextKinds},
};
const OX_String32 kOutColours[] = {"Ring", "Inner", "Wire"};
const OX_String32 kInColours[] = {"Ring", "Inner", "Outer", "Wire"};
const OX_String32 kWiresGraphics[] = {"WirePlug"};
// The slot numbers are the positions of "Wire" in the two colour lists above. Adding a colour
// before it means changing the number as well.
constexpr int32_t kWireSlot = 3;
constexpr int32_t kOutWireSlot = 2;

// The owner and preference names have to match the strings in readPreferences and handleMenuItem,
// or a choice made in the menu would not be read back.
OX_PreferenceDescriptor kWeightPreference{"Wire In", "WireWeight", "slim", 0, 1, OX_Wires::kWeightNames, 5, 1, 1};
OX_PreferenceDescriptor kTransparencyPreference{
    "Wire In", "WireTransparency", "see thru", 0, 1, OX_Wires::kTransparencyNames, 4, 1, 1};

// Gives -1 for null or an unknown text, which readPreferences takes as a sign to keep the current
// setting.
int32_t optionIndex(const OX_String32* names, const char* text) {
    if (!text) return -1;
    // The loop has no count; it stops at an entry whose first character is zero, so a table passed
    // in must end with one.
    for (int32_t i = 0; names[i][0]; ++i)
        if (std::strcmp(names[i], text) == 0) return i;
    return -1;
}

std::string decimal(int32_t v) { return std::to_string(v); }

// Left and top edges are inside, right and bottom edges are not: with x = 10 and w = 20, points
// from 10 up to but not including 30 count.
bool insideWireRect(const OX_Rect& r, const vec2& p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

}  // namespace

// ===========================================================================
// Wire Out

OX_View_WireOut::OX_View_WireOut(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_WireOut::create;
    // Three colour slots and one graphic, but no ports: an output has no parameter, and what is
    // connected to it is known only to the inputs.
    initControl(0, 0, nullptr, 0, nullptr, 3, kOutColours, 1, kWiresGraphics, false);
}

OX_View_WireOut::~OX_View_WireOut() {
    // Only the socket being pressed may end the shared gesture; deleting some other output during
    // a drag must leave the flag as it is.
    if (pressed) OX_Wires::gestureActive = false;
    OX_Wires::forgetSocket(this);
    // The overlay list holds a pointer to this socket, so the entry has to go before the socket
    // does, except when the whole tree is being taken down.
    if (viewMan && !viewMan->isTearingDownTree()) viewMan->removeOverlay(this);
}

OX_ViewControl* OX_View_WireOut::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_WireOut(owner, rect);
}

intptr_t OX_View_WireOut::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Nothing of its own; the base keeps links to deleted controls right.
    return OX_ViewControl::receive(sender, message, argument, data);
}

int32_t OX_View_WireOut::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    OX_PropertyDescriptor d{};
    d.type = OX_PropertyDescriptor::kString;
    std::snprintf(d.name, sizeof d.name, "%s", "Also");
    // The row points at the member buffer itself, and its size travels in the max field.
    d.value = also;
    d.max = static_cast<float>(kAlsoBytes);
    out[0] = d;
    return 1;
}

// Compares the source name with the socket's own name after "Wire@" and then with the entries of
// the list in also, which are separated by '|'. Matches are whole names and case matters.
bool OX_View_WireOut::standsFor(const char* sourceName) {
    if (!sourceName || !*sourceName) return false;
    const char* own = getName();
    if (std::strncmp(own, "Wire@", 5) == 0 && std::strcmp(own + 5, sourceName) == 0) return true;
    const size_t length = std::strlen(sourceName);
    for (const char* p = also; *p;) {
        const char* end = std::strchr(p, '|');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // Comparing lengths first keeps a prefix from matching: with "lfo1|lfo12" in the list,
        // "lfo1" matches the first entry and "lfo" matches none. Empty entries cannot match
        // either, since an empty request was turned away above.
        if (n == length && std::strncmp(p, sourceName, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

bool OX_View_WireOut::wantsMouseMoved() {
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (!info) return false;
    int32_t cords = 0;
    // The inputs do the counting: in their receive, those whose source is the sender add one to
    // the integer passed in data. It must therefore start at 0.
    send(kControlMask, OX_Wires::kMsgCount, 0, &cords);
    info->owner = nullptr;
    if (getCaption().empty()) {
        info->setLabelString(OX_Wires::socketName(this));
    } else {
        info->setLabelString(getCaption());
        info->setTitle(panelTitle());
    }
    info->setValueTextString(cords == 0 ? "no cords" : cords == 1 ? "1 cord" : std::to_string(cords) + " cords");
    viewMan->setStatusInfoState(0, 1);
    return false;
}

// The cord colour slots follow the cords at run time: they are set directly
// (the skin editor's selection and linked controls keep theirs), and the
// skin script keeps the colour its own line gave the slot.
void OX_View_WireOut::setCordSlot(OX_Colour* colour) {
    // Refreshes send the same colour again and again; leaving early keeps them from causing a
    // repaint.
    if (colours[kOutWireSlot] == colour) return;
    colours[kOutWireSlot] = colour;
    redraw();
}

void OX_View_WireOut::setProperty(const char* propertyName, int32_t id, const char* value) {
    // The base class applies the property first. After that only the script's line for the cord
    // slot is remembered, with "none" kept as an empty text, so that writeControl can write it
    // back.
    OX_ViewControl::setProperty(propertyName, id, value);
    if (propertyName && value && id == kOutWireSlot && std::strcmp(propertyName, "colours") == 0)
        scriptCordColour = std::strcmp(value, "none") == 0 ? "" : value;
}

void OX_View_WireOut::writeControl(FILE* file) {
    // While the base class writes, the slot holds the colour the script gave it, or null if it
    // gave none; the running cord's colour is put back afterwards. Without the swap, the colour of
    // the current patch would end up in the skin script.
    OX_Colour* cord = colours[kOutWireSlot];
    colours[kOutWireSlot] = scriptCordColour.empty() || !viewMan ? nullptr : viewMan->findColour(scriptCordColour.c_str());
    OX_ViewControl::writeControl(file);
    colours[kOutWireSlot] = cord;
}

void OX_View_WireOut::setWireColour(OX_Colour* colour) {
    // A null colour is ignored here, whereas the input's setWireColour passes null on to its slot.
    if (colour) setCordSlot(colour);
}

OX_Colour* OX_View_WireOut::getWireColour() { return getColour(2); }

// Stores the index even when the palette has no such colour, because mouseUp sends the index, not
// the colour, to the input that receives the cord.
void OX_View_WireOut::takeColourIndex(int32_t index) {
    colourIndex = index;
    if (OX_Colour* c = OX_Wires::findCordColour(viewMan, index)) setCordSlot(c);
}

// Starts one of two gestures: with control held, all cords of this socket move together; otherwise
// a new cord is drawn. WireIn::mouseDown also calls this to clone a cord, with shift held and
// control not, so it takes the second way.
bool OX_View_WireOut::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    OX_Wires::gestureActive = true;
    pressed = true;
    dragStart = centre();
    dragEnd = *point;
    if (modifiers & kWiresControl) {
        int32_t count = 0;
        send(kControlMask, OX_Wires::kMsgCount, 0, &count);
        OX_STD::print("numWires: %d", count);
        // This mode calls no beginDrag, so sockets do not light up and nothing is caught; a plain
        // line is drawn instead of a cord path.
        moveAllMode = true;
        dragPointCount = 0;
        if (viewMan) viewMan->addOverlay(this, true, false);
        return true;
    }
    moveAllMode = false;
    // Each new cord takes the next of six colours. The index is kept in colourIndex until the
    // release, when it is written to the input.
    ++OX_Wires::colourCounter;
    colourIndex = OX_Wires::colourCounter % 6;
    if (OX_Colour* c = OX_Wires::findCordColour(viewMan, colourIndex)) setCordSlot(c);
    OX_Wires::beginDrag(viewMan, this, nullptr);
    updateDragPath(true);
    redraw();
    if (viewMan) viewMan->addOverlay(this, true, false);
    return true;
}

void OX_View_WireOut::mouseDrag(const vec2* point) {
    if (!point || !viewMan) return;
    if (moveAllMode) {
        // The line's box is repainted at the old end and again at the new one; the first call has
        // to come before dragEnd changes, or the old line would stay on the screen.
        OX_Rect box = lineBox();
        viewMan->invalidateRect(&box);
        dragEnd = *point;
        box = lineBox();
        viewMan->invalidateRect(&box);
        return;
    }
    // The path is handled once with the old end and once with the new, so dragEnd may change only
    // between the two calls.
    updateDragPath(false);
    dragEnd = OX_Wires::trackDrag(viewMan, *point);
    updateDragPath(true);
}

// Finishes either gesture. The hit is looked up at the release point itself, not at the snapped
// end, and stays null without a point or a root control.
void OX_View_WireOut::mouseUp(const vec2* point) {
    OX_ViewControl* hit = nullptr;
    if (point && viewMan && viewMan->getRootControl())
        hit = viewMan->getRootControl()->getControlInPoint(point, false, nullptr);
    if (moveAllMode) {
        const OX_Rect box = lineBox();
        if (viewMan) viewMan->invalidateRect(&box);
        auto* target = dynamic_cast<OX_View_WireOut*>(hit);
        // Inputs fed by this socket react in their receive: with a name they connect to that
        // output, with null they disconnect. Releasing on empty space or on an input therefore
        // tries to remove all the cords.
        send(kControlMask, OX_Wires::kMsgMoveAll, 0, target ? const_cast<char*>(target->getName()) : nullptr);
    } else {
        if (point) dragEnd = *point;
        updateDragPath(true);
        // Nothing is written when the input already hangs directly on this output. If it was
        // stacked on another input, the connection is set again.
        if (auto* in = dynamic_cast<OX_View_WireIn*>(hit)) {
            if (!OX_Wires::accepts(in, this)) {
                // The cord goes back; the readout says why.
                if (viewMan) viewMan->showReadoutMessage(in, OX_Wires::refusal(in, this));
            } else if (in->getSource() != this || in->getStackedOn()) {
                // "WireUp!" expects the full control name, such as "Wire@lfo1", and drops the
                // first five characters itself.
                in->setProperty("WireUp!", 0, getName());
                in->setProperty("WireColor", 0, decimal(colourIndex).c_str());
            }
        }
    }
    // Both gestures end here. After a move of all cords endDrag finds no drag and returns at once,
    // but the flags and the overlay still have to be cleared.
    OX_Wires::endDrag(viewMan);
    OX_Wires::gestureActive = false;
    pressed = false;
    if (viewMan) viewMan->addOverlay(this, false, false);
    moveAllMode = false;
    dragPointCount = 0;
}

bool OX_View_WireOut::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The rows added by performEditMenu carry a bare source name as title, so choosing "lfo2"
    // renames this socket to "Wire@lfo2". Inputs find their outputs by that name.
    if (tag == kEditMenuTag && entry && entry->id == kEditClone && entry->title) {
        const std::string newName = std::string("Wire@") + entry->title;
        OX_STD::print("renaming %s to %s", getName(), newName.c_str());
        setName(newName);
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

// With begin set, the menu is started here and shown at the end. Without it only the rows are
// added, which is how this override uses the base class.
bool OX_View_WireOut::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    if (begin) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, kWiresItemSeparator, nullptr);
    // Offers names from the input whose source menu was built last. Nothing is offered if there is
    // none, if it has no parameter or names, or if it uses a label list.
    OX_View_WireIn* owner = OX_Wires::lastMenuOwner;
    if (owner && owner->getParamInfo(0) && !owner->getSourceNames().empty() && !owner->hasValueLabels() &&
        owner->getParamMinimum() <= owner->getParamMaximum()) {
        const auto& names = owner->getSourceNames();
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string wanted = std::string("Wire@") + names[k].data();
            bool exists = false;
            if (viewMan->getRootControl())
                forEachViewControl(viewMan->getRootControl(), [&](OX_ViewControl* c) {
                    // Any control with the wanted name rules it out, not just an output socket,
                    // because the lookup by name goes through the whole tree.
                    exists = exists || wanted == c->getName();
                });
            if (exists)
                OX_STD::print("%s already exists", wanted.c_str());
            else
                viewMan->addMenuItem(0, kEditClone, names[k].data(), nullptr, kWiresItemEnabled | kWiresItemCopyTitle, nullptr);
        }
    }
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

void OX_View_WireOut::reassignPorts(int32_t moduleId, bool withSiblings) {
    OX_ViewControl::reassignPorts(moduleId, withSiblings);
    OX_ViewControl* linked = getLinkedControl();
    OX_View_Interface* vi = viewInterface();
    const OX_ModuleTableEntry* module = vi ? vi->getModuleInfo(moduleId) : nullptr;
    if (!linked || !module) return;
    const std::string linkedName = linked->getName();
    // Keeps the first five characters of the linked control's name and adds the module's short id:
    // "Wire@lfo1" and a short id of "lfo2" give "Wire@lfo2". The new name decides which source
    // value finds this socket.
    const std::string newName = linkedName.substr(0, 5) + module->shortId;
    OX_STD::print("reassigning %s", linkedName.c_str());
    OX_STD::print("to %s", newName.c_str());
    setName(newName);
    setLabelText(module->shortId);
}

// ===========================================================================
// Wire In

OX_View_WireIn::OX_View_WireIn(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_WireIn::create;
    initControl(0, 3, kInPorts, 0, nullptr, 4, kInColours, 1, kWiresGraphics, false);
    // Gives an unpatched socket a start colour without moving colourCounter, which is left to
    // gestures and to the reload of the preferences.
    colourIndex = OX_Wires::nextSeedColour(this);
    if (OX_Colour* c = OX_Wires::findCordColour(viewMan, colourIndex)) setCordSlot(c);
}

OX_View_WireIn::~OX_View_WireIn() {
    // The sequence and colour texts are expected to be both present or both absent. A difference
    // is only printed; nothing is repaired here.
    if (!sequenceText.empty() && colourMapText.empty())
        OX_STD::print("ALERT! Wire missmatch! 2 - %s", getName());
    else if (sequenceText.empty() && !colourMapText.empty())
        OX_STD::print("ALERT! Wire missmatch! 1 - %s", getName());
    // No waiting job may name this socket; the job in hand ends before the
    // worker does.
    OX_WireCache::removeJobsOf(this);
    OX_WireCache::stop();
    // lastMenuOwner and the drag pointers are plain pointers to this socket and would dangle after
    // it is gone.
    if (OX_Wires::lastMenuOwner == this) OX_Wires::lastMenuOwner = nullptr;
    OX_Wires::forgetSocket(this);
    // As with the output, only the socket that owns the running gesture may reset the shared
    // flags.
    if (plugGesture) {
        OX_Wires::gestureActive = false;
        OX_Wires::cloneGesture = false;
        OX_Wires::unconnectedPlugGesture = false;
    }
    if (viewMan && !viewMan->isTearingDownTree()) viewMan->removeOverlay(this);
}

OX_ViewControl* OX_View_WireIn::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_WireIn(owner, rect);
}

// The four rows point into the lighting shared by all cords, so a change made through one socket
// applies to every cord. propertyChanged then renews the pictures.
int32_t OX_View_WireIn::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using OX_PropertyRows::floatRow;
    OX_WireLighting& l = OX_Wires::lighting;
    out[0] = floatRow("AmbientLightOffset", &l.ambientLightOffset, 0, 1, 0.05f, 0.01f);
    out[1] = floatRow("Roundness", &l.roundness, 0, 1, 0.35f, 0.01f);
    out[2] = floatRow("LightNShadow", &l.lightNShadow, 0, 1, 0.35f, 0.01f);
    out[3] = floatRow("HighLight", &l.highLight, 0, 1, 0.18f, 0.01f);
    return 4;
}

void OX_View_WireIn::propertyChanged(const char* name) {
    OX_ViewControl::propertyChanged(name);
    OX_PropertyDescriptor rows[kMaxDescriptors];
    const int32_t count = getPropertyDescriptors(rows);
    const auto named = [name](const OX_PropertyDescriptor& row) { return std::strcmp(row.name, name) == 0; };
    // Null is tested first because the comparison needs a valid string. Names outside the lighting
    // rows need no new pictures.
    if (!name || std::none_of(rows, rows + count, named)) return;
    // The boss holds the list of cords. A socket without a boss looks at its own list, which
    // covers the case where it is the boss itself. Cleared entries have a null socket and are
    // skipped.
    for (const RegistryEntry& e : (boss ? boss : this)->registry) {
        if (!e.socket || !e.socket->naturalRegistered()) continue;
        e.socket->requestCordImage();
        e.socket->invalidateCord();
    }
}

void OX_View_WireIn::getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) {
    out.push_back(&kWeightPreference);
    out.push_back(&kTransparencyPreference);
}

// Null unless port 0 is bound to an integer parameter. mouseDown, doubleClick and
// takesOverlayPress use this to ignore a socket that cannot hold a cord.
const OX_parameter* OX_View_WireIn::wireParameter() {
    const OX_parameter* p = getParamInfo(0);
    return p && p->baseKind() == ParamInfo::kInteger ? p : nullptr;
}

OX_ViewControl* OX_View_WireIn::hitControl(const vec2& point) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    return root ? root->getControlInPoint(&point, false, nullptr) : nullptr;
}

OX_ViewControl* OX_View_WireIn::findNamed(const std::string& wanted) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    return root ? dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(root, wanted.c_str())) : nullptr;
}

namespace {

// The first socket standing for `name` in the tree from `start` on (each
// control before its children, its children before its next sibling). The
// walk ends at the socket: cords look their sources up while a patch loads,
// and the whole editor's tree is thousands of controls.
OX_View_WireOut* firstSocketStandingFor(OX_ViewControl* start, const char* name) {
    for (OX_ViewControl* c = start; c; c = c->getNextControl()) {
        if (auto* out = dynamic_cast<OX_View_WireOut*>(c); out && out->standsFor(name)) return out;
        // Siblings are handled by the loop and children by recursion, so the call depth follows
        // the nesting of the controls and not their number.
        if (OX_ViewControl* child = c->getFirstChildControl())
            if (OX_View_WireOut* found = firstSocketStandingFor(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

OX_View_WireOut* OX_View_WireIn::findSource(int32_t value) {
    // Names are stored from the minimum on: index by the value's offset.
    const int64_t i = static_cast<int64_t>(value) - paramMinimum;
    // With a minimum of 1, value 3 reads sourceNames[2]. Values outside the list have no source;
    // the 64-bit subtraction keeps an extreme value from overflowing before this test.
    if (i < 0 || i >= static_cast<int64_t>(sourceNames.size())) return nullptr;
    const char* wanted = sourceNames[static_cast<size_t>(i)].data();
    // The exact name is tried first. The search through other names comes second, so a socket that
    // owns the name wins over one that merely lists it.
    if (auto* out = dynamic_cast<OX_View_WireOut*>(findNamed(std::string("Wire@") + wanted))) return out;
    // Else the socket that names the value among its other names.
    return viewMan ? firstSocketStandingFor(viewMan->getRootControl(), wanted) : nullptr;
}

// The cord is drawn as an overlay, so this switches whether it is shown above the panel. Removal
// is requested only if the socket is in the overlay list.
void OX_View_WireIn::setTopLayer(bool add) {
    if (!viewMan) return;
    if (add)
        viewMan->addOverlay(this, true, false);
    else if (viewMan->findOverlay(this) >= 0)
        viewMan->addOverlay(this, false, false);
}

// Callers here test this before requestCordImage: a picture is wanted only with the natural weight
// and for a cord that has its place in the registry.
bool OX_View_WireIn::naturalRegistered() const { return OX_Wires::wireWeight == OX_Wires::kNatural && registered; }

void OX_View_WireIn::applyColourIndex(int32_t index) {
    colourIndex = index;
    // Unlike takeColourIndex of the output, a colour missing from the palette clears the slot.
    setCordSlot(OX_Wires::findCordColour(viewMan, index));
}

void OX_View_WireIn::setWireColour(OX_Colour* colour) { setCordSlot(colour); }

// Derives a steady colour from the cord's place in the boss's registry, so place 8 gives 8 % 6 =
// 2. Without a boss or a place the current index stays.
int32_t OX_View_WireIn::fallbackColour() const {
    if (boss)
        for (size_t i = 0; i < boss->registry.size(); ++i)
            if (boss->registry[i].socket == this) return static_cast<int32_t>(i % 6);
    return colourIndex;
}

void OX_View_WireIn::showColour(int32_t index) {
    // The slot is checked as well as the index, because the index can be set while the slot is
    // still empty.
    if (index == colourIndex && getColour(kWireSlot)) return;
    applyColourIndex(index);
    if (naturalRegistered()) requestCordImage();
    invalidateCord();
}

void OX_View_WireIn::setCordSlot(OX_Colour* colour) {
    if (colours[kWireSlot] == colour) return;
    colours[kWireSlot] = colour;
    redraw();
}

void OX_View_WireIn::writeControl(FILE* file) {
    OX_Colour* cord = colours[kWireSlot];
    // The same swap as in the output's writeControl: the script's own colour is written, then the
    // running one comes back.
    colours[kWireSlot] = scriptCordColour.empty() || !viewMan ? nullptr : viewMan->findColour(scriptCordColour.c_str());
    OX_ViewControl::writeControl(file);
    colours[kWireSlot] = cord;
}

void OX_View_WireIn::pickWireColour() {
    ++OX_Wires::colourCounter;
    int32_t c = OX_Wires::colourCounter % 6;
    // A cord that is not registered yet but has an entry in the colour map keeps the stored
    // colour. The counter has moved on all the same.
    if (!registered && colourMap && colourMap->contains(cordId)) c = std::atoi(colourMap->get(cordId).c_str()) % 6;
    colourIndex = c;
    OX_Colour* colour = OX_Wires::findCordColour(viewMan, c);
    // With a source the colour goes through "WireColor", which also hands it to the boss for
    // storing. Without one, only the loose cord in hand is coloured and nothing is stored.
    if (source) {
        source->setWireColour(colour);
        setProperty("WireColor", 0, decimal(colourIndex).c_str());
    } else {
        setCordSlot(colour);
    }
}

namespace {
// Whether the undo group holds a record of the parameter.
bool groupRecords(OX_UndoObject* record, int32_t parameterId) {
    // Goes through the records side by side and into the children of each, stopping at the first
    // match.
    for (; record; record = record->nextRecord()) {
        auto* p = dynamic_cast<OX_ViewControl_ParameterUndo*>(record);
        if (p && p->getParameterId() == parameterId) return true;
        if (groupRecords(record->firstChildRecord(), parameterId)) return true;
    }
    return false;
}
}  // namespace

// Call this before the value is changed, as the callers do, so that the step holds the state to
// return to.
void OX_View_WireIn::pushCordUndo() {
    pushParameterUndo(0);
    // The layout texts join the same step once: undoing it brings back the
    // stacking and the colour of every cord it touched.
    OX_UndoObject* group = viewMan ? viewMan->getPendingUndo() : nullptr;
    if (!boss || !group) return;
    // Ports 1 and 2 of the boss hold the layout texts. A gesture that moves several cords comes
    // through here once for each cord, and the check keeps the texts from being recorded again in
    // the same group.
    for (int32_t port : {1, 2}) {
        const OX_parameter* p = boss->getParamInfo(port);
        if (p && !groupRecords(group, p->ParamID)) boss->pushParameterUndo(port);
    }
}

std::string OX_View_WireIn::panelSourceName(int32_t value) {
    // Prefers the name of the socket on the panel. If no socket stands for the value, the name
    // from the parameter's list is used, and a value outside the list gives an empty text.
    if (OX_View_WireOut* out = findSource(value)) return OX_Wires::socketName(out);
    const int64_t i = static_cast<int64_t>(value) - paramMinimum;
    if (i < 0 || i >= static_cast<int64_t>(sourceNames.size())) return {};
    return sourceNames[static_cast<size_t>(i)].data();
}

std::string OX_View_WireIn::keepsCordText() {
    return OX_Wires::socketName(this) + " always takes a source: move its cord to another output";
}

// Returns true only if a cord was actually taken off. False means either that the input must keep
// its source, in which case the cord is shown again with a message, or that it was already
// unpatched.
bool OX_View_WireIn::disconnect(bool withUndo) {
    if (!isRemovable()) {
        // The cord stays where it is.
        if (source) {
            setTopLayer(true);
            updateCordPath(true);
            invalidateCord();
        }
        if (viewMan) viewMan->showReadoutMessage(this, keepsCordText());
        return false;
    }
    // Adding 0.5 before the cut rounds to the nearest whole value, so 2.999 counts as 3. Leaving
    // here also avoids an undo step that would change nothing.
    if (static_cast<int32_t>(getValue(0) + 0.5f) == unpatchedValue) return false;
    if (withUndo) pushCordUndo();
    // The pointers are cleared before the value is written, but after the undo record has been
    // made. The null colour further down tells the boss to drop the stored colour.
    source = nullptr;
    stackedOn = nullptr;
    setCordValue(static_cast<float>(unpatchedValue));
    setProperty("WireColor", 0, nullptr);
    return true;
}

void OX_View_WireIn::setCordValue(float value) {
    const OX_parameter* p = getParamInfo(0);
    OX_View_Interface* vi = viewInterface();
    // Only automatable parameters are bracketed by a gesture. Both calls use the same test, so a
    // gesture that was opened is also closed.
    const bool gesture = p && vi && (p->flags & ParamInfo::kFlagAutomatable);
    if (gesture) vi->setParameterGesture(p->ParamID, true);
    ParameterValueSet(0, &value);
    if (gesture) vi->setParameterGesture(p->ParamID, false);
}

int32_t OX_View_WireIn::sourceIndexOf(OX_View_WireOut* out) const {
    if (!out) return -1;
    // The first matching name wins. An output that stands for several of the names is therefore
    // reported by the lowest index.
    for (size_t j = 0; j < sourceNames.size(); ++j)
        if (out->standsFor(sourceNames[j].data())) return static_cast<int32_t>(j);
    return -1;
}

std::string OX_View_WireIn::sourceText() {
    // If no socket was found, the text falls back on the value's name in the list, so a cord to an
    // output that is not on the panel can still be described.
    if (source) return "from " + OX_Wires::socketName(source);
    const int64_t i = static_cast<int64_t>(valueIndex) - paramMinimum;
    if (i < 0 || i >= static_cast<int64_t>(sourceNames.size())) return "not patched";
    const char* name = sourceNames[static_cast<size_t>(i)].data();
    return std::strcmp(name, "none") == 0 ? "not patched" : std::string("from ") + name;
}

bool OX_View_WireIn::wantsMouseMoved() {
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (!info) return false;
    nameStatus(info, getParamInfo(0));
    // The caption set up by nameStatus is kept; only a socket without a caption gets its panel
    // name as label.
    if (getCaption().empty()) info->setLabelString(OX_Wires::socketName(this));
    info->setValueTextString(sourceText());
    viewMan->setStatusInfoState(0, 1);
    return false;
}

// ---------------------------------------------------------------------------
// Binding and values

void OX_View_WireIn::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (port == 0) {
        // Everything taken from the previous parameter is dropped first, also when the new one is
        // null. Clearing sourceLookedUp makes the next value look up its output again, even if the
        // number is the same.
        sourceNames.clear();
        sourceLookedUp = false;
        valueLabels = nullptr;
        unpatchedValue = 0;
        hasUnpatchedValue = true;
        if (parameter && parameter->baseKind() == ParamInfo::kInteger) {
            paramMinimum = static_cast<int32_t>(parameter->minValue);
            paramMaximum = static_cast<int32_t>(parameter->maxValue);
            paramDefault = static_cast<int32_t>(parameter->defaultValue);
            if (paramMaximum >= 11 && (parameter->flags & ParamInfo::kFlagModSource) && viewMan)
                valueLabels = viewMan->findValueLabelList("ModulationMenu");
            if (OX_View_Interface* vi = viewInterface()) {
                for (const auto& n : OX_ValueToString::buildValueNameList(vi, *parameter, 0)) {
                    sourceNames.emplace_back();
                    // Names are copied as 32 bytes and the last one is set to zero, so at most 31
                    // characters count.
                    std::memcpy(sourceNames.back().data(), n.data(), 32);
                    sourceNames.back()[31] = '\0';
                }
            }
            // The value without a cord is the one named "none"; a list
            // without it has none.
            if (!sourceNames.empty()) {
                // Example: with a minimum of 1 and the names "lfo1", "env1", "none", the unpatched
                // value becomes 1 + 2 = 3. If "none" is missing, hasUnpatchedValue stays false.
                hasUnpatchedValue = false;
                for (size_t j = 0; j < sourceNames.size() && !hasUnpatchedValue; ++j)
                    if (std::strcmp(sourceNames[j].data(), "none") == 0) {
                        unpatchedValue = paramMinimum + static_cast<int32_t>(j);
                        hasUnpatchedValue = true;
                    }
            }
        }
    } else if (port == 1 && parameter) {
        bindSequenceText(parameter);
    } else if (port == 2 && parameter) {
        bindColourMap(parameter);
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

// Turns a received value into a cord: it rounds the value, finds the output, rebuilds the path,
// and then sets colour and overlay. Ports 1 and 2 carry texts and go to their own handlers.
void OX_View_WireIn::setParameterValue(int32_t port, const void* value) {
    OX_ViewControl::setParameterValue(port, value);
    if (port == 1) return receiveSequenceText(static_cast<const char*>(value));
    if (port == 2) return receiveColourMapText(static_cast<const char*>(value));
    if (port != 0 || !value) return;
    const float x = *static_cast<const float*>(value);
    const int32_t indexBefore = valueIndex;
    OX_View_WireOut* const sourceBefore = source;
    // Rounds to the nearest whole value, so 2.7 and 3.0 both give 3.
    valueIndex = static_cast<int32_t>(x + 0.5f);
    // The same value again keeps the output found for it (a socket going
    // away clears the pointer): a source that only stands among another
    // socket's names is looked for through the whole tree, and every
    // refresh of the controls sends each socket its value again.
    const bool sameSource = sourceLookedUp && valueReceived && valueIndex == indexBefore && source;
    if (!sourceNames.empty() && !sameSource) {
        // The value named "none" is no cord (a disconnect writes it).
        source = isCordValue(valueIndex) ? findSource(valueIndex) : nullptr;
        sourceLookedUp = true;
        // The value names a source, but no socket stands for it at present. retrySource tries
        // again when the preferences are reloaded.
        sourcePending = !source && isCordValue(valueIndex);
    }
    // Every refresh of the controls (a preset load, the host's state) sends
    // each socket its value again: a cord that stays where it was keeps its
    // path, its place among the cords and its picture, so nothing of it is
    // painted again.
    const bool moved = !valueReceived || valueIndex != indexBefore || source != sourceBefore;
    valueReceived = true;
    if (moved) {
        // Repaints the area of the old path before updateCordPath replaces it; the call at the end
        // repaints the new one. Dropping either would leave part of a cord on the screen or
        // missing from it.
        invalidateCord();
        // The path first: the worker draws the picture along it.
        updateCordPath(true);
        if (naturalRegistered()) requestCordImage();
        // The new cord changes the order the boss keeps, so the order is marked as due and not
        // worked out here.
        if (boss) boss->orderPending = true;
    }
    if (isCordValue(valueIndex) && source) {
        OX_Colour* c = OX_Wires::findCordColour(viewMan, colourIndex % 6);
        setCordSlot(c);
        if (moved || !viewMan || viewMan->findOverlay(this) < 0) setTopLayer(true);
        // Only a cord that hangs directly on the output colours it. A stacked cord leaves the
        // output to the cord below.
        if (!stackedOn) source->setWireColour(c);
    } else {
        setTopLayer(false);
        stackedOn = nullptr;
    }
    if (moved) invalidateCord();
}

// ---------------------------------------------------------------------------
// Properties

void OX_View_WireIn::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_ViewControl::setProperty(propertyName, id, value);
    if (!propertyName) return;
    if (value && id == kWireSlot && std::strcmp(propertyName, "colours") == 0) {
        scriptCordColour = std::strcmp(value, "none") == 0 ? "" : value;
        return;
    }
    if (std::strcmp(propertyName, "WireUp!") == 0) {
        if (sourceNames.empty() || !value) return;
        // Drops the five characters of "Wire@": "Wire@lfo1" is compared as "lfo1". A shorter value
        // can match only through the other names of the socket.
        const char* wanted = std::strlen(value) >= 5 ? value + 5 : "";
        // The named socket may stand for a value under another name.
        auto* named = dynamic_cast<OX_View_WireOut*>(findNamed(value));
        for (size_t j = 0; j < sourceNames.size(); ++j) {
            if (std::strcmp(sourceNames[j].data(), wanted) != 0 && !(named && named->standsFor(sourceNames[j].data())))
                continue;
            const float v = static_cast<float>(paramMinimum + static_cast<int32_t>(j));
            // The socket's value already names it: nothing to change or undo.
            if (v == static_cast<float>(static_cast<int32_t>(getValue(0) + 0.5f)) && source) break;
            pushCordUndo();
            setCordValue(v);
            break;
        }
        // Runs even if no name matched or the value was already right, since the stacking may have
        // changed without the value.
        if (boss) boss->writeWireSequence(this);
        return;
    }
    if (std::strcmp(propertyName, "WireColor") == 0) {
        if (!value) {
            // Null means that the cord is gone; the boss then takes its colour out of the stored
            // ones.
            if (boss)
                boss->notifyBossAboutWireColourRemoval(this);
            else
                OX_STD::print("ALERT! %s inValue is NULL for %s", getName(), "WireColor");
            return;
        }
        applyColourIndex(std::atoi(value) % 6);
        if (naturalRegistered()) requestCordImage();
        invalidateCord();
        if (boss) {
            // Before registration the colour is only shown, not stored with the boss.
            if (registered) boss->storeChainColour(this);
        } else {
            findBoss();
        }
    }
}

// ---------------------------------------------------------------------------
// Messages

void OX_View_WireIn::readPreferences(bool requestOnTransparency) {
    if (!viewMan) return;
    const int32_t weight = optionIndex(OX_Wires::kWeightNames, viewMan->getPreferenceValue("Wire In", "WireWeight", 0));
    // An unreadable or unknown preference leaves the shared setting as it is.
    if (weight >= 0) OX_Wires::wireWeight = weight;
    const int32_t transparency =
        optionIndex(OX_Wires::kTransparencyNames, viewMan->getPreferenceValue("Wire In", "WireTransparency", 0));
    if (transparency >= 0) OX_Wires::wireTransparency = transparency;
    // A change of look requests the picture only if the transparency could be read. A reload of
    // the preferences passes false and requests it in either case.
    if (naturalRegistered() && (!requestOnTransparency || transparency >= 0)) requestCordImage();
}

// Completes a value that arrived before its output could be found. It sets the pointer directly
// and does not write the value again, so no undo step arises.
void OX_View_WireIn::retrySource() {
    if (!sourcePending) return;
    if (OX_View_WireOut* found = findSource(valueIndex)) {
        source = found;
        sourcePending = false;
        updateCordPath(true);
        invalidateCord();
        setTopLayer(isCordValue(valueIndex));
        return;
    }
    const int64_t i = static_cast<int64_t>(valueIndex) - paramMinimum;
    const char* wanted =
        i >= 0 && i < static_cast<int64_t>(sourceNames.size()) ? sourceNames[static_cast<size_t>(i)].data() : "";
    OX_STD::print("oopsie, still no Wiresource: %s - Wire@%s", getName(), wanted);
}

// Clears whatever still points at a deleted control. receive calls this for every deletion
// message, so most calls find nothing to do.
void OX_View_WireIn::forgetControl(OX_ViewControl* gone) {
    if (!gone) return;
    if (source == gone) {
        source = nullptr;
        setTopLayer(false);
    }
    if (stackedOn == gone) stackedOn = nullptr;
    if (boss == gone) boss = nullptr;
    // The entry is emptied but not erased: fallbackColour derives colours from positions, and
    // erasing would shift the cords behind it.
    for (RegistryEntry& e : registry)
        if (e.socket == gone) e = RegistryEntry{};
    if (OX_Wires::lastMenuOwner == gone) OX_Wires::lastMenuOwner = nullptr;
}

// The base class handles the message first and its result is what gets returned; the cases below
// answer through data or by changing this socket.
intptr_t OX_View_WireIn::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    const intptr_t result = OX_ViewControl::receive(sender, message, argument, data);
    switch (message) {
        case kMsgControlDeleted: forgetControl(dynamic_cast<OX_ViewControl*>(sender)); break;
        case kMsgPreferencesReloaded: {
            // Only a socket with the sequence text bound builds the registry, and it does so
            // before the colours below are chosen, as fallbackColour reads it.
            if (getPort(1) && getPort(1)->parameter) buildRegistry();
            if (colourMap && colourMap->contains(cordId)) {
                setProperty("WireColor", 0, colourMap->get(cordId).c_str());
            } else {
                ++OX_Wires::colourCounter;
                colourIndex = fallbackColour();
                if (OX_Colour* c = OX_Wires::findCordColour(viewMan, colourIndex)) setCordSlot(c);
            }
            readPreferences(false);
            if (naturalRegistered()) {
                requestCordImage();
                invalidateCord();
            }
            retrySource();
            reSequenceWires();
            break;
        }
        case OX_Wires::kMsgCount:
            // Counts this cord for its own output, or regardless of the source if the argument
            // asks for all.
            if (data && (argument == OX_Wires::kCountAll || (sender && sender == source))) ++*static_cast<int32_t*>(data);
            break;
        case OX_Wires::kMsgClaimBoss: {
            auto** field = static_cast<OX_View_WireIn**>(data);
            // Sockets with a layout text bound may be boss. The first to answer fills the field,
            // and a later one only prints a message.
            const bool bound = (getPort(1) && getPort(1)->parameter) || (getPort(2) && getPort(2)->parameter);
            if (!field || !bound) break;
            if (*field)
                OX_STD::print("ALERT: Multiple Wirebosses!");
            else
                *field = this;
            break;
        }
        case OX_Wires::kMsgRegister:
            registerWith(dynamic_cast<OX_View_WireIn*>(sender), argument, static_cast<RegistryEntry*>(data));
            break;
        case OX_Wires::kMsgMoveAll:
            if (sender && sender == source) {
                if (data) {
                    setProperty("WireUp!", 0, static_cast<const char*>(data));
                    // Tested again because setting the property can change the source. The new
                    // output then takes over the colour of the cord it was given.
                    if (source) source->setWireColour(getColour(kWireSlot));
                } else {
                    disconnect(true);
                }
            }
            break;
        case OX_Wires::kMsgRestack: restack(dynamic_cast<OX_View_WireIn*>(sender), static_cast<OX_View_WireIn*>(data)); break;
        case OX_Wires::kMsgLookChanged:
            readPreferences(true);
            invalidateCord();
            break;
        case OX_Wires::kMsgViewDetach: OX_WireCache::stop(); break;
        default: break;
    }
    return result;
}

// Repairs stacked cords when the plug of one input is moved. from is the input the cord left and
// to the one it went to, or null if it was dropped. A receiver acts if it hung on from or if it is
// to itself.
void OX_View_WireIn::restack(OX_View_WireIn* from, OX_View_WireIn* to) {
    if (!from) return;
    if (from == stackedOn) {
        // Cords that hung on from follow it to the new input, unless that would make a circle of
        // inputs hanging on each other.
        if (to && to != this && !stackingClosesCycle(this, to)) {
            OX_STD::print("from %s", from->getName());
            OX_STD::print("to %s", to->getName());
            stackedOn = to;
            if (to->valueIndex != valueIndex)
                OX_STD::print("Proxy error!?! %s %d <-> %s %d", getName(), valueIndex, to->getName(), to->valueIndex);
            source = to->source;
            if (source) {
                setProperty("WireUp!", 0, source->getName());
                return;
            }
        }
        // An input that keeps its cord hangs it on the source itself.
        if (!disconnect(true) && stackedOn == from) {
            stackedOn = nullptr;
            updateCordPath(true);
            invalidateCord();
        }
        return;
    }
    // The new input takes over the place of the old one: if A hung on B and its plug moves to C,
    // then C now hangs on B. This reads from->stackedOn, so the message must be sent before from
    // is disconnected.
    if (this == to) {
        OX_View_WireIn* below = from->stackedOn;
        stackedOn = below && below != this && !stackingClosesCycle(this, below) ? below : nullptr;
        if (stackedOn && stackedOn->valueIndex != valueIndex)
            OX_STD::print("Proxy error? %s %d <-> %s %d", getName(), valueIndex, stackedOn->getName(),
                          stackedOn->valueIndex);
        updateCordPath(true);
        invalidateCord();
    }
}

// ---------------------------------------------------------------------------
// Mouse

void OX_View_WireIn::openSocketMenu(const vec2& point) {
    if (!viewMan) return;
    viewMan->beginMenu(this, point, 0);
    // The commands for the cord appear only when there is one. The source list and the look
    // settings follow in either case.
    if (source) {
        // An input that always takes a source offers no "disconnect": the
        // menu says why in its place.
        if (isRemovable())
            viewMan->addMenuItem(0, (kMenuDisconnect << 16) + kKindCommand, "disconnect", nullptr, kWiresItemEnabled,
                                 nullptr);
        else
            viewMan->addMenuItem(0, 0, "always takes a source", nullptr, kItemDisabled, nullptr);
        viewMan->addMenuItem(0, (kMenuNextColour << 16) + kKindCommand, "next colour", nullptr, kWiresItemEnabled, nullptr);
        viewMan->addMenuItem(0, 0, "-", nullptr, kWiresItemSeparator, nullptr);
    }
    buildSourceMenu();
    viewMan->addMenuItem(0, 0, "-", nullptr, kWiresItemSeparator, nullptr);
    // Row i sends command 50 + i, so "line" at i = 2 arrives as 52 and becomes weight 2 again. The
    // check mark follows the same numbering.
    for (int32_t i = 0; i < 5; ++i)
        viewMan->addMenuItem(0, ((50 + i) << 16) + kKindCommand, OX_Wires::kWeightNames[i], nullptr,
                             kWiresItemEnabled | (OX_Wires::wireWeight == i ? kWiresItemChecked : 0), nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, kWiresItemSeparator, nullptr);
    for (int32_t i = 0; i < 4; ++i)
        viewMan->addMenuItem(0, ((60 + i) << 16) + kKindCommand, OX_Wires::kTransparencyNames[i], nullptr,
                             kWiresItemEnabled | (OX_Wires::wireTransparency == i ? kWiresItemChecked : 0), nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, kWiresItemSeparator, nullptr);
    fillMenuInfo(0);
    viewMan->popupItemMenu();
}

// Lets a control press on the cord itself, and not just on the socket, reach this input. It
// measures the distance from the point to each piece of the cord's path.
bool OX_View_WireIn::takesOverlayPress(const vec2* point, uint32_t modifiers) {
    if (!point || !(modifiers & kWiresControl) || !source || !wireParameter() || cordPointCount < 2 || !isShown(true))
        return false;
    // A socket under the point has a menu of its own.
    OX_ViewControl* below = hitControl(*point);
    if (dynamic_cast<OX_View_WireIn*>(below) || dynamic_cast<OX_View_WireOut*>(below)) return false;
    // Half the drawn width plus 2, but at least 4, so thin cords can still be hit: a width of 10
    // gives 7, a width of 2 would give 3 and becomes 4.
    const float reach = std::max(4.0f, OX_Wires::weightWidth(OX_Wires::wireWeight) / 2 + 2);
    for (int32_t i = 0; i + 1 < cordPointCount; ++i) {
        const vec2 a = cordPoints[i], b = cordPoints[i + 1];
        const float dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
        // t is the nearest place along the piece, held between 0 and 1; a piece of zero length
        // uses its start. For a piece from 0, 0 to 10, 0 and the point 13, 3, t = 1.3 becomes 1
        // and the squared distance is 9 + 9 = 18, which misses a reach of 4 (16).
        float t = length > 0 ? ((point->x - a.x) * dx + (point->y - a.y) * dy) / length : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        const float ex = a.x + t * dx - point->x, ey = a.y + t * dy - point->y;
        if (ex * ex + ey * ey <= reach * reach) return true;
    }
    return false;
}

// Control opens the menu, shift on a patched input clones the cord, a plain press on a patched
// input picks up its plug, and on an empty input it draws a new cord. False means that no drag
// follows.
bool OX_View_WireIn::mouseDown(const vec2* point, uint32_t modifiers) {
    OX_Wires::unconnectedPlugGesture = false;
    plugDragging = false;
    if (!point || !wireParameter()) return false;
    if (modifiers & kWiresControl) {
        openSocketMenu(*point);
        return false;
    }
    // Set only after the early returns, because no mouseUp would follow them to clear the shared
    // flags again.
    OX_Wires::gestureActive = true;
    plugGesture = true;
    OX_Wires::cloneGesture = false;
    vec2 fixed{};
    if (source && (modifiers & kWiresShift)) {
        OX_STD::print("cloning Wire form source");
        OX_Wires::cloneGesture = true;
        pickWireColour();
        // From here the output runs the gesture; mouseDrag and mouseUp of this input pass their
        // points on to it.
        if (source) source->mouseDown(point, modifiers);
        return true;
    }
    if (source) {
        source->setWireColour(getColour(kWireSlot));
        // The release is handed to the source: it must drop the cord's colour.
        source->takeColourIndex(colourIndex);
        // The far end stays where the cord was drawn from: the input it hangs on if it is stacked,
        // else the output.
        fixed = stackedOn ? stackedOn->centre() : source->centre();
        plugDragging = true;
        OX_Wires::beginDrag(viewMan, source, nullptr);
    } else {
        // With no source, this socket is the fixed end and the loose end looks for an output, or
        // for a patched input to share its source.
        OX_Wires::unconnectedPlugGesture = true;
        stackedOn = nullptr;
        pickWireColour();
        fixed = centre();
        setTopLayer(true);
        OX_Wires::beginDrag(viewMan, nullptr, this);
    }
    cordStart = fixed;
    cordEnd = *point;
    return true;
}

void OX_View_WireIn::mouseDrag(const vec2* point) {
    if (!point) return;
    if (OX_Wires::cloneGesture) {
        if (source) source->mouseDrag(point);
        return;
    }
    if (viewMan) {
        // Repaints the cord's present box before cordEnd moves on.
        const OX_Rect box = cordBox();
        viewMan->invalidateRect(&box);
    }
    cordEnd = OX_Wires::trackDrag(viewMan, *point);
    updateCordPath(true);
}

// Ends the gesture in one of three ways: a cord that had a source is moved, copied, refused or
// removed; a cord from an empty input is connected or dropped; and a cord whose source went away
// during the drag is disconnected.
void OX_View_WireIn::mouseUp(const vec2* point) {
    plugDragging = false;
    plugGesture = false;
    // Without a release point the last drawn end is used, which may be the centre of the socket
    // the cord had snapped to.
    const vec2 at = point ? *point : cordEnd;
    if (source) {
        OX_ViewControl* hit = hitControl(at);
        auto* hitIn = dynamic_cast<OX_View_WireIn*>(hit);
        if (hitIn && hitIn != this && hitIn->source == source) {
            OX_STD::print("circular, eh?");
            // An input with the same source already has this connection, so the release counts as
            // one on empty space and the cord is taken off below.
            hit = nullptr;
            hitIn = nullptr;
        } else if (hitIn && hitIn != this && !OX_Wires::accepts(hitIn, source)) {
            // Refused: the cord stays where it was, and the readout says why.
            if (viewMan) viewMan->showReadoutMessage(hitIn, OX_Wires::refusal(hitIn, source));
            // This way returns early and does not pass through the source's mouseUp, so the drag
            // and all the shared flags are cleared here.
            OX_Wires::endDrag(viewMan);
            invalidateCord();
            updateCordPath(true);
            invalidateCord();
            OX_Wires::cloneGesture = false;
            OX_Wires::unconnectedPlugGesture = false;
            OX_Wires::gestureActive = false;
            return;
        } else {
            source->mouseUp(&at);
            // The source's mouseUp has connected the other input and cleared the flag, but the
            // changes to this input still follow, so the gesture is marked active again until the
            // end.
            OX_Wires::gestureActive = true;
            // A clone is complete once the source has handled the release. The original cord stays
            // on this input, so nothing may be disconnected.
            if (OX_Wires::cloneGesture) {
                OX_Wires::cloneGesture = false;
                OX_Wires::gestureActive = false;
                return;
            }
        }
        if (insideWireRect(bounds, at)) {
            // A click shows the cord where it was and changes nothing.
            invalidateCord();
            updateCordPath(true);
            invalidateCord();
        } else if (!isRemovable()) {
            // Moved to another input, the cord is copied there; dragged off,
            // it goes back: this input keeps it either way.
            disconnect(true);
        } else {
            if (hitIn && hitIn != this) {
                // Sent before disconnect, which clears stackedOn: the new input reads it to take
                // over this cord's place, and the cords hanging here move along.
                send(kControlMask, OX_Wires::kMsgRestack, 0, hitIn);
                hitIn->setProperty("WireColor", 0, decimal(colourIndex).c_str());
            } else {
                // The cord was dropped on no input, so those hanging on this one have nothing to
                // follow and are disconnected, or hung on the source itself if their input must
                // keep one.
                send(kControlMask, OX_Wires::kMsgRestack, 0, nullptr);
            }
            disconnect(true);
        }
    } else if (OX_Wires::unconnectedPlugGesture) {
        OX_Wires::endDrag(viewMan);
        OX_ViewControl* hit = hitControl(at);
        updateCordPath(true);
        if (auto* out = dynamic_cast<OX_View_WireOut*>(hit)) {
            stackedOn = nullptr;
            if (OX_Wires::accepts(this, out)) {
                setProperty("WireUp!", 0, out->getName());
                setProperty("WireColor", 0, decimal(colourIndex).c_str());
            } else if (viewMan) {
                viewMan->showReadoutMessage(out, OX_Wires::refusal(this, out));
            }
        } else if (auto* in = dynamic_cast<OX_View_WireIn*>(hit); in && in != this) {
            if (in->source && !OX_Wires::accepts(this, in->source)) {
                if (viewMan) viewMan->showReadoutMessage(in, OX_Wires::refusal(this, in->source));
                stackedOn = nullptr;
            } else if (in->source && !stackingClosesCycle(this, in)) {
                // A stacked cord takes the colour of the cord it hangs on.
                stackedOn = in;
                // The value names the other input's output, so the signal comes from there
                // directly. stackedOn only records the socket the cord is drawn to.
                setProperty("WireUp!", 0, in->source->getName());
                setProperty("WireColor", 0, decimal(in->colourIndex).c_str());
            } else {
                stackedOn = nullptr;
            }
        }
        // No connection was made, so the loose cord is removed: its area is repainted first, and
        // the point count of 0 then leaves takesOverlayPress nothing to hit.
        if (!source) {
            stackedOn = nullptr;
            setTopLayer(false);
            invalidateCord();
            if (viewMan) {
                const OX_Rect box = cordBox();
                viewMan->invalidateRect(&box);
            }
            cordPointCount = 0;
        }
    } else if (!insideWireRect(bounds, at)) {
        OX_STD::print("we dragged the cable somewhere else... disconnecting");
        disconnect(true);
    }
    OX_Wires::unconnectedPlugGesture = false;
    OX_Wires::cloneGesture = false;
    OX_Wires::endDrag(viewMan);
    // Has the boss write the sequence after the stacking is settled, whichever way the release
    // went.
    if (boss) boss->writeWireSequence(this);
    OX_Wires::gestureActive = false;
}

void OX_View_WireIn::doubleClick(const vec2*, uint32_t) {
    if (!wireParameter() || !source) return;
    invalidateCord();
    // If this input must keep its cord, disconnect puts the overlay back and shows why.
    setTopLayer(false);
    disconnect(true);
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_WireIn::buildSourceMenu() {
    // Remembered even if no rows follow, as the edit menu of an output uses the list of this
    // input.
    OX_Wires::lastMenuOwner = this;
    const OX_parameter* p = getParamInfo(0);
    if (!p || !viewMan) return;
    // Without a label list, a range of 22 values or more, such as 0 to 21, gets no rows.
    if (paramMaximum - paramMinimum >= 21 && !valueLabels) return;
    const int32_t current = static_cast<int32_t>(getValue(0) + 0.5f);
    if (!valueLabels) {
        // The sources by the panel's names of their outputs.
        for (size_t k = 0; k < sourceNames.size(); ++k) {
            const int32_t v = paramMinimum + static_cast<int32_t>(k);
            viewMan->addMenuItem(0, (static_cast<int32_t>(k) << 16) + kKindSource, panelSourceName(v).c_str(),
                                 nullptr, kWiresItemEnabled | kWiresItemCopyTitle | (v == current ? kWiresItemChecked : 0), nullptr);
        }
        return;
    }
    for (const OX_ValueLabelList::Entry& e : valueLabels->getEntries()) {
        if (e.label == "-") {
            viewMan->addMenuItem(0, 0, "-", nullptr, kWiresItemSeparator, nullptr);
            continue;
        }
        // The label "default" stands for the parameter's default, whatever value its entry holds.
        // The id again carries the offset from the minimum.
        const int32_t v = e.label == "default" ? paramDefault : e.value;
        viewMan->addMenuItem(0, ((v - paramMinimum) << 16) + kKindSource, e.label.c_str(), nullptr,
                             kWiresItemEnabled | kWiresItemCopyTitle | (v == current ? kWiresItemChecked : 0), nullptr);
    }
}

bool OX_View_WireIn::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    // Undoes the packing of the ids: (70 << 16) + 5 splits into kind 5 and argument 70.
    const int32_t kind = entry->id & 0xffff;
    const int32_t argument = entry->id >> 16;
    if (tag == kEditMenuTag) {
        if (entry->id != kEditClone) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
        if (!source) return true;
        for (int32_t k = 0; k < paramMaximum - paramMinimum && k < static_cast<int32_t>(sourceNames.size()); ++k) {
            const std::string wanted = std::string("Wire@") + sourceNames[static_cast<size_t>(k)].data();
            // A name that already has a control is passed over, so no second one is made for it.
            if (findNamed(wanted)) continue;
            OX_ViewControl* copy = source->clone(0, nullptr, 0, 0);
            if (!copy) continue;
            copy->setName(wanted);
            copy->setLabelText(sourceNames[static_cast<size_t>(k)].data());
        }
        return true;
    }
    if (kind == kKindSource) {
        const OX_parameter* p = getParamInfo(0);
        if (!p) return true;
        // Turns the offset back into a value: with a minimum of 1, argument 2 selects value 3.
        // Choosing the current value ends below without an undo step.
        const float v = static_cast<float>(argument + (p->baseKind() == ParamInfo::kInteger ? paramMinimum : 0));
        if (v == static_cast<float>(static_cast<int32_t>(getValue(0) + 0.5f))) return true;
        pushCordUndo();
        setCordValue(v);
        return true;
    }
    if (kind == kKindCommand && argument == kMenuDisconnect) {
        if (!source) return true;
        invalidateCord();
        setTopLayer(false);
        disconnect(true);
        if (boss) boss->writeWireSequence(this);
        return true;
    }
    if (kind == kKindCommand && argument == kMenuNextColour) {
        if (!source) return true;
        const int32_t before = colourIndex;
        // One step is not always enough, because the counter is shared: with colour 4 and the
        // counter at 9, the next is 10 % 6 = 4 again and only 11 gives 5. The limit of six ends
        // the loop when a stored colour keeps coming back.
        for (int32_t i = 0; i < 6 && colourIndex == before; ++i) pickWireColour();
        return true;
    }
    if (kind == kKindCommand) {
        if (argument >= 50 && argument < 55) {
            // The shared value is set first, then saved as a preference, then the other sockets
            // are told, since they read the preference back when the message arrives.
            OX_Wires::wireWeight = argument - 50;
            if (viewMan)
                viewMan->setPreference("Wire In", "WireWeight", OX_Wires::kWeightNames[OX_Wires::wireWeight], 0, 1,
                                       true);
            send(kControlMask, OX_Wires::kMsgLookChanged, argument, nullptr);
            invalidateCord();
        } else if (argument >= 60 && argument < 64) {
            OX_Wires::wireTransparency = argument - 60;
            if (viewMan)
                viewMan->setPreference("Wire In", "WireTransparency",
                                       OX_Wires::kTransparencyNames[OX_Wires::wireTransparency], 0, 1, true);
            send(kControlMask, OX_Wires::kMsgLookChanged, argument, nullptr);
            if (naturalRegistered()) requestCordImage();
            invalidateCord();
        } else {
            // Unknown commands of this kind end here, while the look commands go on to the base
            // class.
            return true;
        }
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

bool OX_View_WireIn::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    if (begin) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, kWiresItemSeparator, nullptr);
    // The clone command copies the current source, so it is offered only while there is one.
    if (source) viewMan->addMenuItem(0, kEditClone, "Create WireSource clones", nullptr, kWiresItemEnabled, nullptr);
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}
