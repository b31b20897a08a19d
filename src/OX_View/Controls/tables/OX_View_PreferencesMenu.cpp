/*
 * Shows the preference store as sections of names and value cells that can be folded, with a popup
 * to change a value and a scroll bar it draws itself. Script properties fill the section
 * definitions, display names and ignore lists; showing the pane merges them with the store's
 * entries into sections. Drawing lays these out and records the cell, button and scroll bar
 * positions that the mouse methods test, so clicks refer to the last drawing. A popup choice goes
 * through the view manager to the store. Sections and cells hold plain pointers to store entries
 * and own none of them.
 */
#include "OX_View/Controls/tables/OX_View_PreferencesMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/displays/OX_View_Label.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OX_View/OX_ViewStatusInfo.h"

namespace {
// The constructor passes 10 and 3 as the lengths of this list and the next; the numbers must
// follow when a name is added or removed.
const OX_String32 kColourNames[] = {"Background",       "Border",           "Text",
                                    "BackgroundScrollPane", "BorderScrollPane", "ScrollbarBG",
                                    "ScrollbarHandle",  "HeaderTextColour", "HeaderColour",
                                    "PropertyNameColour"};
const OX_String32 kGraphicNames[] = {"ScrollUp", "ScrollDown", "Expand"};

constexpr const char* kInfoLabelName = "PreferencesMenuInfo";
constexpr const char* kLatencyRemark =
    "* We recommend leaving the 'Base Latency' setting at '16 samples' unless your host supports regular buffer "
    "sizes. Setting 'Base Latency' to 'off' may cause audio distortion.\n";
// Preferences the pane never lists: set elsewhere in the editor, or not by users.
const char* const kAlwaysIgnored[] = {"LayerSelector", "KeyControl",     "NKS Colour Fit", "NKS Auto Map",
                                      "PrefixParamNamesWithModule", "ShortModuleName", "Auto Tag Features"};

// One source for every menu in the process. Null means that no further preferences are left out.
OX_View_PreferencesMenu::PreferenceKeysSource gPreferenceKeysSource = nullptr;

std::string cut(const std::string& text, size_t n = OX_View_PreferencesMenu::kMaxNameChars) {
    return text.substr(0, n);
}

// Compares prefixes, not whole names: an entry "Key" also covers "KeyControl". An empty entry
// would match every text, while a null text matches nothing.
bool startsWithAny(const char* text, const std::vector<std::string>& prefixes) {
    if (!text) return false;
    for (const std::string& p : prefixes)
        if (std::strncmp(text, p.c_str(), p.size()) == 0) return true;
    return false;
}

// Splits "a<delimiter>b"; false without the delimiter.
bool splitAt(const char* value, const char* delimiter, std::string& before, std::string& after) {
    // Splits at the first delimiter: "a->b->c" gives "a" and "b->c". On failure both outputs keep
    // their old contents.
    const char* at = std::strstr(value, delimiter);
    if (!at) return false;
    before.assign(value, static_cast<size_t>(at - value));
    after.assign(at + std::strlen(delimiter));
    return true;
}

// The box's inside filled (half a unit in) and its edge stroked, each when
// its colour is given.
void fillAndFrame(OX_Context* ctx, const OX_Rect& box, OX_Colour* fill, OX_Colour* border) {
    if (fill) {
        ctx->setColour(fill);
        ctx->fillRect(OX_Rect{box.x + 0.5f, box.y + 0.5f, box.w - 1, box.h - 1});
    }
    if (border) {
        ctx->setColour(border);
        ctx->strokeRect(box, 1);
    }
}

// All four edges count as inside, so a rectangle of size zero still contains its own corner;
// mouseDown() checks the width of section buttons for that reason.
bool containsPoint(const OX_Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }
}  // namespace

const char OX_View_PreferencesMenu::kTypeName[] = "PreferencesMenu";
// These four are shared by every instance, so setting one through a property changes the others'
// layout too. rowHeight stays 0 until layout() derives it.
float OX_View_PreferencesMenu::headerHeight = 15;
float OX_View_PreferencesMenu::gapYRow = 5;
float OX_View_PreferencesMenu::gapXColumn = 10;
float OX_View_PreferencesMenu::rowHeight = 0;

// No sections exist yet; they are built when the control is first shown.
OX_View_PreferencesMenu::OX_View_PreferencesMenu(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_PreferencesMenu::create;
    initControl(0, 0, nullptr, 0, nullptr, 10, kColourNames, 3, kGraphicNames, false);
}

OX_View_PreferencesMenu::~OX_View_PreferencesMenu() {
    sections.clear();
    definitions.clear();
}

OX_ViewControl* OX_View_PreferencesMenu::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_PreferencesMenu(owner, rect);
}

// Takes effect at the next buildGroups(), that is, when a pane is shown again.
void OX_View_PreferencesMenu::setMenuPreferenceKeysSource(PreferenceKeysSource source) { gPreferenceKeysSource = source; }
OX_View_PreferencesMenu::PreferenceKeysSource OX_View_PreferencesMenu::getMenuPreferenceKeysSource() {
    return gPreferenceKeysSource;
}

