#pragma once
// OX_Graphic: a named, drawable GUI object that controls refer to by name (a
// bitmap, a filmstrip of bitmaps, a vector shape or a stack). The graphics of
// an editor are a sibling chain without parent held by the view manager;
// children of a graphic are graphics (frames, layers). A graphic counts its
// users: a control that takes it calls acquire, and only used graphics are
// loaded and written to the GUI script.
//
// OX_PngGraphic: a graphic backed by an image file; the platform subclass
// decodes and keeps the bitmap. OX_MultiFrameGraphic: a filmstrip whose
// frames are its children, drawn by a value from 0 to 1.
//
// Six colour adjustments (0 exposure, 1 offset, 2 gamma, 3 hue, 4 saturation,
// 5 brightness) accumulate from a graphic's parents onto it.
//
// Threads: GUI thread, except message 128 (load the bitmap), which the view
// manager's image loader broadcasts from its own thread. A bitmap subclass
// publishes its finished bitmap in one atomic release-store there, and the
// GUI thread reads it with an acquire load (hasBitmap), so it sees either no
// bitmap or a finished one.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "OX_View/OX_GuiObject.h"

class OX_Context;

class OX_Graphic : public OX_GuiObject {
public:
    enum : int32_t { kKindPlain = 0, kKindBitmap = 1, kKindShape = 2, kKindStack = 3 };
    enum : int32_t {
        kMsgWriteScript = 40,     // '(' with the script FILE*
        kMsgEndWriteScript = 41,  // ')'
        kMsgGraphicChanged = 55,  // sent with the broadcast mask 2048
        kMsgLoadBitmap = 128,     // from the image loader, with an int* counter
    };
    static constexpr uint32_t kGraphicChangedMask = 2048;
    static constexpr int32_t kAdjustmentCount = 6;
    enum Adjustment : int32_t { kExposure = 0, kOffset = 1, kGamma = 2, kHue = 3, kSaturation = 4, kBrightness = 5 };

    // Sets the graphic bit and the default name "Shape <n>" (a process-wide
    // counter every construction takes the next number of).
    OX_Graphic(OX_ViewMan* viewMan, int32_t setupIndex);
    ~OX_Graphic() override;

    // 40 writes the graphic's script block, 41 ends it (both unless state
    // bit B is set); then the GUI-object handling.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // A child that is not a graphic is refused with a log line.
    void addChild(OX_Tree* node) override;
    // "Exposure", "Offset", "Gamma", "Hue" and "Saturation".
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;

    virtual bool hasTransparency() { return transparent; }
    // Counts a user; the first use acquires every child.
    virtual void acquire();
    virtual void setPathIndex(int32_t index) { pathIndex = index; }
    virtual int32_t getPathIndex() { return pathIndex; }
    // Depth first: this graphic, its subtree, then the following siblings;
    // the name and the setup index must both match.
    virtual OX_Graphic* findGraphic(const char* name, int32_t setupIndex);
    virtual const char* getTypeName() { return "no type"; }
    virtual int32_t getGraphicKind() { return kind; }
    virtual float getWidth() { return width; }
    virtual float getHeight() { return height; }
    virtual void setWidth(float value) { width = value; }
    virtual void setHeight(float value) { height = value; }
    virtual bool isScalable() { return scalable; }
    virtual void setScalable(bool value) { scalable = value; }
    // Both reach the first child (with its siblings) and, with
    // `withSiblings`, the following siblings; the OR of what they did.
    virtual bool purgeCached(bool withSiblings);
    virtual bool releaseCached(bool withSiblings);
    // Forwarded to the next sibling.
    virtual void setLevel(float level);
    // Draws into `rect`; the two integers are not used by these graphics.
    virtual void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float position, float rotation,
                      float alpha) = 0;
    // draw with 0, 0, the position, rotation 0 and alpha 1.
    virtual void drawScaled(OX_Context* context, OX_Rect rect, float position);
    // Draws only what lies between positions `from` and `to` of a graphic
    // that grows with its position (a value arc): a bipolar knob's arc from
    // its zero. False when the graphic cannot (then nothing is drawn).
    virtual bool drawSpan(OX_Context* context, OX_Rect rect, float from, float to) {
        (void)context, (void)rect, (void)from, (void)to;
        return false;
    }
    // The GRAPHIC line and its GR_PROPERTY lines.
    virtual void writeGraphic(FILE* file);
    virtual void endWriteGraphic(FILE* file);
    // Applies one GR_PROPERTY line ("width", "height", "scalable" and the
    // property descriptors).
    virtual void setProperty(const char* name, int32_t id, const char* value);

    int32_t getSetupIndex() const { return setupIndex; }
    int32_t getUseCount() const { return useCount.load(std::memory_order_relaxed); }
    float getAdjustment(int32_t index) const;
    void setAdjustment(int32_t index, float value);
    // The own adjustment plus the parent graphics' effective ones; 0 for an
    // index outside 0..5.
    float getEffectiveAdjustment(int32_t index);
    // Logs every non-zero effective adjustment of this graphic ("%s
    // Adjustment %d = %f"); when none is non-zero, asks the parent the same.
    // True when a non-zero one was found.
    bool logAdjustments();
    OX_Graphic* getParentGraphic();

    static int32_t getGraphicCounter();

