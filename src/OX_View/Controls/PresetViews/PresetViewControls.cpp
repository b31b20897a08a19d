/*
 * Connects six preset controls to the view manager and looks up the main preset list. Registration
 * hands OX_ViewMan a type name, a factory function and an object size per class, so a control can
 * later be built from its name. The lookup goes from the view manager through its interface to the
 * list wrapper, and keeps no state of its own.
 */
#include "OX_View/Controls/PresetViews/PresetViewControls.h"

#include "OX_View/Controls/PresetViews/OX_View_PresetBrowser.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetInfoPanel.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetTagger.h"
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

namespace PresetViewControls {

void registerControlClasses() {
    // Name, factory and size must come from the same class in each call; a further control type
    // needs its own call here.
    OX_ViewMan::registerControlClass(OX_View_PresetSelector::kTypeName, &OX_View_PresetSelector::create,
                                     sizeof(OX_View_PresetSelector));
    OX_ViewMan::registerControlClass(OX_View_PresetManager::kTypeName, &OX_View_PresetManager::create,
                                     sizeof(OX_View_PresetManager));
    OX_ViewMan::registerControlClass(OX_View_PresetBrowser::kTypeName, &OX_View_PresetBrowser::create,
                                     sizeof(OX_View_PresetBrowser));
    OX_ViewMan::registerControlClass(OX_View_TagFilter::kTypeName, &OX_View_TagFilter::create,
                                     sizeof(OX_View_TagFilter));
    OX_ViewMan::registerControlClass(OX_View_PresetInspector::kTypeName, &OX_View_PresetInspector::create,
                                     sizeof(OX_View_PresetInspector));
    OX_ViewMan::registerControlClass(OX_View_PresetTagger::kTypeName, &OX_View_PresetTagger::create,
                                     sizeof(OX_View_PresetTagger));
}

ModulePresetList* findMainList(OX_ViewMan* viewMan) {
    OX_View_Interface* vi = viewMan ? viewMan->getViewInterface() : nullptr;
    // The dynamic_cast gives null both for a missing list and for a list of another type, so one
    // check below covers both.
    auto* wrapped = vi ? dynamic_cast<OX_ViewModulePresetList*>(vi->getModulePresetList("Presets")) : nullptr;
    return wrapped ? &wrapped->getList() : nullptr;
}

}  // namespace PresetViewControls
