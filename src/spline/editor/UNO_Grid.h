#pragma once
// The editor's grids: where the lines of the curve view lie, their labels,
// which x lines are major, magnetic snapping of curve positions and the grid
// units of the status text. The regular grid has divisionsX lines per unit
// of x and divisionsY divisions of y; the harmonic grid puts its x lines at
// the harmonics 1 .. 1024 on a log2 scale across a curve of width 1, thinned
// by octaves where they would crowd.
//
// Threads: the GUI thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

class Abstract_UNO_Grid {
public:
    virtual void prepare(float minSpacing, float curveWidth) = 0;
    virtual int32_t getNumLinesX(float curveWidth) = 0;
    virtual float xOfLine(int32_t i) = 0;
    virtual const char* getLabelX(int32_t i, char* buffer, size_t size) = 0;
    virtual bool isMajorLineX(int32_t i) = 0;
    virtual int32_t getNumLinesY() = 0;
    virtual float yOfLine(int32_t i) = 0;
    virtual const char* getLabelY(int32_t i, char* buffer, size_t size) = 0;
    virtual vec2 snap(bool snapX, bool snapY, vec2 p) = 0;
    // unitOut may be null; it is left alone when the grid gives no unit.
    virtual vec2 toGridUnits(int32_t* unitOut, vec2 p) = 0;

protected:
    Abstract_UNO_Grid() = default;
    ~Abstract_UNO_Grid() = default;
};

class UNO_Grid_NormalizedAdjustable : public Abstract_UNO_Grid {
public:
    void prepare(float minSpacing, float curveWidth) override;
    int32_t getNumLinesX(float curveWidth) override;
    float xOfLine(int32_t i) override;
    const char* getLabelX(int32_t i, char* buffer, size_t size) override;
    bool isMajorLineX(int32_t i) override;
    int32_t getNumLinesY() override;
    float yOfLine(int32_t i) override;
    const char* getLabelY(int32_t i, char* buffer, size_t size) override;
    vec2 snap(bool snapX, bool snapY, vec2 p) override;
    vec2 toGridUnits(int32_t* unitOut, vec2 p) override;

    // Kept at 1 or more: a grid of no divisions has nothing to divide by.
    void setDivisionsX(int32_t n) { divisionsX = n < 1 ? 1 : n; }
    void setDivisionsY(int32_t n) { divisionsY = n < 1 ? 1 : n; }
    int32_t getDivisionsX() const { return divisionsX; }
    int32_t getDivisionsY() const { return divisionsY; }

    // x labels and grid units without the unit number (waveform curves).
    bool plainLabels = false;

protected:
    float snapY(float y);

    int32_t divisionsX = 4;
    int32_t divisionsY = 4;
};

class UNO_Grid_LogarithmicX : public UNO_Grid_NormalizedAdjustable {
public:
    void prepare(float minSpacing, float curveWidth) override;
    int32_t getNumLinesX(float curveWidth) override;
    float xOfLine(int32_t i) override;
    const char* getLabelX(int32_t i, char* buffer, size_t size) override;
    bool isMajorLineX(int32_t i) override;
    vec2 snap(bool snapX, bool snapY, vec2 p) override;
    vec2 toGridUnits(int32_t* unitOut, vec2 p) override;

    const std::vector<float>& lines() const { return harmonicLines; }

private:
    std::vector<float> harmonicLines;
};
