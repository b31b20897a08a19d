// Keyboard value control of the control base: typing a number (Return sets
// it), stepping with "+" and "-", resetting with Backspace, type-to-select on
// a value label list, a parameter reference for parameter-index values, and
// Command-C / Command-V of the value as text. A run of key edits is one undo
// step (the view manager's key-undo flag), closed by the next press.
//
// The typed text and the typing-continues flag belong to the view manager:
// typing in one editor never leaks into another.
//
// Threads: GUI thread only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

namespace {

constexpr int32_t kEnter = 3, kBackspace = 8, kReturn = 13, kSpace = 32;
constexpr uint32_t kShift = 1, kOption = 4, kCommand = 8;
constexpr size_t kMaxTyped = 10;
constexpr size_t kMaxPastedReference = 30;

bool isCommandKey(int32_t key, uint32_t modifiers, char lower) {
    return modifiers == kCommand && (key == lower || key == lower - 'a' + 'A');
}

float clampTo(float v, const OX_parameter* p) {
    if (v < p->minValue) v = p->minValue;
    if (v > p->maxValue) v = p->maxValue;
    return v;
}

// ---------------------------------------------------------------------------
// Helpers of the key handler

// What one key event works with: the control, its port-0 parameter and the
// view manager's typing state.
struct KeyContext {
    OX_ViewControl& control;
    OX_ViewMan& viewMan;
    const OX_parameter* parameter;
    OX_ViewMan::KeyTyping& typing;

    const float* value() { return static_cast<const float*>(control.getPortValue(0)); }

