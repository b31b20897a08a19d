/*
 * Gives text controls their font, size, alignment and offset, and keeps one font list that all of
 * them share. Constructors and destructors count the living controls: the first scans the font
 * folder, and the last deletes the list. A font is chosen by script through setProperty() or by
 * menu through performEditMenu() and handleMenuItem(); both paths end in the virtual setFont(), so
 * a derived control can react. Controls hold plain pointers into the list, so a font must not be
 * deleted while a control still uses it.
 */
#include "OX_View/OX_FontControl.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <vector>

#include "OX_View/OX_Font.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"

namespace fs = boost::filesystem;

namespace {

OX_Font* gFontList = nullptr;
// Goes up at the end of each constructor and down in each destructor. The change from 0 starts the
// scan and the return to 0 deletes the list, so both places must stay in step.
int32_t gFontControls = 0;

// Stored in the upper 16 bits of a menu row's id, above the command kind. Font rows leave those
// bits 0, which is how handleMenuItem() tells the two submenus apart.
constexpr int32_t kFontSizeArgument = 1;
constexpr int32_t kMenuCheckable = 0x20000;
constexpr int32_t kMenuChecked = 0x40000;
constexpr int32_t kMenuWholeSelection = 0x200000;
constexpr int32_t kPreferenceKindView = 1;

const OX_String32 kAlignmentNames[] = {"left", "center", "right", ""};
const OX_String32 kVAlignmentNames[] = {"top", "center", "bottom", ""};

struct SizeItem {
    const char* title;
    float size;
};
// Menu rows carry the address of an item's size, so this table must outlive every open menu; a
// local array would leave those pointers dangling.
const SizeItem kSizeItems[] = {{"6px", 6},   {"7px", 7},   {"8px", 8},   {"9px", 9},   {"10px", 10},
                               {"11px", 11}, {"12px", 12}, {"13px", 13}, {"14px", 14}, {"18px", 18},
                               {"22px", 22}, {"28px", 28}, {"36px", 36}, {"48px", 48}, {"72px", 72}};

void appendFont(OX_Font* added) {
    if (gFontList)
        gFontList->appendSibling(added);
    else
        gFontList = added;
}

}  // namespace

OX_FontControl::OX_FontControl(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    if (viewMan) {
        // The fallback values repeat the field initialisers in the header, so a control without a
        // view manager starts with the same style as one without stored preferences.
        alignment = viewMan->getPreferenceInt("Font", "FontAlignment", 0, kAlignCenter, kPreferenceKindView);
        vAlignment = viewMan->getPreferenceInt("Font", "FontVAlignment", 0, kAlignMiddle, kPreferenceKindView);
        fontSize = viewMan->getPreferenceFloat("Font", "FontSize", 0, 9.0f, kPreferenceKindView);
        vOffset = viewMan->getPreferenceFloat("Font", "FontVOffset", 0, -2.0f, kPreferenceKindView);
    }
    // The class is named because an override in a derived class can't run yet: that part of the
    // object doesn't exist during this constructor.
    OX_FontControl::setFont(nullptr);
    // Only the step from no controls to one scans. If that first control has no folder, the list
    // stays empty for the later ones too, until the count has returned to 0.
    if (gFontControls == 0) {
        const std::string folder = viewMan ? viewMan->getPath(kFontsPathIndex) : std::string();
        if (!folder.empty()) {
            gFontList = nullptr;
            scanFontFolder(folder, 0, kMaxScanDepth);
        } else {
            OX_STD::print("ERROR(OX_FontControl::OX_FontControl): Could not create font list, no font path set.");
        }
    }
    ++gFontControls;
}

OX_FontControl::~OX_FontControl() {
    if (--gFontControls == 0) {
        delete gFontList;
        // Cleared so that getFontList() and findFont() see an empty list, and the next first
        // control starts from nothing.
        gFontList = nullptr;
    }
}

OX_Font* OX_FontControl::getFontList() { return gFontList; }
int32_t OX_FontControl::getFontControlCount() { return gFontControls; }

OX_Font* OX_FontControl::findFont(const char* fontName) {
    // The downcast relies on the list holding nothing but OX_Font nodes, which appendFont()
    // ensures by its parameter type. An empty list gives null.
    return static_cast<OX_Font*>(OX_GuiObject::findSiblingByName(gFontList, fontName));
}

void OX_FontControl::scanFontFolder(const std::string& folder, int32_t depth, int32_t maxDepth) {
    boost::system::error_code error;
    std::vector<fs::path> entries;
    // The error_code forms keep a missing or unreadable folder from throwing. An error ends the
    // loop, and the entries gathered so far are still used.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        boost::system::error_code statusError;
        const fs::file_status status = fs::status(entry, statusError);
        if (statusError) continue;
        if (fs::is_directory(status)) {
            // A sub-folder's fonts enter the list at the folder's place in the sorted order.
            // Starting at 0 with a limit of 8, folders down to depth 8 are read and deeper ones
            // ignored, which also ends a loop of directory links.
            if (depth < maxDepth) scanFontFolder(entry.string(), depth + 1, maxDepth);
        } else if (fs::is_regular_file(status) && entry.extension() == ".ttf") {
            // The font is named after the file without its last extension: "Sans.Bold.ttf" becomes
            // "Sans.Bold", the name that scripts must use.
            appendFont(new OX_Font(entry.stem().string().c_str(), entry.string().c_str()));
        }
    }
}

