#pragma once
// Patch cords. A cord is no engine object: it is the value of the integer
// parameter bound to port 0 of an input socket (OX_View_WireIn, "Wire In"),
// the index of the chosen source among the parameter's value names. The
// source socket (OX_View_WireOut, "Wire Out") standing for a source is found
// by its control name, "Wire@" followed by the source's value name.
//
// One input socket, the wire boss, binds the patching module's two layout
// texts (ports 1 and 2): which cords are stacked on another socket's plug
// ("WireSequence", entries "<id>>"<id>:") and which colour each cord has
// ("WireColorMap", a key-value text of cord id -> colour index). It also
// keeps the registry that gives every input socket a stable three-character
// cord id.
//
// Sources: OX_View_Wires.cpp (sockets, gestures, menus, preferences),
// OX_View_WireBoss.cpp (registry and layout texts), OX_View_WireDrawing.cpp
// (path geometry, weights, the lit look), OX_View_WireCache.cpp (the worker
// that renders lit cords into cached pictures).
//
// Lifetime: sockets point at each other (source, stackedOn, boss, registry
// entries) with plain pointers; every such pointer is dropped when the
// control it names announces its deletion (message 39) and when the socket
// itself is destroyed.
//
// Threads: [main thread] only, except the cord-image worker (see
// OX_View_WireCache.h), which touches no socket state but the socket's
// cached picture under its own mutex.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "OX_View/OX_ViewCompressedImageData.h"
#include "OX_View/OX_ViewControl.h"

class OX_KeyValueList;
class OX_ValueLabelList;
class OX_View_WireIn;
class OX_View_WireOut;

// The four lighting values of the lit cord look.
struct OX_WireLighting {
    float ambientLightOffset = 0.05f;
    float roundness = 0.35f;
    float lightNShadow = 0.35f;
    float highLight = 0.18f;
};

// Cord state shared by every editor of the process.
namespace OX_Wires {
enum Weight : int32_t { kThick = 0, kSlim = 1, kLine = 2, kHair = 3, kNatural = 4 };
enum Transparency : int32_t { kSolid = 0, kSeeThru = 1, kXRay = 2, kGhosted = 3 };

constexpr int32_t kMsgCount = 93;
constexpr int32_t kMsgClaimBoss = 94;
constexpr int32_t kMsgRegister = 95;
constexpr int32_t kMsgMoveAll = 96;
constexpr int32_t kMsgRestack = 97;
constexpr int32_t kMsgLookChanged = 102;
constexpr int32_t kMsgViewDetach = 200;
constexpr int32_t kCountAll = 99;
constexpr int32_t kMaxDragPoints = 128;
constexpr int32_t kMaxCordPoints = 256;

extern int32_t wireWeight;
extern int32_t wireTransparency;
extern int32_t colourCounter;
extern bool gestureActive;
extern bool cloneGesture;
extern bool unconnectedPlugGesture;
extern OX_View_WireIn* lastMenuOwner;
extern OX_WireLighting lighting;

// The cord a drag carries, so that the sockets show where it may go: its
// output (a cord drawn from an output, a plug moved, a clone) or the input
// it is drawn out of (a cord drawn from an empty input); both null outside
// a drag. `caught` is the socket under the pointer that takes the cord: the
// cord's end snaps into it.
extern OX_View_WireOut* dragSource;
extern OX_View_WireIn* dragInput;
extern OX_ViewControl* caught;
// How a socket looks while a cord is dragged.
enum class DragLook { kNone, kTakes, kCaught, kRefuses };
DragLook dragLookOf(OX_ViewControl* socket);
// Whether `in` takes `out`: a value name of its selector names the output.
bool accepts(OX_View_WireIn* in, OX_View_WireOut* out);
// A drag starts or ends: every socket shows it.
void beginDrag(OX_ViewMan* viewMan, OX_View_WireOut* source, OX_View_WireIn* input);
void endDrag(OX_ViewMan* viewMan);
// A socket goes away: no drag state points at it any more.
void forgetSocket(OX_ViewControl* socket);
// The point a dragged cord ends at: the centre of the socket under `point`
// that takes the cord (which becomes `caught`), else the point itself. The
// readout beside a socket under the pointer names the input the cord would
// connect, or why it cannot.
vec2 trackDrag(OX_ViewMan* viewMan, const vec2& point);
// How the panel names a socket ("OSCILLATOR 1 / OUT"); its control name
// without the "Wire@" prefix when the script gives no caption.
std::string socketName(OX_ViewControl* socket);
// Why `in` refuses `out`, as the readout says it.
std::string refusal(OX_View_WireIn* in, OX_View_WireOut* out);

// The option names, each list ended by an empty name.
extern const OX_String32 kWeightNames[6];
extern const OX_String32 kTransparencyNames[5];

// The seed of the initial cord colours; set from the first socket's address
// unless a test sets it first.
void setConstructionSeed(int64_t seed);
// Back to the start values (tests).
void resetProcessState();

// The stackings a WireSequence text names, in the order they apply: each
// ">" entry pairs the entry's first id with the id after it ("A>B>C:"
// gives A on B, then A on C); text after the last separator is ignored.
// A text longer than 10,000 characters is refused (false, no pairs).
struct Stacking {
    std::string cord;
    std::string onto;
};
bool parseWireSequence(std::string_view text, std::vector<Stacking>& out);

// Width and alpha of the weight and transparency indexes.
float weightWidth(int32_t weight);
float transparencyAlpha(int32_t transparency);
// "WireC<index + 1>" of the view manager, or null.
OX_Colour* findCordColour(OX_ViewMan* viewMan, int32_t index);

// The cord path between two points before thinning: n = 0.1 * distance
// clamped to 16..64 points, a straight line for equal x, else a quadratic
// curve sagging below the lower end. Always from the upper end to the lower.
int32_t buildCordPath(vec2 start, vec2 end, vec2* out);
// buildCordPath then optimizePath; the count kept.
int32_t makeCordPath(vec2 start, vec2 end, vec2* out);
// The path's box, floor/ceil, grown by 8 on every side; the fallback when
// the path is empty.
OX_Rect paddedPathBounds(const vec2* points, int32_t count, const OX_Rect& fallback);
// The segments near `dirty` (grown by 20): [first, last] point indexes, one
// neighbour added on each side; false when none is near.
bool visibleRange(const vec2* points, int32_t count, const OX_Rect& dirty, int32_t& first, int32_t& last);
// Draws a cord in the current weight and transparency (colour may be null:
// the previous centre colour stays).
void drawCord(OX_Context* context, const OX_Rect& dirty, const vec2* points, int32_t count, OX_Colour* colour,
              int32_t weight, int32_t transparency);
// The filled look: with the shader lit pixel by pixel, else three layers.
// `alpha` is the transparency alpha.
void paintWireUsingFillPath(OX_Context* context, const vec2* points, int32_t count, const OX_Colour& colour,
                            bool useShader, float width, float alpha, const OX_WireLighting& light);
}  // namespace OX_Wires

