/*
 * Lets the user drag a beam from this control, which stands for one modulation source, onto
 * another control and records the link in the modulation matrix. mouseDown starts the overlay,
 * mouseDrag looks for a control that accepts the drop, and mouseUp hands its parameter to
 * connectAMatrix, which fills a matrix slot. While the assigner is active, attachClients
 * broadcasts the source's destinations and depths, and timer repeats that when a hash of the
 * matrix changes. The source is kept by name; lookUpSourceIndex caches its index, so code that
 * changes sourceName must set sourceIndex to -1.
 */
#include "OX_View/Controls/buttons/OX_View_ModAssigner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ModMatrixSlots.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_ModAssigner::kTypeName[] = "ModAssigner";

namespace {

constexpr uint32_t kModAssignerContextClick = 2;
constexpr int32_t kItemSeparator = 0x80000;
constexpr int32_t kItemEnabled = 0x20000;
constexpr int32_t kItemChecked = 0x40000;
constexpr int32_t kItemCopyTitle = 0x100000;
// The high half is the command that handleMenuItem switches on, 1 here and 2 below. The low half,
// 5 in both, is the part it compares with the control-specific edit command.
constexpr int32_t kCommandSource = 0x10005;
constexpr int32_t kCommandDisplayText = 0x20005;
constexpr uint32_t kHashFactor = 1012051u;

const OX_String32 kModAssignerColours[] = {"ModAssignerBackground", "Text", "Text Hilite", "ModColour", "BeamHighlight"};
const OX_String32 kModAssignerGraphics[] = {"Background", "Foreground", "Highlight"};
const OX_String32 kModAssignerAlignNames[] = {"left", "center", "right", ""};

// Copies at most 31 characters and terminates.
void copyName(char (&to)[32], const char* from) {
    // strnlen stops after 31 characters, so a longer source need not be terminated within reach. A
    // null source gives an empty name.
    const size_t n = from ? strnlen(from, sizeof to - 1) : 0;
    if (n) std::memcpy(to, from, n);
    to[n] = '\0';
}

// Smallest rectangle around both. An empty rectangle still counts with its position and can
// enlarge the result.
OX_Rect unite(const OX_Rect& a, const OX_Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return OX_Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

OX_View_ModAssigner::OX_View_ModAssigner(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_ModAssigner::create;
    initControl(0, 0, nullptr, 0, nullptr, 5, kModAssignerColours, 3, kModAssignerGraphics, true);
}

OX_View_ModAssigner::~OX_View_ModAssigner() {
    // The loop runs over a copy, because a client that calls removeClient from assignerGone would
    // otherwise change the vector being walked.
    for (OX_View_ModClient* c : std::vector<OX_View_ModClient*>(clients)) c->assignerGone(this);
    // The overlay entry must not outlive the control. During teardown of the whole tree the view
    // manager is left alone.
    if (viewMan && !viewMan->isTearingDownTree()) viewMan->removeOverlay(this);
}

OX_ViewControl* OX_View_ModAssigner::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_ModAssigner(owner, rect);
}

int32_t OX_View_ModAssigner::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The base class fills the first n rows and three more follow, so the caller's array needs
    // room for them.
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    OX_PropertyDescriptor text{};
    text.type = OX_PropertyDescriptor::kString;
    std::snprintf(text.name, sizeof text.name, "%s", "Display Text");
    text.value = displayText;
    text.min = 0;
    text.max = 32;
    text.defaultValue = 32;
    text.step = 1;
    out[n++] = text;
    // 0, 1 and 2 index the names left, center and right, and draw uses the same numbers to place
    // the hover target.
    out[n++] = OX_PropertyRows::intRow("mouseOverAlign", &mouseOverAlign, kModAssignerAlignNames, 0, 2, 1, 1);
    out[n++] = OX_PropertyRows::boolRow("showMatrix", &showMatrix, true);
    return n;
}

void OX_View_ModAssigner::writeControl(FILE* file) {
    OX_FontControl::writeControl(file);
    // The source is saved by name and read back by setProperty under the same "ModSource" key.
    // Without a source no line is written.
    if (file && sourceName[0])
        std::fprintf(file, "\nPROPERTY control='%s' name='ModSource' id='0' value='%s'", getName(), sourceName);
}