intptr_t OX_View_PreferencesMenu::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Just repaints: the sections are not rebuilt, so an entry added to the store appears after
    // the next showing.
    if (message == 'D') {
        redraw();
        return 0;
    }
    return OX_FontControl::receive(sender, message, argument, data);
}

int32_t OX_View_PreferencesMenu::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The rows follow those of the base class, and the total is returned, so the array must have
    // room for both. Each row holds the address of a field, some of them static and shared between
    // instances.
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = floatRow("headerWidth", &headerWidth, 1, 400, 200, 1);
    out[n++] = floatRow("headerFontSize", &headerFontSize, 10, 50, 10, 1);
    out[n++] = floatRow("headerHeight", &headerHeight, 10, 70, 10, 1);
    out[n++] = intRow("padding", &padding, nullptr, 1, 30, 1, 1);
    out[n++] = intRow("headerTextVOffset", &headerTextVOffset, nullptr, -30, 30, 0, 1);
    out[n++] = intRow("nameTextAlignment", &nameTextAlignment, nullptr, 0, 2, 1, 1);
    out[n++] = intRow("headerTextAlignment", &headerTextAlignment, nullptr, 0, 2, 1, 1);
    out[n++] = intRow("valueTextAlignment", &valueTextAlignment, nullptr, 0, 2, 1, 1);
    out[n++] = floatRow("gapYRow", &gapYRow, 1, 50, 10, 1);
    out[n++] = floatRow("gapXColumn", &gapXColumn, 1, 100, 10, 1);
    out[n++] = floatRow("rowHeightFactor", &rowHeightFactor, 1, 10, 1.2f, 0.1f);
    out[n++] = floatRow("propertyNameOffsetX", &propertyNameOffsetX, 1, 300, 100, 1);
    out[n++] = floatRow("valueWidth", &valueWidth, 1, 300, 100, 1);
    out[n++] = floatRow("propertyNameWidth", &propertyNameWidth, 1, 300, 100, 1);
    out[n++] = floatRow("scrollbarOffsetX", &scrollbarOffsetX, 1, 100, 10, 1);
    out[n++] = floatRow("scrollbarWidth", &scrollbarWidth, 1, 100, 15, 1);
    out[n++] = floatRow("expandButtonSizeFactor", &expandButtonSizeFactor, 0.1f, 1, 0.8f, 0.1f);
    out[n++] = floatRow("scrollSpeed", &scrollSpeed, 1, 100, 1, 1);
    out[n++] = boolRow("showExpandButtons", &showExpandButtons, false);
    out[n++] = floatRow("HLUnderscoreLength", &underscoreLength, 0, 300, 0, 1);
    out[n++] = floatRow("HLUnderscoreOffsetY", &underscoreOffsetY, -50, 50, 0, 1);
    out[n++] = floatRow("HLUnderscoreWidth", &underscoreWidth, 1, 10, 2, 0.1f);
    return n;
}

// ---------------------------------------------------------------------------
// Script properties

