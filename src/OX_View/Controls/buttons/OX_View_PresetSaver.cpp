/*
 * Runs a control that shows a preset name and saves, loads, copies and pastes what belongs to it.
 * Connecting the preset port settles listName, and list() uses that name to fetch the list from
 * the bridge afresh each time. With a preset connected, a click opens the browser panes or the
 * module menu; without one it saves the whole patch through a dialog, in the format held by the
 * bridge's integer setting. Dialog handlers and menu actions run later, so they capture ids, names
 * and the bridge instead of this control. Copied module settings sit in one record shared by the
 * whole process.
 */
#include "OX_View/Controls/buttons/OX_View_PresetSaver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <boost/filesystem.hpp>

#include "OX_View/Controls/buttons/OX_PresetSaverList.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/Controls/value/OX_ControlFace.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "clipboard/OX_Clipboard.h"

namespace bfs = boost::filesystem;

const char OX_View_PresetSaver::kTypeName[] = "PresetSaver";

namespace {

const int32_t kPresetSaverTextKinds[] = {1540};
const int32_t kFormatKinds[] = {0};
const int32_t kLockKinds[] = {4, 260};
// The third field must equal the length of the kind array beside it: one, one and two entries
// here.
const OX_PortType kPresetSaverPorts[] = {
    {0, "MPreset", 1, kPresetSaverTextKinds},
    {1, "Format", 1, kFormatKinds},
    {2, "Lockable", 2, kLockKinds},
};
// The order matters: draw() asks for colour 2, which is "Text". The constructor passes the lengths
// of this table and the next one as 5 and 2, so adding an entry means changing those counts too.
const OX_String32 kPresetSaverColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const OX_String32 kPresetSaverGraphics[] = {"PresetSaverBackground", "PresetSaverForeGround"};

// Compared with the low 16 bits of a menu entry's id in handleMenuItem(); the upper bits are
// ignored there.
constexpr int32_t kAttachPaneKind = 16;

// A function-local static, so the record is built on first use and is the same one for all savers.
// The pointer stays null until something is copied.
std::unique_ptr<ModuleSettingsClipboard>& clipboardRecord() {
    static std::unique_ptr<ModuleSettingsClipboard> record;
    return record;
}

// Cuts UTF-8 text to at most `maxBytes` bytes without splitting a character
// (whole grapheme clusters when the text is valid, code points otherwise).
std::string cutToBytes(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    try {
        return OX_STD::truncateGraphemes(text, maxBytes + 1);
    } catch (const std::exception&) {
        // text[cut] is the first byte to be dropped. While it is a continuation byte (10xxxxxx)
        // the cut lies inside a character and moves back. Example: "aé" is 61 C3 A9; with maxBytes
        // 2, A9 moves the cut to 1, where C3 starts a character, so "a" is kept. The index is
        // valid because the text is longer than maxBytes here.
        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        return text.substr(0, cut);
    }
}

// "{key}" in a translated template replaced by the value (user text is
// never read as a format).
std::string fillIn(std::string text, const std::string& key, const std::string& value) {
    const std::string marker = "{" + key + "}";
    // The search goes on behind the inserted value, so a value that itself contains the marker is
    // not expanded again and cannot loop forever.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}

// Reads the parameter's present text from the bridge. A missing bridge, parameter or value gives
// an empty string, so callers need not tell these cases apart.
std::string parameterText(OX_View_Interface* vi, const ParamInfo* p) {
    if (!vi || !p) return std::string();
    const auto* text = static_cast<const char*>(vi->getParameterValue(p->ParamID));
    if (!text) return std::string();
    // For text parameters maxValue is the capacity in bytes. It bounds the read below, so a text
    // that fills its buffer without a closing zero is not overrun; zero or less yields an empty
    // string.
    const size_t size = p->maxValue > 0 ? static_cast<size_t>(p->maxValue) : 0;
    return std::string(text, strnlen(text, size));
}

// longName is a fixed array that may be full with no closing zero, hence the bounded length. Null
// gives an empty name.
std::string longNameOf(const ParamInfo* p) {
    return p ? std::string(p->longName, strnlen(p->longName, sizeof p->longName)) : std::string();
}

}  // namespace

// Returns null until the first copy, and again after reset(). Pointers and references obtained
// earlier do not survive a reset.
ModuleSettingsClipboard* ModuleSettingsClipboard::get() { return clipboardRecord().get(); }
ModuleSettingsClipboard& ModuleSettingsClipboard::getOrCreate() {
    if (!clipboardRecord()) clipboardRecord() = std::make_unique<ModuleSettingsClipboard>();
    return *clipboardRecord();
}
void ModuleSettingsClipboard::reset() { clipboardRecord().reset(); }

OX_View_PresetSaver::OX_View_PresetSaver(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_PresetSaver::create;
    initControl(0, kNumPorts, kPresetSaverPorts, 0, nullptr, 5, kPresetSaverColours, 2, kPresetSaverGraphics, false);
}

OX_View_PresetSaver::~OX_View_PresetSaver() = default;

OX_ViewControl* OX_View_PresetSaver::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_PresetSaver(owner, rect);
}

