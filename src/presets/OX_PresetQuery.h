#pragma once
// SQL for the folder views, the preset list and the favourites export. A
// builder returns a Fragment: the statement's structure comes from fixed
// texts of this code, every value that comes from outside (a folder path, a
// search word) is a "?" parameter in `params`, in the order of the marks.
// Tag IDs are this system's own numbers and stand in the text in decimal.
//
// GLOB patterns keep their escapes inside the bound value: '[', ']', '*' and
// '?' are written in brackets, so a folder "A*" never matches "AB".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OX_Presets {

struct Fragment {
    std::string sql;
    std::vector<std::string> params;

    Fragment() = default;
    Fragment(std::string text) : sql(std::move(text)) {}  // NOLINT: fixed text converts
    Fragment(std::string text, std::vector<std::string> values) : sql(std::move(text)), params(std::move(values)) {}

    bool empty() const { return sql.empty(); }
    Fragment& operator+=(const Fragment& other) {
        sql += other.sql;
        params.insert(params.end(), other.params.begin(), other.params.end());
        return *this;
    }
    Fragment& operator+=(const std::string& text) {
        sql += text;
        return *this;
    }
    Fragment& operator+=(const char* text) {
        sql += text;
        return *this;
    }
};

inline Fragment operator+(Fragment a, const Fragment& b) { return a += b; }

namespace Query {

// '[' -> "[[]", ']' -> "[]]", '*' -> "[*]", '?' -> "[?]"; every other byte kept.
std::string escapeGlob(const std::string& text);

// The column lies in the folder or below it: "(column GLOB ? OR column = ?)"
// with the escaped path + "/*" and the path itself; "/" is the root and
// gives "column GLOB ?" with "/*". A trailing '/' of any other path is
// dropped.
Fragment pathFilter(const std::string& folderPath, const std::string& column);

using Folder = std::optional<std::string>;

Fragment selectByTag(int64_t tagID, bool includeJunk, const Folder& folder);
Fragment countByTag(int64_t tagID, bool includeJunk, const Folder& folder);
// `condition` is a condition over p built by the caller from fixed text and
// parameters; it names no column of the joined m (a subquery may have an m
// of its own). countWhere counts the rows selectWhere gives.
Fragment selectWhere(const Fragment& condition, bool includeJunk, const Folder& folder);
Fragment countWhere(const Fragment& condition, bool includeJunk, const Folder& folder);
Fragment countDuplicateNames(const Folder& folder);
Fragment selectDuplicateNames(const Folder& folder);

}  // namespace Query
}  // namespace OX_Presets
