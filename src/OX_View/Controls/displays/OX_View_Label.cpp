/*
 * Shows a line or block of text in the editor and lets the user change it. A connected text
 * parameter sets the storage: its size selects the fixed labelText or the heap buffer longText,
 * and the edit dialog writes to the same place. Drawing picks one of several routes: word-wrapped
 * lines, the long text, a text fitted to the rectangle, or a single line the context may keep as a
 * picture. Shortened and wrapped forms are cached, so code that changes the text must clear them.
 * Drawing a long text also measures it, and the timer then resizes the label and its parent.
 */
#include "OX_View/Controls/displays/OX_View_Label.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

#include "OX_View/Controls/displays/OX_TextControls.h"
#include "OX_View/OX_Font.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/files/OX_FileArchiveConfig.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_StringUtils.h"

namespace {

const int32_t kLabelTextKinds[] = {0x604};
const int32_t kLabelMenuKinds[] = {0x804};
const OX_PortType kLabelPorts[] = {{0, "Text", 1, kLabelTextKinds}, {1, "Menu", 1, kLabelMenuKinds}};
const OX_String32 kLabelColours[] = {"LabelBackground", "Text"};
const OX_String32 kLabelGraphics[] = {"LabelBackground"};
const OX_String32 kLabelTruncationNames[] = {"none", "left", ""};

// Menu item n is entry n - 1 here; applyEditItem switches on the same n and performEditMenu lists
// its ticks in this order, so the three must be changed together.
const char* const kLabelEditItems[] = {"parentClickThrough", "metaDisplay", "align left", "align center", "align right",
                                  "hasShadow"};

// Copies at most `limit` characters and terminates.
void copyBounded(char* to, size_t capacity, const char* from, size_t limit) {
    // A zero capacity leaves no room even for the terminator, so nothing is written.
    if (!to || capacity == 0) return;
    // With capacity 64, limit 100 and an 80-character source, 63 characters are copied and the
    // terminator takes the last byte. A null source gives an empty text.
    const size_t n = from ? std::min({strnlen(from, limit), limit, capacity - 1}) : 0;
    if (n) std::memmove(to, from, n);
    to[n] = 0;
}

// One line of a label's text, clipped to the label: the same pixels over
// the same background wherever the editor repaints it, so that a context
// which keeps pictures copies it in place of laying the text out again (a
// preset load repaints nearly the whole editor, hundreds of labels whose
// text stays as it was).
struct KeptLine {
    // Borrowed from the caller, whose string must outlive the drawing.
    const char* text;
    // box positions the text and clip bounds the pixels; draw passes a clip taller than the box.
    OX_Rect box, clip;
    int32_t horizontal, vertical;

    void draw(OX_Context* context) const {
        context->saveState();
        context->setClipRect(clip);
        context->drawText(text, box, horizontal, vertical);
        context->restoreState();
    }
    // Everything the pixels depend on besides the pixels below.
    uint64_t key(OX_Context* context) const {
        uint64_t h = 1469598103934665603ull ^ 0x6c61626cu;
        // Each byte is xored in and then multiplied, so the order of the mix calls is part of the
        // key.
        const auto mix = [&h](const void* bytes, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
        };
        // The terminator is hashed too, which marks where the text ends and the geometry bytes
        // begin.
        mix(text, std::strlen(text) + 1);
        const float geometry[8] = {box.x, box.y, box.w, box.h, clip.x, clip.y, clip.w, clip.h};
        mix(geometry, sizeof geometry);
        const int32_t alignment[2] = {horizontal, vertical};
        mix(alignment, sizeof alignment);
        const OX_Colour* c = context->getCurrentColour();
        // A missing colour hashes as four times -1, which keeps it apart from opaque black at 0,
        // 0, 0, 1.
        const float rgba[4] = {c ? c->red : -1.0f, c ? c->green : -1.0f, c ? c->blue : -1.0f, c ? c->alpha : -1.0f};
        mix(rgba, sizeof rgba);
        OX_Font* font = context->getFont();
        const void* face = font ? font->peekPlatformFont() : nullptr;
        // The pointer's value is hashed, not the font object. The path mixed in below still tells
        // two fonts apart if one is allocated at the address another has given up.
        mix(&font, sizeof font);
        mix(&face, sizeof face);
        if (font) mix(font->getPath().data(), font->getPath().size());
        const float size = context->getFontPixelSize();
        mix(&size, sizeof size);
        const int32_t blend = context->getBlendMode();
        mix(&blend, sizeof blend);
        const bool antialias = context->getTextAntialias();
        mix(&antialias, sizeof antialias);
        return h;
    }
    // Callback form of draw: data must point to a KeptLine, and the rectangle is ignored because
    // the line carries its own.
    static void paint(OX_Context* context, void* data, const OX_Rect&) {
        static_cast<const KeptLine*>(data)->draw(context);
    }
};

}  // namespace

