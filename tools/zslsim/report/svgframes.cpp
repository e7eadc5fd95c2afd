// The frame rows: bars coloured by list and by selection, the first selection's order on its bars,
// what the steps did with each frame beside its bar, and the folds that say which frames are left out.
#include "report/svgframes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/svgwords.h"

namespace zslsim
{
namespace
{
constexpr double kFoldHeight    = 16.0;
// An estimate, used to turn the free pixels beside a bar into a number of characters.
constexpr double kNoteCharWidth = 6.2; ///< of the 11 px words beside a bar

using StepWords = std::map<uint32_t, std::vector<std::string>>;

/// "#2" for the second place of `order`, by frame.
std::map<uint32_t, std::string> PlacesIn(const std::vector<uint32_t>& order)
{
    // A frame listed twice keeps its first place, because emplace leaves an existing entry alone:
    // 7, 4, 7 gives 7 "#1" and 4 "#2".
    std::map<uint32_t, std::string> places;
    for (size_t i = 0; i < order.size(); ++i)
    {
        places.emplace(order[i], "#" + std::to_string(i + 1));
    }
    return places;
}

// Turns each walk reason into a phrase, naming the walk unless it is "consumer". A taken frame
// that is also in the final list gets its place appended, so the reason "taken" at second place
// reads "taken #2".
void AddSelectionWords(const StepResult& step, StepWords& words)
{
    const std::map<uint32_t, std::string> kept = PlacesIn(step.zslFinalList);
    for (const WalkReason& reason : step.reasons)
    {
        const auto place = kept.find(reason.seq);
        words[reason.seq].push_back((reason.walk == "consumer" ? "" : reason.walk + " walk: ") + reason.reason +
                                    (reason.taken && place != kept.end() ? " " + place->second : ""));
    }
    // Runs after the reasons, so that only kept frames no reason has mentioned get the plain
    // "selected" phrase.
    for (const auto& [seq, place] : kept)
    {
        if (words.count(seq) == 0)
        {
            words[seq].push_back("selected " + place);
        }
    }
}

// Results go in before waits, so a frame with both reads "returned #1, waited ...". A frame
// returned twice gets one phrase per position.
void AddLookupWords(const StepResult& step, StepWords& words)
{
    for (size_t i = 0; i < step.sequenceIds.size(); ++i)
    {
        words[step.sequenceIds[i]].push_back("returned #" + std::to_string(i + 1));
    }
    for (const LookupWait& wait : step.waits)
    {
        words[wait.seq].push_back("waited " + Milliseconds(wait.durationNs));
    }
}

/// What one step did with each frame it names, in words.
StepWords WordsOfStep(const StepResult& step)
{
    // Phrases are collected by frame in the order they are added; FrameMarksOf later joins them in
    // that same order.
    StepWords words;
    switch (step.kind)
    {
    case StepKind::Select:
        AddSelectionWords(step, words);
        break;
    case StepKind::ZslOffsets:
        for (const auto& [seq, place] : PlacesIn(step.zslFinalList))
        {
            words[seq].push_back("offset list " + place);
        }
        break;
    case StepKind::Find:
    case StepKind::FindHandle:
        AddLookupWords(step, words);
        break;
    case StepKind::Jitter:
        for (size_t rank = 0; rank < step.jitter.size(); ++rank)
        {
            words[step.jitter[rank].first].push_back("jitter rank " + std::to_string(rank + 1));
        }
        break;
    // These steps add no words to a frame. One streamed by an advance step is told apart in
    // FrameTitle instead.
    case StepKind::AfStatus:
    case StepKind::Advance:
        break;
    }
    return words;
}

std::string Fixed3(double value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

// %g drops trailing zeros and keeps six significant digits, so 2.50 shows as 2.5.
std::string Short(double value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string FrameTitle(const FrameRow& frame)
{
    std::string title = "frame " + std::to_string(frame.seq) + " \xC2\xB7 " + NameOfFrameList(frame.list) +
                        " list \xC2\xB7 sensor timestamp " + std::to_string(frame.sensorTimestampNs) +
                        " ns \xC2\xB7 QTimer " + std::to_string(frame.qtimerNs) + " ns \xC2\xB7 exposure " +
                        Fixed3(static_cast<double>(frame.exposureNs) / 1e6) + " ms, rolling shutter skew " +
                        Fixed3(static_cast<double>(frame.rollingShutterSkewNs) / 1e6) + " ms";
    // The AE states, frame type, focus and motion are stated only for a frame with metadata, so
    // the title ends here without it.
    if (!frame.hasMetadata)
    {
        return title + " \xC2\xB7 no metadata";
    }
    title += " \xC2\xB7 AE state " + AeStateWords(frame.aeState) + ", AE state for ZSL " +
             AeStateWords(frame.aeStateForZsl) + " \xC2\xB7 frame type " + std::to_string(frame.frameType) +
             " \xC2\xB7 focus " + Short(static_cast<double>(frame.focusValue)) + " \xC2\xB7 motion " +
             Fixed3(frame.motionMrad) + " mrad";
    return frame.streamedLater ? title + " \xC2\xB7 streamed by an advance step" : title;
}

void DrawOrderBadge(SvgWriter& svg, uint32_t seq, size_t order, double cx, double cy, double rowHeight)
{
    // A row of 18 px gives a radius of 7.56 and a font size of about 9.8; a row of 4 px would give
    // 1.68 and is raised to 3 so the badge stays visible.
    const double radius = std::clamp(rowHeight * 0.42, 3.0, 8.0);
    svg.Circle(cx, cy, radius, " fill=\"#ffffff\" stroke=\"#111111\" stroke-width=\"1\"");
    svg.Text(cx, cy + radius * 0.45, std::to_string(order),
             SvgAttribute("id", "order-" + std::to_string(seq)) +
                 SvgAttribute("font-size", SvgNumber(std::max(radius * 1.3, 5.0))) +
                 " font-weight=\"bold\" fill=\"#111111\" text-anchor=\"middle\"");
}

/// The words beside the bar: to its right, or to its left where there is more room; shortened to
/// the room there is, with the whole words as the label's tooltip then.
void DrawNote(SvgWriter& svg, const std::string& note, double barLeft, double barRight, double y)
{
    const double      rightRoom = kSvgPlotRight - barRight - 8.0;
    const double      leftRoom  = barLeft - 8.0 - kSvgPlotLeft;
    // The right side wins if the whole note fits there or if it has at least as much room. With
    // 100 px right and 300 px left, a note of 20 characters needs 124 px, so it goes left, where
    // 48 columns fit.
    const bool        onRight = rightRoom >= kNoteCharWidth * static_cast<double>(note.size()) || rightRoom >= leftRoom;
    // The room is negative when a bar reaches the plot's edge. It is raised to zero first, because
    // converting a negative double to size_t is undefined.
    const size_t      columns = static_cast<size_t>(std::max(onRight ? rightRoom : leftRoom, 0.0) / kNoteCharWidth);
    const std::string shown   = Abbreviate(note, columns);
    if (shown.empty())
    {
        return;
    }
    const std::string title = shown == note ? "" : note;
    if (onRight)
    {
        svg.Text(barRight + 8.0, y, shown, " font-size=\"11\" fill=\"#555555\"", title);
        return;
    }
    svg.Text(barLeft - 8.0, y, shown, " font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"", title);
}

} // namespace

// Joins the words of the first `stepsDrawn` steps into one note per frame: a comma between phrases
// of one step, a semicolon between steps. A count above the number of steps is harmless, as the
// loop stops at whichever ends first.
FrameMarks FrameMarksOf(const RunResult& run, size_t stepsDrawn)
{
    FrameMarks marks;
    for (size_t i = 0; i < stepsDrawn && i < run.steps.size(); ++i)
    {
        const StepResult& step = run.steps[i];
        // Only a Select step marks frames as selected. An offset list adds words to the note but
        // does not change how the bar is drawn.
        if (step.kind == StepKind::Select)
        {
            marks.selected.insert(step.zslFinalList.begin(), step.zslFinalList.end());
        }
        for (const auto& [seq, words] : WordsOfStep(step))
        {
            std::string note;
            for (const std::string& word : words)
            {
                note += (note.empty() ? "" : ", ") + word;
            }
            // The first mention of a frame creates an empty note here, which is why the separator
            // depends on whether it is empty.
            std::string& all = marks.notes[seq];
            all += (all.empty() ? "" : "; ") + ("step " + std::to_string(step.index + 1) + ": ") + note;
        }
    }
    return marks;
}

// Lays out every row once; the drawing methods and PlaceOf only read the result. `run` is kept by
// reference, so it must outlive this object.
FrameRows::FrameRows(const RunResult& run, const Zoom& zoom, const TimeMap& time, double top) : m_run(run), m_top(top)
{
    // Up to 36 frames get full rows of 18 px, 648 px in all. More frames share 650 px until rows
    // reach 4 px, after which the panel grows: 100 frames give 6.5 px, 200 give 4 px.
    m_rowHeight             = zoom.drawn <= 36 ? 18.0 : std::max(4.0, 650.0 / static_cast<double>(zoom.drawn));
    // Skips labels so that they stay at least 11 px apart: rows of 6.5 px label every second
    // frame, rows of 4 px every third.
    const size_t labelEvery = m_rowHeight >= 11.0 ? 1 : static_cast<size_t>(std::ceil(11.0 / m_rowHeight));
    double       y          = top;
    size_t       next       = 0;
    // Starts at the full plot width, which remains the pitch when no run has two frames.
    m_pitch                 = kSvgPlotRight - kSvgPlotLeft;
    for (const FrameRun& frames : zoom.runs)
    {
        // `next` is one past the last frame handled, so the fold covers exactly the gap before
        // this run. This needs the runs in ascending order and without overlap.
        AddFold(next, frames.first, y);
        // Reset for each run, so the distance across a fold does not count towards the pitch.
        double lastCentre = -1.0;
        for (size_t index = frames.first; index <= frames.last; ++index)
        {
            const FrameRow& frame = run.frames[index];
            const double    left  = time.X(ExposureStartMs(time, frame));
            const double    right = std::max(time.X(ExposureEndMs(time, frame)), left + 1.0);
            // Counted from the start of the run, so the first frame after a fold is labelled
            // whatever labelEvery is.
            m_rows.push_back(Row{index, 0, 0, y, m_rowHeight, (index - frames.first) % labelEvery == 0});
            // DrawFrame looks its frame up here with at(), which throws if the entry is missing,
            // so each frame row needs a place.
            m_places[frame.seq] = FramePlace{left, right, y, m_rowHeight};
            const double centre = (left + right) / 2.0;
            m_pitch             = lastCentre >= 0.0 ? std::min(m_pitch, std::fabs(centre - lastCentre)) : m_pitch;
            lastCentre          = centre;
            y += m_rowHeight;
        }
        next = frames.last + 1;
    }
    AddFold(next, run.frames.size(), y);
    // Keeps 18 px even without rows, room for the "no frames" text that Draw puts at m_top + 13.
    m_bottom = std::max(y, top + 18.0);
}

// `end` is one past the last frame, while the row stores an inclusive foldLast: 3 and 7 make a
// fold of frames 3 to 6. An empty range adds no row and leaves `y` as it was.
void FrameRows::AddFold(size_t first, size_t end, double& y)
{
    if (first >= end)
    {
        return;
    }
    m_rows.push_back(Row{kNoFrame, first, end - 1, y, kFoldHeight, true});
    y += kFoldHeight;
}

// The pointer refers into m_places, which is filled only by the constructor, so it stays valid as
// long as this object.
const FramePlace* FrameRows::PlaceOf(uint32_t seq) const
{
    const auto found = m_places.find(seq);
    return found == m_places.end() ? nullptr : &found->second;
}

// Must be drawn before the bars, since SVG paints later elements on top and these fills are opaque
// across the plot.
void FrameRows::DrawStripes(SvgWriter& svg) const
{
    bool shaded = false;
    for (const Row& row : m_rows)
    {
        if (row.frame == kNoFrame)
        {
            svg.Rect(kSvgPlotLeft, row.top, kSvgPlotRight - kSvgPlotLeft, row.height, " fill=\"#fbf3e4\"");
            // Restarts the alternation, so the first frame under a fold is always unshaded.
            shaded = false;
            continue;
        }
        if (shaded)
        {
            svg.Rect(kSvgPlotLeft, row.top, kSvgPlotRight - kSvgPlotLeft, row.height, " fill=\"#f4f4f4\"");
        }
        shaded = !shaded;
    }
}

void FrameRows::Draw(SvgWriter& svg, const FirstSelection& first, const FrameMarks& marks) const
{
    svg.Text(kSvgPlotLeft - 10.0, m_top - 10.0, "seq", " font-size=\"11\" fill=\"#555555\" text-anchor=\"end\"");
    if (m_rows.empty())
    {
        svg.Text((kSvgPlotLeft + kSvgPlotRight) / 2.0, m_top + 13.0, "no frames",
                 " font-size=\"12\" fill=\"#555555\" text-anchor=\"middle\"");
        return;
    }
    for (const Row& row : m_rows)
    {
        if (row.frame == kNoFrame)
        {
            DrawFold(svg, row);
        }
        else
        {
            DrawFrame(svg, row, first, marks);
        }
    }
}

void FrameRows::DrawFrame(SvgWriter& svg, const Row& row, const FirstSelection& first, const FrameMarks& marks) const
{
    const FrameRow&   frame  = m_run.frames[row.frame];
    const FramePlace& place  = m_places.at(frame.seq);
    const double      middle = row.top + row.height / 2.0;
    if (row.labelled)
    {
        // The font follows the row height within 7 to 12 px: a row of 18 px gives 12, one of 6.5
        // px gives 7.
        const double fontSize = std::min(12.0, std::max(row.height * 0.8, 7.0));
        svg.Text(kSvgPlotLeft - 10.0, middle + fontSize * 0.35, std::to_string(frame.seq),
                 SvgAttribute("font-size", SvgNumber(fontSize)) + " text-anchor=\"end\" fill=\"#222222\"");
    }
    const double barH   = std::max(row.height * 0.72, 2.0);
    const auto   order  = first.order.find(frame.seq);
    const auto   note   = marks.notes.find(frame.seq);
    // The outline marks a frame kept by any drawn selection, whereas the badge below uses only the
    // order in `first`; a bar can have one without the other.
    const bool   bold   = marks.selected.count(frame.seq) != 0;
    const char*  colour = ListColour(frame.list);
    svg.Rect(place.left, middle - barH / 2.0, place.right - place.left, barH,
             SvgAttribute("id", "frame-" + std::to_string(frame.seq)) + SvgAttribute("fill", colour) +
                 (bold ? std::string(" stroke=\"#111111\" stroke-width=\"2\"")
                       : " fill-opacity=\"0.35\"" + SvgAttribute("stroke", colour)) +
                 (frame.hasMetadata ? "" : " stroke-dasharray=\"3 2\""),
             FrameTitle(frame));
    // Drawn after the bar so that it lies on top of it.
    if (order != first.order.end())
    {
        DrawOrderBadge(svg, frame.seq, order->second, (place.left + place.right) / 2.0, middle, row.height);
    }
    std::string words = note != marks.notes.end() ? note->second : std::string();
    // A step's reason may already say this, so the words are searched first to avoid saying it
    // twice. Otherwise a note becomes, for example, "step 1: returned #1 (no metadata)".
    if (!frame.hasMetadata && words.find("no metadata") == std::string::npos)
    {
        words += words.empty() ? "no metadata" : " (no metadata)";
    }
    // Lower rows cannot hold 11 px text without running into their neighbours. With the row
    // heights set in the constructor, notes disappear from 60 drawn frames on.
    if (row.height >= 11.0 && !words.empty())
    {
        DrawNote(svg, words, place.left, place.right, middle + 4.0);
    }
}

void FrameRows::DrawFold(SvgWriter& svg, const Row& row) const
{
    // foldLast is inclusive, hence the + 1. AddFold never stores an empty fold, so the count is at
    // least one.
    const size_t      count = row.foldLast - row.foldFirst + 1;
    const std::string first = std::to_string(m_run.frames[row.foldFirst].seq);
    const std::string last  = std::to_string(m_run.frames[row.foldLast].seq);
    const std::string words = "\xE2\x8B\xAF " + std::to_string(count) + (count == 1 ? " frame" : " frames") +
                              " left out: seq " + (count == 1 ? first : first + "\xE2\x80\x93" + last) +
                              " \xE2\x8B\xAF";
    svg.Text(kSvgPlotLeft - 10.0, row.top + 11.5, "\xE2\x8B\xAE",
             " font-size=\"11\" fill=\"#8a6d3b\" text-anchor=\"end\"");
    svg.Text((kSvgPlotLeft + kSvgPlotRight) / 2.0, row.top + 11.5, words,
             SvgAttribute("id", "fold-" + first) + " font-size=\"11\" fill=\"#8a6d3b\" text-anchor=\"middle\"");
}

} // namespace zslsim
