/*
 * Implements the named tree node under the editor's objects and the generic reading and writing of
 * their properties. Tree operations start at one node and follow firstChild and next, casting each
 * node to OX_GuiObject, so only such objects may be linked into these trees. The property
 * functions ask an object for its descriptors, whose value pointers lead straight to the object's
 * fields. writeProperties() turns those fields into script lines, and Property_string() parses
 * such a value back into the field.
 */
#include "OX_View/OX_GuiObject.h"

#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_Scan.h"

OX_GuiObject::OX_GuiObject(OX_ViewMan* owner) : viewMan(owner), instanceId(owner ? owner->nextInstanceId() : 0) {
    // Starts with state bit A set and bit B clear, as 0x100400 contains 0x100000 but not 0x200000.
    messageMask = kInitialFlags;
    std::memset(name, 0, sizeof name);
}

OX_GuiObject::~OX_GuiObject() = default;

intptr_t OX_GuiObject::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgMarker) OX_STD::print("GUI object '%s' received the marker message", name);
    return OX_Object::receive(sender, message, argument, data);
}

const char* OX_GuiObject::getName() { return name; }

// Null is taken as an empty text, so callers can pass an optional name straight through.
void OX_GuiObject::setName(const char* text) { OX_STD::Strcpy32(name, text ? text : ""); }

void OX_GuiObject::setName(const std::string& text) { OX_STD::Strcpy32(name, text.c_str()); }

bool OX_GuiObject::isStateBitBClearForward() { return isStateBitBClear(); }

void OX_GuiObject::setStateBits(bool a, bool b, bool withSiblings) {
    // Clears both bits first so that a false argument really resets its bit; the other flags in
    // the word stay as they are.
    uint32_t flags = messageMask & ~(kStateBitA | kStateBitB);
    if (a) flags |= kStateBitA;
    if (b) flags |= kStateBitB;
    messageMask = flags;
    // Passes true because the first child must carry the change on to its own siblings. The
    // caller's withSiblings governs only the level on which the call began.
    if (firstChild) static_cast<OX_GuiObject*>(firstChild)->setStateBits(a, b, true);
    if (withSiblings && next) static_cast<OX_GuiObject*>(next)->setStateBits(a, b, true);
}

bool OX_GuiObject::getStateBitA() { return (messageMask & kStateBitA) != 0; }

bool OX_GuiObject::isStateBitBClear() { return (messageMask & kStateBitB) == 0; }

uint32_t OX_GuiObject::getFlags() { return messageMask; }

void OX_GuiObject::receiveCom(const char*, const char*) {}

void OX_GuiObject::dumpTree() {
    for (OX_GuiObject* o = this; o; o = static_cast<OX_GuiObject*>(o->next)) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(o));
        OX_STD::print("%s %s", o->name, address);
        // Each call walks its whole sibling level, so passing the first child is enough to log all
        // children, right after their parent.
        if (o->firstChild) static_cast<OX_GuiObject*>(o->firstChild)->dumpTree();
    }
}

OX_ViewMan* OX_GuiObject::getViewMan() { return viewMan; }

int32_t OX_GuiObject::getPropertyDescriptors(OX_PropertyDescriptor*) { return 0; }

void OX_GuiObject::makeDefaultName(const char* base) {
    char text[64];
    // Instance 7 with base "Spacer" becomes "Spacer 7". The number comes last, so the cut to 31
    // characters shortens it first when the base is long.
    std::snprintf(text, sizeof text, "%s %d", base ? base : "", instanceId);
    OX_STD::Strcpy32(name, text);
}

OX_GuiObject* OX_GuiObject::findSiblingByName(OX_GuiObject* first, const char* text) {
    // A stored name has at most 31 characters and its terminator, so a longer text can't match and
    // the walk is saved.
    if (!text || std::strlen(text) >= sizeof(OX_GuiName)) return nullptr;
    // Siblings iterate; only the descent into children recurses.
    for (OX_GuiObject* o = first; o; o = static_cast<OX_GuiObject*>(o->next)) {
        // Comparing the first character is a cheap filter before strncmp. With duplicate names the
        // first in pre-order wins: a child of an earlier sibling comes before a later sibling.
        if (o->name[0] == text[0] && std::strncmp(o->name, text, sizeof o->name) == 0) return o;
        if (o->firstChild) {
            if (OX_GuiObject* hit = findSiblingByName(static_cast<OX_GuiObject*>(o->firstChild), text)) return hit;
        }
    }
    return nullptr;
}

