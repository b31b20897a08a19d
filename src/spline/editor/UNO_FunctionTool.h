#pragma once
// A command on a curve packaged as a tool, so tool chains, palette entries,
// menu items and keys can run it: mouseDown runs the command in one of three
// run modes (0 once; 1 on the point under the pointer, selecting it for the
// run when it is not selected; 2 once per selected run, or once for the whole
// curve), then sorts the curve. An optional availability test answers
// isApplicableAt; an optional shortcut names the key that runs it.
#include <functional>

#include "spline/editor/UNO_Edit.h"

class iUNO_FunctionTool : public Abstract_UNO_Edit {
public:
    virtual void runCommand() = 0;
    virtual bool testAvailability() = 0;

protected:
    iUNO_FunctionTool() : Abstract_UNO_Edit(UNO_ToolClass::Function) {}
};

class UNO_Function_Tool : public iUNO_FunctionTool {
public:
    using Command = std::function<void(UnoSpline::Array&)>;
    using Availability = std::function<bool(UnoSpline::Array&)>;

    UNO_Function_Tool(int32_t runMode, Command command, Availability availability);
    UNO_Function_Tool(int32_t runMode, Command command, int32_t shortcutKey, int32_t shortcutModifiers);
    UNO_Function_Tool(int32_t runMode, Command command, Availability availability, int32_t shortcutKey,
                      int32_t shortcutModifiers);

    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void mouseDown(vec2 position) override;
    bool isApplicableAt(vec2) override { return testAvailability(); }
    void setPointIndex(int32_t index) override;
    void setSegment(int32_t start, int32_t end, float t) override;
    void runCommand() override;
    bool testAvailability() override;

    int32_t pointIndex = -1;
    int32_t secondIndex = -1;
    int32_t runMode = 0;
    int32_t shortcutKey = 0;        // 0: none
    int32_t shortcutModifiers = 0;  // 1 Shift, 2 Control, 4 Option, 8 Command
    Command command;
    Availability availability;

private:
    void runOnPoint();
    void runPerSelectedRun();
};
