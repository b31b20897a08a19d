/*
 * Runs a text script that fills, changes, imports and exports tables of single-cycle frames and
 * builds spline curves. runWaveScript allocates three zeroed tables, has declareCommands bind
 * every command argument to a member field, then reads the script line by line. Parsing a line
 * writes those fields; they are clamped to the current frame count and one handler is dispatched,
 * which takes its input from the fields rather than from parameters. Because commands share
 * fields, a handler is only meaningful right after its own line was parsed. Curve and PX lines
 * work in sequence: the first selects a curve, the following ones add points to it.
 */
#include "OrvexFrame/script/OX_WavLoader.h"

#include <cmath>
#include <cstring>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/script/zk_CLP.h"
#include "OrvexFrame/std/OX_LineReader.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace {

using OX_Blend::fourCC;

constexpr const char* kAllocationTag = "OrvexFrame/OX_WavLoader";

// Command ids.
constexpr int32_t kInfo = int32_t(fourCC('I', 'n', 'f', 'o'));
constexpr int32_t kNumFrames = int32_t(fourCC('n', 'm', 'F', 's'));
constexpr int32_t kSeed = int32_t(fourCC('S', 'e', 'e', 'd'));
constexpr int32_t kWave = int32_t(fourCC('W', 'a', 'v', 'e'));
constexpr int32_t kSpectrum = int32_t(fourCC('S', 'p', 'e', 'c'));
constexpr int32_t kPhase = int32_t(fourCC('P', 'h', 'a', 's'));
constexpr int32_t kScriptify = int32_t(fourCC('S', 'c', 'F', 'y'));
constexpr int32_t kExport = int32_t(fourCC('E', 'x', 'p', 't'));
constexpr int32_t kImport = int32_t(fourCC('I', 'm', 'p', 't'));
constexpr int32_t kMove = int32_t(fourCC('M', 'o', 'v', 'e'));
constexpr int32_t kInterpolate = int32_t(fourCC('I', 'p', 'l', 't'));
constexpr int32_t kEnvelope = int32_t(fourCC('E', 'n', 'v', 'p'));
constexpr int32_t kNormalize = int32_t(fourCC('N', 'o', 'r', 'm'));
constexpr int32_t kCurve = int32_t(fourCC('C', 'r', 'v', 'e'));
constexpr int32_t kPX = int32_t(fourCC('C', 'v', 'P', 'X'));
constexpr int32_t kFitCurve = int32_t(fourCC('C', 'F', 'i', 't'));

// The lists below store signed values, while the fields and switch labels compare unsigned codes;
// this cast keeps both on the same 32 bits.
constexpr int32_t code(char a, char b, char c, char d) { return int32_t(fourCC(a, b, c, d)); }

// The text is what a script writes, the number is what lands in blendMode. Replace is plain 0, not
// a four-character code.
const zk_CLP::ListEntry kBlendList[] = {
    {"Replace", 0},
    {"Add", code(' ', 'a', 'd', 'd')},
    {"Sub", code(' ', 's', 'u', 'b')},
    {"Multiply", code(' ', 'm', 'u', 'l')},
    {"MultiplyAbs", code('m', 'u', 'l', 'A')},
    {"Divide", code(' ', 'd', 'i', 'v')},
    {"DivideAbs", code('d', 'i', 'v', 'A')},
    {"Min", code(' ', 'm', 'i', 'n')},
    {"Max", code(' ', 'm', 'a', 'x')},
};
// Three spellings per direction share one value, so handlers only ever have to tell 0 from 1.
const zk_CLP::ListEntry kDirectionList[] = {
    {"Forward", 0}, {"Fwd", 0}, {"fw", 0}, {"Backward", 1}, {"Bwd", 1}, {"bw", 1},
};
const zk_CLP::ListEntry kTableList[] = {
    {"Main", code('m', 'a', 'i', 'n')},
    {"Aux1", code('a', 'u', 'x', '1')},
    {"Aux2", code('a', 'u', 'x', '2')},
};
const zk_CLP::ListEntry kTypeList[] = {
    {"Switch", code('n', 'a', 'i', 'v')},    {"Crossfade", code('f', 'a', 'd', 'e')},
    {"Spectrum", code('s', 'p', 'e', 'c')},  {"ZeroPhase", code('z', 'e', 'r', 'o')},
    {"Morph1", code('f', 'm', 'n', 't')},    {"Morph2", code('p', 'e', 'a', 'k')},
};
const zk_CLP::ListEntry kWeightingList[] = {{"None", 0}, {"Level", 1}, {"Distance", 2}, {"Both", 3}};
const zk_CLP::ListEntry kCurveShapeList[] = {
    {"linear", code(' ', 'l', 'i', 'n')},
    {"exponential", code('e', 'x', 'p', 'o')},
    {"quadric", code('q', 'u', 'a', 'd')},
    {"logarithmic", code(' ', 'l', 'o', 'g')},
};
const zk_CLP::ListEntry kMetricList[] = {
    {"rms", code(' ', 'r', 'm', 's')},
    {"peak", code('p', 'e', 'a', 'k')},
    {"average", code('a', 'v', 'r', 'g')},
    {"ptp", code(' ', 'p', 't', 'p')},
};
const zk_CLP::ListEntry kBaseList[] = {{"Each", code('e', 'a', 'c', 'h')}, {"All", code(' ', 'a', 'l', 'l')}};
// These codes are stored in morphType only for the time of the line; selectCurve turns them into
// the numbers 0 to 4 that a curve keeps. A new entry here needs a case there, otherwise it ends up
// as 4.
const zk_CLP::ListEntry kMorphTypeList[] = {
    {"crossfade", code('c', 'r', 's', 'f')},
    {"point by point", code('_', 'p', 'b', 'p')},
    {"closest X", code('c', '_', 'x', '_')},
    {"clostest XY", code('c', '_', 'x', 'y')},
    {"peaks and valleys", code('p', '&', 'v', 's')},
};

