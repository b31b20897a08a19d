/*
 * Reads and writes a product's preferences as lines of text statements. A load finds the support
 * folder, reads the whole file into memory and cuts it into lines; each statement is interpreted,
 * its value split at colons, and the result handed to a storage object. Writing goes the other
 * way: entries are formatted, each line is first run through the same reading code, and only texts
 * that come back unchanged are put in the file. File access is serialised by one process-wide
 * mutex, while two counters tell callbacks that a load is running.
 */
#include "ObjectLibrary/OX_Preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "ObjectLibrary/OX_ScriptLine.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/std/OX_LineReader.h"
#include "OrvexFrame/std/OX_Memory.h"

// Frees only what the entry owns. The value names come from OX_ALLOCATE and go back through
// OX_DEALLOCATE, not delete. `next` is left alone, so whoever owns the list must walk it and free
// each entry.
OX_PreferenceEntry::~OX_PreferenceEntry() {
    delete[] menuTitle;
    if (valueNames) OX_DEALLOCATE(valueNames);
}

namespace OX_Preferences {

namespace {

std::atomic<int32_t> gLoading{0};
thread_local int32_t tLoading = 0;

// Marks a load on this thread and in the process for its scope.
class LoadingScope {
public:
    LoadingScope() {
        ++tLoading;
        gLoading.fetch_add(1);
    }
    ~LoadingScope() {
        --tLoading;
        gLoading.fetch_sub(1);
    }
};

constexpr const char* kVProperty = "V_PROPERTY";

// One statement of a preference line, as the reader sees it.
struct Statement {
    bool isProperty = false;  // first word "V_PROPERTY"
    const char* first = "";
    const char* name = nullptr;
    const char* value = nullptr;
    int32_t id = 0;
};

Statement interpret(OX_ScriptLine* words) {
    Statement s;
    // An empty statement keeps `first` as "", so the comparison below needs no null check.
    if (words->wordCount > 0) s.first = words->words[0];
    s.isProperty = std::strcmp(s.first, kVProperty) == 0;
    if (!s.isProperty) return s;
    int32_t count = 0;
    findScriptAttribute(words, OX_ScriptAttr::Id, &count);
    // The integer is read only when the lookup reports at least one; a missing id therefore reads
    // as 0.
    s.id = count > 0 ? words->ints[0] : 0;
    s.value = findScriptAttribute(words, OX_ScriptAttr::Value, nullptr);
    s.name = findScriptAttribute(words, OX_ScriptAttr::Name, nullptr);
    return s;
}

// Splits a value into group, name and value; false unless there are exactly
// two separating colons. `buffer` holds kMaxValueChars + 2 bytes.
bool splitValue(const char* value, char* buffer, const char* fields[3]) {
    // At most 254 characters are taken, which leaves room in the 256-byte buffer for the
    // terminator.
    const size_t length = strnlen(value, kMaxValueChars);
    std::memcpy(buffer, value, length);
    buffer[length] = 0;
    if (length < 2) return false;
    fields[0] = buffer;
    int32_t separators = 0;
    // Starting at 1 means a leading colon never separates, so the group cannot be empty: ":a:b"
    // has one separator and is refused. "a:b:c" is cut at 1 and 3, giving fields at 0, 2 and 4.
    // "a::c" passes with an empty name, and "a:b:" with an empty value.
    for (size_t i = 1; i < length; ++i) {
        // A colon right after a backslash stays in its field; an earlier
        // separator has already become a zero byte here.
        if (buffer[i] != ':' || buffer[i - 1] == '\\') continue;
        ++separators;
        if (separators <= 2) {
            buffer[i] = 0;
            fields[separators] = buffer + i + 1;
        }
    }
    return separators == 2;
}

// Formats one preference line (without its line feed) into `buffer`;
// returns its length, or -1 when it would not fit.
int32_t formatPreferenceLine(char* buffer, size_t size, int32_t id, const char* group, const char* name,
                             const char* value) {
    const int32_t n = OX_STD::snprintf(buffer, size, "V_PROPERTY name='Preference' id='%d' value='%s:%s:%s'", id,
                                       group, name, value);
    // snprintf returns the length it wanted, not what it stored, so a cut line shows up here and
    // becomes -1.
    return n >= 0 && static_cast<size_t>(n) + 1 < size ? n : -1;
}

int32_t formatAuthorLine(char* buffer, size_t size, const char* author) {
    const int32_t n = OX_STD::snprintf(buffer, size, "V_PROPERTY name='Author' id='0' value='%s'", author);
    return n >= 0 && static_cast<size_t>(n) + 1 < size ? n : -1;
}

// Reads `line` as the reader would read it from a file: one whole statement
// within kMaxLineChars characters.
bool readsAsOneStatement(const char* line, int32_t length, OX_ScriptLine* words, Statement* out) {
    // A negative length is the formatter's "did not fit", passed straight in by the callers.
    if (length < 0 || length > kMaxLineChars) return false;
    int32_t position = 0;
    // The length includes the terminating zero, so a statement that was read to its very end
    // leaves `position` at length + 1.
    tokenizeScriptLine(&position, line, length + 1, words);
    if (position != length + 1) return false;  // something ended the statement early
    *out = interpret(words);
    return out->isProperty;
}

}  // namespace

// A function-local static is built on first use and thread-safely, so code running during static
// initialisation can lock it too.
std::mutex& prefsMutex() {
    static std::mutex mutex;
    return mutex;
}

bool isLoading() { return gLoading.load() > 0; }
bool isLoadingOnThisThread() { return tLoading > 0; }

// Maker "A" and subProduct "B" give "com.A.B.Preferences.txt"; a null `info` leaves both parts
// empty.
std::string fileNameFor(const OX_ProductInfo* info, bool older) {
    char name[kFileNameBytes];
    OX_STD::snprintf(name, sizeof name, older ? kOldFileNameFormat : kFileNameFormat, info ? info->maker : "",
                     info ? info->subProduct : "");
    return name;
}

void loadPreferences(const OX_ProductInfo* info, OX_IPreferencesStorage* storage) {
    std::lock_guard<std::mutex> lock(prefsMutex());
    // Declared after the lock, so it is destroyed first: the counters drop before another thread
    // can start its own load.
    LoadingScope loading;
    // Any false result leads to the older file. A current file that was read whole counts as
    // success even if none of its lines were usable.
    if (!readPreferencesFile(fileNameFor(info, false).c_str(), info, storage))
        readPreferencesFile(fileNameFor(info, true).c_str(), info, storage);
}

bool readPreferencesFile(const char* fileName, const OX_ProductInfo* info, OX_IPreferencesStorage* storage) {
    const OX_OptionalPath folder =
        SFindDirectoryForProduct(OX_FolderKind::MakerSupport, OX_FolderDomain::User, info, OX_FolderCreate::CreateMissing);
    if (!folder || !fileName) return false;
    const std::string path = (*folder / fileName).string();

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        boost::system::error_code ec;
        // A missing file is an ordinary case and stays silent; only one that exists but won't open
        // is logged. The error_code overload keeps exists() from throwing.
        if (boost::filesystem::exists(path, ec)) OX_FilesLog::format("ERROR: Can't open preferences file '{}'", path);
        return false;
    }
    struct stat status {};
    const bool sized = ::fstat(fileno(file), &status) == 0;
    // Saved at once, because later library calls may overwrite errno.
    const int sizeError = errno;
    if (!sized || status.st_size <= 0) {
        OX_FilesLog::format("Can't determine size of file '{}': {}", path,
                            sized ? "empty file" : std::strerror(sizeError));
        std::fclose(file);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size > kMaxFileBytes) {
        OX_FilesLog::format("ERROR: Preferences file '{}' is too large ({} bytes)", path, size);
        std::fclose(file);
        return false;
    }
    // The extra byte, zeroed below, keeps the text terminated even though the file holds no zero
    // at its end.
    char* text = static_cast<char*>(OX_ALLOCATE(size + 1));
    if (!text) {
        std::fclose(file);
        return false;
    }
    std::memset(text, 0, size + 1);
    const size_t read = std::fread(text, 1, size, file);
    std::fclose(file);
    if (read < size) {
        OX_FilesLog::format("ERROR: Can't read all bytes from file '{}', read {} expected {} bytes.", path, read, size);
        OX_DEALLOCATE(text);
        return false;
    }

