// The JSON dialog description parser. Keys of the wrong JSON type count as
// missing; an integer is a JSON number without fraction or exponent.
#include "OX_View/OX_DialogDescription.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_Dialog {

namespace {

using json = nlohmann::json;

// The index is cast to and from ControlType, so the order here must match the enum's values; a new
// type needs its name at the same position.
constexpr std::array<const char*, 11> kControlTypeNames = {
    "Unknown", "Label", "Button", "CheckBox", "TextInput", "MultilineTextInput",
    "ScrollableText", "VStack", "HStack", "Spacer", "Fixed"};

// Answers null for a value that is not an object as well as for a missing key, so the readers
// below can be called on any JSON value. The pointer leads into the object and is valid only while
// that object lives unchanged.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// The library keeps non-negative parsed integers as unsigned and negative ones as signed. Its
// integer test is true for both, so the unsigned test has to come first. A number such as 12.0 is
// stored as floating point and gives nothing.
std::optional<int32_t> intValue(const json& v) {
    if (v.is_number_unsigned()) return static_cast<int32_t>(v.get<uint64_t>());
    if (v.is_number_integer()) return static_cast<int32_t>(v.get<int64_t>());
    return std::nullopt;
}

std::optional<int32_t> intMember(const json& object, const char* key) {
    const json* v = member(object, key);
    return v ? intValue(*v) : std::nullopt;
}

std::optional<bool> boolMember(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// The words are case-sensitive. "None" is a value of its own, while a missing key or an unknown
// word gives nothing, which leaves the alignment unset.
std::optional<Alignment> alignmentMember(const json& object, const char* key) {
    const auto text = stringMember(object, key);
    if (!text) return std::nullopt;
    if (*text == "None") return Alignment::None;
    if (*text == "Center") return Alignment::Center;
    if (*text == "Leading") return Alignment::Leading;
    if (*text == "Trailing") return Alignment::Trailing;
    return std::nullopt;
}

std::optional<ControlType> parseControlType(const json& element) {
    const auto name = stringMember(element, "Type");
    return name ? controlTypeFromName(*name) : std::nullopt;
}

// The key is the tag directly followed by the suffix: tag "name" with suffix "Text" looks up
// "nameText". A control without a tag can't be reached by parameters.
std::optional<std::string> parameter(const DialogParameters& parameters, const std::optional<std::string>& tag,
                                     const char* suffix) {
    if (!tag) return std::nullopt;
    const auto it = parameters.find(*tag + suffix);
    if (it == parameters.end()) return std::nullopt;
    return it->second;
}

// Reports incomplete controls but removes none: the caller keeps the control even after an ERROR
// line. The one thing it changes is the action of a button that has only a text.
void checkControl(ControlDescription& c) {
    const std::string text = c.text.value_or("");
    switch (c.type) {
        case ControlType::Label:
            if (!c.text) logLine("ERROR(dialog): Label requries name.");
            break;
        case ControlType::Button:
            if (c.action && !c.text) {
                logLine("ERROR(dialog): Button requries name.");
            } else if (!c.action && c.text) {
                // The text has already been through parameters and translation here, so if
                // "Cancel" was translated to "Abbrechen", the action is "Abbrechen" too.
                c.action = *c.text;
                logLine(fmt::format("NOTE(dialog): Button '{}' has no action. Will use name as action.", *c.text));
            } else if (!c.action && !c.text) {
                logLine(fmt::format("ERROR(dialog): Button '{}' requires name & action.", ""));
            }
            break;
        case ControlType::CheckBox:
            if (!c.tag) logLine(fmt::format("ERROR(dialog): CheckBox '{}' requires tag.", text));
            break;
        case ControlType::TextInput:
        case ControlType::MultilineTextInput:
            if (!c.tag) logLine(fmt::format("ERROR(dialog): TextInput/MultilineTextInput '{}' requires tag.", text));
            break;
        default:
            break;
    }
    if (c.maxTextSize && c.type != ControlType::TextInput && c.type != ControlType::MultilineTextInput)
        logLine(fmt::format("ERROR(dialog): Only (Multiline)TextInput can have key '{}'.", "MaxTextSize"));
}

}  // namespace

// The line goes through "%s" because it can hold text from the description, where a percent sign
// must not be read as a format.
void logLine(const std::string& line) { OX_STD::print("%s", line.c_str()); }

const char* typeName(Type type) {
    switch (type) {
        case Type::Unknown: return "Unknown";
        case Type::Alert: return "Alert";
        case Type::Dialog: return "Dialog";
    }
    return "";
}

const char* controlTypeName(ControlType type) {
    const auto index = static_cast<size_t>(type);
    // The cast to an unsigned index turns a negative value into a huge one, so the single upper
    // bound check covers both ends.
    return index < kControlTypeNames.size() ? kControlTypeNames[index] : "";
}

// The comparison is exact, letter case included. "Unknown" is itself in the table, so it is found
// as a type and does not count as a failure.
std::optional<ControlType> controlTypeFromName(std::string_view name) {
    for (size_t i = 0; i < kControlTypeNames.size(); ++i)
        if (name == kControlTypeNames[i]) return static_cast<ControlType>(i);
    return std::nullopt;
}

// "Controls" may be one object or an array; any other kind of value gives an empty list. The
// pointers refer into the given JSON, which must outlive the list and stay unchanged.
std::vector<const json*> collectControls(const json& object) {
    std::vector<const json*> elements;
    const json* controls = member(object, "Controls");
    if (!controls) return elements;
    if (controls->is_object()) {
        elements.push_back(controls);
    } else if (controls->is_array()) {
        for (const json& element : *controls) elements.push_back(&element);
    }
    return elements;
}

// A single integer sets all four sides, so 8 gives 8, 8, 8, 8. An object must have all four sides
// as integers; one missing side rejects the whole padding.
std::optional<Padding> parsePadding(const json& value) {
    if (const auto all = intValue(value)) {
        const auto side = static_cast<float>(*all);
        return Padding{side, side, side, side};
    }
    if (value.is_object()) {
        const auto leading = intMember(value, "Leading"), trailing = intMember(value, "Trailing"),
                   top = intMember(value, "Top"), bottom = intMember(value, "Bottom");
        // These tests ask whether each side is present, not whether it is nonzero, so a side of 0
        // is accepted.
        if (leading && trailing && top && bottom)
            return Padding{static_cast<float>(*leading), static_cast<float>(*trailing), static_cast<float>(*top),
                           static_cast<float>(*bottom)};
        logLine(fmt::format("ERROR(dialog): object for key {} requires int member for keys {}, {}, {}, {}.", "Padding",
                            "Leading", "Trailing", "Top", "Bottom"));
        return std::nullopt;
    }
    logLine(fmt::format("ERROR(dialog): element for key {} is neither object nor number", "Padding"));
    return std::nullopt;
}

std::vector<ControlDescription> parseControls(const std::vector<const json*>& elements,
                                              const DialogParameters& parameters, const TextTranslator& translator,
                                              int32_t depth) {
    std::vector<ControlDescription> result;
    // Stops the recursion on deeply nested input. The root has depth 0, so depths up to
    // kMaxNesting - 1 are kept, and a control at the last level stays but loses its children.
    if (depth >= kMaxNesting) {
        if (!elements.empty())
            logLine(fmt::format("ERROR(dialog): controls nested deeper than {} levels are left out.", kMaxNesting));
        return result;
    }
    for (const json* element : elements) {
        const auto type = parseControlType(*element);
        // A missing type, an unknown type name and an element that is not an object all end here.
        // The element is dropped together with its children, while its siblings are still read.
        if (!type) {
            logLine("ERROR(dialog): Dialog contains controls without Type field.");
            continue;
        }
        const json& e = *element;
        ControlDescription c;
        c.type = *type;
        c.text = stringMember(e, "Text");
        c.tag = stringMember(e, "Tag");
        // A parameter replaces the text of the description, or supplies one where there is none.
        // The tag must be read before this, and translation must follow so that it sees the final
        // text.
        if (auto text = parameter(parameters, c.tag, "Text")) c.text = std::move(text);
        if (c.text && translator) {
            // A boolean in the description decides alone, so false there also overrules the
            // parameter. The parameter is asked only when the key is missing or not a boolean, and
            // just the exact word "true" turns translation on.
            if (const auto translate = boolMember(e, "TranslateText")) {
                if (*translate) c.text = translator(*c.text);
            } else if (parameter(parameters, c.tag, "TranslateText") == std::optional<std::string>("true")) {
                c.text = translator(*c.text);
            }
        }
        c.action = stringMember(e, "Action");
        // Values are kept as text, so a boolean becomes "true" or "false"; a number is ignored and
        // leaves the value unset.
        if (const json* value = member(e, "Value")) {
            if (value->is_string()) c.value = value->get<std::string>();
            else if (value->is_boolean()) c.value = value->get<bool>() ? "true" : "false";
        }
        if (auto value = parameter(parameters, c.tag, "Value")) c.value = std::move(value);
        c.maxTextSize = intMember(e, "MaxTextSize");
        // The parameter for tag "name" is "nameSize", and it overrides MaxTextSize. std::stoi
        // throws for text like "abc" or a number out of range; the assignment is then skipped and
        // the description's own limit stays.
        if (const auto size = parameter(parameters, c.tag, "Size")) {
            try {
                c.maxTextSize = std::stoi(*size);
            } catch (const std::exception& error) {
                logLine(fmt::format("ERROR(dialog): MaxTextSize parameter error: {}", error.what()));
            }
        }
        c.tabIndex = intMember(e, "TabIndex");
        c.posX = intMember(e, "PosX");
        c.posY = intMember(e, "PosY");
        c.width = intMember(e, "Width");
        c.height = intMember(e, "Height");
        c.hAlign = alignmentMember(e, "HAlign");
        c.vAlign = alignmentMember(e, "VAlign");
        if (const json* padding = member(e, "Padding")) c.padding = parsePadding(*padding);
        c.hWeight = intMember(e, "HWeight");
        c.vWeight = intMember(e, "VWeight");
        // Only a JSON true adds the style; the string "true" does not.
        if (boolMember(e, "Default") == std::optional<bool>(true)) c.styles.emplace_back("Default");
        const auto children = collectControls(e);
        if (!children.empty()) c.children = parseControls(children, parameters, translator, depth + 1);
        // Runs last because it judges the final text, tag, action and size, after parameters have
        // had their say.
        checkControl(c);
        result.push_back(std::move(c));
    }
    return result;
}

// On failure the description comes back partly filled, and how far it got tells why: a missing or
// refused type leaves all fields at their defaults, while a wrong number of root controls still
// leaves type, title and size set.
DialogDescription parseDialogDescription(const json& value, std::string_view name, const DialogParameters& parameters,
                                         const TextTranslator& translator) {
    DialogDescription d;
    const auto typeText = stringMember(value, "Type");
    std::optional<Type> type;
    if (typeText) {
        // A word that matches none of the names leaves the type empty and is logged as having no
        // type. "Alert" and "Unknown" do match, and are turned away by the next check.
        for (Type t : {Type::Unknown, Type::Alert, Type::Dialog})
            if (*typeText == typeName(t)) type = t;
    }
    if (!type) {
        logLine(fmt::format("ERROR(dialog): dialog description {} has no type.", name));
        return d;
    }
    if (*type != Type::Dialog) {
        logLine(fmt::format("ERROR(dialog): type OX_Dialog::Type::{} not implemented.", typeName(*type)));
        return d;
    }
    d.type = Type::Dialog;
    if (auto title = stringMember(value, "Text")) d.text = std::move(*title);
    d.width = intMember(value, "Width");
    d.height = intMember(value, "Height");
    const auto elements = collectControls(value);
    // Counts the raw elements, before their types are checked; an array with a single entry is as
    // good as a plain object.
    if (elements.size() != 1) {
        logLine(fmt::format("ERROR(dialog): dialog '{}' needs exact one root control.", name));
        return d;
    }
    auto controls = parseControls(elements, parameters, translator, 0);
    // The one element may still have been dropped for its type, and then the root stays unset.
    if (!controls.empty()) d.root = std::move(controls.front());
    return d;
}

// A TextInput with text "Joe" and tag "name" gives "TextInput:'Joe' [name]"; a part that is absent
// is left out.
std::string describeControl(const ControlDescription& control) {
    std::string text = controlTypeName(control.type);
    if (control.text) text += fmt::format(":'{}'", *control.text);
    if (control.tag) text += fmt::format(" [{}]", *control.tag);
    return text;
}

bool hasStyle(const std::vector<std::string>& styles, std::string_view word) {
    for (const std::string& style : styles)
        if (style == word) return true;
    return false;
}

}  // namespace OX_Dialog