protected:
    // Tells every user of the graphic to redraw (message 55, mask 2048).
    void announceChange();

    bool transparent = false;
    int32_t pathIndex = 0;
    int32_t kind = kKindPlain;
    float height = 256.0f;
    float width = 256.0f;
    bool scalable = true;
    int32_t setupIndex = 0;
    // Counted on the main thread as editors take the graphic; read by the
    // bitmap loader's thread, which loads only graphics in use (a count read
    // a little late only moves a load to the next pass).
    std::atomic<int32_t> useCount{0};
    float adjustments[kAdjustmentCount] = {};
};

class OX_PngGraphic : public OX_Graphic {
public:
    static constexpr int32_t kFileNameBytes = 256;
    // At most this many bitmaps load per image-loader broadcast.
    static constexpr int32_t kLoadsPerBroadcast = 10;

    // Names the graphic after the file: without its last four characters
    // (the extension) when it has at least five, "png <n>" when it has more
    // than 30.
    OX_PngGraphic(OX_ViewMan* viewMan, const char* fileName, int32_t setupIndex);

    // 40 with no user is dropped entirely; 128 loads a used graphic's missing
    // bitmap (at most ten per broadcast; a bitmap that failed once is not
    // tried again).
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return "png"; }
    // Bitmap graphics come from the image folders, not from the script.
    void writeGraphic(FILE* file) override;

    virtual int32_t getFrameIndex() { return frameIndex; }
    virtual const char* getFileName() { return fileName; }
    // This graphic or a following sibling (no children) of that file name.
    virtual OX_PngGraphic* findByFileName(const char* name);
    // [any thread] Whether the bitmap exists (an acquire load in the subclass).
    virtual bool hasBitmap() = 0;
    virtual bool reloadBitmap() = 0;
    // Loads the bitmap when there is none; false when it cannot be loaded.
    virtual bool ensureLoaded() = 0;
    // The colour pass over freshly decoded premultiplied R,G,B,A pixels:
    // finds out whether any pixel is translucent, then applies the effective
    // adjustments and the display gamma (1.0 is neutral).
    virtual void applyAdjustments(uint8_t* pixels, int32_t pixelCount, float gamma);

    bool hasLoadFailed() const { return loadFailed.load(std::memory_order_acquire); }

protected:
    void setFileName(const char* name);

    int32_t frameIndex = 1;
    float pixelHeight = 1.0f;
    char fileName[kFileNameBytes] = {};
    std::atomic<bool> loadFailed{false};
};

class OX_MultiFrameGraphic : public OX_Graphic {
public:
    OX_MultiFrameGraphic(OX_ViewMan* viewMan, int32_t setupIndex);
    ~OX_MultiFrameGraphic() override;

    // 40 with no user is dropped entirely.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Frames are kept sorted by name.
    void addChild(OX_Tree* node) override;
    // Reads "_rot<degrees>" (the rotation of a cross-fading filmstrip) and
    // "_LED" (level display) from the name.
    void setName(const char* text) override;
    using OX_GuiObject::setName;
    void acquire() override;
    const char* getTypeName() override { return "multi"; }
    float getWidth() override;
    float getHeight() override;
    void setLevel(float level) override;
    void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float value, float rotation,
              float alpha) override;

    virtual void insertFrameSorted(OX_Graphic* frame);
    virtual int32_t getFrameCount() { return frameCount; }
    virtual OX_Graphic* findFrame(const char* name);
    virtual int32_t indexOfFrame(const char* name);
    // The name of frame min(index, last) (the first for a negative index)
    // into `out` (32 bytes); empty without frames.
    virtual void getFrameName(int32_t index, char* out);
    virtual OX_Graphic* getFrame(int32_t index);

    float getRotation() const { return rotation; }
    bool isLed() const { return led; }

private:
    // Frame k along the sibling links; a negative k is the first; null past
    // the last.
    OX_Graphic* frameAt(int32_t k);
    OX_PngGraphic* firstLoadedBitmap();

    int32_t frameCount = 0;
    float rotation = 0;
    float level = 0;
    bool led = false;
};
