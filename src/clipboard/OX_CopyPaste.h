#pragma once
// Copy and paste sessions. Views never write the editor's clipboard directly:
// a view takes an OX::Copy from the view manager, fills the session's own
// clipboard and lets the handle go; when the last handle goes, the session
// replaces the editor's clipboard with what was written and hands it to the
// platform for the system clipboard. A paste reads the editor's clipboard
// through an OX::Paste, refilled from the system clipboard when that changed
// since the editor last wrote or read it (the platform's part).
//
// Threads: the editor's main thread; shared ownership only serves nested
// scopes of that thread.
#include <cstdint>
#include <memory>

#include "clipboard/OX_Clipboard.h"

namespace OX {

class Copy {
public:
    class Session {
    public:
        // `target` (the editor's clipboard) must outlive the session.
        explicit Session(OX_Clipboard::Clipboard* target) : target_(target) {}
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        // Commits; a platform subclass commits in its own destructor first.
        virtual ~Session();
        // Empty here; the platform writes the target to the system clipboard.
        virtual void writeToSystemClipboard() {}
        // Publishes the local clipboard when it changed since the session
        // began or last committed: the target's whole content is replaced.
        void commit();

        OX_Clipboard::Clipboard& local() { return local_; }
        OX_Clipboard::Clipboard* target() const { return target_; }

    private:
        OX_Clipboard::Clipboard* target_;
        OX_Clipboard::Clipboard local_;
        uint64_t savedChangeCount_ = 0;
    };

    Copy() = default;
    explicit Copy(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    Copy(Copy&& other) noexcept = default;
    Copy& operator=(Copy&& other) noexcept = default;
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // The session's own clipboard, for writing.
    OX_Clipboard::Clipboard& clipboard() { return session_->local(); }
    const std::shared_ptr<Session>& session() const { return session_; }

private:
    std::shared_ptr<Session> session_;
};

class Paste {
public:
    class Session {
    public:
        // `clipboard` (the editor's) must outlive the session.
        explicit Session(OX_Clipboard::Clipboard* clipboard) : clipboard_(clipboard) {}
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        virtual ~Session() = default;
        // Empty here; the platform clears the clipboard and fills it from the
        // system clipboard.
        virtual void readFromSystemClipboard() {}

        OX_Clipboard::Clipboard& clipboard() { return *clipboard_; }

    private:
        OX_Clipboard::Clipboard* clipboard_;
    };

    Paste() = default;
    explicit Paste(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    Paste(Paste&& other) noexcept = default;
    Paste& operator=(Paste&& other) noexcept = default;
    Paste(const Paste&) = delete;
    Paste& operator=(const Paste&) = delete;

    // The clipboard to read.
    OX_Clipboard::Clipboard& clipboard() { return session_->clipboard(); }
    const std::shared_ptr<Session>& session() const { return session_; }

private:
    std::shared_ptr<Session> session_;
};

// The view manager's sharing of sessions: while the last copy (paste) session
// handed out is alive, every further call shares it.
class SessionSharing {
public:
    explicit SessionSharing(OX_Clipboard::Clipboard* clipboard) : clipboard_(clipboard) {}
    Copy beginCopy();
    Paste beginPaste();

private:
    OX_Clipboard::Clipboard* clipboard_;
    std::weak_ptr<Copy::Session> lastCopy_;
    std::weak_ptr<Paste::Session> lastPaste_;
};

}  // namespace OX
