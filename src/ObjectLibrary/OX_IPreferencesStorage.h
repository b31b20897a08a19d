#pragma once
// What a preference reader delivers to (the view manager implements it).
#include <cstdint>

class OX_IPreferencesStorage {
public:
    virtual ~OX_IPreferencesStorage() = default;
    virtual void setPreference(const char* group, const char* name, const char* value, int32_t id, int32_t kind,
                               bool save) = 0;
    // The stored value text, or null.
    virtual const char* getPreferenceValue(const char* group, const char* name, int32_t id) = 0;
    virtual void setAuthor(const char* author) = 0;
};
