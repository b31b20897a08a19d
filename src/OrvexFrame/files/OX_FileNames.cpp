/*
 * Builds, checks and trims file names and finds names that are not yet in use on disk.
 * incrementCountStr and uniquePath both test candidates with pathIsTaken: the first counts on from
 * a number in the name and has no upper count, the second asks a callback for names and gives up
 * at a limit. Neither creates or reserves anything, so a result is free only at the moment of the
 * test. The other functions work on text alone; removeExtension shortens the caller's buffer in
 * place.
 */
#include "OrvexFrame/files/OX_FileNames.h"

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_STD {

const char kForbiddenFileNameChars[] = "\"%*/:<=>?\\|";

namespace {

// strchr also finds the terminating zero of the list, so without the first test a zero byte inside
// a name would count as forbidden.
bool isForbidden(char c) { return c != 0 && std::strchr(kForbiddenFileNameChars, c) != nullptr; }

// An empty text passes. incrementCountStr relies on it: "Bass " keeps its own separator and goes
// on with firstNumber.
bool allDigits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Length <= want that does not end inside a UTF-8 sequence.
size_t utf8Boundary(const std::string& s, size_t want) {
    while (want > 0 && want < s.size() && (static_cast<unsigned char>(s[want]) & 0xC0) == 0x80) --want;
    // The loop steps back while the first byte to be cut off is a continuation byte (10xxxxxx).
    // Cutting "é" (C3 A9) after one byte therefore gives 0, not half a character.
    return want;
}

std::string numberText(long long n, int width) {
    std::string t = std::to_string(n);
    if (width > 0 && t.size() < static_cast<size_t>(width)) t.insert(0, static_cast<size_t>(width) - t.size(), '0');
    return t;
}

}  // namespace

bool isValidFileName(std::string_view name) {
    for (char c : name)
        if (isForbidden(c)) return false;
    return true;
}

std::string makeValidFileName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (isForbidden(c)) c = ' ';
    return out;
}

boost::filesystem::path pathWithExtension(const boost::filesystem::path& folder, const std::string& name,
                                          const std::string& extension) {
    std::string file = name;
    if (extension.empty() || extension[0] != '.') file += '.';
    file += extension;
    return folder / file;
}

bool pathIsTaken(const boost::filesystem::path& path) {
    boost::system::error_code ec;
    // The link itself counts: a dangling link is a taken name, and writing
    // through it would land wherever it points.
    const auto st = boost::filesystem::symlink_status(path, ec);
    if (ec) return false;
    return st.type() != boost::filesystem::file_not_found && st.type() != boost::filesystem::status_error;
}

// Counting starts at the name's own number, not the one after it: "Bass 2" comes back as it is
// when free, and otherwise "Bass 3" is tried.
boost::filesystem::path incrementCountStr(const boost::filesystem::path& folder, const std::string& name,
                                          size_t maxLength, const std::string& extension, char separator,
                                          int firstNumber) {
    std::string prefix;
    int width = 0;
    std::optional<long long> existing;
    const size_t sep = name.rfind(separator);
    if (sep != std::string::npos) {
        const std::string tail = name.substr(sep + 1);
        if (allDigits(tail)) {
            prefix = name.substr(0, sep + 1);
            if (!tail.empty()) {
                // Only a leading zero sets a width, which is a minimum: "Bass 09" is followed by
                // "Bass 10", and "Bass 099" by "Bass 100".
                if (tail[0] == '0') width = static_cast<int>(tail.size());
                try {
                    // Digits beyond the range of int throw. The name is then treated as one
                    // without a number, so "Take 99999999999" goes on as "Take 99999999999 2".
                    existing = std::stoi(tail);
                } catch (const std::exception& e) {
                    OX_FilesLog::format("Can't convert countStr for string '{}':{}", prefix, e.what());
                    prefix.clear();
                    width = 0;
                    existing.reset();
                }
            }
        }
    }
    // The prefix always ends in the separator, so shortening can cut the text
    // in front of it and keep the name readable ("Soundscape" -> "Sound 2").
    if (prefix.empty()) prefix = name + separator;

    // The counter is wider than int, so a name ending in 2147483647 can still count on.
    for (long long n = existing ? *existing : firstNumber;; ++n) {
        const std::string number = numberText(n, width);
        std::string candidate = prefix + number + extension;
        // With maxLength 8, "Soundscape 2" has 12 bytes, so cut is 12 + 1 - 8 = 5 and the stem
        // shrinks to "Sound", giving "Sound 2" with 7 bytes. The shorter prefix is kept for later
        // rounds and cut again when the number gains a digit.
        if (candidate.size() >= maxLength && !prefix.empty()) {
            const size_t cut = candidate.size() + 1 - maxLength;
            const std::string stem = prefix.substr(0, prefix.size() - 1);
            if (cut <= stem.size()) prefix = stem.substr(0, utf8Boundary(stem, stem.size() - cut)) + separator;
            else prefix.clear();  // the maximum cannot be met: number and extension only
            candidate = prefix + number + extension;
        }
        boost::filesystem::path p = folder / candidate;
        if (!pathIsTaken(p)) return p;
    }
}