OX_View_Label::OX_View_Label(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    // Must follow makeDefaultName, since a new label shows its own control name as text.
    copyBounded(labelText, sizeof labelText, name, kMaxText);
    factory = &OX_View_Label::create;
    initControl(0, 2, kLabelPorts, 0, nullptr, 2, kLabelColours, 1, kLabelGraphics, false);
    // Colour slot 1 is the one draw uses for the text. Black is the fallback when initControl left
    // it empty.
    if (!getColour(1) && viewMan) setColour(viewMan->findColour("black"), 1);
}

OX_View_Label::~OX_View_Label() = default;

OX_ViewControl* OX_View_Label::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Label(owner, rect); }

int32_t OX_View_Label::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    OX_PropertyDescriptor own[4];
    own[0] = boolRow("clickThrough", &clickThrough, false);
    own[1] = intRow("text truncation", &textTruncation, kLabelTruncationNames, 0, 1, 0, 1);
    own[2] = boolRow("user edit", &userEdit, true);
    own[3] = OX_PropertyDescriptor{};
    own[3].type = OX_PropertyDescriptor::kString;
    std::strncpy(own[3].name, "edit dialog name", sizeof own[3].name - 1);
    // The row points at the label's own field, so its max is that array's size.
    own[3].value = editDialogName;
    own[3].max = sizeof editDialogName;
    own[3].defaultValue = 64;
    own[3].step = 1;
    return appendResizeProperties(out, n, own, 4);
}

// ---------------------------------------------------------------------------
// Texts

void OX_View_Label::clearCaches() {
    // Both caches are refilled just when they are found empty, shortenedText in draw and
    // wrappedLines in wrapLines. Without this call a changed text would keep its old shape on
    // screen.
    shortenedText.clear();
    wrappedLines.clear();
}

void OX_View_Label::setText(const char* text) {
    clearCaches();
    copyBounded(labelText, sizeof labelText, text, kMaxText);
    redraw();
}

// This text is used by word wrap alone, where it takes the place of labelText; an empty string
// makes wrapLines fall back to labelText.
void OX_View_Label::setMultilineText(const std::string& text) {
    clearCaches();
    multilineText = text;
    redraw();
}

void OX_View_Label::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (port == 0 && parameter) {
        // The parameter's maximum is read as a buffer size in bytes, and a negative one counts as
        // 0.
        int32_t n = parameter->maxValue > 0 ? static_cast<int32_t>(parameter->maxValue) : 0;
        // The buffer grows but does not shrink: a smaller parameter reuses it and just lowers
        // longTextSize. A new buffer is zero-filled and so starts as an empty text.
        if (n > longTextCapacity && n > kShortTextSize) {
            longText = std::make_unique<char[]>(static_cast<size_t>(n));
            longTextCapacity = n;
        }
        longTextSize = n;
    }
    OX_FontControl::connectParameterPort(port, parameter);
}

void OX_View_Label::setParameterValue(int32_t port, const void* value) {
    if (port != 0) return;
    OX_FontControl::setParameterValue(port, value);
    const auto* text = static_cast<const char*>(value);
    // The value may be one of the label's own buffers, as the edit dialog passes them. Clearing
    // longText below would then erase the very text to be copied.
    if (!text || text == labelText || text == longText.get()) return;
    // draw makes the same comparison with kShortTextSize, so the text must land in the buffer that
    // draw will read.
    if (longTextSize <= kShortTextSize) {
        copyBounded(labelText, sizeof labelText, text, static_cast<size_t>(longTextSize));
    } else {
        std::memset(longText.get(), 0, static_cast<size_t>(longTextSize));
        copyBounded(longText.get(), static_cast<size_t>(longTextSize), text, static_cast<size_t>(longTextSize));
    }
    clearCaches();
}

