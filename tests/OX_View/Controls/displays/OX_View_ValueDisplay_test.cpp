// The value display: its text formats, polling in the view timer, the
// alternative format and its script line.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_ValueDisplay.h"
#include "OX_View/PropertyRoundTrip.h"

using namespace controltest;

// Each case gets its own bench, so no format or value carries over. "Seconds" shows values below
// one second in milliseconds: 0.25 becomes 250.00ms, while 1.0 stays in seconds. "Generic" takes
// the engine's text and ignores the decimal places, so 2.5 with 0 places still reads 2.50.
TEST(ValueDisplay, FormatsTheValue) {
    Quiet quiet;
    struct Case {
        const char* format;
        const char* places;
        float value;
        const char* text;
    } cases[] = {
        {"Seconds", "2", 0.25f, "250.00ms"}, {"Seconds", "2", 1.5f, "1.50s"}, {"Seconds", "1", 1.0f, "1.0s"},
        {"None", "0", 2.6f, "3"},            {"None", "3", 2.5f, "2.500"},    {"Generic", "0", 2.5f, "2.50"},
        {"Alterantive", "0", 2.5f, "2.50"},  // no alternative unit chosen: the engine's text
        {"Bogus", "0", 2.6f, "3"},           // an unknown name selects "None"
    };
    for (const Case& c : cases) {
        Bench b;
        auto* d = b.add<OX_View_ValueDisplay>(OX_Rect{10, 10, 64, 12});
        // The value is in place before the bind, so the display shows it without needing a tick.
        b.vi.values[static_cast<size_t>(b.vi.level)] = c.value;
        b.bind(d, 0, b.vi.level);
        d->setProperty("Text Format", 0, c.format);
        d->setProperty("Decimal Places", 0, c.places);
        EXPECT_EQ(d->formatValueText(), c.text) << c.format << " " << c.value;
    }
}

TEST(ValueDisplay, TextParametersShowTheEngineTextAndPollingRedraws) {
    Quiet quiet;
    Bench b;
    auto* d = b.add<OX_View_ValueDisplay>(OX_Rect{10, 10, 64, 12});
    b.bind(d, 0, b.vi.level);
    EXPECT_FLOAT_EQ(d->getShownValue(), 50.0f);
    EXPECT_TRUE(d->wantsTimer());
    // This writes the engine's value without any notification, so the poll in the tick is the only
    // way for the display to learn of it.
    b.vi.values[static_cast<size_t>(b.vi.level)] = 12;
    b.tick();
    EXPECT_FLOAT_EQ(d->getShownValue(), 12.0f);

    auto* t = b.add<OX_View_ValueDisplay>(OX_Rect{10, 30, 64, 12});
    b.bind(t, 0, b.vi.text1540);
    // A text parameter has no number to format, so the request for "Seconds" has to end as
    // kGeneric.
    t->setProperty("Text Format", 0, "Seconds");
    t->notifyPreferenceChanged("Text Format", "Seconds");
    EXPECT_EQ(t->getTextFormat(), OX_View_ValueDisplay::kGeneric);
}

TEST(ValueDisplay, AlternativeFormatIsWrittenOnlyWhileInUse) {
    Quiet quiet;
    Bench b;
    ParamInfo* p = b.vi.param(b.vi.level);
    // The kinds are listed in falling order, 5 then 3, so a display that simply took the first
    // entry would fail the check for the lowest one.
    p->altUnitCount = 2;
    p->altUnitKinds[0] = 5;
    p->altUnitKinds[1] = 3;
    auto* d = b.add<OX_View_ValueDisplay>(OX_Rect{10, 10, 64, 12}, "VD");
    b.bind(d, 0, b.vi.level);
    d->setProperty("Text Format", 0, "Alterantive");
    d->notifyPreferenceChanged("Text Format", "Alterantive");
    EXPECT_TRUE(d->hasAltFormat());
    EXPECT_EQ(d->getAltFormatKind(), 3) << "the lowest alternative";
    const std::string kind = getConverterKindName(3);
    const std::string lines = viewtest::propertyLines(*d);
    EXPECT_NE(lines.find("name='Alt Format' id='1' value='" + kind + "'"), std::string::npos) << lines;
    auto* copy = b.add<OX_View_ValueDisplay>(OX_Rect{10, 30, 64, 12});
    // The copy is bound to no parameter, so the kind has to survive through the written name
    // alone.
    const auto [first, second] = viewtest::roundTrip(*d, *copy);
    EXPECT_EQ(first, second);

    d->setProperty("Text Format", 0, "None");
    EXPECT_EQ(viewtest::propertyLines(*d).find("Alt Format"), std::string::npos);
    // Without alternatives the engine's own text stays and the log says so.
    p->altUnitCount = 0;
    // The format is chosen again after the count drops to 0, because the alternatives are looked
    // up when the preference changes.
    d->setProperty("Text Format", 0, "Alterantive");
    d->notifyPreferenceChanged("Text Format", "Alterantive");
    EXPECT_FALSE(d->hasAltFormat());
    EXPECT_NE(Quiet::take().find("parameter does not provide any"), std::string::npos);
}
