/*
 * Reads a MessagePack map into the typed values of a chunk, checks that the required keys are
 * there, and writes the values back. parse cuts a range out of the stream's text and unpacks it
 * under limits; parseMap then looks each key up in the chunk's key table and stores what fits
 * through setValue, after which doValidateState checks the result. Values and table entries are
 * matched by the address of the definition, not by the key text. Wrong types and missing values
 * are reported as exceptions, unknown keys only in the log. writeValues follows the key table, so
 * the order in which values were set does not reach the output.
 */
#include "nks/NKS_MsgPack.h"

#include <msgpack.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "OrvexFrame/std/OX_STD.h"

namespace {

// Containers may declare no more elements than this (and never more than the
// bytes they are read from): msgpack reserves room for the declared count
// before it reads a single element.
constexpr size_t kMaxContainerCount = 65536;
// Deeper nesting makes msgpack throw while unpacking, before parseMap sees an object.
constexpr size_t kMaxDepth = 32;

}  // namespace

std::string NKS_formatString(const char* format, ...) {
    std::string result;
    // A first guess that spares most short lines a second pass: "%s" has length 2 and gets 54
    // bytes.
    size_t size = std::char_traits<char>::length(format) * 2 + 50;
    while (true) {
        result.resize(size);
        va_list args;
        // vsnprintf uses the argument list up, so each pass has to start it again.
        va_start(args, format);
        const int n = std::vsnprintf(result.data(), size, format, args);
        va_end(args);
        // n leaves out the terminating zero, so n equal to size already means a cut text: 54
        // characters do not fit in 54 bytes.
        if (n >= 0 && static_cast<size_t>(n) < size) {
            result.resize(static_cast<size_t>(n));
            return result;
        }
        // A cut result still reports the full length, so the next pass fits exactly: 100
        // characters ask for 101 bytes.
        size = n >= 0 ? static_cast<size_t>(n) + 1 : size * 2;
    }
}

void NKS_log(const std::string& line) { OX_STD::print("%s", line.c_str()); }

MsgPackKeyValuePairDefinition* MsgPackKeyValuePairDefinition::findDefinition(const std::string& key) {
    // The downcast relies on the table holding nothing but definitions of this class; a null
    // result stays null through it.
    return static_cast<MsgPackKeyValuePairDefinition*>(findByName(key.c_str()));
}

// Compares addresses: a definition of another table with the same key text is not a member.
bool MsgPackKeyValuePairDefinition::hasMember(const MsgPackKeyValuePairDefinition* definition) {
    const auto& all = getMembers();
    return std::find(all.begin(), all.end(), definition) != all.end();
}

// Called before the field is touched, so a mismatch throws and leaves the value as it was. The
// setter's name serves only the message.
void MsgPackValue::requireType(MsgPackValueType type, const char* setter) const {
    if (definition_->getValueType() != type) {
        // The last branch stands for string alone, as no caller asks for MsgPackArray.
        const char* kind = type == MsgPackInt ? "int" : type == MsgPackBool ? "bool" : type == MsgPackFloat ? "float"
                                                                                                          : "string";
        throw ValueTypeException(NKS_formatString("Error: %s \"%s\" is not a %s property ", setter,
                                                  definition_->getName().c_str(), kind));
    }
}

void MsgPackValue::setIntValue(int32_t value) {
    requireType(MsgPackInt, "setIntValue");
    intValue_ = value;
}
void MsgPackValue::setBoolValue(bool value) {
    requireType(MsgPackBool, "setBoolValue");
    boolValue_ = value;
}
void MsgPackValue::setFloatValue(float value) {
    requireType(MsgPackFloat, "setFloatValue");
    floatValue_ = value;
}
void MsgPackValue::setStringValue(const std::string& value) {
    requireType(MsgPackString, "setStringValue");
    stringValue_ = value;
}
// Checks the type, unlike the inline getters for numbers and booleans, which return the field's
// default for a key of another type.
std::string MsgPackValue::getStringValue() const {
    requireType(MsgPackString, "getStringValue");
    return stringValue_;
}

// Appends one key and its value with no map header; whoever writes the header must count the pairs
// that follow it.
void MsgPackValue::write(MsgPackPacker& packer) const {
    const MsgPackValueType type = definition_->getValueType();
    if (type == MsgPackArray) return;  // arrays live in the chunk kinds' own members
    const std::string& key = definition_->getName();
    // The announced length and the body must agree in bytes, or a reader takes the following data
    // for part of the key.
    packer.pack_str(static_cast<uint32_t>(key.size())).pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
    switch (type) {
        case MsgPackInt: packer.pack_int32(intValue_); break;
        case MsgPackBool:
            if (boolValue_) packer.pack_true();
            else packer.pack_false();
            break;
        case MsgPackFloat: packer.pack_float(floatValue_); break;
        // Only MsgPackString is left here, since arrays returned above.
        default:
            packer.pack_str(static_cast<uint32_t>(stringValue_.size()))
                .pack_str_body(stringValue_.data(), static_cast<uint32_t>(stringValue_.size()));
            break;
    }
}

