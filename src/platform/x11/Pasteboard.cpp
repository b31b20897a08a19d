/*
 * Keeps typed content in ordered items and hands it out on request, from a stored value or by
 * asking the provider that promised it. An item stands alone until writeObjects() sets its owner_;
 * from then on a promise can be answered, since the provider is passed that pasteboard. Reads of
 * an item go through PasteboardItem::read(), which expects the provider to set the value on the
 * same item. clearContents() ends the cycle: providers are told, items lose their owner, then
 * items and pasteboard-wide values are dropped.
 */
#include "platform/x11/Pasteboard.h"

#include <algorithm>

namespace platform::x11 {

// ---------------------------------------------------------------------------
// Items

PasteboardItem::Slot* PasteboardItem::find(const std::string& type) {
    for (Slot& s : slots_)
        if (s.type == type) return &s;
    return nullptr;
}

// The reference points into slots_, so adding another type may invalidate it. A new type goes to
// the end, which keeps types() in first-set order.
PasteboardItem::Slot& PasteboardItem::slot(const std::string& type) {
    if (Slot* s = find(type)) return *s;
    slots_.push_back(Slot{type, std::nullopt, {}, false});
    return slots_.back();
}

void PasteboardItem::setString(const std::string& text, const std::string& type) {
    slot(type).value = Bytes(text.begin(), text.end());
}

void PasteboardItem::setData(const Bytes& bytes, const std::string& type) { slot(type).value = bytes; }

void PasteboardItem::setDataProvider(std::weak_ptr<PasteboardDataProvider> provider, const std::string& type) {
    Slot& s = slot(type);
    s.provider = std::move(provider);
    s.promised = true;
}

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> out;
    out.reserve(slots_.size());
    for (const Slot& s : slots_) out.push_back(s.type);
    return out;
}

bool PasteboardItem::hasType(const std::string& type) const {
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.type == type; });
}

std::optional<PasteboardItem::Bytes> PasteboardItem::read(const std::string& type) {
    Slot* s = find(type);
    if (!s) return std::nullopt;
    if (s->value) return s->value;
    if (!s->promised) return std::nullopt;
    // The provider may be gone (its editor closed): then nothing is answered.
    std::shared_ptr<PasteboardDataProvider> provider = s->provider.lock();
    // The provider is handed *owner_, so a promise on an item not yet written, or cleared since,
    // answers nothing.
    if (!provider || !owner_) return std::nullopt;
    provider->provideDataForType(*owner_, *this, type);
    // The provider sets the value through this item; the slot may have moved.
    s = find(type);
    if (!s || !s->value) return std::nullopt;
    // A promised value is produced for each read, as a provider decides anew
    // (a promised file goes to the folder of each request).
    std::optional<Bytes> value = std::move(s->value);
    // Moving from an optional leaves it engaged; without the reset the next read would take the
    // leftover for a stored value.
    s->value.reset();
    return value;
}

std::optional<std::string> PasteboardItem::stringForType(const std::string& type) {
    std::optional<Bytes> bytes = read(type);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<PasteboardItem::Bytes> PasteboardItem::dataForType(const std::string& type) { return read(type); }

// ---------------------------------------------------------------------------
// The pasteboard

Pasteboard::~Pasteboard() {
    // Writers may still hold these items, so their back pointers must not outlive the pasteboard.
    for (const ItemRef& item : items_) item->owner_ = nullptr;
}

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::finishProviders() {
    // Strong references keep the providers alive until they are told, and the search lets one that
    // serves several types or items hear it once.
    std::vector<std::shared_ptr<PasteboardDataProvider>> told;
    for (const ItemRef& item : items_) {
        for (const PasteboardItem::Slot& s : item->slots_) {
            std::shared_ptr<PasteboardDataProvider> provider = s.provider.lock();
            if (provider && std::find(told.begin(), told.end(), provider) == told.end()) told.push_back(provider);
        }
        item->owner_ = nullptr;
    }
    for (const auto& provider : told) provider->finishedWithDataProvider(*this);
}

uint64_t Pasteboard::clearContents() {
    // Must come before the clear, because it finds the providers through items_.
    finishProviders();
    items_.clear();
    values_.clear();
    return ++changeCount_;
}

bool Pasteboard::writeObjects(const std::vector<ItemRef>& items) {
    if (items.empty()) return false;
    // The whole list is checked before an item is taken, so a refusal leaves the pasteboard
    // unchanged.
    for (const ItemRef& item : items)
        if (!item || (item->owner_ && item->owner_ != this)) return false;
    for (const ItemRef& item : items) {
        item->owner_ = this;
        items_.push_back(item);
    }
    return true;
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    for (const ItemRef& item : items_)
        for (const PasteboardItem::Slot& s : item->slots_)
            if (std::find(out.begin(), out.end(), s.type) == out.end()) out.push_back(s.type);
    return out;
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
    // Looks only at the pasteboard-wide values, not at the items' content.
    auto found = values_.find(type);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void Pasteboard::writeText(const std::string& text) {
    clearContents();
    auto item = std::make_shared<PasteboardItem>();
    item->setString(text, PasteboardType::kString);
    writeObjects({item});
}

std::optional<std::string> Pasteboard::readText() {
    // An item without text is passed over; an empty text counts as found.
    for (const ItemRef& item : items_)
        if (std::optional<std::string> text = item->stringForType(PasteboardType::kString)) return text;
    return std::nullopt;
}

}  // namespace platform::x11
