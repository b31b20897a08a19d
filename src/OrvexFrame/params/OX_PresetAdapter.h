#pragma once
// OX_PresetAdapter: converts patches written by another product while the
// patch reader reads them. The engine keeps the adapters by name (the product
// each handles); the reader asks for one when a patch's "#OX" names a product
// other than its own.
//
// Threads: called on the thread that loads the patch.
#include <cstdint>

class OX_PresetAdapter {
public:
    virtual ~OX_PresetAdapter() = default;

    // The product name this adapter handles (compared exactly).
    virtual const char* getName() = 0;
    // A "#cm" section begins: true when keys of this module are translated.
    virtual bool beginModule(const char* moduleName) = 0;
    // The key to use for a parameter line of a translated module.
    virtual const char* translateKey(const char* key) = 0;
    // The load ended (the reader raises its loading flag around the call).
    virtual void finish() = 0;
    // Sets the defaults of a foreign patch; false when the adapter has none.
    virtual bool loadDefaults() = 0;
    // A load of this product's patch begins.
    virtual void prepare() = 0;
    // The patch's "#Vers" number.
    virtual void setVersion(int32_t version) = 0;
};
