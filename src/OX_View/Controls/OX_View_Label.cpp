/*
 * A control that stores one bounded text and publishes its parent-label mark as an editable
 * property.
 */
#include "OX_View/Controls/OX_View_Label.h"

#include <cstring>

const char OX_View_Label::kTypeName[] = "Label";

OX_View_Label::OX_View_Label(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    factory = &OX_View_Label::create;
    initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

OX_ViewControl* OX_View_Label::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Label(owner, rect); }

void OX_View_Label::setText(const char* value) {
    // A null pointer clears the text. strnlen stops at kMaxText, so longer input is cut and is not
    // read beyond that.
    text.assign(value ? value : "", value ? strnlen(value, kMaxText) : 0);
}

int32_t OX_View_Label::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    OX_PropertyDescriptor& d = out[0];
    d = OX_PropertyDescriptor{};
    d.type = OX_PropertyDescriptor::kBoolean;
    std::strcpy(d.name, "parentLabel");
    d.value = &parentLabel;
    d.max = 1;
    return 1;
}
