#pragma once
// The MessagePack chunks of an NKS file: the sound information "NISI" (name,
// vendor, bank chain, types, modes), the controller assignment "NICA" (pages
// of eight controller slots under "ni8") and the plug-in information "PLID"
// ("VST.magic"). Each kind's key table lists its keys in writing order; the
// names without the "n" of "Assignment" are the format's own.
#include <string>
#include <vector>

#include "nks/NKS_MsgPack.h"

class OX_ControllerLayoutPage;

class SoundInfoChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    void registerMembers() override;
    static SoundInfoChunkProperty Author, Name, Comment, Vendor, DeviceType, UUID, Uuid, BankChain, Types, Modes;
};

class ParameterAssignmetChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    void registerMembers() override;
    static ParameterAssignmetChunkProperty Id, Name, Section, Autoname, Vflag;
};

class ControllerAssignmetChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    void registerMembers() override;
    static ControllerAssignmetChunkProperty Ni8;
};

class PluginInfoChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    void registerMembers() override;
    static PluginInfoChunkProperty VSTMagic;  // "VST.magic"
};

class SoundInfoChunk : public MsgPackChunk {
public:
    SoundInfoChunk() : MsgPackChunk(&SoundInfoChunkProperty::Modes) {}
    int64_t write(std::stringstream& stream) override;
    bool validate() override;
    MsgPackChunk* parseCustomValue(const std::string&) override { return nullptr; }
    bool parseArray(const std::string& key, const msgpack::object& array) override;

    // Appends while the chain has fewer than three entries.
    void addBankChainEntry(const std::string& entry);
    // Replaces entry `index` (0..2; above throws), or appends past the end.
    void setBankChainEntry(const std::string& entry, int index);
    void addMode(const std::string& mode) { modes_.push_back(mode); }
    void addType(const std::string& type) { types_.push_back({type}); }
    void addType(const std::string& type, const std::string& subType) { types_.push_back({type, subType}); }

    const std::vector<std::string>& bankChain() const { return bankChain_; }
    const std::vector<std::vector<std::string>>& types() const { return types_; }
    const std::vector<std::string>& modes() const { return modes_; }

private:
    std::vector<std::string> bankChain_;
    std::vector<std::vector<std::string>> types_;
    std::vector<std::string> modes_;
};

// One controller slot of a page; a new one is named "unassigned".
class ParameterAssignmetChunk : public MsgPackChunk {
public:
    ParameterAssignmetChunk();
    int64_t write(std::stringstream& stream) override;
    bool validate() override { return true; }
    MsgPackChunk* parseCustomValue(const std::string&) override { return nullptr; }
    bool parseArray(const std::string&, const msgpack::object&) override { return true; }
};

class ControllerAssignmentChunk : public MsgPackChunk {
public:
    static constexpr int kSlotsPerPage = 8;
    using Page = std::vector<ParameterAssignmetChunk>;

    ControllerAssignmentChunk() : MsgPackChunk(&ControllerAssignmetChunkProperty::Ni8) {}
    // A chunk of one page per layout page: the layout's parameters fill the
    // slots in order, each section's name labels its first assigned slot.
    // More than eight parameters on a page throw IndexOutOfBoundsException.
    static ControllerAssignmentChunk buildFromPages(const std::vector<OX_ControllerLayoutPage>& pages);

    int64_t write(std::stringstream& stream) override;
    bool validate() override;
    MsgPackChunk* parseCustomValue(const std::string&) override { return nullptr; }
    // "ni8": pages of at most eight slots; a shorter page is filled up with
    // "unassigned" slots, so every page written back holds eight.
    bool parseArray(const std::string& key, const msgpack::object& array) override;

    // Appends a page of eight "unassigned" slots.
    void addPage();
    // The slot `param` (0..7) of page `page`, for writing its keys.
    ParameterAssignmetChunk& getParam(int page, int param);
    const std::vector<Page>& pages() const { return pages_; }

private:
    std::vector<Page> pages_;
};

class PluginInfoChunk : public MsgPackChunk {
public:
    PluginInfoChunk() : MsgPackChunk(&PluginInfoChunkProperty::VSTMagic) {}
    int64_t write(std::stringstream& stream) override;
    // True when "VST.magic" has a value.
    bool validate() override { return findValue(&PluginInfoChunkProperty::VSTMagic) != nullptr; }
    MsgPackChunk* parseCustomValue(const std::string&) override { return nullptr; }
    bool parseArray(const std::string&, const msgpack::object&) override { return true; }
};
