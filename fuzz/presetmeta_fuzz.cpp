// Runs every input through the meta-block reader with delegates that want
// and do not want list tags, and through the block-end search.
// Seeds: tests/fixtures/fuzz/presetmeta.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "presets/OX_PresetMeta.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Sink a(false), b(true);
    OX_Parser::parseMeta(text, a);
    OX_Parser::parseMeta(text, b);
    OX_Presets::MetaData meta(text);
    if (OX_Parser::findMetaBlockEnd(text) > size) __builtin_trap();
    return 0;
}
