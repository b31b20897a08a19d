// Builds the locale archives from the developer's "Locale_Source" folder on
// the desktop: one source folder per language, one archive per language.
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_LocaleImpl.h"
#include "OrvexFrame/files/OX_ProductFolders.h"

namespace bfs = boost::filesystem;
using nlohmann::json;

namespace {

// Compared with the whole entry path, so just the files at the top of a language folder match; a
// strings_mac.json inside "strings" is merged like its neighbours there.
const char* const kPlatformFiles[] = {"strings_mac.json", "strings_linux.json", "strings_win.json"};

// Written data stay alive until the writer has read them (at flush or close);
// flushing every this many files bounds what is held in memory.
constexpr size_t kFlushEvery = 100;

bool isPlatformFile(const std::string& path) {
    return std::find(std::begin(kPlatformFiles), std::end(kPlatformFiles), path) != std::end(kPlatformFiles);
}

bool isLocaleName(const std::string& name) { return name.size() == 2 || (name.size() == 5 && name[2] == '_'); }

std::string parentOf(const std::string& entryPath) { return bfs::path(entryPath).parent_path().generic_string(); }

// The replace handler puts U+FFFD in place of invalid UTF-8 where the default would throw; the
// merged table is dumped outside any try block, so a throw there would leave the whole build.
std::string dumpJson(const json& value) { return value.dump(4, ' ', false, json::error_handler_t::replace); }

}  // namespace

bool skipLocaleSourceEntry(const std::string& entryPath) {
    const bfs::path p(entryPath);
    bool first = true;
    for (const bfs::path& element : p) {
        const std::string e = element.string();
        // The elements "." and ".." are exempt because they are steps in a path, not hidden names;
        // a source folder taken relative to itself is "." and passes.
        if (!e.empty() && e[0] == '.' && e != "." && e != "..") return true;
        if (first && e == "__MACOSX") return true;
        if (e != "/") first = false;
    }
    return false;
}

// Works per file and in both directions: a key moved from one string file to another is reported
// as missing in the first and as extra in the second. Findings go into errors alone and do not
// stop the build.
void compareWithReference(const std::string& language, const std::string& filePath, const json& parsed,
                          std::vector<std::string>& errors, const OX_Locale_Private::Reference& reference) {
    const auto ref = reference.files.find(filePath);
    if (ref == reference.files.end()) {
        errors.push_back(fmt::format("Locale '{}' file '{}' no longer exists in reference locale.", language, filePath));
        return;
    }
    // Throws when the file is not an object or a value is not a string; the try blocks in
    // createLocaleFiles turn that into an error entry.
    const auto table = parsed.get<std::map<std::string, std::string>>();
    for (const auto& entry : ref->second)
        if (!table.count(entry.first))
            errors.push_back(fmt::format("Locale '{}' file '{}' is missing key '{}'.", language, filePath, entry.first));
    for (const auto& entry : table)
        if (!ref->second.count(entry.first))
            errors.push_back(fmt::format("Locale '{}' file '{}' has key '{}'that is not in reference locale.", language,
                                         filePath, entry.first));
}

