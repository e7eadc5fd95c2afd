// Android system properties over an in-memory store.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "android/properties.h"
#include "control/hostproperties.h"
#include "internal/resethooks.h"
#include "os/hostos.h"

namespace
{
// Keeps string properties in one process-wide map behind one mutex and answers property reads from
// it. Both read functions go through LookUp, which copies the value out under the lock, so
// truncating and parsing happen after it is released. The mutex is not recursive, so a function
// here must not call another locking one while holding it.
std::mutex                         g_propertyMutex;
std::map<std::string, std::string> g_properties; // guarded by g_propertyMutex

bool LookUp(const char* pKey, std::string& value)
{
    if (pKey == nullptr)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_propertyMutex);
    auto                        it = g_properties.find(pKey);
    if (it == g_properties.end())
    {
        return false;
    }
    value = it->second;
    return true;
}

std::string Trim(const std::string& text)
{
    const char* kSpace = " \t\r\n";
    size_t      first  = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
    {
        return "";
    }
    size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}
} // namespace

namespace host
{
namespace os
{
// The caller's buffer must have room for PROPERTY_VALUE_MAX bytes: longer values are cut to one
// less and terminated, and the cut length is returned. A property set to an empty text yields that
// text, not the default.
int PropertyGet(const char* key, char* value, const char* default_value)
{
    if (value == nullptr)
    {
        return 0;
    }
    std::string found;
    if (!LookUp(key, found))
    {
        found = (default_value != nullptr) ? default_value : "";
    }
    size_t length = std::min(found.size(), static_cast<size_t>(PROPERTY_VALUE_MAX - 1));
    std::memcpy(value, found.data(), length);
    value[length] = '\0';
    return static_cast<int>(length);
}

int32_t PropertyGetInt32(const char* key, int32_t default_value)
{
    std::string found;
    if (!LookUp(key, found) || found.empty())
    {
        return default_value;
    }
    char*     pEnd   = nullptr;
    // Base 0 follows the prefix: "0x10" gives 16, "010" gives 8. Trailing characters, as in "5k",
    // select the default; numbers too large for long long saturate and fail the range check.
    long long parsed = std::strtoll(found.c_str(), &pEnd, 0);
    if (pEnd == found.c_str() || *pEnd != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
    {
        return default_value;
    }
    return static_cast<int32_t>(parsed);
}
} // namespace os
} // namespace host

namespace host
{
void SetProperty(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(g_propertyMutex);
    g_properties[key] = value;
}

void ClearProperty(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_propertyMutex);
    g_properties.erase(key);
}

bool LoadPropertyFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
    {
        return false;
    }
    std::string line;
    while (std::getline(file, line))
    {
        line          = Trim(line);
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
        {
            continue;
        }
        // Splits at the first '=' only: "a = b=c" stores "b=c" under "a". A later line with the
        // same key replaces the earlier value.
        SetProperty(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    return true;
}

namespace detail
{
void ResetProperties()
{
    std::lock_guard<std::mutex> lock(g_propertyMutex);
    g_properties.clear();
}
} // namespace detail
} // namespace host
