// The published parameter table over an engine with a real parameter core:
// the default order without a table text, reordering and renaming by the
// text, the entries that are refused, and the gaps the text leaves.
#include "OrvexFrame/params/OX_CustomParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"

namespace {

// A module whose float parameters live in its instance state.
class PlainModule : public OX_AudioObject {
public:
    PlainModule(OX_AudioMan* engine, const char* name, std::vector<ParamInfo> params)
        : OX_AudioObject(engine, name), infos(std::move(params)) {
        // The count comes from infos and not from the params argument, which has been moved from
        // by now.
        setLayout(0, static_cast<int32_t>(infos.size()), 1, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    // Four bytes per parameter must agree with getParameterPointer, which indexes the same block
    // as an array of floats. The entry for a parameter that is not automatable is there too, so
    // indexes need no translation.
    int32_t getInstanceStateSize() override { return 4 * static_cast<int32_t>(infos.size()); }
    // The result points into infos, so that vector must not grow or shrink once the engine has
    // asked for it.
    const ParamInfo* getParameterInfo(int32_t i) override {
        return i >= 0 && i < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(i)] : nullptr;
    }
    void* getParameterPointer(int32_t i) override {
        // The state block may not have been handed out yet. Until then there is no storage to
        // point at, so the answer is null, as it is for an index out of range.
        if (!instanceState || i < 0 || i >= static_cast<int32_t>(infos.size())) return nullptr;
        return static_cast<float*>(instanceState) + i;
    }
    std::vector<ParamInfo> infos;
};

ParamInfo param(const char* shortName, const char* longName, uint32_t flags) {
    return ParamInfo(shortName, longName, ParamInfo::kContinuous, kConvGeneric, 0.0f, 1.0f, 0.0f).withFlags(flags);
}

// The module of the rigs: A, B, C and D automatable (D with a long name), N not.
std::vector<ParamInfo> standardModule() {
    // N sits between A and B so that a parameter's place in the module differs from its place
    // among the automatable ones. D's long name has 27 characters, more than the 23 a published
    // name keeps.
    return {param("A", "Alpha", 0x4), param("N", "Not Published", 0), param("B", "Beta", 0x4),
            param("C", "Gamma", 0x4), param("D", "Delta with a name of thirty", 0x4)};
}

// An engine of product `name` with a parameter core and one module "Mod".
struct Rig {
    // The order matters: the product names are set first, the core is attached before the circuit
    // is built, and the parameter table comes after the object tree is laid out, when the module
    // is in place. The count is read last. It may exceed the module's four automatable parameters,
    // which is why tests ask target() and published() for places instead of assuming them.
    explicit Rig(const char* name, std::vector<ParamInfo> module = standardModule()) : host(256), engine(&host, 2, 0) {
        OX_ProcessDescription* d = engine.getProcessDescription();
        OX_STD::Strcpy32(d->componentName, "Velorin");
        OX_STD::Strcpy32(d->productName, name);
        core = new OX_ParaMan(&engine, 0, 0, 0);
        engine.setParameterCore(core);
        engine.buildMainCircuit(new PlainModule(&engine, "Mod: Module", std::move(module)));
        engine.layoutObjectTree();
        core->buildParameterTable(engine.getGlobals());
        count = engine.getNumParameters(true);
    }
    // Detaches the host while both members are still alive. After this body the members go in
    // reverse order of declaration, the engine before the host.
    ~Rig() { engine.setHost(nullptr); }

    // "<module>:<parameter>" of the parameter published at `i` by default.
    std::string target(int32_t i) {
        // This asks the engine's current order, so it names the default parameter as long as no
        // custom table has been applied to the core.
        const ParamInfo* info = engine.getParamInfo(i, true);
        return std::string(engine.getModuleTableEntry(info->moduleId)->shortId) + ":" + info->shortName;
    }
    int32_t internal(int32_t i) { return engine.getParamInfo(i, true)->ParamID; }
    // The lookup result is used without a null check, so the name must exist in the rig's module.
    int32_t published(const char* shortName) { return engine.findParameter("Mod", shortName)->automationIndex; }

