/*
 * Reads and writes NKS presets in two layers. The RIFF layer cuts bounded bytes into chunks and
 * joins them again without knowing their meaning; the layer above finds the four chunks by id,
 * splits off their version words and hands the contents to the chunk parsers and writers. Loading
 * keeps the version words, so a later save through the same object puts them back. A new form has
 * to go through prepareFile before it can be saved, because saving fills existing chunks and adds
 * none.
 */
#include "nks/NKS_File.h"

#include <boost/filesystem/operations.hpp>

#include <array>
#include <cstring>
#include <fstream>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/files/OX_AtomicFile.h"

namespace {

// The order matters: load and save use the position as the index into versions and their chunk
// tables, and treat index 3 as raw plug-in state.
constexpr const char* kChunkIds[4] = {"NISI", "NICA", "PLID", "PCHK"};
// NISI, NICA and PLID hold a few kilobytes; MessagePack costs far more memory
// than bytes it reads, so larger bodies are refused.
constexpr size_t kMaxMsgPackBody = size_t(1) << 20;

uint32_t read32(const uint8_t* p) {
    // Put together byte by byte, so the host's byte order plays no part: 02 01 00 00 gives 258.
    // The casts come before the shifts because a top byte of 0x80 or more would not fit a signed
    // int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::vector<uint8_t> versionedBody(uint32_t version, const std::string& content) {
    std::vector<uint8_t> body(4 + content.size());
    for (int i = 0; i < 4; ++i) body[static_cast<size_t>(i)] = static_cast<uint8_t>((version >> (8 * i)) & 0xff);
    std::memcpy(body.data() + 4, content.data(), content.size());
    return body;
}

void checkForm(const NKS_Riff* riff) {
    if (!riff) throw NullPointerException("NULL pointer reference to RIFF::File object");
    if (riff->formType() != "NIKS") throw FormatException("Not a NKS file");
}

}  // namespace

NKS_Riff NKS_Riff::fromBytes(const uint8_t* bytes, size_t size) {
    if (size > kMaxFileBytes) throw FormatException("Broken NKS file (larger than 64 MiB)");
    // Twelve bytes are the smallest header: "RIFF", the size word and the form type. Any form type
    // is accepted here; checkForm tests it later.
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0) throw FormatException("Not a NKS file");
    NKS_Riff riff(std::string(reinterpret_cast<const char*>(bytes) + 8, 4));
    // The chunks run to the form's end, or to the end of the bytes when the
    // form claims more than there is.
    const uint64_t end = std::min<uint64_t>(size, uint64_t(8) + read32(bytes + 4));
    // Positions are 64-bit, so a huge declared size cannot wrap them. Fewer than eight bytes left
    // over at the end cannot hold a chunk header and are ignored.
    for (uint64_t pos = 12; pos + 8 <= end;) {
        const uint64_t declared = read32(bytes + pos + 4);
        const uint64_t body = pos + 8;
        if (declared > end - body) throw FormatException("Broken NKS file (chunk size past the end of the file)");
        Chunk chunk;
        chunk.id.assign(reinterpret_cast<const char*>(bytes) + pos, 4);
        chunk.body.assign(bytes + body, bytes + body + declared);
        riff.chunks_.push_back(std::move(chunk));
        // Odd bodies are followed by a pad byte that the size leaves out: a 5-byte body at offset
        // 20 puts the next chunk at 26. A missing pad after the last chunk does no harm, as the
        // loop simply ends.
        pos = body + declared + (declared & 1);
    }
    return riff;
}

NKS_Riff NKS_Riff::read(const std::string& path) {
    boost::system::error_code ec;
    const auto size = boost::filesystem::file_size(path, ec);
    if (ec) throw FormatException("Broken NKS file (" + ec.message() + ")");
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxFileBytes) throw FormatException("Broken NKS file (larger than 64 MiB)");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw FormatException("Broken NKS file (cannot be read)");
    return fromBytes(bytes.data(), bytes.size());
}

