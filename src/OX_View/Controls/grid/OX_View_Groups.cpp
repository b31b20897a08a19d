/*
 * Runs a bar of four buttons, one per module group, and keeps the groups in step with the blob
 * parameter on port 0. A port value is decoded, checked and taken over as a whole; an edit from a
 * context menu changes the list, is encoded to the port and refreshes the buttons. Each button
 * carries its group's id, which also serves as index into the list, so ids must stay 0 to 3 in
 * order. The bar is built on the view-initialized message and is absent before it. Highlight and
 * selection belong to the delegate.
 */
#include "OX_View/Controls/grid/OX_View_Groups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "OX_View/OX_LayoutLineFlow.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_View_Groups {

const char Control::kTypeName[] = "Groups";

namespace {

const int32_t kBlobKinds[] = {4};
const OX_PortType kPorts[] = {{0, "Groups Description", 1, kBlobKinds}};
// Positions in kColours. The group colours follow in threes from kGroupColours, which is 3, so the
// group with id 2 starts at 3 + 3 * 2 = 9, "Group 3 Background".
enum { kBackground, kFrame, kText, kGroupColours };
const OX_String32 kColours[] = {"Background",         "Frame",         "Text",
                                "Group 1 Background", "Group 1 Frame", "Group 1 Text",
                                "Group 2 Background", "Group 2 Frame", "Group 2 Text",
                                "Group 3 Background", "Group 3 Frame", "Group 3 Text",
                                "Group 4 Background", "Group 4 Frame", "Group 4 Text"};
const OX_String32 kGraphics[] = {"Background"};
const OX_String32 kAlignHNames[] = {"left", "center", "right", ""};
const OX_String32 kAlignVNames[] = {"top", "center", "bottom", ""};
constexpr const char* kButtonIdKey = "ID";

// The parameter's maximum is its size in bytes here. No parameter gives 0, a length that
// encodeGroups and decodeStoredForm both turn away.
int32_t blobLength(const OX_parameter* p) { return p ? static_cast<int32_t>(p->maxValue) : 0; }

// Puts the number together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 2C 01 00 00 gives 44 + 256 = 300.
uint32_t readU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

nlohmann::json toJson(const std::vector<Group>& groups) {
    nlohmann::json list = nlohmann::json::array();
    for (const Group& g : groups) {
        nlohmann::json o = {{"id", g.id}, {"name", g.name}};
        // An empty list is left out to save room in the fixed-size blob; fromJson turns the
        // missing key back into an empty list.
        if (!g.elements.empty()) o["elements"] = g.elements;
        list.push_back(std::move(o));
    }
    return list;
}

// Throws nlohmann::json exceptions for anything but the stored shape.
std::vector<Group> fromJson(const nlohmann::json& list) {
    if (!list.is_array()) throw std::runtime_error("groups are no array");
    std::vector<Group> out;
    for (const nlohmann::json& o : list) {
        if (!o.is_object()) throw std::runtime_error("a group is no map");
        const nlohmann::json& id = o.at("id");
        // Checked by hand because get<int32_t>() would also convert a float or a boolean: an id of
        // 1.5 must fail, not become 1.
        if (!id.is_number_integer()) throw std::runtime_error("a group id is no integer");
        Group g;
        g.id = id.get<int32_t>();
        g.name = o.at("name").get<std::string>();
        if (auto e = o.find("elements"); e != o.end()) g.elements = e->get<std::vector<std::string>>();
        out.push_back(std::move(g));
    }
    return out;
}

// Ids 0..count-1, each once, in list order: the buttons are found by id.
bool hasInstalledIds(const std::vector<Group>& groups) {
    // 0,1,2,3 passes and 0,2,1,3 fails at i = 1. An empty list passes too, so the caller compares
    // the count separately.
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].id != static_cast<int32_t>(i)) return false;
    return true;
}

}  // namespace

Control::Control(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &Control::create;
    // The counts belong to the tables above: one port, fifteen colours, one graphic. A new table
    // entry needs its count raised here.
    initControl(0, 1, kPorts, 0, nullptr, 15, kColours, 1, kGraphics, false);
    // The default names count from 0 while the colour names count from 1, so "Group 0" is drawn
    // with "Group 1 Background".
    for (size_t i = 0; i < groupCount; ++i)
        groups.push_back(Group{static_cast<int32_t>(i), fmt::format("Group {}", i), {}});
}

