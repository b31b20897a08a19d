#pragma once
// OX_View_Multipoint ("MultiPoint"): shows and edits a set of 16 waves. In
// the two curve modes (looped, one-shot) every wave is a curve through up to
// 32 points with smooth, straight or peaked segments; in the wave-table mode
// every wave is a row of 128 values. A "Select" value picks the edited wave
// and, through its fraction, a morph towards the next one, drawn as a second
// curve. A multi-order strip (OX_View_MultiOrder) may be attached as the
// wave list: it shows thumbnails and picks, moves, copies and blends waves
// through the operations below.
//
// Received blocks are checked before use: the point count is kept in 0..32,
// so no later index leaves the point arrays whatever the engine holds; wave
// indexes handed in by callers are kept in 0..15 and thumbnail counts in
// 1..256. The end dot (the copy of point 0 at x = 1) stands for point 0 in
// every selection and is never removed.
//
// Editing (OX_View_MultipointEdit.cpp): selection, rubber band, point moves
// inside a limit rectangle, insertion that keeps the other waves' shapes,
// tension drags, wave-table painting, the context menus and the
// process-wide waveset clipboard.
//
// Threads: [main thread] only. The render buffer and the clipboard are
// shared by every editor of the process and rely on the one main thread.
#include <cstdint>
#include <cstring>

#include "OX_View/OX_ViewControl.h"

class OX_View_MultiOrder;

// The curve block (port 0), little-endian, wave-major.
struct OX_MultipointCurve {
    float x[16][32];           // 0..1 across the plot
    float y[16][32];           // -1 (top) .. 1 (bottom); the wave value is -y
    float tensionIn[16][32];   // -1 peak, 0 straight, 1/3 smooth
    float tensionOut[16][32];
    int32_t numPoints;         // shared by all waves
};
static_assert(sizeof(OX_MultipointCurve) == 8196);

// The wave-table block (port 1): 128 values per wave, +1 at the top.
struct OX_MultipointWavevalues {
    float values[16][128];
};
static_assert(sizeof(OX_MultipointWavevalues) == 8192);

// Takes row `from` of an array of rows out and puts it back at `to`; the
// rows between shift by one towards `from`. Both places must be valid.
template <class Row>
void OX_moveRow(Row* rows, int32_t from, int32_t to) {
    if (from == to) return;
    Row held;
    std::memcpy(&held, &rows[from], sizeof(Row));
    if (from < to)
        std::memmove(&rows[from], &rows[from + 1], sizeof(Row) * static_cast<size_t>(to - from));
    else
        std::memmove(&rows[to + 1], &rows[to], sizeof(Row) * static_cast<size_t>(from - to));
    std::memcpy(&rows[to], &held, sizeof(Row));
}

