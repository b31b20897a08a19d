#pragma once
// The scripted editing session whose gestures each format's test host
// counts in its gesture ledger (the CLAP host's editor command, the VST 3
// and VST 2 harnesses): every editing path of the product's panel once: a
// knob dragged, the wheel, a typed number, a socket's "disconnect", a menu
// closed without a choice, MIDI learn from the menu and from the LEARN
// button, a cord drawn, a stroke over a step row, a drag whose pointer grab
// is lost, a drag ended by Escape, and the editor closed mid-drag.
//
// Steps are the CLAP test host's ("press X Y;drag X Y;..."), with controls
// named in braces: "{Name}" is the centre of the control of that name,
// "{Name DX DY}" a point DX, DY points from it. resolveSession turns them
// into pixels.
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace velorin::test {

inline const char* const kGestureSession =
    // a knob dragged
    "press {Osc1Fine};drag {Osc1Fine 0 -10};drag {Osc1Fine 0 -20};release {Osc1Fine 0 -20};advance 0.05;"
    // the wheel, until its gesture ends by itself
    "wheel {Osc1Phase} 1;wheel {Osc1Phase} 1;advance 0.5;"
    // a number typed after a click: "-30" and Return
    "press {Osc1Fine};release {Osc1Fine};key 45;key 51;key 48;key -7;advance 0.05;"
    // "disconnect" from a socket's menu
    "answer menu disconnect;rpress {Filt1FMSrc};rrelease {Filt1FMSrc};advance 0.05;"
    // a knob's menu closed without a choice
    "rpress {Osc1Fine};rrelease {Osc1Fine};advance 0.05;"
    // MIDI learn from the knob's menu, then from the LEARN button; Escape ends it
    "answer menu MIDI Learn;rpress {Osc1Phase};rrelease {Osc1Phase};key -8;advance 0.05;"
    "press {LearnButton};release {LearnButton};press {Osc1Fine};release {Osc1Fine};key -8;advance 0.05;"
    // a cord drawn from an output into the emptied input
    "press {Wire@Osc1};drag {Wire@Osc1 40 40};drag {Filt1FMSrc};release {Filt1FMSrc};advance 0.05;"
    // a stroke over a step row
    "press {Seq1Snap1 -60 0};drag {Seq1Snap1 0 4};drag {Seq1Snap1 60 -4};release {Seq1Snap1 60 -4};advance 0.05;"
    // the pointer grab lost mid-drag: the next click is a click
    "press {Osc1Fine};drag {Osc1Fine 0 -10};grab-lost;press {Osc1Phase};release {Osc1Phase};advance 0.05;"
    // Escape mid-drag; the release that follows changes nothing
    "press {Osc1Fine};drag {Osc1Fine 0 10};key -8;release {Osc1Fine 0 10};advance 0.05;"
    // the editor closed mid-drag
    "press {Osc1Phase};drag {Osc1Phase 0 -10};close";

// The session with every "{...}" replaced by pixel coordinates: `centre`
// answers a control's centre in view points (nothing for an unknown name),
// `scale` the pixels per point. Empty when a name is unknown.
inline std::string resolveSession(const std::string& script,
                                  const std::function<std::optional<std::pair<double, double>>(const std::string&)>& centre,
                                  double scale) {
    std::string out;
    size_t at = 0;
    while (at < script.size()) {
        const size_t open = script.find('{', at);
        if (open == std::string::npos) {
            out += script.substr(at);
            break;
        }
        const size_t close = script.find('}', open);
        if (close == std::string::npos) return {};
        out += script.substr(at, open - at);
        std::istringstream words(script.substr(open + 1, close - open - 1));
        std::string name;
        double dx = 0, dy = 0;
        words >> name;
        if (!(words >> dx >> dy)) dx = dy = 0;
        const std::optional<std::pair<double, double>> c = centre(name);
        if (!c) return {};
        char point[64];
        std::snprintf(point, sizeof point, "%.1f %.1f", (c->first + dx) * scale, (c->second + dy) * scale);
        out += point;
        at = close + 1;
    }
    return out;
}

}  // namespace velorin::test