    // The first key edit of a run pushes the undo record of port 0.
    void undoStep() {
        if (viewMan.isUndoGroupOpen()) return;
        control.pushParameterUndo(0);
        viewMan.setUndoGroupOpen(true);
    }
    // A key edit is a gesture of its own for a parameter the host records,
    // as a turn of the knob is.
    void set(float v) {
        undoStep();
        OX_View_Interface* vi = viewMan.getViewInterface();
        const bool gesture = vi && (parameter->flags & ParamInfo::kFlagAutomatable);
        if (gesture) vi->setParameterGesture(parameter->ParamID, true);
        control.ParameterValueSet(0, &v);
        if (gesture) vi->setParameterGesture(parameter->ParamID, false);
    }
    bool copy(const std::string& text) {
        OX::Copy session = viewMan.beginCopy();
        if (!session.session()) return false;
        OX_Clipboard::Item item;
        item.addText(text, OX_Clipboard::Text);
        session.clipboard().addItem(std::move(item));
        return true;
    }
    std::optional<std::string> paste() {
        OX::Paste session = viewMan.beginPaste();
        if (!session.session()) return std::nullopt;
        return session.clipboard().getText(OX_Clipboard::Text);
    }
    // Status record 0 shows the typed text or the matched label.
    void showStatus(const char* label, const std::string& text) {
        if (OX_ViewStatusInfo* info = viewMan.getStatusInfo(0)) {
            info->owner = nullptr;
            info->setLabel(label);
            info->setValueTextString(text);
            viewMan.setStatusInfoState(0, 1);
        }
        control.redraw();
    }
};

// Kind 5: the value names another parameter (0 or less: none).
bool parameterIndexKey(KeyContext& k, int32_t key, uint32_t modifiers) {
    OX_View_Interface* vi = k.viewMan.getViewInterface();
    if (key == kBackspace) {
        k.set(-1.0f);
        return true;
    }
    if (isCommandKey(key, modifiers, 'c')) {
        const float* cell = k.value();
        const auto index = static_cast<int32_t>(std::floor((cell ? *cell : 0.0f) + 0.5f));
        if (index < 1) return k.copy("none");
        const ParamInfo* target = vi ? vi->getParamInfo(index, false) : nullptr;
        if (!target) {
            OX_STD::print("Ouch! Param == nullptr");
            return false;
        }
        const OX_ModuleTableEntry* module = vi->getModuleInfo(target->moduleId);
        if (!module) {
            OX_STD::print("Ouch! ModuleInfo == nullptr");
            return false;
        }
        char text[80];
        std::snprintf(text, sizeof text, "%s:%s", module->shortId, target->shortName);
        return k.copy(text);
    }
    if (isCommandKey(key, modifiers, 'v')) {
        std::optional<std::string> pasted = k.paste();
        if (!pasted || !vi) return false;
        const std::string text = pasted->substr(0, kMaxPastedReference);
        // The colon splits module and parameter; one at the very start does not.
        const size_t colon = text.find(':', 1);
        if (colon == std::string::npos) return false;
        const std::string module = text.substr(0, colon);
        const std::string name = text.substr(colon + 1);
        const ParamInfo* target = vi->findParameter(module.c_str(), name.c_str());
        if (!target) return false;
        k.set(static_cast<float>(target->ParamID));
        return true;
    }
    return false;
}

// An integer parameter shown through a value label list.
bool listKey(KeyContext& k, const OX_ValueLabelList& list, int32_t key, uint32_t modifiers) {
    const float* cell = k.value();
    if (isCommandKey(key, modifiers, 'c')) {
        const auto* entry = cell ? list.findByValue(static_cast<int32_t>(std::floor(*cell + 0.5f))) : nullptr;
        if (entry && k.copy(entry->label)) return true;
        OX_STD::print("can't get value for this control");
    } else if (isCommandKey(key, modifiers, 'v')) {
        std::optional<std::string> pasted = k.paste();
        if (const auto* entry = pasted ? list.findByAbbreviation(pasted->c_str()) : nullptr) {
            k.set(static_cast<float>(entry->value));
            return true;
        }
    }

    if (key == kReturn || key == kEnter) {
        if (k.typing.buffer.empty()) return false;
        k.typing.continues = false;
        if (const auto* entry = list.findByAbbreviation(k.typing.buffer.c_str()))
            k.set(clampTo(static_cast<float>(entry->value), k.parameter));
        k.typing.buffer.clear();
        return true;
    }
    if ((key == '+' || key == '-') && k.typing.buffer.empty()) {
        if (!cell) {
            OX_STD::print("value is NULL");
            k.control.redraw();
            return true;
        }
        const float step = (modifiers & kOption) ? 10.0f : 1.0f;
        k.set(clampTo(key == '+' ? *cell + step : *cell - step, k.parameter));
        return true;
    }
    if (key >= 33 && key <= 127) {
        // Type-to-select: only shows the match; Return applies it.
        std::string& buffer = k.typing.buffer;
        OX_STD::print("oh the char! - %d -> '%s'", static_cast<int32_t>(buffer.size()), buffer.c_str());
        if (key != '+' && key != '-' && buffer.size() < kMaxTyped) buffer.push_back(static_cast<char>(key));
        const OX_ValueLabelList::Entry* entry = list.findByAbbreviation(buffer.c_str());
        k.typing.continues = true;
        if (!entry && buffer.size() > 1) {
            // The new letter breaks the match: search again from it alone.
            k.typing.continues = false;
            return k.control.handleKeyEvent(key, modifiers);
        }
        if (!entry) k.typing.continues = false;
        k.showStatus("Value", entry ? entry->label : std::string("?!?"));
        return true;
    }
    return false;
}

// The typed text as a number: all of it must read (a sign, digits, a
// decimal point, an exponent); nothing otherwise.
std::optional<double> typedNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A float parameter, or an integer one without a list. A number is typed as
// a player writes it: a sign first ("-30", "+7"), a decimal point (or a
// comma) anywhere, an exponent after a digit ("1e3"); a sign typed after
// the digits flips the number ("30-"). Return sets it, clamped to the
// range (an integer rounded), and the readout shows the value set; text
// that reads as no number sets nothing. A sign alone and Return steps the
// value by one (by 0.01 with Shift on a float); with Option a sign steps by
// ten at once.
bool numberKey(KeyContext& k, int32_t key, uint32_t modifiers) {
    const float* cell = k.value();
    std::string& buffer = k.typing.buffer;
    const bool isFloat = k.parameter->baseKind() == 1;
    auto continueTyping = [&k, &buffer] {
        k.typing.continues = true;
        OX_STD::print("%s", buffer.c_str());
        k.showStatus("Number", buffer);
        return true;
    };
    auto append = [&buffer](char c) {
        if (buffer.size() < kMaxTyped) buffer.push_back(c);
    };
    auto step = [&](float direction, float size) {
        if (!cell) {
            OX_STD::print("value is NULL");
            return false;
        }
        k.set(clampTo(*cell + direction * size, k.parameter));
        return true;
    };
    const bool afterExponent = !buffer.empty() && (buffer.back() == 'e' || buffer.back() == 'E');

    if (isCommandKey(key, modifiers, 'c')) {
        if (cell) {
            char text[64];
            std::snprintf(text, sizeof text, "%f", static_cast<double>(*cell));
            if (k.copy(text)) return true;
        } else {
            OX_STD::print("can't get value for this control");
        }
    } else if (isCommandKey(key, modifiers, 'v')) {
        std::optional<std::string> pasted = k.paste();
        float read = 0.0f;
        if (pasted && std::sscanf(pasted->c_str(), "%f", &read) == 1) {
            k.set(read);  // as pasted, not clamped
            return true;
        }
    }

    if ((key >= '0' && key <= '9') || key == '.' || key == ',') {
        append(key == ',' ? '.' : static_cast<char>(key));
        return continueTyping();
    }
    if (key == 'e' || key == 'E') {
        // An exponent follows a digit, once.
        const bool digit = buffer.find_first_of("0123456789") != std::string::npos;
        if (!digit || buffer.find_first_of("eE") != std::string::npos) return false;
        append('e');
        return continueTyping();
    }
    if (key == '-' || key == '+') {
        const char sign = static_cast<char>(key);
        if (buffer.empty() && (modifiers & kOption)) return step(key == '+' ? 1.0f : -1.0f, 10.0f);
        if (afterExponent) {
            append(sign);
            return continueTyping();
        }
        if (buffer.empty() || buffer == "-" || buffer == "+") {
            buffer = std::string(1, sign);
            return continueTyping();
        }
        // After the digits a sign sets the number's own: "-" flips it.
        const bool negative = buffer[0] == '-';
        if (buffer[0] == '-' || buffer[0] == '+') buffer.erase(0, 1);
        if (key == '-' ? !negative : false) buffer.insert(buffer.begin(), '-');
        return continueTyping();
    }
    if (key == kReturn || key == kEnter) {
        if (!buffer.empty()) {
            const std::string typed = buffer;
            buffer.clear();
            if (typed == "-" || typed == "+")
                return step(typed == "+" ? 1.0f : -1.0f, (modifiers & kShift) && isFloat ? 0.01f : 1.0f);
            const std::optional<double> number = typedNumber(typed);
            if (!number) {
                // Nothing readable: the readout shows the value as it stays.
                OX_STD::print("not a number: '%s'", typed.c_str());
                k.control.displayKeyValue();
                k.control.redraw();
                return true;
            }
            const double limited = std::fmin(std::fmax(*number, static_cast<double>(k.parameter->minValue)),
                                             static_cast<double>(k.parameter->maxValue));
            k.set(clampTo(static_cast<float>(isFloat ? limited : std::round(limited)), k.parameter));
            return true;
        }
        key = kBackspace;  // nothing typed: back to the default
    }
    if (key == kBackspace) {
        k.set(k.parameter->defaultValue);
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The key handler

bool OX_ViewControl::takesTypedNumber() {
    const OX_ControlPort* port = getNumPorts() > 0 ? getPort(0) : nullptr;
    const OX_parameter* p = port ? port->parameter : nullptr;
    if (!p || (p->flags & ParamInfo::kFlagNotSaved) || p->minValue == p->maxValue) return false;
    const int32_t kind = p->baseKind();
    return kind == 1 || (kind == 0 && !getAuxObject(false));
}

bool OX_ViewControl::handleKeyEvent(int32_t key, uint32_t modifiers) {
    OX_STD::print("inCharCode %d (%X)", key, key);
    if (key == kSpace || getNumPorts() == 0 || !viewMan) return false;
    const OX_ControlPort* port = getPort(0);
    const OX_parameter* p = port ? port->parameter : nullptr;
    if (!p || (p->flags & ParamInfo::kFlagNotSaved)) return false;
    OX_ViewMan::KeyTyping& typing = viewMan->getKeyTyping();
    // A key that does not continue typing lets the next one start afresh.
    if (!typing.continues) typing.buffer.clear();
    typing.continues = false;

    KeyContext k{*this, *viewMan, p, typing};
    const int32_t kind = p->baseKind();
    if (kind == 5) return parameterIndexKey(k, key, modifiers);
    if (kind != 0 && kind != 1) return false;
    // An integer control's auxiliary object is its value label list, if any.
    if (kind == 0)
        if (const auto* list = static_cast<const OX_ValueLabelList*>(getAuxObject(false)))
            return listKey(k, *list, key, modifiers);
    return numberKey(k, key, modifiers);
}
