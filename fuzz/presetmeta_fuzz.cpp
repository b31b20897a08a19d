// Runs every input through the meta-block reader with delegates that want
// and do not want list tags, and through the block-end search; the block the
// rewriter makes of the texts read must end exactly where it was cut, and
// each text must read back through its escape.
// Seeds: tests/fixtures/fuzz/presetmeta.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetMetaRewrite.h"

namespace {

class Sink : public OX_Parser::Delegate {
public:
    explicit Sink(bool listTags) : listTags(listTags) {}
    size_t bytes = 0;
    void favouritesCount(int) override {}
    void beginKey(std::string_view key) override { bytes += key.size(); }
    void tagValue(std::string_view key, std::string_view group, std::optional<std::string_view> sub) override {
        bytes += key.size() + group.size() + (sub ? sub->size() : 0);
    }
    void value(std::string_view key, std::string_view group, std::string_view v, std::optional<std::string_view> sub,
               int) override {
        // Touch every byte so a view past the input is caught.
        for (char c : v) bytes += static_cast<unsigned char>(c);
        bytes += key.size() + group.size() + (sub ? sub->size() : 0);
    }
    bool finish() override { return true; }
    bool wantsListTags() override { return listTags; }
    bool requiresMetaHeader() override { return false; }
    void groupsDisplayed(bool) override {}

private:
    bool listTags;
};

// What reading back gives: the text up to a zero byte, each line break
// (LF, CR-LF or LF-CR) as one CR, as stored texts keep them.
std::string asStored(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            out += c;
            continue;
        }
        out += '\r';
        const char pair = c == '\n' ? '\r' : '\n';
        if (i + 1 < text.size() && text[i + 1] == pair) ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Sink a(false), b(true);
    OX_Parser::parseMeta(text, a);
    OX_Parser::parseMeta(text, b);
    OX_Presets::MetaData meta(text);
    if (OX_Parser::findMetaBlockEnd(text) > size) __builtin_trap();
    const std::string block = OX_Presets::makePresetMetaBlock(meta, nullptr);
    if (OX_Parser::findMetaBlockEnd(block + std::string(text)) != block.size()) __builtin_trap();
    for (const std::string* t : {&meta.author, &meta.usage, &meta.description, &meta.bank})
        if (OX_Presets::unescapeMetaText(OX_Presets::escapeMetaText(*t)) != asStored(*t)) __builtin_trap();
    return 0;
}
