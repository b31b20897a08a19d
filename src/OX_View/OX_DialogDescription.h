#pragma once
// Dialogs described in JSON: the records a description parses into, the
// parser, and the per-call parameters that fill in texts, values and sizes.
//
// A description names its controls and nests them in vertical and
// horizontal stacks; the layout (OX_DialogLayout.h) writes the rectangles
// into the same records and the delegate (OX_DialogDelegate.h) builds them.
// The parser never fails as a whole: every problem is logged as a line
// beginning "ERROR(dialog): " (or "NOTE(dialog): " for a fix-up it makes)
// and parsing goes on with what is usable. Descriptions are outside input:
// nesting deeper than kMaxNesting is dropped with a logged line.
//
// Threads: the main thread only (no shared state).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "OrvexFrame/files/OX_Geometry.h"

namespace OX_Dialog {

// Controls nested deeper than this are dropped (the parser and the layout
// recurse once per level).
constexpr int32_t kMaxNesting = 32;

enum class Type : int32_t { Unknown = 0, Alert = 1, Dialog = 2 };

enum class ControlType : int32_t {
    Unknown = 0,
    Label = 1,
    Button = 2,
    CheckBox = 3,
    TextInput = 4,
    MultilineTextInput = 5,
    ScrollableText = 6,
    VStack = 7,
    HStack = 8,
    Spacer = 9,
    Fixed = 10,
};

enum class Alignment : int32_t { None = 0, Center = 1, Leading = 2, Trailing = 3 };

struct Padding {
    float leading = 0, trailing = 0, top = 0, bottom = 0;
    bool operator==(const Padding&) const = default;
};

struct ControlDescription {
    ControlType type = ControlType::Unknown;
    std::optional<std::string> tag;
    std::optional<std::string> text;
    std::optional<int32_t> maxTextSize;
    std::optional<std::string> value;
    std::optional<std::string> action;
    std::optional<int32_t> posX, posY, width, height;
    std::optional<Padding> padding;
    std::optional<Alignment> hAlign, vAlign;
    std::optional<int32_t> hWeight, vWeight;
    std::optional<int32_t> tabIndex;
    std::vector<std::string> styles;
    std::vector<ControlDescription> children;
    // Written by the layout.
    OX_Rect rect{};
    Padding appliedPadding{};
    Alignment appliedHAlign = Alignment::None;
    Alignment appliedVAlign = Alignment::None;
};

struct DialogDescription {
    Type type = Type::Unknown;
    std::string text;  // the title, as written
    std::optional<int32_t> width, height;
    ControlDescription root;
    OX_Rect rect{};  // written by the layout: the dialog in the host view
};

// Keys: a control's tag followed by "Text", "TranslateText", "Value" or "Size".
using DialogParameters = std::map<std::string, std::string>;
// Translates a text through the editor's locale; may be empty.
using TextTranslator = std::function<std::string(const std::string&)>;

// The name used in documents and messages; "" outside the table.
const char* typeName(Type type);
const char* controlTypeName(ControlType type);
std::optional<ControlType> controlTypeFromName(std::string_view name);

DialogDescription parseDialogDescription(const nlohmann::json& value, std::string_view name,
                                         const DialogParameters& parameters, const TextTranslator& translator);
// The controls of a list of control objects, in order (recursive).
std::vector<ControlDescription> parseControls(const std::vector<const nlohmann::json*>& elements,
                                              const DialogParameters& parameters, const TextTranslator& translator,
                                              int32_t depth = 0);
// The elements under an object's "Controls": an array's elements, a single
// object as one element, nothing otherwise.
std::vector<const nlohmann::json*> collectControls(const nlohmann::json& object);
// "Padding" of a control object: an integer for all four sides, or an object
// with integer "Leading", "Trailing", "Top" and "Bottom".
std::optional<Padding> parsePadding(const nlohmann::json& value);

// "Button:'OK' [ok]": the type's name, the text and the tag when present.
std::string describeControl(const ControlDescription& control);
bool hasStyle(const std::vector<std::string>& styles, std::string_view word);

// Writes one finished message line to the log as plain text.
void logLine(const std::string& line);

}  // namespace OX_Dialog
