#pragma once
// Named values of any copyable type attached to an object: the archive
// readers and writers keep an archive's configuration here, clipboard items
// their extra facts, controls what their owners hang on them.
//
// Values are read back with exactly the type they were stored with; asking
// for another type throws std::bad_any_cast. Copying the object copies every
// value. No locks: one thread at a time.
#include <any>
#include <map>
#include <string>
#include <utility>

class OX_UserDataMixIn {
public:
    OX_UserDataMixIn() = default;
    OX_UserDataMixIn(const OX_UserDataMixIn&) = default;
    OX_UserDataMixIn(OX_UserDataMixIn&&) noexcept = default;
    OX_UserDataMixIn& operator=(const OX_UserDataMixIn&) = default;
    OX_UserDataMixIn& operator=(OX_UserDataMixIn&&) noexcept = default;
    virtual ~OX_UserDataMixIn() = default;

    // Stores (or replaces) the value under `key`.
    template <class T>
    void setUserData(const std::string& key, T&& value) {
        userData_[key] = std::any(std::forward<T>(value));
    }
    bool hasUserData(const std::string& key) const { return userData_.count(key) != 0; }
    void removeUserData(const std::string& key) { userData_.erase(key); }
    void clearUserData() { userData_.clear(); }

    // The value under `key`, or null when there is none; a value of another
    // type throws std::bad_any_cast.
    template <class T>
    const T* findUserData(const std::string& key) const {
        const auto it = userData_.find(key);
        if (it == userData_.end()) return nullptr;
        return &std::any_cast<const T&>(it->second);
    }
    // The value under `key`; throws std::out_of_range when there is none and
    // std::bad_any_cast when it has another type.
    template <class T>
    const T& getUserData(const std::string& key) const {
        return std::any_cast<const T&>(userData_.at(key));
    }

    const std::map<std::string, std::any>& userData() const { return userData_; }

private:
    std::map<std::string, std::any> userData_;
};
