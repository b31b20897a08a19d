#pragma once
// OX_View_Label ("Label"): a control that shows one text. This is the part the
// control base needs for name labels (the text and the parent-label mark);
// the label's drawing and properties come with the displays.
#include <string>

#include "OX_View/OX_ViewControl.h"

class OX_View_Label : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr size_t kMaxText = 254;

    OX_View_Label(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;

    // At most 254 characters.
    void setText(const char* text);
    const char* getText() const { return text.c_str(); }
    void setParentLabel(bool on) { parentLabel = on ? 1 : 0; }
    // The text size in GUI units.
    void setFontSize(float size) { fontSize = size > 0.0f ? size : fontSize; }
    float getFontSize() const { return fontSize; }
    bool isParentLabel() const { return parentLabel != 0; }
    // Set by an owner that gives the label its text from code (a knob's
    // caption): the text is then not the label's own to edit or write.
    void setTextLocked(bool locked) { textLocked = locked; }
    bool isTextLocked() const { return textLocked; }

private:
    std::string text;
    uint8_t parentLabel = 0;
    float fontSize = 12.0f;
    bool textLocked = false;
};
