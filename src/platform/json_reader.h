// Reading one JSON object member by member, without building a document tree:
// the wire packets and the settings file both come from outside and may be
// hostile (deep nesting, huge values under unknown keys, bad UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vlm::json {

enum class Type { Null, Bool, Number, String, Array, Object };
const char* typeName(Type t);

// The value of one member of the top-level object.
struct Value {
    Type type = Type::Null;
    bool boolean = false;
    // Number: integer is true when it was written without fraction or
    // exponent and fits a signed 64-bit value; raw is the text as written.
    bool integer = false;
    int64_t number = 0;
    std::string raw;
    std::string text;                  // String
    std::vector<std::string> strings;  // Array whose elements are all strings
    bool onlyStrings = false;          // Array: every element is a string
};

// Receives the members of the top-level object in document order.
class MemberSink {
public:
    virtual ~MemberSink() = default;
    // The field a key names, or -1 when the member is to be skipped unseen.
    virtual int field(std::string_view key) = 0;
    // A whole member with a known key. Returning false stops reading; the
    // error text says why.
    virtual bool set(int field, Value& v, std::string& err) = 0;
};

// Reads text as one JSON value that must be an object (or null, which sets
// nothing: isNull tells). Anything after the value but blanks is an error.
// Bytes that are not UTF-8 read as U+FFFD, as do escaped lone surrogates.
Error readObject(std::string_view text, MemberSink& sink, bool* isNull = nullptr);

}  // namespace vlm::json
