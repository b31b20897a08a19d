/*
 * Picks a locale, opens its archive and keeps its strings in a table from which texts are
 * translated. The constructor selects by system language; set selects by name and loads the
 * strings again. getReader opens the archive of the selected locale and fills the table when it is
 * empty, or on each call in developer mode. Outside developer mode localeTranslate only looks into
 * the table, so that has to be filled beforehand.
 */
#include "OrvexFrame/files/OX_Locale.h"

#include <nlohmann/json.hpp>

#include <string_view>

#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_LocaleImpl.h"
#include "OrvexFrame/files/OX_MacUtils.h"
#include "OrvexFrame/files/OX_ProductFolders.h"

namespace {

// Identity of the "Installation Error!" task, so that pending requests
// coalesce into one message box.
const char kInstallErrorTaskKey = 0;

const char* const kStringsFile = "strings.json";
const char* const kPlatformStringsFile = "strings_mac.json";

}  // namespace

// "de_DE" is cut to "de" in the caller's string, and with the names "en" and "de" the result is 1.
// An unknown code gives 0, the same as a match on the first name.
int localeIndexForCode(std::string& code, const std::vector<std::string>& names) {
    if (code.size() == 5) code = code.substr(0, 2);
    if (code.size() == 2)
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].size() == 2 && names[i] == code) return static_cast<int>(i);
    return 0;
}

std::string joinLocaleErrors(const std::vector<std::string>& errors) {
    std::string report;
    for (const std::string& e : errors) report += "ERROR: " + e + "\n";
    return report;
}

int OX_Locale::Impl::selectSystemLocale() {
    std::string code = OX_MacUtils::languageCode();
    const int index = localeIndexForCode(code, localeNames);
    // The index is used without a check, so localeNames must hold at least one name. The code
    // logged is the shortened one.
    OX_FilesLog::format("OX_Locale: System Locale '{}' selected Locale '{}'", code, localeNames[static_cast<size_t>(index)]);
    return index;
}

std::string OX_Locale::Impl::selectedName() const {
    // Loaded once, so the index that is checked is also the one used if the selection changes
    // meanwhile. One out of range gives an empty name.
    const int32_t i = selectedIndex.load();
    return i >= 0 && static_cast<size_t>(i) < localeNames.size() ? localeNames[static_cast<size_t>(i)] : std::string();
}

void OX_Locale::Impl::set(const std::string& name) {
    // A name that is not in the list selects the first locale.
    int32_t index = 0;
    for (size_t i = 0; i < localeNames.size(); ++i)
        if (localeNames[i] == name) {
            index = static_cast<int32_t>(i);
            break;
        }
    // Must come before getReader, which forms the archive's file name from the selection.
    selectedIndex.exchange(index);
    // The reader reads the strings itself when it has none yet (or in
    // developer mode): once is enough.
    const bool readByReader = developerMode || strings.empty();
    if (auto reader = getReader()) {
        // getReader leaves a filled table alone, so without this the previous locale's strings
        // would stay.
        if (!readByReader) readStrings(*reader);
        return;
    }
    if (!host) return;
    // The task holds the host pointer and not this object, so it may run after the locale is gone,
    // but the host must still exist then.
    OX_LocaleHost* h = host;
    host->enqueueLocaleTask(&kInstallErrorTaskKey, [h] {
        h->showPlainMessageBox("Installation Error!", "Could not find Locale files.\n Please reinstall or contact z-ka support.",
                               1, 4);
        return 1;
    });
}