// The rows point straight at the members, so the caller's array must hold at least three rows and
// must not be used after the control is gone. The returned count has to match the rows filled in.
int32_t OX_View_PresetSaver::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    out[0] = OX_PropertyRows::boolRow("openBrowserOption", &openBrowserOption, true);
    out[1] = OX_PropertyRows::boolRow("canCopyPaste", &canCopyPaste, true);
    out[2] = OX_PropertyRows::boolRow("canSave", &canSave, true);
    return 3;
}

// clientPane is a plain pointer that this control does not own. It is cleared when the pane
// announces its deletion, so mouseDown() and outputProperties() do not follow it afterwards; the
// message still goes on to the base class.
intptr_t OX_View_PresetSaver::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The attached pane went away: forget it.
    if (message == kMsgControlDeleted && sender && sender == clientPane) clientPane = nullptr;
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Lists and collaborators

OX_ViewPresetList* OX_View_PresetSaver::list() {
    // Looked up by name on every call instead of being kept, so no list pointer is held between
    // calls. Null without a bridge or when no list has that name.
    OX_View_Interface* vi = viewInterface();
    return vi ? vi->getModulePresetList(listName) : nullptr;
}

// A dynamic_cast of null is null, so one check on the result covers a missing bridge, a missing
// list and a list of another type.
OX_PresetSaverList* OX_View_PresetSaver::saverList() { return dynamic_cast<OX_PresetSaverList*>(list()); }

OX_ViewControl* OX_View_PresetSaver::findNamed(const char* controlName) {
    OX_GuiObject* root = viewMan ? static_cast<OX_GuiObject*>(viewMan->getRootControl()) : nullptr;
    OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, controlName) : nullptr;
    // The flag test has to come before the static_cast, because the search can return an object
    // that is not a control.
    return found && (found->getFlags() & kControlMask) ? static_cast<OX_ViewControl*>(found) : nullptr;
}

void OX_View_PresetSaver::sendText(int32_t port, const std::string& text) {
    const OX_parameter* p = getParamInfo(port);
    if (!p) return;
    // The buffer is sized from the parameter and not from the text. An empty result means nothing
    // is sent, and the parameter keeps its value.
    const std::vector<char> buffer = OX_PolledBlock::sizedBuffer(p, text.data(), text.size(), true);
    if (!buffer.empty()) ParameterValueSet(port, buffer.data());
}

// ---------------------------------------------------------------------------
// Ports