// Collects six descriptive parameter texts into longText, separated by blank lines. The redraw at
// the end makes draw measure the result, which starts the resizing in timer.
void OX_View_Label::updateMetaDisplay() {
    if (!longText || longTextCapacity < kMetaTextSize) {
        longText = std::make_unique<char[]>(kMetaTextSize);
        longTextCapacity = kMetaTextSize;
        longTextSize = kMetaTextSize;
    }
    std::memset(longText.get(), 0, static_cast<size_t>(longTextCapacity));
    OX_View_Interface* vi = viewInterface();
    const ParamInfo* a = vi ? vi->findParameter("PCore", "MetaA") : nullptr;
    const ParamInfo* c = vi ? vi->findParameter("PCore", "MetaCat") : nullptr;
    // The buffer has been cleared by now, so without these parameters the long text stays empty.
    if (!a || !c) return;
    struct Source {
        int32_t id;
        size_t limit;
        const char* missing;
    };
    // Only the first parameter of each group is looked up by name; the other two are reached as
    // ParamID + 1 and + 2, so each group must keep consecutive ids.
    const Source sources[6] = {
        {a->ParamID, 126, "Author Param is not available"},      {a->ParamID + 1, 510, "Description Param is not available"},
        {a->ParamID + 2, 510, "Usage Param is not available"},   {c->ParamID, 510, "Category Param is not available"},
        {c->ParamID + 1, 510, "Features Param is not available"}, {c->ParamID + 2, 510, "Character Param is not available"},
    };
    std::string texts[6];
    for (int i = 0; i < 6; ++i) {
        const auto* stored = static_cast<const char*>(vi->getParameterValue(sources[i].id));
        if (!stored) {
            // The notice goes to the print output; the text itself stays empty and is skipped when
            // joining.
            OX_STD::print("%s", sources[i].missing);
            continue;
        }
        // Unescape a copy: the parameter's own value stays as stored.
        texts[i] = OX_STD::unescapeToString(stored, sources[i].limit).c_str();
    }
    // Indexes into sources, giving the order on screen: description, usage, author, category,
    // features, character.
    const int order[6] = {1, 2, 0, 3, 4, 5};
    std::string joined;
    for (int i : order) {
        if (texts[i].empty()) continue;
        if (joined.empty()) {
            // The first text is cut to kMetaTextSize - 2 characters. Later ones are appended
            // whole, and the final copy trims the joined string to fit the buffer.
            joined = texts[i].substr(0, kMetaTextSize - 2);
        } else {
            joined += "\n\n" + texts[i];
        }
    }
    if (joined.empty()) joined = "- no information available -";
    copyBounded(longText.get(), static_cast<size_t>(longTextCapacity), joined.c_str(), kMetaTextSize - 1);
    redraw();
}

