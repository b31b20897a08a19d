/*
 * Turns the NISI, NICA and PLID contents into MessagePack maps and reads their array values back.
 * Static key definitions give each chunk kind its table. Simple values sit in the base chunk's
 * values_ and go out through writeValues, while arrays live in members of their own and are packed
 * by hand behind them. On reading, parseArray gets an array's key together with its unpacked
 * object and appends the entries to those members. A controller chunk nests one more level: its
 * pages hold slots that are chunks themselves, each writing and parsing its own map.
 */
#include "nks/NKS_Chunks.h"

#include <msgpack.hpp>

#include "OrvexFrame/params/OX_CustomParams.h"

// The key tables, in writing order.
SoundInfoChunkProperty SoundInfoChunkProperty::Author(MsgPackString, "author", false);
SoundInfoChunkProperty SoundInfoChunkProperty::Name(MsgPackString, "name", true);
SoundInfoChunkProperty SoundInfoChunkProperty::Comment(MsgPackString, "comment", false);
SoundInfoChunkProperty SoundInfoChunkProperty::Vendor(MsgPackString, "vendor", true);
SoundInfoChunkProperty SoundInfoChunkProperty::DeviceType(MsgPackString, "deviceType", true);
// "UUID" and "uuid" differ only in case but are two separate keys, each with its own definition.
SoundInfoChunkProperty SoundInfoChunkProperty::UUID(MsgPackString, "UUID", false);
SoundInfoChunkProperty SoundInfoChunkProperty::Uuid(MsgPackString, "uuid", false);
// The array keys "bankchain", "types" and "modes" are spelled out again as literals in
// SoundInfoChunk::write and parseArray, so a changed spelling has to be changed in all three
// places.
SoundInfoChunkProperty SoundInfoChunkProperty::BankChain(MsgPackArray, "bankchain", true);
SoundInfoChunkProperty SoundInfoChunkProperty::Types(MsgPackArray, "types", false);
SoundInfoChunkProperty SoundInfoChunkProperty::Modes(MsgPackArray, "modes", false);

// A new key has to be listed here as well as defined above, since only the addresses in this list
// reach addMember.
void SoundInfoChunkProperty::registerMembers() {
    for (SoundInfoChunkProperty* p : {&Author, &Name, &Comment, &Vendor, &DeviceType, &UUID, &Uuid, &BankChain,
                                      &Types, &Modes})
        addMember(p);
}

ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::Id(MsgPackInt, "id", false);
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::Name(MsgPackString, "name", true);
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::Section(MsgPackString, "section", false);
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::Autoname(MsgPackBool, "autoname", false);
ParameterAssignmetChunkProperty ParameterAssignmetChunkProperty::Vflag(MsgPackBool, "vflag", false);

void ParameterAssignmetChunkProperty::registerMembers() {
    for (ParameterAssignmetChunkProperty* p : {&Id, &Name, &Section, &Autoname, &Vflag}) addMember(p);
}

ControllerAssignmetChunkProperty ControllerAssignmetChunkProperty::Ni8(MsgPackArray, "ni8", true);

void ControllerAssignmetChunkProperty::registerMembers() { addMember(&Ni8); }

PluginInfoChunkProperty PluginInfoChunkProperty::VSTMagic(MsgPackInt, "VST.magic", false);

void PluginInfoChunkProperty::registerMembers() { addMember(&VSTMagic); }