Control::~Control() = default;

OX_ViewControl* Control::create(OX_ViewMan* owner, const OX_Rect& rect) { return new Control(owner, rect); }

intptr_t Control::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The delegate is a plain pointer that this control doesn't own, so it is dropped when its
    // object announces its deletion. The cast finds the Delegate part of the sender, whose address
    // may differ from that of its OX_Object part.
    if (message == kMsgControlDeleted && delegate && sender && dynamic_cast<Delegate*>(sender) == delegate)
        delegate = nullptr;
    // A repeated message is fine: buildButtonBar removes the earlier bar first.
    if (message == kMsgViewInitialized) buildButtonBar();
    return OX_FontControl::receive(sender, message, argument, data);
}

int32_t Control::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The base class writes its rows first and returns their count, so n is the next free slot.
    // The array behind out needs room for eight rows more than the base class uses.
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = floatRow("Button Text Margin H", &buttonTextMarginH, 0, 99, 4, 1);
    out[n++] = floatRow("Button Text Margin V", &buttonTextMarginV, 0, 99, 4, 1);
    out[n++] = floatRow("Line Height", &lineHeight, 0, 500, 16, 1);
    out[n++] = floatRow("Buttons Spacing", &buttonsSpacing, 0, 99, 8, 1);
    out[n++] = floatRow("Buttons Margin H", &buttonsMarginH, 0, 99, 4, 1);
    out[n++] = floatRow("Buttons Margin V", &buttonsMarginV, 0, 99, 4, 1);
    out[n++] = intRow("Buttons Align H", &buttonsAlignH, kAlignHNames, 0, 2, 0, 1);
    out[n++] = intRow("Buttons Align V", &buttonsAlignV, kAlignVNames, 0, 2, 1, 1);
    return n;
}

// The bar is found as the first child instead of being kept in a field, so no pointer can go
// stale. A child placed before it would hide it from this lookup; the result is null until the bar
// is built.
OX_Layout::LineFlow* Control::getLineFlow() { return dynamic_cast<OX_Layout::LineFlow*>(getFirstChildControl()); }

void Control::buildButtonBar() {
    if (OX_ViewControl* previous = getFirstChildControl()) previous->destroyControl();
    auto* flow = new OX_Layout::LineFlow(viewMan, bounds);
    flow->setStateBits(false, true, false);
    flow->setName(std::string(getName()) + "-LineFlow");
    // The flow gets its own copies of these settings at build time, while the margins are read
    // from the fields by placeButtonBar.
    flow->itemSpacing = buttonsSpacing;
    flow->lineHeight = lineHeight;
    flow->alignLine = buttonsAlignH;
    flow->alignItem = buttonsAlignV;
    addSubControl(flow, kAllLayers, false);
    flow->setEditFlags(0);
    // Has to follow addSubControl, since placeButtonBar looks the flow up among the children.
    placeButtonBar();
    OX_Context* measure = viewMan ? viewMan->getContext() : nullptr;
    // Makes kGroupCount buttons however long the list is; one without a group gets an empty
    // caption.
    for (int32_t i = 0; i < static_cast<int32_t>(kGroupCount); ++i) {
        auto* button = new OX_StateButton::Control(viewMan, OX_Rect{0, 0, 0, 16});
        button->setStateBits(false, true, false);
        button->setUserData(kButtonIdKey, i);
        button->text = static_cast<size_t>(i) < groups.size() ? groups[static_cast<size_t>(i)].name : std::string();
        button->setNumStates(2);
        // Group 1 reads the colours 6, 7 and 8. Only the caption has a fallback, the general
        // "Text" colour.
        OX_Colour* background = getColour(kGroupColours + 3 * i);
        OX_Colour* frame = getColour(kGroupColours + 3 * i + 1);
        OX_Colour* caption = getColour(kGroupColours + 3 * i + 2);
        if (!caption) caption = getColour(kText);
        // State 0 stands for a group with modules and state 1 for an empty one, as updateButtons
        // sets them. Both share background and caption, but only state 0 is given the frame
        // colour.
        button->setStateColour(0, 0, background);
        button->setStateColour(0, 1, frame);
        button->setStateColour(0, 2, caption);
        button->setStateColour(1, 0, background);
        button->setStateColour(1, 2, caption);
        button->setState(1);
        button->marginX = buttonTextMarginH;
        button->marginY = buttonTextMarginV;
        copyFontSettings(button);
        button->menuDelegate = this;
        button->mouseDelegate = this;
        flow->addSubControl(button, kAllLayers, true);
        button->setEditFlags(0);
        button->getRect()->h = 16;
        // Comes after caption, margins and font settings, because the width has to fit all of
        // them.
        button->fitWidthToText(measure);
    }
    // Passes this control's visibility on to the new bar, so that one built while the control is
    // hidden doesn't appear alone.
    flow->setShown(isShown(false), kAllLayers, true);
}

