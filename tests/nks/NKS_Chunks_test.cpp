// The "NISI", "NICA" and "PLID" chunks and the controller pages built from
// the engine's layout.
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "OrvexFrame/params/OX_CustomParams.h"
#include "NksTestKit.h"
#include "OrvexFrame/std/LogCapture.h"
#include "nks/NKS_Chunks.h"

namespace {

using nkstest::hex;
using nkstest::packed;

// The range passed to parse() is the whole string, from 0 to its size. Zero bytes inside are fine,
// since std::string carries its length.
template <class Chunk>
void parseInto(Chunk& chunk, const std::string& bytes) {
    std::stringstream s(bytes);
    chunk.parse(s, 0, bytes.size());
}

// Leaves the bank chain empty, so a chunk from here cannot be written until an entry is added.
SoundInfoChunk basicInfo() {
    SoundInfoChunk info;
    info.setValue(&SoundInfoChunkProperty::Name, "Pad");
    info.setValue(&SoundInfoChunkProperty::Vendor, "z-ka");
    info.setValue(&SoundInfoChunkProperty::DeviceType, "INST");
    return info;
}

// Uses findValue(), which gives null for an unset key, because getStringProperty() throws when the
// section was never set.
std::string sectionOf(const ParameterAssignmetChunk& slot) {
    const MsgPackValue* v = slot.findValue(&ParameterAssignmetChunkProperty::Section);
    return v ? v->getStringValue() : "<none>";
}

}  // namespace

TEST(NKSChunks, SoundInfoBankChainTypesAndModes) {
    SoundInfoChunk info = basicInfo();
    std::stringstream s;
    // Caught by hand because the message is compared too; FAIL() covers a write() that returns
    // normally.
    try {
        info.write(s);
        FAIL();
    } catch (const ValueNotSetException& e) {
        EXPECT_STREQ(e.what(), "bankChain has to have at least one entry\n");
    }
    // The same stream takes the good write further down and is then parsed from 0, so a failed
    // write must leave no partial map in it.
    EXPECT_TRUE(s.str().empty());
    info.setBankChainEntry("x", 2);  // beyond the end: appended as the first entry
    EXPECT_EQ(info.bankChain(), (std::vector<std::string>{"x"}));
    // The chain has one entry here, yet index 2 was accepted on an empty one: the bound is the
    // limit of three entries, not the present length.
    EXPECT_THROW(info.setBankChainEntry("y", 3), IndexOutOfBoundsException);
    info.setBankChainEntry("Velorin", 0);
    // "Velorin" has replaced "x", so two more entries fit. "Fourth" is dropped without an
    // exception.
    for (const char* e : {"Bank", "Sub", "Fourth"}) info.addBankChainEntry(e);
    EXPECT_EQ(info.bankChain(), (std::vector<std::string>{"Velorin", "Bank", "Sub"}));
    info.addType("Bass", "Sub");
    info.addType("Lead");
    info.addMode("Analog");
    info.setValue(&SoundInfoChunkProperty::Author, "Me");
    info.write(s);

    SoundInfoChunk back;
    parseInto(back, s.str());
    EXPECT_EQ(back.getStringProperty(&SoundInfoChunkProperty::Author), "Me");
    EXPECT_EQ(back.bankChain(), info.bankChain());
    EXPECT_EQ(back.types(), (std::vector<std::vector<std::string>>{{"Bass", "Sub"}, {"Lead"}}));
    EXPECT_EQ(back.modes(), (std::vector<std::string>{"Analog"}));
    // Two hex characters are the first byte, a MessagePack map header: 0x80 plus 7 entries.
    EXPECT_EQ(hex(s.str()).substr(0, 2), "87");  // author, name, vendor, deviceType + bankchain, types, modes

    // Read back: five bank entries stay five; a type of three strings keeps two;
    // an array under "author" is logged and left unset.
    velorin::test::StderrFile log;
    SoundInfoChunk wide;
    // Includes vendor, name, deviceType and a bank chain because parse() also validates; without
    // vendor, for instance, it would throw before the checks below.
    parseInto(wide, packed([](auto& p) {
        p.pack_map(6);
        p.pack(std::string("author")).pack_array(1).pack(std::string("x"));
        p.pack(std::string("bankchain")).pack(std::vector<std::string>{"1", "2", "3", "4", "5"});
        p.pack(std::string("deviceType")).pack(std::string("FX"));
        p.pack(std::string("name")).pack(std::string("N"));
        p.pack(std::string("types")).pack(std::vector<std::vector<std::string>>{{"A", "B", "C"}, {}});
        p.pack(std::string("vendor")).pack(std::string("V"));
    }));
    EXPECT_EQ(wide.bankChain().size(), 5u);
    // The empty second type stays in the list as an empty entry.
    EXPECT_EQ(wide.types(), (std::vector<std::vector<std::string>>{{"A", "B"}, {}}));
    EXPECT_EQ(wide.findValue(&SoundInfoChunkProperty::Author), nullptr);
    EXPECT_NE(log.text().find("Error: unexpected array, key author"), std::string::npos);
}

