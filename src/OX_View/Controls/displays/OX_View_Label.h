#pragma once
// OX_View_Label ("Label"): a control that shows one text in its font. The
// text is fixed (script or code), the name of the control it labels (a name
// label), the text of a bound string parameter, the preset's meta
// information, or a multi-line text word-wrapped to the label's width.
// Outside the skin edit mode clicks go on to the parent and a double-click
// edits a bound parameter's text through a dialog; in the edit mode a
// double-click edits the label text itself.
//
// Texts are bounded: the label text keeps at most 254 characters, a long
// parameter text lives in a buffer of the parameter's size, the meta text in
// one of at least 4096 bytes.
//
// Threads: [main thread] only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_ControlRoles.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_Layout.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_Label : public OX_FontControl, public OX_Layout::ResizeSetable, public OX_LabelRole {
public:
    // The name the control base makes name labels by (one address: the base
    // knows a label by it).
    static constexpr const char* kTypeName = OX_ViewControl::kLabelTypeName;
    static constexpr size_t kMaxText = 254;
    // Up to this size a bound parameter's text lives in the label text.
    static constexpr int32_t kShortTextSize = 32;
    static constexpr int32_t kMetaTextSize = 4096;
    enum : int32_t { kMsgTextInputDone = 68, kMsgPresetDisplayChanged = 71 };

    OX_View_Label(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_Label() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) override;
    OX_ViewControl* clone(uint32_t flags, OX_ViewControl* parent, float dx, float dy) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;
    // Sets the label's own text (at most 254 characters) and redraws. (The
    // control base's setLabelText, by contrast, feeds a control's name label.)
    void setText(const char* text) override;
    const char* getText() const override { return labelText; }

    void setMultilineText(const std::string& text);
    // Fills the wrapped lines (word wrap on, cache empty).
    void wrapLines(OX_Context* context);
    void updateMetaDisplay();

    void setParentLabel(bool on) override { parentLabel = on ? 1 : 0; }
    bool isParentLabel() const { return parentLabel != 0; }
    // Set by an owner that gives the label its text from code (a knob's
    // caption): the script's "labeltext" is then ignored.
    void setTextLocked(bool locked) { textLocked = locked; }
    bool isTextLocked() const { return textLocked; }

    // Word wrap, set by the owning code.
    bool wordWrap = false;
    float lineHeight = 0.0f;

    const std::vector<std::string>& getWrappedLines() const { return wrappedLines; }
    const char* getLongText() const { return longText.get(); }
    int32_t getLongTextSize() const { return longTextSize; }
    float getNeededHeight() const { return neededHeight; }
    void setNeededHeight(float height) { neededHeight = height; }
    bool isMetaDisplay() const { return metaDisplay; }

private:
    void clearCaches();
    // The buffer a bound parameter's text lives in, and its capacity.
    char* textBuffer() { return longTextSize > kShortTextSize ? longText.get() : labelText; }
    void applyEditItem(int32_t n);

    char labelText[kMaxText + 2] = {};
    std::string multilineText;
    std::string shortenedText;
    std::vector<std::string> wrappedLines;
    uint8_t userEdit = 1;
    uint8_t parentLabel = 0;
    bool textLocked = false;
    bool parentHasMouse = false;
    bool metaDisplay = false;
    bool hasShadow = false;
    int32_t longTextSize = 0;
    int32_t longTextCapacity = 0;
    std::unique_ptr<char[]> longText;
    float neededHeight = 0.0f;
    uint8_t clickThrough = 0;
    uint8_t fitTextToRect = 0;
    int32_t textTruncation = 0;
    char editDialogName[64] = {};
};
