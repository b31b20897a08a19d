// The graphic control's context menu (stacks, folders, images, filter
// stages), its edit-mode menu ("Attach NodeView") and its PROPERTY lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OX_View/Controls/skinedit/OX_View_NodeView.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_View_StackGraphic.h"
#include "skin/OX_ViewGraphicControl.h"

namespace {

// Builds the context and edit menus, carries out the chosen entry, and saves and restores the
// control's own properties. Each entry packs a kind and a number into its id; handleMenuItem()
// unpacks them and tells the two menus apart by tag. Commands that create something end in
// insertElement() or setStack(), which connect the new object to this control and to an attached
// node view. The node view is remembered by instance id while running, but written and read back
// by name.
constexpr int32_t kSeparator = 0x80000;

// The kind takes the low 16 bits and the number the rest: kCmdAddStage with kKindCommand is 503 *
// 65536 + 5 = 32964613, which handleMenuItem() splits back into 5 and 503. A kind above 65535
// would spill into the number.
int32_t graphicMenuItemId(int32_t number, int32_t kind) { return (number << 16) + kind; }

// Only these stages exist; the menu offers nothing that would do nothing.
constexpr const char* kStages[] = {"blur", "hsv"};

}  // namespace

bool OX_ViewGraphicControl::showContextMenu(const vec2& point) {
    OX_ViewMan* vm = viewMan;
    if (!vm) return false;
    vm->beginMenu(this, point, 0);
    OX_View_StackGraphic* stack = getStack();
    if (stack) {
        const int32_t add = vm->addSubMenu(0, "Add New...", nullptr, false);
        // The stages share one id and handleMenuItem() tells them apart by title, so a new name in
        // kStages also needs a branch there.
        for (const char* stage : kStages) vm->addMenuItem(add, graphicMenuItemId(kCmdAddStage, kKindCommand), stage, nullptr, 0, nullptr);
        vm->addMenuItem(0, graphicMenuItemId(kCmdNewFolder, kKindCommand), "New Folder", nullptr, 0, nullptr);
        const int32_t graphics = vm->addSubMenu(0, "Add Graphic", nullptr, false);
        vm->addGraphicsMenu(graphics, graphicMenuItemId(1, kKindGraphic));
    }
    vm->addMenuItem(0, graphicMenuItemId(kCmdNewStack, kKindCommand), "New Stack", nullptr, 0, nullptr);
    // Every stack graphic: each graphic, its child graphics, then the next.
    std::vector<OX_Graphic*> stacks;
    // The checked cast is there because a node need not be a graphic; the children of one that is
    // not are still visited. The lambda gets itself as an argument because it cannot call itself
    // by name.
    auto walk = [&](auto&& self, OX_Tree* node) -> void {
        for (; node; node = node->getNext()) {
            auto* g = dynamic_cast<OX_Graphic*>(node);
            if (g && std::strcmp(g->getTypeName(), "stack") == 0) stacks.push_back(g);
            self(self, node->getFirstChild());
        }
    };
    walk(walk, vm->getFirstGraphic());
    for (OX_Graphic* g : stacks)
        vm->addMenuItem(0, graphicMenuItemId(kCmdChooseStack, kKindCommand), g->getName(), nullptr,
                        g == static_cast<OX_Graphic*>(stack) ? 0x60000 : 0, g);
    // The menu takes the whole press: nothing is dragged after it.
    vm->popupItemMenu();
    return false;
}

// Takes the element over: with no stack to hold it, it is deleted here, so callers must not use it
// after the call. The tree is deselected first and the new element selected last, which leaves it
// as the selection.
void OX_ViewGraphicControl::insertElement(OX_View_StackElement* element) {
    OX_View_StackGraphic* stack = getStack();
    if (!stack || !element) {
        delete element;
        return;
    }
    stack->insertElement(element);
    if (OX_View_NodeView* view = getClientNodeView()) view->redraw();
    element->setController(this);
    if (OX_View_StackElement* root = stack->getRoot()) root->deselectTree();
    element->setSelected(true);
}