class OX_View_Multipoint : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kWaves = 16;
    static constexpr int32_t kMaxPoints = 32;
    static constexpr int32_t kColumns = 128;
    static constexpr int32_t kRenderSamples = 256;
    enum Mode : int32_t { kLooped = 0, kOneShot = 1, kWaveTable = 2 };
    enum Port : int32_t { kCurvePort = 0, kWavePort = 1, kSelectPort = 2, kModePort = 3 };
    // Menu commands; item codes are (command << 16) | 5.
    enum Command : int32_t { kCopyWaveset = 0x20, kPasteWaveset = 0x21, kInsert = 0x23, kRemove = 0x24,
                             kSmooth = 0x28, kLinear = 0x29, kPeaks = 0x2a, kDistribute = 0x2d, kLineUp = 0x2e,
                             kBlur = 0x32, kSharpen = 0x33, kMaximize = 0x34 };
    static constexpr int32_t itemCode(int32_t command) { return (command << 16) | 5; }

    OX_View_Multipoint(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void setParameterValue(int32_t port, const void* value) override;
    void draw(OX_Context* context) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t, uint32_t) override {}
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;

    // Operations of the wave list.
    int32_t getSelectedWave() const { return selectedWave; }
    void selectWave(int32_t index);
    void moveWave(int32_t from, int32_t to);
    void copyWave(int32_t from, int32_t to);
    void interpolateWaves(int32_t a, int32_t b);
    void attachMultiOrder(OX_View_MultiOrder* strip);
    OX_View_MultiOrder* getMultiOrder() const { return multiOrder; }
    // `count` values (1..256) of the wave's peaks, sign kept, in the
    // process-wide render buffer; valid until the next render.
    float* getWaveThumbnail(int32_t wave, int32_t count);
    // 256 samples of the wave into the process-wide render buffer.
    void renderWave(int32_t wave);
    static const float* renderBuffer();
    // Applies the current drag at a point; sends only with `send`.
    void dragTo(const vec2* point, bool send);
    // Adds a point to all waves (refused at 32 points).
    void insertPoint(float x, float y);
    // Removes point r (1..numPoints-1) from all waves and sends.
    void removePoint(int32_t r);
    void runCommand(int32_t command);
    // Empties the process-wide waveset clipboard.
    static void clearClipboard();

    // The curve value of segment i of wave w (morphed by f towards the next
    // wave) at t in 0..1, with the neighbour rules of the current mode.
    float segmentValue(int32_t w, float f, int32_t i, float t) const;

    // Read-outs.
    const OX_MultipointCurve& getCurve() const { return curve; }
    const OX_MultipointWavevalues& getWaveValues() const { return waveValues; }
    int32_t getMode() const { return mode; }
    float getSelectPosition() const { return selectPosition; }
    int32_t points() const;
    bool isPointSelected(int32_t point) const { return point >= 0 && point < kMaxPoints && selected[point] != 0; }
    int32_t getSelectedCount() const { return selectedCount; }
    bool isBandOpen() const { return bandOpen; }
    const OX_Rect& getBandRect() const { return bandRect; }
    OX_Rect getPlotRect() const;

private:
    // The points of one wave as drawn, morphed, with the end point appended
    // at index n (x = 1, the value of point 0, or +1 in the one-shot mode).
    struct WavePoints {
        float x[kMaxPoints + 1], y[kMaxPoints + 1], in[kMaxPoints + 1], out[kMaxPoints + 1];
        int32_t n;
    };
    // Segment a -> a + 1 of gathered points at t in 0..1.
    static float evaluate(const WavePoints& p, int32_t a, float t, bool oneShot);
    void gatherPoints(int32_t w, float f, WavePoints& out) const;
    int32_t segmentPath(int32_t w, float f, int32_t i, vec2* out, int32_t room) const;
    void drawCurves(OX_Context* context, const OX_Rect& plot);
    void drawWaveTable(OX_Context* context, const OX_Rect& plot);
    void markAllChanged();
    void markChanged(int32_t wave);
    void sendCurve();
    void sendWaves();
    int32_t hitDot(float px, float py) const;
    void clearSelection();
    bool curveMenu(const vec2* point, int32_t hit);
    bool waveTableMenu(const vec2* point);
    void paintColumn(float px, float py, int32_t column);

    OX_MultipointCurve curve{};
    OX_MultipointWavevalues waveValues{};
    int32_t selectedWave = 0;
    float selectPosition = 0;
    int32_t mode = kLooped;
    OX_View_MultiOrder* multiOrder = nullptr;
    float lineWidth = 1;
    float dotSize = 5;
    int32_t dotShape = 0;
    // Editing state.
    int32_t selected[kMaxPoints] = {};
    int32_t selectedCount = 0;
    vec2 downPoint{};
    vec2 lastDragPoint{};
    vec2 anchorLocal{};
    vec2 anchorWindow{};
    int32_t dragModifiers = 0;
    bool dragging = false;
    OX_Rect bandRect{};
    bool bandOpen = false;
    int32_t lastColumn = -1;
    int32_t removeIndex = -1;
    float insertX = 0, insertY = 0;
};
