/*
 * Checks sound sets before they are packed or released and writes a report beside each one. For
 * each path a reader is opened and its entries are checked one by one: names, folder layout,
 * extensions and, for presets, the content as the context's services judge it. Along the way the
 * names of presets, NKS presets and NKS previews are gathered per product, and after the last
 * entry they are compared with each other. Problems become errors and accepted files become notes;
 * one error fails the run and keeps packing from starting. The reports gather in the context, and
 * its finalize writes them out.
 */
#include "archives/OX_SoundsetVerify.h"

#include <boost/filesystem/path.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/object/OX_Types.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;

namespace {

// Space as the classic locale has it; bytes from 0x80 on never count.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Cuts blanks from both ends and keeps those inside. A text of blanks alone becomes empty, since
// the first loop then stops at `end`.
std::string trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool isTrimmed(const std::string& text) { return trimmed(text) == text; }

// Splits at '/' and drops empty pieces, so "Presets//Strion/a.h2p" and "/Presets/Strion/a.h2p"
// give the same three parts. An empty path, or one made of slashes, gives an empty list, so
// callers must check before taking parts[0].
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) out.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// The entry's path below its top folder and product folder, without its last
// extension (the last two for previews).
std::string baseName(const std::vector<std::string>& parts, int extensions) {
    std::string base;
    // Starts at index 2 to leave out the kind and the product, so that names from different top
    // folders can be compared. "Presets/Strion/Bass/Deep.h2p" with one extension and "NKS
    // Previews/Strion/Bass/Deep.nksf.ogg" with two both become "Bass/Deep".
    for (size_t i = 2; i < parts.size(); ++i) base += (base.empty() ? "" : "/") + parts[i];
    for (int k = 0; k < extensions; ++k) {
        const size_t slash = base.rfind('/');
        const size_t dot = base.rfind('.');
        // A dot counts only within the last component and not right after its slash. Thus
        // "v1.2/Deep" keeps its folder name whole and "Bass/.hidden" is not cut down to nothing.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) base.erase(dot);
    }
    return base;
}

std::string lastComponent(const std::string& base) {
    const size_t slash = base.rfind('/');
    return slash == std::string::npos ? base : base.substr(slash + 1);
}

// Product name -> base names, ordered, so the problems come in a fixed order.
using Table = std::map<std::string, std::set<std::string>>;
// The base names found for one kind of product, by product. Instruments and effects are kept in
// separate groups so that they are compared only among themselves.
struct Group {
    Table presets, nksPresets, nksPreviews;
};

// Checks one opened set. It holds references only, so the reader, report, context and progress
// must outlive it, and an object is meant for a single run because the tables fill up as it goes.
class PathCheck {
public:
    PathCheck(Reader& reader, VerifyReport& report, const VerifyThreadContext& context, bool isFolder,
              OX_DisplayInfo::Progress& progress)
        : reader_(reader), report_(report), context_(context), isFolder_(isFolder), progress_(progress) {}

    // The order matters: the entry checks need the factory flag, the sub-products and the title,
    // and the comparison at the end needs the tables the entry checks fill.
    void run() {
        factory_ = reader_.hasUserData("factory_content");
        checkConfig(reader_, report_);
        // Without the key the list stays empty and the run goes on. Entries that need a product
        // folder are then reported as unsupported as well, so one missing key can cause many
        // errors.
        if (const auto* subs = reader_.findUserData<std::vector<std::string>>("sub_product")) subs_ = *subs;
        else problem(fmt::format("soundset has no key '{}'.", "sub_product"));
        title_ = reader_.getTitle();
        progress_.pushText("verifying files");
        const auto& entries = reader_.entries();
        const size_t n = entries.size();
        for (size_t i = 0; i < n; ++i) {
            // One entry has no steps between its start and its end.
            progress_.setProgress(n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) * 100.0f : 100.0f);
            // With 5 entries the share shown before each is 0, 25, 50, 75 and 100. Dividing by n -
            // 1 is what makes the last one reach 100, and n == 1 would divide by zero.
            checkEntry(entries[i]);
        }
        crossCheck(groups_[0]);
        crossCheck(groups_[1]);
    }

