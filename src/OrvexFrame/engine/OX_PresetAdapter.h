#pragma once
// OX_PresetAdapter: converts patches written by another product while the
// patch reader loads them. The engine keeps up to 16 adapters, registered by
// the product at set-up, and finds one by the product name it handles (the
// "#OX=" name of the patch), compared exactly. The engine does not own them.
#include <cstdint>

#include "OrvexFrame/std/OX_STD.h"

class OX_PresetAdapter {
public:
    // `name`: the product whose patches the adapter reads (at most 31
    // characters kept).
    explicit OX_PresetAdapter(const char* name) { OX_STD::Strcpy32(name_, name ? name : ""); }
    virtual ~OX_PresetAdapter() = default;
    OX_PresetAdapter(const OX_PresetAdapter&) = delete;
    OX_PresetAdapter& operator=(const OX_PresetAdapter&) = delete;

    const char* getName() const { return name_; }

    // True when keys of this module are to be translated.
    virtual bool beginModule(const char* moduleName) = 0;
    // The key to use for a key of the foreign patch.
    virtual const char* translateKey(const char* key) = 0;
    virtual void finish() = 0;
    // False when the adapter has no defaults of its own.
    virtual bool loadDefaults() = 0;
    virtual void prepare() = 0;
    virtual void setVersion(int32_t version) = 0;

private:
    OX_String32 name_;
};