void OX_View_PresetSaver::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // Only the preset port decides listName and shortName, and it needs both a parameter and the
    // bridge for that. In every case the call ends in the base class, which makes the actual
    // connection.
    OX_View_Interface* vi = viewInterface();
    if (port == kPortPreset && parameter && vi) {
        const std::string longName = longNameOf(parameter);
        if (longName == "Tuning") {
            // Every tuning parameter has the long name "Tuning", so that name cannot serve as the
            // list's key; the bridge supplies the key for this parameter instead.
            listName = vi->getTuningListText(parameter);
            OX_ViewPresetList* tuning = vi->getModulePresetList(listName);
            shortName = tuning ? tuning->getPresetType() : std::string();
            const OX_ModuleTableEntry* module = vi->getModuleInfo(parameter->moduleId);
            const std::string moduleName =
                module ? std::string(module->shortId, strnlen(module->shortId, sizeof module->shortId)) : std::string();
            const ParamInfo* lock = module ? vi->findParameter(moduleName.c_str(), "MTunT") : nullptr;
            if (lock) {
                // This nested call carries another port, so it skips the preset block and goes
                // straight to the base class. With the port connected, moduleOptionsMenu() adds
                // the lock entries.
                connectParameterPort(kPortLockable, lock);
                connectParameter("Lockable", moduleName.c_str(), "MTunT", "0");
            } else {
                OX_STD::print("NO TUNINGTBALE FOUND - %s", moduleName.c_str());
            }
        } else {
            listName = longName;
            shortName = std::string(parameter->shortName, strnlen(parameter->shortName, sizeof parameter->shortName));
            // The text's capacity bounds the names of the module's presets.
            const uint32_t capacity = parameter->maxValue > 0 ? static_cast<uint32_t>(parameter->maxValue) : 0;
            // A list is created only when the bridge has none under this name, so savers connected
            // to the same module name share one list.
            if (!vi->getModulePresetList(listName)) vi->createModulePresetList(listName, shortName, 2, capacity);
            if (auto* label = dynamic_cast<OX_View_Label*>(findNamed("_PresetType"))) label->setText(listName.c_str());
        }
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_PresetSaver::setParameterValue(int32_t port, const void* value) {
    if (port == kPortFormat && value) {
        // The format arrives as a float and is cut to an integer. Writing it to the bridge matters
        // because mouseDown() reads the setting from there, not from formatValue, to choose how to
        // save.
        formatValue = static_cast<int32_t>(*static_cast<const float*>(value));
        if (OX_View_Interface* vi = viewInterface()) vi->setIntSetting(formatValue);
    } else if (port == kPortPreset && value) {
        const auto* text = static_cast<const char*>(value);
        // The read stops at kShownNameBytes even without a closing zero, and the kept name is at
        // most one byte shorter than that, cut at a character boundary.
        shownName = cutToBytes(std::string(text, strnlen(text, kShownNameBytes)), kShownNameBytes - 1);
        redraw();
    }
    OX_ViewControl::setParameterValue(port, value);
}

bool OX_View_PresetSaver::setPresetName(int32_t port, const std::string& name) {
    // The result tells whether the port has a parameter; it does not report what happened to the
    // text.
    const OX_parameter* p = getParamInfo(port);
    if (!p) return false;
    // The parameter keeps a closing zero: at most (maximum - 1) bytes, and
    // never half a character.
    const size_t maximum = p->maxValue >= 1 ? static_cast<size_t>(p->maxValue) : 1;
    // Example: a maxValue of 32 leaves 31 bytes for the name. A maxValue of 0 is raised to 1
    // above, which leaves 0 bytes and sends an empty text, where a plain subtraction would wrap to
    // a huge limit.
    sendText(port, cutToBytes(name, maximum - 1));
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_PresetSaver::draw(OX_Context* context) {
    if (!context) return;
    // Paired with restoreState() at the end, so the clip, colour and font size set here do not
    // leak into what is drawn next. No path between the two may return.
    context->saveState();
    context->setClipRect(bounds);
    drawControlFace(*this, context, 0, 0, 1);
    OX_Colour* text = getColour(2);
    // Without a connected preset only the face is drawn, since the control then serves as a patch
    // save button. With one, an empty name shows as "none".
    if (text && getParamInfo(kPortPreset)) {
        context->setColour(text);
        context->setFontSize(fontSize);
        const OX_Rect r{bounds.x, bounds.y + textOffset, bounds.w, bounds.h};
        context->drawText(shownName.empty() ? "none" : shownName.c_str(), r, hAlign, vAlign);
    }
    context->restoreState();
}

// ---------------------------------------------------------------------------
// Clicks

bool OX_View_PresetSaver::mouseDown(const vec2* point, uint32_t modifiers) {
    // Two roles share this method. A connected preset port makes the click choose or browse module
    // presets, and that branch always returns. Otherwise the order is format menu, quick save,
    // then the save dialog.
    const vec2 at = point ? *point : vec2{};
    OX_View_Interface* vi = viewInterface();
    if (const OX_parameter* p = getParamInfo(kPortPreset)) {
        std::string target = longNameOf(p);
        // For a tuning parameter the panes need the tuning list's own name, as "Tuning" is only
        // the parameter's long name.
        if (listName != "Presets" && target == "Tuning") target = listName;
        OX_ViewControl* folders = findNamed("_PresetFolders");
        // The menu is also the fallback when the layout has no folder browser or when
        // openBrowserOption is off, so a plain click still offers the presets.
        if ((modifiers & kModControl) || !folders || !openBrowserOption) return moduleOptionsMenu(at, modifiers);
        if (auto* t = dynamic_cast<OX_PresetListTarget*>(folders)) t->setTargetPresetList(target, nullptr);
        bool ownedSelector = false;
        if (auto* selector = dynamic_cast<OX_PresetListTarget*>(findNamed("_ModulePresets"))) {
            // Must be read before the next line, which hands this saver to the selector as owner.
            // Read afterwards, it could not tell a second click on this saver from a first one.
            ownedSelector = selector->getTargetOwnerSaver() == this;
            selector->setTargetPresetList(target, this);
        }
        if (auto* label = dynamic_cast<OX_View_Label*>(findNamed("_PresetType"))) label->setText(listName.c_str());
        if (clientPane) {
            if (clientPane->isShown(false)) {
                // A second click of the saver that owns the panes closes them;
                // another saver's click only retargets them.
                if (ownedSelector) clientPane->setShown(false, kAllLayers, false);
            } else {
                clientPane->setShown(true, kAllLayers, false);
            }
        }
        return false;
    }
    bool formatMenu = (modifiers & kModControl) != 0;
    // The format port is connected on the first control-click if nothing has connected it yet. If
    // the bridge does not know the parameter, the click falls through to the saving code below.
    if (formatMenu && vi && !getParamInfo(kPortFormat)) {
        if (const ParamInfo* format = vi->findParameter("PCore", "PForm"))
            connectParameterPort(kPortFormat, format);
        else
            formatMenu = false;
    }
    if (formatMenu) return presetOptionsMenu(at, modifiers);
    if (modifiers & kModCommand) {
        // Quick save under the current name, then possibly step on.
        if (OX_PresetSaverList* l = saverList()) {
            // A non-null saverList() implies that list() and vi are non-null too, which is why
            // neither is checked here.
            if (l->isDatabaseReady()) l->saveNativePreset(list()->getCurrentPresetName(), true, false);
            if (OX_PresetListOperations* ops = vi->getPresetListOperations(listName)) {
                // The step is taken whether or not the save ran. Option is tested first, so
                // holding both keys goes to the previous preset.
                if (modifiers & kModOption)
                    ops->selectPreviousPreset();
                else if (modifiers & kModShift)
                    ops->selectNextPreset();
            }
        }
        return false;
    }
    // A non-zero setting selects the VXP dialog; zero, or no bridge, leads to the native one,
    // which returns early when it has no bridge.
    if (vi && vi->getIntSetting() != 0)
        saveVXPPatch();
    else
        saveNativePatch();
    return false;
}

// ---------------------------------------------------------------------------
// Saving

std::string OX_View_PresetSaver::sanitizeSaveName(const std::string& text) {
    // Control codes are removed first and blanks trimmed second, so blanks hidden behind a control
    // code go as well. Example: byte 1 followed by " My Pad " becomes " My Pad " and then "My
    // Pad". Callers treat an empty result as nothing to save.
    std::string kept;
    kept.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Tab, line feed and carriage return survive inside the text, which the multi-line meta
        // texts can need. Bytes of 128 and above pass untouched, so UTF-8 characters stay whole.
        if ((c < 32 && c != '\t' && c != '\n' && c != '\r') || c == 127) {
            OX_STD::print("illegal code %d. ignored because it's < 32", static_cast<int32_t>(c));
            continue;
        }
        kept.push_back(ch);
    }
    // Limited to ASCII, because isspace() depends on the locale for higher bytes and could trim
    // part of a UTF-8 character.
    const auto blank = [](char ch) { return static_cast<unsigned char>(ch) < 128 && std::isspace(static_cast<unsigned char>(ch)); };
    const auto first = std::find_if_not(kept.begin(), kept.end(), blank);
    const auto last = std::find_if_not(kept.rbegin(), kept.rend(), blank).base();
    // For a text of blanks alone, first is the end and last is the beginning, so the test fails
    // and an empty string is returned.
    return first < last ? std::string(first, last) : std::string();
}

// Returns the main patch list only if its database is ready and a dialog can be shown. A non-null
// result therefore also proves that the bridge and viewMan exist, and the two patch savers rely on
// that. *main is the same object seen through its base type, and it is set even when the result is
// null.
OX_PresetSaverList* OX_View_PresetSaver::readyPatchList(OX_ViewPresetList** main) {
    OX_View_Interface* vi = viewInterface();
    *main = vi ? vi->getModulePresetList("Presets") : nullptr;
    auto* l = dynamic_cast<OX_PresetSaverList*>(*main);
    if (!l || !l->isDatabaseReady() || !viewMan || !viewMan->getDialogPresenter()) return nullptr;
    return l;
}

void OX_View_PresetSaver::saveVXPPatch() {
    OX_View_Interface* vi = viewInterface();
    OX_ViewPresetList* main = nullptr;
    OX_PresetSaverList* l = readyPatchList(&main);
    if (!l) return;
    OX_DialogPresenter* dialogs = viewMan->getDialogPresenter();
    struct Meta {
        const char* key;
        int32_t id;
        // The parameter's own text, used to undo a save that did not happen. For the author it can
        // differ from the dialog's text, which authorForSave() has the last word on.
        std::string before;
        uint64_t size;
    };
    std::vector<Meta> metas;
    for (auto [key, parameter] : {std::pair{"Author", "MetaA"}, {"Description", "MetaD"}, {"Usage", "MetaH"}}) {
        const ParamInfo* p = vi->findParameter("PCore", parameter);
        // A missing parameter gets the id -1, which the handler uses to skip it both when writing
        // and when restoring.
        metas.push_back({key, p ? p->ParamID : -1, parameterText(vi, p),
                         p && p->maxValue > 0 ? static_cast<uint64_t>(p->maxValue) : 0});
    }
    OX_DialogPresenter::Values values = {{"NameText", l->makeSaveName(true, main->getCurrentPresetName())},
                                         {"NameSize", std::to_string(l->maxNameLength())}};
    for (const Meta& m : metas) {
        // The key plus "Text" or "Size" forms the dialog's field names, for example "AuthorText"
        // and "AuthorSize". The handler looks up the same names in the result.
        values[std::string(m.key) + "Text"] = m.before;
        values[std::string(m.key) + "Size"] = std::to_string(m.size);
    }
    // A factory preset's author is not offered as the user's.
    values["AuthorText"] = l->authorForSave(values["AuthorText"]);
    OX_ViewMan* vm = viewMan;
    // The handler outlives the control: it holds the bridge and the list's
    // name and finds the list again when the dialog closes.
    dialogs->show("OX_View_PresetSaver.saveVXPPatch", values,
                  [vm, vi, metas](const std::string& action, const OX_DialogPresenter::Values& result) {
                      auto nameText = result.find("NameText");
                      if (action != "Save" || nameText == result.end()) return;
                      const std::string name = sanitizeSaveName(nameText->second);
                      auto* target = dynamic_cast<OX_PresetSaverList*>(vi->getModulePresetList("Presets"));
                      if (name.empty() || !target) return;
                      // The author is also passed to the view manager. Since the restoring loop
                      // uses this function too, both places go back together.
                      const auto setMeta = [vm, vi](const Meta& m, const std::string& text) {
                          vi->setStringParameterById(m.id, text.c_str());
                          if (std::strcmp(m.key, "Author") == 0) vm->setAuthor(text.c_str());
                      };
                      // The meta texts are written before savePatch() runs, so they are already in
                      // the parameters when the patch is saved. A field missing from the result
                      // leaves its parameter alone.
                      for (const Meta& m : metas) {
                          auto typed = result.find(std::string(m.key) + "Text");
                          if (m.id >= 0 && typed != result.end()) setMeta(m, sanitizeSaveName(typed->second));
                      }
                      if (target->savePatch(name, false, false)) return;
                      // Nothing written (also a cancelled overwrite): the meta
                      // texts go back to what the dialog showed.
                      for (const Meta& m : metas)
                          if (m.id >= 0) setMeta(m, m.before);
                  });
}

// The short form of saveVXPPatch(): only the name is asked for, so nothing has to be restored when
// savePatch() writes nothing.
void OX_View_PresetSaver::saveNativePatch() {
    OX_View_Interface* vi = viewInterface();
    OX_ViewPresetList* main = nullptr;
    OX_PresetSaverList* l = readyPatchList(&main);
    if (!l) return;
    OX_DialogPresenter* dialogs = viewMan->getDialogPresenter();
    const OX_DialogPresenter::Values values = {{"NameText", l->makeSaveName(true, main->getCurrentPresetName())},
                                               {"NameSize", std::to_string(l->maxNameLength())}};
    dialogs->show("OX_View_PresetSaver.saveNativePatch", values,
                  [vi](const std::string& action, const OX_DialogPresenter::Values& result) {
                      auto nameText = result.find("NameText");
                      if (action != "Save" || nameText == result.end()) return;
                      const std::string name = sanitizeSaveName(nameText->second);
                      auto* target = dynamic_cast<OX_PresetSaverList*>(vi->getModulePresetList("Presets"));
                      // The list may have changed or gone while the dialog was open, so it is
                      // found again and tested. A name that is empty after cleaning ends the save
                      // silently.
                      if (!name.empty() && target) target->savePatch(name, false, false);
                  });
}

void OX_View_PresetSaver::saveModule() {
    OX_View_Interface* vi = viewInterface();
    const OX_parameter* p = getParamInfo(kPortPreset);
    OX_DialogPresenter* dialogs = viewMan ? viewMan->getDialogPresenter() : nullptr;
    if (!vi || !p || !dialogs) return;
    // The long name, not listName, selects the list here. The two differ for tunings, and the menu
    // does not offer saving for those.
    const std::string moduleList = longNameOf(p);
    auto* l = dynamic_cast<OX_PresetSaverList*>(vi->getModulePresetList(moduleList));
    if (!l) return;
    const std::string proposed = l->makeSaveName(true, parameterText(vi, p));
    // Saving writes the saved name back into the module's name text.
    l->setNameParameter(p->ParamID);
    const OX_DialogPresenter::Values values = {
        {"TitleText", fillIn(viewMan->translate("{moduleName} settings"), "moduleName", moduleList)},
        {"NameText", proposed},
        {"NameSize", std::to_string(l->maxNameLength())}};
    // moduleList is captured by value because the handler can run after this method has returned
    // and after the port is connected to another module.
    dialogs->show("OX_View_PresetSaver.saveModule", values,
                  [vi, moduleList](const std::string& action, const OX_DialogPresenter::Values& result) {
                      auto nameText = result.find("NameText");
                      if (action != "Save" || nameText == result.end()) return;
                      const std::string name = sanitizeSaveName(nameText->second);
                      auto* target = dynamic_cast<OX_PresetSaverList*>(vi->getModulePresetList(moduleList));
                      if (!name.empty() && target) target->saveModulePreset(name);
                  });
}

// ---------------------------------------------------------------------------
// Menus

bool OX_View_PresetSaver::moduleOptionsMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan);
    OX_ViewMan* vm = viewMan;
    // The actions capture this number and not the control itself; self() yields null once the
    // control is gone, and the action then does nothing.
    const int32_t id = getInstanceId();
    // Menu actions find the control again: it may be gone when one runs.
    const auto self = [vm, id] { return dynamic_cast<OX_View_PresetSaver*>(vm->findControlByInstanceId(id)); };
    if (canCopyPaste) {
        menu.addSimpleAction("Copy", [self] {
            if (auto* c = self()) c->copy();
        });
        menu.addSimpleAction("Paste", [self] {
            // The state is fixed when the menu is built. paste() asks canPaste() again, as the
            // clipboard may have changed by the time the entry is chosen.
            if (auto* c = self()) c->paste();
        })->setEnabled(canPaste());
    }
    const OX_parameter* p = getParamInfo(kPortPreset);
    // Whole patches and tunings are not module settings, so they get no save entry here.
    if (p && listName != "Presets" && longNameOf(p) != "Tuning" && canSave) {
        menu.addAction(fillIn(viewMan->translate("Save {name} settings"), "name", longNameOf(p)), true, nullptr,
                       [self] {
                           if (auto* c = self()) c->saveModule();
                       });
    }
    if (!listName.empty()) {
        menu.addSimpleAction("Show in File Manager", [self] {
            if (auto* c = self()) c->revealInFileManager();
        });
    }
    if (OX_PresetSaverList* l = saverList()) {
        const std::vector<OX_PresetSaverList::Row> rows = l->refreshedRows();
        if (!rows.empty()) menu.addSeparator();
        for (const OX_PresetSaverList::Row& row : rows) {
            // The row is captured by copy because rows is gone when the function returns.
            menu.addAction(row.displayName, true, nullptr, [self, row] {
                if (auto* c = self()) c->loadModulePreset(row.name, row.filePath);
            });
        }
    }
    if (getParamInfo(kPortLockable)) {
        menu.addSeparator();
        std::vector<const OX_parameter*> ports;
        // A port without a parameter still takes its place, so a position in the array equals the
        // port number. The length is capped at kMenuParameters.
        for (int32_t port = 0; port < getNumPorts() && ports.size() < static_cast<size_t>(kMenuParameters); ++port)
            ports.push_back(getParamInfo(port));
        addMIDIandLockMenu(&menu, viewMan, this, ports.data(), static_cast<int32_t>(ports.size()));
    }
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

