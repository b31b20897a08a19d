#pragma once
// OX_ViewPrimitive ("ViewPrimitive"): one shaded, 3-D looking shape (a
// sphere, a flat-topped cylinder or a bevelled box) rendered into a software
// surface by casting one ray per pixel straight down onto the shape and
// shading the hit with the lights of the context (ambient, diffuse and
// specular terms, shadows cast by the context's other primitives).
//
// Coordinates: x and y are view pixels (y down), z grows towards the viewer;
// the editor plane is z = 0. A primitive takes part in a rendering while it
// is in the context's observer list; adding it there prepares it (the cached
// centre, box, bevel, colours and exponent). Contexts without a pixel buffer
// get nothing drawn.
//
// Threads: GUI thread, during drawing.
#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/files/OX_PathGeometry.h"

class OX_ViewPrimitive : public OX_ViewControl, public OX_ContextClient {
public:
    enum Shape : int32_t { kSphere = 0, kCylinder = 1, kBox = 2 };
    enum Cap : int32_t { kDome = 0, kRipples = 1, kFlat = 2 };
    struct RGB {
        float r, g, b;
    };

    OX_ViewPrimitive(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return "ViewPrimitive"; }
    const void* getPortValue(int32_t) override { return nullptr; }
    bool mouseDown(const vec2*, uint32_t) override { return false; }
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t, uint32_t) override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    OX_Rect* getBounds() override;
    void draw(OX_Context* context) override { render(context); }
    void boundsChanged() override {}
    bool performEditMenu(const vec2* point, bool begin) override;

    // The geometry: cap normal of flat-topped shapes, the shape intersections
    // (`normal` may be null; `hit` and `distance` keep the caller's values
    // where a shape writes nothing).
    virtual vec3 capNormal(vec3 a, vec3 b);
    virtual bool intersectCylinder(vec3* normal, vec3* hit, float* distance, vec3 origin, vec3 direction);
    virtual bool intersectBox(vec3* normal, vec3* hit, float* distance, vec3 origin, vec3 direction);
    virtual bool intersect(vec3* normal, vec3* hit, float* distance, vec3 origin, vec3 direction);
    virtual RGB shade(OX_Context* context, vec3 view, vec3 hit, vec3 normal);
    virtual void render(OX_Context* context);
    virtual void preparePrimitive(OX_Context* context, int32_t index);

    // OX_ContextClient: the context's primitive list took the primitive.
    void addedAsObserver(OX_Context* context) override;

    // The pixel rectangle of `context` that render may change: its surface
    // and clip, cut to the shape's footprint (x0, y0 inclusive, x1, y1 not).
    void renderArea(OX_Context* context, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

    vec3 getCentre() const { return centre; }

    // Properties; construction values equal the descriptor defaults, so a
    // script written and read back keeps every value.
    int32_t baseShape = kCylinder;
    int32_t capStyle = kFlat;
    float extent1 = 0.5f;
    float extent2 = 0.4f;
    float specular = 5.0f;
    float specDepth = 0.3f;
    float ambient = 0.1f;
    float diffuse = 0.6f;
    float reflection = 0.1f;
    float radius = 0.5f;
    float bevel = 0.0f;
    float extrusion = 10.0f;
    uint8_t parentBounds = 0;
    float anisotropyDensity = 0.01f;
    float anisotropyHeight = 2.0f;

private:
    bool intersectSphere(vec3* normal, vec3* hit, float* distance, vec3 origin, vec3 direction);

    vec3 centre{0, 0, 0};
    vec3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
    float bevelSize = 0.0f;
    float specularExponent = 4.0f;
    OX_Colour* diffuseColour = nullptr;
    OX_Colour* specularColour = nullptr;
    OX_Colour* ambientColour = nullptr;
    OX_Colour* reflectionColour = nullptr;
};
