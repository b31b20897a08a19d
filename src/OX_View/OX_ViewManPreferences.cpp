// The view manager's two conversations besides the controls: the engine's
// inter-component messages (receiveCom) and the view preferences it declares
// for the preferences menu, follows as a listener and mirrors to the engine
// (the "AudioPrefs" group lives in the engine and travels as messages).
//
// Threads: GUI thread only (receiveCom runs from the timer's message drain).
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <mutex>
#include <string>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_MidiControllerNames.h"
#include "clipboard/OX_ClipboardTypes.h"

namespace {

// A pasted text the engine's text parameters take at most.
constexpr size_t kMaxClipboardChars = 959;
constexpr int32_t kMaxThemeNames = 20;
// With its terminator a copied theme name takes at most 31 characters of an OX_String32.
constexpr size_t kThemeNameChars = 30;
// An index into graphicsGammaNames, used when the given or stored gamma can't be matched.
constexpr int32_t kDefaultGamma = 2;

const OX_String32 kNoYes[] = {"NO", "YES"};
const OX_String32 kSmoothing[] = {"OFF", "LIGHT", "SMOOTH"};

// The thirteen fixed descriptors in the order the preferences menu lists
// them. The controller lists are built once on first use.
struct FixedDescriptors {
    // Owns the names that the two controller records point to, so it has to live as long as the
    // records do.
    std::unique_ptr<OX_String32[]> controllerNames;
    int32_t controllerCount = 0;
    OX_PreferenceDescriptor records[13];

