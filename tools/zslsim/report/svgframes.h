// The frame panel of the timeline: one exposure bar per drawn frame, a fold row wherever frames are
// left out, the AE lane under the bars; and where each drawn frame's bar landed, for the step lanes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "report/runresult.h"
#include "report/svgtime.h"
#include "report/svgtimelineparts.h"
#include "report/svgwriter.h"
#include "report/svgzoom.h"

namespace zslsim
{

/// What the drawn steps did with the frames.
struct FrameMarks
{
    std::map<uint32_t, std::string> notes;    ///< in words: "step 1: taken #2; step 3: returned #1"
    std::set<uint32_t>              selected; ///< kept by any drawn selection
};

FrameMarks FrameMarksOf(const RunResult& run, size_t stepsDrawn);

/// A drawn frame's bar.
struct FramePlace
{
    double left   = 0.0;
    double right  = 0.0;
    double top    = 0.0; ///< of its row
    double height = 0.0; ///< of its row
};

/// The rows of the drawn frames and of the folds between them, from `top` down.
class FrameRows
{
public:
    FrameRows(const RunResult& run, const Zoom& zoom, const TimeMap& time, double top);

    double Top() const { return m_top; }
    double Bottom() const { return m_bottom; }
    /// Null when the frame is not drawn.
    const FramePlace* PlaceOf(uint32_t seq) const;
    /// The narrowest distance between neighbouring drawn frames, in pixels.
    double Pitch() const { return m_pitch; }

    void DrawStripes(SvgWriter& svg) const;
    void Draw(SvgWriter& svg, const FirstSelection& first, const FrameMarks& marks) const;

private:
    struct Row
    {
        size_t frame     = kNoFrame; ///< kNoFrame: a fold
        size_t foldFirst = 0;        ///< the fold's frames
        size_t foldLast  = 0;
        double top       = 0.0;
        double height    = 0.0;
        bool   labelled  = true;
    };

    void AddFold(size_t first, size_t last, double& y);
    void DrawFrame(SvgWriter& svg, const Row& row, const FirstSelection& first, const FrameMarks& marks) const;
    void DrawFold(SvgWriter& svg, const Row& row) const;

    const RunResult&               m_run;
    std::vector<Row>               m_rows;
    std::map<uint32_t, FramePlace> m_places;
    double                         m_top       = 0.0;
    double                         m_bottom    = 0.0;
    double                         m_rowHeight = 18.0;
    double                         m_pitch     = 0.0;
};

inline constexpr double kSvgAeLaneHeight = 42.0;

/// Each drawn frame's AE state and AE state for ZSL as cells along the time axis, settled and not
/// settled in their own colours, from `top` down kSvgAeLaneHeight.
void DrawAeLane(SvgWriter& svg, const RunResult& run, const Zoom& zoom, const TimeMap& time, double top);

} // namespace zslsim
