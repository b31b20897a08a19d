#pragma once
// OX_FilePad ("FilePad"): a small square drop target that hands wave-file
// paths to the engine. Its eight ports are bound to text parameters holding
// file paths; a file dropped on the pad, pasted onto it or picked through
// its menu goes into the first connected port that is still empty (once
// all are full, the last connected one is replaced). Its menu offers
// "Paste", "Clear", "Pick File" and, with "Use Sampefolder" "Flat", the
// files of the product's "Samples" folder.
//
// A path that does not fit the port's text parameter (or the pad's own
// 510 characters) is refused with a log line rather than cut, so a cut
// path never loads the wrong file. Drops are refused while the preset
// system is busy.
//
// Threads: [main thread] only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "clipboard/OX_DragDrop.h"

namespace platform::x11 {
class FileChooserRequest;
}

class OX_FilePad : public OX_ViewControl, public OX_DragDrop::Receiver {
public:
    static const char kTypeName[];
    static constexpr int32_t kNumPorts = 8;
    static constexpr size_t kMaxPath = 510;
    enum UseSampleFolder : int32_t { kNot = 0, kFlat = 1 };

    OX_FilePad(OX_ViewMan* viewMan, const OX_Rect& bounds);
    // A chooser still open for the pad is cancelled.
    ~OX_FilePad() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void draw(OX_Context* context) override;

    void dragEntered(OX_DragDrop::Session&) override {}
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session& session) override;
    bool performDrop(OX_DragDrop::Session& session) override;

    // The port the next path goes to.
    int32_t targetPort();
    // Hands one path to the target port; false (with a log line) when the
    // path does not fit there.
    bool handOver(const std::string& path);
    // The menu actions.
    void paste();
    void clear();
    // Opens the chooser; the chosen file is handed over when it answers
    // (the editor runs on meanwhile).
    void pickFile();
    // The sample files the "Flat" menu lists (full paths, sorted); empty
    // without the folder.
    std::vector<std::string> sampleFiles();

    const std::string& getLastPath() const { return lastPath; }
    bool isDragHover() const { return dragHover; }
    bool isDragAccepted() const { return dragAccepted; }
    int32_t getUseSampleFolder() const { return useSampleFolder; }

private:
    bool portHasText(int32_t port);

    bool dragHover = false;
    bool dragAccepted = false;
    std::string lastPath;
    int32_t useSampleFolder = kNot;
    std::shared_ptr<platform::x11::FileChooserRequest> chooser;
};
