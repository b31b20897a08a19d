#pragma once
// Tuning files (".tun"): the pitch of each of the 128 MIDI keys, in cents,
// read into a table of 128 pitches in semitones above key 0.
//
// Format as read here (plain 8-bit text): the sections "[Tuning]" and then
// "[Exact Tuning]" (each header found anywhere in the text, its first
// occurrence; a key in both takes the exact value). A section runs from its
// header to the end of the text or to the first line whose first character
// after blanks and tabs is "[". Lines end at LF or CR and keep at most 511
// characters; ";" starts a comment line. A key line is "note <n> = <cents>":
// any five characters stand for the word and its blank, n must lie in 0..127,
// the value (after the first "=") is a decimal number with "." or ","; text
// that is not a number reads as 0.
//
// Threads: the parser keeps no state; any thread but the audio thread (it
// logs).
#include <cstdint>

class OX_TuningFile {
public:
    static constexpr int32_t kKeys = 128;
    static constexpr int32_t kLineChars = 511;
    // Pitches above this many semitones reach the tuning parameter as it.
    static constexpr float kMaxPitch = 150.0f;
    // Tuning files are small texts; larger ones are refused unread.
    static constexpr uint64_t kMaxFileBytes = 4u * 1024u * 1024u;

    // Sets table[n] = n for every key, then reads both sections of `text`
    // (zero-terminated). `name` is not used.
    static void parseTuningText(float* table, const char* name, const char* text);
    // The entry the loader calls; forwards to parseTuningText.
    static void parseTuningFile(float* table, const char* path, const char* text);
    // Reads one section whose lines start at `text`.
    static void readTuningSection(float* table, const char* text);
    // Entry n, at most kMaxPitch (no lower limit).
    static float getClampedTuning(const float* table, int32_t n);

    // Maps the file at `path`, parses it and fills `out` with the 128
    // clamped pitches. False when the file does not exist or cannot be read
    // ("Error while loading '%s': %s" logged); `out` is then unchanged.
    static bool loadTuningFile(const char* path, float* out);
};
