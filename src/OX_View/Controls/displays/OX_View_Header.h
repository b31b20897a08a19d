#pragma once
// OX_View_Header ("Header"): the title bar of a collapsible section. A bar
// of fixed height with a one-line title and an optional disclosure triangle;
// its first child (normally a layout container) sits right below the bar.
// Collapsed, the header is as high as its bar; expanded, the bar plus the
// child, so the layout containers around it re-flow when it opens or closes.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>

#include "OX_View/Controls/displays/OX_View_Delegates.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_Layout.h"
#include "OrvexFrame/object/OX_UserDataMixIn.h"

class OX_View_Header : public OX_FontControl,
                       public OX_Layout::ResizeSetable,
                       public OX_Layout::ILayouter,
                       public OX_UserDataMixIn {
public:
    static const char kTypeName[];
    // Points between the bar's open end and a title aligned to it.
    static constexpr float kTitleInset = 4.0f;
    enum Triangle : int32_t { kNoTriangle = 0, kTriangleLeft = 1, kTriangleRight = 2 };

    OX_View_Header(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return keyDelegate != nullptr; }
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;
    // OX_Layout::ILayouter: the child first, then the header's height.
    bool layout(OX_Context* context, const OX_Rect& clip) override;
    void reposition() override { updatePositions(); }

    void setText(const std::string& title);
    void clearText();
    const std::string& getText() const { return text; }
    // `closed` is the new collapsed state.
    void setOpen(bool closed);
    bool isCollapsed() const { return collapsed; }
    void updatePositions();
    void updateHeight();

    float barHeight = 16.0f;
    OX_EnflateListener* enflateListener = nullptr;
    OX_View_MenuDelegate* menuDelegate = nullptr;
    OX_View_KeyDelegate* keyDelegate = nullptr;

private:
    void toggled();

    std::string text;
    std::string shortenedText;
    int32_t textTruncation = 1;
    bool collapsed = false;
    int32_t renderStyle = 0;
    int32_t trianglePosition = kNoTriangle;
    // The title came from the script: it is written back.
    bool textFromScript = false;
};
