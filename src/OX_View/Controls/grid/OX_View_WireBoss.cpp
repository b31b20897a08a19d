// The wire boss: the cord registry (a stable three-character id per input
// socket) and the two layout texts of the patching module, WireSequence
// (which cords are stacked on which) and WireColorMap (cord id -> colour
// index), written after every connection change and re-applied after a
// patch load or an undo.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "OX_View/Controls/grid/OX_View_WireCache.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_KeyValueList.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr int32_t kMaxOrphanEntries = 500;

char idDigit(uint32_t v) {
    if (v < 10) return static_cast<char>('0' + v);
    if (v < 36) return static_cast<char>('a' + (v - 10));
    return static_cast<char>('A' + (v - 36));
}

// The registry being built (one entry per input socket, filled from the
// first in the order the sockets hear the message): the ids given so far
// and the first entry left, so that each socket's look-ups are not a walk
// of all the entries (a panel of a few thousand sockets made that millions
// of comparisons each time it opened). Main thread only.
struct RegistryBuild {
    const OX_View_WireIn::RegistryEntry* entries = nullptr;
    std::unordered_set<uint32_t> ids;
    int32_t next = 0;
};
RegistryBuild* gRegistryBuild = nullptr;

uint32_t packedId(const char* id) {
    uint32_t v = 0;
    std::memcpy(&v, id, 3);
    return v;
}

// The text cut to fit a buffer of `capacity` bytes with its terminator.
std::string fitted(const std::string& text, size_t capacity) {
    if (capacity == 0) return {};
    return text.size() < capacity ? text : text.substr(0, capacity - 1);
}

}  // namespace

namespace OX_Wires {
bool parseWireSequence(std::string_view text, std::vector<Stacking>& out) {
    out.clear();
    if (text.size() > static_cast<size_t>(OX_View_WireIn::kMaxSequenceChars)) return false;
    bool afterArrow = false;
    std::string_view cord;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '>' && c != ':') continue;
        const std::string_view token = text.substr(start, i - start);
        if (!afterArrow)
            cord = token;
        else
            out.push_back(Stacking{std::string(cord), std::string(token)});
        start = i + 1;
        afterArrow = c == '>';
    }
    return true;
}
}  // namespace OX_Wires

void OX_View_WireIn::makeCordId(uint32_t hash, char out[4]) {
    out[0] = idDigit(hash % 62);
    out[1] = idDigit((hash / 62) % 62);
    out[2] = idDigit((hash / 3844) % 62);
    out[3] = '\0';
}

uint32_t OX_View_WireIn::hashText(uint32_t hash, const char* text) {
    for (const char* c = text; c && *c; ++c) hash = hash * 37u + static_cast<uint32_t>(static_cast<signed char>(*c));
    return hash;
}

// ---------------------------------------------------------------------------
// Binding and receiving the texts

void OX_View_WireIn::bindSequenceText(const OX_parameter* parameter) {
    textCapacity = std::max(1, static_cast<int32_t>(parameter->maxValue));
    sequenceText.assign(static_cast<size_t>(textCapacity), '\0');
    setWantsTimer(true);
}

void OX_View_WireIn::bindColourMap(const OX_parameter* parameter) {
    OX_STD::print("wireColourMap initialized");
    colourMap = std::make_unique<OX_KeyValueList>(kMaxColourEntries);
    textCapacity = std::max(1, static_cast<int32_t>(parameter->maxValue));
    colourMapText.assign(static_cast<size_t>(textCapacity), '\0');
}

void OX_View_WireIn::receiveColourMapText(const char* text) {
    if (colourMapText.empty()) return;
    // The text may be this buffer itself (the port echoes what it sent).
    const std::string copy = text ? std::string(text, strnlen(text, colourMapText.size() - 1)) : std::string();
    std::fill(colourMapText.begin(), colourMapText.end(), '\0');
    // An empty text is a patch without cord colours (or an undo back to
    // one): the colours kept so far go as well.
    if (!copy.empty()) std::memcpy(colourMapText.data(), copy.data(), copy.size());
    OX_WireCache::removeJobsIf(
        [](const OX_View_WireIn* socket, void* self) {
            for (const RegistryEntry& e : static_cast<OX_View_WireIn*>(self)->registry)
                if (e.id[0] && e.socket == socket) return true;
            return false;
        },
        this);
    if (colourMap) colourMap->fromString(copy);
    if (!OX_Wires::gestureActive) resequencePending = true;
}

