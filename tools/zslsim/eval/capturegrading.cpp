// One capture graded by pixel sharpness.
#include "eval/capturegrading.h"

#include <random>

namespace zslsim
{
namespace
{

// These values are compared with the AE state, status and frame type that the scenario and the run
// carry as plain numbers.
constexpr uint64_t AeConverged       = 2;
constexpr uint64_t AeLocked          = 3;
constexpr uint32_t StatusValid       = 1;
constexpr uint32_t ManualExposure    = 2;
constexpr uint32_t ManualExposureHdr = 3;

// Joins a run's row to its scenario frame by sequence id; null when the scenario lists no such
// frame. The pointer aims into `scenario.frames`.
const FrameSpec* SpecOf(const Scenario& scenario, uint32_t seq)
{
    for (const FrameSpec& frame : scenario.frames)
    {
        if (frame.seq == seq)
        {
            return &frame;
        }
    }
    return nullptr;
}

// Only the first selection in step order counts towards the grade; later ones are ignored.
const StepResult* FirstSelect(const RunResult& run)
{
    for (const StepResult& step : run.steps)
    {
        if (step.kind == StepKind::Select)
        {
            return &step;
        }
    }
    return nullptr;
}

bool Intact(const FrameSpec& frame)
{
    return frame.status == StatusValid && frame.statusResult == 0 && !frame.fetchFails && !frame.stalled;
}

// Takes measured values from the run's row and injected faults from the scenario's frame.
bool Admitted(const Scenario& scenario, const FrameRow& row, const StepResult& select)
{
    const FrameSpec* pSpec = SpecOf(scenario, row.seq);
    // The window excludes its start and includes its end: from 100 to 200, a timestamp of 100 is
    // out, while 101 and 200 are in.
    const bool inWindow    = row.sensorTimestampNs > select.windowFromNs && row.sensorTimestampNs <= select.windowToNs;
    const bool settled     = row.aeState == AeConverged || row.aeState == AeLocked;
    // Without a last ZSL frame number every frame passes; with 7, frame 7 is out and frame 8 is
    // in.
    const bool unused      = !scenario.lastZSLFrameNumber || row.seq > *scenario.lastZSLFrameNumber;
    const bool manual      = row.frameType == ManualExposure || row.frameType == ManualExposureHdr;
    // The null test must stay ahead of `Intact(*pSpec)`. Requiring a sharpness here is what lets
    // the pickers below dereference it unchecked.
    return pSpec != nullptr && row.list == FrameList::Consumer && inWindow && settled && unused && !manual &&
           Intact(*pSpec) && row.hasMetadata && row.sharpness.has_value();
}

const FrameRow* Sharpest(const std::vector<const FrameRow*>& frames)
{
    const FrameRow* pBest = nullptr;
    for (const FrameRow* pRow : frames)
    {
        // The strict comparison keeps the earlier frame on a tie: of 0.4, 0.7, 0.7 the second
        // wins.
        if (pBest == nullptr || *pRow->sharpness > *pBest->sharpness)
        {
            pBest = pRow;
        }
    }
    return pBest;
}

// Walks backwards, so it relies on ascending order. Locked frames are eligible but passed over
// here, so the result is null when no eligible frame has converged.
const FrameRow* NewestConverged(const std::vector<const FrameRow*>& frames)
{
    for (auto row = frames.rbegin(); row != frames.rend(); ++row)
    {
        if ((*row)->aeState == AeConverged)
        {
            return *row;
        }
    }
    return nullptr;
}

/// A uniform draw by arithmetic of our own, so that a capture grades the same with any standard library.
const FrameRow* RandomFrame(const std::vector<const FrameRow*>& frames, uint32_t seed, uint32_t index)
{
    std::seed_seq  sequence{seed, index, 0x7a4du};
    std::mt19937   generator(sequence);
    // Scales a 32-bit draw to an index below the size: with 5 frames, a draw of 2^31 gives 2. The
    // list must not be empty, which GradeCapture checks first.
    const uint64_t at = (static_cast<uint64_t>(generator()) * frames.size()) >> 32;
    return frames[at];
}

// A null row leaves the rule's entries as the caller passed them in.
void SetPick(CaptureGrade& grade, GradedRule rule, const FrameRow* pRow)
{
    if (pRow != nullptr)
    {
        grade.pick[static_cast<size_t>(rule)]    = *pRow->sharpness;
        grade.pickSeq[static_cast<size_t>(rule)] = pRow->seq;
    }
}

const FrameRow* Among(const std::vector<const FrameRow*>& frames, uint32_t seq)
{
    for (const FrameRow* pRow : frames)
    {
        if (pRow->seq == seq)
        {
            return pRow;
        }
    }
    return nullptr;
}

} // namespace

// The pointers aim into `run.frames`, so the run must outlive the list; its order is that of the
// rows.
std::vector<const FrameRow*> EligibleFrames(const Scenario& scenario, const RunResult& run, const StepResult& select)
{
    std::vector<const FrameRow*> eligible;
    for (const FrameRow& row : run.frames)
    {
        if (Admitted(scenario, row, select))
        {
            eligible.push_back(&row);
        }
    }
    return eligible;
}

// `grade` is written only after every check has passed, and `fault` only when one fails.
bool GradeCapture(const Scenario& scenario, const RunResult& run, uint32_t seed, uint32_t index, CaptureGrade& grade,
                  std::string& fault)
{
    if (!run.error.empty())
    {
        fault = "not set up: " + run.error;
        return false;
    }
    if (!run.ledgers.Clean())
    {
        fault = "ledgers not clean: " + run.ledgers.report;
        return false;
    }
    const StepResult* pSelect = FirstSelect(run);
    // The final list must hold a frame because its front is read below as the library's pick.
    if (pSelect == nullptr || !pSelect->result || *pSelect->result != 0 || pSelect->zslFinalList.empty())
    {
        fault = "nothing selected";
        return false;
    }
    const std::vector<const FrameRow*> eligible = EligibleFrames(scenario, run, *pSelect);
    if (eligible.empty())
    {
        fault = "no eligible frame";
        return false;
    }
    const FrameRow* pBest = Sharpest(eligible);
    grade.seed            = seed;
    grade.capture         = index;
    grade.best            = *pBest->sharpness;
    grade.bestSeq         = pBest->seq;
    // A first frame the rules do not admit is a fault of the library, graded as no pick.
    SetPick(grade, GradedRule::Library, Among(eligible, pSelect->zslFinalList.front()));
    SetPick(grade, GradedRule::Newest, NewestConverged(eligible));
    SetPick(grade, GradedRule::Random, RandomFrame(eligible, seed, index));
    return true;
}

} // namespace zslsim
