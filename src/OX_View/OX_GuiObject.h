#pragma once
// The base of every named object of an editor (controls, colours, graphics,
// fonts, undo records): a tree node with a 32-character name, its view
// manager, an instance id and two state bits; and the editable-property
// record through which GUI objects expose their settings to the GUI script
// and the skin editor.
//
// Threads: GUI objects live on their editor's GUI thread.
#include <cstdint>
#include <cstdio>
#include <string>

#include "OrvexFrame/files/OX_Geometry.h"
#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/object/OX_SharedTables.h"

class OX_ViewMan;

using OX_GuiName = OX_String32;

// One editable property of a GUI object.
struct OX_PropertyDescriptor {
    enum Type : int32_t { kFloat = 0, kInteger = 1, kString = 2, kBoolean = 3 };

    int32_t type;
    char name[36];                  // as written in scripts
    const OX_String32* enumNames;   // type 1 only: value names, ended by an empty entry
    void* value;                    // float, int32_t, char buffer or one byte 0/1
    float min;
    float max;                      // for type 2 the capacity of the buffer
    float defaultValue;             // equal values are not written; type 3: 1.0 means true
    float step;                     // below 0.01 values are written with five decimals
};

// What an object offers of its properties.
class iView_PropertyInterface {
public:
    // Callers provide room for this many records.
    static constexpr int32_t kMaxDescriptors = 100;

    // Writes the records into `out`; returns how many.
    virtual int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) = 0;

protected:
    ~iView_PropertyInterface() = default;
};

class OX_GuiObject : public OX_Tree, public iView_PropertyInterface {
public:
    // Bits of the flag word (the OX_Object mask).
    enum : uint32_t {
        kInitialFlags = 0x100400,
        kStateBitA = 0x100000,  // set at construction
        kStateBitB = 0x200000,  // set: the object is left out of GUI script output
        kColourFlag = 0x2000,   // the object is a named colour
        kGraphicFlag = 0x1000,  // the object is a graphic
    };

    enum : int32_t { kMsgMarker = 12 };

    // Takes the next instance id of `viewMan` (0 without one); empty name.
    explicit OX_GuiObject(OX_ViewMan* viewMan);
    OX_GuiObject(const OX_GuiObject&) = delete;
    OX_GuiObject& operator=(const OX_GuiObject&) = delete;
    ~OX_GuiObject() override;

    // Message 12 writes a marker line to the log; everything then goes to
    // the OX_Object handling.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getName() override;

    // Copy at most 31 characters; an empty text gives an empty name.
    virtual void setName(const char* text);
    virtual void setName(const std::string& text);
    virtual bool isStateBitBClearForward();
    // Writes both bits here, then in the first child's whole subtree, then
    // (only with `withSiblings`) in the following siblings and their subtrees.
    virtual void setStateBits(bool a, bool b, bool withSiblings);
    virtual bool getStateBitA();
    virtual bool isStateBitBClear();
    virtual uint32_t getFlags();
    // An inter-component message addressed to GUI objects; ignored here.
    virtual void receiveCom(const char* subject, const char* message);
    // Logs name and address of this object, its subtree and its followers.
    virtual void dumpTree();
    virtual OX_ViewMan* getViewMan();
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;

    // "<base> <instance id>", cut to 31 characters.
    void makeDefaultName(const char* base);
    int32_t getInstanceId() const { return instanceId; }

    // Pre-order search of `first`, its subtree and its following siblings by
    // the whole 32-byte name; null when nothing matches.
    static OX_GuiObject* findSiblingByName(OX_GuiObject* first, const char* name);

protected:
    OX_GuiName name;
    OX_ViewMan* viewMan;
    int32_t instanceId;
};

// The generic PROPERTY lines of GUI objects.
namespace OX_View_Property {

// Writes one line per property whose value is not its default:
// "\n<keyword> <kind>='<objectName>' name='<property>' id='<id>' value='<v>'".
void writeProperties(FILE* file, iView_PropertyInterface* object, const char* keyword, const char* kind,
                     const char* objectName, int32_t id);

// Sets the property of that name from its script text; unknown names and
// types change nothing. A string is cut to its buffer (max - 1 characters).
void Property_string(iView_PropertyInterface* object, const char* propertyName, const char* text);

}  // namespace OX_View_Property
