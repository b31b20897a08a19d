// Reads every input as a GUI script into a view manager with a root control
// and the built-in types, colours and cursors. Seeds:
// tests/fixtures/fuzz/guiscript.
#include <cstddef>
#include <cstdint>

#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/registry/ViewControlClasses.h"
#include "OrvexFrame/std/OX_STD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size > (1u << 20)) return 0;
    ViewControlClasses::registerControlClasses();
    auto* vm = new OX_ViewMan();
    vm->registerControls();
    OX_ViewControl* root = vm->createControl("Label", nullptr);
    vm->addControl(root, nullptr);
    vm->readScript(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), (size & 1) != 0);
    vm->beforeDelete();
    delete vm;
    return 0;
}