void OX_FontControl::setFont(OX_Font* newFont) { font = newFont; }
void OX_FontControl::setFontSize(float size) { fontSize = size; }
float OX_FontControl::getFontSize() { return fontSize; }
void OX_FontControl::setFontAlignment(int32_t value) { alignment = value; }
void OX_FontControl::setFontVAlignment(int32_t value) { vAlignment = value; }
void OX_FontControl::setFontVOffset(float offset) { vOffset = offset; }

int32_t OX_FontControl::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The rows hold the addresses of the fields, so OX_View_Property reads and writes this control
    // directly, without passing through the virtual setters.
    out[0] = floatRow("FontSize", &fontSize, 7, 100, 9, 1);
    out[1] = floatRow("FontVOffset", &vOffset, -20, 20, -2, 1);
    out[2] = intRow("FontAlignment", &alignment, kAlignmentNames, 0, 2, 1, 1);
    out[3] = intRow("FontVAlignment", &vAlignment, kVAlignmentNames, 0, 2, 1, 1);
    return 4;
}

void OX_FontControl::copyStyleTo(OX_ViewControl* other) {
    auto* target = dynamic_cast<OX_FontControl*>(other);
    if (!target) return;
    target->alignment = alignment;
    target->vAlignment = vAlignment;
    target->fontSize = fontSize;
    target->vOffset = vOffset;
    // Comes last and through the virtual setter, so an override that lays out the text already
    // finds the new size, alignments and offset.
    target->setFont(font);
}

void OX_FontControl::copyFontSettings(OX_FontControl* other) {
    if (!other) return;
    other->font = font;
    other->alignment = alignment;
    other->vAlignment = vAlignment;
    other->fontSize = fontSize;
    other->vOffset = vOffset;
}

void OX_FontControl::outputProperties(FILE* file) {
    if (!file) return;
    if (font) std::fprintf(file, "\nPROPERTY control='%s' name='font' id='0' value='%s'", name, font->getName());
    OX_ViewControl::outputProperties(file);
}

void OX_FontControl::setProperty(const char* propertyName, int32_t id, const char* value) {
    if (propertyName && std::strcmp(propertyName, "font") == 0) {
        // No value picks the list's first font.
        setFont(!gFontList ? nullptr : value ? findFont(value) : gFontList);
        if (!font) OX_STD::print("%s - Font unavailable: %s", name, value ? value : "");
    }
    OX_ViewControl::setProperty(propertyName, id, value);
}

bool OX_FontControl::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) beginEditMenu(point);
    // Passes false so that the base only adds its rows; the menu is opened once, below, by the
    // outermost call.
    OX_ViewControl::performEditMenu(point, false);
    const int32_t selection = isSelected() ? kMenuWholeSelection : 0;
    const int32_t fonts = viewMan->addSubMenu(0, "Font", nullptr, false);
    for (OX_Tree* t = gFontList; t; t = t->getNext()) {
        auto* f = static_cast<OX_Font*>(t);
        OX_STD::print("inserting %s", f->getName());
        viewMan->addMenuItem(fonts, kMenuKindFont, f->getName(), nullptr,
                             kMenuCheckable | (f == font ? kMenuChecked : 0) | selection, f);
    }
    const int32_t sizes = viewMan->addSubMenu(0, "Font Size", nullptr, false);
    for (const SizeItem& item : kSizeItems)
        viewMan->addMenuItem(sizes, kMenuKindFont | (kFontSizeArgument << 16), item.title, nullptr,
                             kMenuCheckable | (item.size == fontSize ? kMenuChecked : 0) | selection,
                             const_cast<float*>(&item.size));
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_FontControl::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    // Index 0 counts as handled and changes nothing; the base class isn't told.
    if (index == 0) return true;
    const auto* row = static_cast<const OX_ViewMan::MenuEntry*>(entry);
    if (tag == kEditMenuTag && row && (row->id & 0xffff) == kMenuKindFont) {
        // Decides what userData points to: a float in kSizeItems for size rows, an OX_Font for
        // font rows. Mixing them up would read the wrong type.
        if ((row->id >> 16) == kFontSizeArgument) {
            const float chosen = row->userData ? *static_cast<const float*>(row->userData) : fontSize;
            setFontSize(chosen);
            OX_STD::print("oi, %s FontSize %f - %f", name, static_cast<double>(getFontSize()),
                          static_cast<double>(chosen));
            redraw();
            return OX_ViewControl::handleMenuItem(point, tag, index, entry);
        }
        setFont(static_cast<OX_Font*>(row->userData));
        redraw();
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entry);
}
