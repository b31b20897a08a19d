#pragma once
// What one patch load met and could not use, for callers that tell a user
// (the command-line host): sections naming no module of this engine, keys
// naming no parameter of their section, value names a parameter does not
// have, lines before any section, a header naming another product and a
// text cut short. The reader loads exactly the same
// with or without a report; it only fills one when the caller hands it over
// (OX_ParaMan::setPatchReport).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OX_PatchReport {
    enum class Kind { kUnknownSection, kUnknownKey, kUnknownValueName, kOutsideSection };
    struct Line {
        Kind kind;
        int32_t line;          // in the text, from 1
        std::string section;   // the current "#cm" section ("" before the first)
        std::string key;
        std::string value;
        int32_t skipped = 1;   // lines this entry stands for (an unknown section: its own and its keys')
    };
    static constexpr size_t kMaxLines = 40;

    // The product the header's "#OX=" line names ("" without one), and
    // whether the engine reads it only as well as it can (another product's
    // patch with no adapter for it).
    std::string product;
    bool foreignProduct = false;
    // The binary section's check line is missing (its "$$$$" section does not
    // decode, or lines name records of a section that is not there): the text
    // was cut short. What came before it is loaded all the same.
    bool cutShort = false;
    // The check line is there but the section does not match it.
    bool damagedSection = false;

    int32_t sections = 0;      // "#cm" lines that named a module of the engine
    int32_t values = 0;        // lines that named a parameter of their section
    int32_t skippedLines = 0;  // all lines the entries stand for, also beyond kMaxLines
    int32_t entries = 0;       // all entries, also beyond kMaxLines
    std::vector<Line> lines;   // the first kMaxLines entries

    // A text in which no section named a module holds no patch.
    bool foundPatch() const { return sections > 0; }

    void add(Kind kind, int32_t line, const std::string& section, const std::string& key, const std::string& value) {
        ++entries;
        ++skippedLines;
        if (lines.size() < kMaxLines) lines.push_back({kind, line, section, key, value, 1});
    }
    // One more line of the unknown section entered last.
    void addToSection() {
        ++skippedLines;
        if (!lines.empty() && lines.back().kind == Kind::kUnknownSection && entries == static_cast<int32_t>(lines.size()))
            ++lines.back().skipped;
    }
};

// The binary section of a patch text as the reader will find it, judged
// without loading anything (a host's state is judged so before it replaces
// the sound): no "$$$$" marker after the lines' start, a section that
// decodes, a marker without its check line (the text was cut short), or a
// check line with a section that does not decode (damaged). `length` counts
// the whole buffer; the text is the part before its first zero byte.
enum class OX_PatchSection { kNone, kWhole, kCutShort, kDamaged };
OX_PatchSection findPatchSection(const char* text, size_t length, size_t linesStart);
// The bytes an older text keeps its records in, after its zero byte (the
// reader's older form): 0 when there are none.
size_t olderFormRecordBytes(const char* text, size_t length, size_t linesStart);
