// libFuzzer target: what a CLAP host hands the plug-in. The first byte picks
// the reader: a saved state for clap_plugin_state.load, or a list of event
// records (each a header with any size and type, followed by its bytes) for
// one process call and one parameter flush. Every call must return, and a
// process call must leave finite output.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

struct Instance {
    claphost::Library library;
    claphost::Host* host = nullptr;
    Instance() {
        library.attach(&OX_CLAP_Entry::entry(), "/fuzz/Velorin.clap");
        host = new claphost::Host(library);
        host->create("com.z-ka.Velorin");
        host->init();
        host->activate(48000, 1, 256);
        host->setBuffers(2, 0, 256);
    }
};

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    clap_istream_t stream{this, [](const clap_istream_t* s, void* buffer, uint64_t n) -> int64_t {
                              auto* self = static_cast<Bytes*>(s->ctx);
                              const size_t take = std::min<size_t>(n, self->size - self->at);
                              std::memcpy(buffer, self->data + self->at, take);
                              self->at += take;
                              return static_cast<int64_t>(take);
                          }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    static Instance* instance = new Instance();
    claphost::Host& host = *instance->host;
    if (size == 0) return 0;

    if (data[0] & 1) {
        Bytes bytes{data + 1, size - 1};
        const auto* state = host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
        host.deactivate();
        state->load(host.plugin(), &bytes.stream);
        host.activate(48000, 1, 256);
        return 0;
    }

    claphost::EventList events;
    size_t at = 1;
    while (at + 4 <= size && events.size() < 512) {
        // Each record: its type, a time within the block, its claimed size
        // (the header's own 16 bytes at least), then as many bytes as remain.
        const uint16_t type = data[at] % 16;
        const uint32_t time = data[at + 1];
        const uint32_t claimed = 16u + data[at + 2] % 112u;
        const uint16_t space = data[at + 3] & 0x80 ? 1 : 0;
        at += 4;
        std::vector<uint64_t> record((claimed + 7) / 8, 0);
        auto* header = reinterpret_cast<clap_event_header_t*>(record.data());
        const size_t body = std::min<size_t>(claimed - 16u, size - at);
        std::memcpy(reinterpret_cast<uint8_t*>(record.data()) + 16, data + at, body);
        at += body;
        *header = {claimed, time, space, type, 0};
        events.add(*header);
    }
    host.process(256, events);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < 256; ++i)
            if (!std::isfinite(host.output(c)[i])) __builtin_trap();
    host.deactivate();
    host.flushParams(events);
    host.activate(48000, 1, 256);
    return 0;
}