    OX_LineReader reader(text, size, false);
    char line[kMaxLineChars + 1];
    for (int32_t n; (n = reader.readLine(line, kMaxLineChars)) != 0;) setPreferencesFromText(line, n, storage);
    OX_DEALLOCATE(text);
    return true;
}

void setPreferencesFromText(const char* line, int32_t length, OX_IPreferencesStorage* storage) {
    if (!line) return;
    OX_ScriptLine words;
    int32_t position = 0;
    // Only the tokenizer moves `position`, so one line may carry several statements, and a foreign
    // one is logged and skipped without losing those after it.
    while (position < length) {
        tokenizeScriptLine(&position, line, length, &words);
        const Statement s = interpret(&words);
        if (!s.isProperty) {
            OX_STD::print("setPreferencesFromText error: expecting \"V_PROPERTY\" got \"%s\"", s.first);
            continue;
        }
        // A property lacking its name or value is dropped without a message, as is one with a name
        // other than the two below.
        if (!s.value || !s.name) continue;
        if (std::strcmp(s.name, "Preference") == 0) {
            parsePreferenceValue(s.id, s.value, storage);
        } else if (std::strcmp(s.name, "Author") == 0) {
            if (storage) storage->setAuthor(s.value);
        }
    }
}

bool parsePreferenceValue(int32_t id, const char* value, OX_IPreferencesStorage* storage) {
    if (!value) return false;
    char buffer[kMaxValueChars + 2];
    const char* fields[3] = {};
    if (!splitValue(value, buffer, fields)) {
        OX_STD::print("Detected strange number of strings for prefs property '%s'", value);
        return false;
    }
    const int32_t kind =
        std::strcmp(fields[0], kAudioGroup) == 0 ? OX_PreferenceKind::Audio : OX_PreferenceKind::Normal;
    // The fields point into the local buffer, so a storage must copy whatever it wants to keep.
    // With no storage the value is still checked and the result is the same.
    if (storage) storage->setPreference(fields[0], fields[1], fields[2], id, kind, false);
    return true;
}

