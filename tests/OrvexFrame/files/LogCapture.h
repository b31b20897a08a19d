/*
 * Installs a log sink that appends each line to a mutex-guarded vector; the queries search a copy
 * of it, so a test can look while another thread logs.
 */
#pragma once
// Collects the lines the file, folder and locale code log, for the lifetime
// of the object.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_FilesLog.h"

namespace velorin::test {

class LogCapture {
public:
    LogCapture() {
        OX_FilesLog::setSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    // Leaves an empty sink, not the one set before, so two captures must not overlap in time.
    ~LogCapture() { OX_FilesLog::setSink({}); }
    // The sink holds this object's address, so the object must stay where it was built.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    bool has(const std::string& line) const {
        // lines() takes the lock itself and mutex_ is not recursive, so it must not be held here.
        const auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    bool hasPart(const std::string& part) const {
        for (const std::string& l : lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace velorin::test