void OX_View_PreferencesMenu::addToList(std::vector<std::string>& list, const std::string& text) {
    // Keeps the first occurrence and its place. buildGroups() adds the same names at each showing,
    // and without this test the lists would grow every time.
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// A repeated name replaces its shown text, so there is one entry per preference and the order of
// first use is kept.
void OX_View_PreferencesMenu::setPreferenceDisplayName(const std::string& preference, const std::string& shown) {
    for (DisplayName& d : preferenceDisplayNames)
        if (d.preference == preference) {
            d.shown = shown;
            return;
        }
    preferenceDisplayNames.push_back({preference, shown});
}

// The key is the pair of preference and value. The preference name "All" acts as a wildcard, which
// valueText() looks up last.
void OX_View_PreferencesMenu::setValueDisplayName(const std::string& preference, const std::string& value,
                                                  const std::string& shown) {
    for (ValueName& v : valueDisplayNames)
        if (v.preference == preference && v.value == value) {
            v.shown = shown;
            return;
        }
    valueDisplayNames.push_back({preference, value, shown});
}

bool OX_View_PreferencesMenu::isGroupIgnored(const char* group) const { return startsWithAny(group, groupIgnoreList); }

bool OX_View_PreferencesMenu::isPreferenceIgnored(const char* preference) const {
    return startsWithAny(preference, preferenceIgnoreList);
}

void OX_View_PreferencesMenu::setProperty(const char* propertyName, int32_t id, const char* value) {
    // The base class runs first and handles the descriptor rows; the rest of the method adjusts or
    // extends its result.
    OX_FontControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    const std::string property = propertyName;
    // The settings outside the descriptor table.
    if (property == "displayTextAlignment") OX_STD::SScanf(value, "%d", &displayTextAlignment);
    if (property == "displayTextVAlignment") OX_STD::SScanf(value, "%d", &displayTextVAlignment);
    if (property == "displayTextSize") OX_STD::SScanf(value, "%f", &displayTextSize);
    // Written as a number by outputProperties, as "YES"/"NO" by the descriptor.
    int32_t expand = 0;
    if (property == "showExpandButtons" && OX_STD::SScanf(value, "%d", &expand) == 1)
        showExpandButtons = expand != 0 ? 1 : 0;
    // Runs for every property, which also caps values the base class has just stored.
    nameTextAlignment = std::min(nameTextAlignment, 2);
    headerTextAlignment = std::min(headerTextAlignment, 2);
    valueTextAlignment = std::min(valueTextAlignment, 2);

    std::string before, after;
    if (property == "AddToGroup") {
        if (!splitAt(value, "->", before, after)) {
            OX_STD::print("OX_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: %s", value);
            return;
        }
        // "Audio->Engine" puts the preference group "Audio" into the section titled "Engine". Both
        // parts are cut first, so a long title still finds the section it made earlier.
        const std::string group = cut(before), title = cut(after);
        PreferencesMenuGroup* definition = nullptr;
        for (auto& d : definitions)
            if (d->name == title) definition = d.get();
        // Lines that share a title end up in one section; a new one is made only for an unseen
        // title, which keeps titles unique and sections in script order.
        if (!definition) {
            definitions.push_back(std::make_unique<PreferencesMenuGroup>());
            definition = definitions.back().get();
            definition->name = title;
        }
        definition->addEntry(group);
        return;
    }
    if (property == "PreferenceDisplayName") {
        if (!splitAt(value, "->", before, after)) {
            OX_STD::print("OX_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: %s", value);
            return;
        }
        setPreferenceDisplayName(cut(before), cut(after));
        return;
    }
    if (property == "ValueDisplayName") {
        std::string preference, rest;
        // Split twice: "Quality:1->High" gives the preference "Quality", the value "1" and the
        // shown text "High". The colon is looked for first, so a preference name cannot contain
        // one.
        if (!splitAt(value, ":", preference, rest)) {
            OX_STD::print("OX_View_PreferencesMenu::setProperty no delimiter ':' found, will ignore: %s", value);
            return;
        }
        if (!splitAt(rest.c_str(), "->", before, after)) {
            OX_STD::print("OX_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: %s", value);
            return;
        }
        setValueDisplayName(cut(preference), cut(before), cut(after));
        return;
    }
    if (property == "AddToGroupIgnoreList") {
        addToList(groupIgnoreList, cut(value));
        return;
    }
    if (property == "AddToPreferenceIgnoreList") {
        addToList(preferenceIgnoreList, cut(value));
        return;
    }
    // The list properties above have returned by now. Sections, preference titles and ignore lists
    // take effect at the next buildGroups(), not here.
    layout();
    redraw();
}

// The list lines use the same names and delimiters that setProperty() splits, so both must change
// together. Definitions are written, not the built sections, so sections made up for unlisted
// groups are not saved.
void OX_View_PreferencesMenu::outputProperties(FILE* file) {
    if (!file) return;
    OX_FontControl::outputProperties(file);
    const struct {
        const char* property;
        int32_t value;
    } ints[] = {{"nameTextAlignment", nameTextAlignment}, {"headerTextAlignment", headerTextAlignment},
                {"valueTextAlignment", valueTextAlignment}, {"padding", padding},
                {"headerTextVOffset", headerTextVOffset},   {"showExpandButtons", showExpandButtons}};
    for (const auto& i : ints)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%d'", name, i.property, i.value);
    for (const auto& d : definitions)
        for (const std::string& entry : d->entries)
            std::fprintf(file, "\nPROPERTY control='%s' name='AddToGroup' id='0' value='%s->%s'", name, entry.c_str(),
                         d->name.c_str());
    for (const DisplayName& d : preferenceDisplayNames)
        std::fprintf(file, "\nPROPERTY control='%s' name='PreferenceDisplayName' id='0' value='%s->%s'", name,
                     d.preference.c_str(), d.shown.c_str());
    for (const ValueName& v : valueDisplayNames)
        std::fprintf(file, "\nPROPERTY control='%s' name='ValueDisplayName' id='0' value='%s:%s->%s'", name,
                     v.preference.c_str(), v.value.c_str(), v.shown.c_str());
    // The ignore lists are written as they stand, which for preferences includes the names
    // buildGroups() has added. Reading them back makes no duplicates, thanks to addToList().
    for (const std::string& g : groupIgnoreList)
        std::fprintf(file, "\nPROPERTY control='%s' name='AddToGroupIgnoreList' id='0' value='%s'", name, g.c_str());
    for (const std::string& p : preferenceIgnoreList)
        std::fprintf(file, "\nPROPERTY control='%s' name='AddToPreferenceIgnoreList' id='0' value='%s'", name,
                     p.c_str());
}

void OX_View_PreferencesMenu::copyStyleTo(OX_ViewControl* other) {
    // Copies the text size alone; a control of another kind, or null, is left untouched.
    if (auto* target = dynamic_cast<OX_View_PreferencesMenu*>(other)) target->displayTextSize = displayTextSize;
}

// ---------------------------------------------------------------------------
// Sections

void OX_View_PreferencesMenu::buildGroups() {
    // Starts from copies of the definitions, so those stay free of store pointers and can be
    // reused at the next showing. Because the old sections are dropped, which of them were folded
    // is forgotten.
    sections.clear();
    for (const auto& d : definitions) {
        auto section = std::make_unique<PreferencesMenuGroup>();
        section->name = d->name;
        section->entries = d->entries;
        sections.push_back(std::move(section));
    }
    for (const char* n : kAlwaysIgnored) addToList(preferenceIgnoreList, n);
    // With the host's thread pool the host decides how many threads render.
    OX_View_Interface* vi = viewMan ? viewMan->getViewInterface() : nullptr;
    OX_AudioMan* engine = vi ? vi->getAudioMan() : nullptr;
    if (engine && engine->hasHostPool()) addToList(preferenceIgnoreList, "Number Of Threads");
    addToList(preferenceIgnoreList, "Iterative Mode");
    // The names are matched as prefixes like the rest of the list. Empty names are left out, since
    // an empty prefix would hide every preference.
    if (gPreferenceKeysSource)
        for (const OX_PreferenceDescriptor* key : gPreferenceKeysSource())
            if (key && key->name[0]) addToList(preferenceIgnoreList, key->name);

    OX_PreferencesView* store = viewMan ? viewMan->getPreferences() : nullptr;
    for (OX_PreferenceEntry* e = store ? store->getFirstPreference() : nullptr; e; e = e->next) {
        if (isGroupIgnored(e->group) || isPreferenceIgnored(e->name)) continue;
        // The popup offers the value names, so an entry without them could not be edited.
        if (e->valueNameCount <= 0 || !e->valueNames) {
            OX_STD::print("preference %s for control %s will not be shown in menu because there are no values defined",
                          e->name, e->group);
            continue;
        }
        for (const DisplayName& d : preferenceDisplayNames)
            if (d.preference == e->name) {
                // The title buffer hangs on the store's entry, is allocated once and is
                // overwritten at later showings. Its 32 bytes match the copy function used.
                if (!e->menuTitle) e->menuTitle = new char[32];
                OX_STD::Strcpy32(e->menuTitle, d.shown.c_str());
            }
        bool taken = false;
        // The loops do not stop at the first hit, so a group listed in two sections shows its
        // preferences in both.
        for (auto& section : sections)
            for (const std::string& entry : section->entries)
                if (entry == e->group) {
                    section->preferences.push_back(e);
                    taken = true;
                }
        if (!taken) {
            // A group that no section lists gets its own. Since the group is added as an entry,
            // the next preference of that group finds this section in the loop above.
            auto section = std::make_unique<PreferencesMenuGroup>();
            section->name = cut(e->group, 31);
            section->addEntry(e->group);
            section->preferences.push_back(e);
            sections.push_back(std::move(section));
        }
    }
    // Sorts by the title the user sees, in byte order, so "Zoom" comes before "alpha". Equal
    // titles keep the order of the store.
    for (auto& section : sections)
        std::stable_sort(section->preferences.begin(), section->preferences.end(),
                         [](const OX_PreferenceEntry* a, const OX_PreferenceEntry* b) {
                             const char* ta = a->menuTitle ? a->menuTitle : a->name;
                             const char* tb = b->menuTitle ? b->menuTitle : b->name;
                             return std::strcmp(ta, tb) < 0;
                         });
}

// A name for this very preference beats one for "All", and without either the raw value is shown.
// If "All" maps "1" to "On" and "Quality" maps it to "High", the cell for Quality reads "High".
std::string OX_View_PreferencesMenu::valueText(const OX_PreferenceEntry& preference, const char* value) const {
    for (const ValueName& v : valueDisplayNames)
        if (v.preference == preference.name && v.value == value) return v.shown;
    for (const ValueName& v : valueDisplayNames)
        if (v.preference == "All" && v.value == value) return v.shown;
    return value;
}

std::string OX_View_PreferencesMenu::cellText(const OX_PreferenceEntry& preference) const {
    // The stored value must equal one of the value names; otherwise the cell asks for a choice and
    // does not show a value the popup lacks.
    for (int32_t i = 0; i < preference.valueNameCount && preference.valueNames; ++i)
        if (std::strcmp(preference.valueNames[i], preference.value) == 0) return valueText(preference, preference.value);
    return "-select-";
}

// ---------------------------------------------------------------------------
// The value popup and its choice

bool OX_View_PreferencesMenu::openValuePopup(OX_PreferenceEntry* preference, vec2 point) {
    if (!viewMan || !preference) return false;
    viewMan->beginMenu(this, point, 0);
    // The menu items carry a value name but not its preference, so handleMenuItem() depends on
    // this field. It has to be set before the menu runs.
    currentEditPref = preference;
    // Stays 0 when the stored value matches no name, so the first item then carries the check
    // mark.
    int32_t current = 0;
    for (int32_t i = 0; i < preference->valueNameCount; ++i)
        if (std::strcmp(preference->valueNames[i], preference->value) == 0) current = i;
    for (int32_t i = 0; i < preference->valueNameCount; ++i) {
        const std::string shown = valueText(*preference, preference->valueNames[i]);
        // The value name rides along as the row's data; the title is copied.
        viewMan->addMenuItem(0, kValueItemId, shown.c_str(), nullptr,
                             static_cast<int32_t>(OX_Menu::Checkable | OX_Menu::CopyTitle |
                                                  (i == current ? OX_Menu::Checked : 0u)),
                             preference->valueNames[i]);
    }
    viewMan->runNativeMenu(0, 0);
    return true;
}

bool OX_View_PreferencesMenu::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    if (index == 0) return true;
    const auto* row = static_cast<const OX_ViewMan::MenuEntry*>(entry);
    if (tag == 0 && row && row->id == kValueItemId) {
        OX_PreferenceEntry* p = currentEditPref;
        // A displayKind of -1 marks a preference drawn without a value cell, so no choice can
        // belong to it.
        if (!p || p->displayKind == -1 || !row->userData || !viewMan) {
            OX_STD::print("ERROR!! Well, currentEditPref should not be null at this point..");
            return true;
        }
        // Copied before anything is set, because the data points to the entry's own value names.
        const std::string chosen = static_cast<const char*>(row->userData);
        const std::string prefName = p->name;
        // The position in the list is the setting: the third name calls setGraphicsGamma(2).
        // Nothing further is stored from here.
        if (prefName == "Graphics Gamma") {
            for (int32_t i = 0; i < p->valueNameCount; ++i)
                if (chosen == p->valueNames[i]) viewMan->setGraphicsGamma(i);
            return true;
        }
        // Position i means a scale of 0.5 + 0.1 * i, so position 5 is 1.0. Unlike the gamma, the
        // choice goes on to be stored below.
        if (prefName == "DefaultUISize") {
            for (int32_t i = 0; i < kUiScaleCount; ++i)
                if (chosen == uiScaleNames[i]) viewMan->setScale(0.5f + 0.1f * static_cast<float>(i));
        }
        if (prefName == "DefaultSkin") {
            // Ends at the first null theme. If no theme has the chosen name, the choice is stored
            // below like an ordinary preference.
            for (int32_t i = 0; const OX_ViewTheme* theme = viewMan->getTheme(i); ++i) {
                if (theme->name != chosen) continue;
                if (OX_View_Interface* vi = viewMan->getViewInterface())
                    vi->setStringParameterByName("PCore", "GFile", chosen.c_str());
                // The switch replaces this control's GUI: it runs at the next tick.
                viewMan->setPreferenceSilently(p->group, p->name, chosen.c_str(), p->id, p->kind, true);
                viewMan->requestTheme(i);
                return true;
            }
        }
        // The group and name are copied: setting may rebuild the store's entries.
        const std::string group = p->group;
        // After this call p may point to an entry that is gone, so the code below works with the
        // copied name.
        viewMan->setPreference(group.c_str(), prefName.c_str(), chosen.c_str(), p->id, p->kind, true);
        if (prefName == "WireTransparency" || prefName == "WireWeight")
            viewMan->send(kWireLookMask, kWireLookMessage, 0, nullptr);
        viewMan->requestFullRefresh();
        // A handled choice answers true, so it is not reported as refused.
        return true;
    }
    // Other items belong to the base class. In edit mode they may have changed a property that the
    // geometry depends on, hence the new layout.
    const bool handled = OX_FontControl::handleMenuItem(point, tag, index, entry);
    if (isInEditMode()) {
        layout();
        redraw();
    }
    return handled;
}

