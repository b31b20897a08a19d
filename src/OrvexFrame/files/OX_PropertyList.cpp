/*
 * Reads an XML property list into a tree of values that own their data. parse rejects unsuitable
 * input, lets libxml2 build a document and hands the first element below <plist> to readValue,
 * which calls itself for the contents of dictionaries and arrays and converts the other elements
 * directly. The helpers report through one shared error string. nextElement returns null both at
 * the end of the siblings and on bad content, so its callers need that string empty beforehand and
 * look at it afterwards to tell the two apart.
 */
#include "OrvexFrame/files/OX_PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "OrvexFrame/files/OX_LibXml.h"

namespace {

using OX_LibXml::ContextFree;
using OX_LibXml::DocFree;
using OX_LibXml::QuietGenericErrors;

using Value = OX_PropertyList::Value;
using Kind = OX_PropertyList::Kind;

// libxml2 names other nodes as well, a text node being called "text", so the node type is tested
// before the name.
bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The element's text: its text and CDATA children. An entity reference could
// expand without bound, so it makes the element unreadable.
bool elementText(const xmlNode* element, std::string* out, std::string* error) {
    out->clear();
    // Comments match no branch and are passed over, so "ab", a comment and "cd" join to "abcd".
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content) out->append(reinterpret_cast<const char*>(child->content));
        } else if (child->type == XML_ENTITY_REF_NODE || child->type == XML_ENTITY_NODE) {
            *error = "entity references are not supported";
            return false;
        } else if (child->type == XML_ELEMENT_NODE) {
            *error = std::string("unexpected element <") + reinterpret_cast<const char*>(child->name) + "> in <" +
                     reinterpret_cast<const char*>(element->name) + ">";
            return false;
        }
    }
    return true;
}

// A fixed ASCII set, independent of the locale and well defined for negative char values, which
// isspace is not.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    // For a text of blanks alone, start has reached end, and the result is empty.
    return text.substr(start, end - start);
}

// Base64 with white space anywhere and "=" padding at the end.
bool decodeBase64(const std::string& text, std::vector<uint8_t>* out) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!isBlank(c)) clean.push_back(c);
    // Base64 comes in groups of four characters. Empty text passes and decodes to no bytes.
    if (clean.size() % 4 != 0) return false;
    size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    // At most two "=" count as padding, so in "A===" the one at index 1 is found here and the text
    // is refused.
    for (size_t i = 0; i + padding < clean.size(); ++i)
        if (clean[i] == '=') return false;
    // The padding decodes as zero bits that are dropped below.
    for (size_t i = clean.size() - padding; i < clean.size(); ++i) clean[i] = 'A';
    using Decoder =
        boost::archive::iterators::transform_width<boost::archive::iterators::binary_from_base64<std::string::const_iterator>,
                                                   8, 6>;
    // The Boost iterator throws on a character outside the base64 alphabet; that becomes an
    // ordinary failure here.
    try {
        out->assign(Decoder(clean.cbegin()), Decoder(clean.cend()));
    } catch (const std::exception&) {
        return false;
    }
    // "TWE=" has one padding character and is decoded as "TWEA" into "M", "a" and a zero byte; 4 /
    // 4 * 3 - 1 = 2 keeps the first two.
    const size_t bytes = clean.size() / 4 * 3 - padding;
    if (out->size() < bytes) return false;
    out->resize(bytes);
    return true;
}

// The next element among `node` and its following siblings; white space and
// comments between elements are skipped, other text is an error.
const xmlNode* nextElement(const xmlNode* node, std::string* error) {
    // The search includes the node passed in, so callers continue from the `next` of the element
    // they have just used. Reaching the end leaves the error string untouched.
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) return node;
        if (node->type == XML_TEXT_NODE && node->content) {
            for (const xmlChar* c = node->content; *c; ++c)
                if (!isBlank(static_cast<char>(*c))) {
                    *error = "text outside of a value";
                    return nullptr;
                }
        } else if (node->type == XML_ENTITY_REF_NODE || node->type == XML_CDATA_SECTION_NODE) {
            *error = "text outside of a value";
            return nullptr;
        }
    }
    return nullptr;
}

