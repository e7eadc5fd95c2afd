// The AE lane: per drawn frame, its AE state and its AE state for ZSL as cells on the time axis, so a
// stretch where AE had not settled shows as red against the settled green.
#include <algorithm>
#include <string>

#include "report/svgframes.h"

namespace zslsim
{
namespace
{
constexpr double kCellHeight = 14.0;

struct AeRow
{
    const char* label;
    const char* idPrefix;
    const char* words; ///< in the tooltip
    uint64_t FrameRow::*state;
    double              offset; ///< below the lane's top
};

constexpr AeRow kAeRows[] = {
    {"AE state", "ae-", "AE state", &FrameRow::aeState, 3.0},
    {"AE for ZSL", "aezsl-", "AE state for ZSL", &FrameRow::aeStateForZsl, 3.0 + kCellHeight + 4.0},
};

void DrawCell(SvgWriter& svg, const FrameRow& frame, const AeRow& row, double left, double right, double top)
{
    const uint64_t    state   = frame.*row.state;
    const bool        known   = frame.hasMetadata;
    const bool        settled = known && IsSettledAeState(state);
    const char*       colour  = !known ? kSvgUnknownColour : settled ? kSvgSettledColour : kSvgUnsettledColour;
    const char*       kind    = !known ? "ae-unknown" : settled ? "ae-settled" : "ae-unsettled";
    const std::string title =
        "frame " + std::to_string(frame.seq) + ": " +
        (known ? std::string(row.words) + " " + AeStateWords(state) + (settled ? ", settled" : ", not settled")
               : std::string("no metadata, ") + row.words + " unknown");
    const double y = top + row.offset;
    svg.Rect(left, y, right - left, kCellHeight,
             SvgAttribute("id", row.idPrefix + std::to_string(frame.seq)) + SvgAttribute("class", kind) +
                 SvgAttribute("fill", colour) + (known ? "" : " stroke=\"#999999\" stroke-dasharray=\"2 2\""),
             title);
    if (known && right - left >= 12.0)
    {
        svg.Text((left + right) / 2.0, y + 10.5, std::to_string(state),
                 " font-size=\"9\" fill=\"#ffffff\" text-anchor=\"middle\"");
    }
}

} // namespace

void DrawAeLane(SvgWriter& svg, const RunResult& run, const Zoom& zoom, const TimeMap& time, double top)
{
    for (const AeRow& row : kAeRows)
    {
        svg.Text(kSvgPlotLeft - 10.0, top + row.offset + 11.0, row.label,
                 " font-size=\"11\" fill=\"#222222\" text-anchor=\"end\"");
    }
    svg.Rect(kSvgPlotLeft, top, kSvgPlotRight - kSvgPlotLeft, kSvgAeLaneHeight - 4.0,
             " fill=\"none\" stroke=\"#dddddd\"");
    for (const FrameRun& frames : zoom.runs)
    {
        for (size_t index = frames.first; index <= frames.last; ++index)
        {
            const FrameRow& frame = run.frames[index];
            const double    left  = time.X(ExposureStartMs(time, frame));
            // A cell reaches to the next frame's exposure, so that the lane reads as one strip.
            const double end   = index < frames.last ? time.X(ExposureStartMs(time, run.frames[index + 1])) - 1.0
                                                     : time.X(ExposureEndMs(time, frame));
            const double right = std::max(end, left + 1.0);
            for (const AeRow& row : kAeRows)
            {
                DrawCell(svg, frame, row, left, right, top);
            }
        }
    }
}

} // namespace zslsim