TEST(NKSChunks, ControllerPagesAndSections) {
    ControllerAssignmentChunk nica;
    std::stringstream empty;
    try {
        nica.write(empty);
        FAIL();
    } catch (const ValueNotSetException& e) {
        EXPECT_STREQ(e.what(), "no pages!");
    }
    nica.addPage();
    std::stringstream s;
    nica.write(s);
    const std::string page = hex(s.str());
    // Six bytes print as 17 characters, 12 digits and 5 spaces: a map of one, the key's header and
    // three letters, and an array of one page.
    EXPECT_EQ(page.substr(0, 17), "81 a3 6e 69 38 91");  // {"ni8": [ ...
    EXPECT_EQ(page.substr(18, 2), "98");                  // a page of eight
    // A slot takes 17 bytes: 1 for the map header, 5 for "name" and 11 for "unassigned", each with
    // its header byte. The total is 143.
    EXPECT_EQ(s.str().size(), 6u + 1u + 8u * 17u);        // eight {"name": "unassigned"}

    velorin::test::StderrFile log;
    // Slots run from 0 to 7. Page 0 exists, so it is the slot check that throws and writes the log
    // line tested below.
    EXPECT_THROW(nica.getParam(0, 8), IndexOutOfBoundsException);
    nica.addPage();
    try {
        nica.getParam(2, 0);
        FAIL();
    } catch (const IndexOutOfBoundsException& e) {
        EXPECT_STREQ(e.what(), "Error: index 2 out of bounds, only 2 pages exist");
    }
    EXPECT_NE(log.text().find("Too many param on page 0, param 8"), std::string::npos);

    // Equal sections next to each other on one page fail; across pages they pass.
    const auto sections = [](std::vector<std::vector<const char*>> pages) {
        // Each inner list is a page and the position in it is the slot index. A nullptr leaves
        // that slot without a section, and slots past the end of a short list keep their defaults.
        ControllerAssignmentChunk c;
        for (size_t p = 0; p < pages.size(); ++p) {
            c.addPage();
            for (size_t i = 0; i < pages[p].size(); ++i)
                if (pages[p][i]) c.getParam(static_cast<int>(p), static_cast<int>(i)).setValue(&ParameterAssignmetChunkProperty::Section, pages[p][i]);
        }
        return c;
    };
    EXPECT_THROW(sections({{"Filter", "Filter"}}).validate(), NotStandardConformException);
    // A slot without a section does not separate its neighbours: slot 2 is compared with the last
    // section named, which is slot 0's.
    EXPECT_THROW(sections({{"Filter", nullptr, "Filter"}}).validate(), NotStandardConformException);
    // Slot 7 of the first page and slot 0 of the second follow each other, but the comparison
    // starts afresh on each page.
    EXPECT_TRUE(sections({{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Filter"}, {"Filter"}}).validate());
    try {
        sections({{"Osc", "Osc"}}).validate();
    } catch (const NotStandardConformException& e) {
        EXPECT_STREQ(e.what(), "Two adjacent controllers on one page carry the same section name \"Osc\".");
    }

    // Pages read from a file: ten entries keep eight; three are filled up to eight.
    ControllerAssignmentChunk read;
    parseInto(read, packed([](auto& p) {
        p.pack_map(1);
        p.pack(std::string("ni8")).pack_array(2);
        p.pack_array(10);
        for (int i = 0; i < 10; ++i) {
            p.pack_map(1);
            p.pack(std::string("name")).pack(std::string("P") + std::to_string(i));
        }
        p.pack_array(3);
        for (int i = 0; i < 3; ++i) {
            p.pack_map(1);
            p.pack(std::string("name")).pack(std::string("Q"));
        }
    }));
    ASSERT_EQ(read.pages().size(), 2u);
    EXPECT_EQ(read.pages()[0].size(), 8u);
    EXPECT_EQ(read.pages()[1].size(), 8u);
    EXPECT_EQ(read.pages()[1][7].getStringProperty(&ParameterAssignmetChunkProperty::Name), "unassigned");
    std::stringstream again;
    // The headers written must count the eight slots now held, not the ten or three once declared,
    // or the second parse would misread what follows.
    read.write(again);
    ControllerAssignmentChunk reread;
    parseInto(reread, again.str());  // written back as valid MessagePack
    EXPECT_EQ(reread.pages()[1][2].getStringProperty(&ParameterAssignmetChunkProperty::Name), "Q");
}

TEST(NKSChunks, PluginIdentity) {
    PluginInfoChunk plid;
    std::stringstream none;
    // This chunk can be written with nothing set, giving 0x80, an empty map. validate() reports
    // the missing value by returning false, not by throwing.
    plid.write(none);
    EXPECT_EQ(hex(none.str()), "80");
    EXPECT_FALSE(plid.validate());
    plid.setValue(&PluginInfoChunkProperty::VSTMagic, 0x12345678);
    std::stringstream s;
    plid.write(s);
    // 0xa9 starts the nine-byte key and 0xce an unsigned 32-bit number, stored high byte first.
    EXPECT_EQ(hex(s.str()), "81 a9 56 53 54 2e 6d 61 67 69 63 ce 12 34 56 78");
    EXPECT_TRUE(plid.validate());
}

TEST(NKSChunks, PagesFromTheControllerLayout) {
    // The layout holds pointers to these and the slot IDs are read through them, so they must
    // outlive the calls to buildFromPages().
    ParamInfo cutoff, reso, env, lfo, drive;
    cutoff.ParamID = 101;
    reso.ParamID = 102;
    env.ParamID = 103;
    lfo.ParamID = 104;
    drive.ParamID = 105;
    OX_ControllerLayoutPage main("Main");
    OX_ControllerLayoutPageSection osc("Osc");
    osc.getParameters() = {{"Cutoff", &cutoff}, {"Reso", &reso}, {"Env", &env}};
    OX_ControllerLayoutPageSection mod("Mod");
    mod.getParameters() = {{"", nullptr}, {"LFO", &lfo}};
    // The sections are copied here, so their parameters have to be filled in first. Slots are
    // handed out in order: Osc takes 0 to 2, Mod takes 3 and 4, and 5 to 7 are left over.
    main.getSections() = {osc, mod};

    velorin::test::StderrFile log;
    ControllerAssignmentChunk nica = ControllerAssignmentChunk::buildFromPages({main});
    ASSERT_EQ(nica.pages().size(), 1u);
    const auto& slots = nica.pages()[0];
    EXPECT_EQ(slots[0].getStringProperty(&ParameterAssignmetChunkProperty::Name), "Cutoff");
    EXPECT_EQ(slots[0].findValue(&ParameterAssignmetChunkProperty::Id)->getIntValue(), 101);
    EXPECT_EQ(sectionOf(slots[0]), "Osc");
    // Repeating the label on slot 1 would put equal sections side by side, which validate()
    // rejects.
    EXPECT_EQ(sectionOf(slots[1]), "<none>");
    // An entry with a null parameter still uses up its slot. It gets the name "unset" and an
    // autoname value but no ID, unlike a slot that no section reached.
    EXPECT_EQ(slots[3].getStringProperty(&ParameterAssignmetChunkProperty::Name), "unset");
    EXPECT_EQ(slots[3].findValue(&ParameterAssignmetChunkProperty::Id), nullptr);
    EXPECT_NE(slots[3].findValue(&ParameterAssignmetChunkProperty::Autoname), nullptr);
    EXPECT_EQ(sectionOf(slots[4]), "Mod");  // the label sits on the first assigned slot
    EXPECT_EQ(slots[5].getStringProperty(&ParameterAssignmetChunkProperty::Name), "unassigned");
    EXPECT_NE(log.text().find("added Cutoff to section Osc on page Main"), std::string::npos);

    OX_ControllerLayoutPage full("Full");
    OX_ControllerLayoutPageSection a("A"), b("B"), c("C");
    a.getParameters() = {{"1", &cutoff}, {"2", &reso}, {"3", &env}, {"4", &lfo}};
    b.getParameters() = a.getParameters();
    c.getParameters() = {{"9", &drive}};
    full.getSections() = {a, b};
    EXPECT_NO_THROW(ControllerAssignmentChunk::buildFromPages({full}));
    // A and B already fill 4 + 4 = 8 slots. A ninth parameter throws; it does not open a second
    // page.
    full.getSections().push_back(c);
    EXPECT_THROW(ControllerAssignmentChunk::buildFromPages({full}), IndexOutOfBoundsException);
}