void OX_View_ModAssigner::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_FontControl::setProperty(propertyName, id, value);
    if (propertyName && value && std::strcmp(propertyName, "ModSource") == 0) {
        copyName(sourceName, value);
        // Drops the cached index, so the next lookUpSourceIndex searches for the new name.
        sourceIndex = -1;
    }
}

// ---------------------------------------------------------------------------
// Clients and colours

void OX_View_ModAssigner::addClient(OX_View_ModClient* client) {
    // Clients beyond kMaxClients are ignored without notice. Duplicates are not checked for, which
    // is one reason why attachClients empties the list before it broadcasts.
    if (client && static_cast<int32_t>(clients.size()) < kMaxClients) clients.push_back(client);
}

void OX_View_ModAssigner::removeClient(OX_View_ModClient* client) { std::erase(clients, client); }

OX_Colour* OX_View_ModAssigner::getBeamColour() {
    // The control's own colour wins, then the shared named ones. The result can still be null, in
    // which case the drawing code keeps the context's current colour.
    if (OX_Colour* c = getColour(3)) return c;
    if (!viewMan) return nullptr;
    if (OX_Colour* c = viewMan->findColour("ModMatrixBeamOver")) return c;
    return viewMan->findColour("orange");
}

OX_Colour* OX_View_ModAssigner::getBeamHighlightColour() {
    if (OX_Colour* c = getColour(4)) return c;
    // With a beam colour but no highlight colour, both are the same and the thin inner line merges
    // into the beam.
    if (OX_Colour* c = getColour(3)) return c;
    if (!viewMan) return nullptr;
    if (OX_Colour* c = viewMan->findColour("ModMatrixBeamOver")) return c;
    return viewMan->findColour("white");
}

// ---------------------------------------------------------------------------
// The matrix

int32_t OX_View_ModAssigner::lookUpSourceIndex() {
    // Only an index above 0 is cached for good. A result of 0 is searched again on each call, so a
    // lookup made before the interface or the name was available can still succeed later.
    if (sourceIndex > 0) return sourceIndex;
    sourceIndex = 0;
    OX_View_Interface* vi = viewInterface();
    if (!vi || !sourceName[0]) return 0;
    const auto& names = vi->getModulatorNames();
    // An empty name ends the list. Index 0 is also what callers get when nothing matches, and draw
    // treats it as no valid source.
    for (size_t i = 0; i < names.size() && names[i][0]; ++i) {
        if (std::strncmp(names[i].data(), sourceName, names[i].size()) == 0) {
            sourceIndex = static_cast<int32_t>(i);
            break;
        }
    }
    return sourceIndex;
}

float OX_View_ModAssigner::valueOf(const OX_parameter* p) {
    OX_View_Interface* vi = viewInterface();
    // A missing parameter reads as 0, which the destination tests below (d <= 0) take as not
    // assigned.
    return p && vi ? vi->getParameterValue(p->ParamID, false) : 0.0f;
}

void OX_View_ModAssigner::setValue(const OX_parameter* p, float value) {
    if (OX_View_Interface* vi = viewInterface(); p && vi) vi->view_setParameter(p->ParamID, &value);
}

void OX_View_ModAssigner::collectSlots() {
    // Rebuilds the list from the module table, taking modules whose short id starts with "MM". A
    // module without a "Source" parameter is left out; the other pointers may be null.
    slots.clear();
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    for (int32_t m = 0; m < vi->getNumModules(); ++m) {
        const OX_ModuleTableEntry* e = vi->getModuleInfo(m);
        if (!e || std::strncmp(e->shortId, "MM", 2) != 0) continue;
        Slot s;
        s.module = e->shortId;
        s.source = vi->findParameter(e->shortId, "Source");
        if (!s.source) continue;
        s.via = vi->findParameter(e->shortId, "Via");
        s.dest[0] = vi->findParameter(e->shortId, "Dest1");
        s.dest[1] = vi->findParameter(e->shortId, "Dest2");
        s.depth[0] = vi->findParameter(e->shortId, "Depth1");
        s.depth[1] = vi->findParameter(e->shortId, "Depth2");
        slots.push_back(s);
    }
}

