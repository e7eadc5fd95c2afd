// Checked reading of scenario JSON: type and range tests with one-line problem texts.
#include "scenario/jsonfields.h"

#include <cmath>

namespace zslsim
{
namespace scenariojson
{

// The constant false lets a reader report and give up in one expression, as in `return
// context.Fail(...)` or `ok || context.Fail(...)`.
bool ParseContext::Fail(const std::string& place, const std::string& problem)
{
    if (m_error.empty())
    {
        // For example, file "a.json" and place "/generate/fps" give "a.json: /generate/fps: must
        // be above 0". An empty place is shown as "/".
        m_error = m_file + ": " + (place.empty() ? std::string("/") : place) + ": " + problem;
    }
    return false;
}

std::string ChildPlace(const std::string& parent, const std::string& key)
{
    std::string token;
    for (char c : key)
    {
        // Escaping one character at a time in a single pass keeps the added "~" from being escaped
        // again: "a/b~c" becomes "a~1b~0c".
        if (c == '~')
        {
            token += "~0";
        }
        else if (c == '/')
        {
            token += "~1";
        }
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            // A control character would break the one-line error; show it as JSON writes it.
            std::string quoted = Quoted(std::string(1, c));
            // Drops the surrounding quotes of the literal: a newline is quoted as four characters,
            // of which the middle two, a backslash and "n", are kept.
            token += quoted.substr(1, quoted.size() - 2);
        }
        else
        {
            token += c;
        }
    }
    return parent + "/" + token;
}

std::string Quoted(const std::string& text)
{
    // The -1 indent keeps the output on one line, and non-ASCII text is left readable. The
    // `replace` handler substitutes invalid UTF-8, where the default handler would throw while an
    // error is being reported.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string IndexPlace(const std::string& parent, size_t index)
{
    return parent + "/" + std::to_string(index);
}

std::string KindOf(const Json& value)
{
    if (value.is_null())
    {
        return "null";
    }
    if (value.is_boolean())
    {
        return "a boolean";
    }
    // Must precede is_number, which is also true for integers.
    if (value.is_number_integer())
    {
        return "an integer";
    }
    if (value.is_number())
    {
        // Anything stored as floating point ends here, so 1e3 is described this way too.
        return "a number with a fraction";
    }
    if (value.is_string())
    {
        return "a string";
    }
    if (value.is_array())
    {
        return "an array";
    }
    return value.is_object() ? "an object" : "a value of another kind";
}

bool ReadUnsigned(const Json& value, const std::string& place, uint64_t max, uint64_t& out, ParseContext& context)
{
    // True for both signed and unsigned storage, so a negative number passes on to the next test
    // and gets its own message.
    if (!value.is_number_integer())
    {
        return context.Fail(place, "must be an unsigned integer, not " + KindOf(value));
    }
    // The JSON parser stores non-negative integers as unsigned, so an integer of the other kind in
    // a parsed file is negative.
    if (!value.is_number_unsigned())
    {
        return context.Fail(place, std::to_string(value.get<int64_t>()) + " is negative: must be an unsigned integer");
    }
    uint64_t number = value.get<uint64_t>();
    if (number > max)
    {
        return context.Fail(place, std::to_string(number) + " is out of range (at most " + std::to_string(max) + ")");
    }
    // Written only after every test has passed; on failure the caller's default stays.
    out = number;
    return true;
}

bool ReadSigned(const Json& value, const std::string& place, int64_t min, int64_t max, int64_t& out,
                ParseContext& context)
{
    if (!value.is_number_integer())
    {
        return context.Fail(place, "must be an integer, not " + KindOf(value));
    }
    std::string range = " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    // Large unsigned values must be caught before the signed read below: 9223372036854775808 would
    // turn into a negative number there and be reported wrongly or accepted.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(max))
    {
        return context.Fail(place, std::to_string(value.get<uint64_t>()) + range);
    }
    int64_t number = value.get<int64_t>();
    if (number < min || number > max)
    {
        return context.Fail(place, std::to_string(number) + range);
    }
    out = number;
    return true;
}

bool ReadNumber(const Json& value, const std::string& place, double min, double max, double& out, ParseContext& context)
{
    if (!value.is_number())
    {
        return context.Fail(place, "must be a number, not " + KindOf(value));
    }
    double number = value.get<double>();
    // Both bounds are inclusive. NaN compares false with each bound, so it needs the isfinite
    // test.
    if (!std::isfinite(number) || number < min || number > max)
    {
        // Dumping the bounds as JSON prints 0.1 as "0.1", where std::to_string would give
        // "0.100000".
        return context.Fail(place,
                            value.dump() + " is out of range (" + Json(min).dump() + " to " + Json(max).dump() + ")");
    }
    out = number;
    return true;
}

bool ReadBool(const Json& value, const std::string& place, bool& out, ParseContext& context)
{
    // There is no conversion from numbers or strings: 0, 1 and "true" are refused.
    if (!value.is_boolean())
    {
        return context.Fail(place, "must be true or false, not " + KindOf(value));
    }
    out = value.get<bool>();
    return true;
}

bool ReadString(const Json& value, const std::string& place, std::string& out, ParseContext& context)
{
    if (!value.is_string())
    {
        return context.Fail(place, "must be a string, not " + KindOf(value));
    }
    out = value.get<std::string>();
    return true;
}

bool CheckArray(const Json& value, const std::string& place, size_t maxSize, bool exact, ParseContext& context)
{
    if (!value.is_array())
    {
        return context.Fail(place, "must be an array, not " + KindOf(value));
    }
    // With `exact`, `maxSize` is the required count, so arrays that are too short fail here as
    // well.
    if (exact && value.size() != maxSize)
    {
        return context.Fail(place,
                            "must have " + std::to_string(maxSize) + " entries, not " + std::to_string(value.size()));
    }
    if (value.size() > maxSize)
    {
        return context.Fail(place, "has " + std::to_string(value.size()) + " entries (at most " +
                                       std::to_string(maxSize) + ")");
    }
    return true;
}

// Tests key names only; value types and missing keys are left to the typed readers and Require.
// Run it before reading members, since those readers treat a non-object as having no keys.
bool ObjectReader::Check(ObjectKind kind) const
{
    const std::vector<const char*>& allowed = KeysOf(kind).keys;
    if (!m_value.is_object())
    {
        return m_context.Fail(m_place, "must be an object, not " + KindOf(m_value));
    }
    // The JSON library keeps object keys sorted, so of several unknown keys the first in sort
    // order is reported, not the first in the file.
    for (auto it = m_value.begin(); it != m_value.end(); ++it)
    {
        bool known = false;
        for (const char* name : allowed)
        {
            // `it.key()` is a std::string, so this compares text and not pointers.
            known = known || it.key() == name;
        }
        if (!known)
        {
            std::string names;
            for (const char* name : allowed)
            {
                names += (names.empty() ? "" : ", ") + std::string(name);
            }
            return m_context.Fail(ChildPlace(m_place, it.key()),
                                  "unknown key " + Quoted(it.key()) + " (known here: " + names + ")");
        }
    }
    return true;
}

bool ObjectReader::Has(const char* key) const
{
    // A key whose value is null counts as present, so "fps": null fails as a wrong type and does
    // not fall back to the default.
    return m_value.is_object() && m_value.find(key) != m_value.end();
}

bool ObjectReader::Require(const char* key) const
{
    // The problem is placed at the object itself, as an absent key has no place of its own.
    return Has(key) || m_context.Fail(m_place, "missing key \"" + std::string(key) + "\"");
}

bool ObjectReader::Bool(const char* key, bool& out) const
{
    // Has must be tested first, because At throws when the key is missing. An absent key counts as
    // success.
    return !Has(key) || ReadBool(At(key), Place(key), out, m_context);
}

bool ObjectReader::String(const char* key, std::string& out) const
{
    return !Has(key) || ReadString(At(key), Place(key), out, m_context);
}

} // namespace scenariojson
} // namespace zslsim
