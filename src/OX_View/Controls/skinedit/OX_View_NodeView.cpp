/*
 * Shows a tree of nodes as a scrolling list of rows under a header, where rows can be selected,
 * hidden, folded, renamed and dragged to a new place. No list of rows is stored: countRows walks
 * the tree afresh, and rowNode turns a pixel offset plus firstRow into a node for the drawing and
 * mouse code alike. A press on a row picks a paintMode, mouseDrag applies it to the rows it
 * crosses, and mouseUp carries out a move and returns to rest. activeNode serves both the move and
 * the rename, so a new press or a new root clears it. Nothing is listed until setRoot supplies a
 * node.
 */
#include "OX_View/Controls/skinedit/OX_View_NodeView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewNode.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_NodeView::kTypeName[] = "NodeView";

namespace {

const OX_String32 kNodeViewColours[] = {"BackGround", "Border", "Text", "Cell back", "Cell selected"};
constexpr uint32_t kNodeViewShift = 1;

// Looks at the first child alone: the result is null if that child is not an OX_ViewNode, even
// when a later sibling is one.
OX_ViewNode* firstChildNode(OX_ViewNode* node) {
    return node ? dynamic_cast<OX_ViewNode*>(node->getFirstChild()) : nullptr;
}

}  // namespace

OX_View_NodeView::OX_View_NodeView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_NodeView::create;
    // The 5 is the length of kNodeViewColours, so the two have to change together.
    initControl(0, 0, nullptr, 0, nullptr, 5, kNodeViewColours, 0, nullptr, false);
}

OX_ViewControl* OX_View_NodeView::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_NodeView(owner, rect);
}

// Also sets clientRoot, the ceiling that upTarget refuses to pass. Dropping activeNode and
// renaming keeps a late text input message from renaming a node of the previous tree.
void OX_View_NodeView::setRoot(OX_ViewNode* node) {
    root = clientRoot = node;
    activeNode = nullptr;
    renaming = false;
    firstRow = 0;
    redraw();
}

OX_ViewNode* OX_View_NodeView::upTarget() const {
    // Up only through node parents, and never above the client's node.
    if (!root || root == clientRoot) return nullptr;
    return dynamic_cast<OX_ViewNode*>(root->getParent());
}

// ---------------------------------------------------------------------------
// Rows

int32_t OX_View_NodeView::countRows(OX_ViewNode* node, int32_t depth, int32_t wanted, OX_ViewNode** found,
                                    int32_t* foundDepth) {
    int32_t count = 0;
    // Depth first with an explicit stack of (node, depth): deep trees never
    // deepen the call stack.
    struct Frame {
        OX_Tree* next;
        int32_t depth;
    };
    std::vector<Frame> stack;
    if (node) stack.push_back({node->getFirstChild(), depth});
    while (!stack.empty()) {
        Frame& top = stack.back();
        OX_Tree* current = top.next;
        if (!current) {
            stack.pop_back();
            continue;
        }
        // The depth is copied and the frame moved on to the next sibling before the push below,
        // because push_back may reallocate the stack and leave `top` dangling.
        const int32_t d = top.depth;
        top.next = current->getNext();
        auto* child = dynamic_cast<OX_ViewNode*>(current);
        // An unlisted child is skipped together with its whole subtree.
        if (!child || !child->isListed()) continue;
        // The walk goes on after the match, since rowNode also needs the total to tell whether its
        // index lies past the end.
        if (count == wanted) {
            if (found) *found = child;
            if (foundDepth) *foundDepth = d;
        }
        ++count;
        // Collapsed folders count as one row, and the depth limit stops descent, so nodes nested
        // deeper get no row.
        if (child->isFolder() && !child->isCollapsed() && child->getFirstChild() && d < kMaxDepth - 1)
            stack.push_back({child->getFirstChild(), d + 1});
    }
    return count;
}

// Counts whole rows only: with a height of 100, a header of 20 and rows of 15, 80 / 15 gives 5 and
// the last 5 pixels belong to no row.
int32_t OX_View_NodeView::visibleRows() {
    return rowHeight > 0 ? static_cast<int32_t>((getRect()->h - static_cast<float>(headerHeight)) /
                                                static_cast<float>(rowHeight))
                         : 0;
}

