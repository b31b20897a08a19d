#pragma once
// What controls, view managers and preset lists implement to hear about a
// change of a view preference they registered for.
class OX_View_IPreferenceListener {
public:
    virtual ~OX_View_IPreferenceListener() = default;
    // [main thread] `name` is the setting's name, `value` its new value text.
    virtual void preferenceChanged(const char* name, const char* value) = 0;
};
