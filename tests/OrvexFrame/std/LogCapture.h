#pragma once
// Test helpers that catch what the log writes to standard error.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestEnv.h"

namespace velorin::test {

// Points standard error at a packet socket while alive, so every write call
// of the log arrives as one piece. Meant for a few dozen short pieces (the
// socket's buffer bounds what can wait unread).
class StderrPieces {
public:
    StderrPieces() {
        std::fflush(stderr);
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0) std::perror("socketpair");
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fds_[0], STDERR_FILENO);
    }
    ~StderrPieces() {
        restore();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    StderrPieces(const StderrPieces&) = delete;
    StderrPieces& operator=(const StderrPieces&) = delete;

    // Stops capturing and returns the pieces in the order they were written.
    std::vector<std::string> take() {
        restore();
        std::vector<std::string> pieces;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0) break;
            pieces.emplace_back(buf, static_cast<size_t>(n));
        }
        return pieces;
    }
    // Stops capturing and returns everything as one text.
    std::string text() {
        std::string all;
        for (const std::string& p : take()) all += p;
        return all;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// Points standard error at a file while alive; for large amounts of output.
class StderrFile {
public:
    StderrFile() : path_(makeTempDir("stderr") + "/stderr.txt") {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrFile() { restore(); }
    StderrFile(const StderrFile&) = delete;
    StderrFile& operator=(const StderrFile&) = delete;

    std::string text() {
        restore();
        return readFile(path_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Splits a text into lines without their line feeds.
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace velorin::test
