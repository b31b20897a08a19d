#pragma once
// OX_View_Hotspot ("Hotspot"): a marker a GUI script places over a panel
// image. It draws its graphic and edits nothing; a click writes an HTML image
// map of every hotspot of the editor to the debug log, a starting point for
// an annotated picture of the panel. Image addresses are relative paths
// ("images/<panel>.jpg", "HotSpot.png") and names are HTML-escaped.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>

#include "OX_View/OX_ViewControl.h"

class OX_View_Hotspot : public OX_ViewControl {
public:
    static const char kTypeName[];
    // Broadcast with 0 (style rules), 1 (links) or 2 (tip containers).
    enum : int32_t { kMsgWriteImageMap = 105 };

    OX_View_Hotspot(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void draw(OX_Context* context) override;

    // Text with &, <, >, " and ' replaced by their HTML entities.
    static std::string escapeHtml(const char* text);

private:
    void writeEntry(int32_t part);
};
