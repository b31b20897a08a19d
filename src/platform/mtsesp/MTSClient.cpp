#include "platform/mtsesp/MTSClient.h"

// Every registration shares this one inert client.
struct MTSClient {
    int unused = 0;
};

namespace {
MTSClient gClient;
}  // namespace

MTSClient* MTS_RegisterClient() { return &gClient; }

void MTS_DeregisterClient(MTSClient*) {}

bool MTS_HasMaster(MTSClient*) { return false; }

double MTS_RetuningInSemitones(MTSClient*, int, int) { return 0.0; }