private:
    void problem(std::string text) { report_.errors.push_back(std::move(text)); }
    void note(std::string text) { report_.notes.push_back(std::move(text)); }

    bool listed(const std::string& product) const {
        return std::find(subs_.begin(), subs_.end(), product) != subs_.end();
    }

    void checkEntry(const Entry& entry) {
        const std::string& path = entry.path;
        // This comes before the size check so that folder names are covered too. It sees only the
        // two ends of the whole path; blanks before an extension are left to stemRule.
        if (!isTrimmed(path))
            problem(fmt::format("{} '{}' is not trimmed. Should be '{}'", entry.size ? "file name" : "directory name",
                                path, trimmed(path)));
        // Entries of size 0 are folders or empty files, and neither goes on to the content checks.
        // The config file was already handled by checkConfig and would otherwise be reported as
        // not recognized.
        if (entry.size == 0 || path == kConfigFile) return;
        const auto parts = components(path);
        if (parts.empty()) return;
        const std::string fileName = parts.back();
        // The Finder leaves this file in folders on macOS, so it is passed over when the set is
        // read from a folder. In an archive it is checked like any other file.
        if (isFolder_ && fileName == ".DS_Store") return;
        const std::string& top = parts[0];
        if (top == "Presets" || top == "Modules") checkPreset(entry, parts);
        else if (top == "Tunefiles") checkByExtension(entry, "tune file name '{}' is not trimmed. Should be '{}{}'", {".tun"}, "tunefile: '{}'", "'{}' unknown file in directory");
        else if (top == "Documentation") checkByExtension(entry, "documentationm file name '{}' is not trimmed. Should be '{}{}'", {".pdf", ".txt"}, "documentation file: '{}'", "'{}' unknown or misplaced file");
        else if (top == "Wavetables") checkWavetable(entry, parts);
        else if (top == "NKS Presets") checkNksPreset(entry, parts);
        else if (top == "NKS Previews") checkNksPreview(entry, parts);
        else problem(fmt::format("'{}' file not recognized", path));
    }

    // Finds blanks just before the extension, which the check of the whole path cannot see: "Deep
    // .h2p" ends in "p" but has the stem "Deep ", and the message proposes "Deep.h2p". `message`
    // is a run-time format and takes name, stem and extension in this order; a placeholder for a
    // fourth value would make fmt throw.
    void stemRule(const Entry& entry, const char* message) {
        const bfs::path name = bfs::path(entry.path).filename();
        const std::string stem = name.stem().string();
        if (!isTrimmed(stem))
            problem(fmt::format(fmt::runtime(message), name.string(), trimmed(stem), name.extension().string()));
    }

    // The product an entry below `folder` belongs to; nothing after a problem.
    std::optional<std::string> productFolder(const std::vector<std::string>& parts, const std::string& path,
                                             const std::string& folder) {
        // Outside factory content a file may lie neither directly in the top folder nor directly
        // in a product folder. "Presets/Strion/Deep.h2p" is refused and
        // "Presets/Strion/Bass/Deep.h2p" is accepted; with the factory flag both pass.
        if (!factory_ && parts.size() >= 2) {
            const std::string& parent = parts[parts.size() - 2];
            if (parent == folder || listed(parent)) {
                problem(fmt::format("'{}' requires a subfolder.", path));
                return std::nullopt;
            }
        }
        // The product is the second component and must match the config's list exactly, letter
        // case included. A path of one component gives an empty product, which is reported with an
        // empty name.
        const std::string product = parts.size() >= 2 ? parts[1] : std::string();
        if (!listed(product)) {
            problem(fmt::format("in path '{}' product '{}' not supported.", path, product));
            return std::nullopt;
        }
        return product;
    }

    // Chooses the table group by the kind the service reports, 0 for instruments and any other
    // value for effects. Without the service, or for a product it does not know, the entry is
    // reported and null returned, so callers must stop there. `unsupported` takes the path and
    // then the product.
    Group* groupOf(const std::string& product, const char* unsupported, const std::string& path) {
        const auto kind = context_.services.productKind ? context_.services.productKind(product) : std::nullopt;
        if (!kind) {
            problem(fmt::format(fmt::runtime(unsupported), path, product));
            return nullptr;
        }
        return &groups_[*kind == 0 ? 0 : 1];
    }

    // Passes the content to the scan service. Without that service the result is a default Scan,
    // and the caller treats it like a real one.
    VerifyServices::Scan scan(const std::string& path, std::string_view bytes, const std::string& product,
                              const std::string& module, bool nks) const {
        return context_.services.scan ? context_.services.scan(path, bytes, product, module, nks)
                                      : VerifyServices::Scan{};
    }

    // The name shown as expected in an error: the folder's own product or module, or the context's
    // name when that is empty.
    std::string expected(const std::string& ownName) const {
        return ownName.empty() ? context_.expectedName : ownName;
    }

    // Handles files below "Presets" and "Modules". Both are read and scanned, but the product
    // comes from the path for the one and from the config for the other, and only "Presets" files
    // enter the tables.
    void checkPreset(const Entry& entry, const std::vector<std::string>& parts) {
        const std::string& path = entry.path;
        stemRule(entry, "file name '{}' is not trimmed. Should be '{}{}'");
        const auto bytes = reader_.readFile(path);
        // Reading failed, which is an error of this entry alone; the remaining entries are still
        // checked.
        if (!bytes) {
            problem(fmt::format("'{}' could not be loaded.", path));
            return;
        }
        const bool isPreset = parts[0] == "Presets";
        std::string product, module = "main";
        if (isPreset) {
            const auto p = productFolder(parts, path, "Presets");
            if (!p) return;
            product = *p;
        } else {
            // The second component is the module's folder name, and the table turns it into the
            // short name the scan compares with. A folder missing from the table ends the check,
            // as there is nothing to compare the content with.
            const std::string folder = parts.size() >= 2 ? parts[1] : std::string();
            const auto& names = context_.services.moduleShortNames;
            const auto it = names.find(folder);
            if (it == names.end()) {
                problem(fmt::format("'{}' could not determine module shortname for '{}'.", path, folder));
                return;
            }
            module = it->second;
            // Module presets belong to the first sub-product; without one to none.
            product = subs_.empty() ? std::string() : subs_.front();
        }
        // The view points into `bytes`, which stays alive until the method returns, so the content
        // is not copied for the scan.
        const auto result = scan(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                 product, module, false);
        Group* group = groupOf(product, "preset '{}', subproduct {} not supported", path);
        if (!group) return;
        // Type 0 is a match, 1 and 2 are a wrong product or module, 3 is a support file that only
        // earns a note, and 4 is an unknown file. Other values are passed over without a message.
        switch (result.type) {
            case 0:
                // A matching module file ends here: it needs no author or bank and gets no line in
                // the manifest.
                if (!isPreset) break;
                // Recorded before the author and bank are looked at, so a preset lacking them is
                // not reported a second time as a missing counterpart.
                group->presets[product].insert(baseName(parts, 1));
                {
                    const auto meta = context_.services.authorAndBank
                                          ? context_.services.authorAndBank(std::string_view(
                                                reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                                          : std::pair<std::string, std::string>{};
                    // The author is asked for first and the bank only when the author is there, so
                    // a preset lacking both yields one error. Without the service both are empty,
                    // and the author is reported missing.
                    if (meta.first.empty()) problem(fmt::format("preset '{}' requires Author name.", path));
                    else if (meta.second.empty()) problem(fmt::format("preset '{}' requires Bank name.", path));
                    else note(fmt::format("preset '{}' (verified)", path));
                }
                break;
            case 1:
                problem(fmt::format("'{}' wrong product name, found: '{}' expected: '{}'", path, result.found,
                                    expected(product)));
                break;
            case 2:
                problem(fmt::format("'{}' wrong module name, found: '{}' expected: '{}'", path, result.found,
                                    expected(module)));
                break;
            case 3: note(fmt::format("'{}' is support file. Please check if it is required.", path)); break;
            case 4: problem(fmt::format("'{}' unknown or misplaced file", path)); break;
            default: break;
        }
    }

    // For kinds judged by extension alone; the content is not read. The comparison is exact, so
    // ".PDF" is refused where ".pdf" is listed. `accepted` and `refused` are run-time formats that
    // take the path.
    void checkByExtension(const Entry& entry, const char* stemMessage, std::initializer_list<const char*> extensions,
                          const char* accepted, const char* refused) {
        stemRule(entry, stemMessage);
        const std::string extension = bfs::path(entry.path).extension().string();
        const bool known = std::any_of(extensions.begin(), extensions.end(),
                                       [&](const char* e) { return extension == e; });
        if (known) note(fmt::format(fmt::runtime(accepted), entry.path));
        else problem(fmt::format(fmt::runtime(refused), entry.path));
    }

    void checkWavetable(const Entry& entry, const std::vector<std::string>& parts) {
        stemRule(entry, "wavetable file name '{}' is not trimmed. Should be '{}{}'");
        // Tests the direct parent, so a file lying straight in "Wavetables" stops here with a
        // plain message instead of having its own name compared with the title.
        if (parts.size() < 2 || parts[parts.size() - 2] == "Wavetables") {
            problem(fmt::format("'{}' requires a subfolder.", entry.path));
            return;
        }
        // The first folder must carry the set's title exactly, letter case included. Further
        // folders may follow: for a set "Deep", "Wavetables/Deep/Saws/a.wav" passes.
        if (parts[1] != title_) {
            problem(fmt::format("'{}' requires subfolder of same name as soundset: '{}'.", entry.path, title_));
            return;
        }
        const std::string extension = bfs::path(entry.path).extension().string();
        if (extension == ".wav" || extension == ".zkm") note(fmt::format("wavetable file: '{}'", entry.path));
        else problem(fmt::format("'{}' unknown or misplaced file", entry.path));
    }

    // The extension is checked before the file is read, so a stray file costs no read. After that
    // the order is product, group, the extension the group asks for, and the scan; the first
    // failure ends the check, so an entry gives one error here.
    void checkNksPreset(const Entry& entry, const std::vector<std::string>& parts) {
        const std::string& path = entry.path;
        const std::string extension = bfs::path(path).extension().string();
        if (extension != ".nksf" && extension != ".nksfx") {
            problem(fmt::format("'{}' unknown or misplaced file", path));
            return;
        }
        const auto bytes = reader_.readFile(path);
        if (!bytes) {
            problem(fmt::format("'{}' could not be loaded", path));
            return;
        }
        const auto product = productFolder(parts, path, "NKS Presets");
        if (!product) return;
        Group* group = groupOf(*product, "nks preset '{}', subproduct {} not supported", path);
        if (!group) return;
        // The group tells which extension is right: instruments need ".nksf" and effects need
        // ".nksfx". Only the other of the two can be left at this point, which is why the messages
        // can name it outright.
        const bool instrument = group == &groups_[0];
        if (instrument && extension != ".nksf") {
            problem(fmt::format("'{}' extension should be '.nksf' but is '.nksfx'", path));
            return;
        }
        if (!instrument && extension != ".nksfx") {
            problem(fmt::format("'{}' extension should be '.nksfx' but is '.nksf'", path));
            return;
        }
        const auto result = scan(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                 *product, "main", true);
        // Only a verified NKS preset enters the table. One that fails the scan is therefore also
        // missing from the comparison, and its preset can show up there as lacking a counterpart.
        if (result.type == 0) {
            group->nksPresets[*product].insert(baseName(parts, 1));
            note(fmt::format("nks preset '{}' (verified)", path));
        } else if (result.type == 1) {
            problem(fmt::format("'{}' wrong product name, found: '{}' expected: '{}'", path, result.found,
                                expected(*product)));
        } else {
            problem(fmt::format("'{}' unkown or misplaced file", path));
        }
    }

    void checkNksPreview(const Entry& entry, const std::vector<std::string>& parts) {
        const std::string& path = entry.path;
        const bfs::path p(path);
        if (p.extension() != ".ogg") {
            problem(fmt::format("'{}' unknown file in directory", path));
            return;
        }
        // Taking the extension of the stem yields the inner one: "Deep.nksf.ogg" has the stem
        // "Deep.nksf" and so ".nksf". A plain "Deep.ogg" gives an empty one and is refused.
        const std::string inner = p.stem().extension().string();
        if (inner != ".nksf" && inner != ".nksfx") {
            problem(fmt::format("'{}' ogg file requires extension '.nksf.ogg' or '.nksfx.ogg'", path));
            return;
        }
        const auto product = productFolder(parts, path, "NKS Previews");
        if (!product) return;
        Group* group = groupOf(*product, "NKS Preview '{}', subproduct {} not supported", path);
        if (!group) return;
        // Two extensions are removed so that the name equals that of the NKS preset it belongs to.
        group->nksPreviews[*product].insert(baseName(parts, 2));
        note(fmt::format("nks preview '{}' found", path));
    }

    // Gives null both for a product that is not in the table and for one with an empty set, so the
    // caller needs a single test and may rely on a set it gets having names.
    static const std::set<std::string>* namesFor(const Table& table, const std::string& product) {
        const auto it = table.find(product);
        return it == table.end() || it->second.empty() ? nullptr : &it->second;
    }

    // Compares the tables of one group, first product by product and then name by name. It must
    // run after the last entry, since a counterpart may come anywhere in the archive.
    void crossCheck(const Group& g) {
        // A group without any previews passes, as previews are optional. If NKS presets exist for
        // products A and B but previews only for A, the sizes 2 and 1 differ and B is reported.
        if (!g.nksPreviews.empty() && g.nksPreviews.size() != g.nksPresets.size()) {
            std::vector<std::string> lacking;
            for (const auto& entry : g.nksPresets)
                if (!g.nksPreviews.count(entry.first)) lacking.push_back(entry.first);
            if (lacking.size() >= 2)
                problem(fmt::format("products {} have no NKS previews", joinNames(lacking, ", ")));
            else if (lacking.size() == 1)
                problem(fmt::format("product {} has no NKS previews", lacking.front()));
        }
        // Goes through the config's products for both groups. A product that belongs to the other
        // group has no names in this one, gets three null pointers and causes no message.
        for (const std::string& p : subs_) {
            const auto* presets = namesFor(g.presets, p);
            const auto* nks = namesFor(g.nksPresets, p);
            const auto* previews = namesFor(g.nksPreviews, p);
            if (presets) {
                std::map<std::string, int> counts;
                // Counts names without their folders: "Bass/Deep" and "Lead/Deep" lie in different
                // places but make "Deep" appear 2 times, which is reported.
                for (const std::string& base : *presets) ++counts[lastComponent(base)];
                for (const auto& [name, count] : counts)
                    if (count > 1)
                        problem(fmt::format("preset name '{}' is not unique, appears {} times.", name, count));
                if (nks) {
                    // Presets and NKS presets are paired by their last component alone, so the two
                    // may be sorted into different folders. The full names are kept as values for
                    // the messages.
                    std::map<std::string, std::vector<std::string>> byName;
                    for (const std::string& base : *nks) byName[lastComponent(base)].push_back(base);
                    std::set<std::string> pairedNks;
                    for (const std::string& base : *presets) {
                        // operator[] creates an empty list for an unknown name, so "no such name"
                        // and "all used up" look the same here, and both mean that this preset has
                        // no counterpart.
                        auto& candidates = byName[lastComponent(base)];
                        if (candidates.empty()) {
                            problem(fmt::format("preset '{}' has no NKS preset counterpart", base));
                        } else {
                            pairedNks.insert(candidates.front());
                            // Each NKS preset serves one preset. With "Bass/Deep" and "Lead/Deep"
                            // but a single NKS "Deep", the first takes it and the second is
                            // reported.
                            candidates.erase(candidates.begin());
                        }
                    }
                    // What was not taken above is left over, which gives the check in the other
                    // direction.
                    for (const std::string& base : *nks)
                        if (!pairedNks.count(base))
                            problem(fmt::format("NKS preset '{}' has no preset counterpart", base));
                } else if (previews) {
                    problem(fmt::format(
                        "Archive contains z-ka presets and NKS previews for product {}, but no NKS presets", p));
                }
            }
            if (nks && previews) {
                // Previews are compared by the full name with its folders, unlike the pairing
                // above. A preview "Lead/Deep" does not serve an NKS preset "Bass/Deep", and both
                // sides are then reported.
                for (const std::string& base : *nks)
                    if (!previews->count(base)) problem(fmt::format("NKS preset '{}' has no NKS preview", base));
                for (const std::string& base : *previews)
                    if (!nks->count(base))
                        problem(fmt::format("NKS preview '{}' has no NKS preset counterpart", base));
            }
        }
    }

    Reader& reader_;
    VerifyReport& report_;
    const VerifyThreadContext& context_;
    const bool isFolder_;
    OX_DisplayInfo::Progress& progress_;
    bool factory_ = false;
    std::vector<std::string> subs_;
    std::string title_;
    Group groups_[2];  // instruments, effects
};

}  // namespace