// Takes the entry count from the array type, so a list can grow without a separate count going
// stale. A pointer to entries does not compile here.
template <size_t N>
constexpr int32_t countOf(const zk_CLP::ListEntry (&)[N]) {
    return int32_t(N);
}

// Lets the parser write an unsigned field through the signed pointer addList takes. The language
// allows access through the signed counterpart of the same type.
int32_t* asInt(uint32_t* p) { return reinterpret_cast<int32_t*>(p); }

// Nine levels enclose eight segments: time Tn leads from level L(n-1) to level Ln, which is how
// envelopeAt pairs them.
constexpr const char* kLevelNames[9] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"};
constexpr const char* kTimeNames[8] = {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};

inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

OX_WavLoader::OX_WavLoader() = default;

OX_WavLoader::~OX_WavLoader() { releaseTables(); }

void OX_WavLoader::releaseTables() {
    // Last allocated first: the tagged allocator searches its record
    // backwards from the block it recorded last, so each free is found at
    // once instead of after a walk round the whole record.
    for (float** table : {&aux2Table, &aux1Table, &mainTable}) {
        // The tag is the one given at allocation. Nulling the pointer afterwards makes a second
        // call harmless, which matters because both runWaveScript and the destructor come through
        // here.
        if (*table) OX_STD::deallocate(*table, kAllocationTag, __LINE__);
        *table = nullptr;
    }
}

// Any code other than the two auxiliary ones selects the main table, so an unknown code never
// yields a pointer outside the three. The pointer is valid only until the next releaseTables.
float* OX_WavLoader::tableFor(uint32_t tableCode) const {
    if (tableCode == kTableAux1) return aux1Table;
    if (tableCode == kTableAux2) return aux2Table;
    return mainTable;
}

float OX_WavLoader::nextRandom() { return OX_FastMath::quickRandomStep(randomState[1], randomState[0]); }

// Sets both generator words, so equal seeds give equal tables whatever was drawn before. The frame
// values are drawn first and the sample values continue the same sequence; swapping the loops or
// adding a draw would change the sound of existing scripts.
void OX_WavLoader::seedRandom(uint32_t a) {
    randomState[0] = a;
    randomState[1] = 0x7A530221u;
    for (float& v : frameRandom) v = nextRandom();
    for (float& v : sampleRandom) v = nextRandom();
}

