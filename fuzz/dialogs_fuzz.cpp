// Reads every input as a JSON dialog description, with parameters taken from
// its tags, and shows it in an editor: parse, layout, build, a few keys (up
// to the one that ends it), and the ending. Seeds: tests/fixtures/fuzz/dialogs.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_DialogEditorDelegate.h"
#include "OX_View/OX_DialogShow.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/registry/ViewControlClasses.h"
#include "OrvexFrame/std/OX_STD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size > OX_Dialog::kMaxDescriptionBytes) return 0;
    const auto text = std::string_view(reinterpret_cast<const char*>(data), size);
    const nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
    if (value.is_discarded()) return 0;
    ViewControlClasses::registerControlClasses();
    auto* vm = new OX_ViewMan();
    vm->registerControls();
    OX_ViewControl* root = vm->createControl("Label", nullptr);
    vm->addControl(root, nullptr);
    const OX_Dialog::DialogParameters parameters{{"NameText", "abc"}, {"NameSize", "-3"}, {"CValue", "true"}};
    OX_Dialog::showDialog(vm, value, "Fuzz", [](const std::string&, const auto&) {}, parameters);
    if (auto* dialog = dynamic_cast<OX_Dialog::Impl::EditorDelegate*>(vm->getDialogDelegate())) {
        // A key may end the dialog (a focused button, Return, Escape), and
        // the view manager then deletes its delegate: nothing more goes to it.
        const auto open = [&] { return vm->getDialogDelegate() == dialog; };
        for (int32_t key : {9, 32, 120, 8, 25}) {
            if (!open()) break;
            dialog->key(key, static_cast<int32_t>(size & 5));
        }
        if (open()) dialog->getValues();
        if (open()) dialog->key(13, 0);
    }
    vm->beforeDelete();
    delete vm;
    return 0;
}
