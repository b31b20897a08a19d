/*
 * Paints a text field or text panel on the editor view's own surface, above the GUI. open copies
 * the request, keeps a pointer to the session and installs an overlay painter on the view; the
 * view's region paints then call draw, which reads the text, selection and focus afresh from the
 * session. open, changed and close draw nothing themselves: they mark the request's frame dirty
 * and leave the drawing to the view's next paint. The static panel functions fix where the field
 * and the buttons lie relative to the box.
 */
#include "platform/x11/view/DrawnTextInput.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/cairo/OX_CairoContext.h"

using platform::x11::TextInputRequest;
using platform::x11::TextInputSession;

namespace {

constexpr float kPanelFontSize = 12.0f;
constexpr float kPad = 4.0f;
constexpr const char* kPanelTitle = "text input";

// Framework colours onto the surface: red and blue exchanged at Cairo.
void source(cairo_t* cr, float r, float g, float b, float a = 1.0f) { cairo_set_source_rgba(cr, b, g, r, a); }

// Leaves the outline as the current path, so the caller chooses to fill it, stroke it or both. The
// radius is held to half the shorter side, so that opposite corners cannot overlap: a face 92 by
// 20 takes at most 10.
void roundedRect(cairo_t* cr, const OX_Rect& r, double radius) {
    const double x = r.x, y = r.y, w = r.w, h = r.h;
    radius = std::min({radius, w / 2.0, h / 2.0});
    // Without a new sub-path cairo_arc would first draw a line from the current point to the start
    // of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A negative d grows the rectangle instead: -2 turns (10, 20, 100, 30) into (8, 18, 104, 34).
OX_Rect inset(const OX_Rect& r, float d) { return OX_Rect{r.x + d, r.y + d, r.w - 2 * d, r.h - 2 * d}; }

// One line of text in `box` with its caret and selection (byte offsets of
// the line), through the platform context's text.
void drawLine(cairo_t* cr, OX_CairoContext& text, const std::string& line, const OX_Rect& box, int32_t alignment,
              const float* colour, long selStart, long selEnd, bool caret) {
    const float width = text.measureText(line.c_str());
    // The box and alignment are the ones drawText gets below, so the caret and the selection are
    // measured from where the text begins.
    const vec2 at = OX_CairoContext::textOrigin(box, width, 0.0f, text.getFontPixelSize(), alignment, 1);
    // An offset becomes an x by measuring the text before it. The clamp keeps substr within the
    // line, where a start or length from outside would make no sense.
    auto xOf = [&](long offset) {
        offset = std::clamp(offset, 0L, static_cast<long>(line.size()));
        return at.x + text.measureText(line.substr(0, static_cast<size_t>(offset)).c_str());
    };
    // Painted before the text, so the glyphs stay on top of the highlight; an empty selection
    // paints none.
    if (selEnd > selStart) {
        source(cr, 0.55f, 0.7f, 1.0f, 0.6f);
        const double x0 = xOf(selStart), x1 = xOf(selEnd);
        cairo_rectangle(cr, x0, box.y + 2, x1 - x0, box.h - 4);
        cairo_fill(cr);
    }
    text.setColourRGBA(colour[0], colour[1], colour[2], colour[3]);
    text.drawText(line.c_str(), box, alignment, 1);
    if (caret) {
        source(cr, colour[0], colour[1], colour[2], colour[3]);
        // The half puts the one-unit line in the middle of a pixel column at scale 1: an end at
        // 40.3 gives 41.5, which covers 41 to 42.
        const double x = std::floor(xOf(selEnd)) + 1.5;  // clear of the last glyph
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, x, box.y + 3);
        cairo_line_to(cr, x, box.y + box.h - 3);
        cairo_stroke(cr);
    }
}

// The face is 2 inside r, so the focused button's 2-wide stroke, half of it outside the face,
// still stays within r.
void drawButton(cairo_t* cr, OX_CairoContext& text, const OX_Rect& r, const char* label, bool focused) {
    const OX_Rect face = inset(r, 2.0f);
    roundedRect(cr, face, 5.0);
    source(cr, 0.98f, 0.98f, 0.98f);
    cairo_fill_preserve(cr);
    source(cr, focused ? 0.2f : 0.62f, focused ? 0.45f : 0.62f, focused ? 0.95f : 0.64f);
    cairo_set_line_width(cr, focused ? 2.0 : 1.0);
    cairo_stroke(cr);
    text.setColourRGBA(0.1f, 0.1f, 0.12f, 1.0f);
    text.drawText(label, face, 1, 1);
}

}  // namespace

DrawnTextInputPresenter::DrawnTextInputPresenter(OX_X11EditorView* aView) : view(aView) {}

DrawnTextInputPresenter::~DrawnTextInputPresenter() {
    // The painter installed by open captures this, so a presenter destroyed while open must take
    // it off the view first.
    if (view && session) view->setOverlayPainter(nullptr);
}

// The size is fixed and only the position follows the box: a box at (100, 50) puts the field at
// (121, 99).
OX_Rect DrawnTextInputPresenter::panelField(const OX_Rect& box, bool multiLine) {
    return OX_Rect{box.x + 9 + 12, box.y + 13 + 36, 276, multiLine ? 112.0f : 24.0f};
}

// The two buttons touch: Cancel spans 105 to 201 from the box's left edge and Apply 201 to 297.
// The visible gap of 4 comes from the inset in drawButton.
OX_Rect DrawnTextInputPresenter::panelButton(const OX_Rect& box, bool multiLine, bool apply) {
    return OX_Rect{box.x + 9 + (apply ? 192.0f : 96.0f), box.y + 13 + (multiLine ? 168.0f : 72.0f), 96, 24};
}

