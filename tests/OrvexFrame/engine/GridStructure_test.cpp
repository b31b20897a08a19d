// Grid structures as outside input: short values, counts outside the grid,
// names without their terminator and the other byte order are read safely,
// refused values change nothing (not even where a writer copied part of them
// already), and a seeded random mutation of stored values never leaves the
// grid in a state it could not be in otherwise.
#include "OrvexFrame/engine/GridStructure.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GridTestKit.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

using Rig = gridtest::GridRig<OX_ParaMan>;

// Builds the accepted baseline that the tests damage in chosen places. Where a refusal is
// expected, its cause is thus the one field or length that was changed.
GridStructure valid() {
    GridStructure s;
    s.reset(1, 4);
    s.at(0, 0).setName("Dist1");
    s.at(0, 0).flags = GridStructure::kOn | GridStructure::kInputLane0;
    return s;
}

// Turns a count or flag word into the other byte order: 4 becomes 0x04000000, and a second swap
// gives 4 back.
uint32_t bswap(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

TEST(GridStructure, ReadRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        int32_t rows;
        int32_t lanes;
        int32_t length;
        bool swapped;
        bool accepted;
    };
    // The value is 780 bytes, so 779 is just too short, while spare bytes, as in 900, do no harm.
    // Counts may go from 0 up to 16 rows and 4 lanes. A swapped 4 reads as 67108864, so the limits
    // have to be applied after the counts are turned round.
    const Case cases[] = {
        {"plain", 4, 1, 780, false, true},
        {"longer value", 4, 1, 900, false, true},
        {"empty grid", 0, 0, 780, false, true},
        {"whole grid", 16, 4, 780, false, true},
        {"one byte short", 4, 1, 779, false, false},
        {"no bytes", 4, 1, 0, false, false},
        {"negative length", 4, 1, -5, false, false},
        {"17 rows", 17, 1, 780, false, false},
        {"5 lanes", 4, 5, 780, false, false},
        {"negative rows", -1, 1, 780, false, false},
        {"negative lanes", 4, -3, 780, false, false},
        {"lowest rows", INT_MIN, 1, 780, false, false},
        {"other byte order", 4, 1, 780, true, true},
        {"other byte order, 17 rows", 17, 1, 780, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At least 800 bytes whatever length the case claims, so the whole structure can be copied
        // in even for 0 or -5.
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(c.length, 800)), 0);
        GridStructure s = valid();
        s.GridRows = c.rows;
        s.GridChannels = c.lanes;
        if (c.swapped) {
            s.tag = GridStructure::kSwappedTag;
            s.GridRows = static_cast<int32_t>(bswap(static_cast<uint32_t>(c.rows)));
            s.GridChannels = static_cast<int32_t>(bswap(static_cast<uint32_t>(c.lanes)));
            // Names are single bytes and look the same in either order; flag words have to be
            // swapped in all cells along with the tag and counts.
            for (GridCell& cell : s.cells) cell.flags = bswap(cell.flags);
        }
        std::memcpy(bytes.data(), &s, sizeof s);
        GridStructure out;
        // No case uses a 2 by 2 grid, so an output written before a refusal shows up in the
        // comparison with the copy.
        out.reset(2, 2);
        const GridStructure untouched = out;
        velorin::test::StderrPieces log;
        const bool ok = GridStructure::read(bytes.data(), c.length, &out);
        const std::string text = log.text();
        EXPECT_EQ(ok, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
            EXPECT_FALSE(text.empty()) << "a refusal is logged";
            continue;
        }
        EXPECT_EQ(out.tag, GridStructure::kTag);
        EXPECT_EQ(out.GridRows, c.rows);
        EXPECT_EQ(out.GridChannels, c.lanes);
        // The first cell survives even for the 0 by 0 grid, so read() keeps cells that lie outside
        // the counted rows and lanes.
        EXPECT_EQ(out.at(0, 0).flags, GridStructure::kOn | GridStructure::kInputLane0);
    }
    GridStructure out;
    EXPECT_FALSE(GridStructure::read(nullptr, 780, &out));
    const GridStructure s = valid();
    EXPECT_FALSE(GridStructure::read(&s, 780, nullptr));
}

TEST(GridStructure, EveryNameEndsInsideItsCell) {
    GridStructure s = valid();
    std::memcpy(s.at(1, 0).name, "Delay1XY", 8);  // eight characters, no terminator
    std::memset(s.at(2, 0).name, 'A', 8);
    GridStructure out;
    ASSERT_TRUE(GridStructure::read(&s, sizeof s, &out));
    // The eighth character gives way to the terminator, so Delay1XY becomes Delay1X.
    EXPECT_STREQ(out.at(1, 0).name, "Delay1X");
    EXPECT_STREQ(out.at(2, 0).name, "AAAAAAA");

    // In the grid such names are unknown and dropped; the module comes back.
    Rig rig;
    // Dist1 keeps the first row. Delay1X and AAAAAAA match no module, so SpRev1, Phase1 and Delay1
    // count as missing and fill the free rows in the order the rig added them.
    rig.core->setParameterValueComplex(rig.gridParameter(0), &s, sizeof s);
    EXPECT_EQ(gridtest::cellNames(rig.grid->getStructure()),
              (std::vector<std::string>{"Dist1 . . .", "SpRev1 . . .", "Phase1 . . .", "Delay1 . . ."}));
}

