#pragma once
// What the MessagePack chunks of NKS files share: key definitions kept in
// lazily registered member lists, the typed values of a chunk, reading a
// MessagePack map into those values, the check of required keys, writing the
// values back in fixed MessagePack forms, and the exception family of the
// NKS code. The chunk kinds and their key tables are NKS_Chunks.h.
//
// Threads: none of its own; a chunk is used by one thread at a time. Key
// tables register once, at their first lookup.
#include <msgpack/object_fwd.hpp>
#include <msgpack/pack_decl.hpp>

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "ObjectLibrary/SmartEnum.h"

// The exceptions of the NKS code; each carries one message.
class OX_Exception : public std::exception {
public:
    explicit OX_Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};
class ValueTypeException : public OX_Exception {
    using OX_Exception::OX_Exception;
};
class ValueNotSetException : public OX_Exception {
    using OX_Exception::OX_Exception;
};
class IndexOutOfBoundsException : public OX_Exception {
    using OX_Exception::OX_Exception;
};
class NotStandardConformException : public OX_Exception {
    using OX_Exception::OX_Exception;
};
class NullPointerException : public OX_Exception {
    using OX_Exception::OX_Exception;
};
class FormatException : public OX_Exception {
    using OX_Exception::OX_Exception;
};

// printf-style formatting into a string of any length.
std::string NKS_formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a finished line to the log (a percent sign in it is printed as is).
void NKS_log(const std::string& line);

enum MsgPackValueType : int32_t {
    MsgPackInt = 0,
    MsgPackBool = 1,
    MsgPackFloat = 2,
    MsgPackString = 3,
    MsgPackArray = 4,
};

// One key of a chunk kind. Each kind has one concrete class whose
// registerMembers appends all its static definitions, in writing order.
class MsgPackKeyValuePairDefinition : public SmartEnum {
public:
    MsgPackKeyValuePairDefinition(MsgPackValueType type, const char* key, bool required)
        : SmartEnum(key), valueType_(type), required_(required) {}
    MsgPackValueType getValueType() const { return valueType_; }
    bool isRequired() const { return required_; }
    // The definition of that key among this table's members, or null.
    MsgPackKeyValuePairDefinition* findDefinition(const std::string& key);
    // Whether `definition` is one of this table's members.
    bool hasMember(const MsgPackKeyValuePairDefinition* definition);

private:
    MsgPackValueType valueType_;
    bool required_;
};

using MsgPackPacker = msgpack::packer<std::stringstream>;

// The value of one key in one chunk; only the field of the key's type counts.
class MsgPackValue {
public:
    explicit MsgPackValue(MsgPackKeyValuePairDefinition* definition) : definition_(definition) {}
    void setIntValue(int32_t value);
    void setBoolValue(bool value);
    void setFloatValue(float value);
    void setStringValue(const std::string& value);
    std::string getStringValue() const;
    int32_t getIntValue() const { return intValue_; }
    bool getBoolValue() const { return boolValue_; }
    float getFloatValue() const { return floatValue_; }
    MsgPackKeyValuePairDefinition* getDefinition() const { return definition_; }
    // Packs the key and the value.
    void write(MsgPackPacker& packer) const;

private:
    void requireType(MsgPackValueType type, const char* setter) const;

    MsgPackKeyValuePairDefinition* definition_;
    float floatValue_ = 0.0f;
    int32_t intValue_ = 0;
    bool boolValue_ = false;
    std::string stringValue_;
};

class MsgPackChunk {
public:
    explicit MsgPackChunk(MsgPackKeyValuePairDefinition* keyTable) : keyTable_(keyTable) {}
    MsgPackChunk(const MsgPackChunk&) = default;
    MsgPackChunk(MsgPackChunk&&) = default;
    MsgPackChunk& operator=(const MsgPackChunk&) = default;
    MsgPackChunk& operator=(MsgPackChunk&&) = default;
    virtual ~MsgPackChunk() = default;

    // Appends the chunk's map; the number of bytes appended.
    virtual int64_t write(std::stringstream& stream) = 0;
    virtual bool validate() = 0;
    // A chunk for a nested map under `key`; every kind answers null.
    virtual MsgPackChunk* parseCustomValue(const std::string& key) = 0;
    virtual bool parseArray(const std::string& key, const msgpack::object& array) = 0;

    void setValue(MsgPackKeyValuePairDefinition* definition, int32_t value);
    void setValue(MsgPackKeyValuePairDefinition* definition, bool value);
    void setValue(MsgPackKeyValuePairDefinition* definition, float value);
    void setValue(MsgPackKeyValuePairDefinition* definition, const std::string& value);
    void setValue(MsgPackKeyValuePairDefinition* definition, const char* value) {
        setValue(definition, std::string(value ? value : ""));
    }
    std::string getStringProperty(MsgPackKeyValuePairDefinition* definition) const;
    // The value of the key, or null.
    const MsgPackValue* findValue(const MsgPackKeyValuePairDefinition* definition) const;

    // Parses one MessagePack map out of the stream's text from `offset`,
    // `size` bytes, then validates. Container counts are bounded by the bytes
    // (and 65,536), nesting by 32 levels; malformed input throws the
    // library's errors.
    bool parse(std::stringstream& stream, size_t offset, size_t size);
    bool parseMap(const msgpack::object& object);
    // Every required key holds a value, then the kind's own validate.
    bool doValidateState();
    // The values in key-table order, without a map header.
    int64_t writeValues(std::stringstream& stream);

    const std::vector<MsgPackValue>& values() const { return values_; }

protected:
    MsgPackKeyValuePairDefinition* keyTable_;
    std::vector<MsgPackValue> values_;
};
