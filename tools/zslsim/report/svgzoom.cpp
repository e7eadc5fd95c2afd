// The choice of the drawn frames: the frames the steps name, most telling first (what was selected or
// returned, then what was taken, then everything else examined), each admitted while the rows and runs
// stay within their limits.
#include "report/svgzoom.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace zslsim
{
namespace
{
/// Runs closer than this many frames are joined: a fold row would hide less than it costs.
constexpr size_t kJoinGap = 6;

/// Frame indexes a step names, by how telling they are.
struct Named
{
    std::vector<size_t> chosen;   ///< selected, returned, looked for, waited for
    std::vector<size_t> taken;    ///< taken by a walk, the newest frame a window hangs on, rated
    std::vector<size_t> examined; ///< passed over
};

void AddSeq(const RunResult& run, uint32_t seq, std::vector<size_t>& to)
{
    const size_t index = FrameIndexOf(run, seq);
    if (index != kNoFrame)
    {
        to.push_back(index);
    }
}

void AddSelection(const RunResult& run, const StepResult& step, Named& named)
{
    for (uint32_t seq : step.zslFinalList)
    {
        AddSeq(run, seq, named.chosen);
    }
    for (const WalkReason& reason : step.reasons)
    {
        AddSeq(run, reason.seq, reason.taken ? named.taken : named.examined);
    }
    if (step.lastShutterNs != 0)
    {
        const size_t newest = NearestFrame(run, step.lastShutterNs);
        if (newest != kNoFrame)
        {
            named.taken.push_back(newest);
        }
    }
}

void AddLookup(const RunResult& run, const StepResult& step, Named& named)
{
    for (uint32_t seq : step.sequenceIds)
    {
        AddSeq(run, seq, named.chosen);
    }
    for (const LookupWait& wait : step.waits)
    {
        AddSeq(run, wait.seq, named.chosen);
    }
    uint64_t targetNs = 0;
    if (step.kind == StepKind::Find && LookupTargetNs(step, targetNs) && targetNs != 0)
    {
        const size_t nearest = NearestFrame(run, targetNs);
        if (nearest != kNoFrame)
        {
            named.chosen.push_back(nearest);
        }
    }
}

void AddStep(const RunResult& run, const StepResult& step, Named& named)
{
    switch (step.kind)
    {
    case StepKind::Select:
        AddSelection(run, step, named);
        return;
    case StepKind::Find:
    case StepKind::FindHandle:
        AddLookup(run, step, named);
        return;
    case StepKind::ZslOffsets:
        for (uint32_t seq : step.zslFinalList)
        {
            AddSeq(run, seq, named.chosen);
        }
        return;
    case StepKind::Jitter:
        for (const auto& rating : step.jitter)
        {
            AddSeq(run, rating.first, named.taken);
        }
        return;
    case StepKind::AfStatus:
    case StepKind::Advance:
        return;
    }
}

/// The runs that draw every frame of `centres` with its context.
std::vector<FrameRun> RunsAround(const std::set<size_t>& centres, size_t frameCount)
{
    std::vector<FrameRun> runs;
    for (size_t centre : centres)
    {
        const FrameRun around{centre >= kSvgContextFrames ? centre - kSvgContextFrames : 0,
                              std::min(centre + kSvgContextFrames, frameCount - 1)};
        if (!runs.empty() && around.first <= runs.back().last + kJoinGap + 1)
        {
            runs.back().last = std::max(runs.back().last, around.last);
            continue;
        }
        runs.push_back(around);
    }
    return runs;
}

size_t RowsOf(const std::vector<FrameRun>& runs)
{
    size_t rows = 0;
    for (const FrameRun& frames : runs)
    {
        rows += frames.Count();
    }
    return rows;
}

bool Covers(const std::vector<FrameRun>& runs, size_t index)
{
    for (const FrameRun& frames : runs)
    {
        if (index >= frames.first && index <= frames.last)
        {
            return true;
        }
    }
    return false;
}

/// Admits the named frames in order while the limits hold; counts the ones left out.
std::vector<FrameRun> Admit(const std::vector<size_t>& order, size_t frameCount, size_t& unplaced)
{
    std::set<size_t>      centres;
    std::vector<FrameRun> runs;
    std::set<size_t>      refused;
    for (size_t index : order)
    {
        // A frame already inside a run still brings its own neighbours.
        if (centres.count(index) != 0 || refused.count(index) != 0)
        {
            continue;
        }
        centres.insert(index);
        std::vector<FrameRun> wider = RunsAround(centres, frameCount);
        if (RowsOf(wider) <= kSvgMostFrameRows && wider.size() <= kSvgMostFrameRuns)
        {
            runs = std::move(wider);
            continue;
        }
        centres.erase(index);
        refused.insert(index);
    }
    unplaced = 0;
    for (size_t index : refused)
    {
        unplaced += Covers(runs, index) ? 0 : 1;
    }
    return runs;
}

} // namespace

size_t FrameIndexOf(const RunResult& run, uint32_t seq)
{
    const auto found = std::lower_bound(run.frames.begin(), run.frames.end(), seq,
                                        [](const FrameRow& frame, uint32_t wanted) { return frame.seq < wanted; });
    if (found == run.frames.end() || found->seq != seq)
    {
        return kNoFrame;
    }
    return static_cast<size_t>(found - run.frames.begin());
}

size_t NearestFrame(const RunResult& run, uint64_t sensorNs)
{
    size_t   nearest = kNoFrame;
    uint64_t best    = 0;
    for (size_t index = 0; index < run.frames.size(); ++index)
    {
        const uint64_t timestamp = run.frames[index].sensorTimestampNs;
        const uint64_t distance  = timestamp > sensorNs ? timestamp - sensorNs : sensorNs - timestamp;
        if (nearest == kNoFrame || distance < best)
        {
            nearest = index;
            best    = distance;
        }
    }
    return nearest;
}

bool LookupTargetNs(const StepResult& step, uint64_t& targetNs)
{
    if (step.kind != StepKind::Find)
    {
        return false;
    }
    targetNs = step.targetTimestampNs;
    return true;
}

Zoom ZoomFor(const RunResult& run, size_t stepsDrawn)
{
    Zoom         zoom;
    const size_t frameCount = run.frames.size();
    if (frameCount == 0)
    {
        return zoom;
    }
    if (frameCount <= kSvgWholeStreamFrames)
    {
        zoom.runs  = {FrameRun{0, frameCount - 1}};
        zoom.drawn = frameCount;
        return zoom;
    }
    Named named;
    for (size_t i = 0; i < stepsDrawn && i < run.steps.size(); ++i)
    {
        AddStep(run, run.steps[i], named);
    }
    std::vector<size_t> order = named.chosen;
    order.insert(order.end(), named.taken.begin(), named.taken.end());
    order.insert(order.end(), named.examined.begin(), named.examined.end());
    zoom.runs = Admit(order, frameCount, zoom.unplaced);
    if (zoom.runs.empty())
    {
        // No step names a frame: the newest frames are the ones the library would work on.
        zoom.runs = {FrameRun{frameCount - kSvgWholeStreamFrames, frameCount - 1}};
    }
    zoom.drawn   = RowsOf(zoom.runs);
    zoom.leftOut = frameCount - zoom.drawn;
    return zoom;
}

std::string LeftOutRanges(const RunResult& run, const Zoom& zoom)
{
    std::string text;
    size_t      next = 0;
    auto        add  = [&](size_t first, size_t last)
    {
        if (first > last)
        {
            return;
        }
        const std::string from = std::to_string(run.frames[first].seq);
        const std::string to   = std::to_string(run.frames[last].seq);
        text += (text.empty() ? "" : ", ") + (first == last ? from : from + "\xE2\x80\x93" + to);
    };
    for (const FrameRun& frames : zoom.runs)
    {
        if (frames.first > next)
        {
            add(next, frames.first - 1);
        }
        next = frames.last + 1;
    }
    if (next < run.frames.size())
    {
        add(next, run.frames.size() - 1);
    }
    return text;
}

} // namespace zslsim
