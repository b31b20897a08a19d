/*
 * Draws a button that opens a settings menu when pressed and applies the row that is picked.
 * mouseDown builds the rows and gives each selectable one an id from code(), with a kind in the
 * low 16 bits and an index above it; handleMenuItem splits the id again and acts on the view
 * manager. Theme and size picks are also written to the two ports bound in the constructor, while
 * antialiasing and gamma go to the view manager alone. The two methods must therefore agree on how
 * ids, theme indices and size steps are numbered.
 */
#include "OX_View/Controls/buttons/OX_View_GSwitch.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_GSwitch::kTypeName[] = "GSwitch";

namespace {

// Passed to beginMenu as the menu's tag, so that handleMenuItem can tell this menu from the edit
// menu.
constexpr int32_t kSettingsMenu = 0;
const int32_t kGSwitchTextKinds[] = {ParamInfo::kKindText};
const int32_t kGSwitchIntegerKinds[] = {ParamInfo::kInteger};
const OX_PortType kGSwitchPorts[] = {{0, "File", 1, kGSwitchTextKinds}, {1, "Scale", 1, kGSwitchIntegerKinds}};
const OX_String32 kGSwitchColours[] = {"Background", "Border"};
const OX_String32 kGSwitchGraphics[] = {"GSwitchBackground"};
// The menu refers to item texts by pointer: they live as long as the program.
char sizeTexts[OX_View_GSwitch::kNumSizes][64];

// Packs a row id: code(27, 2) is 27 + 2 * 65536 = 131099, and handleMenuItem gets 27 and 2 back.
// The kind has to stay below 65536 or it would spill into the index.
constexpr int32_t code(int32_t kind, int32_t index) { return kind + (index << 16); }

}  // namespace

// Step 5 gives 1.0 and step 13 gives 1.8. Both the tick in mouseDown and the pick in
// handleMenuItem come through here, so they work with the same float values.
float OX_View_GSwitch::sizeFactor(int32_t step) { return 0.5f + 0.1f * static_cast<float>(step); }

OX_View_GSwitch::OX_View_GSwitch(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_GSwitch::create;
    // The counts 2, 2 and 1 are the lengths of the port, colour and graphic tables and must change
    // with them.
    initControl(0, 2, kGSwitchPorts, 0, nullptr, 2, kGSwitchColours, 1, kGSwitchGraphics, false);
    // A parameter that is not found leaves its port unconnected, and the button still works as a
    // menu.
    if (OX_View_Interface* vi = viewInterface()) {
        if (const ParamInfo* file = vi->findParameter("PCore", "GFile")) connectParameterPort(kPortFile, file);
        if (const ParamInfo* scale = vi->findParameter("PCore", "GScale")) connectParameterPort(kPortScale, scale);
    }
}

OX_ViewControl* OX_View_GSwitch::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_GSwitch(owner, rect);
}

void OX_View_GSwitch::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect b = bounds;
    // The graphic comes first, so a background colour, if set, is painted over it.
    if (OX_Graphic* g = graphics[0]) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = colours[0]) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = colours[1]) {
        context->setColour(c);
        // Half a unit of inset keeps the one-wide stroke inside the bounds: for a width of 20 the
        // line runs from 0.5 to 19.5 and covers 0 to 20.
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1.0f, b.h - 1.0f}, 1.0f);
    }
}