namespace OX_View_Property {

namespace {

void writeLine(FILE* file, const char* keyword, const char* kind, const char* objectName, const char* property,
               int32_t id, const char* value) {
    // The newline leads the line instead of ending it, so the file doesn't end in a newline after
    // the last property.
    std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", keyword, kind, objectName, property, id, value);
}

}  // namespace

void writeProperties(FILE* file, iView_PropertyInterface* object, const char* keyword, const char* kind,
                     const char* objectName, int32_t id) {
    if (!file || !object) return;
    OX_PropertyDescriptor records[iView_PropertyInterface::kMaxDescriptors];
    int32_t count = object->getPropertyDescriptors(records);
    // Limits the loop to the array, but only after the object has filled it. An object must
    // therefore never write more than kMaxDescriptors records.
    if (count > iView_PropertyInterface::kMaxDescriptors) count = iView_PropertyInterface::kMaxDescriptors;
    for (int32_t i = 0; i < count; ++i) {
        const OX_PropertyDescriptor& d = records[i];
        OX_STD::print("%d %s Property %s", i, objectName, d.name);
        switch (d.type) {
            case OX_PropertyDescriptor::kFloat: {
                const float v = *static_cast<const float*>(d.value);
                if (v == d.defaultValue) break;
                // With a step of 1, 9.5 is written as 9.50; with a step of 0.001, 0.125 is written
                // as 0.12500, so fine settings keep their digits.
                const char* form = d.step >= 0.01f ? "\n%s %s='%s' name='%s' id='%d' value='%.2f'"
                                                   : "\n%s %s='%s' name='%s' id='%d' value='%.5f'";
                std::fprintf(file, form, keyword, kind, objectName, d.name, id, static_cast<double>(v));
                break;
            }
            case OX_PropertyDescriptor::kInteger: {
                const int32_t v = *static_cast<const int32_t*>(d.value);
                if (v == static_cast<int32_t>(d.defaultValue)) break;
                if (d.enumNames) {
                    // Only positions inside the table have a name; others are written as numbers.
                    int32_t size = 0;
                    while (d.enumNames[size][0] != '\0') ++size;
                    if (v >= 0 && v < size) {
                        writeLine(file, keyword, kind, objectName, d.name, id, d.enumNames[v]);
                        break;
                    }
                }
                std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%d'", keyword, kind, objectName, d.name,
                             id, v);
                break;
            }
            case OX_PropertyDescriptor::kString:
                // Strings aren't compared with a default, as the record has only a float for it,
                // so they are written every time.
                writeLine(file, keyword, kind, objectName, d.name, id, static_cast<const char*>(d.value));
                break;
            case OX_PropertyDescriptor::kBoolean: {
                const bool v = *static_cast<const uint8_t*>(d.value) != 0;
                if (v == (d.defaultValue == 1.0f)) break;
                writeLine(file, keyword, kind, objectName, d.name, id, v ? "YES" : "NO");
                break;
            }
            default: break;
        }
    }
}

void Property_string(iView_PropertyInterface* object, const char* propertyName, const char* text) {
    if (!object || !propertyName || !text) return;
    OX_PropertyDescriptor records[iView_PropertyInterface::kMaxDescriptors];
    int32_t count = object->getPropertyDescriptors(records);
    if (count > iView_PropertyInterface::kMaxDescriptors) count = iView_PropertyInterface::kMaxDescriptors;
    for (int32_t i = 0; i < count; ++i) {
        const OX_PropertyDescriptor& d = records[i];
        // The first record with the name takes the value and the function returns, so a second
        // record with the same name is never reached.
        if (std::strcmp(d.name, propertyName) != 0) continue;
        switch (d.type) {
            case OX_PropertyDescriptor::kFloat: OX_STD::SScanf(text, "%f", static_cast<float*>(d.value)); break;
            case OX_PropertyDescriptor::kString: {
                OX_STD::print("OX_View_Property::Property_string %s - %s", propertyName, text);
                // The bounds keep the cast within int32_t and turn a NaN or a max below 1 into
                // capacity 0, which leaves the buffer untouched.
                const int32_t capacity = d.max >= 1.0f && d.max < 2147483520.0f ? static_cast<int32_t>(d.max) : 0;
                if (capacity <= 0) break;
                // One byte is kept back for the terminator: with capacity 4, "hello" gives n = 3
                // and is stored as "hel".
                const size_t n = strnlen(text, static_cast<size_t>(capacity - 1));
                char* buffer = static_cast<char*>(d.value);
                std::memcpy(buffer, text, n);
                buffer[n] = '\0';
                break;
            }
            // Only the exact text "YES" means true; "yes" or "1" stores 0.
            case OX_PropertyDescriptor::kBoolean:
                *static_cast<uint8_t*>(d.value) = std::strcmp(text, "YES") == 0 ? 1 : 0;
                break;
            case OX_PropertyDescriptor::kInteger:
                if (!d.enumNames) {
                    OX_STD::SScanf(text, "%d", static_cast<int32_t*>(d.value));
                } else {
                    int32_t v = findEnumIndex(d.enumNames, text);
                    // Checks the index before storing it: with a range of 0 to 2 and a default of
                    // 1, an index of 3 stores 1.
                    if (static_cast<float>(v) < d.min || static_cast<float>(v) > d.max)
                        v = static_cast<int32_t>(d.defaultValue);
                    *static_cast<int32_t*>(d.value) = v;
                }
                break;
            default: break;
        }
        return;
    }
}

}  // namespace OX_View_Property