// Fills wrappedLines once and returns early while it holds lines. Widths are measured with the
// context's current font, so the caller must set that first, as draw does.
void OX_View_Label::wrapLines(OX_Context* context) {
    if (!wordWrap || !wrappedLines.empty() || !context) return;
    const std::string source = multilineText.empty() ? std::string(labelText) : multilineText;
    // A run of line breaks counts as one separator, so blank lines between paragraphs are not
    // kept.
    static const std::regex kParagraphs("[\n\r]+");
    context->setFontSize(fontSize);
    const float width = getRect()->w;
    for (const std::string& paragraph : splitStringByRegex(source, kParagraphs)) {
        if (context->getTextWidth(paragraph) < width) {
            wrappedLines.push_back(paragraph);
            continue;
        }
        struct Break {
            size_t at;
            size_t kind;  // 0 the character stays, 1 a dropped blank
        };
        std::vector<Break> breaks;
        for (size_t i = 0; i < paragraph.size(); ++i) {
            // strchr also finds the terminator, so the second test keeps a zero byte inside the
            // text from counting as punctuation.
            if (std::strchr(",-.:;", paragraph[i]) && paragraph[i]) breaks.push_back({i, 0});
            if (paragraph[i] == ' ') breaks.push_back({i, 1});
        }
        if (breaks.empty()) {
            wrappedLines.push_back(paragraph);
            continue;
        }
        // Adds a break just past the end so the last word is handled by the same loop. Being kind
        // 1, it ends the candidate at exactly paragraph.size().
        if (breaks.back().at + 1 != paragraph.size()) breaks.push_back({paragraph.size(), 1});
        size_t start = 0, previous = 0;
        std::string current;
        // Takes the longest run of words that fits. For "ab cd" the breaks lie at 2 and 5, giving
        // the candidates "ab" and "ab cd". If the second is too wide, "ab" is stored, start
        // becomes 3 and the candidate is now "cd".
        for (size_t b = 0; b < breaks.size(); ++b) {
            const Break& k = breaks[b];
            auto candidate = [&] {
                // A punctuation mark stays on the line it ends, while a blank is left out: a blank
                // at 2 gives end 2, a comma at 2 gives end 3.
                const size_t end = k.at + 1 - k.kind;
                return end > start ? paragraph.substr(start, end - start) : std::string();
            };
            // The check for an empty current means a single word wider than the label is kept
            // whole instead of storing an empty line before it.
            if (context->getTextWidth(candidate()) > width && !current.empty()) {
                wrappedLines.push_back(current);
                start = previous + 1;
            }
            current = candidate();
            previous = k.at;
            // The last break stores what remains, even when the line before it was stored in this
            // same pass.
            if (b + 1 == breaks.size()) wrappedLines.push_back(current);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Label::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& b = *getRect();
    context->setFont(font);
    context->setFontSize(fontSize);
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = getColour(0)) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = getColour(1))
        context->setColour(c);
    else
        context->setColourComponents(0x000000ffu);
    // Text may run below the label by half its height: a label 20 high clips at 30.
    const OX_Rect clip{b.x, b.y, b.w, b.h * 1.5f};
    OX_Rect textRect{b.x, b.y + vOffset, b.w, b.h};
    // Line spacing for the wrapped routes, cut to a whole number: font size 13 gives 19.5, so 19.
    const float wrapHeight = static_cast<float>(static_cast<int32_t>(fontSize * 1.5f));

    // Word wrap comes first and returns, so long text, truncation and fitting have no effect while
    // it is on.
    if (wordWrap) {
        wrapLines(context);
        textRect.h = lineHeight;
        context->saveState();
        context->setClipRect(clip);
        for (const std::string& line : wrappedLines) {
            context->drawText(line.c_str(), textRect, alignment, vAlignment);
            textRect.y += lineHeight;
        }
        context->restoreState();
        return;
    }
    // Nine tenths of the width in scaled units: a label 100 wide at scale 2 leaves 180.
    const float available = b.w * context->getScale() * 0.9f;
    if (textTruncation != 0 && shortenedText.empty()) shortenedText = context->fitTextFromLeft(labelText, available);
    std::string working = shortenedText.empty() ? std::string(labelText) : shortenedText;
    // Applies just to labels with a connected parameter. Three characters make way for the dots,
    // then more are dropped one at a time until the rest fits with them: "abcdefgh" is first tried
    // as "abcde...".
    if (getParamInfo(0) && context->getTextWidth(labelText) > available) {
        // Shorten at the end, keeping the three dots.
        working.resize(working.size() > 3 ? working.size() - 3 : 0);
        while (!working.empty() && context->getTextWidth(working + "...") > available) working.pop_back();
        working += "...";
    }
    context->saveState();
    context->setClipRect(clip);
    if (longTextSize > kShortTextSize && longText) {
        // The returned height plus a margin of 10 becomes the target that timer moves the label
        // towards.
        neededHeight = context->drawTextWrapped(longText.get(), textRect, alignment, wrapHeight) + 10.0f;
        context->restoreState();
        if (neededHeight != b.h) setWantsTimer(true);
        return;
    }
    // Measures the height as well, but does not start the timer, so the label keeps its size.
    if (fitTextToRect) {
        neededHeight = context->drawTextWrapped(working.c_str(), textRect, alignment, wrapHeight) + 10.0f;
        context->restoreState();
        return;
    }
    context->restoreState();
    if (working.empty()) return;
    const KeptLine line{working.c_str(), textRect, clip, alignment, vAlignment};
    // When the context declines to keep the picture, the line is drawn directly. line and the
    // string it points to live on this stack frame, so paint must run within the call; it only
    // reads the object, which makes the const_cast harmless.
    if (!context->drawKeptPicture(line.key(context), clip, &KeptLine::paint, const_cast<KeptLine*>(&line)))
        line.draw(context);
}

// Moves the height towards neededHeight by at most 16 per tick, so the label opens or closes
// gradually. A difference of 40 takes steps of 16, 16 and 8, and the timer is switched off on the
// last one.
void OX_View_Label::timer() {
    if (!metaDisplay) return;
    const float d = neededHeight - getRect()->h;
    if (d == 0) return;
    float step = d;
    if (step > 16) step = 16;
    if (step < -16) step = -16;
    if (d >= -16 && d <= 16) setWantsTimer(false);
    OX_ViewControl* parent = getParentControl();
    // The parent is redrawn before and after the change, so that both the old and the new area are
    // repainted when the label shrinks.
    if (parent) parent->redraw();
    bounds.h += step;
    if (parent) {
        // The parent changes by the same step, which keeps the space around the label constant.
        parent->getRect()->h += step;
        parent->redraw();
    }
}

