#include "OX_View/OX_ViewMan.h"

#include "OX_View/graphics/OX_Colour.h"

OX_ViewMan::OX_ViewMan() : objectHost(new OX_ObjectHost(kObjectHostCapacity)) {
    objectHost->setName(kObjectHostName);
    messageMask = kViewManMask;
    setHost(objectHost);
}

OX_ViewMan::~OX_ViewMan() {
    // The colour list owns its elements and every later colour.
    delete colours;
    colours = nullptr;
    setHost(nullptr);
    delete objectHost;
    objectHost = nullptr;
}

int32_t OX_ViewMan::nextInstanceId() { return instanceCounter++; }

void OX_ViewMan::addColour(OX_Colour* colour) {
    if (!colour) return;
    colour->setHost(objectHost);
    if (colours)
        colours->appendSibling(colour);
    else
        colours = colour;
}

OX_Colour* OX_ViewMan::findColour(const char* name) {
    if (!name) return colours;
    return static_cast<OX_Colour*>(OX_GuiObject::findSiblingByName(colours, name));
}
