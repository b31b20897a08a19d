// Test programs that build editors from scripts start with the control
// classes of the GUI framework registered, as the plug-in registers them
// before its first editor opens (OX_X11ViewMan::prepareProcess); a test then
// makes any built-in control by its type name without preparing anything.
#include "OX_View/registry/ViewControlClasses.h"

namespace {

[[maybe_unused]] const bool kViewControlClassesRegistered = (ViewControlClasses::registerControlClasses(), true);

}  // namespace