    // A table built from `text` (null: no file).
    std::unique_ptr<CustomParamTable> table(const std::string* text, std::string* log = nullptr) {
        auto t = std::make_unique<CustomParamTable>();
        velorin::test::StderrFile capture;
        // init has to come first: it fills in the default order that the text then changes. With
        // null text the second call leaves that order standing. The log is read while the capture
        // is still alive, and the finished table is not applied to the core here.
        t->init(&engine);
        t->crossReferenceText(&engine, text ? text->c_str() : nullptr, text ? text->size() : 0);
        if (log) *log = capture.text();
        return t;
    }

    OX_ObjectHost host;
    OX_AudioMan engine;
    OX_ParaMan* core = nullptr;
    int32_t count = 0;
};

// Every published index maps to a distinct internal parameter.
void expectPermutation(CustomParamTable& t, int32_t count) {
    // A set drops repeats, so its size reaches count only if no two published indexes share a
    // parameter.
    std::set<int32_t> seen;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = t.getInternalIDFromPublished(i);
        EXPECT_GE(id, 0) << i;
        seen.insert(id);
    }
    EXPECT_EQ(static_cast<int32_t>(seen.size()), count);
}

}  // namespace

// The baseline for the other tests: without a text, a published index, its assigned index and its
// default place agree, and nothing counts as moved. Names come from the long names, cut to 23
// characters.
TEST(CustomParams, WithoutAFileTheDefaultOrderStays) {
    Rig rig("CustomParamsIdentity");
    ASSERT_GE(rig.count, 4);
    std::unique_ptr<CustomParamTable> t = rig.table(nullptr);
    EXPECT_EQ(t->getCount(), rig.count);
    for (int32_t i = 0; i < rig.count; ++i) {
        EXPECT_EQ(t->getInternalIDFromPublished(i), rig.internal(i));
        EXPECT_STREQ(t->getPublishedName(i),
                     std::string(rig.engine.getParamInfo(i, true)->longName).substr(0, 23).c_str());
        EXPECT_EQ(t->getItem(i)->assignedIndex, i);
        EXPECT_EQ(t->getItem(i)->reference, rig.target(i));
    }
    EXPECT_EQ(t->getMovedCount(), 0);
    EXPECT_STREQ(t->getPublishedName(rig.published("D")), "Delta with a name of th");
    EXPECT_STREQ(t->getName(), "CustomParamTable");
}

// Each line reads index, target and quoted name, so "0:" with the target of 1 publishes the second
// parameter first. The swap counts as two moves because both parameters left their default places.
// The indexes from 2 on are not mentioned and stay as they were.
TEST(CustomParams, AFileSwapsAndRenames) {
    Rig rig("CustomParamsSwap");
    const std::string text = "0:" + rig.target(1) + "\"First\"\n1:" + rig.target(0) + "\"Second\"\n";
    std::string log;
    std::unique_ptr<CustomParamTable> t = rig.table(&text, &log);
    EXPECT_EQ(t->getInternalIDFromPublished(0), rig.internal(1));
    EXPECT_EQ(t->getInternalIDFromPublished(1), rig.internal(0));
    EXPECT_STREQ(t->getPublishedName(0), "First");
    EXPECT_STREQ(t->getPublishedName(1), "Second");
    // Looks in the other direction: published index 0 now shows the parameter whose default place
    // is 1.
    EXPECT_EQ(t->getDefaultFromPublished(0), 1);
    EXPECT_EQ(t->getMovedCount(), 2);
    for (int32_t i = 2; i < rig.count; ++i) EXPECT_EQ(t->getInternalIDFromPublished(i), rig.internal(i));
    EXPECT_NE(log.find("createCrossReference sorted 2 automatable parameters"), std::string::npos);

    // The parameter core takes the order and the names.
    rig.core->applyCustomParamTable(t.get());
    // Until the table is applied, the engine keeps its own order, which is why rig.internal()
    // could still serve as the reference above. From here on the engine itself answers in the new
    // order.
    EXPECT_EQ(rig.engine.getParamInfo(0, true)->ParamID, t->getInternalIDFromPublished(0));
    EXPECT_STREQ(rig.engine.getParamInfo(0, true)->longName, "First");
}