TEST(GridStructure, RefusedValuesLeaveTheArrangementInForce) {
    Rig rig;
    rig.grid->clearCells();
    rig.grid->setCell(0, 2, rig.indexOf(1), 0, 0, 1);
    const GridStructure before = rig.grid->getStructure();
    const std::vector<std::string> runsBefore = rig.ranModules();
    ASSERT_EQ(runsBefore, std::vector<std::string>{"Dist1"});

    GridStructure rows = valid();
    rows.GridRows = 17;
    GridStructure lanes = valid();
    lanes.GridChannels = -1;
    // Its contents are acceptable; the two cases that use it are refused for their length alone.
    const GridStructure other = valid();
    struct Case {
        const char* name;
        const GridStructure* value;
        int32_t length;
    };
    const Case cases[] = {{"17 rows", &rows, 780}, {"negative lanes", &lanes, 780}, {"a short value", &other, 100},
                          {"one byte short", &other, 779}};
    // getParameterPointer() counts from the grid's own first parameter, setParameterValueComplex()
    // from the engine's first, hence the subtraction.
    const int32_t local = rig.gridParameter(0) - rig.grid->getParameterOffset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velorin::test::StderrPieces log;
        // The parameter core copies what it gets to the value's pointer first.
        rig.core->setParameterValueComplex(rig.gridParameter(0), c.value, c.length);
        EXPECT_FALSE(log.text().empty()) << "a refusal is logged";
        const GridStructure after = rig.grid->getStructure();
        EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
        // By now the core has written the refused bytes to this pointer, so equality holds only if
        // the grid puts its own arrangement back.
        EXPECT_EQ(std::memcmp(rig.grid->getParameterPointer(local), &before, sizeof before), 0)
            << "readers of the value see the arrangement in force";
        EXPECT_FALSE(rig.grid->hasPendingArrangement());
        EXPECT_EQ(rig.ranModules(), runsBefore);
    }
}

TEST(GridStructure, SeededMutationsNeverBreakTheGrid) {
    Rig rig;
    std::mt19937 random(0x6772696Du);
    const std::set<std::string> modules = {"SpRev1", "Dist1", "Phase1", "Delay1"};
    // The seed: the arrangement applied once (the modules moved into lane 0), all on.
    rig.grid->applyStructure();
    GridStructure seed = rig.grid->getStructure();
    for (int32_t r = 0; r < 4; ++r) seed.at(r, 0).flags |= GridStructure::kOn;
    velorin::test::StderrFile quiet;  // thousands of expected refusals
    int32_t accepted = 0;
    for (int32_t round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes(800);
        std::memcpy(bytes.data(), &seed, sizeof seed);
        const int32_t flips = 1 + static_cast<int32_t>(random() % 24);
        for (int32_t i = 0; i < flips; ++i) {
            const size_t at = random() % GridStructure::kBytes;
            switch (random() % 4) {
                case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                case 1: bytes[at] = static_cast<uint8_t>(random()); break;
                case 2: bytes[at] = 0; break;
                default: bytes[at] = 0xFF; break;
            }
        }
        // Changes the tag alone, so native counts are read as swapped: 4 rows turn into 67108864.
        if (random() % 8 == 0) {
            const uint32_t tag = GridStructure::kSwappedTag;
            std::memcpy(bytes.data(), &tag, 4);
        }
        // Overwrites the header's last word with the first four bytes of a random cell; header and
        // cell are 12 bytes each.
        if (random() % 16 == 0) std::memcpy(bytes.data() + 8, bytes.data() + 12 + 12 * (random() % 64), 4);
        int32_t length = GridStructure::kBytes;
        if (random() % 10 == 0) length = static_cast<int32_t>(random() % GridStructure::kBytes);
        // The bytes start from the seed in each round, but the rig carries its state over, so
        // damage done by one value would also surface in later rounds.
        rig.core->setParameterValueComplex(rig.gridParameter(0), bytes.data(), length);
        const std::vector<gridtest::GridRun> runs = rig.render();

        const GridStructure s = rig.grid->getStructure();
        ASSERT_EQ(s.tag, GridStructure::kTag);
        // The rig's own one lane and four rows hold here, whatever counts the mutated value names.
        ASSERT_EQ(s.GridChannels, 1);
        ASSERT_EQ(s.GridRows, 4);
        // A multiset keeps duplicates, so the comparison below fails for a module placed twice as
        // well as for one that is missing.
        std::multiset<std::string> named;
        for (int32_t c = 0; c < GridStructure::kCells; ++c) {
            const GridCell& cell = s.cells[c];
            ASSERT_EQ(cell.name[7], 0);
            if (cell.isEmpty()) continue;
            named.insert(cell.name);
            ASSERT_TRUE(modules.count(cell.name)) << cell.name;
            ASSERT_TRUE(s.inUsedRegion(c)) << "every module has room inside the used region here";
        }
        ASSERT_EQ(named, std::multiset<std::string>(modules.begin(), modules.end()));
        std::set<std::string> ran;
        for (const gridtest::GridRun& r : runs) {
            ASSERT_TRUE(ran.insert(r.module).second) << "a module runs once per chunk";
            // With one lane at channel base 0, both ends of a run are channel 0, whatever lane
            // flags the mutation produced.
            ASSERT_EQ(r.input, 0);
            ASSERT_EQ(r.output, 0);
        }
        for (int32_t c = 0; c < GridStructure::kCells; ++c) {
            if (s.cells[c].isEmpty()) continue;
            // Checked both ways: a module that is on must have run, and one that is off must not
            // have.
            ASSERT_EQ(ran.count(s.cells[c].name) != 0, (s.cells[c].flags & GridStructure::kOn) != 0) << c;
        }
        if (std::memcmp(bytes.data(), &seed, sizeof seed) != 0 && length == GridStructure::kBytes) {
            ++accepted;
        }
    }
    EXPECT_NE(quiet.text().find("refused"), std::string::npos);
    EXPECT_GT(accepted, 0);
}
