// Test control of the host's Android system properties.
#pragma once

#include <string>

namespace host
{
void SetProperty(const std::string& key, const std::string& value);
void ClearProperty(const std::string& key);

/// Loads "key=value" lines of a build.prop-style file; '#' starts a comment. False when unreadable.
bool LoadPropertyFile(const std::string& path);
} // namespace host
