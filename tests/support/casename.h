// Readable names for table-driven test cases.
#pragma once

#include <string>

namespace test
{
/// `text` with every character that a test name cannot hold replaced by '_'.
inline std::string CaseName(const std::string& text)
{
    std::string name;
    for (char c : text)
    {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += alnum ? c : '_';
    }
    return name.empty() ? "case" : name;
}
} // namespace test
