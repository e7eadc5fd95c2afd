// Checked reading of scenario JSON, with the first problem as one line "FILE: PLACE: PROBLEM".
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "scenario/scenariokeys.h"

namespace zslsim
{
namespace scenariojson
{

using Json = nlohmann::json;

/// The file being read and the first problem found in it. Parsing stops at the first problem, so
/// later calls to Fail keep the first text.
class ParseContext
{
public:
    explicit ParseContext(std::string file) : m_file(std::move(file)) {}

    /// Records the problem at `place` ("" means the whole document) and returns false.
    bool Fail(const std::string& place, const std::string& problem);

    const std::string& Error() const { return m_error; }

private:
    std::string m_file;
    std::string m_error;
};

/// `parent` extended by one reference token (escaped as JSON pointers require).
std::string ChildPlace(const std::string& parent, const std::string& key);
std::string IndexPlace(const std::string& parent, size_t index);

/// `text` as a JSON string literal, so that a problem text stays on one line whatever the file holds.
std::string Quoted(const std::string& text);

/// The JSON type of `value` in words ("a string", "an array", ...), for problem texts.
std::string KindOf(const Json& value);

// Value readers: each checks the value at `place` and fails with a readable problem.
bool ReadUnsigned(const Json& value, const std::string& place, uint64_t max, uint64_t& out, ParseContext& context);
bool ReadSigned(const Json& value, const std::string& place, int64_t min, int64_t max, int64_t& out,
                ParseContext& context);
bool ReadNumber(const Json& value, const std::string& place, double min, double max, double& out,
                ParseContext& context);
bool ReadBool(const Json& value, const std::string& place, bool& out, ParseContext& context);
bool ReadString(const Json& value, const std::string& place, std::string& out, ParseContext& context);
/// An array of at most `maxSize` entries (and exactly `maxSize` when `exact`).
bool CheckArray(const Json& value, const std::string& place, size_t maxSize, bool exact, ParseContext& context);

/// One JSON object of the document: its allowed keys and typed optional members. A member that is
/// absent leaves the output untouched, so the output's prior value is the default.
class ObjectReader
{
public:
    ObjectReader(const Json& value, std::string place, ParseContext& context)
        : m_value(value), m_place(std::move(place)), m_context(context)
    {
    }

    /// The value is an object and has no key outside those of `kind` (scenariokeys.h).
    bool Check(ObjectKind kind) const;

    bool               Has(const char* key) const;
    const Json&        At(const char* key) const { return m_value.at(key); } ///< only after Has
    std::string        Place(const char* key) const { return ChildPlace(m_place, key); }
    const std::string& Place() const { return m_place; }
    ParseContext&      Context() const { return m_context; }
    /// Fails with "missing key" when `key` is absent.
    bool Require(const char* key) const;

    template <typename T> bool Unsigned(const char* key, T& out, uint64_t max = std::numeric_limits<T>::max()) const
    {
        uint64_t value = 0;
        if (!Has(key))
        {
            return true;
        }
        if (!ReadUnsigned(At(key), Place(key), max, value, m_context))
        {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }

    template <typename T>
    bool Signed(const char* key, T& out, int64_t min = std::numeric_limits<T>::min(),
                int64_t max = std::numeric_limits<T>::max()) const
    {
        int64_t value = 0;
        if (!Has(key))
        {
            return true;
        }
        if (!ReadSigned(At(key), Place(key), min, max, value, m_context))
        {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }

    template <typename T>
    bool Number(const char* key, T& out, double min = std::numeric_limits<T>::lowest(),
                double max = std::numeric_limits<T>::max()) const
    {
        double value = 0.0;
        if (!Has(key))
        {
            return true;
        }
        if (!ReadNumber(At(key), Place(key), min, max, value, m_context))
        {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }

    bool Bool(const char* key, bool& out) const;
    bool String(const char* key, std::string& out) const;

    /// An array member of at most `maxSize` entries; `readEntry(entry, place)` reads each entry.
    template <typename ReadEntry> bool Array(const char* key, size_t maxSize, ReadEntry readEntry) const
    {
        if (!Has(key))
        {
            return true;
        }
        const Json& array = At(key);
        if (!CheckArray(array, Place(key), maxSize, false, m_context))
        {
            return false;
        }
        for (size_t i = 0; i < array.size(); i++)
        {
            if (!readEntry(array[i], IndexPlace(Place(key), i)))
            {
                return false;
            }
        }
        return true;
    }

private:
    const Json&   m_value;
    std::string   m_place;
    ParseContext& m_context;
};

} // namespace scenariojson
} // namespace zslsim