// The per-pixel light of the lit look: the nearest path segments give the
// distance to the centre line and the surface normal; a light far below
// right gives shade and a highlight.
class WireShader;

class OX_View_WireOut : public OX_ViewControl {
public:
    static const char kTypeName[];

    OX_View_WireOut(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_WireOut() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void reassignPorts(int32_t moduleId, bool withSiblings) override;
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void drawTopLayer(OX_Context* context, const OX_Rect& rect) override;
    void getBoundsCopy(OX_Rect* out) override;
    void getOverlayRect(OX_Rect* out) override { getBoundsCopy(out); }
    bool performEditMenu(const vec2* point, bool begin) override;
    // The cord colour slot is written as the script gave it, never with the
    // colour of a cord drawn at run time.
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    virtual void setWireColour(OX_Colour* colour);
    virtual OX_Colour* getWireColour();
    virtual void updateDragPath(bool recompute);

    // The cord colour index a release hands on (a plug dragged from an input).
    void takeColourIndex(int32_t index);
    int32_t getDragPointCount() const { return dragPointCount; }
    int32_t getColourIndex() const { return colourIndex; }
    bool isMovingAll() const { return moveAllMode; }

    vec2 centre() const { return vec2{bounds.x + bounds.w / 2, bounds.y + bounds.h / 2}; }

    bool wantsMouseMoved() override;
    // Whether this socket stands for the source value name `source`: its
    // own name is "Wire@" + source, or `source` is one of the names of its
    // "Also" property ("|"-separated). One signal can be named differently
    // by two selector families (the bus's "ADSR1" is the modulation list's
    // "Env1"), and one socket serves both.
    bool standsFor(const char* source);

private:
    OX_Rect lineBox() const;
    void setCordSlot(OX_Colour* colour);

    static constexpr int32_t kAlsoBytes = 96;
    std::string scriptCordColour;
    char also[kAlsoBytes] = {};

    bool moveAllMode = false;
    bool pressed = false;
    vec2 dragStart{};
    vec2 dragEnd{};
    int32_t dragPointCount = 0;
    vec2 dragPoints[OX_Wires::kMaxDragPoints] = {};
    int32_t colourIndex = 0;
};

class OX_View_WireIn : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kRegistryIdBytes = 8;
    static constexpr int32_t kMaxColourEntries = 128;
    static constexpr int32_t kMaxSequenceChars = 10000;

