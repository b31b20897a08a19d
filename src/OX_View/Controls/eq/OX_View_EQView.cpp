/*
 * Supplies the four-band tables for the shared base view, the band shapes of each mode and a menu
 * that switches between modes. A menu choice goes out through sendValue on the mode port, and the
 * mode member in turn decides which entry is ticked.
 */
#include "OX_View/Controls/eq/OX_View_BandEQ.h"
#include "OX_View/Controls/eq/OX_View_BandEQPorts.h"
#include "guihost/OX_Menu.h"

const char OX_View_EQView::kTypeName[] = "EQView";

namespace {

const char* const kEQBandNames[4] = {"LowShelf", "Mid1", "Mid2", "HiShelf"};
const char* const kEQWidthNames[4] = {"S/Q Low", "Q Mid1", "Q Mid2", "S/Q High"};
// Thirteen set-points, then their thirteen meter twins; the mode port, 26, has no entry here.
const float kEQInitial[26] = {20, 40, 60, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 40, 60, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const OX_String32 kEQGraphics[] = {"EQViewBackground", "EQViewHandle1", "EQViewHandle2",
                                 "EQViewHandle3",    "EQViewHandle4", "EQViewGainHandle"};
float gEQCopyStore[13] = {};
const OX_BandEQPorts::Table kEQPorts(4, kEQBandNames, kEQWidthNames);

}  // namespace

float* OX_View_EQView::copyStore() { return gEQCopyStore; }

// The curve port count is 12, so ports 0 to 11 raise the curve flag and Output Gain, port 12, does
// not.
OX_View_EQView::OX_View_EQView(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_View_BandEQ(owner, rect,
                     Layout{kTypeName, &OX_View_EQView::create, 4, 12, gEQCopyStore, kEQPorts.types.data(), kEQInitial,
                            kEQGraphics}) {}

OX_ViewControl* OX_View_EQView::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_EQView(owner, rect); }

// Mode 0 and unknown values share the default layout with shelves at both ends.
std::vector<OX_View_BandEQ::Shape> OX_View_EQView::bandLayout(int32_t eqMode) const {
    switch (eqMode) {
        case 1: return {kPeak, kPeak, kPeak, kPeak};
        case 2: return {kLowPass, kBandPass, kBandPass, kHighPass};
        case 3:
        case 4: return {kBandPass, kBandPass, kBandPass, kBandPass};
        default: return {kLowShelf, kPeak, kPeak, kHighShelf};
    }
}

void OX_View_EQView::addModeEntries(OX_Menu::Menu* menu) {
    const OX_parameter* p = getParamInfo(portMode());
    struct Entry {
        const char* title;
        int32_t value;
    };
    const Entry entries[] = {{"EQ", 0}, {"Peaks", 1}, {"Filter LP-BP-BP-HP", 2}, {"Bandpasses", 3}, {"Panned BPs", 4}};
    for (const Entry& e : entries) {
        // "Panned BPs" only where the mode parameter reaches it.
        if (e.value == 4 && !(p && p->maxValue >= 4.0f)) continue;
        // The action runs after the loop has ended, so it captures a copy of the number and not
        // the loop's reference.
        const int32_t v = e.value;
        OX_Menu::Action* a =
            menu->addAction(e.title, false, nullptr, [this, v] { sendValue(portMode(), static_cast<float>(v)); });
        a->setCheckable();
        a->setChecked(mode == v);
    }
}
