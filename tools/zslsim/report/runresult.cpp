// The run record's own small helpers: list names and whether every expectation held.
#include "report/runresult.h"

#include <algorithm>

namespace zslsim
{

const char* NameOfFrameList(FrameList list)
{
    switch (list)
    {
    case FrameList::Consumer:
        return "consumer";
    case FrameList::Producer:
        return "producer";
    case FrameList::Gone:
        return "gone";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "?";
}

// Looks at the steps' mismatches alone: a run without steps gives true, and neither `error` nor
// the ledgers change the answer.
bool RunResult::ExpectationsHeld() const
{
    for (const StepResult& step : steps)
    {
        if (!step.mismatches.empty())
        {
            return false;
        }
    }
    return true;
}

bool RunResult::ShowsDeviceTree() const
{
    // Without a host path there is nothing to name, even if `deviceTreeKept` is set.
    if (deviceTree.empty())
    {
        return false;
    }
    // A kept tree shows even when empty of dumps; otherwise one step with a dump is enough.
    return deviceTreeKept ||
           std::any_of(steps.begin(), steps.end(), [](const StepResult& step) { return !step.dumps.empty(); });
}

} // namespace zslsim
