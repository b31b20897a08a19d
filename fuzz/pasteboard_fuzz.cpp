// Reads every input as what another application offers on the pasteboard or
// drags in: records "identifier" 0x1F "content", separated by 0x1E, become
// one pasteboard item that the editor's reader turns into clipboard items.
// Seeds: tests/fixtures/fuzz/pasteboard.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/x11/view/OX_X11PasteboardBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    auto item = std::make_shared<platform::x11::PasteboardItem>();
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\x1e', at);
        if (end == std::string::npos) end = input.size();
        const std::string record = input.substr(at, end - at);
        const size_t split = record.find('\x1f');
        if (split != std::string::npos) item->setString(record.substr(split + 1), record.substr(0, split));
        at = end + 1;
    }
    OX_Clipboard::Clipboard clipboard;
    OX_X11::Clipboard::addItemsFromPasteboardItems(clipboard, {item});
    for (const OX_Clipboard::Item& read : clipboard.items()) (void)read.getPath(std::nullopt);
    return 0;
}
