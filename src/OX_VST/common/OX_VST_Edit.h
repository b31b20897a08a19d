#pragma once
// OX_VST_Edit: the VST 2 effect hosts get. Beyond its base it speaks the
// NKS vendor dialogue: it announces the capability ("NKSCallbacks"),
// answers the host's property requests (view mode, NKS version and two
// fixed properties) and forwards key colours, key states and controller
// assignments to hosts that declare the vendor callbacks.
//
// Threads: property requests on the host's main thread; the notifications
// on the thread that raises the engine callback.
#include <cstdint>
#include <vector>

#include "OX_VST/common/OX_VST_base.h"

class OX_VST_Edit : public OX_VST_base {
public:
    // Request letters in the selector's high 16 bits.
    static constexpr int32_t kRequestGet = 0x4E49;   // "NI"
    static constexpr int32_t kRequestSet = 0x6E69;   // "ni"
    static constexpr int32_t kRequestInfo = 0x4E69;  // "Ni"
    // Host messages: "KI" in the high 16 bits and the message number.
    static constexpr int32_t kHostMessageTag = 0x4B49;
    static constexpr int32_t kMsgKeyState = 19;
    static constexpr int32_t kMsgKeyColour = 20;
    static constexpr int32_t kMsgAssignments = 34;

    // The information record of a property.
    struct PropertyInfo {
        int64_t size;
        uint8_t settable;
    };

    explicit OX_VST_Edit(vst2::HostCallback host);
    ~OX_VST_Edit() override;

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    intptr_t vendorSpecific(int32_t selector, intptr_t value, void* ptr, float opt) override;
    void audioManHostCallback(int32_t code, int32_t value) override;

    // The last controller-assignment payload sent.
    const std::vector<uint8_t>& getAssignmentPayload() const { return assignments; }
    const uint8_t* getKeyStates() const { return keyStates; }

protected:
    // Copies the engine's 128-key bitmap (16 bytes) into `bitmap`, one
    // whole copy of what the render published; false without one.
    virtual bool readKeyBitmap(uint8_t* bitmap);

private:
    bool hostTakesNks();
    void sendToHost(int32_t message, intptr_t value, void* ptr);
    void sendKeyColours(int32_t colour);
    void sendKeyStates();
    void sendAssignments();

    std::vector<uint8_t> assignments;
};
