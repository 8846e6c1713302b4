// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tesseler {

// A JSON document as read: enough of RFC 8259 for the history file (numbers are kept as text
// and read as integers where one is asked for). Throws JsonValue::Error with what was wrong.
class JsonValue {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue, std::less<>>;
    struct Number {
        std::string text;
    };

    // Nesting deeper than this is refused rather than followed down the stack.
    static constexpr int deepest = 32;

    // Strings that are not UTF-8 are refused, as RFC 8259 has it.
    static JsonValue parse(std::string_view text);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    const Object& object(std::string_view what) const;
    const Array& array(std::string_view what) const;
    const std::string& string(std::string_view what) const;
    // An integer within [least, most].
    std::int64_t integer(std::string_view what, std::int64_t least, std::int64_t most) const;
    // The member `name`, or nullptr when the object has none.
    static const JsonValue* member(const Object& object, std::string_view name);
    static const JsonValue& required(const Object& object, std::string_view name);

private:
    class Reader;
    std::variant<std::monostate, bool, Number, std::string, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        value_;
};

} // namespace tesseler
