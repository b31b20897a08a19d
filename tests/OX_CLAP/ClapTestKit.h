#pragma once
// One plug-in instance inside the test host: the entry of the linked
// adapter, the host of tools/velorin-claphost (with its thread checks and
// audio thread) and the instance behind the C record.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClapHost.h"
#include "TestEnv.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "product/Velorin_AudioMan.h"

namespace clap_test {

constexpr const char* kPluginId = "com.z-ka.Velorin";
constexpr const char* kBundlePath = "/opt/test/Velorin.clap";

struct Rig {
    claphost::Library library;
    std::unique_ptr<claphost::Host> host;
    OX_CLAP_Plugin* plugin = nullptr;

    // Creates and (unless `init` is false) initialises one instance;
    // `beforeInit` may adjust it first.
    explicit Rig(claphost::HostOptions options = {}, const std::function<void(OX_CLAP_Plugin&)>& beforeInit = {},
                 bool init = true, const char* pluginId = kPluginId) {
        library.attach(&OX_CLAP_Entry::entry(), kBundlePath);
        host = std::make_unique<claphost::Host>(library, std::move(options));
        if (!host->create(pluginId)) return;
        plugin = dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(host->plugin()));
        if (plugin && beforeInit) beforeInit(*plugin);
        if (init) host->init();
    }
    ~Rig() { host.reset(); }

    Velorin_AudioMan& engine() const { return static_cast<Velorin_AudioMan&>(*plugin->getEngine()); }
    template <typename T>
    const T* ext(const char* id) const {
        return host->extension<T>(id);
    }
};

// The editor's script for the machine: one pane holding one knob (bounds
// 100, 100, 60 x 60 points) bound to Osc1's Tune.
inline void installKnobScript() { ASSERT_TRUE(velorin::test::installKnobScript()); }

#ifdef VELORIN_DATA_STAGE
// The machine data folder of one test: a copy of the staged product data
// (and, when given, another main script in place of the skin's). For test
// programs that stage the product data.
class MachineFolder {
public:
    explicit MachineFolder(const std::string& mainScript = {}) {
        if (const char* old = std::getenv("XDG_DATA_DIRS")) saved = old;
        root = velorin::test::makeTempDir("skin-machine");
        product = root + "/z-ka/Velorin";
        boost::filesystem::create_directories(product);
        boost::filesystem::copy(VELORIN_DATA_STAGE, product,
                                boost::filesystem::copy_options::recursive |
                                    boost::filesystem::copy_options::overwrite_existing);
        if (!mainScript.empty()) velorin::test::writeFile(product + "/Scripts/Velorin.txt", mainScript);
        setenv("XDG_DATA_DIRS", root.c_str(), 1);
    }
    ~MachineFolder() {
        if (saved)
            setenv("XDG_DATA_DIRS", saved->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
    }
    std::string script() const { return product + "/Scripts/Velorin.txt"; }

    std::string root, product;

private:
    std::optional<std::string> saved;
};

#endif

// A user data folder of its own (the first start of the product) for the life
// of a test.
class FreshUser {
public:
    explicit FreshUser(const char* tag = "fresh-user") {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old;
        home = velorin::test::makeTempDir(tag);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    ~FreshUser() {
        if (saved)
            setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::string userPresets() const { return home + "/Audio/Presets/z-ka/Velorin"; }

    std::string home;

private:
    std::optional<std::string> saved;
};

#ifdef VELORIN_DATA_STAGE
// The product's data with the curve editor's overlay added to its panel, as
// a skin that offers it would (the product's own panel has none: no engine
// module takes a curve), and the overlay's shape pictures; a user folder of
// its own, so that no GUI script a user saved replaces the machine's.
class CurvesMachineFolder : public MachineFolder {
public:
    CurvesMachineFolder()
        : MachineFolder(velorin::test::readFile(std::string(VELORIN_DATA_STAGE) + "/Scripts/Velorin.txt") +
                        velorin::test::readFile(velorin::test::fixturePath("editor/Scripts/CurvesOverlay.txt"))) {
        const boost::filesystem::path images = velorin::test::fixturePath("editor/Images");
        for (boost::filesystem::directory_iterator it(images), end; it != end; ++it)
            boost::filesystem::copy_file(it->path(), product + "/Images/" + it->path().filename().string(),
                                         boost::filesystem::copy_options::overwrite_existing);
    }

private:
    FreshUser user{"curves-user"};
};
#endif

#if defined(VELORIN_DATA_STAGE) && defined(VELORIN_PRESETS_STAGE)
// The machine data folder of one test with the factory presets in its preset
// folder (the browser's "Local").
struct FactoryMachine {
    FactoryMachine() {
        const boost::filesystem::path local =
            boost::filesystem::path(machine.root) / "Audio" / "Presets" / "z-ka" / "Velorin";
        boost::filesystem::create_directories(local);
        // The whole folder, sub-folders too.
        boost::filesystem::copy(VELORIN_PRESETS_STAGE, local, boost::filesystem::copy_options::recursive);
    }
    MachineFolder machine;
};
#endif

// Host streams over memory, with the sizes of every call recorded.
struct MemoryIn {
    std::string data;
    size_t at = 0;
    int64_t failAt = -1;  // a read at this offset fails
    std::vector<uint64_t> asked;
    clap_istream_t stream{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                              auto* self = static_cast<MemoryIn*>(s->ctx);
                              self->asked.push_back(size);
                              if (self->failAt >= 0 && self->at >= static_cast<size_t>(self->failAt)) return -1;
                              const size_t n = std::min<size_t>(size, self->data.size() - self->at);
                              std::memcpy(buffer, self->data.data() + self->at, n);
                              self->at += n;
                              return static_cast<int64_t>(n);
                          }};
};

struct MemoryOut {
    std::string data;
    std::vector<uint64_t> writes;
    int64_t limit = -1;  // bytes taken per write (-1: all)
    clap_ostream_t stream{this, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                              auto* self = static_cast<MemoryOut*>(s->ctx);
                              self->writes.push_back(size);
                              const uint64_t n = self->limit >= 0 ? std::min<uint64_t>(size, self->limit) : size;
                              self->data.append(static_cast<const char*>(buffer), n);
                              return static_cast<int64_t>(n);
                          }};
};

// Activates the instance at 48 kHz for blocks of 256 frames, stereo out.
inline void activate(Rig& rig) {
    ASSERT_TRUE(rig.host->activate(48000, 1, 256));
    rig.host->setBuffers(2, 0, 256);
}

// A held note's left channel over `blocks` blocks of an activated instance.
inline std::vector<float> heldNote(Rig& rig, int blocks) {
    std::vector<float> left;
    claphost::EventList first;
    first.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 1.0);
    claphost::EventList none;
    for (int b = 0; b < blocks; ++b) {
        rig.host->process(256, b == 0 ? first : none);
        left.insert(left.end(), rig.host->output(0), rig.host->output(0) + 256);
    }
    return left;
}

}  // namespace clap_test
