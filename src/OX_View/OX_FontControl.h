#pragma once
// OX_FontControl: the base of every control that draws text with a chosen
// font, size and alignment. It owns the process-wide font list: the first
// font control of the process scans the "Fonts" folder of its editor (path
// 5 of the view manager) into the list, the last one frees it; every editor
// of the process shares the list.
//
// Script: "PROPERTY control='<name>' name='font' id='0' value='<font>'"
// names the font; "FontSize", "FontVOffset", "FontAlignment" and
// "FontVAlignment" are ordinary properties. The edit menu adds the "Font"
// and "Font Size" submenus (command kind 23).
//
// Threads: GUI thread only (the list and its counter are unlocked, as the
// editors of a process share one GUI thread).
#include <cstdint>
#include <string>

#include "OX_View/OX_ViewControl.h"

class OX_Font;

class OX_FontControl : public OX_ViewControl {
public:
    enum : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };
    enum : int32_t { kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2 };
    static constexpr int32_t kMenuKindFont = OX_EditMenuCmd_Font;
    static constexpr int32_t kFontsPathIndex = 5;
    static constexpr int32_t kMaxScanDepth = 8;

    OX_FontControl(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_FontControl() override;

    // Each only stores or returns its field; text controls override them to
    // lay out or redraw.
    virtual void setFont(OX_Font* font);
    virtual void setFontSize(float size);
    virtual float getFontSize();
    virtual void setFontAlignment(int32_t alignment);
    virtual void setFontVAlignment(int32_t alignment);
    virtual void setFontVOffset(float offset);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    // Alignments, size and offset, then the font; a target that is no font
    // control is left alone.
    void copyStyleTo(OX_ViewControl* other) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;

    // Appends every ".ttf" file (exact, case-sensitive extension) of the
    // folder to the font list, entries sorted by path so equal names resolve
    // alike on every file system; sub-folders are searched while depth is
    // below maxDepth. Entries that report errors are skipped.
    static void scanFontFolder(const std::string& folder, int32_t depth, int32_t maxDepth);
    // Copies font, alignments, size and offset field by field (no calls).
    void copyFontSettings(OX_FontControl* other);

    OX_Font* getFont() const { return font; }
    int32_t getFontAlignment() const { return alignment; }
    int32_t getFontVAlignment() const { return vAlignment; }
    float getFontVOffset() const { return vOffset; }

    // The process-wide list (its first font), null while empty or absent.
    static OX_Font* getFontList();
    static OX_Font* findFont(const char* name);
    static int32_t getFontControlCount();

protected:
    OX_Font* font = nullptr;
    int32_t alignment = kAlignCenter;
    int32_t vAlignment = kAlignMiddle;
    float fontSize = 9.0f;
    float vOffset = -2.0f;
};