// The session is kept by address and must live until close. The request is stored before repaint,
// which reads its frame.
void DrawnTextInputPresenter::open(const TextInputRequest& aRequest, TextInputSession& aSession) {
    request = aRequest;
    session = &aSession;
    view->setOverlayPainter([this](cairo_t* cr) { draw(cr); });
    repaint();
}

void DrawnTextInputPresenter::close() {
    repaint();  // the GUI under it comes back
    session = nullptr;
    view->setOverlayPainter(nullptr);
}

void DrawnTextInputPresenter::repaint() {
    // Grown by 2 because the panel's outline is centred on the box's edge and reaches half a unit
    // outside it. The copy matters too: the view may shrink the rectangle it is given.
    OX_Rect area = inset(request.frame, -2.0f);
    view->flippedUpdateRegion(&area);
}

void DrawnTextInputPresenter::draw(cairo_t* cr) {
    if (!session) return;
    OX_CairoContext text(nullptr, nullptr, nullptr);
    // The scale is 1 because the view's paint pass has already put the backing scale on this cairo
    // context.
    text.setCGContextRef(cr, view->getHeight(), 1.0f);
    text.setClipRectRaw(OX_Rect{0, 0, 1e6f, 1e6f});
    const platform::x11::TextEditState& state = session->state();
    const long selStart = static_cast<long>(state.selectionStart()), selEnd = static_cast<long>(state.selectionEnd());

    if (request.form == TextInputRequest::kInPlace) {
        const OX_Rect& f = request.frame;
        source(cr, request.background[0], request.background[1], request.background[2], request.background[3]);
        cairo_rectangle(cr, f.x, f.y, f.w, f.h);
        cairo_fill(cr);
        source(cr, 0.2f, 0.45f, 0.95f);
        cairo_set_line_width(cr, 1.0);
        // Moved in by half a unit, so the one-unit stroke lies wholly inside the frame.
        cairo_rectangle(cr, f.x + 0.5, f.y + 0.5, f.w - 1, f.h - 1);
        cairo_stroke(cr);
        text.setFontSize(request.fontSize);
        cairo_save(cr);
        cairo_rectangle(cr, f.x, f.y, f.w, f.h);
        cairo_clip(cr);
        // The text box is padded but the clip is the whole frame: long text may run into the
        // padding, never past the frame.
        drawLine(cr, text, state.text(), inset(f, kPad), request.alignment, request.text, selStart, selEnd, true);
        cairo_restore(cr);
        return;
    }

    // A panel: the box, its title, the field's label, the field, the buttons.
    const bool multi = request.form == TextInputRequest::kMultiLinePanel;
    const OX_Rect& box = request.frame;
    roundedRect(cr, box, 12.0);
    source(cr, 0.93f, 0.93f, 0.94f);
    cairo_fill_preserve(cr);
    source(cr, 0.55f, 0.55f, 0.58f);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    text.setFontSize(kPanelFontSize);
    text.setColourRGBA(0.1f, 0.1f, 0.12f, 1.0f);
    text.drawText(kPanelTitle, OX_Rect{box.x + 16, box.y + 6, box.w - 32, 18}, 0, 1);
    const OX_Rect field = panelField(box, multi);
    text.setColourRGBA(0.3f, 0.3f, 0.33f, 1.0f);
    text.drawText(kPanelTitle, OX_Rect{field.x, field.y - 22, field.w, 18}, 0, 1);

    const bool editing = session->focused() == TextInputSession::kEditor;
    source(cr, 1, 1, 1);
    cairo_rectangle(cr, field.x, field.y, field.w, field.h);
    cairo_fill(cr);
    source(cr, editing ? 0.2f : 0.62f, editing ? 0.45f : 0.62f, editing ? 0.95f : 0.64f);
    cairo_set_line_width(cr, editing ? 2.0 : 1.0);
    cairo_rectangle(cr, field.x + 0.5, field.y + 0.5, field.w - 1, field.h - 1);
    cairo_stroke(cr);

    static constexpr float kInk[4] = {0.08f, 0.08f, 0.1f, 1.0f};
    cairo_save(cr);
    cairo_rectangle(cr, field.x, field.y, field.w, field.h);
    cairo_clip(cr);
    const std::string& all = state.text();
    // Several lines are floor(12 * 1.4) = 16 apart; six whole ones fit in the field's 112 below
    // the margin of 3, and the clip cuts what follows.
    const float lineHeight = multi ? std::floor(kPanelFontSize * 1.4f) : field.h;
    size_t start = 0;
    float y = field.y + (multi ? 3.0f : 0.0f);
    for (;;) {
        const size_t end = multi ? std::min(all.find('\n', start), all.size()) : all.size();
        const long from = static_cast<long>(start), to = static_cast<long>(end);
        // The selection and the caret in this line's own offsets.
        const long s0 = std::clamp(selStart, from, to) - from, s1 = std::clamp(selEnd, from, to) - from;
        // With "ab\ncd" and a selection from 1 to 4, the first line gets 1 to 2 and the second 0
        // to 1. The newline lies between two lines' ranges, so the caret falls in one line only.
        const bool caretHere = editing && selEnd >= from && selEnd <= to;
        drawLine(cr, text, all.substr(start, end - start), OX_Rect{field.x + kPad, y, field.w - 2 * kPad, lineHeight},
                 0, kInk, s0, s1, caretHere);
        if (end >= all.size()) break;
        start = end + 1;
        y += lineHeight;
    }
    cairo_restore(cr);
    // Drawn after the restore, as the field's clip would hide the buttons.
    drawButton(cr, text, panelButton(box, multi, false), "Cancel", session->focused() == TextInputSession::kCancel);
    drawButton(cr, text, panelButton(box, multi, true), "Apply", session->focused() == TextInputSession::kApply);
}
