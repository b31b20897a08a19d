// The lines of one control in a GUI script: writing CONTROL, PROPERTY,
// PARAMETER and LISTENER lines, and applying PROPERTY and PARAMETER lines.
#include <cmath>
#include <cstring>
#include <string>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/std/OX_Scan.h"

// Walks this control and its following siblings in a loop and recurses for the children. A
// control's own CONTROL line is written before those of its children, so the name in a parent
// field has already appeared in the script.
void OX_ViewControl::writeControlChecked(FILE* file) {
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        // Skipping here also leaves out the control's whole subtree, because the descent below is
        // not reached.
        if (!c->isStateBitBClear()) continue;
        c->writeControl(file);
        if (OX_ViewControl* child = c->getFirstChildControl()) child->writeControlChecked(file);
    }
}

// Same walk and same skip test as writeControlChecked, kept as a separate pass: prototype and
// LISTENER lines name other controls, so they can follow after all the CONTROL lines.
void OX_ViewControl::writePropertiesChecked(FILE* file) {
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        if (!c->isStateBitBClear()) continue;
        c->outputProperties(file);
        if (OX_ViewControl* child = c->getFirstChildControl()) child->writePropertiesChecked(file);
    }
}

// Writes the CONTROL line with its colour, graphic and parameter lines. A control without a type
// name leaves just a note on stdout, and the dispose warning does not stop the writing.
void OX_ViewControl::writeControl(FILE* file) {
    const char* type = getTypeName();
    if (editFlags & kEditDispose) std::printf("%s OUTPUTTING DESPITE DISPOSEFLAG!!!!\n", name);
    if (!type) {
        std::printf("\n# unspecified control %s", name);
        return;
    }
    if (!file) return;
    std::fprintf(file, "\n\nCONTROL type='%s' name='%s'", type, name);
    // Despite their names, toAbsoluteX and toAbsoluteY give the offset from the parent, so x and y
    // are parent-relative here while the bounds in memory are absolute.
    std::fprintf(file, " bounds='%.2f %.2f %.2f %.2f'", static_cast<double>(toAbsoluteX()),
                 static_cast<double>(toAbsoluteY()), static_cast<double>(bounds.w), static_cast<double>(bounds.h));
    if (OX_ViewControl* p = getParentControl()) std::fprintf(file, " parent='%s'", p->getName());
    // Cast to unsigned and written in hex without a 0x prefix: a mask of -1 becomes ffffffff.
    std::fprintf(file, " layerMask='%x'", static_cast<uint32_t>(layerMask));
    // The id is the slot index. Empty slots are written as 'none' so that setProperty clears them
    // on reading instead of leaving what the slot held.
    for (int32_t i = 0; i < numColours; ++i) {
        if (colours[i])
            std::fprintf(file, "\nPROPERTY control='%s' name='colours' id='%d' value='%s'", name, i, colours[i]->getName());
        else
            std::fprintf(file, "\nPROPERTY control='%s' name='colours' id='%d' value='none'", name, i);
    }
    for (int32_t i = 0; i < numGraphics; ++i) {
        if (graphics[i])
            std::fprintf(file, "\nPROPERTY control='%s' name='graphics' id='%d' value='%s'", name, i,
                         graphics[i]->getName());
        else
            std::fprintf(file, "\nPROPERTY control='%s' name='graphics' id='%d' value='none'", name, i);
    }
    OX_View_Interface* vi = viewInterface();
    // Without an interface the loop does not run, and no PARAMETER lines are written.
    for (int32_t i = 0; vi && i < numPorts; ++i) {
        const OX_ControlPort& port = ports[i];
        if (!port.parameter) continue;
        // The port's base is taken off before the lookup: ParamID 130 with idBase 100 asks for
        // parameter 30. If the lookup finds nothing, the port gets no line.
        const ParamInfo* info = vi->getParamInfo(port.parameter->ParamID - port.idBase, false);
        if (!info) continue;
        const OX_ModuleTableEntry* module = vi->getModuleInfo(info->moduleId);
        // Module and parameter go out by short name, not by number; connectParameter looks them up
        // again from two such names.
        std::fprintf(file, "\nPARAMETER control='%s' port='%s' module='%s' parameter='%s'", name,
                     port.type ? port.type->name : "", module ? module->shortId : "", info->shortName);
        if (port.valueToString) {
            if (std::strcmp(port.valueToString->getNameText(), "generic") == 0) OX_STD::print("Whut");
            std::fprintf(file, " valuestring='%s'", port.valueToString->getNameText());
        }
    }
}

