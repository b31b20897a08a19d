/*
 * Reloads the view manager's MIDI assignments from a throttled timer poll or a text announcement;
 * both paths share lastRevision, so a revision already taken by one is skipped by the other.
 */
#include "OX_View/Controls/common/OX_MidiAssignFollower.h"

#include <climits>
#include <cstdlib>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_STD.h"

bool OX_MidiAssignFollower::poll(bool shown, OX_ViewMan* viewMan) {
    // With a phase of 10 the 15th call is the first to check; after that each 25th does.
    if (++counter % kPollTicks != 0) return false;
    counter = 0;
    if (!shown || MidiAssignMap::getGlobalRevision() == lastRevision) return false;
    if (viewMan) viewMan->reloadMidiAssignments();
    lastRevision = MidiAssignMap::getGlobalRevision();
    return true;
}

bool OX_MidiAssignFollower::announce(const char* text, OX_ViewMan* viewMan) {
    char* end = nullptr;
    const long revision = text ? std::strtol(text, &end, 10) : 0;
    // Where long is wider than 32 bits, the range test keeps the later cast lossless.
    if (!text || end == text || revision < INT32_MIN || revision > INT32_MAX) {
        OX_STD::print("format error.. will not do anything");
        return false;
    }
    if (revision == lastRevision) return false;
    if (viewMan) viewMan->reloadMidiAssignments();
    lastRevision = static_cast<int32_t>(revision);
    return true;
}