// ---------------------------------------------------------------------------
// Showing

void OX_View_PreferencesMenu::setShown(bool shown, int32_t layerMask, bool withSiblings) {
    OX_FontControl::setShown(shown, layerMask, withSiblings);
    // The sections are rebuilt at each showing, which picks up entries, display names and ignore
    // lists changed in the meantime.
    if (shown) {
        buildGroups();
        layout();
    }
    // Called for showing and for hiding with the same memory object, so both directions must reach
    // it.
    hideOverlayPanesTemporarily(overlayMemory, shown, viewMan);
    redraw();
}

// ---------------------------------------------------------------------------
// Geometry

void OX_View_PreferencesMenu::layout() {
    // A reference, so the control's own width is changed: padding 5, bar offset 10, header 200 and
    // bar width 15 give 10 + 10 + 200 + 15 = 235, and at least 100 in any case. With font size 12,
    // factor 1.2 and a gap of 5, a row is 19.4 high.
    OX_Rect& b = *getRect();
    b.w = std::max(100.0f, 2.0f * static_cast<float>(padding) + scrollbarOffsetX + headerWidth + scrollbarWidth);
    columnRect = OX_Rect{b.x + static_cast<float>(padding), b.y + 1, headerWidth, b.h - 2};
    visibleHeight = b.h - 2;
    rowHeight = fontSize * rowHeightFactor + gapYRow;
}

