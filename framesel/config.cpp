// The reference library's configuration reader: a fixed set of numeric elements, defaults otherwise.
#include "config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace framesel
{
namespace
{

// Fills a Config from XML text by searching for a fixed table of numeric elements, without
// building a document tree. Commented-out parts are cut first, then each table entry is searched
// for from the start of the text, so the order and nesting of elements do not matter. The result
// starts from the defaults, and a field changes only when its number parses and lies in range, so
// one bad element leaves the others intact. Loading adds the choice of file and a size cap.
struct Element
{
    const char* pName;
    // A pointer to member lets the one loop in ParseConfig store into whichever field the entry
    // names.
    double Config::*pField;
    double          minimum;
    double          maximum;
};

const Element kElements[] = {
    {"motionWeight", &Config::motionWeight, 0.0, 1000.0},
    {"focusWeight", &Config::focusWeight, 0.0, 1000.0},
    {"eyeWeight", &Config::eyeWeight, 0.0, 1000.0},
    {"oisFocalLength", &Config::oisFocalLength, 0.001, 1000000.0},
    {"diagonalFovDeg", &Config::diagonalFovDeg, 1.0, 170.0},
    {"missingMotionMrad", &Config::missingMotionMrad, 0.0, 1000.0},
    {"maxSampleGapUs", &Config::maxSampleGapUs, 0.0, 1000000.0},
    {"defaultExposureUs", &Config::defaultExposureUs, 1.0, 1000000.0},
};

/// The text without <!-- ... --> comments, so that a commented-out element is not read.
std::string WithoutComments(const std::string& text)
{
    std::string out;
    size_t      at = 0;
    while (at < text.size())
    {
        size_t open = text.find("<!--", at);
        if (open == std::string::npos)
        {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        // Searching past the four opening characters keeps "<!-->" from being closed by its own
        // dashes.
        size_t close = text.find("-->", open + 4);
        if (close == std::string::npos)
        {
            // An unclosed comment swallows the rest of the text.
            break;
        }
        at = close + 3;
    }
    return out;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The number inside the first <name>...</name> or <name attr="...">...</name>; false when there is
/// none, or the content is not exactly one finite number.
bool FindNumber(const std::string& text, const char* pName, double& value)
{
    std::string open = std::string("<") + pName;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1))
    {
        size_t after = at + open.size();
        if (after >= text.size() || !(text[after] == '>' || IsSpace(text[after])))
        {
            continue; // a longer name that starts the same
        }
        size_t contentStart = text.find('>', after);
        // A self-closing tag such as <eyeWeight /> ends the search, even if a later element of
        // that name holds a number.
        if (contentStart == std::string::npos || text[contentStart - 1] == '/')
        {
            return false;
        }
        size_t contentEnd = text.find('<', contentStart + 1);
        // The content may have at most 63 characters; the name in the closing tag is not compared.
        if (contentEnd == std::string::npos || contentEnd - contentStart > 64)
        {
            return false;
        }
        std::string content = text.substr(contentStart + 1, contentEnd - contentStart - 1);
        char*       pEnd    = nullptr;
        double      parsed  = std::strtod(content.c_str(), &pEnd);
        if (pEnd == content.c_str())
        {
            return false;
        }
        while (*pEnd != '\0' && IsSpace(*pEnd))
        {
            pEnd++;
        }
        // Trailing text such as "1.5 mm" is refused, and so are "nan", "inf" and numbers that
        // overflow to infinity, all of which strtod accepts.
        if (*pEnd != '\0' || !std::isfinite(parsed))
        {
            return false;
        }
        value = parsed;
        return true;
    }
    return false;
}

/// At most MaxConfigBytes of the file; false when it cannot be opened.
bool ReadFile(const char* pPath, std::string& text)
{
    // An unset environment variable arrives here as null.
    if (pPath == nullptr || pPath[0] == '\0')
    {
        return false;
    }
    FILE* pFile = std::fopen(pPath, "r");
    if (pFile == nullptr)
    {
        return false;
    }
    text.resize(MaxConfigBytes);
    size_t length = std::fread(&text[0], 1, MaxConfigBytes, pFile);
    std::fclose(pFile);
    text.resize(length);
    return true;
}

} // namespace

Config ParseConfig(const char* pText, unsigned long length)
{
    Config config;
    if (pText == nullptr)
    {
        return config;
    }
    std::string text = WithoutComments(std::string(pText, length < MaxConfigBytes ? length : MaxConfigBytes));
    for (const Element& element : kElements)
    {
        double value = 0.0;
        // Both bounds are inclusive; a diagonalFovDeg of 200 exceeds 170 and leaves the default
        // 80.
        if (FindNumber(text, element.pName, value) && value >= element.minimum && value <= element.maximum)
        {
            config.*element.pField = value;
        }
    }
    return config;
}

Config LoadConfig(const char* pXmlPath)
{
    std::string text;
    // The second path is tried also when the variable names a file that does not open. A file that
    // opens but holds nothing usable still wins and yields defaults.
    if (ReadFile(std::getenv("FRAMESEL_CONFIG"), text) || ReadFile(pXmlPath, text))
    {
        return ParseConfig(text.data(), text.size());
    }
    return Config();
}

} // namespace framesel