// Insets the flow by the margins on both sides: bounds of 200 by 24 with margins of 4 give a flow
// at offset 4,4 of 192 by 16. It only marks the layout as outdated; drawTree carries it out, as
// that takes a context.
void Control::placeButtonBar() {
    OX_ViewControl* flow = getLineFlow();
    if (!flow) return;
    *flow->getRect() = OX_Rect{bounds.x + buttonsMarginH, bounds.y + buttonsMarginV, bounds.w - 2 * buttonsMarginH,
                               bounds.h - 2 * buttonsMarginV};
    if (auto* f = getLineFlow()) f->invalidateLayoutTree();
}

void Control::updateButtons() {
    OX_Layout::LineFlow* flow = getLineFlow();
    if (!flow) return;
    for (const Group& g : groups) {
        for (OX_ViewControl* c = flow->getFirstChildControl(); c; c = c->getNextControl()) {
            auto* button = dynamic_cast<OX_StateButton::Control*>(c);
            const int32_t* id = button ? button->findUserData<int32_t>(kButtonIdKey) : nullptr;
            // Children without an id are passed over, so the flow may hold other controls besides
            // the group buttons.
            if (!id || *id != g.id) continue;
            // The text is measured again only for a changed name; the state below is set each
            // time, since the elements may change while the name stays.
            if (button->text != g.name) {
                button->text = g.name;
                button->fitWidthToText(viewMan ? viewMan->getContext() : nullptr);
            }
            button->setState(g.elements.empty() ? 1 : 0);
            break;
        }
    }
    flow->invalidateLayoutTree();
    redraw();
}

// Lays the blob out from both ends. For a length of 64 and 40 bytes of CBOR, bytes 0 to 39 hold
// the list, 40 to 59 are zero and 60 to 63 hold 28 00 00 00.
std::vector<uint8_t> Control::encodeGroups(const std::vector<Group>& list, int32_t length) {
    std::vector<uint8_t> bytes = nlohmann::json::to_cbor(toJson(list));
    const auto n = static_cast<int64_t>(bytes.size());
    // Compared in 64 bits so that adding 4 can't overflow. A length of 0 or below fails here as
    // well, before it is used as a size.
    if (n + 4 > static_cast<int64_t>(length)) return {};
    bytes.resize(static_cast<size_t>(length), 0);
    const auto n32 = static_cast<uint32_t>(n);
    for (int32_t b = 0; b < 4; ++b)
        bytes[static_cast<size_t>(length - 4 + b)] = static_cast<uint8_t>((n32 >> (8 * b)) & 0xffu);
    return bytes;
}

bool Control::groupsToAudioMan() {
    const OX_parameter* p = getParamInfo(0);
    if (!p) return false;
    std::vector<uint8_t> stored = encodeGroups(groups, blobLength(p));
    // Nothing is written when the list doesn't fit: the parameter keeps its former value, while
    // the groups in memory keep the edit.
    if (stored.empty()) {
        OX_STD::print("OX_View_Groups::Control::groupsToAudioMan(): data too large, will not store");
        return false;
    }
    // The call takes no length, so the buffer must span the whole blob; encodeGroups has padded it
    // to that size.
    ParameterValueSet(0, stored.data());
    return true;
}

