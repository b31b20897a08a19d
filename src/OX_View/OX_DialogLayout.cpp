// Dialog layout in points, dialog coordinates (origin top-left, y down). All
// arithmetic is in 32-bit floats except the 80 % share of the host.
#include "OX_View/OX_DialogLayout.h"

#include <fmt/format.h>

#include <cmath>

#include "OrvexFrame/std/OX_StringUtils.h"

namespace OX_Dialog {

namespace {

// Stacks take their size from their children and so wait for the second measuring pass. Everything
// else, Fixed containers included, counts as a leaf.
bool isStack(const ControlDescription& c) { return c.type == ControlType::VStack || c.type == ControlType::HStack; }

// Reverses the growth made by padded: a 60x20 text with 5 points of padding on each side is
// measured as 70x30, and inset then puts the native control at (5, 5) with 60x20 again.
OX_Rect inset(const OX_Rect& r, const Padding& p) {
    return OX_Rect{r.x + p.leading, r.y + p.top, r.w - p.leading - p.trailing, r.h - p.top - p.bottom};
}

OX_Rect padded(const OX_Rect& size, const Padding& p) {
    return OX_Rect{0, 0, size.w + p.leading + p.trailing, size.h + p.top + p.bottom};
}

// The applied padding has to be stored before measureControl runs, because that reads it. A
// declared width or height then replaces the measured one and includes the padding: width 100 with
// 5 points leading and 5 trailing leaves 90 for the content.
void handleMeasured(ControlDescription& c, Delegate& delegate) {
    const LayoutDefaults& d = delegate.layoutDefaults();
    c.appliedPadding = c.padding.value_or(d.controlPadding);
    c.appliedHAlign = c.hAlign.value_or(d.defaultHAlign);
    c.appliedVAlign = c.vAlign.value_or(d.defaultVAlign);
    c.rect = measureControl(c, delegate);
    if (c.width) c.rect.w = static_cast<float>(*c.width);
    if (c.height) c.rect.h = static_cast<float>(*c.height);
}

// Absent text is measured as three blanks, while a text that is given but empty stays empty.
// Stripping works on a copy, so the description keeps its text.
std::string textOrBlanks(const ControlDescription& c, bool strip) {
    if (!c.text) return "   ";
    std::string text = *c.text;
    if (strip) stripControlCharacters(text);
    return text;
}

// The room a stack hands out along its direction: one weight unit each,
// the rest one point at a time while more than half a point is left.
struct Share {
    // Stateful: grow is called once for each stretching child, in child order, and uses up `rest`.
    // With 11 free points and three children of weight 1, unit is 3 and rest is 2, so they grow by
    // 4, 4 and 3.
    float unit = 0, rest = 0;
    float grow(int32_t weight) {
        float g = unit * static_cast<float>(weight);
        if (rest > 0.5f) {
            g += 1.0f;
            rest -= static_cast<float>(weight);
        }
        return g;
    }
};

int32_t weightOf(const std::optional<int32_t>& weight) { return weight.value_or(1); }

// Centring rounds to whole points: room 101 with 50 used gives 25.5, so the start moves by 26.
// Where `used` exceeds `room`, Center and Trailing answer a position before `start`; placeInRect
// calls this only when there is room to spare.
float alignedStart(Alignment a, float start, float room, float used) {
    if (a == Alignment::Center) return start + std::round((room - used) * 0.5f);
    if (a == Alignment::Trailing) return start + room - used;
    return start;
}

}  // namespace

// Weight 0 opts a control out before its type is looked at; an absent weight does not, and counts
// as 1 in layoutStack. An HStack stretches along its own direction unless it has a width, whereas
// a VStack stretches sideways only if one of its children does.
bool expandsHorizontally(const ControlDescription& c) {
    if (c.hWeight == std::optional<int32_t>(0)) return false;
    switch (c.type) {
        case ControlType::TextInput:
        case ControlType::MultilineTextInput:
        case ControlType::ScrollableText:
        case ControlType::HStack:
        case ControlType::Spacer:
            return !c.width;
        case ControlType::VStack:
            for (const auto& child : c.children)
                if (expandsHorizontally(child)) return true;
            return false;
        default:
            return false;
    }
}

// The vertical twin of expandsHorizontally with the stack roles swapped. TextInput falls to the
// default here, so a single-line field can stretch in width but keeps its measured height.
bool expandsVertically(const ControlDescription& c) {
    if (c.vWeight == std::optional<int32_t>(0)) return false;
    switch (c.type) {
        case ControlType::MultilineTextInput:
        case ControlType::ScrollableText:
        case ControlType::VStack:
        case ControlType::Spacer:
            return !c.height;
        case ControlType::HStack:
            for (const auto& child : c.children)
                if (expandsVertically(child)) return true;
            return false;
        default:
            return false;
    }
}

OX_Rect contentRect(const ControlDescription& c) { return inset(c.rect, c.appliedPadding); }

// Also reaches the children of Fixed containers. layoutFixed later replaces their rects with the
// declared ones, but still depends on this pass for the applied padding of the leaves among them.
void measureLeaves(ControlDescription& c, Delegate& delegate) {
    for (auto& child : c.children) measureLeaves(child, delegate);
    if (!isStack(c)) handleMeasured(c, delegate);
}

// Has to follow measureLeaves, since the sums read the leaf rects stored there. Going through the
// children first means an inner stack has its padding and rect before the outer one adds it up.
void measureStacks(ControlDescription& c, Delegate& delegate) {
    for (auto& child : c.children) measureStacks(child, delegate);
    if (isStack(c)) handleMeasured(c, delegate);
}

// Answers the size including padding, at origin 0, and leaves c.rect to the caller.
// c.appliedPadding must already be resolved, as handleMeasured does.
OX_Rect measureControl(ControlDescription& c, Delegate& delegate) {
    const Padding& p = c.appliedPadding;
    const std::string text = c.text.value_or("");
    switch (c.type) {
        case ControlType::Label: return padded(delegate.labelSize(text), p);
        case ControlType::Button: return padded(delegate.buttonSize(text), p);
        case ControlType::CheckBox: return padded(delegate.checkBoxSize(text), p);
        case ControlType::TextInput: return padded(delegate.textInputSize(textOrBlanks(c, true)), p);
        case ControlType::MultilineTextInput:
            return padded(delegate.multilineTextInputSize(textOrBlanks(c, false)), p);
        case ControlType::ScrollableText: return padded(delegate.scrollTextSize(textOrBlanks(c, false)), p);
        case ControlType::HStack:
        case ControlType::VStack: {
            const bool across = c.type == ControlType::HStack;
            float sum = 0, largest = 0;
            for (auto& child : c.children) {
                // Leaves and childless stacks contribute the rect stored by the measuring passes.
                // A child with children of its own is computed afresh, without its stored rect
                // being changed.
                const OX_Rect size = child.children.empty() ? child.rect : measureControl(child, delegate);
                sum += across ? size.w : size.h;
                largest = std::max(largest, across ? size.h : size.w);
            }
            // Lengths add up along the stack and the largest counts across it: an HStack holding
            // 60x20 and 80x24 comes to 140x24, and with 10 points of padding on every side to
            // 160x44.
            float w = across ? sum : largest, h = across ? largest : sum;
            if (c.width) w = static_cast<float>(*c.width);
            if (c.height) h = static_cast<float>(*c.height);
            return padded(OX_Rect{0, 0, w, h}, p);
        }
        case ControlType::Spacer:
            // A Spacer gets no padding, and an undeclared side is 0, so it takes up room only by
            // stretching in layoutStack.
            return OX_Rect{0, 0, static_cast<float>(c.width.value_or(0)), static_cast<float>(c.height.value_or(0))};
        case ControlType::Fixed:
            // The size of a Fixed container is not derived from its children, so both sides must
            // be declared. Otherwise the problem is logged and only the padding remains as its
            // size.
            if (c.width && c.height)
                return padded(OX_Rect{0, 0, static_cast<float>(*c.width), static_cast<float>(*c.height)}, p);
            logLine(fmt::format("ERROR[OX_Dialog_Layoue]: {} requires width and height.", describeControl(c)));
            return padded(OX_Rect{}, p);
        case ControlType::Unknown:
            break;
    }
    return OX_Rect{};
}

// Moves the control inside `a` but keeps its size. An oversized control stays at the origin of `a`
// and is logged; one that fits exactly needs neither step. Each axis is decided on its own.
void placeInRect(ControlDescription& c, const OX_Rect& a, Alignment h, Alignment v) {
    float x = a.x, y = a.y;
    const float w = c.rect.w, ht = c.rect.h;
    if (a.w > w) {
        if (h == Alignment::Center || h == Alignment::Trailing) x = alignedStart(h, a.x, a.w, w);
    } else if (w > a.w) {
        logLine(fmt::format("ERROR(dialog): control with {} doesn't fit in rect", describeControl(c)));
    }
    if (a.h > ht) {
        if (v == Alignment::Center || v == Alignment::Trailing) y = alignedStart(v, a.y, a.h, ht);
    } else if (ht > a.h) {
        logLine(fmt::format("ERROR(dialog): control height {} doesn't fit in rect", describeControl(c)));
    }
    c.rect = OX_Rect{x, y, w, ht};
}

// The entry for the root, called by layoutDialog once everything is measured. Nested controls
// don't come back through here: layoutStack and layoutFixed place them and call the stack
// functions directly.
void layoutControl(ControlDescription& c, Delegate& delegate, const OX_Rect& available) {
    c.appliedPadding = c.padding.value_or(delegate.layoutDefaults().controlPadding);
    switch (c.type) {
        case ControlType::Label:
        case ControlType::Button:
        case ControlType::CheckBox:
        case ControlType::TextInput:
        case ControlType::MultilineTextInput:
        case ControlType::ScrollableText:
            placeInRect(c, available, c.appliedHAlign, c.appliedVAlign);
            break;
        case ControlType::VStack: layoutVStack(c, delegate, available); break;
        case ControlType::HStack: layoutHStack(c, delegate, available); break;
        case ControlType::Spacer: c.rect = available; break;
        case ControlType::Fixed: layoutFixed(c, delegate, available); break;
        case ControlType::Unknown: logLine("ERROR(dialog): layout for unknown type called"); break;
    }
}

// One pass for both stack directions: `across` is true for an HStack (the
// main axis is x).
static void layoutStack(ControlDescription& stack, Delegate& delegate, const OX_Rect& r, bool across) {
    stack.rect = r;
    const OX_Rect in = inset(r, stack.appliedPadding);
    const float start = across ? in.x : in.y, room = across ? in.w : in.h;
    float used = 0;
    int32_t weights = 0;
    // First pass: adds up the measured lengths and the weights of the children that stretch along
    // the main axis. Both must be complete before any child is placed.
    for (const auto& child : stack.children) {
        used += across ? child.rect.w : child.rect.h;
        if (across ? expandsHorizontally(child) : expandsVertically(child))
            weights += weightOf(across ? child.hWeight : child.vWeight);
    }
    Share share;
    float pos = start;
    if (weights > 0) {
        // Example: room 301 with a label of 60 and two inputs of 50 uses 160 and leaves 141. Unit
        // is 70 and rest 1, so the inputs become 121 and 120 and start at 60 and 181. If the
        // children need more than the room, `free` is negative; floor then rounds the unit down,
        // so the rest is still not negative and the stretching children shrink.
        const float free = room - used;
        share.unit = std::floor(free / static_cast<float>(weights));
        share.rest = free - static_cast<float>(weights) * share.unit;
    } else {
        // With no stretching child the whole row or column moves as one block, by the alignment of
        // the stack.
        pos = alignedStart(across ? stack.appliedHAlign : stack.appliedVAlign, start, room, used);
    }
    for (auto& child : stack.children) {
        // A reference into child.rect: growing it changes the child itself, and the slot `a` below
        // has to be built from the grown length.
        float& length = across ? child.rect.w : child.rect.h;
        if (weights > 0 && (across ? expandsHorizontally(child) : expandsVertically(child)))
            length += share.grow(weightOf(across ? child.hWeight : child.vWeight));
        const OX_Rect a = across ? OX_Rect{pos, in.y, length, in.h} : OX_Rect{in.x, pos, in.w, length};
        // Across the main axis a stretching child fills the slot; any other is aligned by the
        // setting of the stack, not its own. None is passed for the main axis because the slot is
        // exactly as long as the child.
        if (across ? expandsVertically(child) : expandsHorizontally(child))
            child.rect = across ? OX_Rect{pos, in.y, child.rect.w, in.h} : OX_Rect{in.x, pos, in.w, child.rect.h};
        else if (across)
            placeInRect(child, a, Alignment::None, stack.appliedVAlign);
        else
            placeInRect(child, a, stack.appliedHAlign, Alignment::None);
        const ControlType same = across ? ControlType::HStack : ControlType::VStack;
        const ControlType other = across ? ControlType::VStack : ControlType::HStack;
        // A nested stack of the other direction takes the whole slot, overriding the cross
        // alignment just applied, and then lays out its own children in it.
        if (child.type == other) {
            child.rect = a;
            if (across) layoutVStack(child, delegate, a);
            else layoutHStack(child, delegate, a);
        } else if (child.type == ControlType::Fixed) {
            layoutFixed(child, delegate, a);
        } else if (child.type == same) {
            logLine(across ? "ERROR(dialog): HStack inside of another HStack is not allowed. Layout will fail."
                           : "ERROR(dialog): VStack inside of another VStack is not allowed. Layout will fail.");
        }
        pos += across ? child.rect.w : child.rect.h;
    }
}

void layoutHStack(ControlDescription& stack, Delegate& delegate, const OX_Rect& rect) {
    layoutStack(stack, delegate, rect, true);
}

void layoutVStack(ControlDescription& stack, Delegate& delegate, const OX_Rect& rect) {
    layoutStack(stack, delegate, rect, false);
}

// Children are positioned from the container's outer corner, without its padding: posX 10 in a
// container at x 40 gives 50. A missing position or size is logged first and then taken as 0.
void layoutFixed(ControlDescription& container, Delegate& delegate, const OX_Rect& r) {
    container.rect = r;
    for (const auto& child : container.children)
        if (!child.posX || !child.posY || !child.width || !child.height)
            logLine(fmt::format("ERROR: control {} in container {} required PosX, PosY, Width and Height.",
                                describeControl(child), describeControl(container)));
    for (auto& child : container.children) {
        child.rect = OX_Rect{r.x + static_cast<float>(child.posX.value_or(0)),
                             r.y + static_cast<float>(child.posY.value_or(0)),
                             static_cast<float>(child.width.value_or(0)), static_cast<float>(child.height.value_or(0))};
        if (child.type == ControlType::Fixed) layoutFixed(child, delegate, child.rect);
        else if (child.type == ControlType::HStack) layoutHStack(child, delegate, child.rect);
        else if (child.type == ControlType::VStack) layoutVStack(child, delegate, child.rect);
    }
}

// Declared sizes are multiplied by sizeUnit. The root is laid out from (0, 0), so control rects
// stay relative to the dialog; only dialog.rect and the answer include the host's position.
vec2 layoutDialog(DialogDescription& dialog, Delegate& delegate) {
    const LayoutDefaults& d = delegate.layoutDefaults();
    float width = dialog.width ? static_cast<float>(*dialog.width) * d.sizeUnit : 0.0f;
    float height = dialog.height ? static_cast<float>(*dialog.height) * d.sizeUnit : 0.0f;
    const OX_Rect host = delegate.hostRect;
    if (!isStack(dialog.root)) {
        logLine("ERROR(dialog): dialog needs exactly one root element of type VStack or HStack");
    } else {
        // Must come before measuring: handleMeasured would otherwise give the root the ordinary
        // control padding.
        if (!dialog.root.padding) dialog.root.padding = d.rootPadding;
        measureLeaves(dialog.root, delegate);
        measureStacks(dialog.root, delegate);
        // A single missing side comes from the measured root. With both missing the content is not
        // consulted: a host of 1000x700 gives 800x560.
        if (dialog.width && !dialog.height) {
            height = dialog.root.rect.h;
        } else if (!dialog.width && dialog.height) {
            width = dialog.root.rect.w;
        } else if (!dialog.width && !dialog.height) {
            width = static_cast<float>(static_cast<double>(host.w) - 0.2 * static_cast<double>(host.w));
            height = static_cast<float>(static_cast<double>(host.h) - 0.2 * static_cast<double>(host.h));
        }
        layoutControl(dialog.root, delegate, OX_Rect{0, 0, width, height});
    }
    // A dialog 300 wide over a host 1000 wide starts 350 points from the host's left edge. This
    // also runs after a rejected root, with an undeclared side as 0.
    const float x = std::round((host.w - width) * 0.5f) + host.x;
    const float y = std::round((host.h - height) * 0.5f) + host.y;
    dialog.rect = OX_Rect{x, y, width, height};
    return vec2{x, y};
}

}  // namespace OX_Dialog
