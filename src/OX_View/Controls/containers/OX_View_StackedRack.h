#pragma once
// OX_View_StackedRack ("StackedRack"): shows a chosen, ordered subset of its
// children one after the other (top to bottom or left to right) with
// margins and a fixed gap, and sizes itself to fit them. When the subset
// changes, staying children slide to their new places, new ones slide in
// and leaving ones slide out and are hidden; the rack's own length follows
// with an animation. Children are never deleted by the rack; the items are
// non-owning pointers to children, dropped when a child is deleted.
//
// Threads: GUI thread; animations run on the view timer.
#include <string>
#include <utility>
#include <vector>

#include "OX_View/Controls/grid/OX_GridClients.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_StackedRack : public OX_ViewControl, public OX_GridStackedRack {
public:
    enum class AnimHint : int32_t { Default = 0, SlideRight = 1, SlideLeft = 2, SlideDown = 3, SlideUp = 4, Immediate = 5 };
    enum : int32_t { kVertical = 0, kHorizontal = 1 };
    enum : int32_t { kMsgViewInitialized = 75, kMsgScrollDirection = 203 };

    OX_View_StackedRack(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_StackedRack() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return "StackedRack"; }
    bool mouseDown(const vec2*, uint32_t) override { return false; }
    void mouseDrag(const vec2*) override {}
    void timer() override {}
    void draw(OX_Context* context) override;
    // The children draw inside the rack's rectangle.
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    bool performEditMenu(const vec2* point, bool begin) override;

    // The children named by the list become the items, in the list's order.
    void setItems(const std::vector<std::string>& names, AnimHint hint);
    // The module grid's form, with the hint as its number.
    void setItems(const std::vector<std::string>& names, int32_t hint) override {
        setItems(names, hint >= 0 && hint <= 5 ? static_cast<AnimHint>(hint) : AnimHint::Default);
    }
    // Lays out again when an item is not where the stacking rule puts it.
    void checkLayout() override;
    // The key of a control name: the last word, or the last two words when
    // the last is one character long ("Panel Osc 1" -> "Osc 1"), or the name
    // before a one-character last word without another blank ("Osc 1" -> "Osc").
    static std::pair<const char*, size_t> itemKey(const char* name, size_t length);
    OX_ViewControl* findItem(const char* key, size_t length);
    std::vector<OX_ViewControl*> findItems(const std::vector<std::string>& names);
    void layoutRack(const std::vector<OX_ViewControl*>& items, OX_ViewControl* focus, AnimHint hint,
                    const std::vector<OX_ViewControl*>& added, const std::vector<OX_ViewControl*>& removed);

    const std::vector<OX_ViewControl*>& getItems() const { return items; }
    const std::vector<OX_ViewControl*>& getRemovedItems() const { return removedItems; }
    int32_t getDirection() const { return direction; }

    int32_t direction = kVertical;
    float marginLeft = 8.0f;
    float marginRight = 8.0f;
    float marginTop = 8.0f;
    float marginBottom = 8.0f;
    float spacing = 8.0f;

private:
    // Running slides of the children and the rack's own size animation end
    // at their targets and are dropped, completions included: a slide left
    // running would pull its item back, and a removed item's completion
    // would hide the same item when it comes back.
    void settleAnimations();

    std::vector<OX_ViewControl*> items;
    std::vector<OX_ViewControl*> removedItems;
};