    struct RegistryEntry {
        char id[kRegistryIdBytes] = {};
        OX_View_WireIn* socket = nullptr;
    };

    OX_View_WireIn(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_WireIn() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void drawTopLayer(OX_Context* context, const OX_Rect& rect) override;
    void boundsChanged() override;
    void overlayListChanged(OX_ViewControl** overlays, void** lastSwapped, bool added, bool reAdded) override;
    void getBoundsCopy(OX_Rect* out) override;
    void getOverlayRect(OX_Rect* out) override { getBoundsCopy(out); }
    void setProperty(const char* name, int32_t id, const char* value) override;
    // An inspector row changed the cords' lighting, which every cord shares:
    // each natural cord renders again with it.
    void propertyChanged(const char* name) override;
    // The cord colour slot is written as the script gave it: a cord's colour
    // belongs to the patch, not to the skin.
    void writeControl(FILE* file) override;
    void getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) override;
    bool performEditMenu(const vec2* point, bool begin) override;
    bool wantsMouseMoved() override;
    // A cord takes no press where the socket is: the socket's own gestures
    // and undo steps follow what the press changes.
    bool portTakesPressUndo(int32_t) override { return false; }
    bool portTakesPressGesture(int32_t) override { return false; }
    // A right press on the cord's body opens the socket's menu.
    bool takesOverlayPress(const vec2* point, uint32_t modifiers) override;

    // The index of the value whose name `out` stands for, or -1.
    int32_t sourceIndexOf(OX_View_WireOut* out) const;
    // What feeds this input, as the header and the readout say it.
    std::string sourceText();

    // Boss operations (OX_View_WireBoss.cpp).
    virtual void buildSourceMenu();
    virtual void writeWireSequence(OX_View_WireIn* changed);
    virtual void storeChainColour(OX_View_WireIn* socket);
    virtual void notifyBossAboutWireColourRemoval(OX_View_WireIn* socket);
    virtual OX_View_WireIn* findWireById(const char* id);
    virtual void reSequenceWires();
    // Colours and geometry.
    virtual void setWireColour(OX_Colour* colour);
    virtual void pickWireColour();
    virtual void paintCordInto(OX_Context* context);
    virtual void requestCordImage();
    virtual void updateCordPath(bool recompute);
    virtual void invalidateCord();
    virtual const vec2* getCordPath(int32_t* count);
    // The cord's path padded for its drawing, or the socket's bounds while
    // it has no path.
    OX_Rect cordBox() const { return cordPointCount > 0 ? cordPathBox : bounds; }
    virtual void setImageBusy(bool busy);
    virtual bool isImageBusy();

    // The cord id of a hash: three base-62 digits, least significant first.
    static void makeCordId(uint32_t hash, char out[4]);
    // h = h * 37 + c for every byte of the text.
    static uint32_t hashText(uint32_t hash, const char* text);

