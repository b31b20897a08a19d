/*
 * Both lookups run the one-time fill before they touch the list.
 */
#include "ObjectLibrary/SmartEnum.h"

void SmartEnum::populate() {
    // A lookup from inside registerMembers would re-enter this same flag and deadlock.
    std::call_once(populateOnce, [this] {
        registerMembers();
        populated = true;
    });
}

const std::vector<SmartEnum*>& SmartEnum::getMembers() {
    populate();
    return members;
}

SmartEnum* SmartEnum::findByName(const char* text) {
    populate();
    if (!text) return nullptr;
    const std::string wanted(text);
    for (SmartEnum* member : members)
        if (member && member->name == wanted) return member;
    return nullptr;
}
