#pragma once
// OX_View_RangeSlider ("RangeSlider"): edits a range, a lower and an upper
// value, with two triangular handles on one track. Either handle (or, with
// "Drag Middle", the bar between them) drags; with "Slidable" a press
// outside the handles pages the range by its own width over seven timer
// ticks; a double click on the bar toggles the full extent; the wheel shifts
// the range. The range can also be bound as a zoom and a scroll parameter,
// and "Fixed Max" / "Fixed Bar" meters pin the upper end or the width.
//
// Up to eight other controls take part as clients (iRangeSliderClient): an
// attaching client sets the limits, every client hears each new range, and
// a client may set the range itself.
//
// Lifetime: client and slider refer to each other by plain pointers; each
// side detaches from the other when destroyed, and the slider also drops a
// client control that announces its deletion.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_RangeSlider;

class iRangeSliderClient {
public:
    virtual ~iRangeSliderClient();
    // The lowest value of the client's range (the slider's limits start at 0).
    virtual float getRangeMinimum() = 0;
    virtual float getRangeMaximum() = 0;
    virtual float getMinimumSpan() = 0;
    // The slider reports a new range.
    virtual void rangeChanged(float lower, float upper) = 0;

    // Asks the attached slider for this range; nothing when detached.
    void setRange(float lower, float upper);
    // The client's side of attaching and detaching (called by the slider).
    void setSlider(OX_View_RangeSlider* slider, bool attach);
    OX_View_RangeSlider* getRangeSlider() const { return rangeSlider; }

protected:
    OX_View_RangeSlider* rangeSlider = nullptr;
};

class OX_View_RangeSlider : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxClients = 8;
    enum DragMode : int32_t { kDragBoth = 0, kDragLower = 1, kDragUpper = 2, kDragNothing = 3 };

    OX_View_RangeSlider(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_RangeSlider() override;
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
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;

    // Sets the range. `source` is the asking client (whose limits apply and
    // who is not told), or null for the slider itself.
    void SetMinMax(iRangeSliderClient* source, float minimum, float maximum);
    // Attaches (first free slot; a ninth is refused) or detaches a client.
    void connectClient(iRangeSliderClient* client, bool attach);
    void startAutoSlide(float distance);
    void stepAutoSlide();
    void sendZoomAndScroll();
    OX_Rect getUpperHandleRect();
    OX_Rect getLowerHandleRect();
    OX_Rect getRangeBarRect();

    float getLower() const { return valueMin; }
    float getUpper() const { return valueMax; }
    iRangeSliderClient* getClient(int32_t slot) const;
    bool isAutoSliding() const { return autoSliding; }
    int32_t getDragMode() const { return dragMode; }
    // The limits (lower minimum, lower maximum, upper minimum, upper maximum).
    void getLimits(float out[4]) const;

private:
    // Live values: the bound parameters' current values, else the fields.
    float liveLower();
    float liveUpper();
    float fullExtent() const { return upperMaximum - lowerMinimum; }
    // The track position of a value (the minimum end stands for lowerMinimum).
    float position(float v) const;
    float trackLength() const;
    bool isClient(iRangeSliderClient* client) const;
    void tellClients(iRangeSliderClient* except);
    void setPort(int32_t port, float v);

    uint8_t fineDrag = 0;
    uint8_t vertical = 1;
    uint8_t flipTriangles = 0;
    uint8_t dragMiddle = 0;
    uint8_t slidable = 0;
    float triangleHeight = 6.0f;
    float glueDistance = 12.0f;
    float dragStartMin = 0.0f;
    float dragStartMax = 0.0f;
    float lowerMinimum = 0.0f;
    float lowerMaximum = 100.0f;
    float upperMinimum = 0.0f;
    float upperMaximum = 100.0f;
    float minimumSpan = 0.0f;
    int32_t dragMode = kDragBoth;
    vec2 mouseDownPoint{};
    bool dragging = false;
    float valueMin = 0.0f;
    float valueMax = 100.0f;
    float zoomOctaves = 1.0f;
    float scrollFraction = 0.0f;
    bool sendingZoomScroll = false;
    float rightHandleFixed = -1.0f;
    float fixedBar = -1.0f;
    iRangeSliderClient* clients[kMaxClients] = {};
    float autoSlideDistance = 0.0f;
    float autoSlideTarget = 0.0f;
    float autoSlideSpan = 0.0f;
    bool autoSliding = false;
    bool fullRangeShown = false;
    float savedMin = 0.0f;
    float savedMax = 0.0f;
};