    OX_View_WireOut* getSource() const { return source; }
    OX_View_WireIn* getStackedOn() const { return stackedOn; }
    OX_View_WireIn* getBoss() const { return boss; }
    const char* getCordId() const { return cordId; }
    int32_t getColourIndex() const { return colourIndex; }
    int32_t getValueIndex() const { return valueIndex; }
    // Whether a value of the selector is a cord: every value but the one
    // named "none". A list without "none" (the VCAs' starts at "Gate") has
    // no value without a cord; one without names keeps 0 for none.
    bool isCordValue(int32_t value) const { return !hasUnpatchedValue || value != unpatchedValue; }
    // Whether the cord can come off: only an input with a value without a
    // cord ("none"). One that always takes a source keeps its cord (it can
    // be moved to another output), and says so.
    bool isRemovable() const { return hasUnpatchedValue; }
    // Why a cord of this input cannot come off.
    std::string keepsCordText();
    // The panel's name of the output behind a value of the selector
    // ("ENVELOPE 1 / OUT"); the engine's name where no output shows it.
    std::string panelSourceName(int32_t value);
    bool isRegistered() const { return registered; }
    bool isSourcePending() const { return sourcePending; }
    const std::vector<std::array<char, 32>>& getSourceNames() const { return sourceNames; }
    bool hasValueLabels() const { return valueLabels != nullptr; }
    int32_t getParamMinimum() const { return paramMinimum; }
    int32_t getParamMaximum() const { return paramMaximum; }
    const char* getSequenceText() const { return sequenceText.empty() ? nullptr : sequenceText.data(); }
    const char* getColourMapText() const { return colourMapText.empty() ? nullptr : colourMapText.data(); }
    const std::vector<RegistryEntry>& getRegistry() const { return registry; }
    // The cached picture and its mutex (the worker fills it).
    OX_ViewCompressedImageData& cordImageData() { return cordImage; }
    std::mutex& cordImageMutex() { return imageMutex; }

private:
    vec2 centre() const { return vec2{bounds.x + bounds.w / 2, bounds.y + bounds.h / 2}; }
    const OX_parameter* wireParameter();
    OX_ViewControl* hitControl(const vec2& point);
    // The control named `name` under the root, or null.
    OX_ViewControl* findNamed(const std::string& name);
    OX_View_WireOut* findSource(int32_t index);
    void setTopLayer(bool add);
    // Takes the cord off: the selector goes to "none". An input without
    // "none" keeps its cord (taking it off would connect another source):
    // false, with the reason in the readout.
    bool disconnect(bool withUndo);
    // Sets the cord's selector inside a host gesture of its own (a press
    // opens none: most presses on a socket change nothing).
    void setCordValue(float value);
    void openSocketMenu(const vec2& point);
    // An undo record of the cord's parameter, and of the boss's layout
    // texts unless the pending step holds them already.
    void pushCordUndo();
    void applyColourIndex(int32_t index);
    void setCordSlot(OX_Colour* colour);
    // The colour of a cord the patch keeps none for: its socket's place in
    // the registry decides, so that each opening of a patch looks the same
    // and neighbouring sockets differ.
    int32_t fallbackColour() const;
    // Shows the colour without storing it in the patch.
    void showColour(int32_t index);
    // Draws the cord inside the dirty rectangle (drawTopLayer leaves out the
    // panes that float over the panels).
    void drawCordIn(OX_Context* context, const OX_Rect& rect);
    void readPreferences(bool requestOnTransparency);
    void retrySource();
    void restack(OX_View_WireIn* from, OX_View_WireIn* to);
    bool naturalRegistered() const;
    // Boss parts (OX_View_WireBoss.cpp).
    void bindSequenceText(const OX_parameter* parameter);
    void bindColourMap(const OX_parameter* parameter);
    void receiveSequenceText(const char* text);
    void receiveColourMapText(const char* text);
    void buildRegistry();
    void registerWith(OX_View_WireIn* newBoss, int32_t count, RegistryEntry* entries);
    void findBoss();
    void removeOrphans();
    // Puts the connected cords into the top layer again in registry order.
    void orderCords();
    void sendColourMap();
    bool stackingClosesCycle(OX_View_WireIn* from, OX_View_WireIn* onto) const;
    void forgetControl(OX_ViewControl* control);

    std::mutex imageMutex;
    std::string scriptCordColour;
    std::vector<std::array<char, 32>> sourceNames;
    const OX_ValueLabelList* valueLabels = nullptr;
    int32_t paramMinimum = 0;
    int32_t paramMaximum = 0;
    int32_t paramDefault = 0;
    int32_t unpatchedValue = 0;  // the value named "none" (see isCordValue)
    bool hasUnpatchedValue = true;
    int32_t valueIndex = 0;
    // Whether a value came in yet (before it, valueIndex means nothing).
    bool valueReceived = false;
    // Whether source was looked up for valueIndex under the bound names.
    bool sourceLookedUp = false;
    OX_View_WireOut* source = nullptr;
    OX_View_WireIn* stackedOn = nullptr;
    OX_View_WireIn* boss = nullptr;
    vec2 cordStart{};
    vec2 cordEnd{};
    vec2 lastDrawnStart{};
    vec2 lastDrawnEnd{};
    vec2 cordPoints[OX_Wires::kMaxCordPoints] = {};
    char cordId[4] = {};
    int32_t cordPointCount = 0;
    // The padded box of cordPoints, set with them: painting asks for it
    // for every control it redraws, once per cord.
    OX_Rect cordPathBox{};
    bool sourcePending = false;
    bool plugDragging = false;
    bool plugGesture = false;
    std::vector<RegistryEntry> registry;
    std::vector<char> sequenceText;
    std::vector<char> colourMapText;
    std::unique_ptr<OX_KeyValueList> colourMap;
    bool resequencePending = false;
    bool orderPending = false;
    int32_t textCapacity = 0;
    OX_ViewCompressedImageData cordImage;
    bool imageBusy = false;
    int32_t colourIndex = 0;
    bool registered = false;
};