// Fills `value` from one element and its descendants. On failure the value may be half filled, and
// the callers drop it.
bool readValue(const xmlNode* element, int32_t depth, Value* value, std::string* error) {
    // The top value has depth 0, so a value at depth kMaxDepth is still read and one below it is
    // refused. This bounds the recursion on the stack.
    if (depth > OX_PropertyList::kMaxDepth) {
        *error = "nested too deeply";
        return false;
    }
    const char* tag = reinterpret_cast<const char*>(element->name);
    std::string text;
    if (named(element, "dict")) {
        value->kind = Kind::Dictionary;
        const xmlNode* node = element->children;
        for (;;) {
            // A null from nextElement means the end of the dictionary only if the string is still
            // empty, so it must be cleared on every round.
            error->clear();
            const xmlNode* key = nextElement(node, error);
            if (!key) return error->empty();
            if (!named(key, "key")) {
                *error = std::string("<dict> holds <") + reinterpret_cast<const char*>(key->name) + "> without a <key>";
                return false;
            }
            std::string keyText;
            if (!elementText(key, &keyText, error)) return false;
            // The value is the next element after its key; if that is another <key>, it is read as
            // a value and fails as an unknown element.
            const xmlNode* item = nextElement(key->next, error);
            if (!item) {
                if (error->empty()) *error = "<key>" + keyText + "</key> has no value";
                return false;
            }
            Value child;
            if (!readValue(item, depth + 1, &child, error)) return false;
            // Key and value are added together, and only after the value was read, so keys[i]
            // belongs to items[i]. Duplicate keys are all kept, and find returns the first.
            value->keys.push_back(std::move(keyText));
            value->items.push_back(std::move(child));
            node = item->next;
        }
    }
    if (named(element, "array")) {
        value->kind = Kind::Array;
        const xmlNode* node = element->children;
        for (;;) {
            // The same protocol as for dictionaries, but without keys: the `keys` list stays
            // empty.
            error->clear();
            const xmlNode* item = nextElement(node, error);
            if (!item) return error->empty();
            Value child;
            if (!readValue(item, depth + 1, &child, error)) return false;
            value->items.push_back(std::move(child));
            node = item->next;
        }
    }
    // Decided by the tag alone, before the text is read, so any content of these elements is
    // ignored.
    if (named(element, "true") || named(element, "false")) {
        value->kind = Kind::Boolean;
        value->boolean = named(element, "true");
        return true;
    }
    // The remaining kinds hold only text, so a child element inside them is an error.
    if (!elementText(element, &text, error)) return false;
    if (named(element, "string")) {
        value->kind = Kind::String;
        // Strings keep their white space, as keys do, while dates and numbers are trimmed.
        value->text = std::move(text);
        return true;
    }
    if (named(element, "date")) {
        value->kind = Kind::Date;
        // The date stays text; its format is not checked here.
        value->text = trimmed(text);
        return true;
    }
    if (named(element, "data")) {
        value->kind = Kind::Data;
        if (!decodeBase64(text, &value->data)) {
            *error = "<data> is not base64";
            return false;
        }
        return true;
    }
    if (named(element, "integer")) {
        const std::string number = trimmed(text);
        char* end = nullptr;
        // strtoll reports overflow only through errno and never resets it, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        // Base 0 reads the prefix: "0x1F" gives 31 and "-12" gives -12. The end pointer must reach
        // the terminating zero, so "12x" is refused, and empty text needs its own test because
        // there the end pointer is at the zero already.
        const long long parsed = std::strtoll(number.c_str(), &end, 0);
        if (number.empty() || !end || *end || errno == ERANGE) {
            *error = "<integer> is not an integer";
            return false;
        }
        value->kind = Kind::Integer;
        value->integer = parsed;
        return true;
    }
    if (named(element, "real")) {
        const std::string number = trimmed(text);
        char* end = nullptr;
        // The range is not tested as it is for integers: "1e999" is kept as infinity.
        const double parsed = std::strtod(number.c_str(), &end);
        if (number.empty() || !end || *end) {
            *error = "<real> is not a number";
            return false;
        }
        value->kind = Kind::Real;
        value->real = parsed;
        return true;
    }
    *error = std::string("unknown element <") + tag + ">";
    return false;
}

}  // namespace

// A linear search; the pointer refers into `items` and is valid only while that list is unchanged.
// Both sizes are tested because the two lists are separate and could differ in a value built
// elsewhere.
const OX_PropertyList::Value* OX_PropertyList::Value::find(const char* key) const {
    if (kind != Kind::Dictionary || !key) return nullptr;
    for (size_t i = 0; i < keys.size() && i < items.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

std::optional<OX_PropertyList::Value> OX_PropertyList::parse(const void* bytes, size_t size, std::string* error) {
    std::string scratch;
    // Lets the code below write a reason without testing for a null `error` each time.
    std::string& reason = error ? *error : scratch;
    reason.clear();
    if (!bytes || size == 0) {
        reason = "empty file";
        return std::nullopt;
    }
    // libxml2 takes the size as an int, so the cast below relies on this limit.
    if (size > kMaxBytes || size > static_cast<size_t>(INT_MAX)) {
        reason = "file too large";
        return std::nullopt;
    }
    // Caught before the XML parser sees it, so the caller gets this reason and not a syntax error.
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
        reason = "binary property lists are not supported";
        return std::nullopt;
    }

    xmlInitParser();
    QuietGenericErrors quiet;
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context) {
        reason = "out of memory";
        return std::nullopt;
    }
    // No network, no external DTD, no entity substitution; errors are
    // collected here instead of printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(context.get(), static_cast<const char*>(bytes), static_cast<int>(size), nullptr, nullptr, options));
    if (!doc) {
        // The error record belongs to the context, which must still exist here. libxml2 ends its
        // messages with a newline, hence the trimming.
        const xmlError* last = xmlCtxtGetLastError(context.get());
        reason = last && last->message ? trimmed(last->message) : "not well-formed XML";
        return std::nullopt;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !named(root, "plist")) {
        reason = "not a property list";
        return std::nullopt;
    }
    // Only the first element below the root is read; later siblings are not looked at.
    const xmlNode* top = nextElement(root->children, &reason);
    if (!top) {
        if (reason.empty()) reason = "empty property list";
        return std::nullopt;
    }
    Value value;
    // The values hold copies of the texts, so the result stays valid once the document is freed on
    // return.
    if (!readValue(top, 0, &value, &reason)) return std::nullopt;
    reason.clear();
    return value;
}