// Walks the eight segments, taking each finished segment's time off t until t falls inside one.
// With all times at 100, t = 250 becomes 150, then 50, so the result lies halfway (u = 0.5)
// between L2 and L3.
double OX_WavLoader::envelopeAt(double t) const {
    if (t < 0.0) return envelopeLevels[0];
    for (int j = 1; j <= 8; ++j) {
        const double T = envelopeTimes[j - 1];
        // A segment without length is skipped, so its level change becomes a jump: with T1 = 0, t
        // = 0 already starts at L1. This also keeps the division by T below away from zero.
        if (T <= 0.0) continue;
        // A t equal to T belongs to the next segment. Written as a negation so that a NaN also
        // moves on and ends at the last level.
        if (!(t < T)) {
            t -= T;
            continue;
        }
        const double a = envelopeLevels[j - 1];
        const double d = static_cast<double>(envelopeLevels[j]) - a;
        if (d == 0.0) return a;
        const double u = t / T;
        // Adding 1 makes both curves below hit their ends exactly: at u = 0 the offset is 0, at u
        // = 1 it is |d|. The sign is applied separately because the power and the logarithm work
        // on the size of the step only.
        const double m = std::fabs(d) + 1.0;
        const double sign = d > 0.0 ? 1.0 : -1.0;
        switch (envelopeCurve) {
            case fourCC(' ', 'l', 'o', 'g'):
                // Starts slowly: for a step of 3, m is 4, and at u = 0.5 the offset is 2 - 1 = 1,
                // a third of the way.
                return a + sign * (std::pow(m, u) - 1.0);
            case fourCC('e', 'x', 'p', 'o'): {
                const double e = 2.718281828459045;
                // Starts fast: for a step of 1, m is 2, and at u = 0.5 the offset is about
                // ln(5.05) - 1 = 0.62.
                return a + sign * (std::log((std::exp(m) - e) * u + e) - 1.0);
            }
            case fourCC('q', 'u', 'a', 'd'): {
                // Rises fast and flattens towards the end: at u = 0.5 three quarters of the step
                // are done.
                const float r = static_cast<float>(1.0 - u);
                return a + d * (1.0 - static_cast<double>(r * r));
            }
            default:
                return a + d * u;
        }
    }
    // Past the last segment the final level holds, also when every segment had no length.
    return envelopeLevels[8];
}

