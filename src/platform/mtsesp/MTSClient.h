#pragma once
// The external microtuning client as the voice circuit uses it: register at
// construction, deregister at destruction, ask whether a tuning source (a
// "master") is present and ask for the retuning of a key on a channel.
//
// Linux has no microtuning service to connect to, so this client never finds
// a master: registration and deregistration do nothing, MTS_HasMaster answers
// false and every retuning is 0 semitones. The calls keep their shape so the
// voice circuit reads the same everywhere.
//
// Threads: every call may be made from any thread, the audio thread included;
// none allocates, locks or blocks.

struct MTSClient;

// A client handle; never null. [any thread]
MTSClient* MTS_RegisterClient();
// Releases a handle of MTS_RegisterClient; null is ignored. [any thread]
void MTS_DeregisterClient(MTSClient* client);
// Whether a tuning source is connected: always false here. [any thread]
bool MTS_HasMaster(MTSClient* client);
// The retuning of MIDI key `midinote` (0..127) on `midichannel` (0..15, -1
// for all channels) in semitones; 0 without a master. [any thread]
double MTS_RetuningInSemitones(MTSClient* client, int midinote, int midichannel);
