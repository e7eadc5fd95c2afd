// The keys each JSON object of a scenario file may hold, in one table: the parser refuses any other
// key with it, and the schema test (scenarios/scenario.schema.json) holds the schema to it.
#pragma once

#include <vector>

namespace zslsim
{
namespace scenariojson
{

/// The objects of a scenario file whose keys form a closed set. A step's and an expectation's keys
/// depend on the step's kind ("do").
enum class ObjectKind
{
    TopLevel,
    Camera,
    Stream,
    Settings,
    Capability,
    Ois,
    Render,
    Generate,
    Shake,
    Footfalls,
    Frame,
    Face,
    Capture,
    SelectStep,
    FindStep,
    FindHandleStep,
    AfStatusStep,
    ZslOffsetsStep,
    JitterStep,
    AdvanceStep,
    SelectExpect,
    LookupExpect,
    AfStatusExpect,
    ZslOffsetsExpect,
    NoExpect,
};

/// One closed object: where it stands in a file and the keys it may hold, in the order the problem
/// texts list them.
struct ObjectKeys
{
    ObjectKind kind;
    /// JSON pointers to the object; "*" stands for any index of an array, "[do=KIND]" picks the
    /// steps of that kind.
    std::vector<const char*> places;
    std::vector<const char*> keys;
};

/// Every closed object of the format, in the order of ObjectKind.
const std::vector<ObjectKeys>& AllObjectKeys();

const ObjectKeys& KeysOf(ObjectKind kind);

} // namespace scenariojson
} // namespace zslsim
