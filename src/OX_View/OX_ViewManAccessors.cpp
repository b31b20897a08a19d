// The view manager's small accessors that do more than read or write a field.
#include "OX_View/OX_ViewMan.h"

#include <cstring>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_EngineServices.h"

uint64_t OX_ViewMan::updateClipboardChangeCount() {
    rememberPasteboardChangeCount();
    return getPasteboardChangeCount();
}

const ParamInfo* OX_ViewMan::getRecentEntry(int32_t back) {
    // The newest entry is one step back from the ring's next free place.
    return back >= 0 && back < kRecentParameters ? getRecentParameter(back + 1) : nullptr;
}

std::string OX_ViewMan::getProductName() const {
    const OX_ProcessDescription* d = getProcessDescription();
    return d ? std::string(d->productName, strnlen(d->productName, sizeof d->productName)) : std::string();
}
