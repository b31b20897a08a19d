#pragma once
// What controls, view managers and preset lists implement to hear about a
// change of a view preference they registered for.
#include <vector>

struct OX_PreferenceDescriptor;

class OX_View_IPreferenceListener {
public:
    virtual ~OX_View_IPreferenceListener() = default;
    // [main thread] Appends the listener's preference records.
    virtual void collectPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>&) {}
    // [main thread] `name` is the setting's name, `value` its new value text.
    virtual void preferenceChanged(const char* name, const char* value) = 0;
    // [main thread] Whether the listener follows the preference of that name.
    virtual bool ownsPreference(const char*) { return false; }
};
