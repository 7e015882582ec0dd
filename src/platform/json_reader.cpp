// Member-by-member reading of a JSON object through nlohmann/json's SAX
// interface: its parser keeps its nesting as a bit stack, not as recursion,
// and nothing here builds a value for what is nested under a member.
#include "platform/json_reader.h"

#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace vlm::json {

const char* typeName(Type t) {
    switch (t) {
    case Type::Null: return "null";
    case Type::Bool: return "boolean";
    case Type::Number: return "number";
    case Type::String: return "string";
    case Type::Array: return "array";
    case Type::Object: return "object";
    }
    return "value";
}

namespace {

using Json = nlohmann::json;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape starting at s[i], or -1.
long escapeAt(std::string_view s, size_t i) {
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
    long v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        int h = hexValue(s[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// nlohmann rejects bad UTF-8 and lone surrogate escapes inside strings; the
// other side's encoder may not be ours, so like the usual JSON decoders we
// read them as U+FFFD instead of failing the whole text. Outside strings a
// replaced byte is still a syntax error.
std::string prepare(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool inString = false;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        if (!validUtf8At(s, i, len)) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const char c = s[i];
        if (!inString) {
            if (c == '"') inString = true;
        } else if (c == '"') {
            inString = false;
        } else if (c == '\\' && i + 1 < s.size()) {
            long u = escapeAt(s, i);
            if (u >= 0xD800 && u <= 0xDBFF) {
                long lo = escapeAt(s, i + 6);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    out.append(s.substr(i, 12));
                    i += 12;
                } else {
                    out += "\\ufffd";
                    i += 6;
                }
                continue;
            }
            if (u >= 0xDC00 && u <= 0xDFFF) {
                out += "\\ufffd";
                i += 6;
                continue;
            }
            // Any other escape: copy the backslash and the escaped byte, so an
            // escaped quote does not end the string.
            if (static_cast<unsigned char>(s[i + 1]) < 0x80) {
                out.append(s.substr(i, 2));
                i += 2;
                continue;
            }
        }
        out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

class Reader : public nlohmann::json_sax<Json> {
public:
    explicit Reader(MemberSink& sink) : sink_(sink) {}

    bool null() override {
        if (depth_ == 0) { isNull_ = true; return true; }
        Value v;
        return scalar(v);
    }
    bool boolean(bool b) override {
        Value v;
        v.type = Type::Bool;
        v.boolean = b;
        return scalar(v);
    }
    bool number_integer(number_integer_t n) override {
        Value v;
        v.type = Type::Number;
        v.integer = true;
        v.number = n;
        v.raw = std::to_string(n);
        return scalar(v);
    }
    bool number_unsigned(number_unsigned_t n) override {
        Value v;
        v.type = Type::Number;
        v.integer = n <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max());
        v.number = v.integer ? static_cast<int64_t>(n) : 0;
        v.raw = std::to_string(n);
        return scalar(v);
    }
    bool number_float(number_float_t, const string_t& raw) override {
        // A fraction, an exponent, or an integer too large for 64 bits.
        Value v;
        v.type = Type::Number;
        v.raw = raw;
        return scalar(v);
    }
    bool string(string_t& s) override {
        if (collecting_ && depth_ == 2) {
            cur_.strings.push_back(std::move(s));
            return true;
        }
        Value v;
        v.type = Type::String;
        v.text = std::move(s);
        return scalar(v);
    }
    bool binary(binary_t&) override { return fail("binary values are not JSON text"); }

    bool start_object(std::size_t) override { return open(Type::Object); }
    bool start_array(std::size_t) override { return open(Type::Array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        if (depth_ == 1) field_ = sink_.field(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        // "[json.exception.parse_error.101] parse error at line 1, ..." without the tag.
        std::string what = ex.what();
        size_t tag = what.find("] ");
        if (tag != std::string::npos) what.erase(0, tag + 2);
        return fail(what);
    }

    const std::string& error() const { return err_; }
    bool isNull() const { return isNull_; }

private:
    bool fail(std::string text) {
        if (err_.empty()) err_ = std::move(text);
        return false;
    }

    bool notObject(Type t) { return fail(std::string("JSON text is a ") + typeName(t) + ", not an object"); }

    // A scalar at the top (not an object), as a member, or nested under one.
    bool scalar(Value& v) {
        if (depth_ == 0) return notObject(v.type);
        if (depth_ == 1) return deliver(v);
        if (collecting_) {  // a non-string inside a list of strings
            cur_.onlyStrings = false;
            cur_.strings.clear();
            collecting_ = false;
        }
        return true;
    }

    bool open(Type t) {
        if (depth_ == 0) {
            if (t != Type::Object) return notObject(t);
            depth_ = 1;
            return true;
        }
        if (depth_ == 1 && field_ >= 0) {
            cur_ = Value();
            cur_.type = t;
            collecting_ = t == Type::Array;
            cur_.onlyStrings = collecting_;
        } else if (collecting_) {  // nested inside a list of strings
            cur_.onlyStrings = false;
            cur_.strings.clear();
            collecting_ = false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ == 1 && field_ >= 0) {
            collecting_ = false;
            return deliver(cur_);
        }
        return true;
    }

    bool deliver(Value& v) {
        int f = field_;
        field_ = -1;
        if (f < 0) return true;
        std::string why;
        if (!sink_.set(f, v, why)) return fail(why.empty() ? "invalid value" : why);
        return true;
    }

    MemberSink& sink_;
    size_t depth_ = 0;
    int field_ = -1;
    bool collecting_ = false;
    bool isNull_ = false;
    Value cur_;
    std::string err_;
};

}  // namespace

Error readObject(std::string_view text, MemberSink& sink, bool* isNull) {
    if (isNull) *isNull = false;
    Reader r(sink);
    bool ok = false;
    try {
        ok = Json::sax_parse(prepare(text), &r);
    } catch (const std::exception& e) {
        return Error(std::string("JSON: ") + e.what());
    }
    if (!ok) return Error(r.error().empty() ? "invalid JSON" : r.error());
    if (isNull) *isNull = r.isNull();
    return {};
}

}  // namespace vlm::json
