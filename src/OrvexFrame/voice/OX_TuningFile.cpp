#include "OrvexFrame/voice/OX_TuningFile.h"

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <string>

#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/std/OX_LineReader.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr int64_t kKeyOverflow = 1000000;

const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The key number of a key line: any five characters stand for the word and
// its blank, then blanks and tabs, an optional minus sign and digits (a minus
// sign alone reads as 0). False when the line holds no such number.
bool readKey(const char* line, int32_t* key) {
    const char* p = line;
    for (int i = 0; i < 5; ++i) {
        if (*p == 0) return false;
        ++p;
    }
    p = skipBlanks(p);
    const bool negative = *p == '-';
    if (negative) ++p;
    if (!negative && (*p < '0' || *p > '9')) return false;
    int64_t n = 0;
    // Anything beyond the key range is out of range; stop before it overflows.
    while (*p >= '0' && *p <= '9' && n <= kKeyOverflow) n = n * 10 + (*p++ - '0');
    *key = static_cast<int32_t>(negative ? -n : n);
    return true;
}

}  // namespace

void OX_TuningFile::parseTuningText(float* table, const char*, const char* text) {
    if (!table) return;
    for (int32_t n = 0; n < kKeys; ++n) table[n] = static_cast<float>(n);
    if (!text) return;
    // The exact section is read last, so its values win.
    for (const char* header : {"[Tuning]", "[Exact Tuning]"})
        if (const char* found = std::strstr(text, header)) readTuningSection(table, found + std::strlen(header));
}

void OX_TuningFile::parseTuningFile(float* table, const char*, const char* text) {
    parseTuningText(table, nullptr, text);
}

void OX_TuningFile::readTuningSection(float* table, const char* text) {
    if (!table || !text) return;
    OX_LineReader reader(text, false);
    char line[kLineChars + 1];
    while (reader.readLine(line, kLineChars) > 0) {
        const char* start = skipBlanks(line);
        if (*start == '[') break;
        if (*start == ';' || *start == 0) continue;

        int32_t key = -1;
        if (!readKey(start, &key) || key < 0 || key >= kKeys) continue;

        // The value follows the first "=" of this line; a line without one
        // has no value at all.
        const char* equals = std::strchr(start, '=');
        if (!equals) {
            OX_STD::print("bad line! found vars: %d", 1);
            continue;
        }
        const char* value = skipBlanks(equals + 1);
        if (*value == 0) {
            OX_STD::print("bad line! found vars: %d", 0);
            continue;
        }
        float cents = 0.0f;
        OX_STD::parseNumber(value, &cents, true);
        table[key] = cents * 0.01f;
    }
}

float OX_TuningFile::getClampedTuning(const float* table, int32_t n) {
    if (!table || n < 0 || n >= kKeys) return 0.0f;
    return table[n] > kMaxPitch ? kMaxPitch : table[n];
}

bool OX_TuningFile::loadTuningFile(const char* path, float* out) {
    if (!path || !out) return false;
    boost::system::error_code ec;
    if (!boost::filesystem::exists(path, ec)) return false;
    const uint64_t size = boost::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes) {
        OX_STD::print("Error while loading '%s': %s", path, ec ? ec.message().c_str() : "file too large");
        return false;
    }
    std::string text;
    if (size > 0) {
        OX_FileView::FileMap view(path);
        if (view.empty()) {
            OX_STD::print("Error while loading '%s': %s", path, "the file cannot be read");
            return false;
        }
        // The parser reads a zero-terminated text.
        text.assign(view.chars(), view.size());
    }
    float table[kKeys];
    parseTuningFile(table, path, text.c_str());
    for (int32_t n = 0; n < kKeys; ++n) out[n] = getClampedTuning(table, n);
    return true;
}
