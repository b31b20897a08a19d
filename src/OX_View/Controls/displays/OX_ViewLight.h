#pragma once
// OX_ViewLight ("ViewLight"): a light source of the small lighting model of
// the shaded primitives (OX_ViewPrimitive). It draws nothing itself. A
// drawing context keeps its lights in the overlay list; adding one there
// prepares it (colour and softness scale). Primitives ask every light of
// their context whether it reaches a point; the light answers by casting a
// shadow ray against the context's other primitives (the observer list):
// hard shadows with size 1, a penumbra otherwise.
//
// Threads: GUI thread, during drawing.
#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/files/OX_PathGeometry.h"

class OX_ViewPrimitive;

class OX_ViewLight : public OX_ViewControl, public OX_ContextClient {
public:
    OX_ViewLight(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return "ViewLight"; }
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    // A light covers its parent's whole area.
    OX_Rect* getBounds() override;
    bool performEditMenu(const vec2* point, bool begin) override;

    // Whether the light reaches P; then `direction` is the unit vector from
    // the light to P and `intensity` the strength there (colour excluded).
    // `lit` asks and is never its own occluder.
    virtual bool illuminate(OX_Context* context, OX_ViewPrimitive* lit, vec3* direction, float* intensity, vec3 p);
    // The hard-shadow variant (size 1).
    virtual bool illuminatePoint(OX_Context* context, OX_ViewPrimitive* lit, vec3* direction, float* intensity,
                                 vec3 p);
    virtual float getSoftnessScale() { return softnessScale; }
    virtual float getSpecularity() { return specularity; }
    virtual OX_Colour* getLightColour() { return lightColour; }
    // Resolves the colour ("Light", else the view manager's "white") and the
    // softness scale 2^-softness.
    virtual void prepareLight(OX_Context* context, int32_t index);

    // The light's place: its bounds' centre offset by x|x|, y|y|, height z|z|.
    vec3 computePosition();
    vec3 getPosition() const { return position; }

    // OX_ContextClient: the context's light list took the light.
    void addedAsOverlay(OX_Context* context) override;

    float x = 0.0f, y = 0.0f, z = 0.0f;
    float fallOff = 1.0f;
    float brightness = 1.0f;
    float specularity = 1.0f;
    float softness = 1.0f;
    float size = 1.0f;

private:
    vec3 position{0, 0, 0};
    float softnessScale = 0.5f;
    OX_Colour* lightColour = nullptr;
};
