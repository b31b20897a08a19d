#pragma once
// OX_View_WavetableSelector ("WavetableSelector On-Off"): picks the wave file
// or wavetable script an oscillator uses. Port 0 takes the oscillator's
// 624-byte WavetableFileRecord, port 1 the polled load progress. The control
// shows two lines (folder or status above, the table's name below), opens a
// menu of every wavetable below the product's "Wavetables" folders (the
// user's own and the machine's as one tree; a record's path is looked up in
// the user's first), steps to
// the previous or next file or folder when its four listener slots fire and
// follows the engine's loading progress.
//
// The wavetables are one process-wide WaveTableTree, built on first use and
// rebuilt on request; selectors keep paths, never nodes, so one selector's
// rebuild leaves the others valid. Past 120 folders or 8000 files the
// process switches to the large-tree menus for good: a flat folder list in
// the upper half of the control and the files of one folder in the lower.
//
// Threads: [main thread] only, also for the tree.
#include <cstdint>
#include <string>

#include "OX_View/OX_FontControl.h"
#include "OrvexFrame/script/WaveTableTree.h"

class OX_View_WavetableSelector : public OX_FontControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortFile = 0, kPortStatus = 1 };
    enum Slot : int32_t { kPrevFolder = 0, kNextFolder = 1, kPrevTable = 2, kNextTable = 3 };
    enum : int32_t { kMsgInstallCompleted = 199 };
    // Menu row ids: tree rows carry the wave tree's item id and their node.
    enum : int32_t { kCmdRefresh = 0x101, kCmdReveal = 0x102, kCmdUnload = 0x103 };
    static constexpr int32_t kMenuTag = 0x5754;
    static constexpr int32_t kLargeFolders = 120;
    static constexpr int32_t kLargeFiles = 8000;

    OX_View_WavetableSelector(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_WavetableSelector() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor*) override { return 0; }
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void listenerValueChanged(int32_t slot, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    bool wantsMouseMoved() override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    bool performEditMenu(const vec2* point, bool ownMenu) override;

    // The process-wide tree: made when missing, made again from the disk
    // with `rebuild`. Null only before the first call.
    static WaveTableTree* buildWaveTableTree(OX_ViewMan* viewMan, bool rebuild);
    static WaveTableTree* getWaveTableTree();
    static bool isLargeTreeMode();
    // Drops the tree and leaves large-tree mode (tests only).
    static void resetWaveTableTree();

    // Sends a record for a ".wav", ".WAV", ".zkm" or ".ZKM" path below the
    // wavetable folder; anything else (or a path too long for the record)
    // does nothing. True when a record was sent.
    bool selectWavetableFile(const std::string& relativePath);
    // Selects the neighbouring file, by folder or by file, wrapping around.
    void stepWavetable(bool byFolder, bool previous);
    void updateDisplayTexts();

    const WavetableFileRecord& getCurrentRecord() const { return currentRecord; }
    const std::string& getFullPathText() const { return fullPathText; }
    const std::string& getNameLine() const { return nameLine; }
    const std::string& getStatusLine() const { return statusLine; }
    bool isFolderChosen() const { return folderChosen; }
    const std::string& getChosenFolderName() const { return chosenFolderName; }

private:
    // The first wavetable folder there is (the user's, else the machine's).
    std::string wavetableFolder();
    void selectNode(WaveTableTree* node);

    WavetableFileRecord currentRecord;
    std::string fullPathText;
    std::string nameLine;
    std::string statusLine;
    float lastProgress = 0.0f;
    WavetableFileRecord formulaRecord;
    bool folderChosen = false;
    std::string chosenFolderPath;
    std::string chosenFolderName;
};