std::optional<boost::filesystem::path> uniquePath(const boost::filesystem::path& folder,
                                                  const boost::filesystem::path& firstCandidate,
                                                  const std::function<std::string(int)>& nameFor, int firstNumber) {
    try {
        boost::filesystem::path p = firstCandidate;
        int counter = firstNumber;
        // firstCandidate is tested as given; only the names from nameFor are joined to the folder.
        while (pathIsTaken(p)) {
            p = folder / nameFor(counter);
            ++counter;
            // The exception is caught below, so reaching the limit is logged and returned like any
            // other failure.
            if (counter > 9999) throw std::overflow_error(fmt::format("too many files '{}'", p.string()));
        }
        return p;
    } catch (const std::exception& e) {
        OX_FilesLog::format("ERROR[OX_STD::uniquePath({},{})]: {}", folder.string(), firstCandidate.string(),
                            e.what());
    } catch (...) {
        OX_FilesLog::format("ERROR[OX_STD::uniquePath({},{})]: {}", folder.string(), firstCandidate.string(),
                            "unknown error");
    }
    return std::nullopt;
}

std::string intToPaddedString(int value, int width, char fill) {
    std::ostringstream out;
    // Fill goes in front of the sign: -5 in width 4 with '0' gives "00-5".
    out << std::setw(width) << std::setfill(fill) << std::right << value;
    return out.str();
}

void removeExtension(char* path, const char* extensionList) {
    if (!path || !extensionList) return;
    const size_t pathLen = std::strlen(path);
    const char* item = extensionList;
    bool last = false;
    if (*item == ',') {
        ++item;
        last = true;
    }
    while (*item) {
        const char* end = last ? item + std::strlen(item) : std::strchr(item, ',');
        if (!end) end = item + std::strlen(item);
        size_t len = static_cast<size_t>(end - item);
        if (len > 30) len = 30;
        // The length test keeps the index of the point inside the path, and empty items are
        // skipped. For "lead.fxp" and "fxp" the point is expected at 8 - 3 - 1 = 4, and the path
        // becomes "lead".
        if (len > 0 && pathLen > len && path[pathLen - len - 1] == '.' &&
            std::strncmp(path + pathLen - len, item, len) == 0) {
            path[pathLen - len - 1] = 0;
            return;
        }
        // At the last item `end` is the terminator; stepping past it would read beyond the list.
        if (!*end) break;
        item = end + 1;
    }
}

const char* fileNameOf(const char* path) {
    if (!path) return path;
    const size_t len = std::strlen(path);
    const char* result = path;
    // Writing the bound as i + 1 < len avoids an underflow for an empty path. In "a/b/" the final
    // separator is not visited, so the result is "b/".
    for (size_t i = 1; i + 1 < len; ++i)
        if (path[i] == '/' || path[i] == '\\') result = path + i + 1;
    return result;
}

char* fileNameOf(char* path) { return const_cast<char*>(fileNameOf(static_cast<const char*>(path))); }

}  // namespace OX_STD
