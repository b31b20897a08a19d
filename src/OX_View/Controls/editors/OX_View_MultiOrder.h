#pragma once
// OX_View_MultiOrder ("MultiOrder"): a strip of sixteen small boxes, one per
// wave of a multipoint editor (its client), each showing a 20-value preview
// of its wave. A press selects a wave; an Option-drag reorders, a
// Command-drag chooses a range to fill with blends, Option-Command copies
// the selected wave onto the pressed one, and a Control-click offers
// "Morph", "Duplicate" and "Exchange". Boxes glide to their places on the
// view timer, which also fetches one changed preview per tick.
//
// The client is linked by the script property "clientmultipoint" or the
// edit menu's "Attach MultiPoint"; either side drops its pointer to the
// other when that control is deleted.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_Multipoint;

class OX_View_MultiOrder : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kEntries = 16;
    static constexpr int32_t kPreviewValues = 20;
    enum DragMode : int32_t { kSelect = 0, kReorder = 1, kRange = 2 };
    static constexpr int32_t kMsgClientSelect = '.';
    static constexpr int32_t kAttachItem = 16;

    OX_View_MultiOrder(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t, const void*) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    void boundsChanged() override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool standalone) override;

    // Called by the client.
    int32_t markEntryChanged(int32_t index);
    void setSelectedEntry(int32_t index);

    // Links a client (none to unlink): the old one lets go, every preview
    // is fetched again.
    void setClient(OX_View_Multipoint* client);
    OX_View_Multipoint* getClient() const { return client; }

    // Read-outs.
    int32_t getSelected() const { return selected; }
    int32_t getMarker() const { return marker; }
    int32_t getDragMode() const { return dragMode; }
    int32_t getDropIndex() const { return dropIndex; }
    int32_t getChangedCount() const { return changedCount; }
    bool isChanged(int32_t i) const { return i >= 0 && i < kEntries && changed[i] != 0; }
    const OX_Rect& entryRect(int32_t i) const { return rects[i < 0 || i >= kEntries ? 0 : i]; }
    float getPosition(int32_t i) const { return current[i < 0 || i >= kEntries ? 0 : i]; }
    float getTarget(int32_t i) const { return target[i < 0 || i >= kEntries ? 0 : i]; }
    const float* getPreview(int32_t i) const { return preview[i < 0 || i >= kEntries ? 0 : i]; }

private:
    void layoutEntry(int32_t i);
    void layout();
    int32_t hitEntry(float x, float y) const;
    void markRange(int32_t a, int32_t b, bool inclusive);
    void morph(int32_t clicked);
    void duplicate(int32_t clicked);
    void exchange(int32_t clicked);

    float current[kEntries] = {};
    float target[kEntries] = {};
    OX_Rect rects[kEntries] = {};
    int32_t changed[kEntries] = {};
    int32_t changedCount = 0;
    vec2 pressPoint{};
    int32_t menuEntry = -1;
    int32_t selected = 0;
    int32_t marker = 0;
    int32_t dropIndex = 0;
    int32_t dragMode = kSelect;
    int32_t markerCountdown = 0;
    OX_View_Multipoint* client = nullptr;
    float preview[kEntries][kPreviewValues] = {};
};