namespace {

// A MessagePack string is a length header followed by the raw bytes, so both calls belong
// together. The length is counted in bytes, not characters, and zero bytes inside the text
// survive.
void packString(MsgPackPacker& packer, const std::string& text) {
    packer.pack_str(static_cast<uint32_t>(text.size())).pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
}

void writeStringArray(MsgPackPacker& packer, const std::vector<std::string>& strings) {
    packer.pack_array(static_cast<uint32_t>(strings.size()));
    for (const std::string& s : strings) packString(packer, s);
}

// Takes binary values as well as strings, and copies the bytes so the result outlives the unpacked
// object. Any other type throws, which ends the parse of the array that holds it.
std::string asString(const msgpack::object& o) {
    if (o.type == msgpack::type::STR) return std::string(o.via.str.ptr, o.via.str.size);
    if (o.type == msgpack::type::BIN) return std::string(o.via.bin.ptr, o.via.bin.size);
    throw msgpack::type_error();
}

// The returned reference points into the given object and is valid only as long as that object is.
const msgpack::object_array& asArray(const msgpack::object& o) {
    if (o.type != msgpack::type::ARRAY) throw msgpack::type_error();
    return o.via.array;
}

// Gives the number of bytes written since `before` was taken. str() copies the whole buffer, so
// the cost grows with everything already in the stream, not just with the new part.
int64_t appended(std::stringstream& stream, size_t before) {
    return static_cast<int64_t>(stream.str().size()) - static_cast<int64_t>(before);
}

}  // namespace

// --- NISI ---------------------------------------------------------------------------

int64_t SoundInfoChunk::write(std::stringstream& stream) {
    // The check comes before the first byte is packed, so a chunk that throws here leaves the
    // stream as it was.
    doValidateState();
    const size_t before = stream.str().size();
    MsgPackPacker packer(&stream);
    // A MessagePack map states its number of pairs up front, so the arrays have to be counted
    // before anything is written. With three simple values, a bank chain, one type and no modes
    // the count is 3 + 1 + 1 + 0 = 5. An array added below needs its own term here, or readers
    // lose their place in the data.
    const uint32_t count = static_cast<uint32_t>(values_.size()) + (!bankChain_.empty() && !bankChain_[0].empty()) +
                           !types_.empty() + !modes_.empty();
    packer.pack_map(count);
    writeValues(stream);
    if (!bankChain_.empty()) {
        packString(packer, "bankchain");
        writeStringArray(packer, bankChain_);
    }
    if (!types_.empty()) {
        packString(packer, "types");
        packer.pack_array(static_cast<uint32_t>(types_.size()));
        for (const auto& entry : types_) writeStringArray(packer, entry);
    }
    if (!modes_.empty()) {
        packString(packer, "modes");
        writeStringArray(packer, modes_);
    }
    return appended(stream, before);
}

bool SoundInfoChunk::validate() {
    // An empty first entry counts as a missing chain; empty entries after the first are not looked
    // at.
    if (bankChain_.empty() || bankChain_[0].empty())
        throw ValueNotSetException("bankChain has to have at least one entry\n");
    return true;
}

bool SoundInfoChunk::parseArray(const std::string& key, const msgpack::object& array) {
    const msgpack::object_array& a = asArray(array);
    if (key == "bankchain" || key == "modes") {
        // Both keys are flat string lists and share one loop. Entries are appended to what the
        // vector already holds, and the three-entry limit of addBankChainEntry is not applied to a
        // chain that is read.
        std::vector<std::string>& target = key == "bankchain" ? bankChain_ : modes_;
        for (uint32_t i = 0; i < a.size; ++i) target.push_back(asString(a.ptr[i]));
        return true;
    }
    if (key == "types") {
        for (uint32_t i = 0; i < a.size; ++i) {
            const msgpack::object_array& element = asArray(a.ptr[i]);
            std::vector<std::string> entry;
            // An entry keeps its first two strings, the type and the subtype; ["A", "B", "C"]
            // becomes {"A", "B"}. An empty inner array still adds an empty entry.
            for (uint32_t j = 0; j < element.size && j < 2; ++j) entry.push_back(asString(element.ptr[j]));
            types_.push_back(std::move(entry));
        }
        return true;
    }
    NKS_log(NKS_formatString("Error: unexpected array, key %s", key.c_str()));
    return false;
}