// Adds the parts per section, each truncated as it is added. With a gap of 5 and a header of 15, a
// folded section counts 2 + 20 = 22; three rows of 19.4 add 58 when it is open.
int32_t OX_View_PreferencesMenu::contentHeight() const {
    int32_t c = 0;
    for (const auto& s : sections) {
        c += static_cast<int32_t>(gapYRow * 0.5f);
        c += static_cast<int32_t>(headerHeight + gapYRow);
        if (s->expanded) c += static_cast<int32_t>(static_cast<float>(s->preferences.size()) * rowHeight);
    }
    return c;
}

// How far the content can move up: 5 for the top gap plus 102 of content in a height of 80 gives
// 27. Content that fits gives 0.
int32_t OX_View_PreferencesMenu::scrollRange() const {
    const float r = static_cast<float>(static_cast<int32_t>(gapYRow) + contentHeight()) - visibleHeight;
    return r > 0 ? static_cast<int32_t>(r) : 0;
}

void OX_View_PreferencesMenu::clampScroll() {
    // The offset is 0 at the top and negative further down. The range is at least 0, so the lower
    // bound cannot pass the upper one, as std::clamp requires.
    scrollOffset = std::clamp(scrollOffset, -static_cast<float>(scrollRange()), 0.0f);
}

// The handle takes the visible share of the track: 100 of 400 on a track of 80 gives 20, raised to
// 30 for a bar width of 15 to stay easy to grab. The cap comes last, so on a very short track the
// handle fills it and does not stick out.
float OX_View_PreferencesMenu::handleLengthFor(float areaHeight) const {
    const float total = static_cast<float>(static_cast<int32_t>(gapYRow) + contentHeight());
    float length = total > 0 ? visibleHeight / total * areaHeight : areaHeight;
    length = std::max(length, 2.0f * scrollbarWidth);
    return std::min(length, areaHeight);
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_PreferencesMenu::resolveColours() {
    // The control's own colour wins and the named one fills in. The cell fill has no fallback, and
    // with a null colour fillAndFrame() leaves the cell unfilled.
    auto pick = [this](int32_t slot, const char* fallback) {
        OX_Colour* c = getColour(slot);
        return c || !fallback || !viewMan ? c : viewMan->findColour(fallback);
    };
    colours.border = pick(kBorder, "black");
    colours.cellText = pick(kText, "red");
    colours.cellFill = pick(kBackground, nullptr);
    colours.headerText = pick(kHeaderTextColour, "black");
    colours.headerFill = pick(kHeaderColour, "white");
    colours.name = pick(kPropertyNameColour, "white");
}

// Looks the label up by name from the root control. Whether it really is a label is checked by
// draw(), which ignores another kind.
OX_ViewControl* OX_View_PreferencesMenu::findInfoLabel() {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    return root ? static_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(root, kInfoLabelName)) : nullptr;
}