// Binds argument names to addresses of member fields, so the set must not be used after this
// object is gone. Several names share a field: startFrame serves both Start and Frame, toFrame
// serves To in Move and From in Import.
void OX_WavLoader::declareCommands(zk_CLP::commandSet& set) {
    auto frameRange = [this](zk_CLP::argumentParser& p) {
        p.addInt("Start", &startFrame, false);
        // The frame count is handed over by address, so a NumFrames line earlier in the script is
        // visible here. An End equal to the frame count is later clamped to the last frame.
        p.addInt("End", &endFrame, false, &frameCount);
    };
    auto blend = [this](zk_CLP::argumentParser& p) {
        p.addList("Blend", kBlendList, countOf(kBlendList), asInt(&blendMode), false);
    };
    auto target = [this](zk_CLP::argumentParser& p) {
        p.addList("Target", kTableList, countOf(kTableList), asInt(&targetTable), false);
    };
    auto source = [this](zk_CLP::argumentParser& p) {
        p.addList("Source", kTableList, countOf(kTableList), asInt(&sourceTable), false);
    };

    set.addCommand("Info", kInfo)->addString("value", &infoText_, true);
    set.addCommand("NumFrames", kNumFrames)->addInt("value", &frameCount, true);
    set.addCommand("Seed", kSeed)->addInt("value", &seed, true);
    // Gives every run the same random tables until a Seed line replaces them, so a script without
    // one is repeatable.
    seedRandom(0x219AABCCu);

    // Only the first element names std::pair; the type of the two bare lists is deduced from it,
    // so it has to stay first.
    for (const auto& [name, id] : {std::pair{"Wave", kWave}, {"Spectrum", kSpectrum}, {"Phase", kPhase}}) {
        auto p = set.addCommand(name, id);
        frameRange(*p);
        p->addString("Value", &expression_, true);
        blend(*p);
        p->addList("Direction", kDirectionList, countOf(kDirectionList), &direction, false);
        target(*p);
        if (id != kWave) {
            p->addInt("Lowest", &lowestBin, false);
            p->addInt("Highest", &highestBin, false);
        }
    }

    auto scriptify = set.addCommand("Scriptify", kScriptify);
    scriptify->addInt("MaxHarmonics", &maxHarmonics, false);
    scriptify->addInt("Frame", &startFrame, false);
    source(*scriptify);
    scriptify->addFloat("Threshold", &scriptifyThreshold, false);

    auto exporter = set.addCommand("Export", kExport);
    exporter->addString("Value", &fileName, true);
    source(*exporter);

    auto importer = set.addCommand("Import", kImport);
    frameRange(*importer);
    importer->addInt("From", &toFrame, false);
    importer->addString("Value", &fileName, true);
    blend(*importer);
    target(*importer);

    auto move = set.addCommand("Move", kMove);
    move->addInt("Start", &startFrame, true);
    move->addInt("End", &endFrame, true);
    move->addInt("To", &toFrame, true);
    blend(*move);
    source(*move);
    target(*move);

    auto interpolate = set.addCommand("Interpolate", kInterpolate);
    frameRange(*interpolate);
    interpolate->addList("Type", kTypeList, countOf(kTypeList), asInt(&interpolationType), false);
    interpolate->addList("Weighting", kWeightingList, countOf(kWeightingList), &weighting, false);
    target(*interpolate);
    interpolate->addFloat("Threshold", &interpolationThreshold, false);
    interpolate->addInt("Snippets", &snippets, false);

    // Set here so envelopeAt has a defined shape even when the script has no Envelope line.
    envelopeCurve = fourCC(' ', 'l', 'i', 'n');
    auto envelope = set.addCommand("Envelope", kEnvelope);
    envelope->addList("Curve", kCurveShapeList, countOf(kCurveShapeList), asInt(&envelopeCurve), false);
    for (int i = 0; i < 9; ++i) envelope->addFloat(kLevelNames[i], &envelopeLevels[i], false);
    for (int i = 0; i < 8; ++i) envelope->addFloat(kTimeNames[i], &envelopeTimes[i], false);

    normalizeMetric = fourCC(' ', 'r', 'm', 's');
    normalizeBase = fourCC('e', 'a', 'c', 'h');
    auto normalize = set.addCommand("Normalize", kNormalize);
    frameRange(*normalize);
    normalize->addList("Metric", kMetricList, countOf(kMetricList), asInt(&normalizeMetric), false);
    normalize->addList("Base", kBaseList, countOf(kBaseList), asInt(&normalizeBase), false);
    normalize->addFloat("dB", &normalizeLevel, false);
    target(*normalize);

    auto curve = set.addCommand("Curve", kCurve);
    curve->addInt("ID", &curveId, false);
    curve->addFloat("MorphPosition", &morphPosition, false);
    curve->addList("MorphType", kMorphTypeList, countOf(kMorphTypeList), &morphType, false);
    // Borrowed, not owned: selectCurve uses it to print, and runWaveScript clears it before its
    // command set is destroyed.
    curveCommand_ = curve.get();

    auto px = set.addCommand("PX", kPX);
    px->addString("XY", &pointXY, true);
    px->addString("IV", &pointIV, false);
    px->addString("OV", &pointOV, false);
    px->addString("MV", &pointMV, false);

    auto fit = set.addCommand("FitCurve", kFitCurve);
    fit->addInt("Frame", &startFrame, false);
    source(*fit);
    fit->addInt("ID", &curveId, false);
    fit->addInt("MaxPoints", &fitMaxPoints, false);
    fit->addInt("SimplifyTo", &fitSimplifyTo, false);
    fit->addInt("MaxRounds", &fitMaxRounds, false);
    fit->addFloat("MaxError", &fitMaxError, false);
}

// There is one message buffer, so a later error or Info line replaces an earlier text.
void OX_WavLoader::lineError(int32_t line, const char* text) {
    zk_CLP::formatCut(message, sizeof message, "Error in Line %d: %s (%s)", line, text, scriptName);
}

