#include "ObjectLibrary/SmartEnum.h"

SmartEnum* SmartEnum::findByName(const char* text) {
    std::call_once(populateOnce, [this] {
        registerMembers();
        populated = true;
    });
    if (!text) return nullptr;
    const std::string wanted(text);
    for (SmartEnum* member : members)
        if (member && member->name == wanted) return member;
    return nullptr;
}
