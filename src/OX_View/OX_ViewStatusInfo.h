#pragma once
// The two status-information records of an editor (record 0: the value being
// changed or typed; record 1: the bounds of the control under edit) and the
// small records the view manager keeps per product and per theme.
//
// Threads: GUI thread.
#include <cstdint>
#include <optional>
#include <string>

class OX_PreferencesView;

struct OX_ViewStatusInfo {
    static constexpr size_t kMaxChars = 31;

    const void* owner = nullptr;  // what the information is about (a module entry or control)
    uint8_t state = 0;
    std::optional<std::string> displayText;
    std::string text;
    std::string label;
    // The title of the panel that shows what is named (at most 31
    // characters): when set, the header shows it over the label, both as
    // written, in place of the module's and the parameter's engine names.
    std::string title;

    // Copy and cut to 31 characters; setText also drops the display text.
    // A new label drops the title (the caller names the panel again).
    void setLabel(const char* value);
    void setText(const char* value);
    // The length, or 0 when the text had to be cut; drops the display text.
    int32_t setValueTextString(const std::string& value);
    // Text and optional display text, each cut to 31 characters; an absent
    // or empty display text is dropped.
    void setTextAndDisplayText(const std::string& value, const std::optional<std::string>& display);
    void setLabelString(const std::string& value);
    void setTitle(const std::string& value);
    void clear();

    std::string getText() const { return text; }
    std::string getLabel() const { return label; }
    std::optional<std::string> getDisplayText() const { return displayText; }
    bool hasDisplayText() const { return displayText.has_value(); }
    bool hasContent() const { return !text.empty() || displayText.has_value(); }
};

// One product's record shared by all its editors in the process.
struct OX_ViewInstanceRecord {
    char name[32] = {};
    uint32_t useCount = 0;
    OX_ViewInstanceRecord* next = nullptr;
    OX_PreferencesView* preferences = nullptr;
};

// An alternative GUI script.
struct OX_ViewTheme {
    std::string scriptFile;
    std::string name;
    int32_t kind = 0;   // the theme folder's number, 0 for an ALTERNATIVE line
    int32_t flags = 0;  // 1: the folder holds "EditorSetup.txt"
};
