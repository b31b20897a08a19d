#pragma once
// Rewriting the meta block at the head of a patch file after the user changed
// a preset's author, bank, description, usage or tags in the browser.
//
// The new file is written beside the old one and renamed over it
// (OX_AtomicFile): a failure at any point leaves the old file byte for byte,
// and a reader never sees half a file. Only a file that starts with a meta
// header ("/*@Meta", or the older "/*@meta") has a block to replace; any other
// file keeps its whole text behind the new block.
//
// Threads: the caller's (the editor's main thread); no shared state.
#include <cstddef>
#include <string>
#include <string_view>

namespace OX_Presets {

class Database;
struct MetaData;

// A text, group or tag name as the block holds it: escapeString's escapes,
// and "*/" written "*\\/" (the first "*/" of a file ends its block).
std::string escapeMetaText(std::string_view text);
// The reverse, as the preset scan reads the block.
std::string unescapeMetaText(std::string_view text);

// Patch files larger than this are not rewritten (they are a few kilobytes).
constexpr size_t kMaxRewrittenPresetBytes = 64u * 1024u * 1024u;

// The block for `meta`: "/*@Meta\n\n", the non-empty texts (Bank, Author,
// Description, Usage, each as "Key:\n'value'\n\n"), one line per top-level
// tag group of `database`'s tag description that holds tags of the preset
// (sub-group tags as "Sub:Tag"), then "*/\n". Texts, group and tag names go
// through escapeMetaText, so the block reads back as written and ends where
// it should. A null database writes no tags.
std::string makePresetMetaBlock(const MetaData& meta, const Database* database);

// Replaces the file's meta block by makePresetMetaBlock. True when the file
// now carries the new block; false (logged "Error: failed to rewrite preset
// data: %s") when it could not be read or replaced, the file unchanged.
bool rewritePresetMetaData(const std::string& filePath, const MetaData& meta, const Database* database);

}  // namespace OX_Presets
