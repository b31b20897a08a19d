#pragma once
// OX_View_ValueDisplay ("ValueDisplay"): shows the current value of one
// parameter or meter as text (the number with a chosen count of decimals,
// the engine's value text, the text in an alternative unit, or seconds and
// milliseconds) or as the frame of a multi-frame graphic. It polls the
// engine in the view timer while shown; it has no mouse interaction beyond
// the edit-mode menu.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>

#include "OX_View/OX_FontControl.h"

class OX_View_ValueDisplay : public OX_FontControl {
public:
    static const char kTypeName[];
    enum TextFormat : int32_t { kNone = 0, kGeneric = 1, kAlternative = 2, kSeconds = 3 };

    OX_View_ValueDisplay(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    void notifyPreferenceChanged(const char* name, const char* value) override;
    bool listensToPreference(const char*) override { return true; }
    bool performEditMenu(const vec2* point, bool topLevel) override;

    // The text shown for the current engine value.
    std::string formatValueText();

    int32_t getTextFormat() const { return textFormat; }
    bool hasAltFormat() const { return altFormatValid; }
    int32_t getAltFormatKind() const { return altFormatKind; }
    float getShownValue() const { return shownValue; }

private:
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    float shownValue = 0.0f;
    int32_t decimalPlaces = 0;
    int32_t textFormat = kNone;
    bool altFormatValid = false;
    int32_t altFormatKind = 0;
};
