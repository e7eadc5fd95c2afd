// The run record's own small helpers: list names and whether every expectation held.
#include "report/runresult.h"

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
    return "?";
}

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

} // namespace zslsim
