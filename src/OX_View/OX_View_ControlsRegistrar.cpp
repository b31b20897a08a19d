#include "OX_View/OX_View_ControlsRegistrar.h"

#include <cstdio>
#include <cstring>

#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/params/OX_ValueToString.h"

namespace {
OX_View_ControlsRegistrar* gRegistrar = nullptr;
int32_t gInstanceCounter = 0;
}  // namespace

OX_View_ControlsRegistrar* OX_View_ControlsRegistrar::instance() {
    if (!gRegistrar) {
        gRegistrar = new OX_View_ControlsRegistrar();
        ++gInstanceCounter;
        OX_STD::print("OX_View_ControlsRegistrar instanceCounter: %d", gInstanceCounter);
    }
    return gRegistrar;
}

OX_View_ControlsRegistrar* OX_View_ControlsRegistrar::existing() { return gRegistrar; }

void OX_View_ControlsRegistrar::destroyInstance() {
    delete gRegistrar;
    gRegistrar = nullptr;
}

OX_View_ControlsRegistrar::OX_View_ControlsRegistrar() : objectHost(new OX_ObjectHost(256)) {}

OX_View_ControlsRegistrar::~OX_View_ControlsRegistrar() {
    while (types) {
        OX_ControlTypeInfo* after = types->next;
        delete types;
        types = after;
    }
    for (OX_ValueToString::Converter* c : converters) delete c;
    delete objectHost;
}

bool OX_View_ControlsRegistrar::registerControlType(const char* name, float width, float height,
                                                    OX_ControlFactory factory, uint32_t instanceSize) {
    OX_ControlTypeInfo info;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    info.defaultWidth = width;
    info.defaultHeight = height;
    info.factory = factory;
    info.instanceSize = instanceSize;
    return registerControlType(info);
}

bool OX_View_ControlsRegistrar::registerControlType(const OX_ControlTypeInfo& record) {
    OX_ControlTypeInfo** tail = &types;
    for (OX_ControlTypeInfo* t = types; t; t = t->next) {
        if (std::strncmp(t->name, record.name, sizeof t->name) == 0) {
            OX_STD::print(
                "warning: control type already registered (call will be ignored. This might be ok, if multiple ui "
                "instances are initialized)");
            return false;
        }
        tail = &t->next;
    }
    auto* copy = new OX_ControlTypeInfo(record);
    copy->next = nullptr;
    *tail = copy;
    return true;
}

OX_ControlTypeInfo* OX_View_ControlsRegistrar::findControlType(const char* name) {
    if (name) {
        for (OX_ControlTypeInfo* t = types; t; t = t->next)
            if (std::strncmp(t->name, name, sizeof t->name) == 0 && std::strlen(name) < sizeof t->name) return t;
    }
    OX_STD::print("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: %s", name ? name : "");
    return nullptr;
}

bool OX_View_ControlsRegistrar::registerValueToString(OX_ValueToString::Converter* converter) {
    if (!converter) return false;
    if (findValueToString(converter->getNameText())) {
        OX_STD::print(
            "warning: ValueToStringObject already registered (call will be ignored. This might be ok, if multiple ui "
            "instances are initialized)");
        return false;
    }
    converters.push_back(converter);
    return true;
}

const OX_ValueToString::Converter* OX_View_ControlsRegistrar::findValueToString(const char* name) const {
    if (!name) return nullptr;
    for (const OX_ValueToString::Converter* c : converters)
        if (std::strcmp(c->getNameText(), name) == 0) return c;
    return nullptr;
}

std::vector<const OX_ValueToString::Converter*> OX_View_ControlsRegistrar::getValueToStringObjects() const {
    return {converters.begin(), converters.end()};
}