bool OX_View_PresetSaver::presetOptionsMenu(const vec2& point, uint32_t modifiers) {
    OX_View_Interface* vi = viewInterface();
    if (!viewMan || !vi) return false;
    OX_Menu::Menu menu(viewMan);
    OX_ViewMan* vm = viewMan;
    const int32_t id = getInstanceId();
    const auto self = [vm, id] { return dynamic_cast<OX_View_PresetSaver*>(vm->findControlByInstanceId(id)); };
    const int32_t current = vi->getIntSetting();
    if (const OX_parameter* format = getParamInfo(kPortFormat)) {
        const std::string extension = vi->getPresetFileExtension() ? vi->getPresetFileExtension() : "";
        // Values run from 0 up to and including maxValue, so a maximum of 3 gives four entries.
        for (int32_t v = 0; static_cast<float>(v) <= format->maxValue; ++v) {
            const OX_ValueString text = vi->valueToText(format->ParamID, OX_ParamValue::fromFloat(static_cast<float>(v)), 0);
            const std::string title(text.value, strnlen(text.value, sizeof text.value));
            // Skipping an entry does not shift the others: each action stores its value v and not
            // its place in the menu.
            if ((title == "nksf" || title == "nksfx") && !vi->supportsNksPresets()) continue;
            // The port is set only if the control still exists and is connected, while the
            // bridge's setting is written in either case, so the choice takes effect for later
            // saves.
            OX_Menu::Action* a = menu.addAction(title, true, nullptr, [self, vi, v] {
                if (auto* c = self(); c && c->getParamInfo(kPortFormat)) {
                    const float value = static_cast<float>(v);
                    c->ParameterValueSet(kPortFormat, &value);
                }
                vi->setIntSetting(v);
            });
            a->setCheckable();
            a->setChecked(v == current);
            // The host's own format is already the patch format (or needs none).
            if (title == "native" && (extension == "vxp" || extension == "tfx")) a->setEnabled(false);
        }
    }
    OX_ViewControl* tagPane = findNamed("TagPane");
    OX_PresetSaverList* l = saverList();
    if (tagPane && list()) {
        menu.addSeparator();
        const int32_t paneId = tagPane->getInstanceId();
        // Captured along with the title, so the action does what its text says even if the pane
        // changes state in the meantime.
        const bool open = tagPane->isShown(false);
        OX_Menu::Action* a = menu.addSimpleAction(open ? "Close Tags" : "Tag this Patch", [vm, paneId, open] {
            if (OX_ViewControl* pane = vm->findControlByInstanceId(paneId)) pane->setShown(!open, kAllLayers, false);
        });
        // Closing is possible at any time; opening needs a list whose database is ready.
        if (!open) a->setEnabled(l && l->isDatabaseReady());
    }
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Module settings clipboard

void OX_View_PresetSaver::copy() {
    OX_STD::print("void OX_View_PresetSaver::copy()");
    OX_View_Interface* vi = viewInterface();
    OX_PresetSaverList* l = saverList();
    if (!vi || !l) return;
    // The state is taken by list name, and the name stored with it is the one on display. Each
    // copy replaces the previous record.
    std::vector<uint8_t> bytes = vi->getStateInfo(listName.c_str());
    ModuleSettingsClipboard& record = ModuleSettingsClipboard::getOrCreate();
    record.moduleType = l->presetFolderName();
    record.copiedPresetName = shownName;
    record.stateBytes = std::move(bytes);
}

// Settings fit when both lists name the same preset folder, so one saver can paste what another
// saver of the same module type has copied.
bool OX_View_PresetSaver::canPaste() {
    const ModuleSettingsClipboard* record = ModuleSettingsClipboard::get();
    OX_PresetSaverList* l = saverList();
    return record && l && record->moduleType == l->presetFolderName();
}

void OX_View_PresetSaver::paste() {
    OX_View_Interface* vi = viewInterface();
    if (!canPaste() || !vi || !viewMan) return;
    const ModuleSettingsClipboard& record = *ModuleSettingsClipboard::get();
    // Added before anything changes, so the undo entry can take up the settings that the paste
    // replaces.
    viewMan->addUndo(new OX_ViewControl_StateUndo(viewMan, "preset"));
    vi->setStateInfo(record.stateBytes.data(), static_cast<int32_t>(record.stateBytes.size()), listName.c_str());
    // The state is set first and the name sent after it, so the name on display ends up being the
    // one that was copied.
    sendText(kPortPreset, record.copiedPresetName);
    vi->refreshAllControls();
}

// ---------------------------------------------------------------------------
// Revealing and loading

void OX_View_PresetSaver::revealInFileManager() {
    if (listName.empty() || !viewInterface()) return;
    OX_PresetSaverList* l = saverList();
    if (!l) return;
    if (!shownName.empty()) {
        std::string file;
        // There is no early exit, so if several rows share the name, the last one decides the
        // file.
        for (const OX_PresetSaverList::Row& row : l->refreshedRows())
            if (row.name == shownName) file = row.filePath;
        boost::system::error_code ec;
        // The overload with an error code makes a failed check count as a missing file instead of
        // throwing.
        if (!file.empty() && bfs::exists(file, ec)) {
            OX_FilesystemSupport::revealSelecting(file);
            return;
        }
    }
    // Reached when no name is shown, when no row matches it or when its file is gone; the user's
    // preset folder is then shown instead, provided it exists.
    const std::optional<std::string> folder = l->userPresetFolder();
    boost::system::error_code ec;
    if (folder && bfs::exists(*folder, ec)) OX_FilesystemSupport::revealSelecting(*folder);
}

// The row is rebuilt from the name and file captured by the menu, with the name standing in for
// the display name too. The result reflects the preset port, not the outcome of loadRow().
bool OX_View_PresetSaver::loadModulePreset(const std::string& rowName, const std::string& rowFile) {
    OX_PresetSaverList* l = saverList();
    if (!l || !viewMan) return false;
    viewMan->addUndo(new OX_ViewControl_StateUndo(viewMan, "preset"));
    l->loadRow(OX_PresetSaverList::Row{rowName, rowName, rowFile});
    return setPresetName(kPortPreset, rowName);
}

// ---------------------------------------------------------------------------
// Drops

OX_DragDrop::DropStatus OX_View_PresetSaver::validateDrop(OX_DragDrop::Session& session) {
    // Returned as it stands to refuse the drop; it is filled in only after the last check has
    // passed.
    OX_DragDrop::DropStatus status;
    OX_PresetSaverList* l = saverList();
    if (!l || !viewMan) return status;
    const OX_Clipboard::PresetList& target = l->clipboardList();
    std::vector<std::string> paths;
    try {
        const OX_Clipboard::Filter files{std::nullopt, target.getAcceptedFileTypes(), std::nullopt};
        paths = session.clipboard().collectCompatiblePaths(files, &target);
    } catch (const std::exception& e) {
        OX_STD::print("OX_View_PresetSaver::validateDrop: %s", e.what());
        return status;
    }
    // Both counts must be one. Testing the paths alone would let through several items of which
    // just one is compatible.
    if (paths.size() != 1 || session.clipboard().items().size() != 1) return status;
    if (session.clipboard().items().front().checkPresetListCompatibility(target) != 0) return status;
    // The choice is made on a separate object, so a rejected operation leaves nothing behind in
    // the status that is returned.
    OX_DragDrop::DropStatus chosen;
    chosen.chooseOperation(session, 1, true);
    if (chosen.operation != 1) return status;
    const std::string stem = bfs::path(paths.front()).stem().string();
    status.operation = 1;
    status.validItemCount = 1;
    OX_Clipboard::Type kind{};
    try {
        // If this throws, kind keeps its zero-initialised value and the comparisons below still
        // pick a text.
        kind = target.getClipboardFileType();
    } catch (const std::exception&) {
    }
    if (kind == OX_Clipboard::ModulePreset) {
        // This text has two placeholders while the status carries a single argument, so it is
        // translated and filled in here. The other two pass their template and one value on.
        status.text = fillIn(fillIn(viewMan->translate("Load {module} Preset '{presetName}'"), "module", listName),
                             "presetName", stem);
    } else if (kind == OX_Clipboard::Tuning) {
        status.text = "Load Tune File '{name}'";
        status.argumentName = "name";
        status.argument = stem;
    } else {
        status.text = "Load Preset '{presetName}'";
        status.argumentName = "presetName";
        status.argument = stem;
    }
    return status;
}

bool OX_View_PresetSaver::performDrop(OX_DragDrop::Session& session) {
    OX_PresetSaverList* l = saverList();
    if (!l) return false;
    std::vector<std::string> paths;
    try {
        // The items are collected again from the session, since nothing is kept from
        // validateDrop(). An exception or any count other than one refuses the drop.
        paths = session.clipboard().collectCompatibleItems(l->clipboardList());
    } catch (const std::exception& e) {
        OX_STD::print("OX_View_PresetSaver::performDrop: %s", e.what());
        return false;
    }
    if (paths.size() != 1) return false;
    l->loadPresetByPath(paths.front());
    // File names may arrive with accents as separate code points. Composing them first makes the
    // name shorter in bytes (e plus accent takes 3, é takes 2), so less is lost in the cut below.
    std::string stem = OX_STD::normalizeNFC(bfs::path(paths.front()).stem().string());
    if (stem.empty()) stem = bfs::path(paths.front()).stem().string();
    // One byte is kept back: a limit of 32 leaves 31. The test stops a limit of 0 from wrapping
    // round. setPresetName() then applies the parameter's own limit, so the smaller of the two
    // counts.
    const uint64_t room = l->maxNameLength() > 1 ? l->maxNameLength() - 1 : 0;
    setPresetName(kPortPreset, cutToBytes(stem, static_cast<size_t>(room)));
    return true;
}

// ---------------------------------------------------------------------------
// Client pane and script

void OX_View_PresetSaver::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    // The pane is written by name and resolved by setProperty() when read back, so renaming a pane
    // breaks the link in a saved layout.
    if (file && clientPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", name, clientPane->getName());
}

void OX_View_PresetSaver::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_ViewControl::setProperty(propertyName, id, value);
    // The lookup happens at once: the named control must already exist, and an unknown name clears
    // the link.
    if (propertyName && value && std::strcmp(propertyName, "clientpane") == 0) clientPane = findNamed(value);
}