// Goes over the source folder twice, first to merge and check the string files, then to copy the
// rest, into a building file that takes the archive's place at the end. Faulty string files add to
// errors and the build goes on; failures of the reader, the writer, config.json, the close or the
// rename return false.
bool OX_Locale::Impl::createLocaleFiles(const bfs::path& source, const bfs::path& localeFolder,
                                        std::vector<std::string>& errors, OX_Locale_Private::Reference& reference) {
    const std::string name = source.filename().string();
    // The first call of a run claims the reference role before anything can fail, so a later
    // language does not take it over when this one is broken.
    const bool isReference = !reference.isSet;
    if (isReference) {
        reference.isSet = true;
        reference.name = name;
    }
    auto reader = OX_FileArchive::Reader::create(source.string());
    if (!reader) {
        errors.push_back(fmt::format("Can't create reader for locale '{}'.", source.string()));
        return false;
    }
    // The rule applies to the entry's place inside the source folder, not to
    // the folders above it (a home folder may well sit below a hidden one).
    const auto filter = [&](const std::string& full) {
        return skipLocaleSourceEntry(bfs::path(full).lexically_relative(source).generic_string());
    };
    if (!reader->load(source.string(), OX_FileArchive::Reader::RootPathType::Contents, filter)) {
        errors.push_back(fmt::format("Error while loading locale '{}'.", source.string()));
        return false;
    }

    // Built under a temporary name and moved into place only once complete,
    // so a failed build never costs the archive that was there before.
    const bfs::path archive = localeFolder / (name + ".zka-locale");
    const std::string archiveText = archive.string();
    // The process id keeps two running editors from writing the same file, and staying in the
    // target folder makes the final rename a move within one directory.
    const bfs::path building = localeFolder / ("." + name + ".zka-locale." + std::to_string(getpid()) + ".building");
    boost::system::error_code ec;
    bfs::remove(building, ec);

    auto writer = OX_FileArchive::Writer::create(OX_FileArchive::Type::Locale);
    if (!writer) {
        errors.push_back(fmt::format("Could not create writer '{}'.", archiveText));
        return false;
    }
    if (!writer->open(building.string())) {
        errors.push_back(fmt::format("Could not create file for writer '{}'.", archiveText));
        return false;
    }
    const auto write = [&](const std::string& entry, OX_FileView::Buffer&& view) {
        // The writer holds what it was given until a flush writes it out.
        const bool ok = writer->addData(entry, std::move(view), false);
        if (!ok) errors.push_back(fmt::format("Could not write file '{}' to archive '{}'.", entry, archiveText));
        if (writer->heldCount() >= kFlushEvery) writer->flush();
        return ok;
    };

    const std::string title = reader->getTitle();
    std::set<std::string> recorded;  // keys seen in this language
    // Key events come from every nesting depth, and all string files share one set. Returning
    // false drops the key with its value, so the first occurrence in entry order wins and the
    // later one is reported.
    const json::parser_callback_t rejectDuplicateKey = [&](int, json::parse_event_t event, json& parsed) {
        if (event != json::parse_event_t::key) return true;
        const std::string key = parsed.get<std::string>();
        if (recorded.insert(key).second) return true;
        errors.push_back(fmt::format("File '{}' has duplicate key '{}'.", title, key));
        return false;
    };
    // The last two arguments make syntax errors throw and let the string files contain comments;
    // config.json is parsed without the second, so a comment there is an error.
    const auto parseStrings = [&](const OX_FileView::Buffer& view) {
        return json::parse(view.begin(), view.end(), rejectDuplicateKey, true, true);
    };
    const auto checkOrRecord = [&](const std::string& path, const json& parsed) {
        if (isReference) reference.files[path] = parsed.get<std::map<std::string, std::string>>();
        else compareWithReference(name, path, parsed, errors, reference);
    };

    // First pass: the files of "strings" merge into one table.
    json merged;
    for (const OX_FileArchive::Entry& entry : reader->entries()) {
        if (parentOf(entry.path) != "strings" || entry.size == 0) continue;
        auto view = reader->readFile(entry.path);
        if (!view || view->empty()) continue;
        try {
            const json parsed = parseStrings(*view);
            // When the check throws, as on a value that is not a string, the file adds nothing to
            // the merged table, though its keys stay recorded.
            checkOrRecord(entry.path, parsed);
            if (parsed.is_object()) merged.merge_patch(parsed);
            else
                errors.push_back(fmt::format("String file '{}' in archive '{}' should contain json object.", entry.path,
                                             archiveText));
        } catch (const std::exception& e) {
            errors.push_back(fmt::format("Could not parse string file '{}' in archive '{}' error '{}'.", entry.path,
                                         archiveText, e.what()));
        }
    }
    write("strings.json", OX_FileView::String(dumpJson(merged)));

    // Second pass: configuration, platform string files, everything else.
    bool configWritten = false;
    std::string rememberedPath;
    size_t rememberedCount = 0;
    for (const OX_FileArchive::Entry& entry : reader->entries()) {
        if (entry.size == 0) continue;
        const std::string& path = entry.path;
        // Both were dealt with above: the parts are in the merged table, and a strings.json of the
        // source would collide with the one just written.
        if (parentOf(path) == "strings" || path == "strings.json") continue;
        auto view = reader->readFile(path);
        if (!view || view->empty()) {
            errors.push_back(fmt::format("Could not get file '{}' in archive '{}'.", path, archiveText));
            continue;
        }
        if (path == "config.json") {
            try {
                json config = json::parse(view->begin(), view->end());
                // Overwrites a revision present in the source. A config that is an array or a
                // plain value throws here, leaving configWritten false, and the language is then
                // not built.
                config["revision"] = OX_Locale_Private::kLocaleRevision;
                configWritten = write(path, OX_FileView::String(dumpJson(config))) || configWritten;
            } catch (const std::exception& e) {
                errors.push_back(fmt::format("Could not parse config file '{}' to archive '{}' error '{}'.", path,
                                             archiveText, e.what()));
            }
        } else if (isPlatformFile(path)) {
            // Checked against the "strings" folder alone, not against the
            // other platform files.
            const std::set<std::string> saved = recorded;
            try {
                const json parsed = parseStrings(*view);
                // Counts the keys new with this file. With 400 keys from "strings" and 12 here,
                // one of them also among the 400, recorded grows to 411 and count is 11.
                const size_t count = recorded.size() - saved.size();
                // A file that differs does not become the measure: with counts 12, 11 and 12 the
                // second alone is reported. A remembered count of 0 is no measure for the next
                // file.
                if (rememberedCount != 0 && count != rememberedCount) {
                    errors.push_back(fmt::format("Number of keys in '{}' count {} and '{}' count {} differ.",
                                                 rememberedPath, rememberedCount, path, count));
                } else {
                    rememberedPath = path;
                    rememberedCount = count;
                }
                checkOrRecord(path, parsed);
                write(path, OX_FileView::String(dumpJson(parsed)));
            } catch (const std::exception& e) {
                errors.push_back(fmt::format("Could not parse string file '{}' in archive '{}' error '{}'.", path,
                                             archiveText, e.what()));
            }
            // Placed behind the try block so that the keys are taken back even when parsing
            // stopped halfway.
            recorded = saved;
        } else {
            write(path, std::move(*view));
        }
    }

    if (!configWritten) {
        errors.push_back(fmt::format("locale source '{}' has no '{}' file.", name, "config.json"));
        writer->close();
        bfs::remove(building, ec);
        return false;
    }
    // Held data may reach the file as late as this, so a write failure can show up first here,
    // before the old archive is touched.
    if (!writer->close()) {
        errors.push_back(fmt::format("Could not write file '{}' to archive '{}'.", building.string(), archiveText));
        bfs::remove(building, ec);
        return false;
    }
    if (OX_STD::pathIsTaken(archive)) OX_FilesystemSupport::trash(archive, false);
    bfs::rename(building, archive, ec);
    if (ec) {
        errors.push_back(fmt::format("Could not write file '{}' to archive '{}'.", building.string(), archiveText));
        bfs::remove(building, ec);
        return false;
    }
    return true;
}

