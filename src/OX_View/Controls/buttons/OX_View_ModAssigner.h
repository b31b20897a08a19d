#pragma once
// OX_View_ModAssigner ("ModAssigner"): the plate that stands for one
// modulation source ("ModSource"). Pressed (or when a knob of a matrix slot
// of its source is pressed) it becomes the active assigner: every knob and
// slider whose parameter is a destination of its source attaches to that
// destination's depth (message 29). Dragged, it draws a beam; dropped on a
// source selector it sets the selector to its source, dropped on a
// modulatable control it routes its source there through a matrix slot
// ("MM" modules: Source, Via, Dest1/2, Depth1/2). A context click offers
// "remove modulation" for each destination of its source.
//
// Clients are plain pointers: a client removes itself when destroyed, and
// the assigner drops a client that announces its deletion (message 39);
// the assigner's destructor tells its clients it is gone.
//
// Threads: [main thread] only.
#include <cstdint>
#include <vector>

#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/Controls/containers/OX_View_OverlayPanes.h"
#include "OX_View/OX_FontControl.h"

class OX_View_ModAssigner : public OX_FontControl, public OX_View_ModAssignerLink {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxClients = 100;
    static constexpr int32_t kMsgBackgroundClick = 78;
    static constexpr int32_t kMsgTextEntryEnded = 68;

    OX_View_ModAssigner(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_ModAssigner() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    bool wantsMouseMoved() override;
    void mouseExited() override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void drawTopLayer(OX_Context* context, const OX_Rect& rect) override;
    void getBoundsCopy(OX_Rect* out) override;
    void getOverlayRect(OX_Rect* out) override { getBoundsCopy(out); }
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool begin) override;
    virtual void computeBeamRect(bool includeOwnRect);
    virtual void drawBeam(OX_Context* context, vec2 from, vec2 to);
    virtual void drawTarget(OX_Context* context, vec2 centre, bool small);

    // OX_View_ModAssignerLink.
    void addClient(OX_View_ModClient* client) override;
    void removeClient(OX_View_ModClient* client) override;
    OX_Colour* getBeamColour() override;
    OX_Colour* getBeamHighlightColour() override;
    bool showsMatrix() override { return showMatrix != 0; }

    void attachClients();
    void displayContextMenu(const vec2& point, uint32_t modifiers);
    void connectAMatrix(const OX_parameter* destination);
    const OX_parameter* findMatrixTarget();
    void resetMatrixSlot(const char* slotModuleName);
    uint32_t computeMatrixHash();
    // The source's place in the bridge's source names (0: none or unknown).
    int32_t lookUpSourceIndex();

    bool isActive() const { return active; }
    bool isHovered() const { return hover; }
    int32_t getClientCount() const { return static_cast<int32_t>(clients.size()); }
    const char* getSourceName() const { return sourceName; }
    const char* getDisplayText() const { return displayText; }
    const OX_Rect& getBeamRect() const { return beamRect; }
    OX_ViewControl* getDropTarget() const { return dropTarget; }

private:
    // A matrix slot's parameters, looked up once per activation.
    struct Slot {
        const char* module = nullptr;
        const OX_parameter* source = nullptr;
        const OX_parameter* via = nullptr;
        const OX_parameter* dest[2] = {};
        const OX_parameter* depth[2] = {};
    };
    void collectSlots();
    float valueOf(const OX_parameter* p);
    void setValue(const OX_parameter* p, float value);
    void broadcastDetach();
    void revealDestination(int32_t parameterId);

    uint8_t showMatrix = 1;
    vec2 pointer{};
    vec2 beamOrigin{};
    OX_ViewControl* dropTarget = nullptr;
    OX_Rect beamRect{};
    bool acceptsSource = false;
    bool acceptsModulation = false;
    char displayText[32] = {};
    char sourceName[32] = {};
    int32_t mouseOverAlign = 1;
    uint32_t matrixHash = 0;
    int32_t sourceIndex = -1;
    bool active = false;
    bool hover = false;
    OX_OverlayMemory overlayMemory;  // panes hidden while the beam is dragged
    std::vector<OX_View_ModClient*> clients;
    std::vector<Slot> slots;
};