// The argument -1 with no data means detach. Other assigners react to it in receive by going
// inactive, whereas this one ignores its own message.
void OX_View_ModAssigner::broadcastDetach() { send(kControlMask, OX_View_ModClient::kMsgModAttach, -1, nullptr); }

void OX_View_ModAssigner::attachClients() {
    // Old attachments are dropped before the new ones are sent, so that a destination removed from
    // the matrix does not stay attached.
    clients.clear();
    broadcastDetach();
    active = true;
    collectSlots();
    for (const Slot& s : slots) {
        // Destination values are parameter ids. A slot with this source, Dest1 = 120 and Dest2 =
        // -1 leads to one message, with argument 120 and the Depth1 parameter as data.
        const int32_t d1 = static_cast<int32_t>(valueOf(s.dest[0]));
        const int32_t d2 = static_cast<int32_t>(valueOf(s.dest[1]));
        if (d1 <= 0 && d2 <= 0) continue;
        if (static_cast<int32_t>(valueOf(s.source)) != lookUpSourceIndex()) continue;
        if (d1 > 0)
            send(kControlMask, OX_View_ModClient::kMsgModAttach, d1, const_cast<OX_parameter*>(s.depth[0]));
        if (d2 > 0)
            send(kControlMask, OX_View_ModClient::kMsgModAttach, d2, const_cast<OX_parameter*>(s.depth[1]));
    }
}

uint32_t OX_View_ModAssigner::computeMatrixHash() {
    // Covers the same slots as attachClients, as found by the last collectSlots. Source and
    // destination changes show up here, but changes of depth or via do not.
    uint32_t h = 0;
    for (const Slot& s : slots) {
        const int32_t d1 = static_cast<int32_t>(valueOf(s.dest[0]));
        const int32_t d2 = static_cast<int32_t>(valueOf(s.dest[1]));
        if (d1 <= 0 && d2 <= 0) continue;
        if (static_cast<int32_t>(valueOf(s.source)) != lookUpSourceIndex()) continue;
        // Multiplying between the values makes their position count, so swapping Dest1 and Dest2
        // normally gives another hash. One slot with destinations 2 and 3 gives 2 * 1012051 + 3 =
        // 2024105. Overflow wraps, which is well defined for unsigned values.
        h = (h * kHashFactor + static_cast<uint32_t>(d1)) * kHashFactor + static_cast<uint32_t>(d2);
    }
    return h;
}

void OX_View_ModAssigner::resetMatrixSlot(const char* slotModuleName) {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !slotModuleName) return;
    // "Source" is not in the table because findMatrixTarget sets it right afterwards. A
    // destination of -1 means none.
    const struct {
        const char* name;
        float value;
    } resets[] = {{"Via", 0}, {"Dest1", -1}, {"Dest2", -1}, {"Depth1", 0}, {"Depth2", 0}};
    for (const auto& r : resets)
        if (const ParamInfo* p = vi->findParameter(slotModuleName, r.name)) setValue(p, r.value);
}

const OX_parameter* OX_View_ModAssigner::findMatrixTarget() {
    // Returns the destination parameter to write, or null if no slot is left. The caller still has
    // to store the destination id in it.
    collectSlots();
    const Slot* candidate = nullptr;
    for (const Slot& s : slots) {
        if (!s.via) continue;
        const int32_t d1 = static_cast<int32_t>(valueOf(s.dest[0]));
        const int32_t d2 = static_cast<int32_t>(valueOf(s.dest[1]));
        const int32_t source = static_cast<int32_t>(valueOf(s.source));
        const int32_t via = static_cast<int32_t>(valueOf(s.via));
        // A slot whose source is 0 counts as free even if it still holds old destinations; they
        // are cleared before the slot is reused.
        const bool free = source == 0 || (d1 <= 0 && d2 <= 0);
        if (!candidate) {
            if (free)
                candidate = &s;
            else
                OX_STD::print("%s not free", s.module);
        }
        // The search goes on after a free slot was found, since a slot that already carries this
        // source is preferred. If the first slot is empty and the second has this source with
        // Dest1 = 120 and Dest2 = -1, the second slot's Dest2 is returned. A slot with a via is
        // not shared, as the new link would be scaled by it too.
        if (via == 0 && source == lookUpSourceIndex()) {
            // The slot carries this source already: reuse a free destination.
            if (d1 <= 0) {
                // The old depth must be gone before the destination is set, or the new link would
                // start with it.
                setValue(s.depth[0], 0);
                return s.dest[0];
            }
            if (s.dest[1] && d2 <= 0) {
                setValue(s.depth[1], 0);
                return s.dest[1];
            }
        }
    }
    if (!candidate) return nullptr;
    // The undo entry is created while the source parameter still holds its old value.
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Modulation Source", candidate->source, this));
    // Clearing comes before the new source is set, so the source never drives destinations left
    // over in the slot.
    resetMatrixSlot(candidate->module);
    setValue(candidate->source, static_cast<float>(lookUpSourceIndex()));
    return candidate->dest[0];
}