    FixedDescriptors() {
        const OX_String32List menu = buildMidiControllerMenuNames();
        controllerCount = static_cast<int32_t>(menu.size());
        controllerNames = std::make_unique<OX_String32[]>(menu.size());
        for (size_t i = 0; i < menu.size(); ++i) OX_STD::Strcpy32(controllerNames[i], menu[i].data());
        // Breath and expression are controllers 2 and 11 in MIDI's numbering. A menu too short to
        // hold such an entry gives "None" as the default.
        const char* breath = controllerCount > 2 ? controllerNames[2] : "None";
        const char* expression = controllerCount > 11 ? controllerNames[11] : "None";
        int32_t n = 0;
        auto add = [&](const char* group, const char* name, const char* value, int32_t kind, int32_t menuFlag,
                       const OX_String32* options, int32_t count) {
            OX_PreferenceDescriptor& d = records[n++];
            d = OX_PreferenceDescriptor{};
            OX_STD::Strcpy32(d.group, group);
            OX_STD::Strcpy32(d.name, name);
            OX_STD::Strcpy32(d.defaultValue, value);
            d.kind = kind;
            d.menuFlag = menuFlag;
            // Just the pointer is stored, so the option list must outlive the record; the lists
            // used below are static or owned by this table.
            d.valueNames = options;
            d.valueNameCount = count;
        };
        // Kind 3 marks the preferences that belong to the engine: ownsPreference claims them and
        // preferenceChanged forwards them as messages. The rows below fill the records array
        // exactly, so another row needs a larger array.
        add("AudioPrefs", "BaseLatencyBuffer16", "YES", 3, 1, kNoYes, 2);
        add("AudioPrefs", "SmoothMidiCtrls", "LIGHT", 3, 1, kSmoothing, 3);
        add("AudioPrefs", "Control A Default", breath, 3, 1, controllerNames.get(), controllerCount);
        add("AudioPrefs", "Control B Default", expression, 3, 1, controllerNames.get(), controllerCount);
        add("AllViews", "Graphics Gamma", "neutral", 1, 1, graphicsGammaNames, kGraphicsGammaCount);
        add("All", "MouseWheel Raster", "YES", 1, 1, kNoYes, 2);
        add("AllViews", "DefaultUISize", "100%", 1, 0, uiScaleNames, kUiScaleCount);
        add("AllViews", "KeyControl", "NO", 1, 1, kNoYes, 2);
        add("AllViews", "Text Antialiasing", "YES", 1, 1, kNoYes, 2);
        add("AudioPrefs", "NKS Auto Map", "NO", 3, 1, kNoYes, 2);
        add("AudioPrefs", "NKS Colour Fit", "NO", 3, 1, kNoYes, 2);
        add("AudioPrefs", "PrefixParamNamesWithModule", "NO", 3, 1, kNoYes, 2);
        add("AudioPrefs", "ShortModuleName", "NO", 3, 1, kNoYes, 2);
    }
};

FixedDescriptors& fixedDescriptors() {
    static FixedDescriptors table;
    return table;
}

// The "DefaultSkin" record and its theme names are shared by every editor of
// the process and rebuilt whenever the descriptors are collected (GUI thread
// only, like every editor).
struct SkinDescriptor {
    // The names sit in fixed storage, so the record's valueNames pointer stays good while
    // collectPreferenceDescriptors refills them.
    OX_String32 themeNames[kMaxThemeNames] = {};
    // Null until a collection has found at least two themes.
    std::unique_ptr<OX_PreferenceDescriptor> record;
};

SkinDescriptor& skinDescriptor() {
    static SkinDescriptor skin;
    return skin;
}

// A null on either side is no match, not even against another null, so callers can pass a missing
// preference value straight in.
bool nameIs(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

OX_ViewMan::PreferenceKeySource& presetBrowserPreferenceSource() {
    static OX_ViewMan::PreferenceKeySource source = nullptr;
    return source;
}

}  // namespace

// The source is held once for the whole process, not per editor. registerViewPreferences reads it
// when it runs, so it must be set before that to have its records included; null takes it out
// again.
void OX_ViewMan::setPresetBrowserPreferenceSource(PreferenceKeySource source) {
    presetBrowserPreferenceSource() = source;
}

OX_ViewMan::PreferenceKeySource OX_ViewMan::getPresetBrowserPreferenceSource() {
    return presetBrowserPreferenceSource();
}

// ---------------------------------------------------------------------------
// Engine messages

void OX_ViewMan::receiveCom(const char* subject, const char* message) {
    if (!subject) return;
    // The copy lets the tasks below capture the text by value and run after the caller's buffer is
    // gone.
    const std::string text = message ? message : "";
    if (std::strcmp(subject, OX_InterCom::COM_AUDIO_PREF_STATE_REPORT) == 0) {
        char key[32] = {};
        char value[32] = {};
        if (!OX_PreferencesAudio::decodeAudioPreferenceStateIntercomMessage(text.c_str(), key, sizeof key, value,
                                                                            sizeof value)) {
            OX_STD::print("OX_ViewMan::receiveCom failed to parse %s %s", subject, text.c_str());
            return;
        }
        // The value came from the engine, so it goes through the silent setter: preferenceChanged
        // would answer a change to an engine preference by sending it back there.
        setPreferenceSilently(OX_Preferences::kAudioGroup, key, value, 0, 3, true);
    } else if (std::strcmp(subject, OX_InterCom::COM_LATENCY_EMERGENCY) == 0) {
        // Boxes open from the tick, not from inside message handling.
        enqueueTask({[](OX_ViewMan* vm) {
                         vm->showMessageBox("Base Latency Reset",
                                            "'Base Latency' was reset to the default setting of '16 samples' due to "
                                            "your host sending irregular buffer sizes.\n\nFor more information refer "
                                            "to the manual section Configuration > Other > Base Latency\n",
                                            1, 0);
                         return OX_Exec::Done;
                     },
                     nullptr, Task::Always});
        // The stored preference is brought in line right away, without waiting for the box to be
        // shown or closed.
        setPreferenceSilently(OX_Preferences::kAudioGroup, "BaseLatencyBuffer16", "YES", 0, 3, true);
    } else if (std::strcmp(subject, OX_InterCom::COM_WAVETABLE_MISSING) == 0) {
        enqueueTask({[text](OX_ViewMan* vm) {
                         std::string box = vm->translate(
                             "Wavetable file '{filename}' could not be found in preset or wavetable directory. Maybe "
                             "it was moved or renamed.\nPlease check wavetable settings.");
                         const std::string key = "{filename}";
                         // One left-to-right pass: a file name holding the key stays as it is.
                         std::string out;
                         size_t from = 0;
                         // Copies the text before the placeholder, then the file name, and goes on
                         // behind the placeholder. In "'{filename}' lost" the key is found at 1,
                         // so out gets the quote and the name, from becomes 11, and the tail "'
                         // lost" is appended after the loop. A translation may move the
                         // placeholder, repeat it or leave it out.
                         for (size_t at; (at = box.find(key, from)) != std::string::npos; from = at + key.size())
                             out.append(box, from, at - from).append(text);
                         out.append(box, from, std::string::npos);
                         vm->showMessageBox("File Missing", out, 1, 0);
                         return OX_Exec::Done;
                     },
                     nullptr, Task::Always});
    } else if (std::strcmp(subject, OX_InterCom::COM_WARNING_DIALOG) == 0) {
        enqueueTask({[text](OX_ViewMan* vm) {
                         vm->showMessageBox("Warning", text, 1, 4);
                         return OX_Exec::Done;
                     },
                     nullptr, Task::Always});
    } else if (std::strcmp(subject, "REQUEST_STRING_FROM_CLIPBOARD") == 0) {
        // The inner block ends the paste before the reply is sent. The optional keeps "no text on
        // the clipboard", which sends no reply, apart from an empty text, which is sent.
        std::optional<std::string> pasted;
        {
            OX::Paste paste = beginPaste();
            pasted = paste.clipboard().getText(OX_Clipboard::Text);
        }
        if (!pasted) return;
        if (pasted->size() > kMaxClipboardChars) {
            OX_STD::print("Error: got more text from clipboard than i can handle (%d chars). Will cut after %d chars.",
                          static_cast<int32_t>(pasted->size()), static_cast<int32_t>(kMaxClipboardChars));
            pasted->resize(kMaxClipboardChars);
        }
        // The request carries the name of its sender as the message, and that name is the target
        // of the reply.
        if (viewInterface) viewInterface->sendInterComMessage(text.c_str(), "STRING_FROM_CLIPBOARD_PASTED", pasted->c_str());
    } else if (std::strcmp(subject, "COPY_STRING_TO_CLIPBOARD") == 0) {
        OX::Copy copy = beginCopy();
        OX_Clipboard::Item item;
        item.addText(text, OX_Clipboard::Text);
        copy.clipboard().addItem(std::move(item));
    }
}

// ---------------------------------------------------------------------------
// Descriptors and listening

void OX_ViewMan::collectPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) {
    SkinDescriptor& skin = skinDescriptor();
    int32_t themes = 0;
    OX_String32 firstName = {};
    // Stops at the first missing theme or when the name table is full, so further themes don't
    // appear in the menu.
    for (; themes < kMaxThemeNames; ++themes) {
        const OX_ViewTheme* theme = getTheme(themes);
        if (!theme) break;
        const size_t n = std::min(theme->name.size(), kThemeNameChars);
        std::memcpy(skin.themeNames[themes], theme->name.data(), n);
        skin.themeNames[themes][n] = '\0';
        if (themes == 0) OX_STD::Strcpy32(firstName, theme->name.c_str());
    }
    // With fewer than two themes there is nothing to choose, so no skin preference is offered.
    if (themes > 1) {
        // A changed theme count replaces the record and frees the old one; with the same count its
        // address stays the same.
        if (!skin.record || skin.record->valueNameCount != themes) {
            auto record = std::make_unique<OX_PreferenceDescriptor>();
            OX_STD::Strcpy32(record->group, "AllViews");
            OX_STD::Strcpy32(record->name, "DefaultSkin");
            OX_STD::Strcpy32(record->defaultValue, firstName);
            record->kind = 1;
            record->menuFlag = 0;
            record->valueNames = skin.themeNames;
            record->valueNameCount = themes;
            skin.record = std::move(record);
        }
        // The names were refilled above; the default follows this editor's first theme.
        OX_STD::Strcpy32(skin.record->defaultValue, firstName);
        out.push_back(skin.record.get());
    }
    for (OX_PreferenceDescriptor& d : fixedDescriptors().records) out.push_back(&d);
}

