// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "JsonValue.h"

#include "presets/Utf8Text.h"

#include <charconv>

namespace tesseler {

// Parses JSON text into a tree of values and gives checked access to it. parse runs a Reader, a
// recursive descent over the text whose position at_ only moves forward; the first error ends it
// with an exception. Numbers are kept as text and converted only when integer asks for one. Syntax
// errors name a byte position, while the accessors name the item their caller describes, and both
// are thrown as Error.
class JsonValue::Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // One value makes up the whole document; only whitespace may follow it.
    JsonValue document() {
        JsonValue value = read(0);
        skipSpace();
        if (at_ != text_.size())
            fail("text after the end of the document");
        return value;
    }

private:
    // The position is where reading had got to. Inside a string that can be just past the
    // offending character, since string() steps over a character before judging it.
    [[noreturn]] void fail(const std::string& what) const {
        throw Error(what + " at byte " + std::to_string(at_));
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Skips whitespace even when the character is not found, so the position may move although the
    // result is false.
    bool take(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c))
            fail(std::string("expected '") + c + "'");
    }

    // Unlike take, skips no whitespace, which string() relies on: the second half of a surrogate
    // pair must follow at once. Near the end substr returns a shorter piece, which simply does not
    // match.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }

    // Reads one value of any kind, calling itself for members and elements. The depth limit keeps
    // hostile or broken nesting from exhausting the stack. The outermost value has depth 0: if
    // deepest were 2, [[1]] would be read and [[[1]]] refused.
    JsonValue read(int depth) {
        if (depth > deepest)
            fail("nested too deeply");
        skipSpace();
        if (at_ >= text_.size())
            fail("unexpected end");
        JsonValue value;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            auto object = std::make_shared<Object>();
            // The empty object is settled first. After that each comma must be followed by a name,
            // so a trailing comma is an error; in a list, read fails on the closing bracket in the
            // same way.
            if (!take('}')) {
                do {
                    skipSpace();
                    if (at_ >= text_.size() || text_[at_] != '"')
                        fail("expected a member name");
                    std::string name = string();
                    expect(':');
                    JsonValue member = read(depth + 1);
                    // emplace does not replace an existing member, and its false result turns the
                    // duplicate into an error instead of silently keeping the first.
                    if (!object->emplace(std::move(name), std::move(member)).second)
                        fail("a member named twice");
                } while (take(','));
                expect('}');
            }
            value.value_ = std::move(object);
        } else if (c == '[') {
            ++at_;
            auto array = std::make_shared<Array>();
            if (!take(']')) {
                do {
                    array->push_back(read(depth + 1));
                } while (take(','));
                expect(']');
            }
            value.value_ = std::move(array);
        } else if (c == '"') {
            value.value_ = string();
        } else if (word("true")) {
            value.value_ = true;
        } else if (word("false")) {
            value.value_ = false;
        } else if (word("null")) {
            value.value_ = std::monostate{};
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Only gathers characters that can occur in a number, without checking their order;
            // integer judges the text when it is asked for.
            const std::size_t start = at_;
            if (text_[at_] == '-')
                ++at_;
            while (at_ < text_.size() &&
                   ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' ||
                    text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' ||
                    text_[at_] == '-'))
                ++at_;
            value.value_ = Number{std::string(text_.substr(start, at_ - start))};
        } else {
            fail("unexpected character");
        }
        return value;
    }

    // Reads exactly four hex digits. from_chars stops at the first other character, as after two
    // digits in "12G4", so the end pointer has to be checked as well as the error code.
    unsigned hex4() {
        if (at_ + 4 > text_.size())
            fail("a cut \\u escape");
        unsigned code = 0;
        const auto* first = text_.data() + at_;
        const auto result = std::from_chars(first, first + 4, code, 16);
        if (result.ec != std::errc{} || result.ptr != first + 4)
            fail("a bad \\u escape");
        at_ += 4;
        return code;
    }

    // Encodes one code point in one to four bytes, with six bits in each byte after the first:
    // U+00E9 becomes C3 A9.
    static void appendUtf8(std::string& out, char32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Must be called with at_ on the opening quote, which it steps over unchecked. Returns the
    // text with its escapes resolved and leaves at_ after the closing quote.
    std::string string() {
        ++at_; // the opening quote
        std::string out;
        for (;;) {
            if (at_ >= text_.size())
                fail("a string without its end");
            const char c = text_[at_++];
            if (c == '"') {
                // Raw bytes are copied one at a time, so whether they form valid UTF-8 can only be
                // judged once the string is complete.
                if (!isValidUtf8(out))
                    fail("a string that is not UTF-8");
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                fail("a string without its end");
            switch (text_[at_++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t code = hex4();
                if (code >= 0xD800 && code <= 0xDBFF && word("\\u")) {
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    fail("a lone surrogate");
                }
                appendUtf8(out, code);
                break;
            }
            default:
                fail("an unknown escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

JsonValue JsonValue::parse(std::string_view text) {
    return Reader(text).document();
}

// The reference points into shared storage and is good only while some JsonValue still holds that
// object. The same goes for array.
const JsonValue::Object& JsonValue::object(std::string_view what) const {
    if (const auto* object = std::get_if<std::shared_ptr<Object>>(&value_))
        return **object;
    throw Error(std::string(what) + " is not an object");
}

const JsonValue::Array& JsonValue::array(std::string_view what) const {
    if (const auto* array = std::get_if<std::shared_ptr<Array>>(&value_))
        return **array;
    throw Error(std::string(what) + " is not a list");
}

const std::string& JsonValue::string(std::string_view what) const {
    if (const auto* text = std::get_if<std::string>(&value_))
        return *text;
    throw Error(std::string(what) + " is not a string");
}

// The whole text must be consumed, so "12.0" and "1e3" are refused although their values are
// whole. A number too large for 64 bits fails through the error code.
std::int64_t JsonValue::integer(std::string_view what, std::int64_t least,
                                std::int64_t most) const {
    const auto* number = std::get_if<Number>(&value_);
    std::int64_t value = 0;
    if (number == nullptr)
        throw Error(std::string(what) + " is not a number");
    const char* first = number->text.data();
    const char* last = first + number->text.size();
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc{} || result.ptr != last || value < least || value > most)
        throw Error(std::string(what) + " is not a whole number from " + std::to_string(least) +
                    " to " + std::to_string(most));
    return value;
}

// Null means the member is absent. A member written as null gives a valid pointer to a value for
// which isNull() holds, so callers with optional members test both.
const JsonValue* JsonValue::member(const Object& object, std::string_view name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &found->second;
}

// Checks presence only; a member that is null passes here and is refused by the typed accessor
// called on it.
const JsonValue& JsonValue::required(const Object& object, std::string_view name) {
    if (const JsonValue* value = member(object, name))
        return *value;
    throw Error("no \"" + std::string(name) + "\"");
}

} // namespace tesseler