namespace {

// Overwrites the value in place when the key is already set, otherwise adds one, so a chunk holds
// at most one value for a definition. `apply` calls the setter that checks the type.
template <class Apply>
void setTyped(std::vector<MsgPackValue>& values, MsgPackKeyValuePairDefinition* keyTable,
              MsgPackKeyValuePairDefinition* definition, Apply apply) {
    // Has to come first: the messages below read the definition's name.
    if (!definition) throw ValueTypeException("def = NULL");
    for (MsgPackValue& v : values)
        if (v.getDefinition() == definition) {
            apply(v);
            return;
        }
    // Needed only for a new key, as a stored one passed this test when it was added. A foreign
    // definition would sit in the chunk and never be written, because writeValues walks the key
    // table.
    if (!keyTable->hasMember(definition))
        throw ValueTypeException(NKS_formatString("def key \"%s\" not known", definition->getName().c_str()));
    MsgPackValue fresh(definition);
    apply(fresh);  // a type mismatch throws before anything is stored
    values.push_back(std::move(fresh));
}

}  // namespace

// The argument's C++ type selects the setter and nothing is converted to the key's type: an
// int32_t for a float key throws ValueTypeException.
void MsgPackChunk::setValue(MsgPackKeyValuePairDefinition* definition, int32_t value) {
    setTyped(values_, keyTable_, definition, [&](MsgPackValue& v) { v.setIntValue(value); });
}
// String literals would land here without the header's const char* overload, since pointer to bool
// is preferred to building a std::string.
void MsgPackChunk::setValue(MsgPackKeyValuePairDefinition* definition, bool value) {
    setTyped(values_, keyTable_, definition, [&](MsgPackValue& v) { v.setBoolValue(value); });
}
void MsgPackChunk::setValue(MsgPackKeyValuePairDefinition* definition, float value) {
    setTyped(values_, keyTable_, definition, [&](MsgPackValue& v) { v.setFloatValue(value); });
}
void MsgPackChunk::setValue(MsgPackKeyValuePairDefinition* definition, const std::string& value) {
    setTyped(values_, keyTable_, definition, [&](MsgPackValue& v) { v.setStringValue(value); });
}

// The pointer goes into values_, so adding another key through setValue can invalidate it.
const MsgPackValue* MsgPackChunk::findValue(const MsgPackKeyValuePairDefinition* definition) const {
    for (const MsgPackValue& v : values_)
        if (v.getDefinition() == definition) return &v;
    return nullptr;
}

// Fails in two ways: an unset key throws ValueNotSetException here, a set key of another type
// throws ValueTypeException in getStringValue.
std::string MsgPackChunk::getStringProperty(MsgPackKeyValuePairDefinition* definition) const {
    const MsgPackValue* v = findValue(definition);
    if (!v)
        throw ValueNotSetException(NKS_formatString("Error: property \"%s\" is not set",
                                                    definition ? definition->getName().c_str() : "(null)"));
    return v->getStringValue();
}

bool MsgPackChunk::parse(std::stringstream& stream, size_t offset, size_t size) {
    // A copy of the whole text; the stream's own read position is neither used nor moved.
    const std::string text = stream.str();
    // Clamping the start first keeps the subtraction below from wrapping. With 60 bytes of text,
    // offset 10 and size 100 give a length of 50; offset 100 gives start 60 and length 0.
    const size_t start = std::min(offset, text.size());
    const size_t length = std::min(size, text.size() - start);
    // An element takes at least one byte, so a 10-byte range cannot honestly declare more than 10.
    const size_t containers = std::min(length, kMaxContainerCount);
    const msgpack::unpack_limit limit(containers, containers, length, length, length, kMaxDepth);
    size_t used = 0;
    // Declared outside the try block because it owns the memory that `object` points into until
    // parseMap is done.
    msgpack::object_handle handle;
    msgpack::object object;  // nil when the range holds no complete object
    try {
        // Bytes behind the first complete object are accepted and ignored; `used` is there because
        // this overload asks for it.
        handle = msgpack::unpack(text.data() + start, length, used, nullptr, nullptr, limit);
        object = handle.get();
    } catch (const msgpack::insufficient_bytes&) {
        // An empty or cut-off range: parseMap below raises the type error.
    }
    parseMap(object);
    return doValidateState();
}