void SoundInfoChunk::addBankChainEntry(const std::string& entry) {
    // A fourth entry is dropped without an error.
    if (bankChain_.size() < 3) bankChain_.push_back(entry);
}

void SoundInfoChunk::setBankChainEntry(const std::string& entry, int index) {
    if (index > 2) throw IndexOutOfBoundsException("max index is 2");
    // An index past the end appends instead of leaving a gap: index 2 on a chain of one entry puts
    // the text at index 1.
    if (index >= 0 && static_cast<size_t>(index) < bankChain_.size()) bankChain_[static_cast<size_t>(index)] = entry;
    else bankChain_.push_back(entry);
}

// --- NICA ---------------------------------------------------------------------------

ParameterAssignmetChunk::ParameterAssignmetChunk() : MsgPackChunk(&ParameterAssignmetChunkProperty::Id) {
    // Gives every new slot a name from the start, so slots that addPage or a short page create can
    // be written without further setup.
    setValue(&ParameterAssignmetChunkProperty::Name, "unassigned");
}

int64_t ParameterAssignmetChunk::write(std::stringstream& stream) {
    const size_t before = stream.str().size();
    MsgPackPacker packer(&stream);
    packer.pack_map(static_cast<uint32_t>(values_.size()));
    writeValues(stream);
    return appended(stream, before);
}

int64_t ControllerAssignmentChunk::write(std::stringstream& stream) {
    doValidateState();
    const size_t before = stream.str().size();
    MsgPackPacker packer(&stream);
    packer.pack_map(1);
    packString(packer, "ni8");
    packer.pack_array(static_cast<uint32_t>(pages_.size()));
    for (Page& page : pages_) {
        packer.pack_array(kSlotsPerPage);  // every page holds eight slots (short ones are filled up on read)
        // Each slot writes its own map to the same stream, straight after the array header that
        // announced it.
        for (ParameterAssignmetChunk& slot : page) slot.write(stream);
    }
    return appended(stream, before);
}

// Throws when there are no pages or when a section name repeats, and returns false when a slot's
// own check does.
bool ControllerAssignmentChunk::validate() {
    if (pages_.empty()) throw ValueNotSetException("no pages!");
    bool ok = true;
    for (Page& page : pages_) {
        std::string previous;
        for (ParameterAssignmetChunk& slot : page) {
            // The slot's check stands on the left of && so that it still runs after an earlier
            // slot has failed.
            ok = slot.doValidateState() && ok;
            const MsgPackValue* section = slot.findValue(&ParameterAssignmetChunkProperty::Section);
            // Slots without a section are skipped and leave `previous` alone, so "adjacent" means
            // the next labelled slot: "Osc", none, "Osc" throws, while "Osc", "Filter", "Osc"
            // passes. The comparison starts afresh on each page.
            if (!section) continue;
            const std::string text = section->getStringValue();
            if (!previous.empty() && previous == text) {
                std::string message = NKS_formatString(
                    "Two adjacent controllers on one page carry the same section name \"%s\".", text.c_str());
                if (message.size() > 255) message.resize(255);
                throw NotStandardConformException(message);
            }
            previous = text;
        }
    }
    return ok;
}

bool ControllerAssignmentChunk::parseArray(const std::string& key, const msgpack::object& array) {
    // Arrays under other keys are accepted and dropped, whereas SoundInfoChunk logs them and
    // returns false.
    if (key != "ni8") return true;
    const msgpack::object_array& a = asArray(array);
    for (uint32_t p = 0; p < a.size; ++p) {
        const msgpack::object_array& entries = asArray(a.ptr[p]);
        Page page;
        // Entries past the eighth are not parsed. Pages are appended one by one, so a malformed
        // later page throws with the earlier ones already in pages_.
        for (uint32_t s = 0; s < entries.size && s < kSlotsPerPage; ++s) {
            ParameterAssignmetChunk slot;
            slot.parseMap(entries.ptr[s]);
            page.push_back(std::move(slot));
        }
        page.resize(kSlotsPerPage);  // a short page is filled up with "unassigned" slots
        pages_.push_back(std::move(page));
    }
    return true;
}

