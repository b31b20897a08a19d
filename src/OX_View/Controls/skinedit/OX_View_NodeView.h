#pragma once
// OX_View_NodeView ("NodeView"): a scrolling tree of OX_ViewNode objects
// (the layers of a graphic stack in the skin editor). Each row shows a
// visibility eye, the indent of its depth, a disclosure triangle for
// folders, an icon, the name and the number of children. The user shows
// and hides nodes by clicking or painting over the eyes, selects by
// clicking or painting, opens and closes folders, descends into a node and
// back up (never above the node the client set), renames by double-click
// and moves a node before, after or into another by dragging.
//
// The view never creates or deletes nodes: the client keeps the tree alive
// while the view shows it and sets another root (or none) before removing
// it.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_ViewNode;

class OX_View_NodeView : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum PaintMode : int32_t {
        k_TreeViewPaintMode_Hide = 0,
        k_TreeViewPaintMode_Show = 1,
        k_TreeViewPaintMode_Select = 2,
        k_TreeViewPaintMode_Deselect = 3,
        k_TreeViewPaintMode_Move = 4,
    };
    static constexpr int32_t kMaxDepth = 10;  // levels of rows listed

    OX_View_NodeView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // Lists the node's descendants from the top; the view never goes above it.
    virtual void setRoot(OX_ViewNode* node);
    // True for the root; false for the dragged node itself and for targets
    // inside the dragged node's subtree.
    virtual bool canDropOn(OX_ViewNode* target, OX_ViewNode* dragged);

    // The listed rows under `node` in pre-order: returns their count and
    // reports row `wanted` (from 0) with its depth.
    int32_t countRows(OX_ViewNode* node, int32_t depth, int32_t wanted, OX_ViewNode** found, int32_t* foundDepth);
    // The node of the row at `offset` pixels below the header; null when none.
    OX_ViewNode* rowNode(float offset, int32_t* depth);
    int32_t visibleRows();
    void setSelectedTree(OX_ViewNode* node, bool selected);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void draw(OX_Context* context) override;

    OX_ViewNode* getRoot() const { return root; }
    int32_t firstRow = 0;
    int32_t rowHeight = 40;
    int32_t indent = 32;
    int32_t headerHeight = 24;
    int32_t paintMode = k_TreeViewPaintMode_Hide;
    float dragY = 0;
    bool renaming = false;
    char renameText[32] = {};

private:
    enum Colour : int32_t { kBackGround, kBorder, kText, kCellBack, kCellSelected };
    // The parent the "up" square goes to, or null.
    OX_ViewNode* upTarget() const;
    void clampEnd();
    void reset();

    OX_ViewNode* root = nullptr;       // not owned
    OX_ViewNode* clientRoot = nullptr;  // the node the client set
    OX_ViewNode* activeNode = nullptr;
};
