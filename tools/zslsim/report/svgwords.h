// The timeline's words: id lists, times, and lines broken to fit the page without losing a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zslsim
{

/// Ids sorted ascending, each once, runs of three or more written "a–b": "2, 5–9, 12".
std::string SeqRanges(std::vector<uint32_t> ids);

/// Ids in the order given ("7, 8, 5"): for orders that mean something.
std::string IdList(const std::vector<uint32_t>& ids);

/// "33.333 ms".
std::string Milliseconds(uint64_t ns);

/// `text` broken at spaces into lines of at most `columns` bytes; a word longer than a line is broken
/// inside it. Joining the lines with single spaces gives back `text` when it had no runs of spaces.
std::vector<std::string> WrapWords(const std::string& text, size_t columns);

/// `text` cut to at most `columns` bytes ending in "…"; unchanged when it fits. Never splits a
/// UTF-8 character.
std::string Abbreviate(const std::string& text, size_t columns);

} // namespace zslsim