// Writes what writeControl leaves out: prototype, caption, listeners, then the values described by
// getPropertyDescriptors.
void OX_ViewControl::outputProperties(FILE* file) {
    if (!file) return;
    if (prototype)
        std::fprintf(file, "\nPROPERTY control='%s' name='prototype' id='0' value='%s'", name, prototype->getName());
    if (!caption.empty())
        std::fprintf(file, "\nPROPERTY control='%s' name='caption' id='0' value='%s'", name, caption.c_str());
    for (int32_t i = 0; i < numListeners; ++i) {
        // listeners and listenerDecls run in parallel: index i gives the provider in one and the
        // name of the listening port in the other.
        const OX_ControlPort* provider = listeners[i];
        if (!provider || !provider->owner) continue;
        std::fprintf(file, "\nLISTENER control='%s' port='%s' listento='%s' extport='%s'", name, listenerDecls[i].name,
                     provider->owner->getName(), provider->type ? provider->type->name : "");
    }
    OX_PropertyDescriptor records[kMaxDescriptors];
    int32_t count = getPropertyDescriptors(records);
    // Keeps the loop inside the array if the reported count is larger than its size.
    if (count > kMaxDescriptors) count = kMaxDescriptors;
    for (int32_t i = 0; i < count; ++i) {
        const OX_PropertyDescriptor& d = records[i];
        switch (d.type) {
            case OX_PropertyDescriptor::kFloat: {
                const float v = *static_cast<const float*>(d.value);
                // A value equal to its default gets no line, so whoever reads the script must
                // start from a control that holds its defaults.
                if (v == d.defaultValue) break;
                // The step picks the precision: 0.12345 is written as 0.12 with a step of 0.01,
                // and as 0.12345 with a step of 0.001.
                std::fprintf(file,
                             d.step >= 0.01f ? "\nPROPERTY control='%s' name='%s' id='0' value='%.2f'"
                                             : "\nPROPERTY control='%s' name='%s' id='0' value='%.5f'",
                             name, d.name, static_cast<double>(v));
                break;
            }
            case OX_PropertyDescriptor::kInteger: {
                const int32_t v = *static_cast<const int32_t*>(d.value);
                if (v == static_cast<int32_t>(d.defaultValue)) break;
                if (d.enumNames) {
                    // The name table has no stored length; an empty string ends it.
                    int32_t size = 0;
                    while (d.enumNames[size][0] != '\0') ++size;
                    // With two names, value 1 is written as the second name, while value 5 falls
                    // through to the plain number below.
                    if (v >= 0 && v < size) {
                        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%s'", name, d.name,
                                     d.enumNames[v]);
                        break;
                    }
                }
                std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%d'", name, d.name, v);
                break;
            }
            // Strings are not compared with a default, so they are written even when empty.
            case OX_PropertyDescriptor::kString:
                std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%s'", name, d.name,
                             static_cast<const char*>(d.value));
                break;
            case OX_PropertyDescriptor::kBoolean: {
                const bool v = *static_cast<const uint8_t*>(d.value) != 0;
                // The default counts as true just when it is exactly 1.0, whereas a stored byte is
                // true for any nonzero value.
                if (v == (d.defaultValue == 1.0f)) break;
                std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%s'", name, d.name,
                             v ? "YES" : "NO");
                break;
            }
            default: break;
        }
    }
}