void OX_View_PresetSaver::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    OX_ViewControl::addEditMenuItems(menu, point, modifiers);
    if (!menu || !viewMan) return;
    menu->addSeparator();
    OX_View_Pane::addAttachMenu(this, menu, reinterpret_cast<OX_View_Pane**>(&clientPane));
}

bool OX_View_PresetSaver::performEditMenu(const vec2* point, bool ownMenu) {
    if (!viewMan) return false;
    // With ownMenu this method both starts the menu and pops it up. Without it the caller has
    // begun the menu and will show it, so the items are just appended.
    if (ownMenu) {
        beginEditMenu(point);
    }
    // Passes false so that the base class adds to the same menu instead of opening its own.
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t panes = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    // The submenu starts empty; this message asks other controls to list themselves in it, and
    // carries the current pane along.
    send(kControlMask, kMsgListContainers, panes, clientPane);
    if (ownMenu) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_PresetSaver::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Only the low 16 bits carry the kind: an id of 0x50010 masks to 0x10, which is 16 and
    // matches. The entry's userData then holds the chosen pane. Other entries go to the base
    // class.
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == kAttachPaneKind) {
        OX_STD::print("adding clientPane to %s", name);
        clientPane = static_cast<OX_ViewControl*>(entry->userData);
        OX_STD::print("done adding clientPane to %s", name);
        redraw();
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
