// The look rows the section-list panels (module selector, preset inspector,
// tag filter) share: named after their items, in one order, each bound to
// its field, with the default a written script leaves out.
#include <gtest/gtest.h>

#include <sstream>

#include "OX_View/Controls/grid/OX_View_ModuleSelector.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetInfoPanel.h"
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"
#include "PresetViewTestKit.h"

namespace {

// "name default/value" for each look row (the resize rows follow them).
std::vector<std::string> lookRows(OX_ViewControl* control) {
    // The array is sized for the largest number of descriptors a control can give, and only the
    // first n entries are filled.
    OX_PropertyDescriptor rows[iView_PropertyInterface::kMaxDescriptors];
    const int32_t n = control->getPropertyDescriptors(rows);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
        const OX_PropertyDescriptor& d = rows[i];
        // The resize rows follow the last look row.
        const bool lastSeen = !out.empty() && (out.back().rfind("content font size", 0) == 0 ||
                                               out.back().rfind("header line size", 0) == 0);
        // After "header line size" one more row is let through if it is "content font size";
        // anything else ends the list. The tag filter has no such row and stops there, while the
        // other two panels stop one row later.
        if (lastSeen && std::string(d.name) != "content font size") break;
        std::ostringstream line;
        line << d.name << ' ' << d.defaultValue << '/';
        // The descriptor points at the live field without its type, so the type tag decides how to
        // read it. Reading a float through the integer branch would print its bit pattern.
        if (d.type == OX_PropertyDescriptor::kFloat)
            line << *static_cast<const float*>(d.value);
        else
            line << *static_cast<const int32_t*>(d.value) << (d.enumNames ? " named" : "");
        out.push_back(line.str());
    }
    return out;
}

// The item word is the one difference in the row names between panels. In each row the text before
// the slash is the declared default and the text after it the value of a fresh control, so the two
// must agree.
std::vector<std::string> expectedRows(const std::string& item, const char* fontSizeRow, bool contentFontSize) {
    std::vector<std::string> rows = {"layout line height 16/16",
                                     item + " item spacing 4/4",
                                     item + " item height 14/14",
                                     item + " text marginH 2/2",
                                     item + " text marginV 2/2",
                                     item + " font size " + fontSizeRow,
                                     item + " font v offset -2/-2",
                                     item + " separator line size 1/1",
                                     item + " separator line align 0/0 named",
                                     "header alignment 0/0 named",
                                     "header triangle position 0/0 named",
                                     "header font size 10/10",
                                     "header font v offset -2/-2",
                                     "header line size 1/1"};
    if (contentFontSize) rows.push_back("content font size 10/10");
    return rows;
}

}  // namespace

TEST(SectionListLook, EachPanelNamesItsItemRowsAndKeepsTheSharedOrder) {
    presetviewtest::PresetBench b;
    const OX_Rect r{0, 0, 200, 100};
    const struct {
        OX_ViewControl* control;
        std::vector<std::string> rows;
    } cases[] = {
        {b.add<OX_View_ModuleSelector>(r), expectedRows("module", "9/9", true)},
        {b.add<OX_View_PresetInspector>(r), expectedRows("tag", "9/9", true)},
        {b.add<OX_View_TagFilter>(r), expectedRows("tag", "9/9", false)},
    };
    // Compares whole lists, so a row that is missing, extra or out of order fails as well as a
    // wrong value.
    for (const auto& c : cases) EXPECT_EQ(lookRows(c.control), c.rows) << c.control->getTypeName();
}

// Goes from the row's name to the member it must change. A row bound to a neighbouring field would
// still look right in the list test when both have the same default.
TEST(SectionListLook, ARowWritesTheFieldThePanelBuildsWith) {
    presetviewtest::PresetBench b;
    auto* selector = b.add<OX_View_ModuleSelector>(OX_Rect{0, 0, 200, 100});
    auto* filter = b.add<OX_View_TagFilter>(OX_Rect{0, 0, 200, 100});
    const struct {
        OX_SectionListControl* panel;
        const char* row;
        const char* value;
        // A pointer to member lets one loop read a different field in each case, on either panel.
        float OX_SectionListControl::*field;
    } cases[] = {
        {selector, "module item spacing", "7", &OX_SectionListControl::itemSpacing},
        {selector, "module font size", "12", &OX_SectionListControl::itemFontSize},
        {filter, "tag item height", "20", &OX_SectionListControl::itemHeight},
        {filter, "tag text marginH", "5", &OX_SectionListControl::itemTextMarginH},
        {filter, "layout line height", "24", &OX_SectionListControl::layoutLineHeight},
    };
    for (const auto& c : cases) {
        // Each value differs from the field's default, such as 7 against 4 for the spacing, so a
        // write that is ignored can't pass.
        c.panel->setProperty(c.row, 0, c.value);
        EXPECT_FLOAT_EQ(c.panel->*c.field, std::stof(c.value)) << c.row;
    }
    // Rows with named values take the name as text and store its number, here 2 for "right".
    filter->setProperty("header triangle position", 0, "right");
    EXPECT_EQ(filter->headerTrianglePosition, 2);
}
