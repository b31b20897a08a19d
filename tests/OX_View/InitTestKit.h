#pragma once
// Test doubles for editors that initialise in full: a view interface that
// records what the view manager tells the engine and the host, and a view
// manager that paints into a software surface and records its boxes.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GoldenImage.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "TestEnv.h"
#include "ViewTestKit.h"

namespace viewtest {

struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
    // The log so far; capturing goes on.
    static std::string take() {
        std::string log = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return log;
    }
};

class RecordingInterface : public TestViewInterface {
public:
    RecordingInterface() {
        tune = addParameter(1, "Tune", "Tune", 1, -24, 24, 0);
        midiLearn = addParameter(0, "MidiC", "MIDI Learn Cmd", 4, 0, 8, 0);
    }

    void sendInterComMessage(const char* addressee, const char* subject, const char* text) override {
        messages.push_back(std::string(addressee) + "|" + subject + "|" + (text ? text : ""));
    }
    void resize(float w, float h) override { resizes.emplace_back(w, h); }
    void setStringParameterByName(const char* module, const char* parameter, const char* text) override {
        strings.push_back(std::string(module) + "/" + parameter + "=" + text);
    }
    OX_ViewPresetList* createModulePresetList(const std::string& name, const std::string& module, int32_t,
                                              uint32_t maxLength) override {
        presetLists.push_back(name + "/" + module + "/" + std::to_string(maxLength));
        return nullptr;
    }
    void view_setParameter(int32_t id, const void* value) override {
        if (id == midiLearn) {
            const auto* record = static_cast<const int32_t*>(value);
            midiCommands.emplace_back(record[0], record[1]);
            return;
        }
        TestViewInterface::view_setParameter(id, value);
    }
    bool hasMessage(const std::string& text) const {
        for (const std::string& m : messages)
            if (m == text) return true;
        return false;
    }

    int32_t tune = -1;
    int32_t midiLearn = -1;
    std::vector<std::string> messages;
    std::vector<std::pair<float, float>> resizes;
    std::vector<std::string> strings;
    std::vector<std::string> presetLists;
    std::vector<std::pair<int32_t, int32_t>> midiCommands;
};

// A full view manager over a software surface (sized by setScale or by hand).
class InitViewMan : public OX_ViewMan {
public:
    explicit InitViewMan(OX_View_Interface* vi, const char* maker) : OX_ViewMan(vi) {
        OX_ProcessDescription d{};
        std::strncpy(d.productName, "Velorin", sizeof d.productName - 1);
        std::strncpy(d.productTitle, "Velorin", sizeof d.productTitle - 1);
        std::strncpy(d.makerName, maker, sizeof d.makerName - 1);
        setProcessDescription(&d);
        registerTestTypes();
    }
    ~InitViewMan() override { beforeDelete(); }
    OX_Context* getContext() override { return &context; }
    void showMessageBox(const std::string& title, const std::string& text, int32_t, int32_t) override {
        boxes.push_back(title + ": " + text);
    }
    // Paints the whole editor into a surface of the root's size times the scale.
    void paintAll() {
        OX_ViewControl* root = getRootControl();
        ASSERT_NE(root, nullptr);
        context.setScale(getScale());
        context.setSurfaceSize(static_cast<int32_t>(root->getRect()->w * getScale()),
                               static_cast<int32_t>(root->getRect()->h * getScale()));
        context.clearSurface();
        drawControl();
    }
    velorin::test::SurfaceView surface() {
        return {reinterpret_cast<const uint8_t*>(context.getPixels()), context.getWidth(), context.getHeight(),
                context.getRowLength()};
    }

    OX_SoftwareContext context;
    std::vector<std::string> boxes;
};

inline std::string guiFixture(const std::string& relative) { return velorin::test::fixturePath("gui/" + relative); }

// Copies a fixture folder to a fresh temporary folder; returns the copy.
inline std::string copyFixtureFolder(const std::string& relative) {
    namespace fs = boost::filesystem;
    const fs::path to = fs::path(velorin::test::makeTempDir("gui")) / fs::path(relative).filename();
    const fs::path from = guiFixture(relative);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        const fs::path target = to / fs::relative(it->path(), from);
        if (fs::is_directory(it->path()))
            fs::create_directories(target);
        else {
            fs::create_directories(target.parent_path());
            fs::copy_file(it->path(), target);
        }
    }
    return to.string();
}

// Installs the fixture theme folders as the user's themes of `maker`.
inline void installThemes(const char* maker) {
    namespace fs = boost::filesystem;
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    const fs::path themes = fs::path(data) / maker / "Themes";
    fs::create_directories(themes);
    const std::string copy = copyFixtureFolder("Themes/Dark");
    fs::rename(copy, themes / "Dark");
    // A folder without the product's script is no theme.
    fs::create_directories(themes / "Broken" / "Images");
}

}  // namespace viewtest
