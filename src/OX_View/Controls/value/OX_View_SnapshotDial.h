#pragma once
// OX_View_SnapshotDial ("SnapshotDial"): a round control for an engine that
// keeps N copies (snapshots) of a group of parameters at a constant id
// distance (the stride) and moves between them by one continuous value.
// The ring shows the N positions, snapshot 0 at the top and the others
// clockwise; the centre turns the dial value. Choosing a snapshot for
// editing rebinds every control showing one of the listed parameters to
// that snapshot's copy (message 69). Its menus copy, paste and interpolate
// snapshots and, in edit mode, maintain the list of snapshot parameters.
//
// Script values naming list entries outside 0..63, "Edit Snapshot" values
// outside 0..N-1 and interpolation ends that name no scalar parameter are
// refused instead of being used as indexes or ids.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_SnapshotDial : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxParams = 64;
    static constexpr float kUnitsPerTurn = 336.0f;
    enum Port : int32_t { kPortValue = 0, kPortMeter = 1, kPortEditSnapshot = 2 };
    enum Colour : int32_t { kBackground = 0, kBorder = 1, kValue = 2 };
    enum Graphic : int32_t { kDialBackground = 0, kDialValue = 1, kSelectCirc = 2, kDialCirc = 3, kDialHighlite = 4,
                             kDialDownlite = 5, kDialMeter = 6 };
    static constexpr int32_t kMsgRetarget = 69;

    OX_View_SnapshotDial(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    const void* getPortValue(int32_t port) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool isRound() override { return true; }
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    bool performEditMenu(const vec2* point, bool show) override;

    void selectEditSnapshot(int32_t k);
    // The snapshot under a point on the ring, or -1 for the centre.
    int32_t snapshotAt(const vec2& point);
    void copySnapshot();
    void pasteSnapshot();
    void interpolateSnapshots(bool clockwise);

    int32_t getEditSnapshot() const { return editSnapshot; }
    int32_t getPendingEditSnapshot() const { return pendingEditSnapshot; }
    float getNumSnapshots() const { return numSnapshots; }
    float getDialValue() const { return dialValue; }
    float getMeterValue() const { return meterValue; }
    bool isAutoSelect() const { return autoSelect != 0; }
    int32_t getParamCount() const { return snapshotParamCount; }
    int32_t getParam(int32_t i) const { return snapshotParams[i]; }
    int32_t getAlias(int32_t i) const { return snapshotAliases[i]; }
    bool isScrapBookFilled() const { return scrapBookFilled; }

private:
    // The whole-number count of snapshots, at least 1 (0 is logged and
    // taken as 8).
    int32_t ringCount();
    void turnBy(float dy);
    // The parameter of entry i in snapshot k when the walk may use it.
    const OX_parameter* copyOf(int32_t i, int32_t k);
    int32_t lookUp(const char* value);
    void addUndoFor(int32_t port);

    int32_t editSnapshot = 0;
    int32_t pendingEditSnapshot = -1;
    int32_t interpolationPartner = 0;
    int32_t autoSelect = 1;
    float numSnapshots = 8;
    float dialValue = 0;
    float meterValue = 0;
    int32_t snapshotParamCount = 0;
    int32_t snapshotParams[kMaxParams];
    int32_t snapshotAliases[kMaxParams];
    int32_t menuSnapshot = 0;
    float scrapBook[kMaxParams] = {};
    bool scrapBookFilled = false;
    float dragAnchorY = 0;
};
