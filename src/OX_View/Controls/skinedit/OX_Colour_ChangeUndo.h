#pragma once
// OX_Colour_ChangeUndo: the undo record of one colour. It snapshots the
// colour's channels, name, state bits A and B, element flag, hue,
// saturation, value and location when it is made (before the change) and
// again when its undo group is committed; undo and redo put either snapshot
// back and announce the colour (message 57).
//
// The record keeps the colour's instance id, never the colour: a colour
// deleted meanwhile makes undo and redo do nothing.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>

#include "OX_View/OX_UndoObject.h"

class OX_Colour;

class OX_Colour_ChangeUndo : public OX_UndoObject {
public:
    // Takes the before snapshot now; hand the record to OX_ViewMan::addUndo,
    // then change the colour.
    OX_Colour_ChangeUndo(OX_ViewMan* viewMan, OX_Colour* target, const char* undoName);

    // False only when channels, name, both state bits, location and the
    // element flag are as before. Hue, saturation and value follow the
    // channels, so they are not compared; a location-only edit (a dragged
    // gradient stop) is a change of its own and stays in the history.
    bool captureAfterState() override;
    void undo(bool top) override;
    void redo(bool top) override;

    // The colour of that instance id among the view manager's objects.
    static OX_Colour* findColour(OX_ViewMan* viewMan, int32_t instanceId);

private:
    struct Snapshot {
        float red = 0, green = 0, blue = 0, alpha = 1;
        std::string name;
        bool stateA = false, stateB = false, element = false;
        float hue = 0, saturation = 0, value = 0, location = 0;
    };
    static Snapshot take(OX_Colour* colour);
    void apply(const Snapshot& snapshot);

    int32_t targetId = -1;
    Snapshot before, after;
};