// A refused line must not cost a parameter or leave a hole, so after each text the table is still
// a complete permutation. Covered are a parameter that may not be published, an index given twice,
// an unknown name, an index far outside the table, and lines that do not form an entry. For an
// index given twice the first line stands. A null logPart means that no message is checked.
TEST(CustomParams, RefusedEntriesLeaveTheirIndexToTheDefaultOrder) {
    Rig rig("CustomParamsRefused");
    struct Case {
        std::string text;
        const char* logPart;
    };
    const Case cases[] = {
        {"0:Mod:N\"Hidden\"\n", "non-automatable parameter Mod N can not be assigned automation slot"},
        {"0:" + rig.target(1) + "\"x\"\n0:" + rig.target(2) + "\"y\"\n", "double assignemnt to Param 0 - ignored"},
        {"0:Mod:Nope\"x\"\n", "can't find Mod:Nope"},
        {"99:" + rig.target(0) + "\"x\"\n", nullptr},
        {"0:nocolon\"x\"\n// comment\n\n0:" + rig.target(0) + "\n", nullptr},
    };
    for (const Case& c : cases) {
        std::string log;
        std::unique_ptr<CustomParamTable> t = rig.table(&c.text, &log);
        expectPermutation(*t, rig.count);
        if (c.logPart) {
            EXPECT_NE(log.find(c.logPart), std::string::npos) << c.text << log;
        }
    }
    // The non-automatable case leaves index 0 to the default order.
    std::unique_ptr<CustomParamTable> t = rig.table(&cases[0].text);
    EXPECT_EQ(t->getInternalIDFromPublished(0), rig.internal(0));
}

TEST(CustomParams, GapsAreFilledInTheDefaultOrder) {
    Rig rig("CustomParamsGaps");
    ASSERT_GE(rig.count, 4);
    const std::string text = "0:" + rig.target(0) + "\"a\"\n1:" + rig.target(1) + "\"b\"\n3:" + rig.target(3) + "\"d\"\n";
    std::string log;
    std::unique_ptr<CustomParamTable> t = rig.table(&text, &log);
    // Index 2 is missing from the text and takes the first parameter still unused in default
    // order, which is 2 itself. So the result equals the default order, and the moved count stays
    // 0 although three lines were read.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(t->getInternalIDFromPublished(i), rig.internal(i)) << i;
    EXPECT_STREQ(t->getPublishedName(3), "d");
    EXPECT_EQ(t->getMovedCount(), 0);
    size_t warnings = 0;
    // Stepping at forward after each hit is what lets the search go on; without it find would
    // return the same place forever. One warning is expected, for the jump from 1 to 3.
    for (size_t at = 0; (at = log.find("Out Of order", at)) != std::string::npos; ++at) ++warnings;
    EXPECT_EQ(warnings, 1u);
    EXPECT_NE(log.find("Out Of order: Param 3 after 1"), std::string::npos);
}

TEST(CustomParams, ASecondEntryForOneParameterIsRefused) {
    // Both lines name the parameter published at 1 by default: the second
    // is refused, so index 1 takes the parameter left over (default 0)
    // instead of staying unassigned.
    Rig rig("CustomParamsDuplicate");
    const std::string text = "0:" + rig.target(1) + "\"x\"\n1:" + rig.target(1) + "\"y\"\n";
    std::string log;
    std::unique_ptr<CustomParamTable> t = rig.table(&text, &log);
    // This refusal goes by the parameter and not by the index: index 1 was still free, but its
    // parameter already had index 0. The message names both.
    EXPECT_NE(log.find("already published as 0 - Param 1 ignored"), std::string::npos) << log;
    EXPECT_EQ(t->getInternalIDFromPublished(0), rig.internal(1));
    EXPECT_EQ(t->getInternalIDFromPublished(1), rig.internal(0));
    EXPECT_STREQ(t->getPublishedName(0), "x");
    expectPermutation(*t, rig.count);
}