// Takes positions relative to the control and adds its origin. The section is passed so that its
// button rectangle can be stored for mouseDown().
void OX_View_PreferencesMenu::drawGroupHeader(OX_Context* ctx, float x, float y, float width, float height,
                                              const std::string& text, int32_t alignment,
                                              PreferencesMenuGroup& section) {
    const OX_Rect& b = *getRect();
    x += b.x;
    y += b.y;
    ctx->saveState();
    ctx->setColour(colours.headerText);
    ctx->setFontSize(headerFontSize);
    const OX_Rect box{x + 0.5f, y + 0.5f, width - 1, height - 1};
    fillAndFrame(ctx, box, colours.headerFill, colours.border);
    // Left-aligned text, alignment 0, is moved in by half a font size; other alignments use the
    // full width.
    const float indent = alignment == 0 ? headerFontSize * 0.5f : 0.0f;
    ctx->setColour(colours.headerText);
    ctx->drawText(text.c_str(), OX_Rect{x + indent, y + static_cast<float>(headerTextVOffset), width - indent, height},
                  alignment, 1);
    if (underscoreLength > 0) {
        const float lineY = box.y + box.h + underscoreOffsetY;
        ctx->drawLine(vec2{x + indent, lineY}, vec2{x + indent + underscoreLength, lineY}, underscoreWidth);
    }
    ctx->restoreState();
    if (showExpandButtons) {
        const float s = expandButtonSizeFactor * height;
        // Kept in absolute coordinates, unlike the value cells. The button is centred in a square
        // at the right end: height 15 and factor 0.8 give a side of 12 with margins of 1.5, so in
        // a header 200 wide it starts at 186.5.
        section.toggleRect = OX_Rect{x + width - height + (height - s) * 0.5f, y + (height - s) * 0.5f, s, s};
        const OX_Rect button{section.toggleRect.x + 0.5f, section.toggleRect.y + 0.5f, s - 1, s - 1};
        ctx->setColour(colours.headerText);
        ctx->strokeRect(button, 1);
        if (OX_Graphic* g = getGraphic(kExpand)) g->drawScaled(ctx, button, section.expanded ? 1.0f : 0.0f);
    }
}

void OX_View_PreferencesMenu::drawValueCell(OX_Context* ctx, float x, float y, float width, const std::string& text,
                                            int32_t alignment) {
    const OX_Rect& b = *getRect();
    x += b.x;
    y += b.y;
    const OX_Rect box{x + 0.5f, y + 0.5f, width - 1, fontSize * rowHeightFactor - 1};
    fillAndFrame(ctx, box, colours.cellFill, colours.border);
    const float indent = alignment == 0 ? fontSize * 0.5f : 0.0f;
    ctx->setColour(colours.cellText);
    ctx->drawText(text.c_str(), OX_Rect{x + indent, y + vOffset, width - indent, fontSize * 1.1f}, alignment, 1);
}

