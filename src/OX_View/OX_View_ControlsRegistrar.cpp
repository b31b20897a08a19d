/*
 * Keeps one process-wide registrar behind a file-local pointer, made on the first request and
 * deleted on demand. It holds control types in a linked list and value-to-string converters in a
 * vector, and finds both by name with a linear walk. The first registration of a name wins; a
 * later one is refused, and logged when it differs from what is there. Types are copied in, while
 * converters are kept as passed and deleted with the registrar.
 */
#include "OX_View/OX_View_ControlsRegistrar.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/params/OX_ValueToString.h"

namespace {
OX_View_ControlsRegistrar* gRegistrar = nullptr;
int32_t gInstanceCounter = 0;

// Every editor of the process registers the same built-in types: the same
// definition again is no conflict.
bool sameDefinition(const OX_ControlTypeInfo& a, const OX_ControlTypeInfo& b) {
    // The name is not compared because the caller has already matched it, and next is left out
    // because it belongs to the list, not to the definition.
    return a.factory == b.factory && a.defaultWidth == b.defaultWidth && a.defaultHeight == b.defaultHeight &&
           a.labelFlags == b.labelFlags && a.instanceSize == b.instanceSize && a.group == b.group;
}
}  // namespace

OX_View_ControlsRegistrar* OX_View_ControlsRegistrar::instance() {
    if (!gRegistrar) {
        gRegistrar = new OX_View_ControlsRegistrar();
        // Counts creations, not live objects: destroyInstance does not lower it, so a logged 2
        // means the registrar was torn down and built again.
        ++gInstanceCounter;
        OX_STD::print("OX_View_ControlsRegistrar instanceCounter: %d", gInstanceCounter);
    }
    return gRegistrar;
}

OX_View_ControlsRegistrar* OX_View_ControlsRegistrar::existing() { return gRegistrar; }

void OX_View_ControlsRegistrar::destroyInstance() {
    delete gRegistrar;
    // Clearing the pointer lets instance() build a fresh registrar and makes a second destroy a
    // harmless delete of null.
    gRegistrar = nullptr;
}

OX_View_ControlsRegistrar::OX_View_ControlsRegistrar() : objectHost(new OX_ObjectHost(256)) {}

OX_View_ControlsRegistrar::~OX_View_ControlsRegistrar() {
    while (types) {
        // The link is read before its record is deleted.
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
    // A name too long for the field is cut and still terminated; label flags and group keep their
    // zero defaults.
    std::snprintf(info.name, sizeof info.name, "%s", name);
    info.defaultWidth = width;
    info.defaultHeight = height;
    info.factory = factory;
    info.instanceSize = instanceSize;
    return registerControlType(info);
}

bool OX_View_ControlsRegistrar::registerControlType(const OX_ControlTypeInfo& record) {
    // Points at the link to fill: the list head while the list is empty, otherwise next of the
    // last record visited. That keeps registration order without a special case for the first
    // type.
    OX_ControlTypeInfo** tail = &types;
    for (OX_ControlTypeInfo* t = types; t; t = t->next) {
        if (std::strncmp(t->name, record.name, sizeof t->name) == 0) {
            if (!sameDefinition(*t, record))
                OX_STD::print("warning: control type %s already registered with another definition (call will be "
                              "ignored)",
                              t->name);
            return false;
        }
        tail = &t->next;
    }
    auto* copy = new OX_ControlTypeInfo(record);
    // The copy brought the caller's next pointer along; it must be null, as the copy ends this
    // list.
    copy->next = nullptr;
    *tail = copy;
    return true;
}

OX_ControlTypeInfo* OX_View_ControlsRegistrar::findControlType(const char* name) {
    if (name) {
        // The length test covers a stored name that fills its field without a terminator, where
        // strncmp alone would also match longer text with the same beginning.
        for (OX_ControlTypeInfo* t = types; t; t = t->next)
            if (std::strncmp(t->name, name, sizeof t->name) == 0 && std::strlen(name) < sizeof t->name) return t;
    }
    OX_STD::print("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: %s", name ? name : "");
    return nullptr;
}

bool OX_View_ControlsRegistrar::registerValueToString(OX_ValueToString::Converter* converter) {
    if (!converter) return false;
    if (const OX_ValueToString::Converter* known = findValueToString(converter->getNameText())) {
        // The refusal does not depend on this test; it only decides whether the clash is logged.
        if (typeid(*known) != typeid(*converter))
            OX_STD::print("warning: ValueToStringObject %s already registered with another kind (call will be "
                          "ignored)",
                          converter->getNameText());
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
    // The caller gets its own list of pointers, but the converters stay owned by the registrar and
    // die with it.
    return {converters.begin(), converters.end()};
}
