#pragma once
// The client side of a palette: the entry record (PaletteItem), the client
// interface (iPaletteClient) through which a control offers a palette its
// entries and hears the choices, the per-entry mouse handler and the drop
// interface of controls that accept entries dragged out of a palette. Kept
// apart from the palette control so that clients need only this header.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

class OX_Graphic;
class OX_View_Palette;

// One entry, group heading or customisation record; copied by value.
struct PaletteItem {
    enum Type : int32_t {
        None = 0,
        GroupHead = 1,
        Static = 2,
        Button = 3,
        Switch = 4,
        Choice = 5,
        Momentary = 6,
        Integer = 7,
        Separator = 8,
    };
    // Spans: 0 takes the palette's default, 1..8 cells.
    enum Dimension : int32_t { Default = 0, One, Two, Three, Four, Five, Six, Seven, Eight };
    enum ShowLabel : int32_t { LabelDefault = 0, Top, Middle, Bottom };
    enum ValueAlign : int32_t { AlignDefault = 0, Left, Center, Right };

    using Name = char[32];

    int32_t id = 0;
    int32_t group = 0;
    char name[32] = {};
    uint8_t visible = 0;
    uint8_t enabled = 0;
    uint8_t on = 0;
    uint8_t stackStart = 0;
    uint8_t stacked = 0;
    uint8_t stackShown = 0;
    int32_t type = None;
    const Name* valueNames = nullptr;  // Choice names, ended by an empty name
    int32_t minValue = 0;
    int32_t maxValue = 0;
    int32_t value = 0;
    int32_t column = Default;
    int32_t row = Default;
    int32_t showLabel = LabelDefault;
    int32_t valueAlign = AlignDefault;
    float x = 0, y = 0, width = 0, height = 0;
    float targetX = 0, targetY = 0;
    float fade = 0;
    float hoverPhase = 1.0f;
    OX_Graphic* icon = nullptr;  // not owned
    void* dragObject = nullptr;
    const char* dragKind = nullptr;
    uint8_t draggable = 0;
    class iPaletteMouseHandler* mouseHandler = nullptr;  // not owned

    // Copies at most 31 characters.
    void setName(const char* text);
    bool isStackMember() const { return stackStart || stacked; }
    bool isFollowingStackMember() const { return stacked && !stackStart; }
    // Laid out, drawn and hit-tested only when it is not a hidden stack member.
    bool isPlaced() const { return !isStackMember() || stackShown; }
    // The value names up to the first empty one.
    int32_t countValueNames() const;

    // "Default", "One" .. "Eight" -> 0..8; -1 for any other text.
    static int32_t parseDimension(const char* text);
    static int32_t parseShowLabel(const char* text);
    static int32_t parseValueAlign(const char* text);
    // The words of the tables; "" outside them.
    static const char* dimensionWord(int32_t value);
    static const char* showLabelWord(int32_t value);
    static const char* valueAlignWord(int32_t value);
};

// Takes clicks on an entry before the palette does.
class iPaletteMouseHandler {
public:
    virtual bool wantsMouseDown(uint32_t modifiers, PaletteItem* item, vec2 point) = 0;
    // True captures the following drag and release.
    virtual bool handleMouseDown(vec2 point, uint32_t modifiers, PaletteItem* item) = 0;
    virtual void handleMouseDrag(vec2 point) = 0;
    virtual void handleMouseUp(vec2 point) = 0;

protected:
    ~iPaletteMouseHandler() = default;
};

// A control that accepts entries dragged out of a palette.
class iInternalPaletteDrag {
public:
    virtual bool canAcceptPaletteDrag(const char* dragKind, vec2 point) = 0;
    virtual void acceptPaletteDrop(void* dragObject, const char* dragKind, vec2 point) = 0;

protected:
    ~iInternalPaletteDrag() = default;
};

// What supplies a palette with entries. Connected to at most one palette.
class iPaletteClient {
public:
    iPaletteClient() = default;
    iPaletteClient(const iPaletteClient&) = delete;
    iPaletteClient& operator=(const iPaletteClient&) = delete;
    // Disconnects from its palette.
    virtual ~iPaletteClient();
    // False: not written as a 'client' line of its palette.
    virtual bool isSavedClient() { return true; }
    // Brings flags and values of the existing entries up to date.
    virtual void updatePaletteEntries() = 0;
    virtual std::vector<PaletteItem>* getPaletteEntries();
    virtual void onPaletteEntryChosen(int32_t entryId, int32_t value, uint32_t modifiers) = 0;
    virtual bool acceptsKey(int32_t) { return true; }
    virtual std::vector<std::string>* getPaletteEntryNames() { return &groupNames; }
    virtual OX_View_Palette* getPaletteControl() { return palette; }
    virtual bool handlePaletteKeyEvent(uint32_t, uint32_t) { return false; }

    // Records (connect) or clears the palette pointer; a client connecting
    // to a new palette leaves its old one first.
    void setPaletteControl(OX_View_Palette* target, bool connect);
    // When connected: the palette lays out again and redraws.
    void refreshPalette();

    OX_View_Palette* palette = nullptr;  // not owned
    std::vector<PaletteItem> entries;
    std::vector<std::string> groupNames;
};
