#pragma once
// Inside of OX_Locale, shared by the translation and the archive builder.
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <nlohmann/json_fwd.hpp>

#include "OrvexFrame/files/OX_Locale.h"

namespace OX_Locale_Private {

// The reference language of one build run: every later language is checked
// against its string files.
struct Reference {
    bool isSet = false;
    std::string name;
    std::map<std::string, std::map<std::string, std::string>> files;  // file path -> key -> text
};

// Archive revision written into every built "config.json".
// 16518: the current revision of the locale archive layout.
constexpr int kLocaleRevision = 16518;

}  // namespace OX_Locale_Private

class OX_Locale::Impl {
public:
    explicit Impl(OX_LocaleHost* host) : host(host) {}

    int selectSystemLocale();
    void set(const std::string& name);
    std::unique_ptr<OX_FileArchive::Reader> getReader();
    void readStrings(OX_FileArchive::Reader& reader);
    std::string selectedName() const;

    // One build run over the desktop's "Locale_Source"; sets developerMode.
    bool buildFromLocaleSource(std::vector<std::string>& errors);
    // Builds one language's archive into `localeFolder`.
    bool createLocaleFiles(const boost::filesystem::path& source, const boost::filesystem::path& localeFolder,
                           std::vector<std::string>& errors, OX_Locale_Private::Reference& reference);

    std::atomic<int32_t> selectedIndex{-1};
    std::vector<std::string> localeNames{"en"};
    bool developerMode = false;
    OX_LocaleHost* host = nullptr;
    std::map<std::string, std::string> strings;
    int64_t lastMouseDownCount = -1;
};

// Checks one string file of a language against the reference's file of the
// same path.
void compareWithReference(const std::string& language, const std::string& filePath, const nlohmann::json& parsed,
                          std::vector<std::string>& errors, const OX_Locale_Private::Reference& reference);
