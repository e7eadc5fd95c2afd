// The grammar of live log values: off, all, a level threshold, an exact list, or the same per group.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "chi/chilog.h"
#include "control/logcapture.h"

namespace
{
struct LevelName
{
    const char* name;
    const char* levelTag; ///< as the library tags its lines
    UINT32      index;    ///< in g_enableChxLogs
};

/// Severest first.
const LevelName kLevels[] = {
    {"error", "[ERROR]", ChxLogLevelError},       {"warn", "[ WARN]", ChxLogLevelWarn},
    {"config", "[CORE_CFG]", ChxLogLevelCoreCfg}, {"info", "[ INFO]", ChxLogLevelInfo},
    {"verbose", "[VERBOSE]", ChxLogLevelVerbose}, {"full", "[ FULL]", ChxLogLevelFull},
};

struct GroupName
{
    const char* name; ///< lower case, as compared
    const char* groupTag;
    UINT32      bit;
};

const GroupName kGroups[] = {
    {"tbm", "[TBM    ]", ChxLogGroupTBM},
    {"utils", "[UTILS  ]", ChxLogGroupUtils},
    {"f2req", "[F2Req  ]", ChxLogGroupF2Req},
};

const UINT32 kEveryGroup = 0xFFFFFFFFu;
const char   kDebugTag[] = "[DEBUG]";

std::string Lower(std::string text)
{
    for (char& character : text)
    {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

/// The level indexes one name stands for as a threshold (`threshold`) or alone; 0 for an unknown name.
UINT32 LevelBits(const std::string& name, bool threshold)
{
    UINT32 bits = 0;
    for (const LevelName& level : kLevels)
    {
        bits |= 1u << level.index;
        if (name == level.name)
        {
            return threshold ? bits : (1u << level.index);
        }
    }
    return (name == "all") ? bits : 0u;
}

/// The group mask an item's group name stands for; 0 for an unknown name.
UINT32 GroupMask(const std::string& name)
{
    for (const GroupName& group : kGroups)
    {
        if (name == group.name)
        {
            return 1u << group.bit;
        }
    }
    return 0;
}

/// One scope (every group, or one group) and the level names given for it.
struct Scope
{
    UINT32                   groupMask;
    std::vector<std::string> names;
};

/// Adds `name` to the scope of `groupMask`, opening the scope at its first item.
void AddName(std::vector<Scope>& scopes, UINT32 groupMask, const std::string& name)
{
    for (Scope& scope : scopes)
    {
        if (scope.groupMask == groupMask)
        {
            scope.names.push_back(name);
            return;
        }
    }
    scopes.push_back(Scope{groupMask, {name}});
}

/// Splits the comma list into scopes; false for an empty item, an unknown group or a mix of items
/// with and without a group.
bool ReadScopes(const std::string& value, std::vector<Scope>& scopes)
{
    size_t start   = 0;
    int    grouped = -1; // unknown until the first item
    while (start <= value.size())
    {
        size_t      end      = value.find(',', start);
        std::string item     = value.substr(start, (end == std::string::npos) ? std::string::npos : end - start);
        size_t      colon    = item.find(':');
        int         hasGroup = (colon == std::string::npos) ? 0 : 1;
        if (item.empty() || (grouped >= 0 && grouped != hasGroup))
        {
            return false;
        }
        grouped          = hasGroup;
        UINT32 groupMask = hasGroup ? GroupMask(item.substr(0, colon)) : kEveryGroup;
        if (groupMask == 0)
        {
            return false;
        }
        AddName(scopes, groupMask, hasGroup ? item.substr(colon + 1) : item);
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    return true;
}

/// The level index of a line's level tag; false for DEBUG and unknown tags.
bool LevelIndexOf(const std::string& levelTag, UINT32& index)
{
    for (const LevelName& level : kLevels)
    {
        if (levelTag == level.levelTag)
        {
            index = level.index;
            return true;
        }
    }
    return false;
}

/// Whether `groups` (one level's printed groups) holds the line's group; a group tag the grammar does
/// not name is held only when every group is.
bool HoldsGroup(UINT32 groups, const std::string& groupTag)
{
    for (const GroupName& group : kGroups)
    {
        if (groupTag == group.groupTag)
        {
            return (groups & (1u << group.bit)) != 0;
        }
    }
    return groups == kEveryGroup;
}
} // namespace

namespace host
{
bool ParseLiveLog(const std::string& value, LiveLogLevels& levels)
{
    levels            = LiveLogLevels();
    std::string lower = Lower(value);
    if (lower == "off")
    {
        return true;
    }
    std::vector<Scope> scopes;
    if (!ReadScopes(lower, scopes))
    {
        return false;
    }
    LiveLogLevels parsed;
    for (const Scope& scope : scopes)
    {
        for (const std::string& name : scope.names)
        {
            UINT32 bits = LevelBits(name, scope.names.size() == 1);
            if (bits == 0)
            {
                return false;
            }
            for (UINT32 index = 0; index < ChxLogLevelCount; index++)
            {
                parsed.groups[index] |= ((bits >> index) & 1u) ? scope.groupMask : 0u;
            }
        }
    }
    levels = parsed;
    return true;
}

bool LiveLogShows(const LiveLogLevels& levels, const LogLine& line)
{
    UINT32 index = 0;
    if (LevelIndexOf(line.levelTag, index))
    {
        return HoldsGroup(levels.groups[index], line.group);
    }
    if (line.levelTag != kDebugTag)
    {
        return false;
    }
    bool shown = false;
    for (UINT32 groups : levels.groups)
    {
        shown = shown || HoldsGroup(groups, line.group);
    }
    return shown;
}
} // namespace host
