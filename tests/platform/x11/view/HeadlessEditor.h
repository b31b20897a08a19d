#pragma once
// An editor of the process without a window: the editor view and its Cocoa
// view manager, wired as a plug-in's editor is, and torn down in the order
// the adapters use.
#include <memory>

#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"

struct HeadlessEditor {
    std::unique_ptr<OX_X11EditorView> view;
    std::unique_ptr<OX_X11ViewMan> vm;

    HeadlessEditor(float width, float height) : view(std::make_unique<OX_X11EditorView>(width, height)) {
        vm = std::make_unique<OX_X11ViewMan>(nullptr, 0, nullptr, view.get());
        view->setViewMan(vm.get(), false);
    }
    ~HeadlessEditor() { close(); }
    HeadlessEditor(const HeadlessEditor&) = delete;
    HeadlessEditor& operator=(const HeadlessEditor&) = delete;

    void close() {
        if (!vm) return;
        view->setViewMan(nullptr, false);
        vm->beforeDelete();
        vm.reset();
        view.reset();
    }
};