// Returns kOk, kParseRefused, or the code of a failed generator or import line. Such a failure
// ends the script, with the work of earlier lines left in the tables. A capacity out of range is
// clamped rather than refused.
int32_t OX_WavLoader::runWaveScript(int32_t capacity, int32_t samplesPerFrame, const char* script, float* progress) {
    if (capacity < 1 || capacity > kMaxFrames) {
        OX_STD::print("ERROR: wave script frame capacity %d, allowed 1 .. %d", capacity, kMaxFrames);
        capacity = clampInt(capacity, 1, kMaxFrames);
    }
    // A different frame size is only logged; the tables are always laid out with kSamplesPerFrame.
    if (samplesPerFrame != kSamplesPerFrame)
        OX_STD::print("wave script frames hold %d samples, not %d", kSamplesPerFrame, samplesPerFrame);

    // Table pointers obtained from an earlier run become invalid here.
    releaseTables();
    frameCapacity = capacity;
    frameCount = capacity;
    // Widening the capacity first makes the whole product 64-bit.
    const uint64_t bytes = uint64_t(capacity) * kSamplesPerFrame * sizeof(float);
    for (float** table : {&mainTable, &aux1Table, &aux2Table}) {
        *table = static_cast<float*>(OX_STD::allocate(bytes, 16, kAllocationTag, __LINE__));
        std::memset(*table, 0, bytes);
    }
    // With all levels at 0 the envelope is silent until an Envelope line sets some.
    for (float& t : envelopeTimes) t = 100.0f;
    for (float& l : envelopeLevels) l = 0.0f;
    message[0] = 0;

    curveId = 1;
    morphPosition = 0.0f;
    morphType = int32_t(fourCC('p', '&', 'v', 's'));
    pointXY = pointIV = pointOV = pointMV = nullptr;
    fitMaxPoints = 15;
    fitSimplifyTo = 2048;
    fitMaxRounds = 100;
    fitMaxError = 0.00001f;
    // With -1, PX points go to the last curve in the list until a Curve line selects one.
    selectedCurve = -1;

    const char* text = script ? script : "";
    OX_LineReader reader(text, true);
    auto set = std::make_unique<zk_CLP::commandSet>();
    declareCommands(*set);

    char line[kMaxLineChars + 1];
    char errorText[1024];
    int32_t result = kOk;
    int32_t newlinesBefore = 0;  // line feeds before the current reading position
    for (;;) {
        const int32_t lineStart = reader.position;
        if (reader.readLine(line, kMaxLineChars) == 0) break;
        // Numbered before the line feeds of this read are counted, so an error names the line
        // where the read began, even if the reader passed several line feeds at once.
        lineNumber_ = newlinesBefore + 1;
        for (int32_t i = lineStart; i < reader.position; ++i)
            if (text[i] == '\n') ++newlinesBefore;
        if (progress) *progress = float(lineNumber_) / float(reader.lineCount) * 0.6f + 0.2f;

        if (line[0] == 0) continue;
        if (std::strcmp(line, "?") == 0) {
            set->printUsage();
            continue;
        }

        // Absent texts read as null, never as a previous line's slot.
        infoText_ = expression_ = fileName = nullptr;
        // addPoint relies on these nulls to tell which pairs a PX line really gave.
        pointXY = pointIV = pointOV = pointMV = nullptr;
        errorText[0] = 0;
        int32_t command = 0;
        const int32_t parsed = set->parseLine(line, &command, errorText, sizeof errorText);
        // Clamped also after a refused line: a value it assigned before the
        // refusal must not leave a frame count beyond the tables for the caller.
        frameCount = clampInt(frameCount, 1, frameCapacity);
        // Must follow the clamp of frameCount, which sets the limit. With a capacity of 64,
        // NumFrames 100 becomes 64 and an End of 64 becomes 63.
        startFrame = clampInt(startFrame, 0, frameCount - 1);
        endFrame = clampInt(endFrame, 0, frameCount - 1);
        toFrame = clampInt(toFrame, 0, frameCount - 1);
        if (parsed != zk_CLP::kOk) {
            lineError(lineNumber_, errorText);
            result = kParseRefused;
            break;
        }

        // Stays kOk for failures that only leave a message; a value other than kOk ends the script
        // after the switch.
        int32_t code = kOk;
        switch (command) {
            case kInfo: {
                const char* info = infoText_ ? infoText_ : "";
                // The length test has to come first, since strcpy copies without a bound.
                if (std::strlen(info) > 254) lineError(lineNumber_, "Text too long for info field");
                else std::strcpy(message, info);
                break;
            }
            case kSeed:
                // Affects only the lines that follow; frames already generated keep their values.
                seedRandom(uint32_t(seed));
                break;
            case kWave:
            case kSpectrum:
            case kPhase:
                code = generateFromExpression(expression_, command == kWave ? 0 : (command == kSpectrum ? 1 : 2));
                if (code != kOk) lineError(lineNumber_, "Parse error");
                break;
            case kScriptify:
                scriptifyFrame();
                break;
            case kExport:
                OX_STD::print("\tfile = %s", fileName ? fileName : "nullptr");
                // The code is left alone on purpose of flow: after a failed export the remaining
                // lines still run.
                if (exportFrames() != kOk) lineError(lineNumber_, "Export error");
                break;
            case kImport:
                OX_STD::print("\tfile = %s", fileName ? fileName : "nullptr");
                code = importFrames();
                if (code != kOk) lineError(lineNumber_, "Import error");
                break;
            case kMove:
                moveFrames();
                break;
            case kInterpolate:
                // A distance of 2 is the least that leaves a frame between the two ends: 3 and 5
                // enclose frame 4, 3 and 4 enclose none. The ends may come in either order.
                if (std::abs(endFrame - startFrame) < 2) lineError(lineNumber_, "Interpolate error");
                else interpolateFrames();
                break;
            case kNormalize:
                normalizeFrames();
                break;
            case kCurve:
                selectCurve();
                break;
            case kPX:
                addPoint();
                break;
            case kFitCurve:
                fitCurve();
                break;
            default:  // NumFrames and Envelope only store their values
                break;
        }
        if (code != kOk) {
            result = code;
            break;
        }
    }
    curveCommand_ = nullptr;
    return result;
}

