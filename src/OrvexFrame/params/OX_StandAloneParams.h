#pragma once
// OX_StandAloneParams: the engine object through which a stand-alone host
// publishes its audio interfaces and reads back the user's choice: "IF", the
// index of the chosen interface, and "IFList", the comma-separated list
// (2048 bytes of text). The engine creates it at engagement only when it was
// given stand-alone data.
//
// Threads: built on the engaging thread; the two parameters go through the
// ordinary parameter channels.
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class OX_StandAloneParams : public OX_AudioObject {
public:
    enum Parameter : int32_t { kInterface = 0, kInterfaceList, kParameterCount };
    static constexpr int32_t kListBytes = 2048;
    static constexpr int32_t kInstanceBytes = 4 + kListBytes;

    // The engine passes the name "StdAlne: StandAloneParams".
    OX_StandAloneParams(OX_EngineServices* engine, const char* name);

    int32_t getStaticStateSize() override { return 4; }
    int32_t getInstanceStateSize() override { return kInstanceBytes; }
    // Index 0 "IF", 1 "IFList"; null for any other.
    const ParamInfo* getParameterInfo(int32_t localIndex) override;
    int32_t getValueNames(int32_t, const OX_String32**) override { return 0; }
    // 0: the interface index, 1: the list text, in the current state record.
    void* getParameterPointer(int32_t localIndex) override;
    // 1: the text "comma separated,list"; null for any other index.
    void* getParameterData(int32_t localIndex) override;
    void parameterChanged(int32_t*, float*, float*) override {}
    // The interface index of every state record becomes 0.
    void initState(OX_Globals* globals) override;

    // Keeps the stand-alone host's data (not owned).
    void setStandAloneData(void* data) { standAloneData = data; }
    void* getStandAloneData() const { return standAloneData; }

private:
    void* standAloneData = nullptr;
};