// Tells whether preferenceChanged has work to do for this name. The group is not compared, so
// names have to be unique across groups. The two view preferences are answered first, without
// collecting the descriptors.
bool OX_ViewMan::ownsPreference(const char* name) {
    if (nameIs(name, "DefaultSkin") || nameIs(name, "Graphics Gamma")) return true;
    std::vector<OX_PreferenceDescriptor*> records;
    collectPreferenceDescriptors(records);
    for (const OX_PreferenceDescriptor* d : records)
        if (d->kind == 3 && nameIs(d->name, name)) return true;
    return false;
}

// Carries out a changed preference in one of three ways: a skin is looked up and requested, a
// gamma change discards cached graphics, and an engine preference is passed on as a message. Other
// names have no effect.
void OX_ViewMan::preferenceChanged(const char* name, const char* value) {
    if (!name) return;
    if (nameIs(name, "DefaultSkin")) {
        const OX_PreferenceDescriptor* record = skinDescriptor().record.get();
        if (!record || !value) return;
        // The position in the name list doubles as the theme index, because
        // collectPreferenceDescriptors fills entry j from getTheme(j). A value that matches no
        // entry leaves the current theme as it is.
        for (int32_t j = 0; j < record->valueNameCount; ++j) {
            if (std::strcmp(record->valueNames[j], value) != 0) continue;
            if (const OX_ViewTheme* theme = getTheme(j)) {
                if (viewInterface) viewInterface->setStringParameterByName("PCore", "GFile", theme->name.c_str());
                requestTheme(j);
            }
            return;
        }
        return;
    }
    if (nameIs(name, "Graphics Gamma")) {
        if (!graphics) return;
        graphics->purgeCached(true);
        // While preferences are loading the caches are still purged, but the immediate repaint of
        // the whole root is skipped.
        if (!OX_Preferences::isLoading()) drawControl();
        return;
    }
    std::vector<OX_PreferenceDescriptor*> records;
    collectPreferenceDescriptors(records);
    for (const OX_PreferenceDescriptor* d : records) {
        if (d->kind != 3 || !nameIs(d->name, name)) continue;
        // The engine gets name and value in one text, such as "ShortModuleName:YES"; a null value
        // leaves nothing after the colon.
        const std::string text = std::string(name) + ":" + (value ? value : "");
        if (viewInterface)
            viewInterface->sendInterComMessage(OX_InterCom::kAudioMan, OX_InterCom::COM_SET_AUDIO_PREF, text.c_str());
    }
}