void OX_View_ModAssigner::revealDestination(int32_t parameterId) {
    if (!showMatrix || !viewMan || !viewMan->getRootControl()) return;
    // The return leaves the lambda for this control only. Other controls bound to the same
    // parameter are notified as well, each once even if several of its ports match.
    forEachViewControl(viewMan->getRootControl(), [parameterId](OX_ViewControl* c) {
        for (int32_t p = 0; p < c->getNumPorts(); ++p) {
            const OX_parameter* bound = c->getPort(p) ? c->getPort(p)->parameter : nullptr;
            if (bound && bound->ParamID == parameterId) {
                c->childChanged(c, 0, nullptr);
                return;
            }
        }
    });
}

void OX_View_ModAssigner::connectAMatrix(const OX_parameter* destination) {
    if (!destination) return;
    OX_View_Interface* vi = viewInterface();
    const OX_ModuleTableEntry* module = vi ? vi->getModuleInfo(destination->moduleId) : nullptr;
    OX_STD::print("setting up Matrix for %s on %s:%s", sourceName, module ? module->longName : "",
                  destination->longName);
    // This may already have claimed a slot and set its source, but the link exists only once the
    // destination id is written below.
    const OX_parameter* dest = findMatrixTarget();
    if (!dest) {
        OX_STD::print("MatrixTarget is nullptr :-(");
        return;
    }
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Modulation Dest", dest, this));
    // The parameter id itself is the stored value, which is what attachClients reads back and
    // broadcasts.
    setValue(dest, static_cast<float>(destination->ParamID));
    revealDestination(destination->ParamID);
}

// ---------------------------------------------------------------------------
// Messages and timer

intptr_t OX_View_ModAssigner::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgBackgroundClick) {
        if (active) {
            active = false;
            broadcastDetach();
            redraw();
        }
    } else if (message == kMsgTextEntryEnded) {
        redraw();
    } else if (message == OX_View_ModClient::kMsgModAttach && sender != this) {
        // A negative argument or attached data comes from another assigner taking over, so this
        // one goes inactive. A plain source index without data asks the assigner of that source to
        // become active.
        if (argument < 0 || data) {
            if (active) {
                active = false;
                redraw();
            }
        } else if (argument == lookUpSourceIndex()) {
            attachClients();
            redraw();
        }
    } else if (message == kMsgControlDeleted && sender) {
        // The sender is only compared by address here. Dropping it from both places keeps timer
        // and mouseUp from calling a deleted control.
        std::erase_if(clients, [sender](OX_View_ModClient* c) { return static_cast<OX_Object*>(c) == sender; });
        if (dropTarget && static_cast<OX_Object*>(dropTarget) == sender) dropTarget = nullptr;
    }
    return OX_FontControl::receive(sender, message, argument, data);
}

