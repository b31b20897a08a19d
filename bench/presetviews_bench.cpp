// The preset browser views' paint cost: frames per second of a full repaint
// of the preset selector (one and three columns) and of the folder tree
// view, each over 2,000 rows of a real preset list (files and folders in a
// temporary library, removed afterwards).
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <memory>

#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_TableInterface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

namespace fs = boost::filesystem;

namespace {

// Used for both the files in "Local" and the folders below "User", so both views have the same
// number of entries to draw from.
constexpr int kRows = 2000;
const OX_String32 kColourNames[] = {"Background"};

class Panel : public OX_ViewControl {
public:
    Panel(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {
        // The 1 ahead of kColourNames is the number of its entries and has to change with the
        // array.
        initControl(0, 0, nullptr, 0, nullptr, 1, kColourNames, 0, nullptr, false);
        container = true;
    }
    const char* getTypeName() override { return "Panel"; }
};

class BenchInterface : public OX_View_TableInterface {
public:
    BenchInterface() { addModule("PCore"); }
    // The views find their list by name: only "Presets" is answered, and with null as long as Rig
    // has not set the list or has already cleared it.
    OX_ViewPresetList* getModulePresetList(const std::string& module) override {
        return module == "Presets" ? list : nullptr;
    }
    OX_ViewPresetList* list = nullptr;
};

class BenchViewMan : public OX_ViewMan {
public:
    explicit BenchViewMan(OX_View_Interface* vi) : OX_ViewMan(vi) {
        // The surface has the size of the root panel and of the views put on it, so a full repaint
        // covers every pixel of it.
        context.setSurfaceSize(400, 600);
        root = new Panel(this, OX_Rect{0, 0, 400, 600});
        addControl(root, nullptr);
        root->setEditMode(false);
        root->setShown(true, -1, true);
    }
    // Called here and not left to the base class: while this body runs, getContext still resolves
    // to this class and the context member still exists. By the time the base destructor runs,
    // both are gone.
    ~BenchViewMan() override { beforeDelete(); }
    OX_Context* getContext() override { return &context; }
    OX_SoftwareContext context;
    Panel* root;
};

// A library with 2,000 presets in "Local" and 2,000 folders below "User".
struct Library {
    fs::path folder = fs::temp_directory_path() / fs::unique_path("velorin-presetviews-%%%%%%%%");
    Library() {
        fs::create_directories(folder / "Local");
        for (int i = 0; i < kRows; ++i) {
            std::ofstream(folder / "Local" / ("Preset " + std::to_string(i) + ".vxp")) << "#OX=Velorin\n";
            // Also creates "User" itself, as the missing parent of the first folder.
            fs::create_directories(folder / "User" / ("Folder " + std::to_string(i)));
        }
    }
    ~Library() {
        boost::system::error_code ec;
        fs::remove_all(folder, ec);
    }
};

struct Rig {
    // Members are destroyed in reverse order, so the library's files outlast everything that shows
    // them, and the interface outlasts the view manager that was given its address.
    Library library;
    BenchInterface vi;
    BenchViewMan vm{&vi};
    std::unique_ptr<OX_ViewModulePresetList> wrapped;
    ModulePresetList* list = nullptr;

    Rig() {
        auto host = std::make_unique<OX_ViewPresetListHost>(&vm);
        // The list receives the host's plain address before the host is moved into the wrapper
        // below. Moving a unique_ptr leaves the object where it is, so that address stays valid,
        // and so does the one kept in `list`.
        auto l = std::make_unique<ModulePresetList>(host.get(), "Velo", "Presets", "main", 0);
        PresetRootFolder* top = l->createRootFolder();
        top->addChild(std::make_unique<PresetFSFolder>("Local", library.folder / "Local"));
        top->addChild(std::make_unique<PresetFSFolder>("User", library.folder / "User"));
        list = l.get();
        wrapped = std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(l));
        vi.list = wrapped.get();
        // The folders are looked up by path in the next two lines, so the tree has to be built
        // first. Expanding "/User" gives the tree view its 2,000 folder rows; selecting "/Local"
        // gives the selector its 2,000 presets.
        list->rebuildFolderTree();
        list->findFolderByDBPath("/User")->setExpanded(true);
        list->setSelectedFolder(list->findFolderByDBPath("/Local"), false);
    }
    ~Rig() {
        // Cleared before the list is destroyed, so a view that asks for it during the teardown
        // gets null and not a dangling pointer. The body runs before any member is destroyed, so
        // the view manager still exists when the list goes.
        vi.list = nullptr;
        wrapped.reset();
    }
    void repaint(benchmark::State& state, OX_ViewControl* control) {
        auto* colours = new OX_Colour(&vm, "ink", 0xd8dce0ffu);
        vm.addColour(colours);  // the view manager owns it
        control->setColour(colours, 1);
        // A copy of the root's rectangle, taken once, so every frame draws the same full area.
        const OX_Rect all = *vm.root->getRect();
        for (auto _ : state) {
            vm.context.beginDraw(nullptr);
            vm.root->drawTree(&vm.context, all, true, true, true);
            vm.context.endDraw(nullptr);
            // Makes the compiler treat the drawn pixels as read, so the writes of a frame cannot
            // be dropped.
            benchmark::ClobberMemory();
        }
        // Without UseRealTime this is frames per second of CPU time.
        state.counters["frames/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
};

void BM_RepaintPresetSelector(benchmark::State& state) {
    OX_STD::logMuted = 1;
    Rig rig;
    auto* selector = new OX_View_PresetSelector(&rig.vm, OX_Rect{0, 0, 400, 600});
    rig.vm.root->addSubControl(selector, -1, false);
    // Properties are set as text, so the benchmark's argument, 1 or 3, is turned into a string.
    selector->setProperty("Columns", 0, std::to_string(state.range(0)).c_str());
    selector->setProperty("ScrollType", 0, "auto");
    selector->setEditMode(false);
    selector->setShown(true, -1, false);
    // Scrolled away from the top, so the frames show rows from further down the list.
    selector->setScrollOffset(500);
    rig.repaint(state, selector);
}
BENCHMARK(BM_RepaintPresetSelector)->Arg(1)->Arg(3)->ArgName("columns")->Unit(benchmark::kMillisecond);

void BM_RepaintPresetManager(benchmark::State& state) {
    OX_STD::logMuted = 1;
    Rig rig;
    auto* manager = new OX_View_PresetManager(&rig.vm, OX_Rect{0, 0, 400, 600});
    rig.vm.root->addSubControl(manager, -1, false);
    // Has to be the name BenchInterface::getModulePresetList answers to; any other gets a null
    // list.
    manager->setPresetListName("Presets");
    manager->setEditMode(false);
    manager->setShown(true, -1, false);
    // With 2,000 folders expanded, row 1000 is about halfway down, so there are rows enough to
    // fill the view.
    manager->setFirstRow(1000);
    rig.repaint(state, manager);
}
BENCHMARK(BM_RepaintPresetManager)->Unit(benchmark::kMillisecond);

}  // namespace
