#pragma once
// Commands a module offers to the editor as data: a 4-byte command word and
// a list of named commands (32 bytes each) whose flag bits also lay out
// separators and nested submenus. The editor writes a chosen command word
// back into a 4-byte complex parameter; the module gives it its meaning.
#include <cstdint>
#include <cstring>

namespace OX_Commands {

struct Command {
    uint8_t number = 0;
    uint8_t flags = 0;
    uint16_t argument = 0;  // little-endian in the stored word

    // Bits of `flags`.
    enum : uint8_t {
        kEnd = 0x80,          // the list ends here
        kNoTranslate = 0x40,  // the name is shown as written
        kSeparator = 0x20,
        kSubMenu = 0x08,      // opens a nested submenu
        kCloseMask = 0x07,    // the number of submenus that close after it
    };

    bool isEnd() const { return (flags & kEnd) != 0; }
    bool noTranslate() const { return (flags & kNoTranslate) != 0; }
    bool isSeparator() const { return (flags & kSeparator) != 0; }
    bool opensSubMenu() const { return (flags & kSubMenu) != 0; }
    int32_t closeCount() const { return flags & kCloseMask; }

    // From and to the 4 stored bytes.
    static Command read(const uint8_t* bytes) {
        Command c;
        c.number = bytes[0];
        c.flags = bytes[1];
        c.argument = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
        return c;
    }
    void write(uint8_t* bytes) const {
        bytes[0] = number;
        bytes[1] = flags;
        bytes[2] = static_cast<uint8_t>(argument & 0xff);
        bytes[3] = static_cast<uint8_t>(argument >> 8);
    }
};
static_assert(sizeof(Command) == 4, "a command word is 4 bytes");

struct NamedCommand {
    static constexpr int32_t kSize = 32;
    static constexpr int32_t kNameBytes = 28;
    Command command;
    char name[kNameBytes] = {};  // at most 27 characters and a zero

    // Entry i of a block; the title is cut at 27 characters and always
    // terminated, whatever the block holds.
    static NamedCommand read(const uint8_t* block, int32_t i) {
        NamedCommand e;
        const uint8_t* at = block + static_cast<size_t>(i) * kSize;
        e.command = Command::read(at);
        std::memcpy(e.name, at + 4, kNameBytes - 1);
        e.name[kNameBytes - 1] = 0;
        return e;
    }
};
static_assert(sizeof(NamedCommand) == 32, "a named command is 32 bytes");

}  // namespace OX_Commands
