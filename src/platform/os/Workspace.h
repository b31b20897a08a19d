#pragma once
// Opening files and folders with the desktop's default application, through
// xdg-open, and showing an item selected in the desktop's file manager
// (org.freedesktop.FileManager1 over the session bus, else its folder through
// xdg-open). Nothing is opened without a graphical session (no DISPLAY and no
// WAYLAND_DISPLAY) or when neither is there.
#include <functional>
#include <string>
#include <vector>

namespace platform::os {

// True when the launcher was started for the absolute path. The path goes to
// xdg-open as one argument (no shell), so no character in it can change the
// command. The launcher is detached: its own success is not awaited.
bool openWithDefaultApp(const std::string& path);

// True when the launcher was started for the web address. The caller checks
// the scheme; the address goes to xdg-open as one argument (no shell).
bool openUrlWithDefaultApp(const std::string& url);

// Shows the existing item (a file, or a folder inside its parent) selected
// in the desktop's file manager: org.freedesktop.FileManager1.ShowItems with
// its file URL when a program on the session bus owns that name or the bus
// can start one, else the item's folder through xdg-open. True when either
// was asked; the file manager's own success is not awaited.
bool revealItem(const std::string& path);

// True when a graphical session is there to show what is opened.
bool hasGraphicalSession();

// The full path of an executable xdg-open on PATH; empty when there is none.
std::string findXdgOpen();

// Replaces the process launcher (argument vector, program first) for tests;
// an empty function restores the real one.
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
void setLauncherForTesting(Launcher launcher);

}  // namespace platform::os
