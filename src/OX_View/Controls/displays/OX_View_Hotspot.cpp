/*
 * Draws a marker graphic and, when clicked, prints an HTML page fragment describing the hotspots
 * on the same panel. The clicked control prints the shared frame and sends one message to its
 * parent three times, with a part number each time. Hotspots that receive it answer in receive,
 * which has writeEntry print that part for its own position and name. The order of the sends
 * matters, because each part belongs in a different place in the page.
 */
#include "OX_View/Controls/displays/OX_View_Hotspot.h"

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_Hotspot::kTypeName[] = "Hotspot";

namespace {
const OX_String32 kHotspotGraphics[] = {"HotSpotBackground"};
}  // namespace

OX_View_Hotspot::OX_View_Hotspot(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Hotspot::create;
    initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 1, kHotspotGraphics, false);
}

OX_ViewControl* OX_View_Hotspot::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Hotspot(owner, rect);
}

std::string OX_View_Hotspot::escapeHtml(const char* text) {
    std::string out;
    // Each character is looked at once, so the ampersand of an entity just written is not escaped
    // again: a<b becomes a&lt;b. Null gives an empty string.
    for (const char* c = text ? text : ""; *c; ++c) {
        switch (*c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += *c;
        }
    }
    return out;
}

void OX_View_Hotspot::draw(OX_Context* context) {
    if (OX_Graphic* g = graphics[0]; g && context) g->drawScaled(context, bounds, 1.0f);
}

bool OX_View_Hotspot::mouseDown(const vec2*, uint32_t) {
    OX_ViewControl* panel = getParentControl();
    // The size and image name come from the panel. Without a parent the hotspot uses its own
    // bounds and name, and only the frame is printed, since there is nobody to send the message
    // to.
    const OX_Rect size = panel ? *panel->getRect() : bounds;
    OX_Graphic* image = panel ? panel->getGraphic(0) : nullptr;
    const std::string imageName = escapeHtml(image ? image->getName() : name);
    OX_STD::print("<HTML><HEAD></HEAD><BODY>");
    OX_STD::print("<style type=\"text/css\">");
    OX_STD::print("DIV.image_map {display:block; width:%dpx; height:%dpx; background:url(images/%s.jpg); "
                  "position:relative; margin:2px auto 2px auto;}",
                  static_cast<int32_t>(size.w), static_cast<int32_t>(size.h), imageName.c_str());
    OX_STD::print("a.HotSpot { display:block;width: 24px; height: 24px; background:url(HotSpot.png); "
                  "padding-top:2px; overflow:visible; }");
    // Part 0 has to go out before the style element closes, part 1 between the DIV tags, and part
    // 2 after them.
    if (panel) panel->send(0, kMsgWriteImageMap, 0, nullptr);
    OX_STD::print("</style>");
    OX_STD::print("<DIV class=\"image_map\">");
    if (panel) panel->send(0, kMsgWriteImageMap, 1, nullptr);
    OX_STD::print("</DIV>");
    if (panel) panel->send(0, kMsgWriteImageMap, 2, nullptr);
    return true;
}

void OX_View_Hotspot::writeEntry(int32_t part) {
    OX_ViewControl* panel = getParentControl();
    // Positions are relative to the panel because the rules use absolute positioning inside the
    // image_map block, which is position:relative. A hotspot at x 130 on a panel at x 100 gets
    // left: 30px.
    const float left = bounds.x - (panel ? panel->getRect()->x : 0.0f);
    const float top = bounds.y - (panel ? panel->getRect()->y : 0.0f);
    const std::string n = escapeHtml(name);
    // The ids built here tie the parts together: the rule of part 0 selects the hotspot_ id of
    // part 1, whose rel attribute names the tipContainer_ id of part 2. Change them together.
    switch (part) {
        case 0:
            OX_STD::print("#hotspot_%s { display:block; left: %dpx; top: %dpx; width: %dpx; height: %dpx; "
                          "padding-top:2px; overflow:hidden; position:absolute;}",
                          n.c_str(), static_cast<int32_t>(left), static_cast<int32_t>(top),
                          static_cast<int32_t>(bounds.w), static_cast<int32_t>(bounds.h));
            break;
        case 1:
            OX_STD::print("\t<DIV id=\"hotspot_%s\"><a class=\"HotSpot\" "
                          "rel=\"{content:'tipContainer_%s',position:-1}\"></a></DIV>",
                          n.c_str(), n.c_str());
            break;
        case 2:
            OX_STD::print("\t<DIV id=\"tipContainer_%s\" class=\"tipContainer\">", n.c_str());
            OX_STD::print("\t\t<H3>%s</H3>", n.c_str());
            OX_STD::print("\t\tsome text about %s", n.c_str());
            OX_STD::print("\t</DIV>");
            break;
        default: break;
    }
}

intptr_t OX_View_Hotspot::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The argument carries the part number; one outside 0 to 2 prints nothing.
    if (message == kMsgWriteImageMap) {
        writeEntry(argument);
        return 0;
    }
    // Every other message is the control base's: a hotspot that ignored
    // them would be left out of a saved GUI script and keep stale links.
    return OX_ViewControl::receive(sender, message, argument, data);
}
