#pragma once
// The info display shows the progress objects the background jobs fill (a
// sound-set install, for one): one class for both sides, so a job's object
// can be handed to the display as it is.
#include "archives/OX_DisplayInfo.h"
