#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"

#include <cmath>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/std/OX_STD.h"
#include "guihost/FileChooserPresenter.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/X11Window.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

OX_EmbeddedEditor::OX_EmbeddedEditor(OX_View_Interface* vi, std::unique_ptr<OX_X11EditorView> aView)
    : OX_X11ViewMan(vi, 0, vi, aView.get()), ownedView(std::move(aView)) {
    ownedView->setViewMan(this, false);
    ownedView->setViewInterface(vi, false);
}

OX_EmbeddedEditor::~OX_EmbeddedEditor() {
    // The window and the view go before the view manager they draw; a
    // popup still open is dismissed first, its caller going on while
    // everything still stands.
    if (window) window->closePopups();
    closeTextEditor();
    setCursorPresenter(nullptr);
    setTextInputPresenter(nullptr);
    setMenuPresenter(nullptr);
    setAlertPresenter(nullptr);
    if (window) platform::x11::forgetAlertPresenter(window->getAlertPresenter());
    window.reset();
    if (ownedView) {
        ownedView->setViewMan(nullptr, false);
        ownedView->removeFromSuperview();
    }
    setView(nullptr);
    ownedView.reset();
}

std::unique_ptr<OX_ViewMan> OX_EmbeddedEditor::make(OX_View_Interface* vi, void* parent,
                                                    const OX_ProcessDescription& description, OX_Rect* rect) {
    // The editor's preset lists and the preset browser's preference keys
    // come from the process's preset manager, as in every format.
    installViewPresetLists();
    const OX_PluginDefinition* definition = findPluginDefinitionByName(description.productName);
    const float width = definition && definition->editorWidth > 0 ? static_cast<float>(definition->editorWidth)
                                                                  : kDefaultWidth;
    const float height = definition && definition->editorHeight > 0 ? static_cast<float>(definition->editorHeight)
                                                                    : kDefaultHeight;
    auto editor = std::make_unique<OX_EmbeddedEditor>(vi, std::make_unique<OX_X11EditorView>(width, height));
    editor->setProcessDescription(&description);
    OX_Rect bounds{0.0f, 0.0f, kDefaultWidth, kDefaultHeight};
    editor->setUpGUI(&description, &bounds);
    OX_Rect scaled{};
    // Whole view points, as every later size step gives them.
    if (editor->getScaledEditorBounds(&scaled))
        editor->ownedView->setFrame(std::floor(scaled.w), std::floor(scaled.h));
    if (rect) {
        rect->w = editor->ownedView->getWidth();
        rect->h = editor->ownedView->getHeight();
    }
    if (parent) editor->openWindow(reinterpret_cast<unsigned long>(parent));
    return editor;
}

void OX_EmbeddedEditor::install() { OX_EditorBridge::setEditorFactory(&make); }

bool OX_EmbeddedEditor::openWindow(unsigned long parent) {
    ownedView->embed(parent, OX_Rect{0.0f, 0.0f, ownedView->getWidth(), ownedView->getHeight()});
    window = OX_X11Window::open(parent, ownedView.get());
    if (!window) return false;
    setCursorPresenter(window.get());
    setTextInputPresenter(window->getTextInputPresenter());
    setMenuPresenter(window->getMenuPresenter());
    setAlertPresenter(window->getAlertPresenter());
    // Message boxes shown without an editor at hand go to the open window.
    platform::x11::setAlertPresenter(window->getAlertPresenter());
    return true;
}

void OX_EmbeddedEditor::windowResized() {
    if (window) window->resize();
}

void OX_EmbeddedEditor::timerTick() {
    OX_X11ViewMan::timerTick();
    if (window) window->dispatch();
}

void OX_EmbeddedEditor::skippedTick() {
    if (window) window->dispatch();
}
