// What each step's lane says: the step's outcome as its head; for a selection the request, the final
// order, the window and every walk's reasons grouped by reason; for a lookup the timestamp, whether a
// frame carried it, what came back and each wait; a failed expectation in full.
#include <algorithm>
#include <cstdio>

#include "report/svgsteps.h"
#include "report/svgtimelineparts.h"
#include "report/svgwords.h"
#include "report/svgzoom.h"

namespace zslsim
{
namespace
{
// Decides what each lane says and marks before anything is drawn, so that its height is known in
// time to choose how many lanes fit. PlanLanes goes through the run's steps and calls PlanLane,
// which picks a planner by the step's kind; the planner sets the head and adds rows of marks and
// paragraphs to the LanePlan. Failed expectations are added last, whatever the kind. A plan points
// back to its StepResult instead of copying it, so the run has to outlive the plans.
constexpr size_t      kHeadColumns = 140; ///< of a 12 px bold head line
// A middle dot as UTF-8 bytes, with a space on either side.
constexpr const char* kDot         = " \xC2\xB7 ";

std::string StepName(const StepResult& step)
{
    return "step " + std::to_string(step.index + 1);
}

// Keeps the text both wrapped and whole: the lines are drawn and counted in the height, the whole
// becomes the tooltip when there is more than one line.
void AddLine(LanePlan& lane, const std::string& text, bool warning = false)
{
    lane.paragraphs.push_back(LaneParagraph{WrapWords(text, kSvgLineColumns), text, warning});
}

// Reads lane.step, so that has to be set before a planner runs. The head reads like "step 3 · kind
// · what", where the number is the index plus 1.
void SetHead(LanePlan& lane, const std::string& what)
{
    lane.whole = StepName(*lane.step) + kDot + NameOfStepKind(lane.step->kind) + kDot + what;
    lane.head  = WrapWords(lane.whole, kHeadColumns);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts)
    {
        // The separator depends on the text so far being non-empty, so an empty part at the front
        // leaves no stray separator.
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

std::string ResultWords(const StepResult& step)
{
    return step.result.has_value() ? "result " + std::to_string(*step.result) : "no result";
}

// The position counted from 1, or 0 when the frame is not in the list: in 7, 5, 8 frame 5 has
// order 2. The 0 does double duty later, as "not kept" in ShapeOf and as "no number" when the mark
// is drawn.
size_t OrderOf(const std::vector<uint32_t>& order, uint32_t seq)
{
    const auto found = std::find(order.begin(), order.end(), seq);
    return found == order.end() ? 0 : static_cast<size_t>(found - order.begin()) + 1;
}

std::string SelectionFacts(const StepResult& step)
{
    std::vector<std::string> facts;
    // A negative ZSL count stands for counts that could not be parsed, and the fresh count is then
    // left out too.
    facts.push_back(step.zslRequests < 0 ? std::string("the capture's frame counts were not parsed")
                                         : "asked for " + std::to_string(step.zslRequests) + " ZSL and " +
                                               std::to_string(step.nonZslRequests) + " fresh frames");
    facts.push_back(step.zslFinalList.empty() ? std::string("nothing selected")
                                              : "final order " + IdList(step.zslFinalList));
    // Frame number 0 is a real frame here; only a negative one means that none was selected.
    if (step.selectedFrameNumber >= 0)
    {
        facts.push_back("selected frame " + std::to_string(step.selectedFrameNumber) + " (sensor timestamp " +
                        std::to_string(step.selectedSensorTimestamp) + " ns)");
    }
    // Both ends at 0 mean no window. One end at 0 is still shown, and PlanSelection uses the same
    // test for the band.
    if (step.windowFromNs != 0 || step.windowToNs != 0)
    {
        facts.push_back("window: sensor timestamps (" + std::to_string(step.windowFromNs) + ", " +
                        std::to_string(step.windowToNs) + "] ns");
    }
    if (step.lastShutterNs != 0)
    {
        facts.push_back("last shutter " + std::to_string(step.lastShutterNs) + " ns");
    }
    facts.push_back(ResultWords(step));
    facts.push_back(std::to_string(step.framesBuilt) + (step.framesBuilt == 1 ? " frame object" : " frame objects") +
                    " built");
    return Joined(facts, "; ");
}

std::string MarkTitle(const StepResult& step, const WalkReason& reason, size_t order)
{
    std::string title = StepName(step) + kDot + reason.walk + " walk" + kDot + "frame " + std::to_string(reason.seq) +
                        ": " + (reason.taken ? "" : "passed over, ") + reason.reason + " (rule " + reason.rule + ")";
    if (order != 0)
    {
        return title + ", #" + std::to_string(order) + " of the final order";
    }
    // Some reasons already say "not kept" in their own words; the addition is skipped for those so
    // that the tooltip does not say it twice.
    if (reason.taken && reason.reason.find("not kept") == std::string::npos)
    {
        title += ", not in the final order";
    }
    return title;
}

// The order counts only for a taken frame. The rule is compared by its exact name, so renaming it
// where reasons are made would turn these marks into plain passed-over ones.
MarkShape ShapeOf(const WalkReason& reason, size_t order)
{
    if (reason.taken)
    {
        return order != 0 ? MarkShape::Kept : MarkShape::TakenDropped;
    }
    return reason.rule == "AeNotSettled" ? MarkShape::PassedAe : MarkShape::Passed;
}

/// "consumer walk — taken: 5, 7, 8; manual exposure: 6; ..." in the order the reasons first came.
std::string WalkWords(const std::string& walk, const std::vector<WalkReason>& reasons)
{
    // A vector of pairs instead of a map, because a map would sort the reasons and lose the order
    // in which they first came. Reasons 5 taken, 6 manual exposure, 7 taken give two groups: taken
    // with 5 and 7, then manual exposure with 6.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> groups;
    for (const WalkReason& reason : reasons)
    {
        if (reason.walk != walk)
        {
            continue;
        }
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto& entry) { return entry.first == reason.reason; });
        if (group == groups.end())
        {
            groups.emplace_back(reason.reason, std::vector<uint32_t>());
            // Adding to the vector can move its storage and invalidate `group`, so it is set anew
            // to the group just added.
            group = groups.end() - 1;
        }
        group->second.push_back(reason.seq);
    }
    std::vector<std::string> parts;
    for (const auto& [words, seqs] : groups)
    {
        parts.push_back(words + ": " + SeqRanges(seqs));
    }
    // The escaped bytes are an em dash in UTF-8; the space after them ends the last hex escape.
    return walk + " walk \xE2\x80\x94 " + Joined(parts, "; ");
}

void PlanSelection(const StepResult& step, LanePlan& lane)
{
    // The outcome says more than the summary, which serves only when there is no outcome.
    SetHead(lane, step.outcome.empty() ? step.summary : step.outcome);
    AddLine(lane, SelectionFacts(step));
    std::vector<std::string> walks;
    for (const WalkReason& reason : step.reasons)
    {
        // Collects each walk's name once, in order of first appearance; that order becomes the
        // order of the rows and of their paragraphs. Reasons of different walks may be interleaved
        // in the step.
        if (std::find(walks.begin(), walks.end(), reason.walk) == walks.end())
        {
            walks.push_back(reason.walk);
        }
    }
    for (const std::string& walk : walks)
    {
        MarkRow row{walk + " walk", {}};
        for (const WalkReason& reason : step.reasons)
        {
            if (reason.walk == walk)
            {
                // A frame passed over by this walk may still be in the final order through another
                // one. It gets 0 here, so that only the walk which took it shows the number.
                const size_t order = reason.taken ? OrderOf(step.zslFinalList, reason.seq) : 0;
                row.marks.push_back(
                    LaneMark{ShapeOf(reason, order), reason.seq, 0, order, MarkTitle(step, reason, order)});
            }
        }
        lane.rows.push_back(std::move(row));
        AddLine(lane, WalkWords(walk, step.reasons));
    }
    if (walks.empty())
    {
        AddLine(lane, "no walk examined a frame");
    }
    // The band is as high as the rows together, so without a row there would be nothing to draw it
    // over. The window's numbers still stand in the facts.
    lane.window = (step.windowFromNs != 0 || step.windowToNs != 0) && !lane.rows.empty();
}

// Tells three cases apart: an unset value means the lookup did not report a match, which is not
// the same as reporting that there was none.
std::string MatchedWords(const StepResult& step)
{
    if (!step.matched.has_value())
    {
        return "whether a frame carried it was not reported";
    }
    return *step.matched ? "a complete frame carried it" : "no complete frame carried it";
}

// Numbers the frames from 1 in the order returned, which need not be the order of the frames on
// the time axis.
void AddFound(const StepResult& step, MarkRow& row)
{
    for (size_t i = 0; i < step.sequenceIds.size(); ++i)
    {
        row.marks.push_back(LaneMark{MarkShape::Found, step.sequenceIds[i], 0, i + 1,
                                     StepName(step) + " returned frame " + std::to_string(step.sequenceIds[i]) +
                                         " as #" + std::to_string(i + 1)});
    }
}

std::string ReturnedWords(const StepResult& step)
{
    return step.sequenceIds.empty() ? std::string("returned no frame")
                                    : "returned " + IdList(step.sequenceIds) + " (in the order returned)";
}

void PlanLookup(const StepResult& step, LanePlan& lane)
{
    uint64_t          targetNs = 0;
    // `targetNs` is used only when this is true. Otherwise the words stay general and the
    // timestamp row is left out, so no mark is placed at 0.
    const bool        known    = LookupTargetNs(step, targetNs);
    const std::string sought =
        known ? "looked for sensor timestamp " + std::to_string(targetNs) + " ns" : "looked for a sensor timestamp";
    SetHead(lane, sought + ": " + MatchedWords(step));
    std::vector<std::string> facts{ReturnedWords(step)};
    if (!step.fillPhase.empty())
    {
        facts.push_back("window " + step.fillPhase);
    }
    facts.push_back(ResultWords(step));
    AddLine(lane, Joined(facts, "; "));
    if (known)
    {
        // The target mark carries its time in `sensorNs` and leaves `seq` at 0, because it is
        // placed by time and not by a frame's bar.
        lane.rows.push_back(MarkRow{
            "timestamp",
            {LaneMark{MarkShape::Target, 0, targetNs, 0, StepName(step) + " " + sought + ": " + MatchedWords(step)}}});
    }
    MarkRow returned{"returned", {}};
    AddFound(step, returned);
    // Added even when nothing came back, so that an empty "returned" row shows the miss.
    lane.rows.push_back(std::move(returned));
    if (step.waits.empty())
    {
        AddLine(lane, "no wait for a frame still being produced");
        // Without waits the lane ends here, with a sentence in place of an empty "waits" row.
        return;
    }
    MarkRow                  waits{"waits", {}};
    std::vector<std::string> words;
    // One pass fills both the row's marks and the words, so the paragraph lists the waits in the
    // same order as the marks.
    for (const LookupWait& wait : step.waits)
    {
        const std::string how = "frame " + std::to_string(wait.seq) + " (" + Milliseconds(wait.durationNs) + ")";
        words.push_back(how);
        waits.marks.push_back(LaneMark{MarkShape::Waited, wait.seq, 0, 0,
                                       StepName(step) + " waited " + Milliseconds(wait.durationNs) + " for frame " +
                                           std::to_string(wait.seq) + " to complete"});
    }
    lane.rows.push_back(std::move(waits));
    AddLine(lane, "waited for " + Joined(words, ", "));
}

// Like PlanLookup but without a timestamp, a match or waits, so it has just the one row and one
// paragraph.
void PlanHandleLookup(const StepResult& step, LanePlan& lane)
{
    SetHead(lane, step.summary);
    AddLine(lane, ReturnedWords(step) + "; " + ResultWords(step));
    MarkRow returned{"returned", {}};
    AddFound(step, returned);
    lane.rows.push_back(std::move(returned));
}

// Shows the step's zslFinalList with the same numbered shape as kept frames, though here the
// number is the place in the offset list. The frames are named only by the marks and their
// tooltips; no paragraph is added.
void PlanOffsets(const StepResult& step, LanePlan& lane)
{
    SetHead(lane, step.summary);
    MarkRow offsets{"offset list", {}};
    for (size_t i = 0; i < step.zslFinalList.size(); ++i)
    {
        offsets.marks.push_back(LaneMark{MarkShape::Kept, step.zslFinalList[i], 0, i + 1,
                                         StepName(step) + ": frame " + std::to_string(step.zslFinalList[i]) + " is #" +
                                             std::to_string(i + 1) + " of the offset list"});
    }
    lane.rows.push_back(std::move(offsets));
}

void PlanJitter(const StepResult& step, LanePlan& lane)
{
    SetHead(lane, step.summary);
    MarkRow                  rated{"rated", {}};
    std::vector<std::string> words;
    // The rank is simply the position in step.jitter. Nothing is sorted here, so "steadiest first"
    // holds only if the list arrives in that order.
    for (size_t rank = 0; rank < step.jitter.size(); ++rank)
    {
        char score[32];
        // %g keeps up to six significant digits and drops trailing zeros, so 0.5 is shown as
        // "0.5". The result fits well within the 32 characters.
        std::snprintf(score, sizeof(score), "%g", static_cast<double>(step.jitter[rank].second));
        const std::string seq = std::to_string(step.jitter[rank].first);
        words.push_back(seq + " (" + score + " mrad)");
        rated.marks.push_back(LaneMark{MarkShape::Rated, step.jitter[rank].first, 0, rank + 1,
                                       StepName(step) + " rated frame " + seq + " #" + std::to_string(rank + 1) + ", " +
                                           score + " mrad"});
    }
    AddLine(lane,
            step.jitter.empty() ? std::string("no frame rated") : "rated, steadiest first: " + Joined(words, ", "));
    lane.rows.push_back(std::move(rated));
}

} // namespace

