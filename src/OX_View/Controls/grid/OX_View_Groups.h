#pragma once
// OX_View_Groups::Control ("Groups"): a bar of four buttons beside the module
// grid, one per module group (a name and a list of module short names). A
// click highlights the group's modules in the grid, a second click removes
// the highlight; a context click sets the group to the grid's selection,
// clears it or renames it through the dialog "OX_View_Groups.rename".
//
// Stored form: the groups live in the blob parameter bound to port 0, as
// many bytes as the parameter's maximum L: the CBOR encoding of the group
// list (N bytes), zeros, and N as a little-endian u32 in the last four bytes.
// Revision log of the stored form:
//   1 - CBOR array of {"elements"?, "id", "name"} maps, length in the tail (the only one).
//
// The grid reaches the bar through its operations below; the bar reaches the
// grid through OX_View_Groups::Delegate, set by the grid, forgotten when the
// grid announces its deletion.
//
// Threads: [main thread] only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Delegates.h"
#include "OX_View/OX_FontControl.h"

namespace OX_Layout {
class LineFlow;
}

namespace OX_View_Groups {

struct Group {
    int32_t id = 0;
    std::string name;
    std::vector<std::string> elements;
    bool operator==(const Group&) const = default;
};

// What the bar needs of the grid.
class Delegate {
public:
    virtual void groupsDelegate_groupsChanged() = 0;
    virtual const std::vector<std::string>& groupsDelegate_getSelectedModules() = 0;
    virtual void groupsDelegate_highlightGroup(int32_t groupIndex) = 0;
    virtual void groupsDelegate_clearHighlight() = 0;
    // {group index, valid}.
    virtual std::pair<int32_t, bool> groupsDelegate_getHighlightedGroup() = 0;

protected:
    ~Delegate() = default;
};

class Control : public OX_FontControl, public OX_View_MenuDelegate, public OX_View_MouseDelegate {
public:
    static const char kTypeName[];
    static constexpr int32_t kMsgViewInitialized = 75;
    static constexpr size_t kGroupCount = 4;
    static constexpr const char* kRenameDialog = "OX_View_Groups.rename";

    Control(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~Control() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2*, uint32_t) override { return false; }
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;

    // OX_View_MenuDelegate: the group button's context menu.
    std::pair<bool, bool> menuDelegate_performMenu(OX_ViewControl* control, const vec2& point,
                                                   uint32_t modifiers) override;
    // OX_View_MouseDelegate: a click toggles the group's highlight.
    void mouseDelegate_doubleClick(OX_ViewControl*, const vec2&, uint32_t) override {}
    bool mouseDelegate_mouseDown(OX_ViewControl* control, const vec2& point, uint32_t modifiers) override;
    void mouseDelegate_mouseDrag(OX_ViewControl*, const vec2&) override {}
    void mouseDelegate_mouseUp(OX_ViewControl*, const vec2&) override {}
    void mouseDelegate_mouseWheel(OX_ViewControl*, const vec2&, float, uint32_t) override {}

    // Removes the name from every group; stores once when any changed.
    void removeModule(const std::string& shortName);
    // Whether the group of that id holds the name. An unknown id answers
    // false and is logged (once per control): the grid asks while drawing.
    bool groupContains(int32_t groupId, const std::string& shortName);
    // Writes the stored form to port 0; true when stored.
    bool groupsToAudioMan();
    // The stored form of `groups` for a blob of `length` bytes; empty when
    // it does not fit.
    static std::vector<uint8_t> encodeGroups(const std::vector<Group>& groups, int32_t length);
    // Reads a stored form of `length` bytes (outside input: bounded, strict).
    // Nothing for a length field of 0 or beyond the blob; nothing with
    // `error` set for what does not decode to a list of groups.
    static std::optional<std::vector<Group>> decodeStoredForm(const uint8_t* bytes, int32_t length,
                                                              std::string* error);

    void setDelegate(Delegate* d) { delegate = d; }
    Delegate* getDelegate() const { return delegate; }
    const std::vector<Group>& getGroups() const { return groups; }
    std::vector<Group>& editGroups() { return groups; }
    OX_Layout::LineFlow* getLineFlow();
    // Sets group g's name, stores, tells the delegate (the rename dialog's end).
    void renameGroup(int32_t g, const std::string& name);

    float buttonTextMarginH = 4;
    float buttonTextMarginV = 4;
    float buttonsSpacing = 8;
    float buttonsMarginH = 4;
    float buttonsMarginV = 4;
    float lineHeight = 16;
    int32_t buttonsAlignH = 0;
    int32_t buttonsAlignV = 1;

private:
    void buildButtonBar();
    void placeButtonBar();
    void updateButtons();
    int32_t groupIndexOf(OX_ViewControl* control);

    std::vector<Group> groups;
    size_t groupCount = kGroupCount;
    Delegate* delegate = nullptr;
    bool unknownGroupLogged = false;
};

}  // namespace OX_View_Groups
