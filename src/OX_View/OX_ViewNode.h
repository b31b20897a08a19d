#pragma once
// OX_ViewNode: a tree node as the node view shows and edits it (the layers
// of a graphic stack are the nodes of the skin editor). The node view needs
// only this interface; the stack elements implement it.
//
// What the node view calls: isListed (a row of its own), isSelected and
// setSelected, deselectTree (this node, its following siblings and their
// subtrees), isHidden and setHidden, getIcon, refresh (the hook after an
// edit), isFolder, isCollapsed and setCollapsed, notifyChanged, isRenamable
// and setName, and the tree links and moves of OX_Tree.
//
// Threads: the thread that drives the view manager.
#include <cstdint>
#include <cstdio>

#include "OX_View/OX_GuiObject.h"

class OX_Context;
class OX_Graphic;

// Told by stack elements when they change (the graphic control).
class iView_StackController {
public:
    virtual void StackHasChanged() = 0;

protected:
    ~iView_StackController() = default;
};

// A tree node with the interface through which the node view shows and edits
// a node tree.
class OX_ViewNode : public OX_Tree, public iView_PropertyInterface {
public:
    virtual bool isListed() { return true; }
    virtual bool isSelected() = 0;
    virtual void setSelected(bool selected) = 0;
    virtual void deselectTree() = 0;
    virtual bool isHidden() = 0;
    virtual void setHidden(bool hidden) = 0;
    // Null: the node view's default icon.
    virtual OX_Graphic* getIcon() { return nullptr; }
    virtual OX_Rect* getBounds() = 0;
    virtual void refresh() {}
    virtual bool isFolder() { return false; }
    virtual bool isCollapsed() { return false; }
    virtual void setCollapsed(bool) {}
    virtual void notifyChanged() = 0;
    virtual bool allowsNestedSelection() { return false; }
    virtual bool isRenamable() { return false; }
    virtual void setName(const char* text) = 0;
    virtual void moveBy(float dx, float dy) = 0;
    virtual void resizeBy(float dw, float dh) = 0;
    // Paints the following siblings (into `target`), then this node.
    virtual void paint(OX_Context* target, float value) = 0;
    virtual bool isImage() { return false; }
    virtual void prepare(OX_ViewMan*, const OX_Rect&) {}
    virtual void setController(iView_StackController* controller) = 0;
    // The node's script lines under `id` within the graphic's block.
    virtual void writeProperties(FILE* file, OX_Graphic* graphic, int32_t id) = 0;
};