std::optional<std::vector<Group>> Control::decodeStoredForm(const uint8_t* bytes, int32_t length,
                                                            std::string* error) {
    // The smallest form is five bytes: one of CBOR and four of length.
    if (!bytes || length < 5) return std::nullopt;
    const uint32_t n = readU32LE(bytes + length - 4);
    // Keeps the parser out of the length field: in a blob of 64 bytes n may be 60 at most. No
    // error is set here, so setParameterValue ignores such a blob without logging.
    if (n == 0 || n > static_cast<uint32_t>(length - 4)) return std::nullopt;
    try {
        // Strict: the N bytes are exactly one value, and tags are errors.
        const nlohmann::json list =
            nlohmann::json::from_cbor(bytes, bytes + n, true, true, nlohmann::json::cbor_tag_handler_t::error);
        // Stays inside the try block, because a valid CBOR value of the wrong shape makes fromJson
        // throw.
        return fromJson(list);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// Takes over a value only after every check has passed, so a refused one leaves groups and buttons
// as they were. The value must be readable for as many bytes as the parameter's maximum.
void Control::setParameterValue(int32_t port, const void* value) {
    if (port != 0 || !value) return;
    const OX_parameter* p = getParamInfo(0);
    if (!p) return;
    std::string error;
    std::optional<std::vector<Group>> decoded =
        decodeStoredForm(static_cast<const uint8_t*>(value), blobLength(p), &error);
    if (!decoded) {
        if (!error.empty())
            OX_STD::print("OX_View_Groups::Control::setParameterValue(%d) error: '%s'", port, error.c_str());
        return;
    }
    // The menu callbacks index the list with a group number taken earlier, which relies on its
    // size staying the same.
    if (decoded->size() != groups.size()) {
        OX_STD::print("OX_View_Groups::Control::setParameterValue(%d) error: groups count differs from installed groups",
                      port);
        return;
    }
    if (!hasInstalledIds(*decoded)) {
        OX_STD::print("OX_View_Groups::Control::setParameterValue(%d) error: group ids differ from installed groups",
                      port);
        return;
    }
    groups = std::move(*decoded);
    updateButtons();
}

bool Control::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    if (index == 0) return true;
    return OX_FontControl::handleMenuItem(point, tag, index, entry);
}

void Control::draw(OX_Context* context) {
    if (!context) return;
    // The graphic takes the place of the background colour; the frame is drawn over either one.
    if (OX_Graphic* g = getGraphic(0)) {
        g->drawScaled(context, bounds, 1.0f);
    } else if (OX_Colour* c = getColour(kBackground)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Colour* c = getColour(kFrame)) {
        context->setColour(c);
        context->strokeRect(bounds, 1.0f);
    }
}

void Control::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                       bool withSiblings) {
    // Lays the bar out just before the children are drawn, when it is marked outdated and on each
    // draw in edit mode. While hidden nothing is laid out and the mark stays for later.
    if (context && isShown(false))
        if (OX_Layout::LineFlow* flow = getLineFlow(); flow && (flow->getNeedsLayout() || getEditFlags() != 0))
            flow->layout(context, bounds);
    OX_FontControl::drawTree(context, dirty, drawSelf, drawOverlay, withSiblings);
}

void Control::setProperty(const char* propertyName, int32_t id, const char* value) {
    // The base class goes first so that placeButtonBar sees the new margins.
    OX_FontControl::setProperty(propertyName, id, value);
    if (getEditFlags() != 0) placeButtonBar();
}

bool Control::performEditMenu(const vec2* point, bool topLevel) { return OX_FontControl::performEditMenu(point, topLevel); }

int32_t Control::groupIndexOf(OX_ViewControl* control) {
    auto* button = dynamic_cast<OX_StateButton::Control*>(control);
    const int32_t* id = button ? button->findUserData<int32_t>(kButtonIdKey) : nullptr;
    // An id beyond the current list counts as no group, so callers may use any result from 0 up as
    // an index.
    if (!id || *id < 0 || static_cast<size_t>(*id) >= groups.size()) return -1;
    return *id;
}

bool Control::mouseDelegate_mouseDown(OX_ViewControl* control, const vec2&, uint32_t) {
    const int32_t g = groupIndexOf(control);
    if (g < 0 || !delegate) return false;
    // The delegate is asked each time, as no copy of the highlight is kept here. With group 2
    // highlighted, a click on 2 clears it and a click on 1 moves it to 1.
    const auto [highlighted, valid] = delegate->groupsDelegate_getHighlightedGroup();
    if (valid && highlighted == g)
        delegate->groupsDelegate_clearHighlight();
    else
        delegate->groupsDelegate_highlightGroup(g);
    return true;
}

