#pragma once
// What a dialog needs of the editor that shows it: the locale its texts are
// translated with and the presenter that shows alerts. The view manager hands
// one to every main-thread request of a background job. Either may be null
// (then texts stay untranslated, or no alert can be shown).
class OX_Locale;
namespace platform::cocoa {
class AlertPresenter;
}

struct OX_DialogHost {
    OX_Locale* locale = nullptr;
    platform::cocoa::AlertPresenter* alerts = nullptr;
};
