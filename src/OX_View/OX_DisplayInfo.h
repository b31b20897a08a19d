#pragma once
// OX_DisplayInfo::Progress: a background job (a sound-set install, for one)
// as the editor's status panel shows it: a title, a percentage, the step
// being worked on of how many, and whether it has finished. The job is
// shared between the worker that fills it and the panel that polls it on
// the view timer, so an implementation answers these from any thread
// without blocking for long.
#include <cstdint>

namespace OX_DisplayInfo {

class Progress {
public:
    virtual ~Progress() = default;
    // [any thread] The job's current title; valid until the next call.
    virtual const char* getText() = 0;
    // [any thread] 0 to 100.
    virtual float getPercent() = 0;
    // [any thread]
    virtual bool isFinished() = 0;
    // [any thread] The step being worked on (1-based) of getNumSteps.
    virtual int32_t getStep() = 0;
    virtual int32_t getNumSteps() = 0;
};

}  // namespace OX_DisplayInfo