// Sets values over those the chunk already holds and clears nothing first. If it throws midway,
// the values set up to then stay.
bool MsgPackChunk::parseMap(const msgpack::object& object) {
    if (object.type != msgpack::type::MAP) throw msgpack::type_error();
    std::map<std::string, msgpack::object> entries;  // ascending by key; a repeated key keeps its last value
    for (uint32_t i = 0; i < object.via.map.size; ++i) {
        const msgpack::object_kv& kv = object.via.map.ptr[i];
        if (kv.key.type == msgpack::type::STR) entries[std::string(kv.key.via.str.ptr, kv.key.via.str.size)] = kv.val;
        else if (kv.key.type == msgpack::type::BIN)
            entries[std::string(kv.key.via.bin.ptr, kv.key.via.bin.size)] = kv.val;
        else throw msgpack::type_error();
    }
    for (const auto& [key, value] : entries) {
        // An unknown key costs only its own entry; the rest of the map is still read.
        MsgPackKeyValuePairDefinition* definition = keyTable_->findDefinition(key);
        if (!definition) {
            NKS_log(NKS_formatString("Error! MsgPackChunk::parseMap couldn't find definition for key \"%s\"\n",
                                     key.c_str()));
            continue;
        }
        // A scalar that does not fit the key's type is passed over without a log line. If the key
        // is required and still unset, doValidateState reports it as missing.
        const MsgPackValueType type = definition->getValueType();
        switch (value.type) {
            case msgpack::type::BOOLEAN:
                if (type == MsgPackBool) setValue(definition, value.via.boolean);
                break;
            case msgpack::type::POSITIVE_INTEGER:
            case msgpack::type::NEGATIVE_INTEGER: {
                const int32_t v = value.as<int32_t>();  // beyond 32 bits throws, whatever the key's type
                if (type == MsgPackInt) setValue(definition, v);
                break;
            }
            case msgpack::type::FLOAT32:
            case msgpack::type::FLOAT64:
                // msgpack keeps both float widths in f64. A whole number sent as an integer does
                // not arrive here, so it does not set a float key.
                if (type == MsgPackFloat) setValue(definition, static_cast<float>(value.via.f64));
                break;
            case msgpack::type::STR:
                if (type == MsgPackString) setValue(definition, std::string(value.via.str.ptr, value.via.str.size));
                break;
            case msgpack::type::BIN:
                if (type == MsgPackString) setValue(definition, std::string(value.via.bin.ptr, value.via.bin.size));
                break;
            // Handed to the chunk kind whatever the key's type, since setValue cannot store
            // arrays.
            case msgpack::type::ARRAY: parseArray(key, value); break;
            case msgpack::type::MAP: {
                MsgPackChunk* nested = parseCustomValue(key);
                if (!nested) {
                    NKS_log(NKS_formatString("Error! no subchunk defined for key %s", key.c_str()));
                    // Ends the walk at once: keys sorted before this one are already stored, those
                    // after it are not read.
                    return false;
                }
                // Reads the nested map only; the check for required keys belongs to parse and does
                // not run for it.
                nested->parseMap(value);
                break;
            }
            // Nil and extension values end up here.
            default:
                NKS_log(NKS_formatString("can't find property with matching type for name %s\n", key.c_str()));
                break;
        }
    }
    return true;
}

bool MsgPackChunk::doValidateState() {
    for (SmartEnum* member : keyTable_->getMembers()) {
        auto* definition = static_cast<MsgPackKeyValuePairDefinition*>(member);
        // An array key never has a MsgPackValue, because every typed setter refuses it, so
        // findValue would report it missing each time. Checking arrays is left to the kind's
        // validate.
        if (!definition->isRequired() || definition->getValueType() == MsgPackArray) continue;
        if (!findValue(definition))
            throw ValueNotSetException(NKS_formatString("Error! doValidateState missing required property \"%s\"\n\n",
                                                        definition->getName().c_str()));
    }
    // Runs last, so a kind's validate may count on the required scalar keys being set.
    return validate();
}

int64_t MsgPackChunk::writeValues(std::stringstream& stream) {
    // The byte count is the growth of the text, which works for a stream that already holds
    // earlier chunks.
    const auto before = static_cast<int64_t>(stream.str().size());
    MsgPackPacker packer(&stream);
    // Keys without a value are left out, so a map header has to count the values set and not the
    // table's members.
    for (SmartEnum* member : keyTable_->getMembers())
        if (const MsgPackValue* v = findValue(static_cast<MsgPackKeyValuePairDefinition*>(member))) v->write(packer);
    return static_cast<int64_t>(stream.str().size()) - before;
}
