#pragma once
// OX_View_TextInput ("TextInput"): a one-line text typed in place. A click
// or Return opens the view manager's in-place editor over the control; when
// it closes (message 68) the text goes to the edit delegate and to the
// string parameter bound to the port "Text". While the text is empty a
// placeholder shows in its own colours.
//
// The editor writes into the input's fixed text buffer (255 characters and
// the terminating zero), never past it.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>

#include "OX_View/Controls/displays/OX_View_Delegates.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_Layout.h"

class OX_View_TextInput : public OX_FontControl, public OX_Layout::ResizeSetable {
public:
    static const char kTypeName[];
    static constexpr int32_t kTextCapacity = 256;
    static constexpr int32_t kPlaceholderCapacity = 64;
    enum : int32_t { kMsgTextInputDone = 68, kMsgPresetDisplayChanged = 71 };

    OX_View_TextInput(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return true; }
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;

    void setText(const std::string& value);
    void clearText();
    const char* getText() const { return text; }
    const char* getPlaceholder() const { return placeholder; }
    // The text shown at that width: the text, or the placeholder while the
    // text is empty, shortened from the left when truncation is on.
    std::string getDisplayText(OX_Context* context, float width);
    bool isEditing() const { return editing; }

    OX_TextInputDelegate* editDelegate = nullptr;

private:
    void startEdit();
    void takeText(const char* value);
    void focusIfPending();

    char text[kTextCapacity] = {};
    std::string shortenedText;
    char placeholder[kPlaceholderCapacity] = {};
    std::string shortenedPlaceholder;
    float neededHeight = 0.0f;
    bool fitTextToRect = false;
    int32_t textTruncation = 1;
    bool editing = false;
    bool focusPending = false;
};
