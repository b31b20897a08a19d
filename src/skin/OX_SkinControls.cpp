/*
 * Enters three view classes into the view manager's type table, each under its own kTypeName with
 * its create function and object size; all three arguments of a call must name the same class.
 */
#include "skin/OX_SkinControls.h"

#include "OX_View/OX_ViewMan.h"
#include "skin/OX_CompositeView.h"
#include "skin/OX_ViewGraphicControl.h"
#include "skin/OX_View_ShapeView.h"

void registerSkinControlClasses() {
    OX_ViewMan::registerControlClass(OX_CompositeView::kTypeName, &OX_CompositeView::create, sizeof(OX_CompositeView));
    OX_ViewMan::registerControlClass(OX_View_ShapeView::kTypeName, &OX_View_ShapeView::create,
                                     sizeof(OX_View_ShapeView));
    OX_ViewMan::registerControlClass(OX_ViewGraphicControl::kTypeName, &OX_ViewGraphicControl::create,
                                     sizeof(OX_ViewGraphicControl));
}
