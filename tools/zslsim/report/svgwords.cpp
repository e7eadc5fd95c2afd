// Id lists, times and line breaking for the timeline's text.
#include "report/svgwords.h"

#include <algorithm>
#include <cstdio>

namespace zslsim
{
namespace
{
// Builds the text pieces of the timeline: id lists, times, and strings broken or cut to a width.
// Widths are counted in bytes, not characters, so WrapWords and Abbreviate both use
// CharacterBoundary to keep a cut from landing inside a UTF-8 character.
constexpr const char* kEnDash   = "\xE2\x80\x93";
constexpr const char* kEllipsis = "\xE2\x80\xA6";

bool IsContinuationByte(char c)
{
    // Bytes after the first in a UTF-8 character have the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// The largest cut at or below `at` that does not fall inside a UTF-8 character.
size_t CharacterBoundary(const std::string& text, size_t at)
{
    while (at > 0 && at < text.size() && IsContinuationByte(text[at]))
    {
        --at;
    }
    return at;
}

} // namespace

std::string SeqRanges(std::vector<uint32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    // Removes only neighbouring duplicates, so it needs the sort before it.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string text;
    for (size_t i = 0; i < ids.size();)
    {
        size_t end = i;
        while (end + 1 < ids.size() && ids[end + 1] == ids[end] + 1)
        {
            ++end;
        }
        text += text.empty() ? "" : ", ";
        // A pair is not worth a dash: 5, 6 stays "5, 6", while 5, 6, 7 becomes "5–7".
        if (end >= i + 2)
        {
            text += std::to_string(ids[i]) + kEnDash + std::to_string(ids[end]);
            i = end + 1;
            continue;
        }
        text += std::to_string(ids[i]);
        ++i;
    }
    return text;
}

std::string IdList(const std::vector<uint32_t>& ids)
{
    std::string text;
    for (uint32_t id : ids)
    {
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    }
    return text;
}

std::string Milliseconds(uint64_t ns)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.3f ms", static_cast<double>(ns) / 1e6);
    return text;
}

std::vector<std::string> WrapWords(const std::string& text, size_t columns)
{
    std::vector<std::string> lines;
    // At least 8 bytes leave room for any UTF-8 character, which has at most 4.
    columns          = std::max<size_t>(columns, 8);
    std::string rest = text;
    while (rest.size() > columns)
    {
        // The search includes the byte at index columns, so a word ending exactly at the limit
        // still fits.
        size_t cut = rest.rfind(' ', columns);
        bool   gap = cut != std::string::npos && cut > 0;
        cut        = gap ? cut : CharacterBoundary(rest, columns);
        // A cut of 0 would never shorten rest and the loop would not end.
        cut        = cut == 0 ? columns : cut;
        lines.push_back(rest.substr(0, cut));
        rest = rest.substr(gap ? cut + 1 : cut);
    }
    // Empty text still gives one empty line.
    if (!rest.empty() || lines.empty())
    {
        lines.push_back(rest);
    }
    return lines;
}

std::string Abbreviate(const std::string& text, size_t columns)
{
    const size_t ellipsis = std::char_traits<char>::length(kEllipsis);
    if (text.size() <= columns || columns <= ellipsis)
    {
        return text.size() <= columns ? text : std::string();
    }
    // The ellipsis takes 3 bytes, so 10 columns keep at most 7 bytes of text.
    return text.substr(0, CharacterBoundary(text, columns - ellipsis)) + kEllipsis;
}

} // namespace zslsim