std::string joinNames(const std::vector<std::string>& names, const std::string& separator) {
    std::string out;
    // The separator goes before each name but the first, so one name stands alone and an empty
    // list gives an empty text.
    for (size_t i = 0; i < names.size(); ++i) out += (i ? separator : std::string()) + names[i];
    return out;
}

// The verdict depends on the errors alone. The manifest follows in both cases, so a failed report
// still lists the files that were accepted.
std::string verifyReportText(const VerifyReport& report) {
    std::string out;
    if (report.errors.empty()) {
        out = fmt::format("verify for path {} passed.", report.path);
    } else {
        out = fmt::format("verify for path {} reported {} problem(s):{}{}", report.path, report.errors.size(), "\n",
                          "\n");
        for (const std::string& line : report.errors) out += line + "\n";
    }
    out += "\n\nmanifest:\n\n";
    for (const std::string& line : report.notes) out += line + "\n";
    return out;
}

void writeVerifyReport(const VerifyReport& report, std::FILE* out) {
    const std::string text = verifyReportText(report);
    // Written by length and not as a C string, so a zero byte in an entry name does not cut the
    // report short. The stream stays open; closing it is the caller's business.
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

std::string verifyLogPath(const std::string& path) {
    std::string base = path;
    // A closing slash is dropped so that the log lands beside the folder and not inside it:
    // "/sets/Deep/" gives "/sets/Deep.zka-soundset-log.txt". For an archive the ending follows the
    // extension.
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + ".zka-soundset-log.txt";
}

// Both the file name and the layout must fit: for "Strion" the name is "Strion_NKS_Previews.zip"
// exactly, and each entry must lie below ".previews". One entry elsewhere makes the answer false.
// Without entries the name decides, and an empty product is refused at once.
bool isNKSPreviewArchive(const Reader& reader, const std::string& product) {
    static const std::string suffix = "_NKS_Previews.zip";
    if (product.empty()) return false;
    // The archive is named after the product it previews.
    if (bfs::path(reader.getPath()).filename().string() != product + suffix) return false;
    for (const Entry& entry : reader.entries()) {
        const auto parts = components(entry.path);
        if (parts.empty() || parts[0] != ".previews") return false;
    }
    return true;
}

// Writes one log per report, replacing an older log of the same name. It reads `reports`, which
// the worker fills, so it belongs after the worker has finished.
void VerifyThreadContext::finalize() {
    for (const VerifyReport& report : reports) {
        const std::string log = verifyLogPath(report.path);
        std::FILE* file = std::fopen(log.c_str(), "w+b");
        if (!file) {
            OX_FilesLog::format("ERROR: could not write verify log '{}'.", log);
            // With no log file the report goes to stderr so that the result is not lost.
            // `continue` skips the rest, as there is neither a file to close nor one to open.
            writeVerifyReport(report, stderr);
            continue;
        }
        writeVerifyReport(report, file);
        std::fclose(file);
        // The log is closed before it is opened for the user, so the other program finds it
        // complete. A run with verifyOnly 1 shows it in any case, other runs only when there are
        // errors.
        if (!report.errors.empty() || verifyOnly == 1) OX_FilesystemSupport::openWithDefaultApp(log);
    }
}

std::thread pack(Type type, std::vector<std::string> paths, Verbose verbose, ProgressPtr progress,
                 VerifyContextPtr context) {
    // The closure holds its own paths and shares the progress and the context, so both outlive the
    // caller's references for as long as the thread runs.
    return std::thread([type, paths = std::move(paths), verbose, progress = std::move(progress),
                        context = std::move(context)] { verifyThreadMain(type, paths, verbose, progress, context); });
}

void verifyThreadMain(Type type, const std::vector<std::string>& paths, Verbose verbose, ProgressPtr progress,
                      VerifyContextPtr context) {
    // Stands outside the try block so that it is destroyed after the handler: the job is marked as
    // ended only once a failure has been logged.
    Finisher finisher(progress, context);
    try {
        // A cancelled verification can still return true, because it stops early with no error
        // found so far. That is why the cancel flag is asked again before packing.
        const bool passed = __verifyArchive(paths, verbose, progress, context);
        // A verify-only run ends with the verification.
        if (passed && context->verifyOnly == 0 && !context->isCancelled())
            packThreadMain(type, paths, std::nullopt, verbose, progress, context);
    } catch (const std::exception& e) {
        OX_FilesLog::format("{}", e.what());
    }
}

bool __verifyArchive(const std::vector<std::string>& paths, Verbose verbose, ProgressPtr progress,
                     VerifyContextPtr context) {
    OX_STD::setThreadName("com.z-ka.verify-soundarchive");
    std::optional<Finisher> end;
    // The verification ends the job itself only when nothing follows it. With verifyOnly 0 packing
    // comes next, and ending here would tell the main thread too early that the worker is done.
    if (context->verifyOnly != 0) end.emplace(progress, context);
    progress->setTotal(static_cast<int>(paths.size()));
    // One failing path does not stop the loop: the others are still verified, so the user gets all
    // reports from one run. Only a cancel ends it early.
    bool allPassed = true;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (context->isCancelled()) break;
        const std::string& path = paths[i];
        VerifyReport report;
        report.path = path;
        progress->setCurrent(static_cast<int>(i + 1));
        progress->pushText(fmt::format("verifying '{}'", path));
        // An exception becomes an error in this path's report instead of leaving the function, so
        // the report is kept with what was found up to then and the next path gets its turn. A
        // "sub_product" key of another type ends up here, for example.
        try {
            const bool isFolder = !bfs::path(path).has_extension();
            std::unique_ptr<Reader> reader;
            const Type type = classifyPath(path);
            if (type == Type::DIR) reader = std::make_unique<DIR::Reader>();
            else if (type != Type::None) reader = std::make_unique<ZIP::Reader>();
            // A path of unknown type and one that fails to load each get a report with a single
            // error, so they too have a log and count as failed.
            if (!reader) {
                report.errors.push_back(fmt::format("'{}' has not archive format or doesn't exists.", path));
            } else if (!reader->load(path, Reader::RootPathType::Contents, Reader::defaultFilter)) {
                report.errors.push_back(fmt::format("'{}' failed to load.", path));
            } else {
                progress->pushText("preparing verify");
                progress->pushText("verifying config file");
                PathCheck(*reader, report, *context, isFolder, *progress).run();
            }
        } catch (const std::exception& e) {
            report.errors.push_back(fmt::format("INTERNAL ERROR: verify exception {}", e.what()));
        }
        // The report is printed before it is moved into the context, since `report` must not be
        // read after the move.
        if (verbose == Loud) writeVerifyReport(report, stderr);
        if (!report.errors.empty()) allPassed = false;
        context->reports.push_back(std::move(report));
    }
    return allPassed;
}

}  // namespace OX_FileArchive