void OX_View_ModAssigner::timer() {
    if (!active) return;
    // attachClients does not store the hash, so the first tick after a press may attach once more.
    const uint32_t h = computeMatrixHash();
    if (h != matrixHash) {
        matrixHash = h;
        attachClients();
    }
    // Again a copy, in case a client leaves the list during the call.
    for (OX_View_ModClient* c : std::vector<OX_View_ModClient*>(clients)) c->checkMC_ModValueUpdate();
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_ModAssigner::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    pointer = *point;
    // A context click shows the source's links and the menu. Returning false means that no drag
    // begins and no overlay is added.
    if (modifiers & kModAssignerContextClick) {
        attachClients();
        displayContextMenu(*point, modifiers);
        return false;
    }
    // The origin and the cleared dropTarget must be in place before computeBeamRect, which reads
    // both.
    beamOrigin = vec2{bounds.x + bounds.w / 2, bounds.y + bounds.h / 2};
    if (viewMan) viewMan->addOverlay(this, true, false);
    dropTarget = nullptr;
    acceptsSource = acceptsModulation = false;
    computeBeamRect(true);
    if (viewMan) viewMan->invalidateRect(&beamRect);
    attachClients();
    hover = false;
    return true;
}

void OX_View_ModAssigner::mouseDrag(const vec2* point) {
    if (!point) return;
    hideOverlayPanesTemporarily(overlayMemory, true, viewMan);
    // Takes in the old beam and the old target's frame, so this has to run before pointer and
    // dropTarget change. The second call below adds the new area, and a single invalidation then
    // erases the old picture and draws the new one.
    computeBeamRect(true);
    pointer = *point;
    dropTarget = nullptr;
    acceptsSource = acceptsModulation = false;
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    OX_ViewControl* hit = root ? root->getControlInPoint(point, false, nullptr) : nullptr;
    if (hit && hit != this) {
        const int32_t index = lookUpSourceIndex();
        // The queries get a pointer to info and may change it, so it is set back to the source
        // index before the second one.
        int32_t info = index;
        if (hit->canAcceptSourceDrop(0, sourceName, &info)) {
            acceptsSource = true;
            dropTarget = hit;
        }
        info = index;
        // Both queries can succeed for one control; mouseUp then gives the source drop priority.
        if (hit->canAcceptModTargetDrop(1, sourceName, &info)) {
            acceptsModulation = true;
            dropTarget = hit;
        }
    }
    computeBeamRect(false);
    if (viewMan) viewMan->invalidateRect(&beamRect);
}

void OX_View_ModAssigner::mouseUp(const vec2*) {
    hideOverlayPanesTemporarily(overlayMemory, false, viewMan);
    // Measured while dropTarget is still set, so that its frame is erased together with the beam.
    computeBeamRect(true);
    if (viewMan) {
        viewMan->addOverlay(this, false, false);
        viewMan->invalidateRect(&beamRect);
    }
    // The target comes from the last drag step, not from the release point. A press without a drag
    // has none and simply leaves the assigner active.
    if (dropTarget) {
        int32_t info = lookUpSourceIndex();
        if (acceptsSource) {
            dropTarget->applySourceDrop(0, sourceName, &info);
        } else if (acceptsModulation) {
            const OX_parameter* target = dropTarget->findModTargetForDrop(1, sourceName, &info);
            // A parameter that is not flagged as a modulation target is not connected.
            if (target && (target->flags & ParamInfo::kFlagModTarget)) connectAMatrix(target);
        }
    }
    acceptsSource = acceptsModulation = false;
    dropTarget = nullptr;
    // Reads the matrix again, so a link made just now is broadcast at once.
    attachClients();
}

bool OX_View_ModAssigner::wantsMouseMoved() {
    // This query doubles as the sign that the mouse is over the control; mouseExited ends the
    // hover state.
    hover = true;
    redraw();
    return true;
}