// ---------------------------------------------------------------------------
// Mouse and keys

OX_ViewControl* OX_View_Label::getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) {
    OX_ViewControl* hit = OX_FontControl::getControlInPoint(point, relative, best);
    // In edit mode the label can still be hit, or it could no longer be selected there. A hit on
    // another control is passed on unchanged.
    if (hit == this && clickThrough && !isInEditMode()) return nullptr;
    return hit;
}

// The parent's answer decides whether later drag and release events are forwarded. Without a
// parent the flag keeps its earlier value.
bool OX_View_Label::mouseDown(const vec2* point, uint32_t modifiers) {
    // The parent takes the whole press, with its undo records and gesture.
    if (OX_ViewControl* parent = getParentControl()) parentHasMouse = parent->editModeMouseDown(point, modifiers);
    return parentHasMouse;
}

void OX_View_Label::mouseDrag(const vec2* point) {
    if (parentHasMouse)
        if (OX_ViewControl* parent = getParentControl()) parent->editModeMouseDrag(point);
}

void OX_View_Label::mouseUp(const vec2* point) {
    if (parentHasMouse)
        if (OX_ViewControl* parent = getParentControl()) parent->editModeMouseUp(point);
    // Cleared even without a parent, so that drags after the release are not forwarded.
    parentHasMouse = false;
}

// In edit mode this edits labelText. Otherwise it needs a connected parameter and userEdit, and
// edits whichever buffer draw shows for that parameter size.
void OX_View_Label::doubleClick(const vec2*, uint32_t) {
    std::string title = "Label Name";
    char* destination = labelText;
    int32_t size = kShortTextSize;
    if (!isInEditMode()) {
        if (editDialogName[0]) title.assign(editDialogName, strnlen(editDialogName, sizeof editDialogName));
        if (!getParamInfo(0) || !userEdit) return;
        if (longTextSize > kShortTextSize && longText) {
            destination = longText.get();
            size = longTextSize;
        }
    }
    OX_DialogPresenter* dialogs = viewMan ? viewMan->getDialogPresenter() : nullptr;
    if (!dialogs) return;
    const OX_DialogPresenter::Values values = {
        {"TitleText", title},
        {"NameText", std::string(destination, strnlen(destination, static_cast<size_t>(size)))},
        {"NameSize", std::to_string(size)},
    };
    // The answer arrives through a callback, by which time the label may be gone, so its id is
    // captured and looked up again instead of keeping this. The view manager is captured as a
    // plain pointer and must outlive the dialog.
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    const bool longDialog = size > kShortTextSize;
    dialogs->show(longDialog ? "OX_View_Label.editLong" : "OX_View_Label.edit", values,
                  [vm, instance, longDialog](const std::string& action, const OX_DialogPresenter::Values& result) {
                      auto* self = dynamic_cast<OX_View_Label*>(vm->findControlByInstanceId(instance));
                      auto text = result.find("NameText");
                      if (!self || action != "Edit" || text == result.end()) return;
                      // Checked again because the connected parameter, and with it the buffer, may
                      // have changed while the dialog was open.
                      const bool useLong = longDialog && self->longText && self->longTextSize > kShortTextSize;
                      char* to = useLong ? self->longText.get() : self->labelText;
                      const size_t capacity = useLong ? static_cast<size_t>(self->longTextSize) : kShortTextSize;
                      copyBounded(to, capacity, text->second.c_str(), capacity - 1);
                      self->clearCaches();
                      // Hands the label's own buffer to the parameter after the copy, so the label
                      // and the parameter receive the same text.
                      self->ParameterValueSet(0, to);
                  });
}

bool OX_View_Label::handleKeyEvent(int32_t key, uint32_t) {
    if (!isInEditMode()) return false;
    return OX_TextControls::fontSizeKey(*this, key);
}

intptr_t OX_View_Label::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgTextInputDone) {
        // The message ends here and is not passed to the base class. In edit mode the typed text
        // is just repainted; otherwise it is sent to the parameter if one is connected.
        if (isInEditMode())
            redraw();
        else if (getParamInfo(0))
            ParameterValueSet(0, textBuffer());
        return 0;
    }
    // No return here: the base class must still see the preset change.
    if (message == kMsgPresetDisplayChanged && metaDisplay) updateMetaDisplay();
    return OX_FontControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_Label::applyEditItem(int32_t n) {
    switch (n) {
        case 1: parentHasMouse = !parentHasMouse; break;
        case 2: metaDisplay = !metaDisplay; break;
        case 3: alignment = kAlignLeft; break;
        case 4: alignment = kAlignCenter; break;
        case 5: alignment = kAlignRight; break;
        case 6: hasShadow = !hasShadow; break;
        // An unknown number changes nothing, so the redraw is skipped.
        default: return;
    }
    redraw();
}