// Pulls firstRow back when the list ends above the bottom of the view, for example after a folder
// is collapsed. With 12 rows, 5 visible and firstRow 9, 12 < 14 moves firstRow to 7. A list
// shorter than the view starts at 0.
void OX_View_NodeView::clampEnd() {
    const int32_t count = countRows(root, 0, -1, nullptr, nullptr);
    const int32_t visible = visibleRows();
    if (count < firstRow + visible) {
        firstRow = std::max(0, count - visible);
        redraw();
    }
}

// `offset` is measured from the lower edge of the header, not from the top of the control. Returns
// null above the rows, below the last whole visible row and past the end of the list; `depth` is
// written only on success.
OX_ViewNode* OX_View_NodeView::rowNode(float offset, int32_t* depth) {
    if (!root || offset < 0 || rowHeight <= 0) return nullptr;
    const auto index = static_cast<int32_t>(offset / static_cast<float>(rowHeight));
    if (index >= visibleRows()) return nullptr;
    // Has to come before firstRow is used, as the tree may have shrunk since the last call.
    clampEnd();
    OX_ViewNode* found = nullptr;
    int32_t foundDepth = 0;
    const int32_t count = countRows(root, 0, firstRow + index, &found, &foundDepth);
    if (firstRow + index >= count) {
        OX_STD::print("nthObject > numNodes %d - %d", index, count);
        return nullptr;
    }
    if (depth) *depth = foundDepth;
    return found;
}

// Changes the descendants of `node` but not `node` itself. Unlike countRows it also enters
// collapsed folders, so a selection out of sight is cleared too.
void OX_View_NodeView::setSelectedTree(OX_ViewNode* node, bool selected) {
    if (!node) return;
    std::vector<OX_Tree*> stack{node->getFirstChild()};
    while (!stack.empty()) {
        OX_Tree* t = stack.back();
        stack.pop_back();
        for (; t; t = t->getNext()) {
            auto* n = dynamic_cast<OX_ViewNode*>(t);
            if (!n || !n->isListed()) continue;
            if (n->isSelected() != selected) n->setSelected(selected);
            if (t->getFirstChild()) stack.push_back(t->getFirstChild());
        }
    }
}

