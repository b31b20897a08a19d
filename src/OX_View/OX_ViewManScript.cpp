// Reading GUI scripts: the line executors of readScript, the loading
// operations around it (files, inject scripts, texts in memory, the start
// script and themes) and the preference storage the script and the controls
// use.
//
// Hostile input: a script is outside input. Every line is bounded by the
// parsed line's buffers, names are cut to 31 characters, INCLUDE and THEME
// nest at most 16 deep, and the placeholder is replaced in one pass.
#include <optional>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include <boost/filesystem.hpp>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "ObjectLibrary/OX_ScriptLine.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace {

constexpr int32_t kMaxScriptDepth = 16;
constexpr const char* kPlaceholder = "*placeholder*";

// Attribute names of the line kinds.
const OX_ScriptAttribute kType{"type", OX_ScriptAttribute::Text};
// The second member decides where readScript picks up the result: Text comes back as the returned
// word, while Float, Hex and Int values are read from the line's floats, hex and ints arrays. A
// later attribute of the same kind overwrites those numbers, so they are copied out first.
const OX_ScriptAttribute kName{"name", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kBounds{"bounds", OX_ScriptAttribute::Float};
const OX_ScriptAttribute kParent{"parent", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kLayerMask{"layerMask", OX_ScriptAttribute::Hex};
const OX_ScriptAttribute kControl{"control", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kId{"id", OX_ScriptAttribute::Int};
const OX_ScriptAttribute kValue{"value", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kPort{"port", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kModule{"module", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kParameter{"parameter", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kValueString{"valuestring", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kListenTo{"listento", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kExtPort{"extport", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kProperty{"property", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kRgba{"rgba", OX_ScriptAttribute::Hex};
const OX_ScriptAttribute kLocation{"location", OX_ScriptAttribute::Float};
const OX_ScriptAttribute kPath{"path", OX_ScriptAttribute::Int};
const OX_ScriptAttribute kGraphic{"graphic", OX_ScriptAttribute::Text};
const OX_ScriptAttribute kHotspot{"hotspot", OX_ScriptAttribute::Float};
const OX_ScriptAttribute kSize{"size", OX_ScriptAttribute::Float};
const OX_ScriptAttribute kFileName{"filename", OX_ScriptAttribute::Text};

// A static inside the function is built on first use, so a type can be registered during static
// initialisation of another source file, whatever the order. The table is shared by all view
// managers.
std::map<std::string, OX_ViewMan::GraphicFactory>& graphicFactories() {
    static std::map<std::string, OX_ViewMan::GraphicFactory> factories;
    return factories;
}

// A missing start or name gives null, so the line executors can pass an absent attribute straight
// in and test just the result. An object that is not a control is refused before the cast.
OX_ViewControl* findControl(OX_ViewControl* start, const char* name) {
    if (!start || !name) return nullptr;
    OX_GuiObject* hit = OX_GuiObject::findSiblingByName(start, name);
    return hit && (hit->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(hit) : nullptr;
}

// The comparison covers as many characters as an OX_GuiName can hold. The length test then keeps a
// longer name from matching an object that merely shares its first characters. A null on either
// side is no match.
bool nameIs(OX_GuiObject* object, const char* name) {
    return object && name && std::strncmp(object->getName(), name, sizeof(OX_GuiName) - 1) == 0 &&
           std::strlen(name) < sizeof(OX_GuiName);
}

// One left-to-right pass: a parent name holding the placeholder stays as it is.
bool replacePlaceholder(std::string& text, const char* parent) {
    const std::string key = kPlaceholder;
    std::string out;
    size_t from = 0;
    bool found = false;
    // The search runs over the source text while the result grows in out, so inserted names are
    // not scanned again. With parent "Main", "a *placeholder* b" becomes "a Main b". The parent
    // must not be null; both callers test it first.
    for (size_t at; (at = text.find(key, from)) != std::string::npos; from = at + key.size()) {
        out.append(text, from, at - from).append(parent);
        found = true;
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
    return found;
}

// Whether a script stops inside its last line: a file that was cut short.
// A script's lines end with a line break; a last line without one still
// counts as whole unless it stops inside a quoted value or right after an
// attribute's name, where no writer ends a line.
bool endsInsideALine(std::string_view text) {
    if (text.empty()) return false;
    const char last = text.back();
    if (last == '\n' || last == '\r' || last == 0) return false;
    // A zero byte ends a line just as a line break does, here and in the test above. Without any
    // break the whole text is the last line.
    const size_t lineEnd = text.find_last_of(std::string_view("\n\r\0", 3));
    const std::string_view line = lineEnd == std::string_view::npos ? text : text.substr(lineEnd + 1);
    bool quoted = false;
    int32_t words = 0;
    std::string word, lastWord;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The rest of the line is a comment, so an apostrophe in it must not count as an open
        // quote. Inside quotes the same characters belong to the value, as in a path or an
        // address.
        if (!quoted && c == '/' && i + 1 < line.size() && (line[i + 1] == '/' || line[i + 1] == '*')) break;
        if (c == '\'') quoted = !quoted;
        // Blanks separate words only outside quotes, so a quoted value with spaces remains part of
        // its attribute's word.
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!word.empty()) {
                lastWord.swap(word);
                word.clear();
                ++words;
            }
            continue;
        }
        word += c;
    }
    // The last word has no blank after it and is still pending when the loop ends.
    if (!word.empty()) {
        lastWord.swap(word);
        ++words;
    }
    if (quoted) return true;
    // A lone word counts as whole, as a keyword may stand by itself. "CONTROL ty" and "CONTROL
    // type=" are cut, since the last word has no value; "CONTROL type='Pa" was already caught by
    // the open quote; "CONTROL type='Pane'" is whole. With two or more words lastWord is not
    // empty, so back() is valid.
    return words > 1 && (lastWord.find('=') == std::string::npos || lastWord.back() == '=');
}

// Whether the bytes are UTF-8 text without control characters other than
// tab, carriage return and line feed: what every writer of a script puts in.
bool isScriptText(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return false;
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence. Bytes 0x80 to 0xC1 get 0, as they are
        // continuation bytes or could only start an overlong pair. Bytes above 0xF4 fall into the
        // three-byte case and are turned away by the next line, which also makes sure that the
        // sequence ends inside the text before it is read.
        size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (n == 0 || c > 0xF4 || i + n > text.size()) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. For 0xC3 0xA9 this leaves 3, and the loop adds six bits: 3 * 64 + 41 = 233,
        // U+00E9.
        uint32_t code = c & (0xFFu >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3Fu);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

}  // namespace

// A script that announces its line count is held to it: end mark present, count equal, all bytes
// text. One without the count is judged by its ending alone. CutShort is tested before Damaged
// because a cut script lacks lines as well, and the cut is the more exact answer.
OX_ViewMan::ScriptCheck OX_ViewMan::checkScriptText(std::string_view text) {
    // The count line, among the first lines of a script that carries one.
    std::optional<size_t> announced;
    size_t at = 0;
    // Only the first ten lines are searched, so the mark has to stand near the top; further down
    // it is ordinary text.
    for (int line = 0; line < 10 && at < text.size(); ++line) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.rfind(kScriptLinesMark, 0) == 0) {
            const std::string_view digits = l.substr(std::strlen(kScriptLinesMark));
            size_t n = 0;
            // Nine digits at most keep the number within 999999999, which fits a size_t of 32
            // bits. For longer runs n may wrap in the loop, but it is then not used.
            bool number = !digits.empty() && digits.size() <= 9;
            for (const char c : digits) {
                if (c < '0' || c > '9') number = false;
                n = n * 10 + static_cast<size_t>(c - '0');
            }
            // A count line that holds no proper number leaves announced empty, so the script is
            // judged like one that carries no count.
            if (number) announced = n;
            break;
        }
        at = end + 1;
    }
    if (!announced) return endsInsideALine(text) ? ScriptCheck::CutShort : ScriptCheck::Whole;

    // Its end line must be there, whole: without it the script was cut
    // short, at a line boundary or inside a line. Lines after it were added to the
    // script as it came (an overlay of the user's) and are read as before.
    size_t lines = 0;
    bool ended = false;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        const bool broken = end != std::string_view::npos;
        if (!broken) end = text.size();
        std::string_view l = text.substr(from, end - from);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        // Both the count line and the end line are part of the count: an end mark on the fifth
        // line of the script needs an announced 5. Blank lines count too.
        ++lines;
        if (l == kScriptEndMark) {
            // Its writer ends it with a line break: one byte short is a cut.
            ended = broken;
            break;
        }
        from = end + 1;
    }
    // The second test looks at the end of the whole text, so lines added after the end mark can
    // also make a script cut short when they stop inside a line.
    if (!ended || endsInsideALine(text)) return ScriptCheck::CutShort;
    // Whole at both ends: the lines up to the end line must be all there, and
    // everything must be text.
    if (lines != *announced || !isScriptText(text)) return ScriptCheck::Damaged;
    return ScriptCheck::Whole;
}

// Registering a name again replaces the earlier factory. A null name or factory is ignored, so a
// factory found in the table can be called without a test.
void OX_ViewMan::registerGraphicType(const char* typeName, GraphicFactory factory) {
    if (typeName && factory) graphicFactories()[typeName] = factory;
}

OX_Graphic* OX_ViewMan::createGraphicOfType(const char* typeName, OX_ViewMan* viewMan, int32_t theme) {
    if (!typeName) return nullptr;
    const auto factory = graphicFactories().find(typeName);
    return factory == graphicFactories().end() ? nullptr : factory->second(viewMan, theme);
}

// ---------------------------------------------------------------------------
// readScript

void OX_ViewMan::broadcastScriptLine(OX_ScriptLine* line, int32_t count) {
    send(0, OX_ViewMessage::kScriptLine, count, line);
}

// Runs a script line by line: parse moves position on and fills one line buffer, and the keyword
// picks the executor. Lines build on earlier ones, so parents, colours and graphics have to be
// declared before they are named. lastScriptControl and currentScriptContainer are members shared
// with nested reads: after an INCLUDE the outer script goes on from where the nested one left
// them.
void OX_ViewMan::readScript(const char* text, int32_t length, bool editable) {
    lastScriptControl = currentScriptContainer = rootControl;
    if (!text || length <= 0) return;
    auto* line = new OX_ScriptLine;  // 1 KB of words and the number arrays: not on the stack of nested reads
    int32_t position = 0;
    while (position < length) {
        OX_ScriptLine::parse(&position, text, length, line);
        if (line->wordCount == 0) continue;
        const char* keyword = line->words[0];
        // Dot lines are not executed here but sent out as a message. The buffer is reused by the
        // next parse, so a receiver must copy what it wants to keep.
        if (keyword[0] == '.') {
            broadcastScriptLine(line, line->wordCount);
            continue;
        }
        // A word that starts with a character below 'A', such as a digit or '#', cannot be a
        // keyword.
        if (keyword[0] < 'A') continue;
        int32_t n = 0;
        auto text_ = [&](const OX_ScriptAttribute& a) { return OX_ScriptLine::getAttribute(line, a, &n); };

        if (std::strcmp(keyword, "CONTROL") == 0) {
            const char* type = text_(kType);
            if (!type) continue;
            const char* name = text_(kName);
            const std::string controlName = name ? name : "";
            OX_Rect rect{};
            const bool hasBounds = OX_ScriptLine::getAttribute(line, kBounds, &n) != nullptr;
            if (hasBounds) {
                rect = OX_Rect{line->floats[0], line->floats[1], line->floats[2], line->floats[3]};
                const float x0 = std::floor(rect.x), y0 = std::floor(rect.y);
                const float w = std::ceil(rect.x + rect.w) - x0, h = std::ceil(rect.y + rect.h) - y0;
                // The bounds are widened to whole units and compared with what was given: x 10.5
                // with w 20 becomes x 10 with w 21, and the differences add up to 0.5. This is
                // only reported; the control still gets the bounds as written.
                if ((x0 - rect.x) + (y0 - rect.y) + (w - rect.w) + (h - rect.h) != 0.0f) {
                    OX_STD::print("Crazy Bounds - %s", controlName.c_str());
                    rect.print("Bounds");
                }
            }
            const bool hasMask = OX_ScriptLine::getAttribute(line, kLayerMask, &n) != nullptr;
            // Without a layerMask the value is -1, which has all bits set and so covers every
            // layer.
            const int32_t mask = hasMask ? static_cast<int32_t>(line->hex[0]) : -1;
            OX_ViewControl* control = createControl(type, hasBounds ? &rect : nullptr);
            if (!control) {
                // A skin made for a newer build, or a misspelt type: say which.
                OX_STD::print("ERROR: unknown control type '%s' for control '%s'", type, controlName.c_str());
                continue;
            }
            if (editable) {
                control->setEditFlags(control->getEditFlags() | OX_ViewControl::kEditMode);
            } else {
                control->setStateBits(false, true, false);
                control->setEditFlags(control->getEditFlags() & ~OX_ViewControl::kEditMode);
            }
            // The name is set before the parent search because the message about a missing parent
            // prints it, and later lines find the control by it.
            if (name) control->setName(name);
            const char* parentName = text_(kParent);
            OX_ViewControl* parent = nullptr;
            if (parentName) {
                // The search climbs from the control read last through its parents, so the nearest
                // enclosing match wins over a control of the same name elsewhere. The whole tree
                // is searched only if that fails.
                for (OX_ViewControl* c = lastScriptControl; c && !parent; c = c->getParentControl())
                    if (nameIs(c, parentName)) parent = c;
                if (!parent) parent = findControl(rootControl, parentName);
                if (parent && parent->getViewMan() != this)
                    OX_STD::print("NOT SAME VIEWMAN - newParent->getViewMan() != this");
            }
            // An unknown parent does not lose the control: it is reported and the control goes
            // under the root. With no root yet, parent stays null and addControl below makes this
            // control the root.
            if (!parent) {
                OX_STD::print("CONSISTENCY ERROR: Control %s wants parent %s, but couldn't find it", control->getName(),
                              parentName ? parentName : "");
                parent = rootControl;
            }
            if (parent) {
                parent->addSubControl(control, mask, true);
            } else {
                control->setLayerMask(mask);
                addControl(control, nullptr);
            }
            lastScriptControl = control;
            // The parent, not the new control, becomes the container in which the following
            // PROPERTY lines look first.
            if (parent && parent->isContainer()) currentScriptContainer = parent;
        } else if (std::strcmp(keyword, "PROPERTY") == 0) {
            const char* name = text_(kControl);
            if (!name) continue;
            // Three searches from near to far: the control read last, the current container, then
            // the whole tree. When several controls share a name, the property thus reaches the
            // one the script is just building.
            OX_ViewControl* control = nameIs(lastScriptControl, name) ? lastScriptControl : nullptr;
            if (!control) control = findControl(currentScriptContainer, name);
            if (!control) control = findControl(rootControl, name);
            if (!control) continue;
            lastScriptControl = currentScriptContainer = control;
            // Climbs from the control to the nearest container, and stops at the top control even
            // if that is none. Later lookups by name then start close to this control.
            while (currentScriptContainer && !currentScriptContainer->isContainer() &&
                   currentScriptContainer->getParentControl())
                currentScriptContainer = currentScriptContainer->getParentControl();
            const char* property = text_(kName);
            OX_ScriptLine::getAttribute(line, kId, &n);
            const int32_t id = line->ints[0];
            const char* value = text_(kValue);
            if (property && value) control->setProperty(property, id, value);
        } else if (std::strcmp(keyword, "PARAMETER") == 0) {
            const char* name = text_(kControl);
            OX_ViewControl* control = nameIs(lastScriptControl, name) ? lastScriptControl : findControl(rootControl, name);
            if (!control) continue;
            const char* valueString = text_(kValueString);
            // "generic" asks for no named converter, so it is passed on like a missing
            // valuestring.
            if (valueString && std::strcmp(valueString, "generic") == 0) valueString = nullptr;
            control->connectParameter(text_(kPort), text_(kModule), text_(kParameter), valueString);
        } else if (std::strcmp(keyword, "LISTENER") == 0) {
            OX_ViewControl* listener = findControl(rootControl, text_(kControl));
            OX_ViewControl* provider = findControl(rootControl, text_(kListenTo));
            // Both controls have to exist already, so a LISTENER line belongs after the two
            // CONTROL lines it names. Otherwise it is dropped without a message.
            if (!listener || !provider) continue;
            const int32_t slot = listener->findListenerByName(text_(kPort));
            OX_ControlPort* port = provider->findPortByName(text_(kExtPort));
            if (slot >= 0 && port) listener->connectListener(slot, port);
        } else if (std::strcmp(keyword, "V_PROPERTY") == 0) {
            const char* name = text_(kName);
            OX_ScriptLine::getAttribute(line, kId, &n);
            const int32_t id = line->ints[0];
            const char* value = text_(kValue);
            if (name && value) setViewProperty(name, id, value);
        } else if (std::strcmp(keyword, "DEFAULT") == 0) {
            const char* group = text_(kType);
            const char* property = text_(kProperty);
            OX_ScriptLine::getAttribute(line, kId, &n);
            const int32_t id = line->ints[0];
            const char* value = text_(kValue);
            // Each of the three texts is required; the first one missing is named in the log and
            // the line has no effect.
            if (!group) {
                OX_STD::print("type NULL");
            } else if (!property) {
                OX_STD::print("property NULL");
            } else if (!value) {
                OX_STD::print("value NULL");
            } else {
                setPreference(group, property, value, id, 2, false);
            }
        } else if (std::strcmp(keyword, "COLOUR") == 0) {
            const char* name = text_(kName);
            const bool hasRgba = OX_ScriptLine::getAttribute(line, kRgba, &n) != nullptr && n > 0;
            const uint32_t rgba = line->hex[0];
            // A value of 0 is handled like a missing one and the line is skipped, so a colour
            // cannot be set to all zeros this way.
            if (!name || !hasRgba || rgba == 0) continue;
            OX_Colour* colour = findColour(name);
            // A known colour is changed in place rather than replaced, so pointers to it stay
            // valid and its users get the new value. This is how a later script can restyle an
            // earlier one.
            if (colour) {
                colour->setRGBAHex(rgba);
            } else {
                colour = new OX_Colour(this, name, rgba);
                addColour(colour);
                if (!editable) colour->setStateBits(true, true, false);
            }
            if (OX_ScriptLine::getAttribute(line, kLocation, &n) && n > 0) colour->setLocation(line->floats[0]);
        } else if (std::strcmp(keyword, "COL_ELEMENT") == 0) {
            const char* parentName = text_(kParent);
            OX_Colour* parent = parentName ? findColour(parentName) : nullptr;
            const char* name = text_(kName);
            const bool hasRgba = OX_ScriptLine::getAttribute(line, kRgba, &n) != nullptr && n > 0;
            const uint32_t rgba = line->hex[0];
            // An element needs a parent colour declared before it. A new one hangs below that
            // parent instead of in the top list; an existing one is recoloured and marked, but not
            // moved to the parent named here.
            if (!parent || !name || !hasRgba || rgba == 0) continue;
            OX_Colour* colour = findColour(name);
            if (colour) {
                colour->setRGBAHex(rgba);
            } else {
                colour = new OX_Colour(this, name, rgba);
                parent->addChild(colour);
                if (!editable) colour->setStateBits(true, true, false);
            }
            colour->setElement(true);
            if (OX_ScriptLine::getAttribute(line, kLocation, &n) && n > 0) colour->setLocation(line->floats[0]);
        } else if (std::strcmp(keyword, "CURSOR") == 0) {
            if (!OX_ScriptLine::getAttribute(line, kHotspot, &n)) continue;
            // Copied now, because reading the size attribute below fills the same floats array.
            const vec2 hotSpot{line->floats[0], line->floats[1]};
            const char* name = text_(kName);
            const char* graphicName = text_(kGraphic);
            OX_Graphic* graphic = graphicName ? findGraphic(graphicName) : nullptr;
            const bool hasSize = OX_ScriptLine::getAttribute(line, kSize, &n) != nullptr;
            const vec2 size = hasSize ? vec2{line->floats[0], line->floats[1]} : vec2{};
            // The graphic may be null here, if none was named or it is not declared yet. When the
            // name is already in use, addCursor keeps the earlier cursor.
            addCursor(OX_Cursor::create(name ? name : "", graphic, hotSpot, size, hasSize));
        } else if (std::strcmp(keyword, "GRAPHIC") == 0) {
            const char* type = text_(kType);
            if (!type) continue;
            OX_ScriptLine::getAttribute(line, kPath, &n);
            const int32_t path = line->ints[0];
            const char* name = text_(kName);
            // The first graphic of a name is kept and only its state bits follow this read.
            // findGraphic also falls back to theme 0, so a base graphic already loaded keeps a
            // theme's script from creating its own under the same name.
            if (OX_Graphic* existing = name ? findGraphic(name) : nullptr) {
                existing->setStateBits(editable, !editable, false);
                continue;
            }
            if (std::strcmp(type, "png") == 0) continue;
            const auto factory = graphicFactories().find(type);
            if (factory == graphicFactories().end()) continue;
            OX_Graphic* graphic = factory->second(this, currentThemeIndex);
            if (!graphic) continue;
            if (name) graphic->setName(name);
            addGraphic(graphic);
            graphic->setPathIndex(path);
            graphic->setStateBits(editable, !editable, false);
        } else if (std::strcmp(keyword, "GR_PROPERTY") == 0) {
            const char* name = text_(kGraphic);
            OX_Graphic* graphic = name ? findGraphic(name) : nullptr;
            if (!graphic) continue;
            const char* property = text_(kName);
            OX_ScriptLine::getAttribute(line, kId, &n);
            const int32_t id = line->ints[0];
            const char* value = text_(kValue);
            if (property && value) graphic->setProperty(property, id, value);
        } else if (std::strcmp(keyword, "INCLUDE") == 0 || std::strcmp(keyword, "THEME") == 0) {
            // scriptDepth is raised around each nested read, so a script that includes itself
            // stops here. Only this line is skipped; the rest of the script is still read.
            if (scriptDepth >= kMaxScriptDepth) {
                OX_STD::print("ERROR: scripts nest deeper than %d; the line '%s %s' is not followed", kMaxScriptDepth,
                              keyword, line->wordCount > 2 ? line->words[2] : "");
                continue;
            }
            if (keyword[0] == 'I') {
                if (const char* file = text_(kFileName)) {
                    const std::string name = file;  // the line buffer is reused by the nested read
                    loadScriptByName(name);
                }
            } else if (const char* themeName = text_(kName)) {
                const OX_ViewTheme* theme = findTheme(themeName);
                if (!theme) {
                    OX_STD::print("Script doesn't exist, can't load Theme");
                    continue;
                }
                // A copy is needed because theme points into the theme list, and an ALTERNATIVE
                // line in the nested script can add to that list and move its entries.
                const OX_ViewTheme copy = *theme;
                // Set before loading, since graphics created by the nested script are given this
                // index as their theme. It is not put back afterwards. A kind other than 0 comes
                // with a full path; kind 0 is a file name within folder 3.
                currentThemeIndex = copy.kind;
                if (copy.kind != 0)
                    loadSetup(copy.scriptFile, 0, nullptr);
                else
                    loadScriptByName(copy.scriptFile);
            }
        } else if (std::strcmp(keyword, "ALTERNATIVE") == 0) {
            const char* file = text_(kFileName);
            const char* name = text_(kName);
            if (file && name) addTheme(file, name, 0, 0);
        }
    }
    // Lines are skipped with continue and not with return, so the end of the loop leads here and
    // the buffer is freed.
    delete line;
}

// ---------------------------------------------------------------------------
// Loading

void OX_ViewMan::loadSetup(const std::string& pathIn, int32_t editable, const char* parent) {
    overlayLockCount = 0;
    std::string path = pathIn;
    // Editable -1 with an empty path asks for the script of path 6, opened for editing. With a
    // path given, -1 just counts as editable, since any value but 0 does.
    if (editable == -1 && path.empty()) {
        path = getPath(6);
        if (path.empty()) {
            OX_STD::print("ERROR(OX_ViewMan::loadSetup): view setup path invalid.");
            showMessagePane("Installation Issue: No GUI resources");
            return;
        }
        editable = 1;
    }
    OX_STD::print("LOADING %s", path.c_str());
    lastScriptControl = currentScriptContainer = rootControl;
    OX_FileView::FileMap file;
    file.load(boost::filesystem::path(path));
    // Recorded before it is known whether the file could be read, so getScriptPath may name a
    // script that failed. loadedScriptPath further down is set only once there is text. A script
    // loaded into a parent changes neither.
    if (!parent) impl->scriptPath = path;
    if (!file.data()) {
        // No data has two causes that get different messages: the file exists but is empty, or it
        // could not be read at all.
        if (file.empty() && boost::filesystem::exists(boost::filesystem::path(path))) {
            showMessagePane("Installation Issue: GUI Script empty");
        } else {
            OX_STD::print("ALERT Installation Issue: No GUI resources");
            showMessagePane("Installation Issue: No GUI resources");
        }
        return;
    }
    std::string text(file.chars(), static_cast<size_t>(file.size()));
    // The check only reports: a cut or damaged script is still read as far as it goes. The first
    // bad path of either sort is kept, so a nested script loaded later does not hide it.
    switch (checkScriptText(text)) {
        case ScriptCheck::Whole: break;
        case ScriptCheck::CutShort:
            OX_STD::print("ERROR: GUI script '%s' is cut short: its last line is missing or stops in the middle",
                          path.c_str());
            if (impl->cutShortScript.empty()) impl->cutShortScript = path;
            break;
        case ScriptCheck::Damaged:
            OX_STD::print("ERROR: GUI script '%s' is damaged: lines are missing, added or not text", path.c_str());
            if (impl->damagedScript.empty()) impl->damagedScript = path;
            break;
    }
    if (parent) {
        // With a parent given, the placeholder is required. Without it the controls would not end
        // up under that parent, so nothing is read.
        if (!replacePlaceholder(text, parent)) {
            OX_STD::print("'*placeholder*' not found but parent set in loadSetup!");
            return;
        }
    } else {
        impl->loadedScriptPath = path;
    }
    ++scriptDepth;
    readScript(text.c_str(), static_cast<int32_t>(text.size()), editable != 0);
    --scriptDepth;
    if (editRoot) editRoot->setShown(true, OX_ViewControl::kAllLayers, true);
}

int32_t OX_ViewMan::injectSetup(int32_t editable, const char* parent) {
    const std::string path = getPath(9);
    if (path.empty()) {
        OX_STD::print("ERROR(OX_ViewMan::injectSetup): could not load inject file.");
        return 0;
    }
    // The 1 returned next means that a path was set and a load was tried; failures inside
    // loadSetup are not passed on.
    loadSetup(path, editable, parent);
    return 1;
}

// The same steps as loadSetup for a text already in memory: placeholder, depth count, read. The
// text is not checked for completeness and neither script path changes. It is copied first because
// the replacement rewrites it.
void OX_ViewMan::readScriptText(const char* textIn, int32_t editable, const char* parent) {
    if (!textIn) return;
    std::string text = textIn;
    if (parent && !replacePlaceholder(text, parent)) {
        OX_STD::print("'*placeholder*' not found but parent set in loadSetup!");
        return;
    }
    ++scriptDepth;
    readScript(text.c_str(), static_cast<int32_t>(text.size()), editable != 0);
    --scriptDepth;
}

void OX_ViewMan::loadScriptByName(const std::string& fileIn) {
    OX_STD::print("filename %s", fileIn.c_str());
    const std::string scripts = getPath(3);
    std::string script;
    // "default" is not a file name but a request to let loadScriptFromPreset choose. Any other
    // name is looked up in folder 3. If that folder is not set, the path stays empty and loadSetup
    // reports missing resources; it does not turn to path 6, because editable is 0 or 1 here.
    if (fileIn != "default") {
        script = scripts.empty() ? std::string() : (boost::filesystem::path(scripts) / fileIn).string();
    } else {
        std::string name;
        const int32_t kind = loadScriptFromPreset(name);
        // The theme index has to be current before the script is read, as graphics are created for
        // it. For a kind other than 0 the name is already a full path.
        currentThemeIndex = kind;
        if (kind != 0)
            script = name;
        else
            script = scripts.empty() ? std::string() : (boost::filesystem::path(scripts) / name).string();
    }
    OX_STD::print("loadSetup %s", script.c_str());
    loadSetup(script, loadControlsInEditMode ? 1 : 0, nullptr);
}

// Chooses the start script in three steps: the theme named by the engine's "GFile" parameter, then
// the user's "DefaultSkin" preference, then the product's own default. A name that matches no
// registered theme falls through to the next step. The result tells the caller whether file is a
// full path or, for kind 0, a bare file name.
int32_t OX_ViewMan::loadScriptFromPreset(std::string& file) {
    if (viewInterface) {
        if (const ParamInfo* gfile = viewInterface->findParameter("PCore", "GFile")) {
            const auto* data = static_cast<const char*>(viewInterface->getParameterValue(gfile->ParamID));
            const size_t capacity = gfile->maxValue > 0 ? static_cast<size_t>(gfile->maxValue) : 0;
            // maxValue serves as the size of the text buffer, and strnlen keeps the read inside it
            // even if no terminator is there. A size of 0 or less gives an empty name.
            const std::string value = data && capacity ? std::string(data, strnlen(data, capacity)) : std::string();
            if (!value.empty()) {
                for (const OX_ViewTheme& theme : impl->themes) {
                    if (theme.name == value) {
                        OX_STD::print("!OX_STD::Strcmp( G_File, AScript->name ) %s", theme.name.c_str());
                        file = theme.scriptFile;
                        return theme.kind;
                    }
                }
            }
        }
    }
    if (const char* skin = getPreferenceValue("AllViews", "DefaultSkin", 0)) {
        if (const OX_ViewTheme* theme = findTheme(skin)) {
            file = theme->scriptFile;
            OX_STD::print("will load %s, because it's set as user preference default skin", file.c_str());
            return theme->kind;
        }
    }
    // The name array may be filled to its last byte without a terminator, hence the bounded
    // length. A product named "Abc" leads to "Abcdefault.txt".
    file = std::string(impl->processDescription.productName,
                       strnlen(impl->processDescription.productName, sizeof impl->processDescription.productName)) +
           "default.txt";
    return 0;
}

void OX_ViewMan::setViewProperty(const char* name, int32_t id, const char* value) {
    if (!name || !value) return;
    if (std::strcmp(name, "ObjectInstance") == 0) {
        int32_t count = 0;
        // The counter is only ever raised here, so numbers already given out are not used again:
        // at 40, a script value of 25 changes nothing, while 60 moves it to 60. A text that is no
        // number is ignored.
        if (OX_STD::SScanf(value, "%d", &count) == 1 && count > instanceCounter) instanceCounter = count;
    } else if (std::strcmp(name, "Author") == 0) {
        setAuthor(value);
    } else if (std::strcmp(name, "Preference") == 0) {
        OX_Preferences::parsePreferenceValue(id, value, this);
    }
}

// This is the script last asked for without a parent, read or not; getLoadedScriptPath gives the
// last one that delivered text.
const std::string& OX_ViewMan::getScriptPath() const { return impl->scriptPath; }
const std::string& OX_ViewMan::getLoadedScriptPath() const { return impl->loadedScriptPath; }

void OX_ViewMan::addTheme(const std::string& file, const std::string& name, int32_t kind, int32_t flags) {
    // Themes are told apart by their script file, so reading the same ALTERNATIVE line twice adds
    // nothing. Names may repeat, and findTheme then returns the one added first.
    for (const OX_ViewTheme& theme : impl->themes)
        if (theme.scriptFile == file) return;
    impl->themes.push_back(OX_ViewTheme{file, name, kind, flags});
}

const OX_ViewTheme* OX_ViewMan::getTheme(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < impl->themes.size() ? &impl->themes[static_cast<size_t>(index)]
                                                                          : nullptr;
}

const OX_ViewTheme* OX_ViewMan::findTheme(const std::string& name) const {
    for (const OX_ViewTheme& theme : impl->themes)
        if (theme.name == name) return &theme;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Preference storage

void OX_ViewMan::loadPreferences() {
    const OX_ProcessDescription& d = impl->processDescription;
    const OX_ProductInfo info = makeProductInfo(d.productTitle, d.makerName, d.productName, d.productName);
    OX_Preferences::loadPreferences(&info, this);
}

void OX_ViewMan::setPreferenceSilently(const char* group, const char* name, const char* value, int32_t id,
                                       int32_t kind, bool save) {
    setPreferenceValue(group, name, value, id, kind, save, false);
}

int32_t OX_ViewMan::getPreferenceInt(const char* group, const char* name, int32_t id, int32_t defaultValue,
                                     int32_t kind) {
    // A stored text that is no number gives 0, not the default. Only a missing entry takes the
    // default, which is also stored so that the next read finds it.
    if (const char* value = getPreferenceValue(group, name, id)) {
        int32_t v = 0;
        OX_STD::SScanf(value, "%d", &v);
        return v;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", defaultValue);
    setPreference(group, name, text, id, kind, true);
    return defaultValue;
}

float OX_ViewMan::getPreferenceFloat(const char* group, const char* name, int32_t id, float defaultValue,
                                     int32_t kind) {
    if (const char* value = getPreferenceValue(group, name, id)) {
        float v = 0.0f;
        OX_STD::SScanf(value, "%f", &v);
        return v;
    }
    // A text that would not fit an entry (31 characters) is not stored.
    char text[64];
    // "%f" writes all digits before the point: 0.5 becomes "0.500000", 8 characters, but 1e30
    // takes 38 and is not stored. The buffer of 64 holds even the largest float, so the length
    // test sees the whole text.
    const int written = std::snprintf(text, sizeof text, "%f", static_cast<double>(defaultValue));
    if (written > 0 && written <= 31)
        setPreference(group, name, text, id, kind, true);
    else
        OX_STD::print("ERROR: preference %s:%s default %s is too long to store", group, name, text);
    return defaultValue;
}

const char* OX_ViewMan::getPreferenceString(const char* group, const char* name, int32_t id, const char* defaultValue,
                                            int32_t kind) {
    if (const char* value = getPreferenceValue(group, name, id)) return value;
    // A null default is stored as an empty text, yet null is what this call returns; the next call
    // finds the entry and returns its text instead.
    setPreference(group, name, defaultValue ? defaultValue : "", id, kind, true);
    return defaultValue;
}