// Formats the line, reads it back and compares every part. Group "G", name "a:b" and value "1"
// become "G:a:b:1", which has three separators, so the entry is refused.
bool preferenceRoundTrips(int32_t id, const char* group, const char* name, const char* value) {
    if (!group || !name || !value) return false;
    char line[512];
    const int32_t length = formatPreferenceLine(line, sizeof line, id, group, name, value);
    OX_ScriptLine words;
    Statement s;
    if (!readsAsOneStatement(line, length, &words, &s)) return false;
    if (!s.name || std::strcmp(s.name, "Preference") != 0 || !s.value || s.id != id) return false;
    char buffer[kMaxValueChars + 2];
    const char* fields[3] = {};
    // splitValue looks at only 254 characters, so a longer value is refused here rather than
    // compared after a silent cut.
    if (std::strlen(s.value) > static_cast<size_t>(kMaxValueChars) || !splitValue(s.value, buffer, fields))
        return false;
    return std::strcmp(fields[0], group) == 0 && std::strcmp(fields[1], name) == 0 &&
           std::strcmp(fields[2], value) == 0;
}

bool authorRoundTrips(const char* author) {
    // The fixed text of an author line takes 40 characters, so the longest author makes a line of
    // 166, well inside the 255 that are read.
    if (!author || std::strlen(author) > static_cast<size_t>(kMaxAuthorChars)) return false;
    char line[512];
    const int32_t length = formatAuthorLine(line, sizeof line, author);
    OX_ScriptLine words;
    Statement s;
    if (!readsAsOneStatement(line, length, &words, &s)) return false;
    return s.name && std::strcmp(s.name, "Author") == 0 && s.value && std::strcmp(s.value, author) == 0;
}