// Climbs from the target towards root and refuses if it meets the dragged node. That rules out a
// drop onto itself or into its own subtree, which would make the node its own ancestor.
bool OX_View_NodeView::canDropOn(OX_ViewNode* target, OX_ViewNode* dragged) {
    if (!target || !dragged) return false;
    if (target == root) return true;
    for (OX_Tree* t = target; t && t != root; t = t->getParent())
        if (t == dragged) {
            OX_STD::print("Collision: on same!");
            return false;
        }
    return true;
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_NodeView::mouseDown(const vec2* point, uint32_t modifiers) {
    // Clearing these cancels a rename in progress: receive then ignores the text input's closing
    // message.
    activeNode = nullptr;
    renaming = false;
    redraw();
    if (!point || !root) return false;
    const OX_Rect& b = *getRect();
    const float x = point->x - b.x;
    const float y = point->y - b.y;
    if (y < static_cast<float>(headerHeight)) {
        if (x < static_cast<float>(headerHeight)) {
            if (OX_ViewNode* up = upTarget()) {
                root = up;
                firstRow = 0;
            }
        } else if (OX_ViewNode* first = firstChildNode(root)) {
            first->deselectTree();
        }
        return false;
    }
    int32_t depth = 0;
    OX_ViewNode* node = rowNode(y - static_cast<float>(headerHeight), &depth);
    if (!node) {
        if (OX_ViewNode* first = firstChildNode(root)) first->deselectTree();
        return false;
    }
    OX_STD::print("TOUCH %s", node->getName());
    const bool hasChildren = node->getFirstChild() != nullptr;
    // The strip at the right end, inside the area where draw puts the child count, makes the node
    // the new root. Rows without children fall through to the tests below.
    if (x > b.w - static_cast<float>(rowHeight) && hasChildren) {
        root = node;
        firstRow = 0;
        return false;
    }
    if (x < static_cast<float>(rowHeight)) {
        node->refresh();
        // The toggle's result becomes the mode, so dragging on gives the other rows the same state
        // instead of flipping each one.
        const bool show = node->isHidden();
        node->setHidden(!show);
        paintMode = show ? k_TreeViewPaintMode_Show : k_TreeViewPaintMode_Hide;
        return true;
    }
    // The limit is the right edge of the fold arrow in draw: with depth 2, indent 10 and rowHeight
    // 16, the arrow spans 36 to 46 and x < 46 hits it. Everything between the eye and the arrow
    // folds too.
    if (node->isFolder() && hasChildren &&
        x < static_cast<float>(depth * indent + rowHeight + 10)) {
        node->setCollapsed(!node->isCollapsed());
        return false;
    }
    const bool shift = (modifiers & kNodeViewShift) != 0;
    if (node->isSelected()) {
        if (shift) {
            node->setSelected(false);
            paintMode = k_TreeViewPaintMode_Deselect;
        } else {
            // A plain press on a selected row keeps the other selected rows as they are, but only
            // this node is recorded for the move.
            paintMode = k_TreeViewPaintMode_Move;
            activeNode = node;
            dragY = point->y;
        }
        return true;
    }
    if (!shift) {
        setSelectedTree(root, false);
        paintMode = k_TreeViewPaintMode_Move;
        activeNode = node;
        dragY = point->y;
    } else {
        paintMode = k_TreeViewPaintMode_Select;
    }
    node->setSelected(true);
    return true;
}

void OX_View_NodeView::mouseDrag(const vec2* point) {
    OX_STD::print("OX_View_NodeView::mouseDrag");
    if (!point || !root) return;
    const OX_Rect& b = *getRect();
    if (point->x < b.x || point->x > b.x + b.w) return;
    const float y = point->y - b.y;
    // Over the header the list scrolls one row up per drag event; below the last row it scrolls
    // one row down. The paint mode is not applied during those events.
    if (y < static_cast<float>(headerHeight)) {
        mouseWheel(1, 0);
        return;
    }
    OX_ViewNode* node = rowNode(y - static_cast<float>(headerHeight), nullptr);
    if (!node) {
        mouseWheel(-1, 0);
        return;
    }
    bool changed = true;
    switch (paintMode) {
        case k_TreeViewPaintMode_Hide:
            node->refresh();
            node->setHidden(true);
            break;
        case k_TreeViewPaintMode_Show:
            node->refresh();
            node->setHidden(false);
            break;
        case k_TreeViewPaintMode_Select:
            OX_STD::print("k_TreeViewPaintMode_Select");
            if (!node->isSelected()) {
                node->setSelected(true);
                OX_STD::print("yep");
                node->refresh();
            }
            break;
        case k_TreeViewPaintMode_Deselect:
            if (node->isSelected()) {
                node->setSelected(false);
                node->refresh();
            }
            break;
        case k_TreeViewPaintMode_Move:
            dragY = point->y;
            break;
        default:
            changed = false;
            break;
    }
    if (changed) redraw();
}

// Ends a gesture. Hide doubles as the mode at rest; leaving Move is what makes draw stop showing
// the drop marker.
void OX_View_NodeView::reset() {
    paintMode = k_TreeViewPaintMode_Hide;
    activeNode = nullptr;
    redraw();
    if (root) root->refresh();
}

void OX_View_NodeView::mouseUp(const vec2* point) {
    if (!point || !root) return;
    const OX_Rect& b = *getRect();
    if (point->x < b.x || point->x > b.x + b.w) {
        reset();
        return;
    }
    const float y = point->y - b.y;
    if (y < static_cast<float>(headerHeight)) {
        mouseWheel(1, 0);
        paintMode = k_TreeViewPaintMode_Hide;
        return;
    }
    OX_ViewNode* target = rowNode(y - static_cast<float>(headerHeight), nullptr);
    if (!target) {
        mouseWheel(-1, 0);
        paintMode = k_TreeViewPaintMode_Hide;
        return;
    }
    OX_ViewNode* dragged = activeNode;
    if (paintMode == k_TreeViewPaintMode_Move && dragged && canDropOn(target, dragged)) {
        // The fractional part tells which half of a row dragY lies in. With a header of 20, rows
        // of 16 and dragY 64 below the control's top, 44 / 16 = 2.75 gives 0.75, the lower half.
        // dragY comes from the last press or drag, whereas the target row comes from the release
        // point.
        const float rows = (dragY - b.y - static_cast<float>(headerHeight)) / static_cast<float>(rowHeight);
        const float f = rows - std::floor(rows);
        dragY = f;
        OX_ViewNode* firstChild = firstChildNode(target);
        // The upper half puts the node before the target. The lower half puts it first inside a
        // folder, or after a target that is not a folder.
        if (f < 0.5f) {
            OX_STD::print("inserting before %s", target->getName());
            dragged->moveBefore(target);
        } else if (target->isFolder() && firstChild) {
            OX_STD::print("inserting into folder before %s", firstChild->getName());
            dragged->moveBefore(firstChild);
        } else if (target->isFolder()) {
            // An empty folder has no child to place the node beside, so the node is unlinked from
            // its old parent and then added as a child.
            OX_STD::print("inserting into folder %s", target->getName());
            dragged->unlink();
            target->addChild(dragged);
        } else {
            OX_STD::print("inserting after %s", target->getName());
            dragged->moveAfter(target);
        }
        dragged->notifyChanged();
    }
    reset();
}

// A positive amount scrolls towards the top. The lower bound is applied here and the upper one by
// clampEnd, so callers may pass steps that overshoot: firstRow 2 with amount 3 gives 0.
void OX_View_NodeView::mouseWheel(int32_t amount, uint32_t) {
    firstRow = std::max(0, firstRow - amount);
    if (root) clampEnd();
    redraw();
}

// Starts a rename that finishes in receive. Until then renameText is the input's buffer and
// activeNode remembers which node gets the new name.
void OX_View_NodeView::doubleClick(const vec2* point, uint32_t) {
    if (!point || !root || !viewMan) return;
    const float y = point->y - getRect()->y - static_cast<float>(headerHeight);
    OX_ViewNode* node = y >= 0 ? rowNode(y, nullptr) : nullptr;
    if (!node || !node->isRenamable()) return;
    activeNode = node;
    renaming = true;
    OX_STD::Strcpy32(renameText, node->getName());
    viewMan->startTextInputInplace(this, static_cast<int32_t>(sizeof renameText), renameText, nullptr);
}

intptr_t OX_View_NodeView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgTextInputDone) {
        if (renaming && activeNode) {
            renaming = false;
            // Only an argument of 0 applies the text; any other value ends the rename and keeps
            // the old name.
            if (argument == 0) activeNode->setName(renameText);
            activeNode = nullptr;
            redraw();
        }
        return 0;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_NodeView::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& b = *getRect();
    if (OX_Colour* c = getColour(kBackGround)) {
        context->setColour(c);
        context->fillRect(b);
    }
    OX_Colour* textColour = getColour(kText);
    if (!textColour && viewMan) textColour = viewMan->findColour("black");
    context->setFontSize(12);
    const auto useText = [&] {
        if (textColour)
            context->setColour(textColour);
        else
            context->setColourComponents(0x000000ffu);
    };
    const auto rh = static_cast<float>(rowHeight);
    // The extra pixel taken off keeps this count from exceeding visibleRows, so rowNode does not
    // reject a row for its position. Each rowNode call walks the tree again, so drawing costs
    // about rows times tree size.
    const int32_t rows = rowHeight > 0 ? static_cast<int32_t>((b.h - static_cast<float>(headerHeight) - 1) / rh) : 0;
    for (int32_t i = 0; i < rows && root; ++i) {
        int32_t depth = 0;
        OX_ViewNode* node = rowNode(static_cast<float>(i) * rh, &depth);
        if (!node) break;
        const OX_Rect row{b.x + 1, b.y + static_cast<float>(headerHeight) + static_cast<float>(i) * rh, b.w - 2, rh};
        if (OX_Colour* c = getColour(node->isSelected() ? kCellSelected : kCellBack)) {
            context->setColour(c);
            context->fillRect(row);
        }
        if (OX_Colour* c = getColour(kBorder)) {
            context->setColour(c);
            context->fillRect(OX_Rect{row.x, row.y, row.w, 1});
            context->setColourComponents(0x000000ffu);
            context->fillRect(OX_Rect{row.x, row.y + rh - 1, row.w, 1});
        }
        OX_Rect content{row.x + 1, row.y + 1, row.w - 2, row.h - 2};
        // Centres the graphic vertically and uses the same gap as its left margin: a content
        // height of 14 and a graphic 10 high give 2 on both sides.
        const auto placeGraphic = [&](OX_Graphic* g) {
            const float gw = g->getWidth(), gh = g->getHeight();
            const float dx = (content.h - gh) / 2;
            g->draw(context, OX_Rect{content.x + dx, content.y + dx, gw, gh}, 0, 0, 0, 0, 1);
        };
        if (OX_Graphic* eye = viewMan ? viewMan->findGraphic(node->isHidden() ? "empty" : "eye") : nullptr)
            placeGraphic(eye);
        else
            OX_STD::print("no eye");
        // Moves past the square of the eye, to rowHeight from the control's left edge. mouseDown
        // uses that same limit for its show/hide strip, so the two have to stay in step.
        content.x += content.h;
        content.w -= content.h;
        content.x += static_cast<float>(depth * indent);
        content.w -= static_cast<float>(depth * indent);
        const bool hasChildren = node->getFirstChild() != nullptr;
        if (node->isFolder() && hasChildren) {
            const float x = content.x;
            const float y0 = content.y + (rh - 8) / 2;
            context->setColourComponents(0x000000ffu);
            if (node->isCollapsed()) {
                const vec2 t[3] = {{x + 1, y0}, {x + 1, y0 + 10}, {x + 9, y0 + 5}};
                context->fillPolygon(t, 3, nullptr);
            } else {
                const vec2 t[3] = {{x, y0 + 1}, {x + 5, y0 + 9}, {x + 10, y0 + 1}};
                context->fillPolygon(t, 3, nullptr);
            }
            content.x += 12;
            content.w -= 12;
        }
        OX_Graphic* icon = node->getIcon();
        if (!icon && viewMan) icon = viewMan->findGraphic("GUI_ItemIcon");
        if (icon) {
            placeGraphic(icon);
            content.x += icon->getWidth();
            content.w -= icon->getWidth();
        } else {
            OX_STD::print("no icon");
        }
        useText();
        // Leaves a gap of 10 before the name and content.h + 10 after it, which is exactly the
        // width of the child count drawn below.
        const OX_Rect nameRect{content.x + 10, content.y, content.w - content.h - 10 - 10, content.h};
        context->drawText(node->getName(), nameRect, 0, 1);
        if (hasChildren) {
            char count[24];
            std::snprintf(count, sizeof count, "> %d", node->countChildren());
            context->drawText(count, OX_Rect{nameRect.x + nameRect.w, content.y, content.h + 10, content.h}, 0, 1);
        }
    }
    if (paintMode == k_TreeViewPaintMode_Move && activeNode) {
        context->setColourComponents(0xffffff40u);
        context->fillRect(OX_Rect{b.x + 1, dragY - static_cast<float>(rowHeight / 2), b.w - 2, rh});
        // Rounds to the nearest row edge, which agrees with the halves in mouseUp: 2.75 rows gives
        // floor(3.25) = 3, the lower edge of the third row, while 2.25 gives 2, its upper edge.
        const float boundary =
            rh * std::floor((dragY - b.y - static_cast<float>(headerHeight)) / rh + 0.5f);
        context->setColourComponents(0x000000ffu);
        context->fillRect(OX_Rect{b.x + 1, b.y + static_cast<float>(headerHeight) + boundary - 1, b.w - 2, 2});
    }
    if (root) {
        useText();
        const auto hh = static_cast<float>(headerHeight);
        OX_Rect rest{b.x, b.y, b.w, hh};
        // The "up" cell is as wide as the header is high, matching the square that mouseDown
        // tests. At the client's node it is left out and the name takes the full width.
        if (upTarget()) {
            context->drawText("up", OX_Rect{b.x, b.y, hh, hh}, 1, 1);
            rest.x += hh;
            rest.w -= hh;
        }
        context->drawText(root->getName(), rest, 1, 1);
    }
}
