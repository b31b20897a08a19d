/*
 * Answers whether a type pair or a mode term belongs to the NKS vocabulary, and rewrites tag texts
 * to the names stored in a tag description. A query picks one table from kind and version, then
 * scans it linearly for an exact match. Each table is a function-local static: the first query
 * that needs it builds it, C++ makes that first build thread-safe, and later queries only read.
 * The two resolvers use none of these tables; they search the OX_Tags group or description that
 * the caller passes in.
 */
#include "presets/tags/NKS_TypeTables.h"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "presets/tags/OX_Tags.h"

namespace {

using std::string_view;

// Views, not copies: the rows here point at string literals, which live as long as the program, so
// the static tables can keep them. A row filled from a temporary std::string would dangle.
struct TypeRow {
    string_view type;
    string_view subType;
};

// One type with its sub-types; "" stands for the row without sub-type.
struct TypeGroup {
    string_view type;
    std::initializer_list<string_view> subTypes;
};

// Flattens the groups into one row per sub-type, repeating the type in each, so a lookup needs
// just one loop over pairs. {"Surround", {""}} becomes the single row ("Surround", ""); a group
// with an empty list would add no row, leaving its type unknown. The lists do not own their
// elements, so the views are copied out here, before the caller's braces expire.
std::vector<TypeRow> buildTypes(std::initializer_list<TypeGroup> groups) {
    std::vector<TypeRow> rows;
    for (const TypeGroup& g : groups)
        for (string_view s : g.subTypes) rows.push_back({g.type, s});
    return rows;
}

using TermTable = std::vector<string_view>;

// A bare type is known only where its list holds "". Brass has no such entry in this table, so
// ("Brass", "") is unknown at version 0 while ("Bass", "") is known.
const std::vector<TypeRow>& instrumentTypes10() {
    static const std::vector<TypeRow> rows = buildTypes({
        {"Bass", {"", "Analog Bass", "Bass Line", "Digital Bass", "Distorted Bass", "Fingered Bass", "Fretless Bass",
                  "Picked Bass", "Slapped Bass", "Sub Bass", "Upright Bass"}},
        {"Bowed Strings", {"", "Cello", "Double Bass", "String Ensemble", "Synth Strings", "Viola", "Violin"}},
        {"Brass", {"Brass Ensemble", "French Horn", "Synthetic Brass", "Trombone", "Trumpet", "Tuba"}},
        {"Drums", {"", "Acoustic Drum Kit", "Analog Drum Kit", "Closed Hihat", "Cymbal", "Digital Drum Kit",
                   "Drum Pattern", "Kick Drum", "Open Hihat", "Ride", "Sliced Drum Loop", "Snare Drum", "Tom",
                   "Urban Drum Kit", "Vinyl Drum Kit"}},
        {"Flute", {"", "Airy Flute", "Concert Flute", "Didgeridoo", "Pan Pipe", "Synthetic Flute", "Whistle"}},
        {"Guitar", {"", "Classical Guitar", "Clean E-Guitar", "Digital Guitar", "Distorted E-Guitar", "Jazz Guitar"}},
        {"Mallet Instruments", {"", "Bell", "Celesta", "Chime", "Glockenspiel", "Gong", "Marimba", "Other Mallet",
                                "Vibraphone", "Xylophone"}},
        {"Multitrack", {"", "Ambient/Electronica", "Avantgarde", "Dance/Trance", "Drum&Bass/Breaks", "Ethnic/World",
                        "Film Music", "Folk/Country", "Funk/Soul", "HipHop/Downbeat", "House", "Industrial", "Jazz",
                        "Latin/Afro-Cuban", "Orchestral/Classical", "Pop", "Reggae/Dub", "Rock", "Techno/Electro"}},
        {"Organ", {"", "Accordion", "Digital Organ", "Electric Organ", "Other Organ", "Pipe Organ", "Reed Organ"}},
        {"Percussion", {"", "Acoustic Perc Kit", "Bong", "Clap", "Conga", "Cowbell", "Other Percussion",
                        "Percussion Loop", "Shaker", "Small Metal", "Synthetic Perc Kit", "Timpani", "Wooden"}},
        {"Piano/Keys", {"", "Clavinet", "Digital Piano", "Electric Piano", "Grand Piano", "Harpsichord",
                        "Other Piano/Keys", "Upright Piano"}},
        {"Plucked Strings", {"", "Banjo", "Harp", "koto", "Mandolin", "Other Plucked Strings", "Sitar"}},
        {"Reed Instruments", {"", "Bag Pipe", "Bassoon", "Clarinet", "Harmonica", "Melodica", "Oboe", "Saxophone",
                              "Saxophone", "Synthetic Reed", "WindEnsemble"}},
        {"Sound Effects", {"", "Big & Bad", "Machines", "Metal", "Nature", "Noise", "Orchestra", "Other FX", "Shots",
                           "Vinyl", "Water"}},
        {"Soundscapes", {"", "Ambivalent", "Destructive", "Gloomy", "Heavenly", "Hypnotizing", "Insanity", "Peaceful",
                         "Wind & Noise"}},
        {"Synth Lead", {"", "Classic Mono Lead", "Classic Poly Lead", "Dirty Lead", "Huge Lead", "Other Lead",
                        "Soft Lead", "Sync Lead", "Vox Lead"}},
        {"Synth Misc", {"", "Classic Synth", "FX Synth", "Melodic Sequences", "Other Sequences", "Sweeps & Swells",
                        "Stabs & Hits", "Percussive Synth"}},
        {"Synth Pad", {"", "Airy Pad", "Basic Pad", "Bright Pad", "Chime Pad", "Chord Pad", "Deep Pad", "Dirty Pad",
                       "Evolving Pad", "Layered Pad", "Other Pad"}},
        {"Vocal", {"", "Female Choir", "Male Choir", "Mixed Choir", "Solo Voice", "Synth Choir", "Vocoded"}},
    });
    return rows;
}

// Serves versions 1 and 2. Many texts differ from the 1.0 table in wording or just in spaces, and
// since matching is exact the spellings are not interchangeable: "Piano/Keys" is a type there,
// "Piano / Keys" here, and ("Bass", "Fretless Bass") there is ("Bass", "Fretless") here. Brass
// does have a bare row in this table.
const std::vector<TypeRow>& instrumentTypes15() {
    static const std::vector<TypeRow> rows = buildTypes({
        {"Bass", {"", "Line", "Fingered", "Fretless", "Picked", "Slapped", "Synth", "Upright"}},
        {"Bowed Strings", {"", "Cello", "Double Bass", "Ensemble", "Synth", "Viola", "Violin"}},
        {"Brass", {"", "Ensemble", "Flugelhorn", "French Horn", "Synth", "Trombone", "Trumpet", "Tuba"}},
        {"Drums", {"", "Acoustic Kit", "Analog Kit", "Digital Kit", "Hip Hop / Trap Kit", "Vinyl Kit", "Clap",
                   "Cymbal", "Hi-Hat", "Hi-Hat Pedal", "Hi-Hat Closed", "Hi-Hat Open", "Ride Cymbal", "Ride Bell",
                   "Splash Cymbal", "China Cymbal", "Clash Cymbal", "Crash Cymbal", "Finger Cymbal", "Sizzle Cymbal",
                   "Drum Pattern", "Kick", "Sliced Drum Loop", "Snare", "Snare Roll", "Snare Brush", "Snare Rimshot",
                   "Snare Side Stick", "Tom", "Shaker"}},
        {"Flute", {"", "Concert", "Didgeridoo", "Ocarina", "Pan Pipe", "Piccolo", "Recorder", "Shakuhachi", "Synth",
                   "Whistle"}},
        {"Guitar", {"", "Acoustic", "Classical", "Electric", "Dobro", "Jazz", "Lap", "Lute", "Pedal Steel", "Slide"}},
        {"Mallet Instruments", {"", "Bell", "Chime", "Glockenspiel", "Gong", "Marimba", "Other", "Vibraphone",
                                "Xylophone"}},
        {"Multitrack", {"", "Ambient / Electronica", "Avantgarde", "Dance / Trance", "Drum & Bass / Breaks",
                        "Ethnic / World", "Film Music", "Folk / Country", "Funk / Soul", "HipHop / Downbeat", "House",
                        "Industrial", "Jazz", "Latin / Afro-Cuban", "Orchestral / Classical", "Pop", "Reggae / Dub",
                        "Rock", "Techno / Electro"}},
        {"Organ", {"", "Accordion", "Electric", "Other", "Pipe", "Reed", "Synth"}},
        {"Percussion", {"", "Acoustic Perc Kit", "Agogo", "Bell", "Block", "Bongo", "Cajon", "Castanets", "Clave",
                        "Click", "Conga", "Cowbell", "Darabuka", "Djembe", "Gong", "Guiro", "Hand Drum", "Metal Drum",
                        "Other", "Shaker", "Small Metal", "Snap", "Steel Drum", "Synth Perc Kit", "Tabla", "Taiko",
                        "Talking Drum", "Tambourine", "Timpani", "Triangle", "Udu", "Wood"}},
        {"Piano / Keys", {"", "Clavinet", "Celesta", "Toy Piano", "Digital Piano", "Electric Piano", "Grand Piano",
                          "Harpsichord", "Other Piano / Keys", "Upright Piano"}},
        {"Plucked Strings", {"", "Banjo", "Harp", "Koto", "Mandolin", "Other", "Oud", "Sitar", "Ukulele"}},
        {"Reed Instruments", {"", "Bagpipes", "Bassoon", "Clarinet", "Harmonica", "Melodica", "Oboe", "Saxophone",
                              "Synth", "Wind Ensemble"}},
        {"Sound Effects", {"", "Big & Bad", "Distortion", "Field Recording", "Foley", "Machines", "Metal", "Nature",
                           "Noise", "Orchestra", "Other FX", "Shots", "Synth", "Vinyl", "Water"}},
        {"Soundscapes", {"", "Ambivalent", "Destructive", "Gloomy", "Heavenly", "Hypnotizing", "Insanity", "Peaceful",
                         "Wind & Noise"}},
        {"Synth Lead", {"", "Classic Mono", "Classic Poly", "Other", "Soft", "Sync", "Vox"}},
        {"Synth Misc", {"", "Classic", "FX", "Melodic Sequences", "Other Sequences", "Percussive", "Sweeps & Swells"}},
        {"Synth Pad", {"", "Basic", "Chime", "Other"}},
        {"Vocal", {"", "Computer", "Creature", "Female Choir", "Female Solo", "Male Choir", "Male Solo", "Mixed Choir",
                   "Phoneme", "Solo Voice", "Synth Choir"}},
    });
    return rows;
}

// The effect groups both versions share; the version differences follow.
std::vector<TypeRow> effectTypes(bool version10) {
    // Row order has no effect on a lookup, which lets the later push_back calls add to groups such
    // as Utilities without placing their rows beside the rest.
    std::vector<TypeRow> rows = buildTypes({
        {"Amps & Cabinets", {"", "Bass", "Clean", "Crunch", "High Gain", "Multi FX"}},
        {"Audio Repair", {"", "Clicks & Pops", "Noise Reduction", "Post-Production", "Removal", "Restoration"}},
        {"Character", {"", "Enhancer", "Exciter", "Sub-Bass", "Tape", "Vinyl"}},
        {"Delay", {"", "Analog", "Creative", "Digital", "Modulated", "Multi-Tap", "Tape"}},
        {"Distortion", {"", "Bitcrusher", "Distortion", "Feedback", "Fuzz", "Multiband", "Overdrive", "Tube",
                        "Saturation", "Speaker", "Waveshaper"}},
        {"Dynamics", {"", "Compressor", "De-Esser", "Expander", "Gate", "Levelling", "Limiter", "Multiband",
                      "Transient Shaper"}},
        {"EQ", {"", "Classic", "Dynamic", "Graphic", "Linear Phase", "Modern", "Tilt"}},
        {"Filter", {"", "Modulated", "Bandpass", "Comb", "Envelope", "Filterbank", "Formant", "High-Pass", "Low-Pass",
                    "Multimode", "Notch", "Wah-Wah"}},
        {"Mix Chain", {"", "Channel Strip", "Mastering", "Mixing"}},
        {"Modulation", {"", "AM", "Chorus", "Doubler", "Flanger", "FM", "Frequency Shift", "Panner", "Phaser",
                        "Ring Mod", "Rotator", "Tremolo"}},
        {"Multi FX", {"", "Clean", "Colored", "Complex", "Creative", "Dissonant", "Distorted", "Evolving", "Mash-Up",
                      "Mixing", "Modulated", "Pitched", "Plucks", "Re-Sample", "Rhythmic", "Spacious", "Special FX"}},
        {"Pitch", {"", "Doubler", "Granular", "Harmonizer", "Micro Shift", "Pitch Correction", "Pitch Shift",
                   "Resonator", "Vocoder"}},
        {"Specialized", {"", "Spectral", "Timestretch"}},
        {"Surround", {""}},
        {"Utilities", {"", "Analysis & Metering", "Gain", "Imaging", "Modulator", "Phase Correction",
                       "Signal Generator"}},
    });
    // "Plates" became "Plate" after NKS 1.0.
    for (string_view sub : {"", "Ambience", "Chamber", "Creative", "Gated", "Hall", "Plates", "Post-Production", "Room",
                            "Spring", "Studio"})
        rows.push_back({"Reverb", sub == "Plates" && !version10 ? string_view("Plate") : sub});
    // The Reverb loop above has added eleven rows for either version: ("Reverb", "Plates") is
    // known with version10 set, ("Reverb", "Plate") without it. Tuner is likewise a sub-type of
    // Utilities just in the 1.0 table.
    if (version10) {
        rows.push_back({"Specialized Resample", "Resample"});
        rows.push_back({"Utilities", "Tuner"});
    } else {
        rows.push_back({"Specialized", "Resample"});
    }
    return rows;
}

// The two wrappers need separate statics: a single static inside effectTypes would keep the rows
// of whichever version asked first.
const std::vector<TypeRow>& effectTypes10() {
    static const std::vector<TypeRow> rows = effectTypes(true);
    return rows;
}

const std::vector<TypeRow>& effectTypes15() {
    static const std::vector<TypeRow> rows = effectTypes(false);
    return rows;
}

// Not a subset of the later lists: "Long/Evolving", "Sequence/Loop" and "Slow Attack" appear here
// and not in instrumentTerms, so a term known at 1.0 can be unknown at 1.5.
const TermTable& instrumentTerms10() {
    static const TermTable t = {"Additive", "Arpeggiated", "Chord", "Dry", "FM", "Glide/Pitch Mod", "Granular",
                                "Long Release", "Long/Evolving", "Monophonic", "Percussive", "Physical Model",
                                "Processed", "Sample-based", "Sequence/Loop", "Slow Attack", "Surround", "Synthetic",
                                "Tempo-synced"};
    return t;
}

// Builds the 1.5 list or the 2.0 list. The flag changes one spelling in place and adds the two
// aftertouch terms: at 1.5 "Glide/Pitch Mod" is known as in 1.0, at 2.0 only "Glide / Pitch Mod"
// with spaces, and an exact comparison tells them apart.
TermTable instrumentTerms(bool version20) {
    TermTable t = {"Acoustic",    "Airy",         "Additive",     "Analog",     "Arpeggiated",
                   "Bright",      "Chord",        "Clean",        "Dark",       "Deep",
                   "Digital",     "Dirty",        "Distorted",    "Dry",        "Electric",
                   "Evolving",    "Filtered",     "FM",           version20 ? "Glide / Pitch Mod" : "Glide/Pitch Mod",
                   "Granular",    "Huge",         "Human",        "Layered",    "Lead",
                   "Lick",        "Lo-Fi",        "Long Release", "Melodic",    "Metallic",
                   "Monophonic",  "Percussive",   "Physical Model", "Processed", "Riser",
                   "Sample-based", "Stabs & Hits", "Sub",         "Surround",   "Synthetic",
                   "Tempo-synced", "Top",         "Vinyl",        "Vocoded",    "Wet"};
    if (version20) {
        t.push_back("Mono Aftertouch");
        t.push_back("Poly Aftertouch");
    }
    return t;
}

const TermTable& instrumentTerms15() {
    static const TermTable t = instrumentTerms(false);
    return t;
}

const TermTable& instrumentTerms20() {
    static const TermTable t = instrumentTerms(true);
    return t;
}

const TermTable& effectTerms() {
    static const TermTable t = {"Bass",  "Drums",  "Guitar",     "Keys",    "Mastering", "Mixbus", "Piano",
                                "Pads",  "Plucks", "Special FX", "Strings", "Synth",     "Vocal"};
    return t;
}

// Selects by version first, then by kind; every kind other than 0 takes the effect table. Only the
// selected table gets built. Null means the version is unknown, and NKS_isKnownTypePair turns that
// into false.
const std::vector<TypeRow>* typeTable(int kind, int version) {
    switch (version) {
        case 0: return kind == 0 ? &instrumentTypes10() : &effectTypes10();
        // Version 1 shares the case of version 2: 2.0 has its own instrument terms, but no type
        // table of its own.
        case 1:
        case 2: return kind == 0 ? &instrumentTypes15() : &effectTypes15();
        default: return nullptr;
    }
}

const TermTable* termTable(int kind, int version) {
    // The effect branch leaves before the switch, so it repeats the version range itself; without
    // that test version 3 would get the effect terms instead of null.
    if (kind != 0) return version >= 0 && version <= 2 ? &effectTerms() : nullptr;
    switch (version) {
        case 0: return &instrumentTerms10();
        case 1: return &instrumentTerms15();
        case 2: return &instrumentTerms20();
        default: return nullptr;
    }
}

}  // namespace