// Counts wrapped lines, not paragraphs: one paragraph over three lines counts as 3.
size_t LanePlan::LineCount() const
{
    size_t count = 0;
    for (const LaneParagraph& paragraph : paragraphs)
    {
        count += paragraph.lines.size();
    }
    return count;
}

// Must add up exactly what DrawLane steps through, or lanes would overlap or leave gaps. One head
// line, two rows and three lines of words give 12 + 16 + 36 + 42 = 106.
double LanePlan::Height() const
{
    return kSvgLanePad * 2.0 + kSvgLaneHeadLine * static_cast<double>(head.size()) +
           kSvgLaneMarkRow * static_cast<double>(rows.size()) + kSvgLaneWordLine * static_cast<double>(LineCount());
}

LanePlan PlanLane(const StepResult& step)
{
    LanePlan lane;
    // Stores the address of the caller's step, so a temporary must not be passed in.
    lane.step = &step;
    switch (step.kind)
    {
    case StepKind::Select:
        PlanSelection(step, lane);
        break;
    case StepKind::Find:
        PlanLookup(step, lane);
        break;
    case StepKind::FindHandle:
        PlanHandleLookup(step, lane);
        break;
    case StepKind::ZslOffsets:
        PlanOffsets(step, lane);
        break;
    case StepKind::Jitter:
        PlanJitter(step, lane);
        break;
    // These kinds have no frames to mark, so the head alone makes up the lane unless an
    // expectation failed.
    case StepKind::AfStatus:
    case StepKind::Advance:
        SetHead(lane, step.summary);
        break;
    }
    // Runs after the planners so that failures stand at the bottom of the lane, drawn in the
    // warning colour.
    for (const Mismatch& mismatch : step.mismatches)
    {
        AddLine(lane,
                "expectation failed: " + mismatch.key + " expected " + mismatch.expected + ", got " + mismatch.actual,
                true);
    }
    return lane;
}

std::vector<LanePlan> PlanLanes(const RunResult& run, double budget)
{
    std::vector<LanePlan> lanes;
    double                used = 0.0;
    // The loop variable has to stay a reference: each plan keeps the step's address, and a copy
    // would be gone after its turn.
    for (const StepResult& step : run.steps)
    {
        if (lanes.size() == kSvgMostStepLanes)
        {
            break;
        }
        LanePlan lane = PlanLane(step);
        // A lane that fills the budget exactly still fits. The first one that does not ends the
        // loop, even if a later one would be short enough: with a budget of 200 and heights of
        // 106, 100 and 40 only the first is kept. The lanes are thus an unbroken run from the
        // first step, and lane i belongs to step i.
        if (used + lane.Height() > budget)
        {
            break;
        }
        used += lane.Height();
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

} // namespace zslsim
