// Command blocks a module publishes for the multi XY pad's context menu:
// the input is the block, read entry by entry (32 bytes each, a trailing
// partial entry ignored) and laid out as nested menus. Seeds:
// tests/fixtures/fuzz/padcommands.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OX_View/Controls/value/OX_View_MultiXY.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/object/OX_Commands.h"
#include "OrvexFrame/std/OX_STD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    const auto count = static_cast<int32_t>(size / OX_Commands::NamedCommand::kSize);
    std::vector<OX_Commands::NamedCommand> commands;
    for (int32_t i = 0; i < count; ++i) commands.push_back(OX_Commands::NamedCommand::read(data, i));
    static OX_ViewMan vm;
    OX_Menu::Menu menu(&vm, 0);
    OX_View_MultiXY::addMenusFromNamedCommands(&menu, commands.data(), count,
                                               [](OX_Commands::Command, const std::string&) {});
    return 0;
}