bool OX_View_GSwitch::mouseDown(const vec2* point, uint32_t) {
    if (!viewMan) return false;
    viewMan->beginMenu(this, point ? *point : vec2{}, kSettingsMenu);
    const OX_ViewTheme* loaded = viewMan->findLoadedTheme();
    int32_t themes = 0;
    // The list ends at the first null theme, and the loop counter becomes the row's index.
    // handleMenuItem passes that index back to getTheme, so the order must be the same in both
    // places.
    for (const OX_ViewTheme* t = viewMan->getTheme(0); t; t = viewMan->getTheme(++themes))
        viewMan->addMenuItem(0, code(kKindTheme, themes), t->name.c_str(), nullptr, t == loaded ? 0x60000 : 0x20000,
                             nullptr);
    if (themes > 0) {
        viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
        // The index 999 marks this row, so theme indices have to stay below it. The second
        // separator follows only if the row was really added.
        if (viewMan->addMenuItem(0, code(kKindTheme, kMakeDefault), "make default", nullptr, 0, nullptr))
            viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    }
    const float scale = viewMan->getScale();
    for (int32_t i = 0; i < kNumSizes; ++i) {
        const float f = sizeFactor(i);
        // The window's size in the host's pixels at that step.
        int32_t w = 0, h = 0;
        viewMan->getEditorPixelsAt(f, w, h);
        std::snprintf(sizeTexts[i], sizeof sizeTexts[i], "%s - %d x %d", uiScaleNames[i], w, h);
        // The index is stored as i + 1, which handleMenuItem undoes. The comparison is exact, so a
        // scale that lies between the steps leaves every size row without a tick.
        viewMan->addMenuItem(0, code(kKindSize, i + 1), sizeTexts[i], nullptr, f == scale ? 0x60000 : 0x20000,
                             nullptr);
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const char* aa = viewMan->getPreferenceString("AllViews", "Text Antialiasing", 0, "YES", 0);
    const bool antialiased = aa && std::strcmp(aa, "YES") == 0;
    viewMan->addMenuItem(0, kKindAntialiasing, "Text Antialiasing", nullptr, antialiased ? 0x60000 : 0x20000,
                         nullptr);
    const int32_t gammaMenu = viewMan->addSubMenu(0, "Gamma", nullptr, false);
    const int32_t gamma = viewMan->getGraphicsGamma();
    for (int32_t j = 0; graphicsGammaNames[j][0]; ++j)
        viewMan->addMenuItem(gammaMenu, code(kKindGamma, j), graphicsGammaNames[j], nullptr,
                             j == gamma ? 0x60000 : 0x20000, nullptr);
    // The menu takes the whole press: nothing is dragged after it.
    viewMan->popupItemMenu();
    return false;
}

void OX_View_GSwitch::sendFileName(const char* text) {
    // The terminator is not part of the length passed here. An empty result means there is nothing
    // to send, and the port keeps its value.
    std::vector<char> buffer =
        OX_PolledBlock::sizedBuffer(getParamInfo(kPortFile), text, std::strlen(text), true);
    if (!buffer.empty()) ParameterValueSet(kPortFile, buffer.data());
}

bool OX_View_GSwitch::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    const int32_t kind = entry ? entry->id & 0xffff : -1;
    // The unsigned shift fills with zeros, so an index with its top bit set does not turn
    // negative.
    const auto item = entry ? static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16) : 0;
    if (tag != kSettingsMenu) {
        // These edit menu commands are consumed here and never reach the base class. The second
        // one is the id 0x10005.
        if (tag == kEditMenuTag && (kind == 16 || (kind == kKindSize && item == 1))) return true;
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
    switch (kind) {
        case kKindSize: {
            if (item < 1 || item > kNumSizes) return false;
            // The port holds the size relative to 100 %: item 1 sends -5 (factor 0.5), item 6
            // sends 0 (factor 1.0) and item 14 sends 8 (factor 1.8).
            const auto step = static_cast<float>(item - 6);
            ParameterValueSet(kPortScale, &step);
            if (viewMan) viewMan->setScale(sizeFactor(item - 1));
            return true;
        }
        case kKindTheme:
            if (!viewMan) return true;
            if (item == kMakeDefault) {
                viewMan->makeDefaultTheme();
            } else if (const OX_ViewTheme* theme = viewMan->getTheme(item)) {
                // An index without an entry selects nothing.
                viewMan->requestTheme(item);
                sendFileName(theme->name.c_str());
            }
            return true;
        case kKindAntialiasing: {
            if (!viewMan) return true;
            const char* aa = viewMan->getPreferenceString("AllViews", "Text Antialiasing", 0, "YES", 0);
            // A missing preference or a text other than "YES" counts as off, so the pick then
            // stores "YES". mouseDown uses the same test for the tick.
            const bool on = aa && std::strcmp(aa, "YES") == 0;
            viewMan->setPreference("AllViews", "Text Antialiasing", on ? "NO" : "YES", 0, 0, true);
            // Text in any control may look different now, hence the whole root rectangle.
            if (OX_ViewControl* root = viewMan->getRootControl()) viewMan->invalidateRect(root->getRect());
            return true;
        }
        case kKindGamma:
            if (viewMan) viewMan->setGraphicsGamma(item);
            return true;
        default: return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
}

bool OX_View_GSwitch::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    // A standalone call starts and shows the menu itself. Otherwise the rows join a menu that the
    // caller has begun and will show.
    if (standalone) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    if (standalone) return viewMan->popupItemMenu() != 0;
    return true;
}
