#include "presets/OX_PresetMetaRewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetsLog.h"
#include "presets/tags/OX_Tags.h"

namespace OX_Presets {

std::string escapeMetaText(std::string_view text) {
    std::string escaped = OX_STD::escapeString(text);
    // The first "*/" of a file ends its block, wherever it stands.
    for (size_t at = escaped.find("*/"); at != std::string::npos; at = escaped.find("*/", at + 3))
        escaped.replace(at, 2, "*\\/");
    return escaped;
}

std::string unescapeMetaText(std::string_view text) {
    // escapeString never puts a backslash before '/': behind a '*' that pair
    // is the block's own escape. It goes first, so an escaped backslash in
    // front of it stays one.
    std::string raw(text);
    for (size_t at = raw.find("*\\/"); at != std::string::npos; at = raw.find("*\\/", at + 2)) raw.replace(at, 3, "*/");
    return OX_STD::unescapeString(raw);
}

namespace {

void appendText(std::string& block, const char* key, const std::string& value) {
    if (value.empty()) return;
    block += key;
    block += ":\n'";
    block += escapeMetaText(value);
    block += "'\n\n";
}

void fail(const std::string& why) { OX_PresetsLog::printf("Error: failed to rewrite preset data: %s", why.c_str()); }

}  // namespace

std::string makePresetMetaBlock(const MetaData& meta, const Database* database) {
    std::string block = "/*@Meta\n\n";
    appendText(block, "Bank", meta.bank);
    appendText(block, "Author", meta.author);
    appendText(block, "Description", meta.description);
    appendText(block, "Usage", meta.usage);
    if (database) {
        const OX_Tags::Description& description = database->getTagsDescription();
        std::map<int64_t, std::vector<long long>> selection;
        for (const auto& [groupID, tagIDs] : meta.tags) selection[groupID].assign(tagIDs.begin(), tagIDs.end());
        for (const auto& group : description.groups) {
            // Favourite marks live in the database only; sub-groups are
            // written inside their top-level group's line.
            if (group->hasParent() || group->tagGroupID == 0) continue;
            const std::vector<OX_Tags::Tag> tags = description.collectGroupTags(group->tagGroupID, selection);
            if (tags.empty()) continue;
            block += escapeMetaText(group->name);
            block += ":\n'";
            for (size_t i = 0; i < tags.size(); ++i) {
                if (i) block += ", ";
                block += escapeMetaText(tags[i].name);
            }
            block += "'\n\n";
        }
    }
    block += "*/\n";
    return block;
}

bool rewritePresetMetaData(const std::string& filePath, const MetaData& meta, const Database* database) {
    std::string old;
    errno = 0;
    if (!OX_PresetFiles::readWhole(filePath, kMaxRewrittenPresetBytes, old)) {
        fail(filePath + ": " + (errno ? std::strerror(errno) : "not a file, or larger than the limit"));
        return false;
    }
    // findMetaBlockEnd answers 0 for a text without a meta header, so such a
    // file keeps all of its text; the end never passes the text's size.
    const size_t tail = std::min(OX_Parser::findMetaBlockEnd(old), old.size());
    std::string text = makePresetMetaBlock(meta, database);
    text.append(old, tail, std::string::npos);
    if (!OX_AtomicFile::replace(filePath, text)) {
        fail(filePath + ": the new file could not be written");
        return false;
    }
    return true;
}

}  // namespace OX_Presets
