// The MessagePack chunk model: the written forms, reading maps into typed
// values, and the key checks.
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "NksTestKit.h"
#include "OrvexFrame/std/LogCapture.h"
#include "nks/NKS_Chunks.h"

namespace {

using nkstest::hex;
using nkstest::packed;

// The bytes of "VST.magic" = v as a "PLID" chunk writes them (without the map header).
std::string magicBytes(int32_t v) {
    PluginInfoChunk plid;
    plid.setValue(&PluginInfoChunkProperty::VSTMagic, v);
    std::stringstream s;
    plid.writeValues(s);
    return hex(s.str().substr(10));  // after a9 and the nine key bytes
}

std::string packStr(const std::string& text) {
    return packed([&](auto& p) { p.pack_str(static_cast<uint32_t>(text.size())).pack_str_body(text.data(), text.size()); });
}

}  // namespace

TEST(NKSMsgPack, WrittenForms) {
    EXPECT_EQ(magicBytes(-33), "d0 df");
    EXPECT_EQ(magicBytes(128), "cc 80");
    EXPECT_EQ(magicBytes(65536), "ce 00 01 00 00");
    EXPECT_EQ(magicBytes(-1), "ff");
    EXPECT_EQ(magicBytes(127), "7f");
    EXPECT_EQ(magicBytes(-32769), "d2 ff ff 7f ff");

    const auto floatBytes = [](float f) { return hex(packed([&](auto& p) { p.pack_float(f); })); };
    EXPECT_EQ(floatBytes(3.0f), "03");
    EXPECT_EQ(floatBytes(0.5f), "ca 3f 00 00 00");
    EXPECT_EQ(floatBytes(-3.0f), "fd");

    EXPECT_EQ(hex(packStr(std::string(31, 'x'))).substr(0, 2), "bf");
    EXPECT_EQ(hex(packStr(std::string(32, 'x'))).substr(0, 5), "d9 20");

    // Values are written in key-table order whatever the order of setting.
    ParameterAssignmetChunk slot;
    slot.setValue(&ParameterAssignmetChunkProperty::Vflag, true);
    slot.setValue(&ParameterAssignmetChunkProperty::Id, 7);
    slot.setValue(&ParameterAssignmetChunkProperty::Id, 9);  // replaces, one value
    std::stringstream s;
    slot.write(s);
    EXPECT_EQ(hex(s.str()),
              "83 a2 69 64 09 a4 6e 61 6d 65 aa 75 6e 61 73 73 69 67 6e 65 64 a5 76 66 6c 61 67 c3");
}

