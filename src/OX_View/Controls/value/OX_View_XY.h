#pragma once
// OX_View_XY ("XY"): a two-dimensional pad. A puck (a graphic, or a small
// square) shows two parameter values as a position and dragging sets both.
// In the product it moves the core's meta sources "X_n"/"Y_n"; for one
// product its context menu also offers a wizard that fills a whole group of
// meta assignments of the pad's pair at once.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_XY : public OX_ViewControl {
public:
    static const char kTypeName[];
    // The product whose menu offers the wizard.
    static const char kWizardProduct[];
    struct Range {
        float min, max, def, value;
    };

    OX_View_XY(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void draw(OX_Context* context) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    void addSubControl(OX_ViewControl* child, int32_t layerMask, bool fit) override;

    // Adds the wizard entries when the product is the wizard's.
    void addXYWizardMenu(OX_Menu::Menu* menu);
    // Kind 0 "Filters", 1 "FilterMod", 2 "EnvSpeed", 3 "EnvDyn".
    void runXYWizard(int32_t kind);

    const Range& getXRange() const { return xRange; }
    const Range& getYRange() const { return yRange; }
    int32_t getPadNumber() const { return padNumber; }

private:
    bool wizardAvailable();

    Range xRange{-100, 100, 0, 0};
    Range yRange{-100, 100, 0, 0};
    int32_t padNumber = -1;
    vec2 downPoint{};
};