// Besides drawing, this stores the track, handle and lower button positions used by the mouse
// methods. trackTop and downButtonTop are relative to the control, but handleY is absolute.
void OX_View_PreferencesMenu::drawScrollbar(OX_Context* ctx, float x, float y, OX_Colour* colour) {
    const OX_Rect& b = *getRect();
    const float sbw = scrollbarWidth;
    const OX_Rect up{b.x + x + 0.5f, b.y + y + 0.5f, sbw - 1, sbw - 1};
    ctx->setColour(colour);
    ctx->strokeRect(up, 1);
    if (OX_Graphic* g = getGraphic(kScrollUp)) g->drawScaled(ctx, up, 1.0f);

    // The track starts 1.2 bar widths down and ends as far from the bottom. With width 15 and
    // height 300 it runs from 18 to 282, leaving 3 units to the lower button at 285.
    trackTop = y + sbw * 1.2f;
    const OX_Rect track{b.x + x, b.y + trackTop, sbw, b.h - 2.4f * sbw};
    trackHeight = track.h;
    const OX_Rect inner{track.x + 1, track.y + 1, track.w - 2, track.h - 2};
    if (OX_Colour* bg = getColour(kScrollbarBG)) {
        ctx->setColour(bg);
        ctx->fillRect(inner);
    }
    ctx->setColour(colour);
    ctx->strokeRect(inner, 1);

    const float inset = 0.15f * sbw;
    const OX_Rect area{inner.x + inset, inner.y + inset, inner.w - 2 * inset, inner.h - 2 * inset};
    handleLength = handleLengthFor(area.h);
    const float range = static_cast<float>(static_cast<int32_t>(gapYRow) + contentHeight()) - visibleHeight;
    handleY = area.y;
    // The handle's free travel mirrors the scroll range: offset -50 of range 100, on an area of
    // 200 with a handle of 60, moves it down by 70. The range test also prevents a division by
    // zero.
    if (scrollOffset != 0 && range > 0) handleY += (area.h - handleLength) * -scrollOffset / range;
    OX_Colour* handle = getColour(kScrollbarHandle);
    ctx->setColour(handle ? handle : colour);
    ctx->fillRect(OX_Rect{area.x + 0.5f, handleY + 0.5f, area.w - 1, handleLength - 1});

    downButtonTop = b.h - sbw;
    const OX_Rect down{b.x + x + 0.5f, b.y + downButtonTop + 0.5f, sbw - 1, sbw - 1};
    ctx->setColour(colour);
    ctx->strokeRect(down, 1);
    if (OX_Graphic* g = getGraphic(kScrollDown)) g->drawScaled(ctx, down, 1.0f);
}

void OX_View_PreferencesMenu::draw(OX_Context* ctx) {
    if (!ctx) return;
    auto* info = dynamic_cast<OX_View_Label*>(findInfoLabel());
    // Emptied at each drawing and filled again only if the latency row is reached, so the remark
    // goes away when that row's section is folded.
    if (info) info->setText("");
    resolveColours();
    // layout() has to come before clampScroll(), which needs the new visible height. The clamp
    // also catches an offset left too large by a folded section or by mouseDrag(), which does not
    // clamp.
    layout();
    clampScroll();
    const OX_Rect& b = *getRect();

    ctx->saveState();
    ctx->setFontSize(fontSize);
    float y = gapYRow + scrollOffset;
    // The cells are collected afresh, so mouseDown() tests the positions of this drawing and not
    // those of an earlier scroll position.
    rows.clear();
    const OX_Rect pane{b.x, b.y + 1, headerWidth + 2.0f * static_cast<float>(padding), b.h - 2};
    if (OX_Colour* c = getColour(kBackgroundScrollPane)) {
        ctx->setColour(c);
        ctx->fillRect(pane);
    }
    if (OX_Colour* c = getColour(kBorderScrollPane)) {
        ctx->setColour(c);
        ctx->strokeRect(pane, 1);
    }
    // Keeps scrolled rows from being painted over the pane's edge.
    ctx->setClipRect(OX_Rect{columnRect.x, b.y + 7, headerWidth, b.h - 10});

    const float pad = static_cast<float>(padding);
    const float cellHeight = fontSize * rowHeightFactor;
    for (auto& section : sections) {
        if (section->preferences.empty()) continue;
        // Positions are cut to whole units so that lines drawn half a unit in stay sharp at any
        // scroll offset.
        y = std::trunc(y);
        drawGroupHeader(ctx, pad, y, headerWidth, headerHeight, section->name, headerTextAlignment, *section);
        ctx->setFontSize(fontSize);
        y = std::trunc(y + headerHeight + gapYRow);
        if (!section->expanded) continue;
        for (OX_PreferenceEntry* p : section->preferences) {
            std::string label = p->menuTitle ? p->menuTitle : p->name;
            // Tests the store's name, so a changed display title does not lose the star that
            // points to the remark.
            if (info && std::strcmp(p->name, "BaseLatencyBuffer16") == 0) {
                label = "* " + label;
                info->setText(kLatencyRemark);
            }
            const float nameX = b.x + pad + propertyNameOffsetX;
            if (isInEditMode()) {
                ctx->saveState();
                ctx->setColour(viewMan ? viewMan->findColour("red") : nullptr);
                ctx->strokeRect(OX_Rect{nameX + 0.5f, b.y + y + 0.5f, propertyNameWidth - 1, cellHeight - 1}, 0.5f);
                ctx->restoreState();
            }
            const float indent = nameTextAlignment == 0 ? fontSize * 0.5f : 0.0f;
            ctx->setColour(colours.name);
            ctx->drawText(label.c_str(),
                          OX_Rect{nameX + indent, b.y + y + vOffset, propertyNameWidth - indent, fontSize * 1.1f},
                          nameTextAlignment, 1);
            // With displayKind -1 just the name is drawn, and no cell is recorded for clicks.
            if (p->displayKind != -1) {
                const float cellX = pad + propertyNameOffsetX + propertyNameWidth + gapXColumn;
                drawValueCell(ctx, cellX, y, valueWidth, cellText(*p), valueTextAlignment);
                // Recorded relative to the control and one unit larger on each side than the drawn
                // cell; mouseDown() compares it with a relative point.
                rows.push_back(ValueCell{OX_Rect{cellX - 1, y - 1, valueWidth + 2, cellHeight + 2}, p});
            }
            y = std::trunc(y + rowHeight);
        }
        y = std::trunc(y + gapYRow * 0.5f);
    }
    // Ends the clipping to the column first, because the scroll bar lies to the right of it.
    ctx->restoreState();
    drawScrollbar(ctx, 2.0f * pad + headerWidth + scrollbarOffsetX, 0, colours.border);
}