bool OX_View_Label::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    // A nested call, with topLevel false, only appends its items; opening and showing the menu are
    // left to the outermost caller.
    if (topLevel) {
        beginEditMenu(point);
    }
    OX_FontControl::performEditMenu(point, false);
    const bool ticked[6] = {parentHasMouse, metaDisplay, alignment == kAlignLeft, alignment == kAlignCenter,
                            alignment == kAlignRight, hasShadow};
    for (int32_t n = 1; n <= 6; ++n) {
        if (n == 3) viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
        // The item number sits in the upper 16 bits of the id and the command in the lower: item 3
        // gives 196613, which handleMenuItem splits back into 3 and 5. A ticked item carries the
        // extra flag 0x40000.
        viewMan->addMenuItem(0, n * 65536 + 5, kLabelEditItems[n - 1], nullptr, ticked[n - 1] ? 0x60000 : 0x20000,
                             nullptr);
    }
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_Label::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) {
        // The unsigned cast keeps a sign bit from being spread into the item number by the shift.
        const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
        if (n >= 1 && n <= 6) {
            applyEditItem(n);
            return true;
        }
    }
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}

// ---------------------------------------------------------------------------
// Script and cloning

void OX_View_Label::writeControl(FILE* file) {
    OX_FontControl::writeControl(file);
    if (!file) return;
    // With a parameter connected the text comes from there, so it is not written to the script.
    if (!getParamInfo(0))
        std::fprintf(file, "\nPROPERTY control='%s' name='labeltext' id='%d' value='%s'", name, 0, labelText);
    const struct {
        bool on;
        const char* property;
    } flags[] = {{parentLabel != 0, "parentLabel"}, {metaDisplay, "metaDisplay"},     {hasShadow, "hasShadow"},
                 {clickThrough != 0, "clickThrough"}, {fitTextToRect != 0, "fitTextToRect"}};
    // Only flags that are on are written. setProperty likewise acts on "yes" alone, so a flag
    // missing from the script keeps its default.
    for (const auto& f : flags)
        if (f.on) std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='yes'", name, f.property);
}

// The base class sees the property first, even when name or value is null. For the flags here, a
// value other than "yes" leaves them as they are instead of switching them off.
void OX_View_Label::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_FontControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    const auto is = [propertyName](const char* n) { return std::strcmp(propertyName, n) == 0; };
    const bool yes = std::strcmp(value, "yes") == 0;
    if (is("labeltext")) {
        // A locked label ignores the text from the script but still takes its other properties.
        if (!textLocked) {
            copyBounded(labelText, sizeof labelText, value, kMaxText);
            clearCaches();
        }
    } else if (OX_TextControls::readFontAlias(*this, propertyName, value)) {
        // taken into the font settings
    } else if (is("fitTextToRect") && yes) {
        fitTextToRect = 1;
    } else if (is("parentLabel") && yes) {
        parentLabel = 1;
    } else if (is("metaDisplay") && yes) {
        metaDisplay = true;
        // Filled at once, so the text does not have to wait for the next preset change message.
        updateMetaDisplay();
    } else if (is("hasShadow") && yes) {
        hasShadow = true;
    } else if (is("clickThrough") && yes) {
        clickThrough = 1;
    }
}

OX_ViewControl* OX_View_Label::clone(uint32_t flags, OX_ViewControl* newParent, float dx, float dy) {
    OX_ViewControl* copy = OX_FontControl::clone(flags, newParent, dx, dy);
    auto* label = dynamic_cast<OX_View_Label*>(copy);
    // The base class may return null or another type of control; that result goes back untouched.
    if (!label) return copy;
    // The flag is carried over when the copy gets a new parent; with a null newParent it stays as
    // the base class left it.
    if (newParent && parentLabel) label->parentLabel = 1;
    // Cleared because the text copied next may differ from the one the copy's caches were built
    // from.
    label->clearCaches();
    copyBounded(label->labelText, sizeof label->labelText, labelText, kMaxText);
    label->redraw();
    return copy;
}