void OX_View_ModAssigner::mouseExited() {
    if (!hover) return;
    hover = false;
    redraw();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_ModAssigner::draw(OX_Context* context) {
    if (!context) return;
    if (font) context->setFont(font);
    context->setFontSize(fontSize);
    // Layers go from back to front: graphic, background colour, foreground graphic and, while
    // active, the highlight.
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = getColour(0)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Graphic* g = getGraphic(1)) g->drawScaled(context, bounds, 1.0f);
    if (active)
        if (OX_Graphic* g = getGraphic(2)) g->drawScaled(context, bounds, 1.0f);
    // An active assigner without a hilite colour falls back to the normal text colour.
    OX_Colour* text = active && getColour(2) ? getColour(2) : getColour(1);
    if (text)
        context->setColour(text);
    else
        context->setColourComponents(0x808080ffu);
    if (displayText[0])
        context->drawText(displayText, OX_Rect{bounds.x, bounds.y + vOffset, bounds.w, bounds.h}, alignment,
                          vAlignment);
    if (hover) {
        float x = bounds.x + bounds.w / 2;
        // The left and right positions sit half the height from the edge. With x = 10, w = 60 and
        // h = 20 the target is centred at 20, 40 or 60.
        if (mouseOverAlign == 0) x = bounds.x + bounds.h / 2;
        if (mouseOverAlign == 2) x = bounds.x + bounds.w - bounds.h / 2;
        drawTarget(context, vec2{x, bounds.y + bounds.h / 2}, true);
    }
    if (lookUpSourceIndex() <= 0) {
        // An assigner whose source is unknown or none.
        context->setColourComponents(0xff800080u);
        context->fillRect(bounds);
    }
}

void OX_View_ModAssigner::drawBeam(OX_Context* context, vec2 from, vec2 to) {
    if (!context) return;
    if (OX_Colour* c = getBeamColour()) context->setColour(c);
    // A line of width 3 lies under one of width 1, so the highlight forms a core with the beam
    // colour on both sides.
    context->drawLine(from, to, 3);
    if (OX_Colour* c = getBeamHighlightColour()) context->setColour(c);
    context->drawLine(from, to, 1);
}

void OX_View_ModAssigner::drawTarget(OX_Context* context, vec2 c, bool small) {
    if (!context) return;
    // The arms run from r1 to r2 and leave the centre open. The large form reaches 15 units out,
    // which fits the 16 that computeBeamRect allows around the pointer.
    const float r1 = small ? 3 : 5, r2 = small ? 7 : 15, w = small ? 1.5f : 3, radius = small ? 5 : 10;
    auto cross = [&](float width) {
        context->drawLine(vec2{c.x, c.y - r1}, vec2{c.x, c.y - r2}, width);
        context->drawLine(vec2{c.x + r1, c.y}, vec2{c.x + r2, c.y}, width);
        context->drawLine(vec2{c.x, c.y + r1}, vec2{c.x, c.y + r2}, width);
        context->drawLine(vec2{c.x - r1, c.y}, vec2{c.x - r2, c.y}, width);
        context->strokeCircle(c, radius, width);
    };
    if (OX_Colour* colour = getBeamColour()) context->setColour(colour);
    cross(w);
    if (OX_Colour* colour = getBeamHighlightColour()) context->setColour(colour);
    // The second pass at half the width puts the highlight inside the first, as drawBeam does.
    cross(w / 2);
}

void OX_View_ModAssigner::drawTopLayer(OX_Context* context, const OX_Rect&) {
    if (!context) return;
    // The frame is drawn first, so the beam and the target mark lie on top of it.
    if (dropTarget) {
        if (OX_Colour* c = getBeamColour()) context->setColour(c);
        dropTarget->drawEditFrame(context, false, nullptr, nullptr);
    }
    drawBeam(context, pointer, beamOrigin);
    drawTarget(context, pointer, false);
}

void OX_View_ModAssigner::computeBeamRect(bool includeOwnRect) {
    // The 3 units of margin leave room for the beam's width. With the origin at (50, 50) and the
    // pointer at (100, 80), the beam box is 47..103 by 47..83; the square around the pointer
    // extends it to 47..116 by 47..96.
    const float x0 = std::min(pointer.x, beamOrigin.x), y0 = std::min(pointer.y, beamOrigin.y);
    OX_Rect r{x0 - 3, y0 - 3, std::fabs(pointer.x - beamOrigin.x) + 6, std::fabs(pointer.y - beamOrigin.y) + 6};
    if (includeOwnRect) r = unite(r, bounds);
    r = unite(r, OX_Rect{pointer.x - 16, pointer.y - 16, 32, 32});
    if (dropTarget) {
        const OX_Rect& t = *dropTarget->getRect();
        r = unite(r, OX_Rect{t.x - 3, t.y - 3, t.w + 6, t.h + 6});
    }
    // With true the rectangle starts afresh, with false it grows by the new area. A false call
    // therefore needs a true call before it, as in mouseDrag.
    beamRect = includeOwnRect ? r : unite(beamRect, r);
}