NKS_Riff::Chunk* NKS_Riff::findChunk(const std::string& id) {
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

// Adding a chunk may move the vector, so pointers from findChunk and earlier references must not
// be used afterwards.
NKS_Riff::Chunk& NKS_Riff::addChunk(const std::string& id, size_t bodySize) {
    chunks_.push_back(Chunk{id.substr(0, 4), std::vector<uint8_t>(bodySize, 0)});
    return chunks_.back();
}

std::string NKS_Riff::bytes() const {
    std::string content = formType_.substr(0, 4);
    for (const Chunk& c : chunks_) {
        content += c.id;
        // The chunk's size leaves out the pad byte, but the form's size includes it. One chunk
        // with a 5-byte body makes 4 + 8 + 5 + 1 = 18 bytes of content and a 26-byte file.
        put32(content, static_cast<uint32_t>(c.body.size()));
        content.append(reinterpret_cast<const char*>(c.body.data()), c.body.size());
        if (c.body.size() & 1) content += '\0';
    }
    std::string file = "RIFF";
    put32(file, static_cast<uint32_t>(content.size()));
    return file + content;
}

void NKS_Riff::save(const std::string& path) const {
    if (!OX_AtomicFile::replace(path, bytes())) throw FormatException("Could not write NKS file " + path);
}

// Both pointers are kept but not owned, so the form and the data must outlive this object.
NKS_File::NKS_File(NKS_Riff* riff, NKS_Data* data) : riff_(riff), data_(data) {
    if (!data) throw NullPointerException("NULL pointer reference to NKS_Data object");
    checkForm(riff);
}

void NKS_File::prepareFile(NKS_Riff* riff) {
    checkForm(riff);
    for (const char* id : kChunkIds)
        if (!riff->findChunk(id)) riff->addChunk(id, 1);
}

void NKS_File::load() {
    MsgPackChunk* chunks[3] = {&data_->soundInfo, &data_->controllerAssignment, &data_->pluginInfo};
    for (int i = 0; i < 4; ++i) {
        const std::string id = kChunkIds[i];
        NKS_Riff::Chunk* chunk = riff_->findChunk(id);
        if (!chunk) throw FormatException("Broken NKS file (missing " + id + " chunk)");
        const std::vector<uint8_t>& body = chunk->body;
        if (body.size() < 4) throw FormatException("Broken NKS file (short " + id + " chunk)");
        versions[i] = read32(body.data());
        // The plug-in state is passed on as raw bytes, without the MessagePack limit. Leaving the
        // loop here also keeps `i` inside the three-entry chunk table.
        if (i == 3) {
            data_->setPluginState(body.data() + 4, body.size() - 4);
            break;
        }
        if (body.size() - 4 > kMaxMsgPackBody) throw FormatException("Broken NKS file (" + id + " chunk too large)");
        std::stringstream stream(std::string(reinterpret_cast<const char*>(body.data()) + 4, body.size() - 4));
        // An exception here leaves the chunks parsed so far in the data.
        chunks[i]->parse(stream, 0, body.size() - 4);
    }
}

void NKS_File::save(const std::string& path) {
    MsgPackChunk* chunks[3] = {&data_->soundInfo, &data_->controllerAssignment, &data_->pluginInfo};
    std::array<NKS_Riff::Chunk*, 4> targets{};
    std::array<std::vector<uint8_t>, 4> bodies;
    for (int i = 0; i < 4; ++i) {
        targets[i] = riff_->findChunk(kChunkIds[i]);
        if (!targets[i]) throw FormatException(std::string("Broken NKS file (missing ") + kChunkIds[i] + " chunk)");
        if (i == 3) {
            bodies[i] = versionedBody(versions[i], std::string(data_->pluginState.begin(), data_->pluginState.end()));
            break;
        }
        std::stringstream stream;
        chunks[i]->write(stream);  // checks the chunk first; throws before anything changed
        bodies[i] = versionedBody(versions[i], stream.str());
    }
    // Nothing was added to the form since the lookup, so the target pointers still hold. If
    // writing the file then fails, the form in memory keeps the new bodies.
    for (int i = 0; i < 4; ++i) targets[i]->body = std::move(bodies[i]);
    riff_->save(path);
}

bool NKS_readPluginState(const std::string& path, int32_t plugInID, std::vector<uint8_t>* state, std::string* error) {
    try {
        NKS_Riff riff = NKS_Riff::read(path);
        NKS_Data data;
        data.pluginInfo.setValue(&PluginInfoChunkProperty::VSTMagic, plugInID);
        NKS_File file(&riff, &data);
        file.load();
        // `state` is touched only after the whole file has loaded; a null `state` just tests
        // whether the file can be read.
        if (state) *state = std::move(data.pluginState);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

void NKS_installEngineReader() { OX_AudioMan::setNksStateReader(&NKS_readPluginState); }
