/*
 * Keeps text pairs in a sorted map whose size is capped, and turns them into one line of text and
 * back. Writing escapes the two marks in keys and values before joining them. Reading splits on
 * unescaped marks first and unescapes each piece only afterwards, then stores it through the same
 * capped insert as other callers.
 */
#include "OrvexFrame/object/OX_KeyValueList.h"

#include "OrvexFrame/std/OX_STD.h"

namespace {

// Replaces every occurrence of `pattern`, going on directly after each
// inserted replacement, so inserted text is never searched again.
std::string replaceAll(std::string_view text, std::string_view pattern, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(pattern, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out.append(with);
        // The pattern must not be empty: the position would then never advance and the loop would
        // not end.
        from = at + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

// Turns a:b>c into a\:b\>c. Neither pass inserts the other's mark, so their order does not matter.
std::string escape(std::string_view text) {
    return replaceAll(replaceAll(text, ">", "\\>"), ":", "\\:");
}

std::string unescape(std::string_view text) {
    return replaceAll(replaceAll(text, "\\>", ">"), "\\:", ":");
}

// The first `mark` at position 1 or later that no backslash precedes.
size_t findUnescaped(std::string_view text, char mark) {
    // Starting at 1 keeps text[i - 1] inside the view.
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == mark && text[i - 1] != '\\') return i;
    return std::string_view::npos;
}

}  // namespace

OX_KeyValueList::OX_KeyValueList(int32_t maximum) : maxEntries(maximum > 0 ? maximum : 0) {}

void OX_KeyValueList::set(const std::string& key, const std::string& value) {
    auto it = entries.find(key);
    if (it != entries.end()) {
        it->second = value;
        return;
    }
    // Checked only after the lookup, so a full list still accepts new values for keys it has.
    if (static_cast<int32_t>(entries.size()) >= maxEntries) {
        OX_STD::print("can't add new entry. max size of %d entries reached.", maxEntries);
        return;
    }
    entries.emplace(key, value);
}

std::string OX_KeyValueList::get(const std::string& key) const {
    auto it = entries.find(key);
    // A key stored with an empty value gives the same answer as an absent one; contains() tells
    // them apart.
    return it == entries.end() ? std::string() : it->second;
}

bool OX_KeyValueList::contains(const std::string& key) const { return entries.count(key) != 0; }

bool OX_KeyValueList::containsValue(const std::string& value) const {
    for (const auto& [k, v] : entries)
        if (v == value) return true;
    return false;
}

std::string OX_KeyValueList::findKeyOf(const std::string& value) const {
    for (const auto& [k, v] : entries)
        if (v == value) return k;
    return std::string();
}

void OX_KeyValueList::remove(const std::string& key) { entries.erase(key); }

void OX_KeyValueList::clear() { entries.clear(); }

std::vector<std::string> OX_KeyValueList::keys() const {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(entry.first);
    return out;
}

std::string OX_KeyValueList::toString() const {
    std::string out;
    for (const auto& [k, v] : entries) {
        // Each entry adds at least its '>', so the text is empty only before the first one.
        if (!out.empty()) out += ':';
        out += escape(k);
        out += '>';
        out += escape(v);
    }
    return out;
}

void OX_KeyValueList::fromString(std::string_view text) {
    clear();
    std::string_view rest = text;
    // With "a>1:b>2", sep is 3: "a>1" is parsed, four characters are dropped, and "b>2" is parsed
    // as the last item. A repeated key keeps its later value.
    while (!rest.empty()) {
        const size_t sep = findUnescaped(rest, ':');
        if (sep == std::string_view::npos) {
            parseItem(rest);
            break;
        }
        parseItem(rest.substr(0, sep));
        rest.remove_prefix(sep + 1);
    }
}

void OX_KeyValueList::parseItem(std::string_view item) {
    const size_t mark = findUnescaped(item, '>');
    if (mark == std::string_view::npos) {
        // A view need not end in a zero, which %s requires, hence the copy.
        const std::string copy(item);
        OX_STD::print("parser error: can't find '>' in string %s", copy.c_str());
        return;
    }
    const std::string_view key = item.substr(0, mark);
    // Only the first unescaped '>' splits, so "a>b>c" gives key "a" and value "b>c".
    const std::string_view value = item.substr(mark + 1);
    if (key.empty() || value.empty()) {
        OX_STD::print("error: key or value is empty!");
        return;
    }
    set(unescape(key), unescape(value));
}