// An index out of range gives a null name but the id 0, which is not negative like a usual error
// value, so the caller cannot tell it from an id by its sign. The name lookups log the same
// message as the id lookup, hence three hits for three calls.
TEST(CustomParams, IndexesOutsideTheTableAreLogged) {
    Rig rig("CustomParamsBounds");
    std::unique_ptr<CustomParamTable> t = rig.table(nullptr);
    velorin::test::StderrFile capture;
    EXPECT_EQ(t->getPublishedName(-1), nullptr);
    EXPECT_EQ(t->getPublishedName(rig.count), nullptr);
    EXPECT_EQ(t->getInternalIDFromPublished(rig.count), 0);
    const std::string log = capture.text();
    size_t n = 0;
    for (size_t at = 0; (at = log.find("getInternalIDFromPublished out of bounds!", at)) != std::string::npos; ++at) ++n;
    EXPECT_EQ(n, 3u);
}

// The carriage return stands behind the closing quote, so it must neither end up in the name nor
// spoil the next line. The exact comparison of the names would show a stray one.
TEST(CustomParams, LinesEndingInCrLfAreRead) {
    Rig rig("CustomParamsCrLf");
    const std::string text = "0:" + rig.target(1) + "\"One\"\r\n1:" + rig.target(0) + "\"Zero\"\r\n";
    std::unique_ptr<CustomParamTable> t = rig.table(&text);
    EXPECT_EQ(t->getInternalIDFromPublished(0), rig.internal(1));
    EXPECT_STREQ(t->getPublishedName(0), "One");
    EXPECT_STREQ(t->getPublishedName(1), "Zero");
}

TEST(CustomParams, AParameterAddedInTheMiddleTakesTheNextIdAndMovesNoOther) {
    // The file written for today's module; then a version of the module
    // with a new automatable parameter X between B and C.
    Rig today("CustomParamsToday");
    // Composing from empty text writes the engine's default order with empty names. This is the
    // file that fixes today's indexes for later versions.
    const std::string file = CustomParamTable::composeText(&today.engine, "");
    std::vector<ParamInfo> module = standardModule();
    // Place 3 counts N as well: A, N and B come before it, so X lands in front of C.
    module.insert(module.begin() + 3, param("X", "Added", 0x4));
    Rig later("CustomParamsLater", module);
    ASSERT_EQ(later.count, today.count + 1);
    ASSERT_EQ(later.published("C"), today.published("C") + 1) << "without the file the ids after X move";

    std::unique_ptr<CustomParamTable> t = later.table(&file);
    EXPECT_EQ(t->getMovedCount(), 3) << "C, D and X away from their places in the module";
    later.core->applyCustomParamTable(t.get());
    for (const char* name : {"A", "B", "C", "D"}) EXPECT_EQ(later.published(name), today.published(name)) << name;
    // The new parameter gets the first index the file does not use, which is the last of the
    // table, so nothing already published has to make room.
    EXPECT_EQ(later.published("X"), later.count - 1);
    // The file's empty names leave every parameter its own.
    EXPECT_STREQ(later.engine.findParameter("Mod", "C")->longName, "Gamma");
    EXPECT_STREQ(later.engine.findParameter("Mod", "X")->longName, "Added");

    // Written again for the new module, the file keeps every line and adds
    // X's at the end.
    Rig again("CustomParamsAgain", module);
    // A fresh engine is needed because the one in later has taken over the file's order. The
    // second pass must change nothing: once X has its line, composing again gives the same text.
    const std::string next = CustomParamTable::composeText(&again.engine, file);
    EXPECT_EQ(next, file + std::to_string(today.count) + ":Mod:X\"\"\n");
    EXPECT_EQ(CustomParamTable::composeText(&again.engine, next), next);
}