bool NKS_isKnownTypePair(const std::string& type, const std::string& subType, int kind, int version) {
    const std::vector<TypeRow>* rows = typeTable(kind, version);
    if (!rows) return false;
    // Both texts must match in the same row: ("Bass", "Cello") is unknown although each text
    // occurs in the table. ("Bass", "Sub Bass") with kind 0 is known at version 0 and unknown at
    // version 1, where the Bass rows have no such sub-type.
    for (const TypeRow& r : *rows)
        if (r.type == type && r.subType == subType) return true;
    return false;
}

bool NKS_isKnownTerm(const std::string& term, int kind, int version) {
    // No term table holds an empty text, so this return gives the same answer as the scan, without
    // building a table.
    if (term.empty()) return false;
    const TermTable* table = termTable(kind, version);
    if (!table) return false;
    for (string_view t : *table)
        if (t == term) return true;
    return false;
}

bool NKS_resolveTag(std::string& tag, const OX_Tags::Group* group) {
    if (!group) return false;
    // findTag tries the names of the whole group before any alternative name, so a tag's own name
    // wins over another tag's alias. strcmp makes the match case-sensitive.
    const OX_Tags::Tag* found = group->findTag(tag, &std::strcmp);
    if (!found) return false;
    // The assignment is needed when an alternative name matched, say the alias "Warm" of a tag
    // named "Soft Pad"; a text equal to the name is left as it is.
    if (found->name != tag) tag = found->name;
    return true;
}

bool NKS_resolveCategory(std::string& category, std::string& subCategory, const OX_Tags::Description& description) {
    // The order matters: the sub-category is looked up inside the group found here, so the same
    // sub-category text can resolve differently under another category.
    const OX_Tags::Group* group = description.findGroupByNameOrAlt(category);
    if (!group) return false;
    // Written before the tag search. When that search fails, the caller sees false with the
    // group's own name and the old sub-category, so a caller that needs the original category must
    // keep a copy.
    category = group->name;
    const OX_Tags::Tag* tag = group->findTag(subCategory, &std::strcmp);
    if (!tag) return false;
    subCategory = tag->name;
    return true;
}
