#pragma once
// Translation of the editor's texts through the locale archive of the
// selected language (a zip file "<language>.zka-locale" in the product's
// Locale folder), and, while a "Locale_Source" folder sits on the desktop,
// rebuilding those archives from it (developer mode).
//
// All operations run on the editor's main thread; there is no lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_FileArchive.h"
#include "OrvexFrame/files/OX_ProductInfo.h"

// What the locale needs of the editor that owns it (the view manager).
class OX_LocaleHost {
public:
    virtual ~OX_LocaleHost() = default;
    // The product whose Locale folder is used; may be null.
    virtual const OX_ProductInfo* localeProductInfo() const = 0;
    // Counts the editor's mouse-down events; a change triggers a developer rebuild.
    virtual int64_t localeMouseDownCount() const = 0;
    // Queues a deferred task of kind 1 on the main thread; tasks with the same
    // key are coalesced. The task returns 1 when done, 0 to run again.
    virtual void enqueueLocaleTask(const void* key, std::function<int()> task) = 0;
    // Shows the dialog "OX_Locale.report" with {"ReportText": report}.
    virtual void showLocaleReport(const std::string& report) = 0;
    // A modal message box without translation; returns the chosen button.
    virtual int showPlainMessageBox(const std::string& title, const std::string& text, int buttons, int style) = 0;
};

class OX_Locale {
public:
    class Impl;

    // Selects the system language among the supported ones and, in developer
    // mode, builds the archives. The strings load with the first set().
    explicit OX_Locale(OX_LocaleHost* host);
    ~OX_Locale();
    OX_Locale(const OX_Locale&) = delete;
    OX_Locale& operator=(const OX_Locale&) = delete;

    // Selects a language (an unsupported name selects the first) and loads its
    // strings; without an archive queues one "Installation Error!" message.
    void set(const std::string& name);

    // Opens the selected language's archive (null when it cannot), reloading
    // the strings when they are empty or in developer mode.
    std::unique_ptr<OX_FileArchive::Reader> getReader();

    std::string selectedName() const;
    bool developerMode() const;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Releases the locale and clears the pointer; nothing when it is null.
void resetLocalePtr(std::unique_ptr<OX_Locale>& locale);

// The translation of `key`, or the key itself (logged) when the table lacks
// it. Returns a value, never a reference into the table or to the argument.
std::string localeTranslate(OX_Locale* locale, const std::string& key);

// A dialog text with its translate flag.
struct OX_DialogText {
    std::string text;
    bool translate = false;
};

// The text translated when a locale is given and the flag is set, else a copy.
std::string localeTranslateIfFlagged(const OX_DialogText& text, OX_Locale* locale);

// Every error as "ERROR: <text>" and a line break, concatenated.
std::string joinLocaleErrors(const std::vector<std::string>& errors);

// True (leave out) when an element of the entry's path starts with '.', or
// its first element is "__MACOSX".
bool skipLocaleSourceEntry(const std::string& entryPath);

// The index of the first two-character name equal to `code`; 0 when none.
// A five-character code ("de_CH") is first cut to its language ("de").
int localeIndexForCode(std::string& code, const std::vector<std::string>& names);