bool scriptWordRoundTrips(const char* text) {
    if (!text) return false;
    char line[512];
    const int32_t n = OX_STD::snprintf(line, sizeof line, "x='%s'", text);
    if (n < 0 || static_cast<size_t>(n) + 1 >= sizeof line) return false;
    OX_ScriptLine words;
    int32_t position = 0;
    tokenizeScriptLine(&position, line, n + 1, &words);
    // For "ab" the line is "x='ab'", six characters, so the position must reach 7 with exactly two
    // words found: the "x" and the text.
    return position == n + 1 && words.wordCount == 2 && std::strcmp(words.words[1], text) == 0;
}

namespace {

// Whether the file holds exactly `text` (read with one call more than the
// text needs, so a longer file is told apart).
bool fileHolds(const boost::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // For a text of 100 bytes the buffer takes 101: an equal file stops at 100, a longer one fills
    // all 101 and fails the comparison.
    std::string held(text.size() + 1, '\0');
    size_t got = 0;
    while (got < held.size()) {
        const ssize_t n = ::read(fd, held.data() + got, held.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == text.size() && held.compare(0, got, text) == 0;
}

}  // namespace

std::string formatPreferences(const OX_PreferenceEntry* first, const char* author) {
    std::string text;
    // The formatters demand one byte to spare beyond the terminator, so 257 bytes admit a line of
    // exactly 255 characters, the most that is read back.
    char line[kMaxLineChars + 2];
    if (!authorRoundTrips(author ? author : "")) {
        OX_STD::print("ERROR: author text not written, it would not read back: '%s'", author ? author : "");
        // The author line is still written, with an empty value, so the file keeps its layout.
        author = "";
    }
    int32_t n = formatAuthorLine(line, sizeof line, author ? author : "");
    if (n >= 0) text.append(line, static_cast<size_t>(n)).push_back('\n');
    for (const OX_PreferenceEntry* e = first; e; e = e->next) {
        n = preferenceRoundTrips(e->id, e->group, e->name, e->value)
                ? formatPreferenceLine(line, sizeof line, e->id, e->group, e->name, e->value)
                : -1;
        if (n < 0) {
            // A skipped entry does not fail the write: writePreferences can still return true with
            // this setting absent from the file.
            OX_STD::print("ERROR: preference %s:%s not written, it would not read back", e->group, e->name);
            continue;
        }
        text.append(line, static_cast<size_t>(n)).push_back('\n');
    }
    return text;
}

bool writePreferences(const char* fileName, const OX_PreferenceEntry* first, const OX_ProductInfo* info,
                      const char* author) {
    // Held over both the comparison and the replacement, so no other reader or writer that takes
    // this mutex gets in between. It guards the file, not the entry chain.
    std::lock_guard<std::mutex> lock(prefsMutex());
    const OX_OptionalPath folder =
        SFindDirectoryForProduct(OX_FolderKind::MakerSupport, OX_FolderDomain::User, info, OX_FolderCreate::CreateMissing);
    if (!folder || !fileName || !*fileName) {
        OX_STD::print("Can't store UI Preferences");
        return false;
    }
    // An empty chain is only logged; the file is then written with just its author line.
    if (!first) OX_STD::print("myPrefRec == NULL");
    const std::string text = formatPreferences(first, author);
    // The editor writes its preferences as it opens and as it closes, and
    // mostly nothing changed: a file that already holds the text is left as
    // it is, sparing the main thread a replace and its flushes to disk.
    if (fileHolds(*folder / fileName, text)) return true;
    if (!OX_AtomicFile::replace(*folder / fileName, text)) {
        OX_STD::print("Can't store UI Preferences");
        return false;
    }
    return true;
}

}  // namespace OX_Preferences