TEST(NKSMsgPack, SettersCheckTypesAndTables) {
    ParameterAssignmetChunk slot;
    EXPECT_THROW(slot.setValue(&ParameterAssignmetChunkProperty::Id, std::string("x")), ValueTypeException);
    EXPECT_EQ(slot.findValue(&ParameterAssignmetChunkProperty::Id), nullptr);
    EXPECT_THROW(slot.setValue(nullptr, 1), ValueTypeException);
    try {
        slot.setValue(&SoundInfoChunkProperty::Vendor, "z-ka");
        FAIL();
    } catch (const ValueTypeException& e) {
        EXPECT_STREQ(e.what(), "def key \"vendor\" not known");
    }
    try {
        slot.setValue(&ParameterAssignmetChunkProperty::Name, 3);
        FAIL();
    } catch (const ValueTypeException& e) {
        EXPECT_STREQ(e.what(), "Error: setIntValue \"name\" is not a int property ");
    }
    EXPECT_EQ(slot.getStringProperty(&ParameterAssignmetChunkProperty::Name), "unassigned");
    EXPECT_THROW(slot.getStringProperty(&ParameterAssignmetChunkProperty::Section), ValueNotSetException);
    EXPECT_EQ(ParameterAssignmetChunkProperty::Id.findByName("Name"), nullptr);
    EXPECT_EQ(ParameterAssignmetChunkProperty::Id.findByName("name"), &ParameterAssignmetChunkProperty::Name);

    const std::string longText(500, 'q');
    EXPECT_EQ(NKS_formatString("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(NKSMsgPack, ParsingMapsIntoValues) {
    const auto parseSlot = [](const std::string& bytes, ParameterAssignmetChunk& slot) {
        std::stringstream s(bytes);
        return slot.parse(s, 0, bytes.size());
    };
    {
        velorin::test::StderrFile log;
        ParameterAssignmetChunk slot;
        // {"zz": 1, "name": "A", "name": "B", "id": "text"}
        const std::string map = packed([](auto& p) {
            p.pack_map(4);
            p.pack(std::string("zz")).pack(1);
            p.pack(std::string("name")).pack(std::string("A"));
            p.pack(std::string("name")).pack(std::string("B"));
            p.pack(std::string("id")).pack(std::string("text"));
        });
        EXPECT_TRUE(parseSlot(map, slot));
        EXPECT_EQ(slot.getStringProperty(&ParameterAssignmetChunkProperty::Name), "B");  // the last one
        EXPECT_EQ(slot.findValue(&ParameterAssignmetChunkProperty::Id), nullptr);       // wrong type: ignored
        EXPECT_NE(log.text().find("Error! MsgPackChunk::parseMap couldn't find definition for key \"zz\""),
                  std::string::npos);
    }
    {
        // 2^31 under a defined key fails whatever its type; under an unknown key it is only logged.
        ParameterAssignmetChunk slot;
        const std::string defined = packed([](auto& p) {
            p.pack_map(1);
            p.pack(std::string("section")).pack(uint64_t(2147483648u));
        });
        EXPECT_THROW(parseSlot(defined, slot), msgpack::type_error);
        velorin::test::StderrFile log;
        ParameterAssignmetChunk other;
        const std::string unknown = packed([](auto& p) {
            p.pack_map(1);
            p.pack(std::string("other")).pack(uint64_t(2147483648u));
        });
        EXPECT_TRUE(parseSlot(unknown, other));
    }
    {
        // A nested map stops the parse: keys sorting after it stay unset.
        velorin::test::StderrFile log;
        ParameterAssignmetChunk slot;
        const std::string nested = packed([](auto& p) {
            p.pack_map(3);
            p.pack(std::string("id")).pack(5);
            p.pack(std::string("name")).pack_map(0);
            p.pack(std::string("section")).pack(std::string("S"));
        });
        std::stringstream s(nested);
        slot.parse(s, 0, nested.size());
        EXPECT_NE(slot.findValue(&ParameterAssignmetChunkProperty::Id), nullptr);
        EXPECT_EQ(slot.findValue(&ParameterAssignmetChunkProperty::Section), nullptr);
        EXPECT_NE(log.text().find("Error! no subchunk defined for key name"), std::string::npos);
    }
    {
        // Empty and cut-off ranges, and non-maps, are the library's type errors.
        ParameterAssignmetChunk slot;
        EXPECT_THROW(parseSlot("", slot), msgpack::type_error);
        EXPECT_THROW(parseSlot(std::string("\x82\xa2id", 4), slot), msgpack::type_error);
        EXPECT_THROW(parseSlot(std::string("\x93\x01\x02\x03", 4), slot), msgpack::type_error);
    }
    {
        // A required key missing fails validation.
        SoundInfoChunk info;
        info.addBankChainEntry("Velorin");
        const std::string map = packed([](auto& p) {
            p.pack_map(1);
            p.pack(std::string("name")).pack(std::string("Pad"));
        });
        std::stringstream s(map);
        try {
            info.parse(s, 0, map.size());
            FAIL();
        } catch (const ValueNotSetException& e) {
            EXPECT_STREQ(e.what(), "Error! doValidateState missing required property \"vendor\"\n\n");
        }
    }
}

// Declared counts far beyond the bytes are refused before anything is
// reserved for them.
TEST(NKSMsgPack, HugeDeclaredCountsFailCleanly) {
    const std::string headers[] = {
        std::string("\xdf\xff\xff\xff\xff", 5),                  // map of 2^32 - 1 entries
        std::string("\x81\xa3ni8\xdd\xff\xff\xff\xff", 9),       // array of 2^32 - 1 pages
        std::string("\x81\xa3ni8\x91\xdc\xff\xff", 9),           // a page declaring 65,535 slots
        std::string("\x81\xa4name\xdb\xff\xff\xff\xf0", 10),     // a 4 GB string
    };
    for (const std::string& bytes : headers) {
        ControllerAssignmentChunk chunk;
        std::stringstream s(bytes);
        EXPECT_ANY_THROW(chunk.parse(s, 0, bytes.size()));
    }
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "\x81\xa1k";
    deep += "\x01";
    ParameterAssignmetChunk slot;
    std::stringstream s(deep);
    EXPECT_ANY_THROW(slot.parse(s, 0, deep.size()));
}
