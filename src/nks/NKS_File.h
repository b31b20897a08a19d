#pragma once
// NKS preset files (".nksf", ".nksfx"): a RIFF form "NIKS" with the chunks
// "NISI" (sound information), "NICA" (controller assignment), "PLID"
// (plug-in identification) and "PCHK" (the plug-in's own state), each body a
// 32-bit little-endian version word and then its content. NKS_Data is the
// content in memory; NKS_File moves it into and out of a RIFF file.
//
// The RIFF layer is our own and bounded: a file over 64 MiB is refused
// unread, every chunk is checked against the bytes that are really there,
// a body without a whole version word is refused, and the MessagePack bodies
// are read only up to 1 MiB. A save writes the whole file beside the target
// and renames it into place.
//
// Threads: the caller's; nothing is shared.
#include <cstdint>
#include <string>
#include <vector>

#include "nks/NKS_Chunks.h"

// A RIFF form file in memory.
class NKS_Riff {
public:
    struct Chunk {
        std::string id;  // four characters
        std::vector<uint8_t> body;
    };
    static constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;

    explicit NKS_Riff(std::string formType) : formType_(std::move(formType)) {}
    // Reads a RIFF file; throws FormatException when it is too large, not a
    // RIFF file, or a chunk runs past its end.
    static NKS_Riff read(const std::string& path);
    static NKS_Riff fromBytes(const uint8_t* bytes, size_t size);

    const std::string& formType() const { return formType_; }
    // The last chunk of that id, or null.
    Chunk* findChunk(const std::string& id);
    Chunk& addChunk(const std::string& id, size_t bodySize);
    const std::vector<Chunk>& chunks() const { return chunks_; }
    // The whole file: header, then the chunks in order, odd bodies padded.
    std::string bytes() const;
    // Writes the file (beside `path`, then renamed over it); throws
    // FormatException when it cannot.
    void save(const std::string& path) const;

private:
    std::string formType_;
    std::vector<Chunk> chunks_;
};

class NKS_Data {
public:
    virtual void setSoundInfoString(MsgPackKeyValuePairDefinition* definition, const std::string& text) {
        soundInfo.setValue(definition, text);
    }
    virtual void addBankChainEntry(const std::string& entry) { soundInfo.addBankChainEntry(entry); }
    virtual void setBankChainEntry(const std::string& entry, int index) { soundInfo.setBankChainEntry(entry, index); }
    virtual void addMode(const std::string& mode) { soundInfo.addMode(mode); }
    virtual void addType(const std::string& type) { soundInfo.addType(type); }
    virtual void addType(const std::string& type, const std::string& subType) { soundInfo.addType(type, subType); }
    virtual void setPluginState(const uint8_t* bytes, size_t size) {
        pluginState.assign(bytes, bytes + (bytes ? size : 0));
    }
    // A buffer of `size` bytes for the caller to fill.
    virtual uint8_t* allocatePluginState(size_t size) {
        pluginState.assign(size, 0);
        return pluginState.data();
    }
    virtual ~NKS_Data() = default;

    SoundInfoChunk soundInfo;
    ControllerAssignmentChunk controllerAssignment;
    PluginInfoChunk pluginInfo;
    std::vector<uint8_t> pluginState;
};

class NKS_File {
public:
    // Throws NullPointerException for a null pointer, FormatException "Not a
    // NKS file" for a form other than "NIKS".
    NKS_File(NKS_Riff* riff, NKS_Data* data);
    virtual ~NKS_File() = default;

    // Adds the four chunks a new file lacks, in writing order.
    static void prepareFile(NKS_Riff* riff);
    // Fills the data from the file; broken files throw (FormatException and
    // the chunk checks' exceptions, or the MessagePack library's errors).
    void load();
    // Writes the data into the chunks (all four checked and built before any
    // changes) and saves the file to `path`.
    void save(const std::string& path);

    // The version words of "NISI", "NICA", "PLID", "PCHK": 1 for a new file.
    uint32_t versions[4] = {1, 1, 1, 1};

private:
    NKS_Riff* riff_;
    NKS_Data* data_;
};

// Reads the plug-in state of an NKS file for the engine's preset loading.
// False with a reason (never an exception) when the file cannot be used.
bool NKS_readPluginState(const std::string& path, int32_t plugInID, std::vector<uint8_t>* state, std::string* error);

// Lets the engine's loadPreset read ".nksf" and ".nksfx" files.
void NKS_installEngineReader();
