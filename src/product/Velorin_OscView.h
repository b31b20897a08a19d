#pragma once
// Velorin_OscView: the common part of the parameter-only modules that live
// inside the oscillator block (oscillators, lags, multiples, filters, the
// sequencer). A view renders nothing and keeps no state blocks of its own:
// it knows its owner and its index, serves its own parameter descriptions,
// and points each parameter at a field of the owner's parameter block (or at
// its own label text).
//
// Each view builds the descriptions of all its parameters once, at
// construction, from its class table: source selectors get the owner's
// source count as their range there. So an answer of getParameterInfo stays
// valid for the view's lifetime and two callers never overwrite each other's
// answer.
#include <cstdint>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"

class Velorin_OscView : public OX_AudioObject {
public:
    // [engaging thread] `owner` keeps the values (its instance state) and
    // names the bus signals (getSharedParameterCount / Table).
    Velorin_OscView(OX_EngineServices* engine, const char* name, OX_AudioObject* owner, int32_t index);

    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }
    // The view's own record of the description; null outside its table.
    const ParamInfo* getParameterInfo(int32_t index) override;

    OX_AudioObject* getOwner() const { return owner; }
    int32_t getIndex() const { return index; }
    const char* getLabel() const { return label; }

protected:
    // Copies `count` entries of `table` into the view's records; the entries
    // listed in `selectors` become source selectors over the owner's signals
    // (their own index as ParamID, maximum = source count - 1).
    void buildInfos(const ParamInfo* table, int32_t count, const int32_t* selectors, int32_t selectorCount);
    // The owner's signal names; answers their count.
    int32_t sourceNames(const OX_String32** names);
    int32_t sourceCount();
    // The owner's parameter block (null before engagement).
    uint8_t* ownerBlock() const;
    // The address of element `index` of the 4-byte array at `offset` in the
    // owner's block.
    void* elementAt(size_t offset, int32_t element) const;

    OX_AudioObject* owner;
    int32_t index;
    OX_String32 label;
    std::vector<ParamInfo> infos;
};
