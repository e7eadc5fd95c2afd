// A walker's footfalls: when each step lands and the jolt it gives the camera.
#pragma once

#include <cstdint>
#include <vector>

#include "scenario/scenario.h"

namespace zslsim
{

/// A rate of turn (rad/s) about the camera's axes: x pitch, y yaw, z roll.
struct Rate
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// True when the footfalls jolt the camera at all.
bool FootfallsMove(const Footfalls& footfalls);

/// The jolts' rate at QTimer time `timeNs` (zero between jolts); the step times follow from `seed`.
Rate FootfallRateAt(const Footfalls& footfalls, uint32_t seed, uint64_t timeNs);

/// The QTimer times (ns) at which the jolts that overlap [firstNs, lastNs] begin, ascending; none when
/// the footfalls do not move. Each jolt lasts `footfalls.joltMs` from its start.
std::vector<uint64_t> FootfallStartsNs(const Footfalls& footfalls, uint32_t seed, uint64_t firstNs, uint64_t lastNs);

} // namespace zslsim
