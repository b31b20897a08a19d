/*
 * Supplies the six-band tables that the shared base view works from: port names, start values,
 * graphics and a copy store, passed as one Layout by the constructor. Two overrides add the band
 * shapes of each mode and the menu's last entry. Layout keeps plain pointers to these tables, so
 * they stay at file scope and outlive the views.
 */
#include "OX_View/Controls/eq/OX_View_BandEQ.h"
#include "OX_View/Controls/eq/OX_View_BandEQPorts.h"
#include "guihost/OX_Menu.h"

const char OX_View_EQ6_View::kTypeName[] = "EQ6_View";

namespace {

const char* const kBandNames[6] = {"LowShelf", "Mid1", "Mid2", "Mid3", "Mid4", "HiShelf"};
const char* const kWidthNames[6] = {"S/Q Low", "Q Mid1", "Q Mid2", "Q Mid3", "Q Mid4", "S/Q High"};
const float kInitial[38] = {0,  20, 40, 60, 80, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            20, 40, 60, 80, 20, 40,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const OX_String32 kEQ6Graphics[] = {"EQ6_ViewBackground", "EQ6_ViewHandle1", "EQ6_ViewHandle2", "EQ6_ViewHandle3",
                                 "EQ6_ViewHandle4",    "EQ6_ViewHandle5", "EQ6_ViewHandle6", "EQ6_ViewGainHandle"};
float gCopyStore[19] = {};
const OX_BandEQPorts::Table kEQ6Ports(6, kBandNames, kWidthNames);

}  // namespace

float* OX_View_EQ6_View::copyStore() { return gCopyStore; }

OX_View_EQ6_View::OX_View_EQ6_View(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_View_BandEQ(owner, rect,
                     Layout{kTypeName, &OX_View_EQ6_View::create, 6, 19, gCopyStore, kEQ6Ports.types.data(), kInitial,
                            kEQ6Graphics}) {}

OX_ViewControl* OX_View_EQ6_View::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_EQ6_View(owner, rect);
}

// Mode 0 alone fills all six bands; the others return four shapes, so a caller must loop over the
// vector's size, not layout.bands.
std::vector<OX_View_BandEQ::Shape> OX_View_EQ6_View::bandLayout(int32_t eqMode) const {
    switch (eqMode) {
        case 0: return {kLowShelf, kPeak, kPeak, kPeak, kPeak, kHighShelf};
        case 1: return {kPeak, kPeak, kPeak, kPeak};
        case 2: return {kLowPass, kBandPass, kBandPass, kHighPass};
        case 3:
        case 4: return {kBandPass, kBandPass, kBandPass, kBandPass};
        default: return {kLowShelf, kPeak, kPeak, kHighShelf};
    }
}

void OX_View_EQ6_View::addModeEntries(OX_Menu::Menu* menu) {
    // portMode() is 2 * (3 * 6 + 1) = 38, the last of the 39 ports.
    menu->addAction("EQ", false, nullptr, [this] { sendValue(portMode(), 0.0f); });
}
