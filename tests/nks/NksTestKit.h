#pragma once
// Bytes for NKS tests: MessagePack written with the library's packer, and
// shown as hex.
#include <msgpack.hpp>

#include <cstdio>
#include <sstream>
#include <string>

namespace nkstest {

inline std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

template <class Write>
std::string packed(Write write) {
    std::stringstream s;
    msgpack::packer<std::stringstream> p(&s);
    write(p);
    return s.str();
}

}  // namespace nkstest