// ---------------------------------------------------------------------------
// Mouse

void OX_View_PreferencesMenu::doubleClick(const vec2* point, uint32_t modifiers) { mouseDown(point, modifiers); }

// Tries the value cells, then the section buttons, then the scroll bar. True means that a popup
// was opened or a drag of the handle began; folding and stepping answer false.
bool OX_View_PreferencesMenu::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    clickPoint = *point;
    // Forgets the preference of an earlier popup, so a later menu choice cannot be applied to it.
    currentEditPref = nullptr;
    const OX_Rect& b = *getRect();
    const vec2 p{point->x - b.x, point->y - b.y};
    for (const ValueCell& cell : rows)
        if (containsPoint(cell.rect, p.x, p.y) && cell.preference->displayKind != -1)
            return openValuePopup(cell.preference, p);
    const float pad = static_cast<float>(padding);
    if (p.x < 2.0f * pad + headerWidth + scrollbarOffsetX) {
        bool flipped = false;
        for (auto& section : sections)
            if (section->toggleRect.w > 0 && containsPoint(section->toggleRect, point->x, point->y)) {
                section->expanded = !section->expanded;
                flipped = true;
            }
        if (flipped) redraw();
        return false;
    }
    // The scroll bar.
    const float lengthOnTrack = handleLengthFor(trackHeight);
    // One click moves by a fifth of the handle's free travel, at least 10: a track of 264 with a
    // handle of 64 gives 40.
    const float step = std::max(10.0f, (trackHeight - lengthOnTrack) / 5.0f);
    // Covers the upper button and the small gap under it. Adding to the offset moves towards 0,
    // the top.
    if (p.y <= trackTop) {
        scrollOffset += step;
        clampScroll();
        redraw();
        return false;
    }
    if (p.y < downButtonTop) {
        dragging = true;
        // handleY is absolute, so the origin is taken off before comparing with the relative
        // point.
        const float top = handleY - b.y;
        if (p.y >= top && p.y <= top + handleLength)
            grabOffset = p.y - top;
        else
            // A click on the track beside the handle grabs its middle, so the
            // first drag does not jump by an old offset.
            grabOffset = handleLength * 0.5f;
        return true;
    }
    // What remains is the lower button; the offset becomes more negative and the clamp stops it at
    // the end of the content.
    scrollOffset -= step;
    clampScroll();
    redraw();
    return false;
}

void OX_View_PreferencesMenu::mouseDrag(const vec2* point) {
    if (!dragging || !point) return;
    const OX_Rect& b = *getRect();
    const float yl = std::trunc(point->y - b.y);
    // Pointer positions beyond the ends of the track are ignored, and the drag goes on when the
    // pointer returns.
    if (yl < trackTop || yl > trackTop + trackHeight) return;
    // Compares the pointer with the grabbed spot on the handle as last drawn: 10 units below it
    // lowers the offset by 10. The limits are applied by clampScroll() in the next drawing, which
    // also updates handleY for the next event.
    scrollOffset -= (yl + b.y) - (handleY + grabOffset);
    redraw();
}

void OX_View_PreferencesMenu::mouseUp(const vec2*) { dragging = false; }

void OX_View_PreferencesMenu::mouseWheel(int32_t amount, uint32_t) {
    // When everything fits there is nothing to scroll, so a leftover offset is reset.
    if (static_cast<float>(static_cast<int32_t>(gapYRow) + contentHeight()) < visibleHeight) {
        scrollOffset = 0;
        redraw();
        return;
    }
    const int32_t step = static_cast<int32_t>(static_cast<float>(amount) * scrollSpeed);
    // Steps of one unit or less are dropped: amount 1 at speed 1 does nothing, while amount 3 at
    // speed 2 scrolls by 6. A positive amount moves towards the top.
    if (step >= -1 && step <= 1) return;
    scrollOffset += static_cast<float>(step);
    clampScroll();
    redraw();
}
