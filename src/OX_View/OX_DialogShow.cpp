/*
 * Turns a dialog description into native controls in the editor. The overload taking a name reads
 * and parses the JSON entry, then passes it to the overload taking JSON, which parses the
 * description, installs a delegate in the view manager, lays the dialog out and creates the
 * controls from the resulting rects. Both report failures through the log and return nothing, so
 * the presenter at the end judges success by whether the view manager holds a delegate.
 */
#include "OX_View/OX_DialogShow.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "OX_View/OX_DialogEditorDelegate.h"
#include "OX_View/OX_DialogLayout.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "OrvexFrame/files/OX_Locale.h"
#include "OrvexFrame/std/OX_StringUtils.h"

namespace OX_Dialog {

namespace {

OX_Rect contentOf(const ControlDescription& c) { return contentRect(c); }

std::optional<std::string> optionalAction(const ControlDescription& c) { return c.action; }

// Depth first, each control before its children.
void addControls(const ControlDescription& c, Delegate& delegate) {
    const bool isDefault = hasStyle(c.styles, "Default");
    switch (c.type) {
        case ControlType::Label: delegate.addLabel(contentOf(c), c.text.value_or("")); break;
        case ControlType::Button:
            delegate.addButton(contentOf(c), c.text.value_or(""), c.action.value_or(""), isDefault, c.tabIndex);
            break;
        case ControlType::CheckBox:
            delegate.addCheckBox(contentOf(c), c.value.value_or(""), c.tag.value_or(""), c.text.value_or(""),
                                 c.tabIndex);
            break;
        case ControlType::TextInput: {
            std::string text = c.text.value_or("");
            // The same stripping as in the layout's measurement, so the field shows the text it
            // was sized for. Absent text gives an empty field, although it was measured as blanks.
            if (c.text) stripControlCharacters(text);
            delegate.addTextInput(contentOf(c), text, c.tag.value_or(""), c.maxTextSize.value_or(0),
                                  optionalAction(c), isDefault, c.tabIndex);
            break;
        }
        case ControlType::MultilineTextInput:
            delegate.addMultilineTextInput(contentOf(c), c.text.value_or(""), c.tag.value_or(""),
                                           c.maxTextSize.value_or(0), optionalAction(c), isDefault, c.tabIndex);
            break;
        case ControlType::ScrollableText: delegate.addScrollText(contentOf(c), c.text.value_or("")); break;
        // Stacks, spacers and Fixed containers create no native control; they matter only through
        // the rects they gave their children.
        default: break;
    }
    for (const auto& child : c.children) addControls(child, delegate);
}

}  // namespace

void showDialog(OX_ViewMan* viewMan, const nlohmann::json& description, std::string_view name,
                ResultHandler handler, const DialogParameters& parameters) {
    if (!viewMan) return;
    const TextTranslator translator = [viewMan](const std::string& text) { return viewMan->translate(text); };
    // Outside the try block on purpose of the contract: a malformed description throws to the
    // caller before any delegate is installed.
    DialogDescription dialog = parseDialogDescription(description, name, parameters, translator);
    // The delegate has to exist before the layout, which measures texts through it. The view
    // manager owns it; the pointer here is only borrowed and must not be used after
    // resetDialogDelegate.
    Delegate* delegate =
        viewMan->setDialogDelegate(std::make_unique<Impl::EditorDelegate>(viewMan, std::move(handler)));
    try {
        // The order matters: the layout fills dialog.rect for beginDialog and the control rects
        // for addControls, and show comes once all controls are added.
        layoutDialog(dialog, *delegate);
        delegate->beginDialog(dialog.rect, dialog.text);
        addControls(dialog.root, *delegate);
        delegate->show();
    } catch (const std::exception& error) {
        logLine(fmt::format("Error: while displaying dialog '{}' '{}'", name, error.what()));
        // Removes the delegate of a partly built dialog, so that it doesn't count as shown.
        viewMan->resetDialogDelegate();
    }
}

void showDialog(OX_ViewMan* viewMan, std::string_view name, ResultHandler handler,
                const DialogParameters& parameters) {
    if (!viewMan) return;
    std::unique_ptr<OX_FileArchive::Reader> reader;
    try {
        OX_Locale* locale = viewMan->getLocale();
        if (!locale) return;
        reader = locale->getReader();
        if (!reader) return;
        const std::string entry = "dialogs/" + std::string(name) + ".json";
        const auto bytes = reader->readFile(entry);
        // A folder reader yields a view for any name (empty when the file is
        // missing, which then fails to parse); only an archive says "absent".
        if (!bytes && !dynamic_cast<OX_FileArchive::DIR::Reader*>(reader.get())) {
            logLine(fmt::format("ERROR(showDialog): Can't find '{}' in dialogs '{}'.", entry, reader->getPath()));
            return;
        }
        const std::string_view text = bytes ? bytes->text() : std::string_view();
        // Checked before the parser sees the text; exactly 262144 bytes still pass. Throwing leads
        // to the same log line as a syntax error.
        if (text.size() > kMaxDescriptionBytes)
            throw std::length_error(fmt::format("description is larger than {} bytes", kMaxDescriptionBytes));
        // The last two arguments turn exceptions on and comment skipping off, so malformed input
        // ends in the catch below.
        const nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, false);
        showDialog(viewMan, value, name, handler, parameters);
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR(dialog): Could not parse dialogs named '{}'. Error: {}", name, error.what()));
    }
}

bool DescribedDialogPresenter::show(const std::string& name, const Values& values, Handler handler) {
    if (!viewMan) return false;
    showDialog(viewMan, name, handler ? ResultHandler(handler) : ResultHandler(), values);
    // showDialog has no result, so the delegate is the only sign of success.
    return viewMan->getDialogDelegate() != nullptr;
}

}  // namespace OX_Dialog
