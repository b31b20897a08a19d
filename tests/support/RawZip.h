/*
 * Builds a whole archive in memory and can save it to a file. One pass over the members fills two
 * strings: the local headers with their data, and the central directory records that point back at
 * them. The directory and the end record are then appended. Declared sizes and checksums change
 * only the recorded fields, while offsets and the directory's size come from the bytes really
 * produced, so a reader still finds each header of a member that lies.
 */
#pragma once
// Writes zip files byte by byte, for tests of archive readers: member names
// no zip library would store (NUL bytes, "../"), sizes and checksums that lie,
// zip64 sizes far beyond the data. Members are stored uncompressed.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace velorin::test {

class RawZip {
public:
    struct Member {
        std::string name;  // any bytes
        std::string data;
        std::optional<uint64_t> declaredSize;  // both sizes as recorded, when they lie
        std::optional<uint32_t> crc;           // the recorded CRC-32, when it lies
    };

    void add(Member m) { members_.push_back(std::move(m)); }
    // Names are neither checked nor made unique: adding one twice gives two members, in the order
    // added.
    void add(const std::string& name, const std::string& data) { members_.push_back({name, data, {}, {}}); }

    // Without members the result is just the 22-byte end record.
    std::string bytes() const {
        std::string out, central;
        for (const Member& m : members_) {
            const uint64_t size = m.declaredSize.value_or(m.data.size());
            // Without an override the checksum covers the real data, even when the declared size
            // lies.
            const uint32_t crc = m.crc.value_or(static_cast<uint32_t>(
                ::crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size()))));
            // 0xffffffff itself is the marker for "see the zip64 field", so a size equal to it
            // needs that field too.
            const bool zip64 = size >= 0xffffffffu;
            std::string extra;
            if (zip64) {
                put16(extra, 0x0001);
                // The payload is two 64-bit sizes, uncompressed and compressed, which are equal
                // for stored data.
                put16(extra, 16);
                put64(extra, size);
                put64(extra, size);
            }
            const uint32_t small = zip64 ? 0xffffffffu : static_cast<uint32_t>(size);
            // Taken before the local header is appended. After a first member "a" holding "xy",
            // the second starts at 30 + 1 + 2 = 33.
            const uint32_t offset = static_cast<uint32_t>(out.size());
            put32(out, 0x04034b50);
            put16(out, zip64 ? 45 : 20);
            put16(out, 0);  // flags
            put16(out, 0);                   // stored
            put16(out, 0);
            // The DOS date 1 January 1980; a zero here would mean month 0 and day 0.
            put16(out, 0x21);
            put32(out, crc);
            put32(out, small);
            put32(out, small);
            // The field has 16 bits, so a name's length is recorded correctly only up to 65,535
            // bytes.
            put16(out, static_cast<uint16_t>(m.name.size()));
            put16(out, static_cast<uint16_t>(extra.size()));
            out += m.name + extra + m.data;

            put32(central, 0x02014b50);
            // The directory record has one version field more than the local header: the version
            // made by, then the version needed.
            put16(central, zip64 ? 45 : 20);
            put16(central, zip64 ? 45 : 20);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, small);
            put32(central, small);
            put16(central, static_cast<uint16_t>(m.name.size()));
            put16(central, static_cast<uint16_t>(extra.size()));
            put16(central, 0);  // comment
            put16(central, 0);  // disk
            put16(central, 0);  // internal attributes
            put32(central, 0);  // external attributes
            put32(central, offset);
            central += m.name + extra;
        }
        // Has to be read before the directory is appended, as it is where the directory starts.
        const uint32_t centralOffset = static_cast<uint32_t>(out.size());
        out += central;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        // Entries on this disk, then entries in total; the same number, as there is one disk.
        put16(out, static_cast<uint16_t>(members_.size()));
        put16(out, static_cast<uint16_t>(members_.size()));
        put32(out, static_cast<uint32_t>(central.size()));
        put32(out, centralOffset);
        put16(out, 0);
        return out;
    }

    // Does not create folders: a path that cannot be opened leaves the stream failed, and the
    // answer is false.
    bool write(const std::string& path) const {
        std::ofstream f(path, std::ios::binary);
        const std::string b = bytes();
        f.write(b.data(), static_cast<std::streamsize>(b.size()));
        return static_cast<bool>(f);
    }

private:
    // Low byte first, as zip requires, whatever the machine's own byte order; put32 and put64
    // build on this, so 0x04034b50 comes out as 50 4b 03 04.
    static void put16(std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, static_cast<uint16_t>(v & 0xffff));
        put16(s, static_cast<uint16_t>(v >> 16));
    }
    static void put64(std::string& s, uint64_t v) {
        put32(s, static_cast<uint32_t>(v & 0xffffffffu));
        put32(s, static_cast<uint32_t>(v >> 32));
    }

    std::vector<Member> members_;
};

}  // namespace velorin::test
