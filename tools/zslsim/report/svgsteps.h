// The step lanes under the frames: one lane per step, in the run's order, with the step's words (what
// it asked, what it got, why, each reason in full) and marks on the time axis at the frames it
// examined, kept, returned or waited for, at the timestamp it looked for, and a selection's window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/runresult.h"
#include "report/svgframes.h"
#include "report/svgtime.h"
#include "report/svgwriter.h"

namespace zslsim
{

/// At most this many lanes, whatever the number of steps.
inline constexpr size_t kSvgMostStepLanes = 100;

// A lane from the top: padding, its head lines, its rows of marks, its lines of words, padding.
inline constexpr double kSvgLanePad      = 6.0;
inline constexpr double kSvgLaneHeadLine = 16.0;
inline constexpr double kSvgLaneMarkRow  = 18.0;
inline constexpr double kSvgLaneWordLine = 14.0;

enum class MarkShape
{
    Kept,         ///< taken and in the final order (numbered)
    TakenDropped, ///< taken by a walk, left out of the final order
    Passed,       ///< passed over
    PassedAe,     ///< passed over: AE not settled
    Found,        ///< returned by a lookup (numbered)
    Waited,       ///< a lookup waited for it to complete
    Rated,        ///< rated by the jitter query (numbered by rank)
    Target,       ///< the sensor timestamp a lookup looked for
};

struct LaneMark
{
    MarkShape   shape    = MarkShape::Passed;
    uint32_t    seq      = 0; ///< the frame; not for Target
    uint64_t    sensorNs = 0; ///< Target only
    size_t      number   = 0; ///< drawn in the mark when not 0
    std::string title;        ///< the tooltip: everything the mark stands for, in full
};

/// One row of marks, e.g. one walk of a selection.
struct MarkRow
{
    std::string           label;
    std::vector<LaneMark> marks;
};

/// Words of a lane, wrapped onto lines; the whole paragraph is the lines' tooltip.
struct LaneParagraph
{
    std::vector<std::string> lines;
    std::string              whole;
    bool                     warning = false; ///< a failed expectation
};

/// What a step's lane shows, decided before anything is drawn so that its height is known.
struct LanePlan
{
    const StepResult*          step = nullptr;
    std::vector<std::string>   head;  ///< the step and its outcome, wrapped
    std::string                whole; ///< the head before it was wrapped
    std::vector<MarkRow>       rows;
    std::vector<LaneParagraph> paragraphs;     ///< the words, none cut
    bool                       window = false; ///< a selection window is drawn over the rows

    size_t LineCount() const;
    double Height() const;
};

/// The lane of one step.
LanePlan PlanLane(const StepResult& step);

/// Lanes for the steps from the first on, as many as fit in `budget` pixels and kSvgMostStepLanes.
std::vector<LanePlan> PlanLanes(const RunResult& run, double budget);

/// The lane at `top`, its marks over the drawn frames' bars; a mark whose frame is not drawn is
/// counted at the row's end instead.
void DrawLane(SvgWriter& svg, const RunResult& run, const LanePlan& lane, const FrameRows& rows, const TimeMap& time,
              double top, bool shaded);

} // namespace zslsim