// For each descriptor it fills in a missing value, attaches the menu information, then starts
// listening where this view has to react. Because the default is written before the listener is
// added, a first registration doesn't bring that write back to this view.
void OX_ViewMan::registerViewPreferences() {
    std::vector<OX_PreferenceDescriptor*> own;
    collectPreferenceDescriptors(own);
    // The copy changes the element type to const pointers, which is what the preset browser's
    // source appends to.
    std::vector<const OX_PreferenceDescriptor*> records(own.begin(), own.end());
    // The preset browser's preferences live in the same store and menu.
    if (OX_ViewMan::PreferenceKeySource source = presetBrowserPreferenceSource()) source(records);
    for (const OX_PreferenceDescriptor* d : records) {
        if (nameIs(d->name, "DefaultSkin")) {
            // A stored skin is kept. Otherwise the first name found wins: the theme of the script
            // file named by the preset, then the default theme name, then the product name with
            // ".txt" added.
            if (!getPreferenceValue("AllViews", "DefaultSkin", 0)) {
                std::string file;
                loadScriptFromPreset(file);
                std::string name = findThemeNameByFile(file);
                if (name.empty() && !readDefaultThemeName(name)) {
                    const OX_ProcessDescription& pd = impl->processDescription;
                    // strnlen bounds the length by the field size, so a product name that fills
                    // the whole field without a terminator is still read correctly.
                    name = std::string(pd.productName, strnlen(pd.productName, sizeof pd.productName)) + ".txt";
                }
                setPreference("AllViews", "DefaultSkin", name.c_str(), 0, 1, false);
            }
        } else if (!getPreferenceValue(d->group, d->name, d->id)) {
            // Engine preferences take their default through the silent setter; the others use
            // setPreference with their own kind.
            if (d->kind == 3)
                setPreferenceSilently(d->group, d->name, d->defaultValue, d->id, 3, false);
            else
                setPreference(d->group, d->name, d->defaultValue, d->id, d->kind, false);
        }
        setPreferenceGUIInfo(d->group, d->name, d->id, d);
        if (ownsPreference(d->name) || d->kind == 3) {
            registerPreferenceListener(d->group, d->name, d->id, this);
            // The default written above is a stopgap: the engine is asked for its own value, and
            // receiveCom stores what a state report brings.
            if (d->kind == 3 && viewInterface)
                viewInterface->sendInterComMessage(OX_InterCom::kAudioMan, OX_InterCom::COM_REQUEST_AUDIO_PREF,
                                                   d->name);
        }
    }
}