void OX_View_WireIn::receiveSequenceText(const char* text) {
    if (sequenceText.empty()) return;
    const std::string copy = text ? std::string(text, strnlen(text, sequenceText.size() - 1)) : std::string();
    std::fill(sequenceText.begin(), sequenceText.end(), '\0');
    if (copy.empty())
        OX_STD::print("empty wire sequence set");
    else
        std::memcpy(sequenceText.data(), copy.data(), copy.size());
    if (OX_Wires::gestureActive) {
        removeOrphans();
        return;
    }
    resequencePending = true;
}

// ---------------------------------------------------------------------------
// Registration

void OX_View_WireIn::buildRegistry() {
    int32_t count = 1;
    send(kControlMask, OX_Wires::kMsgCount, OX_Wires::kCountAll, &count);
    registry.assign(static_cast<size_t>(count), RegistryEntry{});
    RegistryBuild build;
    build.entries = registry.data();
    build.ids.reserve(static_cast<size_t>(count));
    RegistryBuild* outer = std::exchange(gRegistryBuild, &build);
    receive(this, OX_Wires::kMsgRegister, count, registry.data());
    send(kControlMask, OX_Wires::kMsgRegister, count, registry.data());
    gRegistryBuild = outer;
}

void OX_View_WireIn::registerWith(OX_View_WireIn* newBoss, int32_t count, RegistryEntry* entries) {
    if (!newBoss || !entries || count <= 0) return;
    boss = newBoss;
    uint32_t h = 0;
    if (const OX_parameter* p = getParamInfo(0)) {
        h = hashText(h, p->longName);
        OX_View_Interface* vi = viewInterface();
        if (const OX_ModuleTableEntry* m = vi ? vi->getModuleInfo(p->moduleId) : nullptr) h = hashText(h, m->shortId);
    }
    // The registry under construction answers from its set and its first
    // free entry; another one is walked.
    RegistryBuild* build = gRegistryBuild && gRegistryBuild->entries == entries ? gRegistryBuild : nullptr;
    auto taken = [&](const char* id) {
        if (build) return build->ids.count(packedId(id)) != 0;
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].id[0] && std::strcmp(entries[i].id, id) == 0) return true;
        return false;
    };
    char id[4];
    makeCordId(h, id);
    // 62^3 ids: the registry (one entry per socket) never fills them all.
    for (int32_t tries = 0; taken(id) && tries < 238328; ++tries) makeCordId(++h, id);
    std::memcpy(cordId, id, sizeof cordId);
    for (int32_t i = build ? build->next : 0; i < count; ++i) {
        if (entries[i].id[0]) continue;
        std::memcpy(entries[i].id, id, sizeof id);
        entries[i].socket = this;
        if (build) {
            build->ids.insert(packedId(id));
            build->next = i + 1;
        }
        return;
    }
    if (build) build->next = count;
    OX_STD::print("wire registry is full: %s (%s) is not registered", getName(), id);
}

void OX_View_WireIn::findBoss() {
    OX_STD::print("no wire boss found!!!");
    send(kControlMask, OX_Wires::kMsgClaimBoss, 0, &boss);
    if (boss) {
        OX_STD::print("ALERT! Wireboss was not propagated!");
        return;
    }
    OX_STD::print("nope, none here");
    OX_View_Interface* vi = viewInterface();
    bool sequence = false, colours = false;
    for (int32_t i = 0; vi && i < vi->getNumParameters(); ++i) {
        const ParamInfo* p = vi->getParamInfo(i, false);
        if (!p) continue;
        if (std::strcmp(p->longName, "WireSequence") == 0) {
            connectParameterPort(1, p);
            sequence = true;
        } else if (std::strcmp(p->longName, "WireColorMap") == 0) {
            connectParameterPort(2, p);
            colours = true;
        }
    }
    if (!sequence || !colours) {
        OX_STD::print("can't find wire parameters...");
        return;
    }
    receive(this, kMsgPreferencesReloaded, 0, nullptr);
    send(kControlMask, OX_Wires::kMsgClaimBoss, 0, &boss);
    if (boss)
        OX_STD::print("You, %s Wireboss is %s", getName(), boss->getName());
    else
        OX_STD::print("still no boss :-(");
}

OX_View_WireIn* OX_View_WireIn::findWireById(const char* id) {
    if (!id) return nullptr;
    for (const RegistryEntry& e : registry)
        if (e.socket && e.id[0] && std::strcmp(e.id, id) == 0) return e.socket;
    return nullptr;
}