void ControllerAssignmentChunk::addPage() { pages_.emplace_back(kSlotsPerPage); }

// The reference points into the page's vector; a later addPage may move the pages, so fetch the
// slot again rather than keep it across one.
ParameterAssignmetChunk& ControllerAssignmentChunk::getParam(int page, int param) {
    const int count = static_cast<int>(pages_.size());
    if (count > 0 && (page < 0 || page >= count))
        throw IndexOutOfBoundsException(
            NKS_formatString("Error: index %d out of bounds, only %d pages exist", page, count));
    if (param >= kSlotsPerPage) {
        NKS_log(NKS_formatString("Too many param on page %d, param %d", page, param));
        throw IndexOutOfBoundsException(
            NKS_formatString("Error: index %d out of bounds, only %d params exist", param, kSlotsPerPage));
    }
    // With no pages, or with a negative param, the checks above let the call through and at()
    // throws std::out_of_range instead.
    return pages_.at(static_cast<size_t>(page)).at(static_cast<size_t>(param));
}

ControllerAssignmentChunk ControllerAssignmentChunk::buildFromPages(const std::vector<OX_ControllerLayoutPage>& pages) {
    ControllerAssignmentChunk chunk;
    int p = 0;
    for (const OX_ControllerLayoutPage& page : pages) {
        chunk.addPage();
        int s = 0;
        for (const OX_ControllerLayoutPageSection& section : page.getSections()) {
            // Stays true past slots without a parameter, so the label waits for the first assigned
            // one. For a section of an empty slot, A and B, only A carries the section name; B has
            // none, which keeps validate from seeing a repeat.
            bool labelPending = true;
            for (const OX_ControllerLayoutParameter& parameter : section.getParameters()) {
                // `s` runs on across the sections of a page, so sections of 3 and 5 parameters
                // fill slots 0 to 2 and 3 to 7. A ninth parameter asks for slot 8, and getParam
                // throws.
                ParameterAssignmetChunk& slot = chunk.getParam(p, s);
                if (const ParamInfo* info = parameter.getParamInfo()) {
                    slot.setValue(&ParameterAssignmetChunkProperty::Id, info->ParamID);
                    slot.setValue(&ParameterAssignmetChunkProperty::Name, parameter.getName());
                    if (labelPending) {
                        slot.setValue(&ParameterAssignmetChunkProperty::Section, section.getName());
                        labelPending = false;
                    }
                    slot.setValue(&ParameterAssignmetChunkProperty::Autoname, false);
                    slot.setValue(&ParameterAssignmetChunkProperty::Vflag, false);
                    NKS_log(NKS_formatString("added %s to section %s on page %s", parameter.getName().c_str(),
                                             section.getName().c_str(), page.getName().c_str()));
                } else {
                    // "unset" marks a place the layout holds but leaves empty; slots past the
                    // layout's last parameter keep the constructor's "unassigned".
                    slot.setValue(&ParameterAssignmetChunkProperty::Name, "unset");
                    slot.setValue(&ParameterAssignmetChunkProperty::Autoname, false);
                    slot.setValue(&ParameterAssignmetChunkProperty::Vflag, false);
                    NKS_log(NKS_formatString("added empty controller slot section %s on page %s",
                                             section.getName().c_str(), page.getName().c_str()));
                }
                ++s;
            }
        }
        ++p;
    }
    return chunk;
}

// --- PLID ---------------------------------------------------------------------------

int64_t PluginInfoChunk::write(std::stringstream& stream) {
    const size_t before = stream.str().size();
    MsgPackPacker packer(&stream);
    packer.pack_map(static_cast<uint32_t>(values_.size()));
    writeValues(stream);
    return appended(stream, before);
}
