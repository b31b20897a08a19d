#pragma once
// OX_ModMatrixSlots: the editor's view of the engine's modulation-matrix slot
// modules. A slot module is named "MM" followed by decimal digits and has the
// parameters "Source", "Via" and "Dest1"; its destinations n = 1, 2, ... each
// have "Dest<n>" (the id of the modulated parameter, 0 = free), "Depth<n>",
// "Curve<n>", "Qntze<n>", "Rect<n>", "Slew<n>" and "SH<n>". The list answers
// which slots use a source, which destinations target a parameter, the
// display name of a source, and clears a destination with undo.
//
// Threads: [main thread]; the list reflects the module table when it was
// built and holds pointers into the provider's module table, which outlives
// it.
#include <cstdint>
#include <string>
#include <vector>

class OX_View_Interface;
struct ParamInfo;
struct OX_ModuleTableEntry;

class OX_ModMatrixSlot {
public:
    // Field codes of destinationParameter.
    enum : int32_t { kDest = 0, kDepth, kCurve, kQntze, kRect, kSlew, kSH, kNumFields };

    // A slot record when `moduleName` names a slot module, else false.
    static bool make(OX_View_Interface* provider, const char* moduleName, OX_ModMatrixSlot& out);

    // The parameter base + (index + 1) of the slot's module, or null.
    const ParamInfo* parameterNamed(const char* base, int32_t index) const;
    // Null for a code outside 0..6.
    const ParamInfo* destinationParameter(int32_t field, int32_t index) const;
    // Resets Dest, Depth, Qntze, Curve, Rect, SH and Slew of the destination
    // to their defaults, each with a "Change Parameter" record in the view
    // manager's pending undo group (which stays open).
    void clearDestination(int32_t index) const;
    const char* moduleName() const { return name ? name : ""; }
    int32_t getNumDestinations() const { return numDestinations; }
    // The slot's source index (its "Source" value, truncated).
    int32_t sourceIndex() const;

private:
    OX_View_Interface* provider = nullptr;
    const char* name = nullptr;
    int32_t numDestinations = 0;
};

struct OX_ModMatrixDestination {
    int32_t sourceIndex = 0;
    OX_ModMatrixSlot slot;
    int32_t destinationIndex = 0;  // 0-based
    const OX_ModuleTableEntry* module = nullptr;
    const ParamInfo* parameter = nullptr;
};

class OX_ModMatrixSlots {
public:
    explicit OX_ModMatrixSlots(OX_View_Interface* provider);

    void build();
    // One record per used destination (Dest > 0) of every slot whose source
    // is `sourceIndex`.
    std::vector<OX_ModMatrixDestination> findSlotsWithSource(int32_t sourceIndex) const;
    // One record per destination whose Dest value equals `parameterIndex`.
    std::vector<OX_ModMatrixDestination> findDestinationsOfParameter(int32_t parameterIndex) const;
    // The "Modulation" value-label list's label of the index, else the
    // provider's modulator name; empty for an index outside both.
    std::string sourceName(int32_t sourceIndex) const;

    const std::vector<OX_ModMatrixSlot>& getSlots() const { return slots; }
    int32_t size() const { return static_cast<int32_t>(slots.size()); }

private:
    OX_View_Interface* provider;
    std::vector<OX_ModMatrixSlot> slots;
};