bool OX_ViewGraphicControl::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (index == 0 || !entry) return true;
    const int32_t kind = entry->id & 0xffff;
    // Shifting as unsigned keeps a set top bit from being sign-extended into the number.
    const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    OX_STD::print("command %d %d", kind, number);
    if (tag == kEditMenuTag) {
        if (kind == kKindCommand) return true;
        if (kind == kKindNodeView && number == 0) {
            // The pointer went into the menu as an OX_ViewControl*, so it must be read back from
            // void* as that type before the checked cast.
            auto* view = dynamic_cast<OX_View_NodeView*>(static_cast<OX_ViewControl*>(entry->userData));
            clientNodeViewId = view ? view->getInstanceId() : -1;
            OX_STD::print("Yay! clientNodeView = (OX_View_NodeView*) inOX_MenuItem->data;");
            if (view)
                if (OX_View_StackGraphic* stack = getStack()) view->setRoot(stack->getRoot());
            redraw();
            return true;
        }
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
    if (tag != 0) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    OX_ViewMan* vm = viewMan;
    if (!vm) return false;
    const OX_Rect rect = bounds;
    OX_View_StackGraphic* stack = getStack();
    if (kind == kKindGraphic) {
        // The graphics list carries the graphic itself beside the item data.
        auto* graphic = reinterpret_cast<OX_Graphic*>(entry->extra);
        if (!graphic) graphic = static_cast<OX_Graphic*>(entry->userData);
        if (!stack || !graphic) return true;
        OX_STD::print("setting EditGraphic: %s", graphic->getName());
        if (!stack->canShow(graphic)) {
            OX_STD::print("GraphicControl: %s would show itself, not added", graphic->getName());
            return true;
        }
        auto* image = new OX_View_StackImage;
        image->setGraphic(graphic, &rect);
        insertElement(image);
        return true;
    }
    if (kind != kKindCommand) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    switch (number) {
        case kCmdNewStack: {
            OX_STD::print("creating new StackGraphic");
            auto* created = new OX_View_StackGraphic(vm, 0);
            auto* root = new OX_View_StackFolder;
            // The root comes first because setStack() walks it to attach the controller and passes
            // it to the node view.
            created->setRoot(root);
            vm->addGraphic(created);
            setStack(created);
            redraw();
            return true;
        }
        case kCmdNewFolder: {
            OX_STD::print("creating new Folder");
            if (!stack) return true;
            auto* folder = new OX_View_StackFolder;
            folder->prepare(vm, rect);
            insertElement(folder);
            return true;
        }
        case kCmdChooseStack:
            setStack(dynamic_cast<OX_View_StackGraphic*>(static_cast<OX_Graphic*>(entry->userData)));
            redraw();
            return true;
        // A stage is itself a graphic: it is handed to the view manager and then shown through an
        // image element, as a graphic picked from the list is. A title that matches neither name
        // creates nothing.
        case kCmdAddStage: {
            if (!stack || !entry->title) return true;
            OX_Graphic* stage = nullptr;
            if (std::strcmp(entry->title, "blur") == 0)
                stage = new OX_View_StackBlur(vm, 0);
            else if (std::strcmp(entry->title, "hsv") == 0)
                stage = new OX_View_StackHSV(vm, 0);
            if (!stage) return true;
            vm->addGraphic(stage);
            auto* image = new OX_View_StackImage;
            image->setGraphic(stage, &rect);
            insertElement(image);
            return true;
        }
        default: return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
}

// Standalone, this begins its own menu, pops it up and answers the popup's result; otherwise it
// only appends entries to a menu the caller has begun. The base class is passed false in both
// cases, as the popup has to wait until the entries below are added.
bool OX_ViewGraphicControl::performEditMenu(const vec2* point, bool standalone) {
    OX_ViewMan* vm = viewMan;
    if (!vm) return false;
    if (standalone) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    vm->addMenuItem(0, 0, "-", nullptr, kSeparator, nullptr);
    const int32_t attach = vm->addSubMenu(0, "Attach NodeView", nullptr, false);
    std::vector<OX_ViewControl*> views;
    if (OX_ViewControl* top = vm->getRootControl()) top->collectControlsOfType("NodeView", views);
    OX_View_NodeView* current = getClientNodeView();
    for (OX_ViewControl* view : views)
        vm->addMenuItem(attach, graphicMenuItemId(0, kKindNodeView), view->getName(), nullptr,
                        view == static_cast<OX_ViewControl*>(current) ? 0x60000 : 0, view);
    if (standalone) return vm->popupItemMenu() != 0;
    return true;
}

void OX_ViewGraphicControl::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (!file || blendMode == 0) return;
    // The index is in range because setProperty() accepts only modes from 0 to kBlendModeCount -
    // 1.
    std::fprintf(file, "\nPROPERTY control='%s' name='blendMode' id='0' value='%s'", name,
                 static_cast<const char*>(blendModeNames[blendMode]));
}

void OX_ViewGraphicControl::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    OX_View_NodeView* view = getClientNodeView();
    if (!file || !view) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='clientNodeView' id='1' value='%s'", name, view->getName());
}

void OX_ViewGraphicControl::setProperty(const char* property, int32_t id, const char* text) {
    OX_ViewControl::setProperty(property, id, text);
    if (!property || !text) return;
    if (std::strcmp(property, "blendMode") == 0) {
        int32_t mode = -1;
        // Names are tried before numbers. Text such as "3" that matches no name is then read as an
        // index, while text that does not start with a number leaves `mode` at -1 and the current
        // mode unchanged.
        for (int32_t i = 0; i < kBlendModeCount; ++i)
            if (std::strcmp(blendModeNames[i], text) == 0) mode = i;
        if (mode < 0) {
            char* end = nullptr;
            const long n = std::strtol(text, &end, 10);
            if (end != text) mode = n >= 0 && n < kBlendModeCount ? static_cast<int32_t>(n) : -1;
        }
        if (mode >= 0) blendMode = mode;
    } else if (std::strcmp(property, "clientNodeView") == 0) {
        OX_ViewControl* top = viewMan ? viewMan->getRootControl() : nullptr;
        // The name is looked up once, at this moment, so the view must already exist; otherwise
        // the id becomes -1 and no view is attached.
        auto* view = dynamic_cast<OX_View_NodeView*>(OX_GuiObject::findSiblingByName(top, text));
        clientNodeViewId = view ? view->getInstanceId() : -1;
        if (!view) OX_STD::print("WOOOPS... %s wants clientNodeView %s, but it doesn't exist...\n", name, text);
    }
}
