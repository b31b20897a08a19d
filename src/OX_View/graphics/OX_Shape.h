#pragma once
// OX_Shape: the base of the vector shapes the software renderer draws from a
// few numbers and colours (and of the SVG graphic). A shape is a graphic, so
// whatever shows graphics shows shapes, and the GUI script stores it as a
// GRAPHIC line with GR_PROPERTY lines. It has 96 colour slots (colours of the
// view manager's list, not owned), numeric parameters behind one interface
// (by index and name, stepwise editing with feedback in the status display)
// and an optional outline polygon. The factory turns a script type name back
// into a shape; it is defined in the skin library, beside the shape classes
// it builds.
//
// Drawing contract: `draw` (context, bounds, colour0, colour1, value, extra,
// alpha) fills `bounds`; colour0 and colour1 replace slots 0 and 1 for the
// call; alpha 0 draws nothing; between 0 and 1 the colours used are copied
// with their alpha scaled, and the context's colour is reset afterwards.
//
// Threads: GUI thread only (the parameter cache is process-wide and
// unsynchronised).
#include <cstdint>

#include "OX_View/graphics/OX_Graphic.h"

class OX_Colour;

class OX_Shape : public OX_Graphic {
public:
    static constexpr int32_t kColourSlots = 96;
    // The shape type bit of the GUI-object flag word.
    static constexpr uint32_t kShapeFlag = 0x40000;
    enum : int32_t { kMsgColourChanged = 57 };

    OX_Shape(OX_ViewMan* viewMan, int32_t scriptIndex);
    ~OX_Shape() override;

    // Message 57 (a colour changed) for a used slot's colour makes every user
    // of the shape redraw (message 55).
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The graphic's lines, then "colour" lines for the used slots that hold
    // a colour.
    void writeGraphic(FILE* file) override;
    // The graphic's properties, then "colour" (the id is the slot).
    void setProperty(const char* name, int32_t id, const char* value) override;
    void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float position, float rotation,
              float alpha) override;

    // Number of colour slots in use.
    virtual int32_t colourCount() = 0;
    virtual OX_Colour* getColour(int32_t index);
    // The shape brings a colour of its own for the slot (an empty slot then
    // still draws).
    virtual bool hasOwnColour(int32_t index);
    // The slot's display name ("Colour <n>").
    virtual void colourName(int32_t index, char* buffer, int32_t size);
    virtual int32_t parameterCount();
    // "none" for an index that is not a parameter.
    virtual const char* parameterName(int32_t index);
    // Changes a parameter by `delta` steps and shows the result in the
    // status display.
    virtual void editParameter(int32_t index, float delta);
    // The first parameter of that exact name, or -1.
    virtual int32_t findParameter(const char* name);
    // Writes the outline polygon and returns its point count; 0 when the
    // shape has none.
    virtual int32_t getOutline(vec2* points, const OX_Rect& bounds, int32_t maxPoints, float value, float extra);

    // Draws the shape with colour overrides: `draw` with colours 0 and 1.
    virtual void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1,
                           float value, float extra, float alpha) = 0;

    void setColour(int32_t index, OX_Colour* colour);

    // The process-wide descriptor cache the base parameter operations use,
    // refilled from `shape` when it holds another shape; `count` receives
    // the number of records. Editors that show a shape's parameters read it.
    static const OX_PropertyDescriptor* cachedDescriptors(OX_Shape* shape, int32_t* count);

    // A shape made from a script type name, or null for a name no shape has.
    static OX_Shape* createFromType(const char* typeName, OX_ViewMan* viewMan, int32_t scriptIndex);

    // A parameter value as a script line gives it: 0 when the text does not
    // start with a number or the number is not finite.
    static float scriptFloat(const char* value);
    // Fills a float descriptor.
    static void describeFloat(OX_PropertyDescriptor& d, const char* name, float* value, float min, float max,
                              float defaultValue, float step);
    // Lines logged while drawing (bounds, outline points) go to the log only
    // when drawing logs are switched on: they come with every repaint.
    static void setDrawLogging(bool on);
    static bool isDrawLogging();
    static void drawLog(const char* format, ...);
    static void drawLogRect(const char* label, const OX_Rect& rect);

    // The colours one drawing uses under the transparency rule: below alpha
    // 1 each is a copy with its alpha scaled, deleted (and the context's
    // colour reset) when this ends.
    class Paints {
    public:
        Paints(OX_Context* context, float alpha);
        ~Paints();
        Paints(const Paints&) = delete;
        Paints& operator=(const Paints&) = delete;
        // False at alpha 0: nothing is to be drawn.
        bool visible() const { return alpha != 0.0f; }
        // The colour to draw with (null stays null).
        OX_Colour* use(OX_Colour* colour);

    private:
        OX_Context* context;
        float alpha;
        OX_Colour* copies[8] = {};
        int32_t copyCount = 0;
    };

protected:
    // What the shapes with their own parameter operations show after an
    // edit: status record 1 (this shape as source, label "RRParam") gets
    // "<name>: <value>" (nothing for a null name), goes to the status display,
    // and the shape's users redraw.
    void reportOwnParameter(const char* parameter, float value);

    OX_Colour* colours[kColourSlots] = {};
};
