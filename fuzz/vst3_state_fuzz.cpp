// libFuzzer target: the bytes a VST 3 host hands to setState. Odd first
// bytes go to the envelope search alone, which must answer an offset inside
// the bytes; even ones to an instance's setState, which must return.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "OX_VST3/OX_VST3_Processor.h"
#include "OX_VST3/OX_VST3_StateEnvelope.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// A read-only stream over the fuzzer's bytes.
class Bytes : public vst3::IBStream {
public:
    Bytes(const uint8_t* d, size_t n) : data(d), size(static_cast<vst3::int64>(n)) {}
    // No other interface is offered for any id, so a caller has to work with the plain stream it
    // was given.
    vst3::tresult queryInterface(const vst3::TUID, void** obj) override {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    // The stream lives on the fuzz function's stack, so the counts are constants and release
    // deletes nothing.
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }
    vst3::tresult read(void* buffer, vst3::int32 n, vst3::int32* got) override {
        // Cuts the request to what is left: with size 10 and at 8, asking for 5 gives 2. At the
        // end it gives 0 and still answers kResultOk, so the caller learns of the end from got.
        const vst3::int64 take = std::max<vst3::int64>(0, std::min<vst3::int64>(n, size - at));
        std::memcpy(buffer, data + at, static_cast<size_t>(take));
        at += take;
        if (got) *got = static_cast<vst3::int32>(take);
        return vst3::kResultOk;
    }
    vst3::tresult write(void*, vst3::int32, vst3::int32*) override { return vst3::kResultFalse; }
    vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override {
        // The base is the size, the current position or 0, by mode: with size 10, kIBSeekEnd and
        // pos -4 lead to 6.
        at = (mode == kIBSeekEnd ? size : mode == kIBSeekCur ? at : 0) + pos;
        if (result) *result = at;
        return vst3::kResultOk;
    }
    vst3::tresult tell(vst3::int64* pos) override {
        *pos = at;
        return vst3::kResultOk;
    }

private:
    const uint8_t* data;
    vst3::int64 size;
    vst3::int64 at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size == 0) return 0;
    if (data[0] & 1) {
        const OX_VST3_StateStart start = OX_VST3_State::findStart(reinterpret_cast<const char*>(data + 1), size - 1);
        // The offset counts from data + 1, so the limit is size - 1; an offset equal to it, with
        // nothing after it, passes.
        if (start.valid && start.offset > size - 1) std::abort();
        return 0;
    }
    // Built on the first even input and kept for the process, so later inputs load over the state
    // that earlier ones left.
    static vst3::IComponent* instance = [] {
        vst3::FUnknown* object = OX_VST3_Processor::createInstance(nullptr);
        vst3::IComponent* component = nullptr;
        // The query gives the component a reference of its own, which is why the first one can be
        // released right after.
        object->queryInterface(vst3::IComponent::iid.bytes, reinterpret_cast<void**>(&component));
        object->release();
        component->initialize(nullptr);
        return component;
    }();
    Bytes stream(data + 1, size - 1);
    instance->setState(&stream);
    return 0;
}
