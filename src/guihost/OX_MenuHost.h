#pragma once
// What a menu tree needs of the editor that shows it: its texts translated
// and its rows written into the editor's flat menu table. The view manager
// is the host; the tree (OX_Menu) knows it only as this, so code below the
// GUI (the preset folders add their own items) builds menus without it.
//
// Threads: GUI thread.
#include <cstdint>
#include <string>

class OX_Graphic;

class OX_MenuHost {
public:
    // The text's translation (the text itself when there is none).
    virtual std::string translate(const std::string& text) = 0;
    // Appends a row to the table; its index, 0 when refused.
    virtual int32_t addMenuItem(int32_t parent, int32_t id, const char* title, OX_Graphic* icon, int32_t flags,
                                void* userData, int64_t extra) = 0;
    // Appends a submenu row; the submenu's number.
    virtual int32_t addSubMenu(int32_t parent, const char* title, OX_Graphic* icon, bool copyTitle) = 0;

protected:
    ~OX_MenuHost() = default;
};
