#pragma once
// A drag, started in the editor or entering it from outside: one SessionCore
// (owned by the platform's view) carries the dragged items, the location, the
// modifier keys, the operation chosen so far and the status text; the view
// manager wraps it in a Session for the drop targets (Receivers). The
// operation follows one rule for every receiver: what the receiver wants,
// limited to what the source allows, in an order the modifier keys choose.
//
// Threads: the editor's main thread only.
#include <cstdint>
#include <string>

#include "OrvexFrame/files/OX_Geometry.h"
#include "OrvexFrame/object/OX_StringProvider.h"
#include "clipboard/OX_Clipboard.h"

namespace OX_DragDrop {

enum Operation : int { Generic = 1, Move = 2, Copy = 4, Link = 8, Assign = 16, Add = 32 };

// Modifier keys of a drag movement.
enum Modifier : int { ShiftKey = 1, ControlKey = 2, OptionKey = 4, CommandKey = 8 };

class Session;

// A receiver's answer to one movement: what a drop here would do.
struct DropStatus {
    int validItemCount = 0;
    // Shown with "%1" replaced by `argument`, or, with an `argumentName`, as
    // a "{name}" template ("Move To {folder}").
    std::string text = "Not Allowed";
    std::string argument;
    std::string argumentName;
    int operation = 0;

    // Sets `operation` by the session's rule.
    void chooseOperation(Session& session, int wanted, bool moveByDefault);
};

class SessionCore {
public:
    SessionCore() = default;
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;
    virtual ~SessionCore() = default;

    // The drag is over: the clipboard is emptied, the state 0, the status reset.
    virtual void reset();
    // The status reads "Not Allowed" with nothing chosen.
    void resetStatus();
    // The status is empty (the drag left); returns the number of dragged items.
    int clearStatus();
    void setStatus(DropStatus&& status);
    // The first of the wanted operations the source allows, in the order the
    // modifier keys choose; Generic when only that is left; never Link.
    int chooseOperation(int wanted, bool moveByDefault);
    void setLocation(vecT<float> location) { location_ = location; }
    // For a drag this editor starts: the clipboard's initiator writes its
    // items and names the operations it allows.
    void takeInitiatorItems();
    // The status text as shown; a template that does not format shows as it is.
    std::string displayText() const;

    int state = 0;  // 0 none, 1 started here, 2 entered from outside
    OX_Clipboard::Clipboard clipboard;
    int modifierFlags = 0;
    int startPoint[2] = {0, 0};
    bool statusChanged = false;
    uint8_t flag = 0;

    vecT<float> location() const { return location_; }
    const DropStatus& status() const { return status_; }

private:
    vecT<float> location_{};
    DropStatus status_;
};

// What the drop targets see of a drag; also the text the info displays show.
class Session : public OX_StringProvider {
public:
    explicit Session(SessionCore* core) : core_(core) {}
    std::string getString() override { return core_->displayText(); }
    void setFlag(int flag) { core_->flag = static_cast<uint8_t>(flag & 0xff); }
    int getFlag() const { return core_->flag; }

    OX_Clipboard::Clipboard& clipboard() { return core_->clipboard; }
    vecT<float> location() const { return core_->location(); }
    int modifierFlags() const { return core_->modifierFlags; }
    int operation() const { return core_->status().operation; }
    void setStatus(DropStatus&& status) { core_->setStatus(std::move(status)); }
    void resetStatus() { core_->resetStatus(); }
    int clearStatus() { return core_->clearStatus(); }
    SessionCore& core() { return *core_; }

private:
    SessionCore* core_;
};

// A drop target, mixed into controls and the archive receiver.
class Receiver {
public:
    virtual ~Receiver() = default;
    virtual void dragEntered(Session& session) = 0;
    virtual DropStatus validateDrop(Session& session) = 0;
    virtual void dragExited(Session& session) = 0;
    // True when something was done.
    virtual bool performDrop(Session& session) = 0;
};

}  // namespace OX_DragDrop
