// The conditions the evaluation grades the selection under: each a name and what its seeded
// captures share (randomscenario.h draws the rest).
#pragma once

#include <string>
#include <vector>

#include "eval/randomscenario.h"

namespace zslsim
{

struct Condition
{
    std::string     name;
    CaptureSettings settings;
};

/// Every condition, in the order the figures list them.
const std::vector<Condition>& EvalConditions();

} // namespace zslsim