// Returns false without an error when the desktop holds no Locale_Source, and with one when a step
// fails. True means the run went through, not that each language was built: their failures are in
// errors.
bool OX_Locale::Impl::buildFromLocaleSource(std::vector<std::string>& errors) {
    const auto desktop = SFindDirectoryForProduct(OX_FolderKind::Desktop, OX_FolderDomain::User, nullptr,
                                                  OX_FolderCreate::CreateMissing);
    if (!desktop) {
        errors.push_back("Can't access desktop dir.");
        return false;
    }
    developerMode = false;
    const bfs::path root = *desktop / "Locale_Source";
    if (!OX_STD::pathIsTaken(root)) return false;
    bool changed = false, isDirectory = false;
    const auto resolved = OX_FilesystemSupport::resolveSystemLink(root, changed, isDirectory);
    if (!resolved) {
        errors.push_back(fmt::format("Can't resolve system link '{}'.", root.string()));
        return false;
    }
    if (!isDirectory) {
        errors.push_back(fmt::format("Location '{}' is not a directory.", resolved->string()));
        return false;
    }
    developerMode = true;
    // Built into the user's product folder: the machine's is read-only.
    const auto localeFolder = SFindDirectoryForProduct(OX_FolderKind::Locale, OX_FolderDomain::User,
                                                       host ? host->localeProductInfo() : nullptr,
                                                       OX_FolderCreate::CreateMissing);
    if (!localeFolder) {
        errors.push_back("Can't access locale dir.");
        return false;
    }
    OX_Locale_Private::Reference reference;
    // Sorted, so that the reference language and the report are the same on
    // every run.
    std::vector<bfs::path> languages;
    boost::system::error_code ec;
    for (bfs::directory_iterator it(*resolved, ec), end; !ec && it != end; it.increment(ec))
        if (bfs::is_directory(it->status(ec))) languages.push_back(it->path());
    // With de, en and fr present, de is built first and becomes the reference.
    std::sort(languages.begin(), languages.end());
    for (const bfs::path& dir : languages) {
        const std::string name = dir.filename().string();
        // These are passed over silently, unlike the badly formed names below: "_de" takes a
        // language out of the run without a report entry.
        if (name.empty() || name[0] == '.' || name[0] == '_') continue;
        if (!isLocaleName(name)) {
            errors.push_back(fmt::format("Name of locale directory '{}' does not conform to locale name format.", name));
            continue;
        }
        createLocaleFiles(dir, *localeFolder, errors, reference);
        // Decided after the first language: the reference alone fills files, so once it has
        // entries this test cannot stop a later language.
        if (reference.files.empty()) {
            errors.push_back(fmt::format("Reference Locale '{}' strings are empty.", reference.name));
            return false;
        }
    }
    return true;
}