// Does not look for an existing curve with this id; selectCurve does that first. The returned
// pointer survives later growth of the vector, because each curve lives in its own heap block.
UnoSpline::Array* OX_WavLoader::appendCurve(uint32_t id) {
    if (static_cast<int32_t>(curves.size()) >= kMaxCurves) {
        OX_STD::print("ERROR: curve %d not created: a script builds at most %d curves", int32_t(id), kMaxCurves);
        return nullptr;
    }
    curves.push_back(std::make_unique<UnoSpline::Array>());
    curves.back()->curveId = id;
    return curves.back().get();
}

// Selecting an id again continues the existing curve, but its morph position and type are
// overwritten with the current fields.
void OX_WavLoader::selectCurve() {
    const uint32_t id = uint32_t(curveId);
    int32_t found = -1;
    for (size_t i = 0; i < curves.size(); ++i) {
        if (curves[i]->curveId == id) {
            found = int32_t(i);
            break;
        }
    }
    if (found < 0) {
        if (!appendCurve(id)) {
            // Replaces the previous index, so a refused curve does not leave the old selection in
            // force.
            selectedCurve = kNoCurve;
            return;
        }
        found = int32_t(curves.size()) - 1;
    }
    selectedCurve = found;
    // Only ids 0 to 99 have a slot for a position; a curve with another id is still created and
    // selected.
    if (curveId >= 0 && curveId <= 99) morphPositions[curveId] = morphPosition;
    // Peaks and valleys has no case of its own and shares 4 with any unknown code.
    uint32_t logic = 4;
    switch (uint32_t(morphType)) {
        case fourCC('c', 'r', 's', 'f'): logic = 0; break;
        case fourCC('_', 'p', 'b', 'p'): logic = 1; break;
        case fourCC('c', '_', 'x', '_'): logic = 2; break;
        case fourCC('c', '_', 'x', 'y'): logic = 3; break;
        default: logic = 4; break;
    }
    curves[size_t(found)]->morphType = logic;
    if (curveCommand_) curveCommand_->printUsage();
}

namespace {

// A point text: two hexadecimal float bit patterns "XXXXXXXX/XXXXXXXX";
// anything else reads as (0, 0).
UnoSpline::Float2 readPair(const char* text) {
    uint32_t bits[2] = {0, 0};
    // The digits are the bits of a float, not its value: "3F800000/40000000" reads as (1, 2). Both
    // halves must convert, so a lone number gives (0, 0).
    if (OX_STD::SScanf(text, "%X/%X", &bits[0], &bits[1]) != 2) return {0.0f, 0.0f};
    float x, y;
    // Copies the bits unchanged, so a point keeps its exact value without decimal rounding.
    std::memcpy(&x, &bits[0], sizeof x);
    std::memcpy(&y, &bits[1], sizeof y);
    return {x, y};
}

}  // namespace

void OX_WavLoader::addPoint() {
    // Starts from the default point and replaces only the pairs given, so a PX line with XY alone
    // keeps the default IV, OV and MV.
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    if (pointXY) p.XY = readPair(pointXY);
    if (pointIV) p.IV = readPair(pointIV);
    if (pointOV) p.OV = readPair(pointOV);
    if (pointMV) p.MV = readPair(pointMV);
    UnoSpline::Array* curve = nullptr;
    // The index is checked against the list before use. If neither branch finds a curve, the point
    // is dropped without a message and the script goes on.
    if (selectedCurve >= 0 && size_t(selectedCurve) < curves.size()) curve = curves[size_t(selectedCurve)].get();
    else if (selectedCurve == -1 && !curves.empty()) curve = curves.back().get();  // no Curve line yet
    if (curve) curve->insertPoint(p, -1);
}