// Tries the fixed names first, then the descriptors, then prototype. Colours, graphics, caption,
// integers, booleans and a prototype that was found return at once; the other names end in
// propertyChanged.
void OX_ViewControl::setProperty(const char* propertyName, int32_t id, const char* value) {
    if (!propertyName || !value) return;
    if (std::strcmp(propertyName, "colours") == 0) {
        if (id < 0 || id >= numColours) {
            OX_STD::print("Error! colour slot %d of %s does not exist; the line is ignored", id, name);
            return;
        }
        // An unknown name empties the slot rather than keeping the old colour. The message below
        // is held back when 'none' was asked for or there is no manager to search.
        colours[id] = std::strcmp(value, "none") == 0 || !viewMan ? nullptr : viewMan->findColour(value);
        if (!colours[id] && viewMan && std::strcmp(value, "none") != 0)
            OX_STD::print("ERROR: colour '%s' of control '%s' not found", value, name);
        return;
    }
    if (std::strcmp(propertyName, "graphics") == 0) {
        if (id < 0 || id >= numGraphics) {
            OX_STD::print("Error! graphic slot %d of %s does not exist; the line is ignored", id, name);
            return;
        }
        OX_Graphic* graphic = std::strcmp(value, "none") == 0 || !viewMan ? nullptr : viewMan->findGraphic(value);
        if (!graphic && viewMan && std::strcmp(value, "none") != 0)
            OX_STD::print("ERROR: graphic '%s' of control '%s' not found", value, name);
        graphics[id] = graphic;
        if (graphic) graphic->acquire();
        return;
    }
    if (std::strcmp(propertyName, "caption") == 0) {
        caption = value;
        return;
    }
    OX_PropertyDescriptor records[kMaxDescriptors];
    int32_t count = getPropertyDescriptors(records);
    if (count > kMaxDescriptors) count = kMaxDescriptors;
    for (int32_t i = 0; i < count; ++i) {
        const OX_PropertyDescriptor& d = records[i];
        if (std::strcmp(d.name, propertyName) != 0) continue;
        switch (d.type) {
            // The continue acts on the for loop, not the switch: later descriptors of the same
            // name are set too, and propertyChanged still runs at the end.
            case OX_PropertyDescriptor::kFloat: OX_STD::SScanf(value, "%f", static_cast<float*>(d.value)); continue;
            case OX_PropertyDescriptor::kInteger: {
                if (d.enumNames) {
                    int32_t v = findEnumIndex(d.enumNames, value);
                    // With min 0 and max 3, an index of -1 or 7 is replaced by the default.
                    if (static_cast<float>(v) < d.min || static_cast<float>(v) > d.max)
                        v = static_cast<int32_t>(d.defaultValue);
                    *static_cast<int32_t*>(d.value) = v;
                } else {
                    OX_STD::SScanf(value, "%d", static_cast<int32_t*>(d.value));
                }
                return;
            }
            // d.max holds the buffer size here. The range test comes before the cast so that the
            // float fits an int32_t; a size outside it gives capacity 0 and leaves the buffer
            // untouched.
            case OX_PropertyDescriptor::kString: {
                // Never past the buffer its owner declared.
                const int32_t capacity = d.max >= 1.0f && d.max < 2147483520.0f ? static_cast<int32_t>(d.max) : 0;
                if (capacity > 0) {
                    // One byte is kept for the terminator: with capacity 32 at most 31 characters
                    // are copied.
                    const size_t n = strnlen(value, static_cast<size_t>(capacity - 1));
                    std::memcpy(d.value, value, n);
                    static_cast<char*>(d.value)[n] = '\0';
                }
                continue;
            }
            // The match is exact, so 'yes' or '1' stores 0.
            case OX_PropertyDescriptor::kBoolean:
                *static_cast<uint8_t*>(d.value) = std::strcmp(value, "YES") == 0 ? 1 : 0;
                return;
            default: continue;
        }
    }
    if (isInEditMode() && std::strcmp(propertyName, "prototype") == 0) {
        const size_t length = std::strlen(value);
        if (length >= 3) {
            OX_GuiObject* root = viewMan ? static_cast<OX_GuiObject*>(viewMan->getRootControl()) : nullptr;
            if (OX_GuiObject* found = OX_GuiObject::findSiblingByName(root, value)) {
                // The flag test is what permits the downcast, and a control cannot become its own
                // prototype. If the test fails, the old prototype stays and propertyChanged is
                // called.
                if ((found->getFlags() & kControlMask) && found != this) {
                    prototype = static_cast<OX_ViewControl*>(found);
                    return;
                }
            }
        } else {
            OX_STD::print("ERROR: Control '%s' Property '%s' has of size %d", name, propertyName,
                          static_cast<int32_t>(length));
        }
    }
    propertyChanged(propertyName);
}

// Binds a port to a parameter, both given by name. Both lookups come before the first change, so a
// wrong name leaves the port's present binding and converter as they were.
void OX_ViewControl::connectParameter(const char* portName, const char* module, const char* parameter,
                                      const char* valueString) {
    OX_ControlPort* port = findPortByName(portName);
    if (!port) {
        OX_STD::print("OX_ViewControl::connectParameter wrong port!\n");
        return;
    }
    OX_View_Interface* vi = viewInterface();
    const ParamInfo* target = vi ? vi->findParameter(module, parameter) : nullptr;
    if (!target) {
        OX_STD::print("OX_ViewControl::connectParameter no target -> '%s' '%s'!!!\n", module ? module : "",
                      parameter ? parameter : "");
        return;
    }
    // Cleared first, so that a converter chosen for the previous parameter does not carry over to
    // the new one.
    port->valueToString = nullptr;
    // The GUI size step reads as the size it stands for wherever it is shown.
    if (!valueString && module && parameter && std::strcmp(module, "PCore") == 0 &&
        std::strcmp(parameter, "GScale") == 0)
        valueString = "uiscale";
    if (valueString && viewMan) port->valueToString = viewMan->findValueToString(valueString);
    // The pointer difference turns the port back into its index: a port at ports + 2 gives 2. The
    // converter is already in place when the binding is made.
    connectParameterPort(static_cast<int32_t>(port - ports), target);
}