bool OX_View_WireIn::stackingClosesCycle(OX_View_WireIn* from, OX_View_WireIn* onto) const {
    // Walk down from `onto`; a chain longer than the registry is a cycle too.
    size_t steps = 0;
    for (OX_View_WireIn* s = onto; s; s = s->stackedOn) {
        if (s == from || ++steps > registry.size() + 256) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Writing

void OX_View_WireIn::sendColourMap() {
    if (!colourMap || colourMapText.empty()) return;
    std::string text = colourMap->toString();
    if (text.size() >= colourMapText.size()) {
        // Keep whole entries only.
        text = fitted(text, colourMapText.size());
        const size_t cut = text.rfind(':');
        text = cut == std::string::npos ? std::string() : text.substr(0, cut);
        OX_STD::print("wire colour map does not fit into %d bytes; entries dropped", textCapacity);
    }
    // An unchanged map is not sent: the patch stays as it was.
    if (text == colourMapText.data()) return;
    ParameterValueSet(2, text.c_str());
}

void OX_View_WireIn::writeWireSequence(OX_View_WireIn* changed) {
    for (const RegistryEntry& e : std::vector<RegistryEntry>(registry))
        if (e.socket && e.socket != changed && e.socket->stackedOn == changed && changed)
            e.socket->receive(changed, OX_Wires::kMsgRestack, 0, changed);
    if (registry.empty() || sequenceText.empty()) return;
    const size_t limit = sequenceText.size() - 1;
    std::string text;
    for (const RegistryEntry& e : registry) {
        OX_View_WireIn* q = e.socket;
        if (!q || !q->stackedOn) continue;
        const std::string entry = std::string(q->cordId) + ">" + q->stackedOn->cordId + ":";
        if (text.size() + entry.size() > limit) {
            OX_STD::print("wire sequence does not fit into %d bytes; stacked cords dropped", textCapacity);
            break;
        }
        text += entry;
        if (colourMap) colourMap->set(q->cordId, std::to_string(q->colourIndex));
    }
    if (colourMap) sendColourMap();
    if (text == sequenceText.data()) return;
    OX_STD::print("wire sequence: %s", text.c_str());
    ParameterValueSet(1, text.c_str());
}

void OX_View_WireIn::storeChainColour(OX_View_WireIn* socket) {
    if (!colourMap || !socket) return;
    for (const RegistryEntry& e : registry) {
        OX_View_WireIn* p = e.socket;
        if (!p || p == socket || p->stackedOn != socket) continue;
        // The stacked cord shows the colour it is stored with.
        colourMap->set(p->cordId, std::to_string(socket->colourIndex));
        p->applyColourIndex(socket->colourIndex);
    }
    colourMap->set(socket->cordId, std::to_string(socket->colourIndex));
    sendColourMap();
}

void OX_View_WireIn::notifyBossAboutWireColourRemoval(OX_View_WireIn* socket) {
    OX_STD::print("OX_View_WireIn::notifyBossAboutWireColourRemoval");
    if (!colourMap || !socket) return;
    colourMap->remove(socket->cordId);
    sendColourMap();
}

// ---------------------------------------------------------------------------
// Applying

void OX_View_WireIn::timer() {
    if (resequencePending) reSequenceWires();
    resequencePending = false;
    if (orderPending && !OX_Wires::gestureActive) orderCords();
    if (OX_Wires::wireWeight != OX_Wires::kNatural || !viewMan) return;
    // Pictures the worker finished since the last paint: repaint them.
    for (const RegistryEntry& e : registry) {
        OX_View_WireIn* q = e.socket;
        if (!q || !q->source || !q->isShown(true) || !q->source->isShown(true) || q->plugGesture) continue;
        bool fresh = false;
        {
            std::lock_guard lock(q->imageMutex);
            fresh = q->cordImage.isEncoded() && !q->cordImage.isDecoded() && !q->imageBusy;
        }
        if (!fresh) continue;
        OX_Rect box{};
        q->getBoundsCopy(&box);
        viewMan->invalidateRect(&box);
    }
}

void OX_View_WireIn::reSequenceWires() {
    if (sequenceText.empty()) return;
    for (const RegistryEntry& e : registry) {
        OX_View_WireIn* q = e.socket;
        if (!q) continue;
        // The stored colour is shown; storing it again would only write the
        // same map back into the patch.
        if (colourMap && colourMap->contains(q->cordId)) q->showColour(std::atoi(colourMap->get(q->cordId).c_str()) % 6);
        q->registered = true;
        if (q->stackedOn) {
            q->invalidateCord();
            q->stackedOn = nullptr;
            q->updateCordPath(true);
            if (OX_Wires::wireWeight == OX_Wires::kNatural && registered) q->requestCordImage();
            q->invalidateCord();
        }
    }
    const std::string_view text(sequenceText.data(), strnlen(sequenceText.data(), sequenceText.size()));
    std::vector<OX_Wires::Stacking> stackings;
    if (!OX_Wires::parseWireSequence(text, stackings)) {
        OX_STD::print("OX_View_WireIn::reSequenceWires exceeds max length of 10kB");
        return;
    }
    for (const OX_Wires::Stacking& s : stackings) {
        OX_View_WireIn* p = findWireById(s.cord.c_str());
        OX_View_WireIn* t = findWireById(s.onto.c_str());
        // A stacking that would close a loop (or sit on itself) is refused:
        // drawing and restacking follow the chain down to its root.
        if (!p || !t || p == t || p->valueIndex != t->valueIndex || stackingClosesCycle(p, t)) continue;
        p->stackedOn = t;
        p->updateCordPath(true);
        p->invalidateCord();
        if (p->naturalRegistered()) p->requestCordImage();
    }
    // A cord the patch keeps no colour for shows the colour of its socket's
    // place; the patch is not changed for it (a colour is stored when the
    // user draws or recolours the cord).
    // A socket of this registry takes the colour of its first entry's place
    // (fallbackColour), found in this one walk rather than a walk each.
    std::unordered_map<const OX_View_WireIn*, size_t> firstEntry;
    firstEntry.reserve(registry.size());
    for (size_t i = 0; i < registry.size(); ++i) {
        OX_View_WireIn* q = registry[i].socket;
        if (!q) continue;
        const size_t first = firstEntry.emplace(q, i).first->second;
        if (colourMap && colourMap->contains(q->cordId)) continue;
        q->showColour(q->boss == this ? static_cast<int32_t>(first % 6) : q->fallbackColour());
    }
    orderCords();
}

void OX_View_WireIn::orderCords() {
    orderPending = false;
    if (!viewMan) return;
    // Where cords cross, the one drawn later lies on top: the cords are
    // drawn in registry order (each lifting the cords that pass near its
    // ends above it), so a patch shows its crossings the same way however
    // its cords were made.
    std::vector<OX_View_WireIn*> shown;
    for (const RegistryEntry& e : registry)
        if (e.socket && viewMan->findOverlay(e.socket) >= 0) shown.push_back(e.socket);
    const auto order = [&] {
        std::vector<OX_ViewControl*> list;
        for (int32_t i = 0; OX_ViewControl* c = viewMan->getOverlay(i); ++i) list.push_back(c);
        return list;
    };
    const std::vector<OX_ViewControl*> before = order();
    for (OX_View_WireIn* q : shown) viewMan->removeOverlay(q);
    for (OX_View_WireIn* q : shown) viewMan->addOverlay(q, true, false);
    if (order() == before) return;
    for (OX_View_WireIn* q : shown) q->invalidateCord();
}

void OX_View_WireIn::removeOrphans() {
    OX_KeyValueList chains(kMaxOrphanEntries);
    for (const RegistryEntry& e : registry)
        if (e.socket && e.socket->registered && e.socket->stackedOn)
            chains.set(e.socket->cordId, e.socket->stackedOn->cordId);
    for (const RegistryEntry& e : registry) {
        OX_View_WireIn* r = e.socket;
        if (!r || !r->registered || !r->source || r->stackedOn) continue;
        std::vector<std::string> roots{r->cordId};
        while (!roots.empty()) {
            const std::string v = roots.back();
            roots.pop_back();
            while (chains.containsValue(v)) {
                const std::string k = chains.findKeyOf(v);
                chains.remove(k);
                roots.push_back(k);
            }
        }
    }
    const std::vector<std::string> orphans = chains.keys();
    if (orphans.empty()) return;
    OX_STD::print("orphan wires:\n");
    // Every record joins the view manager's pending group: one undo step.
    for (const std::string& id : orphans) {
        OX_STD::print("will remove orphan wire: %s\n", id.c_str());
        OX_View_WireIn* s = findWireById(id.c_str());
        if (!s) continue;
        s->disconnect(s->getParamInfo(0) != nullptr);
    }
}