// The listeners were registered with this object's pointer, so this has to run while the object
// still exists. It collects the descriptors anew and picks those that ownsPreference claims.
void OX_ViewMan::unregisterViewsPreferenceListeners() {
    OX_STD::print("OX_ViewMan::unregisterViewsPreferenceListeners");
    std::vector<OX_PreferenceDescriptor*> records;
    collectPreferenceDescriptors(records);
    for (const OX_PreferenceDescriptor* d : records) {
        if (!ownsPreference(d->name)) continue;
        OX_STD::print("unregister %s:%s:'%s' from prefs", getName(), d->group, d->name);
        unregisterPreferenceListener(d->group, d->name, d->id, this);
    }
}

// ---------------------------------------------------------------------------
// Gamma, key control, units

void OX_ViewMan::setGraphicsGamma(int32_t index) {
    // An index out of range is not refused but replaced by the default, so 7 is treated as 2.
    if (index < 0 || index > 4) {
        OX_STD::print("inGamma %d", index);
        index = kDefaultGamma;
    }
    const char* stored = getPreferenceValue("AllViews", "Graphics Gamma", 0);
    // Choosing the stored gamma again neither writes the preference nor purges the caches. With
    // nothing stored the value counts as new.
    if (stored && std::strcmp(stored, graphicsGammaNames[index]) == 0) {
        OX_STD::print("inGamma == graphicsGamma - %d", index);
        return;
    }
    setPreference("AllViews", "Graphics Gamma", graphicsGammaNames[index], 0, 1, true);
    OX_STD::print("graphics Gamma %s", graphicsGammaNames[index]);
    if (graphics) {
        OX_STD::print("RELOAD INITIATED");
        graphics->purgeCached(true);
    }
}

// The preference holds a name, so the index is found by searching the name list. A missing value
// and an unknown name are logged differently, but both give the default index 2.
int32_t OX_ViewMan::getGraphicsGamma() {
    const char* stored = getPreferenceValue("AllViews", "Graphics Gamma", 0);
    if (!stored) {
        OX_STD::print("ALERT! int\tOX_ViewMan::getGraphicsGamma() value undefined");
        return kDefaultGamma;
    }
    for (int32_t i = 0; i < kGraphicsGammaCount; ++i)
        if (std::strcmp(stored, graphicsGammaNames[i]) == 0) return i;
    OX_STD::print("ALERT! int\tOX_ViewMan::getGraphicsGamma() undefined value");
    return kDefaultGamma;
}

void OX_ViewMan::setKeyControlPreference(bool on) { setPreference("AllViews", "KeyControl", on ? "YES" : "NO", 0, 1, true); }

// Gives 1 for both units, 2 for the converted one alone, and 0 for a missing preference or another
// text.
int32_t OX_ViewMan::getConvertUnitsMode() {
    const char* value = getPreferenceValue("All", "Convert Units", 0);
    if (nameIs(value, "display both")) return 1;
    if (nameIs(value, "converted only")) return 2;
    return 0;
}
