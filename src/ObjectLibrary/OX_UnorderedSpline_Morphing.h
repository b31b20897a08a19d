#pragma once
// The five morph logics that blend a source curve into a target curve. A
// logic pairs the points of the two curves (the match table); the morph at
// an amount moves every pair's point from its source position towards its
// target position. The curve's trailer field morphType picks the logic:
//
//   0 Crossfade        both curves get each other's x positions; handles turn
//   1 Point By Point   point i with point i
//   2 Closest X        inner points with the nearest point of the other curve in x
//   3 Closest X & Y    the same by a distance in x (weighing 3.14 times) and y
//   4 Peaks & Valleys  peaks with peaks, valleys with valleys
//
// One morphData holds both curves, the working copies and the match table,
// so no morph allocates. It is about 48 KB: keep it as a member or on the
// heap, never on the stack. The logics hold only a pointer to it; all five
// may share one.
//
// Order: setCurves, setMorphData, then createMatches after every change of
// the curves or of the logic, then any number of morph / morphEased /
// morphLoopX calls.
//
// Threads: the caller's (GUI thread); nothing is shared or locked.
#include <cstdint>
#include <vector>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

class UNO_MorphLogic {
public:
    // A point's role among the matches of that point: one match, or the
    // first, a middle or the last of several.
    enum Role : int32_t { kOne = 0, kFirst = 1, kMiddle = 2, kLast = 3 };

    struct Match {
        int32_t sourceIndex;
        int32_t targetIndex;
        int32_t sourceRole;
        int32_t targetRole;
    };

    static constexpr int32_t kMaxMatches = 512;

    struct morphData final {
        Array* source = nullptr;  // the source copy once loaded
        Array* target = nullptr;  // the target copy once loaded
        Array sourceCopy;
        Array targetCopy;
        Array crossfadeSource;  // Crossfade's working copies, handles absolute
        Array crossfadeTarget;
        Array morphVectorCopy;  // the source with its morph vectors applied
        int32_t matchCount = 0;
        Match matches[kMaxMatches] = {};

        morphData() = default;
        morphData(const morphData&) = delete;
        morphData& operator=(const morphData&) = delete;

        // Copies both blocks whole; the match table stays as it was.
        virtual void setCurves(const Array& sourceCurve, const Array& targetCurve);
    };

    UNO_MorphLogic() = default;
    UNO_MorphLogic(const UNO_MorphLogic&) = delete;
    UNO_MorphLogic& operator=(const UNO_MorphLogic&) = delete;
    virtual ~UNO_MorphLogic() = default;

    virtual void setMorphData(morphData* data);
    // Rebuilds the match table (and the logic's working copies). Empty
    // curves give no matches.
    virtual void createMatches() = 0;
    // The curve at the amount into `out`: the source copy at exactly 0, the
    // target copy at exactly 1, else one point per match (out's header and
    // trailer kept).
    virtual void morph(Array& out, float amount);
    // Eased interpolation of the loop marks.
    virtual void morphLoopX(float amount, float& loopStartX, float& loopEndX);
    virtual Array* source();
    virtual Array* target();
    // Both curves loaded.
    virtual bool isReady();
    // The amount through the source curve's ease curve.
    virtual float morphProgress(float amount);
    virtual void morphEased(Array& out, float amount);
    // Fills the morph-vector copy: points with morph vectors move there, the
    // points between them stretch in x.
    virtual void applyMorphVectors();

    // Fills both roles of every match.
    static void classifyMatches(Match* first, int32_t count);
    // y of the ease curve from (0, 0) to (1, 1) with the control points
    // (easeOut, 0) and (1 - easeIn, 1) at x.
    static float easeCurveY(float easeOut, float easeIn, float x);
    // One point of a matched pair at the amount.
    Point morphPoint(const Match& match, float amount) const;

    // The largest x of a curve minus its first point's x.
    static float spanOf(const Array& curve);

protected:
    // At exactly 0 or 1 the morph is the source or the target copy itself:
    // copies it into `out` and answers true.
    bool morphEnds(Array& out, float amount);
    // Appends a match with roles "one"; false when the table is full.
    bool appendMatch(int32_t sourceIndex, int32_t targetIndex);
    // The matching of both Closest logics (withY: Closest X & Y).
    void createClosestMatches(bool withY);

    morphData* data_ = nullptr;
};

class Crossfade_Morph : public UNO_MorphLogic {
public:
    void createMatches() override;
    void morph(Array& out, float amount) override;
};

class PointByPoint_Morph : public UNO_MorphLogic {
public:
    void createMatches() override;
};

class ClosestX_Morph : public UNO_MorphLogic {
public:
    void createMatches() override;
};

class ClosestXY_Morph : public UNO_MorphLogic {
public:
    void createMatches() override;
};

class PeaksAndValleys_Morph : public UNO_MorphLogic {
public:
    struct Extremum {
        int32_t firstIndex;
        int32_t lastIndex;
        float y;
        bool isPeak;
    };

    void createMatches() override;

    static std::vector<Extremum> findExtrema(const Array& curve);
    static void removeWeakestExtremum(std::vector<Extremum>& list);

private:
    // Appends the index pairs on the line from the cursor (cs, ct) to (a, b);
    // false (logged) once the match table is full.
    bool addInterConnects(int32_t a, int32_t b, float& cs, float& ct);
};

// The five logics of one user, by number.
class MorphLogics {
public:
    static constexpr int32_t kCount = 5;
    // The option names, by number.
    static const char* const kNames[kCount];

    explicit MorphLogics(UNO_MorphLogic::morphData* data);
    // Null, with "unknown MorphLogic %d" logged, outside 0..4.
    UNO_MorphLogic* get(uint32_t number);

private:
    Crossfade_Morph crossfade_;
    PointByPoint_Morph pointByPoint_;
    ClosestX_Morph closestX_;
    ClosestXY_Morph closestXY_;
    PeaksAndValleys_Morph peaksAndValleys_;
};

}  // namespace UnoSpline
