#pragma once
// The GUI script's PROPERTY lines of one control as text, and applying such
// text to another control, for write -> read -> write round trips.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "OX_View/OX_ViewControl.h"

namespace viewtest {

inline std::string propertyLines(OX_ViewControl& control) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    control.outputProperties(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Applies every "PROPERTY control='…' name='…' id='…' value='…'" line.
inline void applyPropertyLines(OX_ViewControl& control, const std::string& text) {
    static const std::regex line("PROPERTY control='[^']*' name='([^']*)' id='(-?[0-9]+)' value='([^']*)'");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        control.setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
}

// Writes `source`, reads the text into `target` (renamed like the source)
// and answers both texts; equal texts mean nothing was lost.
inline std::pair<std::string, std::string> roundTrip(OX_ViewControl& source, OX_ViewControl& target) {
    target.setName(source.getName());
    const std::string first = propertyLines(source);
    applyPropertyLines(target, first);
    return {first, propertyLines(target)};
}

}  // namespace viewtest