std::unique_ptr<OX_FileArchive::Reader> OX_Locale::Impl::getReader() {
    // Rebuilds at most once per change of the mouse-down count, so the many calls from
    // localeTranslate do not each start a build.
    if (developerMode && host && host->localeMouseDownCount() != lastMouseDownCount) {
        lastMouseDownCount = host->localeMouseDownCount();
        std::vector<std::string> errors;
        buildFromLocaleSource(errors);
        if (!errors.empty()) {
            const std::string report = joinLocaleErrors(errors);
            OX_FilesLog::format("{}", report);
            host->showLocaleReport(report);
        }
    }
    // The installed translations are the machine's, read as they are; the
    // ones built from a desktop source are the user's own.
    const auto folder = SFindDirectoryForProduct(
        OX_FolderKind::Locale, developerMode ? OX_FolderDomain::User : OX_FolderDomain::Local,
        host ? host->localeProductInfo() : nullptr,
        developerMode ? OX_FolderCreate::CreateMissing : OX_FolderCreate::PathOnly);
    if (!folder) {
        OX_FilesLog::write("ERROR(OX_Locale::getReader): can't access locale dir.");
        return nullptr;
    }
    const std::string archive = (*folder / (selectedName() + ".zka-locale")).string();
    auto reader = OX_FileArchive::Reader::create(archive);
    if (!reader) {
        OX_FilesLog::format("ERROR(OX_Locale::getReader): can't create reader for dialogs '{}'.", archive);
        return nullptr;
    }
    if (!reader->load(archive, OX_FileArchive::Reader::RootPathType::Contents)) {
        OX_FilesLog::format("ERROR(OX_Locale::getReader): error while loading dialogs '{}'.", archive);
        return nullptr;
    }
    // The failures above return before this, so they leave the table as it was.
    if (developerMode || strings.empty()) readStrings(*reader);
    return reader;
}

void OX_Locale::Impl::readStrings(OX_FileArchive::Reader& reader) {
    // Keys of the previous locale must not linger. If neither file can be read the table stays
    // empty, and the next getReader tries again.
    strings.clear();
    for (const char* file : {kStringsFile, kPlatformStringsFile}) {
        if (!reader.findEntry(file)) continue;
        auto view = reader.readFile(file);
        if (!view) continue;
        // Caught per file, so an unreadable first file does not keep the second from being read.
        try {
            const auto json = nlohmann::json::parse(view->begin(), view->end());
            if (std::string_view(file) == kStringsFile) {
                strings = json.get<std::map<std::string, std::string>>();
            } else {
                // items() would also run over an array, with the positions as keys, so other types
                // are refused first.
                if (!json.is_object())
                    throw std::runtime_error(std::string("type must be object, but is ") + json.type_name());
                // Merged over the strings already read: a key in both files ends with the text
                // from this one.
                for (const auto& [key, value] : json.items()) strings[key] = value.get<std::string>();
            }
        } catch (const std::exception& e) {
            OX_FilesLog::format("ERROR(readStrings): Could not read '{}' file in locale '{}'. Parse error: {}", file,
                                selectedName(), e.what());
        }
    }
}

OX_Locale::OX_Locale(OX_LocaleHost* host) : impl_(std::make_unique<Impl>(host)) {
    impl_->selectedIndex.exchange(impl_->selectSystemLocale());
    std::vector<std::string> errors;
    impl_->buildFromLocaleSource(errors);
    if (!errors.empty()) OX_FilesLog::format("{}", joinLocaleErrors(errors));
}

// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
OX_Locale::~OX_Locale() = default;

void OX_Locale::set(const std::string& name) { impl_->set(name); }

std::unique_ptr<OX_FileArchive::Reader> OX_Locale::getReader() { return impl_->getReader(); }

std::string OX_Locale::selectedName() const { return impl_->selectedName(); }

bool OX_Locale::developerMode() const { return impl_->developerMode; }

void resetLocalePtr(std::unique_ptr<OX_Locale>& locale) { locale.reset(); }

// Without a locale, or for an unknown key, the key itself comes back, so there is still a text to
// show.
std::string localeTranslate(OX_Locale* locale, const std::string& key) {
    if (!locale) return key;
    OX_Locale::Impl& impl = locale->impl();
    if (impl.developerMode) locale->getReader();  // rebuilds when due and reloads; the reader is released at once
    // Looked up only after the reload above, which clears the table and would invalidate an
    // earlier iterator.
    const auto it = impl.strings.find(key);
    if (it != impl.strings.end()) return it->second;
    OX_FilesLog::format("ERROR(OX_Locale): String '{}' is not in string table of locale '{}'.", key, impl.selectedName());
    return key;
}

std::string localeTranslateIfFlagged(const OX_DialogText& text, OX_Locale* locale) {
    if (locale && text.translate) return localeTranslate(locale, text.text);
    return text.text;
}
