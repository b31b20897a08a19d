#pragma once
// A named list of named members. Each member is itself a SmartEnum of the
// same family, so any member can answer for the whole list; the list is
// filled on the first lookup by registerMembers.
//
// Threads: the first lookup fills the members once (std::call_once), so
// lookups may come from any thread.
#include <mutex>
#include <string>
#include <vector>

class SmartEnum {
public:
    explicit SmartEnum(const char* memberName) : name(memberName ? memberName : "") {}
    virtual ~SmartEnum() = default;
    SmartEnum(const SmartEnum&) = delete;
    SmartEnum& operator=(const SmartEnum&) = delete;

    // The first member whose name equals `text` (whole, case-sensitive), or null.
    virtual SmartEnum* findByName(const char* text);
    // Fills the members with addMember.
    virtual void registerMembers() = 0;

    // Every member, in registration order (registered first when needed).
    const std::vector<SmartEnum*>& getMembers();
    // Appends a member; duplicates are not checked.
    void addMember(SmartEnum* member) { members.push_back(member); }
    const std::string& getName() const { return name; }
    bool isPopulated() const { return populated; }

protected:
    std::string name;
    std::vector<SmartEnum*> members;
    bool populated = false;

private:
    void populate();
    std::once_flag populateOnce;
};
