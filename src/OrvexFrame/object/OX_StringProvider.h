#pragma once
// Something that has a text to show: the info displays show the text of the
// provider they were handed (a drag session's status, for one).
#include <string>

class OX_StringProvider {
public:
    virtual ~OX_StringProvider() = default;
    virtual std::string getString() = 0;
};