std::pair<bool, bool> Control::menuDelegate_performMenu(OX_ViewControl* control, const vec2& point,
                                                        uint32_t modifiers) {
    const int32_t g = groupIndexOf(control);
    if (g < 0 || !delegate || !viewMan) return {false, false};
    OX_ViewMan* vm = viewMan;
    const int32_t self = getInstanceId();
    // The callbacks run after the menu closed: find the bar again by id.
    auto bar = [vm, self]() { return dynamic_cast<Control*>(vm->findControlByInstanceId(self)); };
    OX_Menu::Menu menu(viewMan);
    OX_Menu::Action* set = menu.addSimpleAction("Set To Selected Modules", [bar, g] {
        Control* c = bar();
        if (!c || !c->delegate) return;
        // The list is changed first, then stored and shown, and only then is the delegate told, so
        // it finds the new elements when it asks.
        c->groups[static_cast<size_t>(g)].elements = c->delegate->groupsDelegate_getSelectedModules();
        c->groupsToAudioMan();
        c->updateButtons();
        c->delegate->groupsDelegate_groupsChanged();
        c->delegate->groupsDelegate_highlightGroup(g);
    });
    // Judged once, when the menu opens; an empty selection can't be set, as "Clear Group" is there
    // for that.
    set->setEnabled(!delegate->groupsDelegate_getSelectedModules().empty());
    OX_Menu::Action* clear = menu.addSimpleAction("Clear Group", [bar, g] {
        Control* c = bar();
        if (!c) return;
        c->groups[static_cast<size_t>(g)].elements.clear();
        c->groupsToAudioMan();
        c->updateButtons();
        // Clearing works without a delegate too, whereas setting needs one to supply the
        // selection.
        if (c->delegate) c->delegate->groupsDelegate_groupsChanged();
    });
    clear->setEnabled(!groups[static_cast<size_t>(g)].elements.empty());
    menu.addSeparator();
    menu.addSimpleAction("Rename Group...", [bar, vm, g] {
        Control* c = bar();
        OX_DialogPresenter* dialogs = vm->getDialogPresenter();
        if (!c || !dialogs) return;
        const int32_t id = c->getInstanceId();
        const OX_DialogPresenter::Values values = {{"NameText", c->groups[static_cast<size_t>(g)].name},
                                                   {"NameSize", "20"}};
        dialogs->show(kRenameDialog, values,
                      [vm, id, g](const std::string& action, const OX_DialogPresenter::Values& result) {
                          // The dialog answers later still, so the bar is looked up once more by
                          // id. Another action than "Rename", or a result without the text,
                          // changes nothing.
                          auto* target = dynamic_cast<Control*>(vm->findControlByInstanceId(id));
                          auto text = result.find("NameText");
                          if (!target || action != "Rename" || text == result.end()) return;
                          target->renameGroup(g, text->second);
                      });
    });
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return {true, true};
}

void Control::renameGroup(int32_t g, const std::string& newName) {
    // The index is checked again because this method is public and also runs long after the menu
    // was opened.
    if (g < 0 || static_cast<size_t>(g) >= groups.size()) return;
    groups[static_cast<size_t>(g)].name = newName;
    groupsToAudioMan();
    // Unbound, nothing is read back: the buttons follow here.
    updateButtons();
    if (delegate) delegate->groupsDelegate_groupsChanged();
}

void Control::removeModule(const std::string& shortName) {
    bool changed = false;
    for (Group& g : groups) {
        const auto before = g.elements.size();
        // Removes each occurrence of the name. The size tells whether there was one, so an unknown
        // name causes no write.
        std::erase(g.elements, shortName);
        changed = changed || g.elements.size() != before;
    }
    if (changed) groupsToAudioMan();
}

bool Control::groupContains(int32_t groupId, const std::string& shortName) {
    // Searches by id, not by position, and the first group with that id decides.
    for (const Group& g : groups)
        if (g.id == groupId) return std::find(g.elements.begin(), g.elements.end(), shortName) != g.elements.end();
    if (!unknownGroupLogged) {
        unknownGroupLogged = true;
        OX_STD::print("OX_View_Groups::Control::groupContains: Group not found (%d)", groupId);
    }
    return false;
}

}  // namespace OX_View_Groups
