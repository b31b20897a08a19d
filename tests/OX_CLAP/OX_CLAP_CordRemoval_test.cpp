// Every cord the panel draws for the default patch and the factory presets,
// taken off each way a player takes one off: "disconnect" from its input's
// menu, a double-click on the input, its plug dragged into empty space.
// Either it comes off (the input reads "none", no other input's source
// changes, undo brings it back), or the input always takes a source: then
// the cord stays, no input changes (no undo step), the readout says why and
// the menu offers no "disconnect". Taking a cord off never connects another.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "ProductEditor.h"
#include "TestEnv.h"

namespace {

using Editor = clap_test::ProductEditor;

// What every input of the panel is fed from, as the engine holds it, by
// parameter index.
std::map<int32_t, float> numbers(Editor& ed) {
    std::map<int32_t, float> all;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        if (auto* in = dynamic_cast<OX_View_WireIn*>(c); in && in->getParamInfo(0)) {
            const int32_t i = in->getParamInfo(0)->ParamID;
            all[i] = ed.value(i);
        }
    });
    return all;
}

std::vector<int32_t> changed(const std::map<int32_t, float>& before, const std::map<int32_t, float>& after) {
    std::vector<int32_t> out;
    for (const auto& [i, v] : before)
        if (after.at(i) != v) out.push_back(i);
    return out;
}

std::vector<OX_View_WireIn*> inputsWithCords(Editor& ed) {
    std::vector<OX_View_WireIn*> all;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        auto* in = dynamic_cast<OX_View_WireIn*>(c);
        if (in && in->getSource() && in->isShown(true)) all.push_back(in);
    });
    return all;
}

// A point off every socket near an input, where a dragged plug lands on
// nothing that takes it.
std::pair<double, double> emptySpotNear(Editor& ed, OX_View_WireIn* in) {
    const OX_Rect& r = *in->getRect();
    for (const auto& [dx, dy] : {std::pair{0.0f, 22.0f}, {12.0f, 24.0f}, {-12.0f, 24.0f}, {0.0f, -16.0f}, {20.0f, 0.0f}}) {
        const vec2 p{r.x + r.w / 2 + dx, r.y + r.h / 2 + dy};
        OX_ViewControl* hit = ed.vm()->getRootControl()->getControlInPoint(&p, false, nullptr);
        if (!dynamic_cast<OX_View_WireIn*>(hit) && !dynamic_cast<OX_View_WireOut*>(hit)) return {p.x, p.y};
    }
    return {r.x + r.w / 2, r.y + r.h / 2 + 22};
}

}  // namespace

TEST(ClapCordRemoval, EveryDrawnCordComesOffOrSaysWhyNot) {
    clap_test::FactoryMachine factory;
    std::vector<std::string> patches{velorin::test::dataPath("Default.vxp")};
    const boost::filesystem::path local =
        boost::filesystem::path(factory.machine.root) / "Audio" / "Presets" / "z-ka" / "Velorin";
    for (boost::filesystem::recursive_directory_iterator it(local), end; it != end; ++it)
        if (it->path().extension() == ".vxp") patches.push_back(it->path().string());
    ASSERT_GE(patches.size(), 18u);

    Editor ed;
    ASSERT_TRUE(ed.opened);
    auto* menus = dynamic_cast<platform::x11::ScriptedMenuPresenter*>(ed.vm()->getMenuPresenter());
    ASSERT_NE(menus, nullptr);
    int removed = 0, kept = 0;
    // A cord is an input and the output it comes from: one the patches
    // share is taken off once.
    std::set<std::pair<std::string, int32_t>> seen;
    for (const std::string& file : patches) {
        SCOPED_TRACE(boost::filesystem::path(file).filename().string());
        const std::string patch = velorin::test::readFile(file);
        const auto load = [&] {
            ed.vm()->getViewInterface()->setStateInfo(patch.data(), static_cast<int32_t>(patch.size()), "Presets");
            ed.vm()->requestFullRefresh();
            ed.advance(0.2);
            ed.flush();
        };
        load();
        const std::vector<OX_View_WireIn*> inputs = inputsWithCords(ed);
        EXPECT_FALSE(inputs.empty());
        for (OX_View_WireIn* in : inputs) {
            SCOPED_TRACE(in->getName());
            const int32_t selector = in->getParamInfo(0)->ParamID;
            if (!seen.insert({in->getName(), static_cast<int32_t>(ed.value(selector))}).second) continue;
            // Under the sanitizers every other cord that can come off is
            // left alone (every one that cannot is tried), and each cord
            // tried comes off one way, the three in turn from cord to cord:
            // every way meets both kinds of input. The optimised tree takes
            // every cord off every way.
            if (velorin::test::kSanitizerTree && in->isRemovable() && seen.size() % 2 == 1) continue;
            const char* const ways[] = {"menu", "double-click", "drag"};
            for (size_t w = 0; w < 3; ++w) {
                if (velorin::test::kSanitizerTree && w != seen.size() % 3) continue;
                const char* const way = ways[w];
                SCOPED_TRACE(way);
                ed.advance(0.5);  // no double-click with the last click
                const std::map<int32_t, float> before = numbers(ed);
                const size_t steps = ed.undoSteps();
                if (std::string(way) == "menu") {
                    menus->choose("disconnect");
                    ed.click(in->getName(), 2);
                    const std::string menu = menus->lastMenuText();
                    EXPECT_EQ(menu.find("disconnect") != std::string::npos, in->isRemovable()) << menu;
                } else if (std::string(way) == "double-click") {
                    ed.click(in->getName());
                    ed.click(in->getName());
                } else {
                    ed.drag(ed.centre(in->getName()), emptySpotNear(ed, in));
                }
                ed.flush();
                const std::vector<int32_t> moved = changed(before, numbers(ed));
                if (in->isRemovable()) {
                    EXPECT_EQ(in->getSource(), nullptr);
                    EXPECT_EQ(moved, std::vector<int32_t>{selector})
                        << "only its own input changes: " << before.at(selector) << " -> " << ed.value(selector)
                        << ", shown " << in->getValueIndex();
                    ed.undo();
                    ed.flush();
                    // Until the editor has seen the engine take its values,
                    // it shows its own (a patch loaded meanwhile could not
                    // replace them).
                    ed.advance(0.6);
                    EXPECT_EQ(changed(before, numbers(ed)), std::vector<int32_t>{});
                    EXPECT_NE(in->getSource(), nullptr) << "undo brings the cord back";
                    ++removed;
                } else {
                    EXPECT_NE(in->getSource(), nullptr);
                    EXPECT_EQ(moved, std::vector<int32_t>{}) << "nothing changes, nothing else connects";
                    EXPECT_EQ(ed.undoSteps(), steps);
                    if (std::string(way) != "menu") {
                        EXPECT_EQ(ed.vm()->getValueReadoutControl(), in);
                        EXPECT_NE(ed.vm()->getValueReadoutText().find("always takes a source"), std::string::npos)
                            << ed.vm()->getValueReadoutText();
                    }
                    ++kept;
                }
            }
        }
    }
    std::printf("%zu cords, taken off %d times and put back, kept with the reason %d times\n", seen.size(), removed,
                kept);
    EXPECT_GT(removed, 0);
    EXPECT_GT(kept, 0) << "no input that always takes a source was tried";
}