TEST(CustomParams, TheFileIsWrittenInIndexOrderKeepingItsNames) {
    Rig rig("CustomParamsCompose");
    std::vector<std::string> dropped;
    // Lines out of order, a name, a gone parameter, a non-automatable one
    // and a second line for B: the usable lines keep their indexes.
    const std::string text = CustomParamTable::composeText(
        &rig.engine, "3:Mod:B\"Renamed\"\n0:Mod:Gone\"x\"\n1:Mod:N\"x\"\n2:Mod:B\"x\"\n", &dropped);
    // The others follow in the engine's order.
    std::string expected = "3:Mod:B\"Renamed\"\n";
    // New lines number on from the highest index kept, 3, so B's four followers or forerunners
    // start at 4. The indexes 0 to 2 of the dropped lines are not handed out again.
    int32_t next = 4;
    for (int32_t i = 0; i < rig.count; ++i)
        if (i != rig.published("B")) expected += std::to_string(next++) + ":" + rig.target(i) + "\"\"\n";
    // The search skips the comment lines at the top, and the + 1 steps over the line feed that
    // belongs to them.
    EXPECT_EQ(text.substr(text.find("\n3:") + 1), expected);
    // Dropped lines come back unchanged and in the order of the text, so a caller can show them.
    // For B the first line stands, although the second asks for a lower index.
    EXPECT_EQ(dropped, (std::vector<std::string>{"0:Mod:Gone\"x\"", "1:Mod:N\"x\"", "2:Mod:B\"x\""}));
    // Every line is read back whole, the comments as no entry.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), size_t(CustomParamTable::kMaxLineChars)) << line;
        CustomParamTable::Line read;
        EXPECT_EQ(CustomParamTable::scanLine(line.c_str(), &read), line[0] != '#') << line;
    }
}

// The parameter name ends at a blank or at a second ':', so "Par tail" and "Par:x" both read as
// "Par". The published name is cut to 23 characters, which leaves "A name much longer than". A
// line without a quoted name is not an entry, even if its index and target are complete.
TEST(CustomParams, LinesAreReadWithinTheirLimits) {
    struct Case {
        const char* line;
        bool read;
        int32_t published;
        const char* module;
        const char* parameter;
        const char* name;
    };
    const Case cases[] = {
        {"3:Mod:Par\"Name\"", true, 3, "Mod", "Par", "Name"},
        {"3:Mod:Par tail\"Name\"", true, 3, "Mod", "Par", "Name"},
        {"3:Mod:Par:x\"Name\"", true, 3, "Mod", "Par", "Name"},
        {"1:Mod:P\"A name much longer than twenty-three\"", true, 1, "Mod", "P", "A name much longer than"},
        {"2:LongModuleName:P\"x\"", true, 2, "", "", "x"},  // no ':' among the first 8: no target
        {"// comment", false, 0, "", "", ""},
        {"", false, 0, "", "", ""},
        {"4:Mod:P", false, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        CustomParamTable::Line line;
        EXPECT_EQ(CustomParamTable::scanLine(c.line, &line), c.read) << c.line;
        if (!c.read) continue;
        EXPECT_EQ(line.published, c.published);
        EXPECT_STREQ(line.module, c.module) << c.line;
        EXPECT_STREQ(line.parameter, c.parameter) << c.line;
        EXPECT_STREQ(line.name, c.name) << c.line;
        // A line can be read successfully and still have no target, as with the overlong module
        // name, so the return value alone does not say that module and parameter are filled in.
        EXPECT_EQ(line.hasTarget, c.module[0] != 0);
    }
}

// Sections live inside their page and parameters inside their section, but a parameter merely
// points at its ParamInfo: the address read back is that of info, which therefore has to outlive
// the page. A null pointer is accepted and returned as null.
TEST(ControllerLayout, PagesOwnSectionsOwnParameters) {
    ParamInfo info = param("A", "Alpha", 0x4);
    OX_ControllerLayoutPage page("Main");
    page.getSections().emplace_back("Osc");
    page.getSections()[0].getParameters().emplace_back("Alpha", &info);
    page.getSections()[0].getParameters().emplace_back("", nullptr);
    // Reading through a const reference makes sure that the getters also work on a page that may
    // not be changed.
    const OX_ControllerLayoutPage& view = page;
    EXPECT_EQ(view.getName(), "Main");
    ASSERT_EQ(view.getSections().size(), 1u);
    EXPECT_EQ(view.getSections()[0].getName(), "Osc");
    EXPECT_EQ(view.getSections()[0].getParameters()[0].getParamInfo(), &info);
    EXPECT_EQ(view.getSections()[0].getParameters()[1].getParamInfo(), nullptr);
}