void OX_View_ModAssigner::getBoundsCopy(OX_Rect* out) {
    // Hands out the beam's area instead of the control's own bounds, as of the last
    // computeBeamRect call.
    if (out) *out = beamRect;
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_ModAssigner::displayContextMenu(const vec2& point, uint32_t modifiers) {
    OX_View_Interface* vi = viewInterface();
    if (!viewMan || !vi) return;
    viewMan->beginMenu(this, point, 0);
    OX_Menu::Menu root(OX_Menu::Menu::NoViewMan{});
    OX_Menu::Menu sub(viewMan, "remove modulation", false, nullptr);
    const OX_ModMatrixSlots& matrix = vi->getModMatrixInfo();
    OX_ViewMan* vm = viewMan;
    const int32_t instance = getInstanceId();
    // One row is made for each destination that the source drives, so a slot using both
    // destinations can appear twice.
    for (const OX_ModMatrixDestination& d : matrix.findSlotsWithSource(lookUpSourceIndex())) {
        const OX_parameter* dest = d.slot.destinationParameter(OX_ModMatrixSlot::kDest, d.destinationIndex);
        std::string title = d.module ? d.module->longName : "";
        title += " ";
        title += d.parameter ? d.parameter->longName : "";
        // Destinations count from 1 in the title: index 0 in module MM3 ends in "(MM3:1)".
        title += " (" + std::string(d.slot.moduleName()) + ":" + std::to_string(d.destinationIndex + 1) + ")";
        // If neither parameter is known the id is -1; the row can still clear the slot.
        const int32_t targetId = d.parameter ? d.parameter->ParamID : (dest ? dest->ParamID : -1);
        const OX_ModMatrixSlot slot = d.slot;
        const int32_t index = d.destinationIndex;
        // The menu may outlive this control: find it again by instance id.
        sub.addActionNoData(title, false, [vm, instance, slot, index, targetId]() {
            // Clearing works on the captured copy of the slot and so does not depend on this
            // control. Only the reveal afterwards needs it.
            slot.clearDestination(index);
            auto* self = vm ? dynamic_cast<OX_View_ModAssigner*>(vm->findControlByInstanceId(instance)) : nullptr;
            if (self) self->revealDestination(targetId);
        });
    }
    // Without any links the submenu is left out.
    if (sub.getNumItems() > 0) root.appendSubMenu(std::move(sub));
    viewMan->showMenu(&root, static_cast<int32_t>(modifiers));
}

bool OX_View_ModAssigner::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    if (begin) {
        beginEditMenu(point);
    }
    // The base class rows are added with false, so that it neither begins nor shows a second menu.
    OX_FontControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, kItemSeparator, nullptr);
    viewMan->addMenuItem(0, kCommandDisplayText, "Display Text", nullptr, kItemEnabled, nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, kItemSeparator, nullptr);
    if (OX_View_Interface* vi = viewInterface()) {
        for (const auto& n : vi->getModulatorNames()) {
            if (!n[0]) break;
            const bool checked = std::strncmp(n.data(), sourceName, n.size()) == 0;
            // The source rows share one id, and the title alone tells handleMenuItem which was
            // picked. It must therefore be the exact modulator name.
            viewMan->addMenuItem(0, kCommandSource, n.data(), nullptr,
                                 kItemEnabled | kItemCopyTitle | (checked ? kItemChecked : 0),
                                 const_cast<char*>(n.data()));
        }
    }
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_ModAssigner::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Nothing was picked or there is no entry to read, so the call counts as handled.
    if (index == 0 || !entry) return true;
    if (tag == kEditMenuTag && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) {
        const int32_t command = entry->id >> 16;
        if (command == 2) {
            // The text is edited in displayText with a limit of 32; receive redraws the control
            // when the entry ends.
            if (viewMan) viewMan->setTextInputTarget(this, 32, displayText, 0);
            return true;
        }
        if (command == 1) {
            copyName(sourceName, entry->title);
            // Without this the cached index would keep pointing at the previous source.
            sourceIndex = -1;
            redraw();
            return true;
        }
    }
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}
