// Reading why a selection's walks took or passed over each frame from the library's log lines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "support/walkreasons.h"
#include "zslsim/walklines.h"

namespace
{
using namespace zslsim::test;
using zslsim::FrameSpec;
using zslsim::FrameTag;
using zslsim::ReadSelectionLog;
using zslsim::Scenario;
using zslsim::SelectionLog;
using zslsim::WalkReason;

// Oldest first, and tied to Shot, whose sequence number is 17 + offset: offset -1 gives 16 and
// offset -6 gives 11. Changing this list alone would make the driver lines disagree with the frame
// lines that the cases build from Shot.
const std::vector<uint32_t> kConsumerList{11, 12, 13, 14, 15, 16};

// One expected verdict. ExpectReasons compares all three fields exactly, so a case fixes both the
// reason and the log line it was read from.
struct Want
{
    uint32_t    seq;
    std::string reason;
    // The text without its level tag, or empty where the walk logs nothing that identifies the
    // frame, as in the AE-gated "no handle" case.
    std::string logLine;
};

// The input and the expected result of one reading. The cases fill it by position, so the field
// order matters, and `frames` has a default so that cases whose log says enough can leave it out.
struct WalkCase
{
    std::string            name;
    Lines                  lines;
    std::vector<uint32_t>  zslFinalList; ///< as the driver left it
    // In the order the walk examines the frames: consumer frames from newest to oldest, then
    // producer entries in list order. `zslFinalList` is ascending instead, so {15, 16} goes with
    // reasons for 16 and then 15.
    std::vector<Want>      reasons;
    std::vector<FrameSpec> frames = {}; ///< the scenario's frames, where the walk's log is silent
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// WalkCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const WalkCase& walkCase, std::ostream* out)
{
    *out << walkCase.name;
}

// Changes a copy, so calls can be nested around a temporary Shot. The value decides which frames
// count as used: with 15, frame 16 is still free while 15 and everything older is used.
Shot WithLastZsl(Shot shot, uint32_t lastZsl)
{
    shot.lastZsl = lastZsl;
    return shot;
}

// Both times are distances back from kLastShutter, not points in time, and the larger one gives
// the older bound. Shot's own defaults, 0 and 16000, give the window (0, 16000], which holds all
// six consumer frames.
Shot WithWindow(Shot shot, uint64_t startTime, uint64_t endTime)
{
    shot.startTime = startTime;
    shot.endTime   = endTime;
    return shot;
}

// Sets only the two values printed in the frame line. The corrupt warning is a separate line that
// PassedOver adds when asked, so a status of 0 with an unpickable buffer can also be built without
// it.
Shot WithStatus(Shot shot, uint32_t status, bool pickable)
{
    shot.status   = status;
    shot.pickable = pickable;
    return shot;
}

// Wraps a single message as Lines, because Join takes only whole line sets.
Lines One(const char* levelTag, const std::string& message)
{
    return Lines{Logged(levelTag, message)};
}

// The producer list is empty, so a consumer walk that comes up short has nowhere else to look. The
// "already used" case therefore ends with a refusal that reports 6 consumer and 0 producer frames.
Lines ConsumerDriver(int numZsl, int numNonZsl = 0, int forceZsl = 0)
{
    return DriverLines(numZsl, numNonZsl, forceZsl, kConsumerList, {});
}

/// Every consumer frame passed over, with one frame wanted, in the window (start, end).
Lines NothingInWindow(uint64_t startTime, uint64_t endTime)
{
    Lines lines;
    // Goes from frame 16 down to frame 11. The request count stays at 1 throughout because it
    // falls only when a frame is taken.
    for (int32_t offset = -1; offset >= -6; offset--)
    {
        Lines frame = PassedOver(WithWindow(Shot(offset, 1), startTime, endTime));
        lines.insert(lines.end(), frame.begin(), frame.end());
    }
    return lines;
}

// The expected side of NothingInWindow. Both must build their shots with the same offsets, count
// and window, since the frame line prints all of them and is compared as text.
std::vector<Want> AllOutside(uint64_t startTime, uint64_t endTime)
{
    std::vector<Want> wanted;
    for (int32_t offset = -1; offset >= -6; offset--)
    {
        Shot shot = WithWindow(Shot(offset, 1), startTime, endTime);
        wanted.push_back({shot.seq, "outside the window", FrameLineOf(shot)});
    }
    return wanted;
}

void ExpectReasons(const std::vector<Want>& wanted, const std::vector<WalkReason>& read)
{
    // A fatal check, because the loop indexes both vectors by the size of `wanted`. It leaves only
    // this helper, so the calling test carries on after it.
    ASSERT_EQ(wanted.size(), read.size());
    for (size_t index = 0; index < wanted.size(); index++)
    {
        // Adds the position to a failure message. The expectations below all share the same source
        // lines, so without it the failing entry could not be told apart.
        SCOPED_TRACE("reason " + std::to_string(index));
        EXPECT_EQ(wanted[index].seq, read[index].seq);
        EXPECT_EQ(wanted[index].reason, read[index].reason);
        EXPECT_EQ(wanted[index].logLine, read[index].logLine);
    }
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "AE 1 2 1 taking
// two" becomes "AE_1_2_1_taking_two". The results must differ within one instantiation, so two
// case names must not differ only in punctuation.
std::string CaseName(const testing::TestParamInfo<WalkCase>& caseInfo)
{
    std::string name;
    for (char character : caseInfo.param.name)
    {
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char can hold.
        name += std::isalnum(static_cast<unsigned char>(character)) ? character : '_';
    }
    return name;
}

// The consumer walk: one line set per frame, the verdict read from its values and the lines after it.
std::vector<WalkCase> ConsumerCases()
{
    // The second argument is the count still wanted when the walk reaches the frame, so it drops
    // from 2 to 1 once the newest frame is taken.
    Shot newest(-1, 2);
    Shot second(-2, 1);
    // A walk stops when nothing more is wanted, so older frames have neither lines nor reasons:
    // with one request and frame 16 refused, the list ends at 15. Three unsettled AE states in a
    // row also end it. The final list separates "taken" from "taken, not kept": in "already used"
    // two frames are wanted and only 16 is found, so the list stays empty and 16 is not kept. With
    // forced selection the starting count is the sum of both kinds, 1 + 2 = 3 in the ordering
    // case.
    return {
        {"taken newest first",
         Join({ConsumerDriver(2), Candidate(newest, 2), Candidate(second, 2), PublishLines({15, 16}, -2)}),
         {15, 16},
         {{16, "taken", MatchingLineOf(newest)}, {15, "taken", MatchingLineOf(second)}}},
        {"corrupt buffer",
         Join({ConsumerDriver(1), PassedOver(WithStatus(Shot(-1, 1), 1, false), true), Candidate(Shot(-2, 1), 2)}),
         {15},
         {{16, "corrupt", CorruptLineOf(Shot(-1, 1))}, {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        {"status 0",
         Join({ConsumerDriver(1), PassedOver(WithStatus(Shot(-1, 1), 0, true)), Candidate(Shot(-2, 1), 2)}),
         {15},
         {{16, "not intact", FrameLineOf(WithStatus(Shot(-1, 1), 0, true))},
          {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        // An image fetch that failed leaves the status 0 and logs no corrupt warning.
        {"image fetch failed",
         Join({ConsumerDriver(1), PassedOver(WithStatus(Shot(-1, 1), 0, false)), Candidate(Shot(-2, 1), 2)}),
         {15},
         {{16, "not intact", FrameLineOf(WithStatus(Shot(-1, 1), 0, false))},
          {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        {"no image buffer handle",
         Join({ConsumerDriver(1), One("[ERROR]", NoHandleLineOf(16)), Candidate(Shot(-2, 1), 2)}),
         {15},
         {{16, "no metadata", NoHandleLineOf(16)}, {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        {"no metadata buffer",
         Join({ConsumerDriver(1), One("[ERROR]", NoMetadataLineOf(16)), Candidate(Shot(-2, 1), 2)}),
         {15},
         {{16, "no metadata", NoMetadataLineOf(16)}, {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        {"no timestamp",
         Join({ConsumerDriver(1), One("[ WARN]", NoTimestampLineOf(16)), Candidate(Shot(-2, 1), 2)}),
         {15},
         {{16, "no timestamp", NoTimestampLineOf(16)}, {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        {"AE not settled then settled",
         Join({ConsumerDriver(1), Candidate(Shot(-1, 1), 1), Candidate(Shot(-2, 1), 2)}),
         {15},
         {{16, "AE not settled", AeLineOf(Shot(-1, 1), 1)}, {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        {"AE 1 1 1 ends at the third frame",
         Join({ConsumerDriver(2), Candidate(Shot(-1, 2), 1), Candidate(Shot(-2, 2), 1), Candidate(Shot(-3, 2), 1)}),
         {},
         {{16, "AE not settled", AeLineOf(Shot(-1, 2), 1)},
          {15, "AE not settled", AeLineOf(Shot(-2, 2), 1)},
          {14, "AE not settled", AeLineOf(Shot(-3, 2), 1)}}},
        // Once a frame was taken, older candidates are not tested for their AE state.
        {"AE 1 2 1 taking two",
         Join({ConsumerDriver(2), Candidate(Shot(-1, 2), 1), Candidate(Shot(-2, 2), 2), Candidate(Shot(-3, 1), 1)}),
         {14, 15},
         {{16, "AE not settled", AeLineOf(Shot(-1, 2), 1)},
          {15, "taken", MatchingLineOf(Shot(-2, 2))},
          {14, "taken", MatchingLineOf(Shot(-3, 1))}}},
        {"no AE state while armed",
         Join({ConsumerDriver(1), Candidate(Shot(-1, 1), -1)}),
         {16},
         {{16, "taken", MatchingLineOf(Shot(-1, 1))}}},
        // A dropped manual-exposure frame disarms the AE check like a taken one.
        {"manual exposure disarms the AE check",
         Join({ConsumerDriver(1), Candidate(Shot(-1, 1), 2), DroppedLines(16, 3), Candidate(Shot(-2, 1), 1)}),
         {15},
         {{16, "manual exposure", DroppedLineOf(16)}, {15, "taken", MatchingLineOf(Shot(-2, 1))}}},
        {"already used",
         Join({ConsumerDriver(2), Candidate(WithLastZsl(Shot(-1, 2), 15), 2), PassedOver(WithLastZsl(Shot(-2, 1), 15)),
               PassedOver(WithLastZsl(Shot(-3, 1), 15)), PassedOver(WithLastZsl(Shot(-4, 1), 15)),
               PassedOver(WithLastZsl(Shot(-5, 1), 15)), PassedOver(WithLastZsl(Shot(-6, 1), 15)),
               One("[ERROR]", ProducerRefusedLineOf(6, 0, 1))}),
         {},
         {{16, "taken, not kept", MatchingLineOf(WithLastZsl(Shot(-1, 2), 15))},
          {15, "already used", FrameLineOf(WithLastZsl(Shot(-2, 1), 15))},
          {14, "already used", FrameLineOf(WithLastZsl(Shot(-3, 1), 15))},
          {13, "already used", FrameLineOf(WithLastZsl(Shot(-4, 1), 15))},
          {12, "already used", FrameLineOf(WithLastZsl(Shot(-5, 1), 15))},
          {11, "already used", FrameLineOf(WithLastZsl(Shot(-6, 1), 15))}}},
        // Window (16000 - 4000, 16000 - 2000] = (12000, 14000]: 14000 is in, 12000 is not.
        {"outside the window at both bounds",
         Join({ConsumerDriver(3), PassedOver(WithWindow(Shot(-1, 3), 2000, 4000)),
               PassedOver(WithWindow(Shot(-2, 3), 2000, 4000)), Candidate(WithWindow(Shot(-3, 3), 2000, 4000), 2),
               Candidate(WithWindow(Shot(-4, 2), 2000, 4000), 2), PassedOver(WithWindow(Shot(-5, 1), 2000, 4000)),
               PassedOver(WithWindow(Shot(-6, 1), 2000, 4000)), One("[ERROR]", ProducerRefusedLineOf(6, 0, 1))}),
         {},
         {{16, "outside the window", FrameLineOf(WithWindow(Shot(-1, 3), 2000, 4000))},
          {15, "outside the window", FrameLineOf(WithWindow(Shot(-2, 3), 2000, 4000))},
          {14, "taken, not kept", MatchingLineOf(WithWindow(Shot(-3, 3), 2000, 4000))},
          {13, "taken, not kept", MatchingLineOf(WithWindow(Shot(-4, 2), 2000, 4000))},
          {12, "outside the window", FrameLineOf(WithWindow(Shot(-5, 1), 2000, 4000))},
          {11, "outside the window", FrameLineOf(WithWindow(Shot(-6, 1), 2000, 4000))}}},
        // A far bound beyond the last shutter reaches back to 0; the newest frame is in.
        {"far bound beyond the last shutter",
         Join({ConsumerDriver(1), Candidate(WithWindow(Shot(-1, 1), 0, 20000), 2)}),
         {16},
         {{16, "taken", MatchingLineOf(WithWindow(Shot(-1, 1), 0, 20000))}}},
        // A near bound beyond the last shutter admits nothing.
        {"near bound beyond the last shutter",
         Join({ConsumerDriver(1), NothingInWindow(17000, 20000)}),
         {},
         AllOutside(17000, 20000)},
        // Both counts 0: the walk looks at the newest frame with nothing left to pick.
        {"enough frames",
         Join({ConsumerDriver(0), PassedOver(Shot(-1, 0))}),
         {},
         {{16, "enough frames", FrameLineOf(Shot(-1, 0))}}},
        // One ZSL frame with fresh ones, forced to this strategy: three candidates, the ordering keeps one.
        {"ordering keeps one of three",
         Join({ConsumerDriver(1, 2, 1), Candidate(Shot(-1, 3), 2), Candidate(Shot(-2, 2), 2), Candidate(Shot(-3, 1), 2),
               PublishLines({15}, -2)}),
         {15},
         {{16, "taken, not kept", MatchingLineOf(Shot(-1, 3))},
          {15, "taken", MatchingLineOf(Shot(-2, 2))},
          {14, "taken, not kept", MatchingLineOf(Shot(-3, 1))}}},
    };
}

// The producer walk after a consumer walk that took 16 and 15 (m_lastZSLFrameNumber 14) of four.
std::vector<WalkCase> ProducerCases()
{
    // The count goes 4, 3, 2 as frames 16 and 15 are taken, then stays at 2 because 14 and older
    // are not above the last used frame. Those 2 are what the producer walk has to find.
    Lines consumer = Join({Candidate(WithLastZsl(Shot(-1, 4), 14), 2), Candidate(WithLastZsl(Shot(-2, 3), 14), 2),
                           PassedOver(WithLastZsl(Shot(-3, 2), 14)), PassedOver(WithLastZsl(Shot(-4, 2), 14)),
                           PassedOver(WithLastZsl(Shot(-5, 2), 14)), PassedOver(WithLastZsl(Shot(-6, 2), 14))});
    // Mirrors the shots above argument for argument. A changed count or last used frame must be
    // changed in both places, or the frame line texts no longer match.
    std::vector<Want> consumerTaken{{16, "taken", MatchingLineOf(WithLastZsl(Shot(-1, 4), 14))},
                                    {15, "taken", MatchingLineOf(WithLastZsl(Shot(-2, 3), 14))},
                                    {14, "already used", FrameLineOf(WithLastZsl(Shot(-3, 2), 14))},
                                    {13, "already used", FrameLineOf(WithLastZsl(Shot(-4, 2), 14))},
                                    {12, "already used", FrameLineOf(WithLastZsl(Shot(-5, 2), 14))},
                                    {11, "already used", FrameLineOf(WithLastZsl(Shot(-6, 2), 14))}};
    // For the cases where the producer walk cannot supply the missing two and the driver leaves an
    // empty list. Only the two taken frames change their verdict; the four used ones keep theirs.
    std::vector<Want> notKept = consumerTaken;
    notKept[0].reason = notKept[1].reason = "taken, not kept";

    // Frames 17 and 18 fill the two open places, so 19 to 21 are never looked at and get no
    // reason. The first number in a producer matching line is the index in the producer list,
    // counted from 0, not a negative consumer offset.
    std::vector<Want> toppedUp = consumerTaken;
    toppedUp.push_back({17, "taken", ProducerMatchingLineOf(0, 17, 14)});
    // Entry 1 has no metadata yet: taken on trust, with no line of its own between.
    toppedUp.push_back({18, "taken", ProducerMatchingLineOf(1, 18, 14)});

    // Frame 9 is not above 14, so the walk logs only that it looked at it, and that line is the
    // evidence. Frame 17 passes that test but is then dropped as a manual frame of type 2, so the
    // drop line is its evidence. Nothing is logged for 18 to 20, so the list ends here.
    std::vector<Want> refused = notKept;
    refused.push_back({9, "already used", ProducerLookLineOf(9)});
    refused.push_back({17, "manual exposure", DroppedLineOf(17)});
    // Four frames are wanted in each case and two come from the consumer list. Five producer
    // entries let the walk run, as 5 - 2 = 3 is not below the 2 still missing.
    return {
        {"producer frames top up",
         Join({DriverLines(4, 0, 0, kConsumerList, {17, 18, 19, 20, 21}), consumer,
               One("[ INFO]", ProducerLookLineOf(17)), One("[CORE_CFG]", ProducerMatchingLineOf(0, 17, 14)),
               One("[ INFO]", ProducerLookLineOf(18)), One("[CORE_CFG]", ProducerMatchingLineOf(1, 18, 14)),
               PublishLines({15, 16, 17, 18}, -2)}),
         {15, 16, 17, 18},
         toppedUp},
        {"producer entry used and manual",
         Join({DriverLines(4, 0, 0, kConsumerList, {9, 17, 18, 19, 20}), consumer,
               One("[ INFO]", ProducerLookLineOf(9)), One("[ INFO]", ProducerLookLineOf(17)), DroppedLines(17, 2)}),
         {},
         refused},
        // 3 - 2 < 2: the producer walk looks at nothing.
        {"producer list too short",
         Join({DriverLines(4, 0, 0, kConsumerList, {17, 18, 19}), consumer,
               One("[ERROR]", ProducerRefusedLineOf(6, 3, 2))}),
         {},
         notKept},
    };
}

// The force flag is fixed at 0, and callers must pass a non-zero `numNonZsl`: with 0 the counts
// would describe the other consumer walk, whose lines look different. The list can be replaced for
// the case that needs more than 256 entries.
Lines AeGatedDriver(int numZsl, int numNonZsl, const std::vector<uint32_t>& consumerList = kConsumerList)
{
    return DriverLines(numZsl, numNonZsl, 0, consumerList, {});
}

// Each pair is the AE state followed by the offset. These lines carry no frame number, so the
// reader has to work it out from the offset and the consumer list: with the default list, {1, -2}
// speaks of frame 15.
Lines AeLines(std::initializer_list<std::pair<unsigned, int32_t>> states)
{
    Lines lines;
    for (const auto& state : states)
    {
        lines.push_back(Logged("[CORE_CFG]", AeGatedAeLineOf(state.first, state.second)));
    }
    return lines;
}

// Describes a frame whose fate the log does not fully tell, either because its fetch fails or
// because it lacks the given tags. Fields not set here keep the defaults of FrameSpec.
FrameSpec FrameWith(uint32_t seq, bool fetchFails, std::vector<FrameTag> missing)
{
    FrameSpec frame;
    frame.seq        = seq;
    frame.fetchFails = fetchFails;
    frame.missing    = std::move(missing);
    return frame;
}

// Both ends are included, so 1 and 300 give 300 entries, and a `first` above `last` gives none.
// `last` must be below the largest uint32_t, because the loop ends only when `id` exceeds it.
std::vector<uint32_t> Sequence(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; id++)
    {
        ids.push_back(id);
    }
    return ids;
}

// The AE-gated walk (ZSL frames with fresh ones, not forced): "pAeData" lines by offset, the rest
// replayed from the walk's rules.
std::vector<WalkCase> AeGatedCases()
{
    // A single ZSL request gathers three candidates, and the final list shows which one was kept:
    // 15 in one case, 16 in another. With more requests the walk takes that many, and too few
    // leave the list empty, as in "already used", where three are wanted and two are found. Cases
    // with a trailing frame list cover gaps in the log. In "no AE state while armed" the only walk
    // line has no offset, so three frames get verdicts with empty evidence, worked out from the
    // scenario.
    return {
        {"AE 0 1 5 ends at the third frame",
         Join({AeGatedDriver(2, 1), AeLines({{0, -1}, {1, -2}, {5, -3}})}),
         {},
         {{16, "AE not settled", AeGatedAeLineOf(0, -1)},
          {15, "AE not settled", AeGatedAeLineOf(1, -2)},
          {14, "AE not settled", AeGatedAeLineOf(5, -3)}}},
        {"one ZSL frame gathers three",
         Join({AeGatedDriver(1, 2), AeLines({{2, -1}, {2, -2}, {3, -3}}), PublishLines({15}, -2)}),
         {15},
         {{16, "taken, not kept", AeGatedAeLineOf(2, -1)},
          {15, "taken", AeGatedAeLineOf(2, -2)},
          {14, "taken, not kept", AeGatedAeLineOf(3, -3)}}},
        {"a taken frame disarms the AE check",
         Join({AeGatedDriver(2, 1), AeLines({{1, -1}, {2, -2}, {1, -3}})}),
         {14, 15},
         {{16, "AE not settled", AeGatedAeLineOf(1, -1)},
          {15, "taken", AeGatedAeLineOf(2, -2)},
          {14, "taken", AeGatedAeLineOf(1, -3)}}},
        {"manual exposure disarms the AE check",
         Join({AeGatedDriver(2, 1), AeLines({{2, -1}}), DroppedLines(16, 3), AeLines({{1, -2}, {2, -3}})}),
         {14, 15},
         {{16, "manual exposure", DroppedLineOf(16)},
          {15, "taken", AeGatedAeLineOf(1, -2)},
          {14, "taken", AeGatedAeLineOf(2, -3)}}},
        {"already used",
         Join({AeGatedDriver(3, 1), AeLines({{2, -1}, {2, -2}}), One("[ FULL]", AeGatedUsedLineOf(14, 14, -3)),
               One("[ FULL]", AeGatedUsedLineOf(13, 14, -4)), One("[ FULL]", AeGatedUsedLineOf(12, 14, -5)),
               One("[ FULL]", AeGatedUsedLineOf(11, 14, -6))}),
         {},
         {{16, "taken, not kept", AeGatedAeLineOf(2, -1)},
          {15, "taken, not kept", AeGatedAeLineOf(2, -2)},
          {14, "already used", AeGatedUsedLineOf(14, 14, -3)},
          {13, "already used", AeGatedUsedLineOf(13, 14, -4)},
          {12, "already used", AeGatedUsedLineOf(12, 14, -5)},
          {11, "already used", AeGatedUsedLineOf(11, 14, -6)}}},
        // The fetch gives no handle: passed over without a line, the AE check still armed.
        {"no handle",
         Join({AeGatedDriver(2, 1), AeLines({{1, -2}, {2, -3}, {2, -4}})}),
         {13, 14},
         {{16, "no metadata", ""},
          {15, "AE not settled", AeGatedAeLineOf(1, -2)},
          {14, "taken", AeGatedAeLineOf(2, -3)},
          {13, "taken", AeGatedAeLineOf(2, -4)}},
         {FrameWith(16, true, {})}},
        // A handle without metadata has no AE state and is not dropped: the walk takes it.
        {"no metadata is taken",
         Join({AeGatedDriver(2, 1), One("[ERROR]", "pMetadata is NULL"), AeLines({{1, -2}})}),
         {15, 16},
         {{16, "taken", "pMetadata is NULL"}, {15, "taken", AeGatedAeLineOf(1, -2)}},
         {FrameWith(16, false, {FrameTag::Metadata})}},
        {"no AE state while armed",
         Join({AeGatedDriver(1, 1), One("[ INFO]", "get focusValue = 100.000000")}),
         {16},
         {{16, "taken", ""}, {15, "taken, not kept", ""}, {14, "taken, not kept", ""}},
         {FrameWith(16, false, {FrameTag::AeStateForZsl}), FrameWith(15, false, {FrameTag::AeStateForZsl}),
          FrameWith(14, false, {FrameTag::AeStateForZsl})}},
        // 300 entries give a consumer count of 44: offset -1 is the list's 44th entry, frame 44.
        {"consumer count modulo 256",
         Join({AeGatedDriver(2, 1, Sequence(1, 300)), AeLines({{2, -1}, {2, -2}})}),
         {43, 44},
         {{44, "taken", AeGatedAeLineOf(2, -1)}, {43, "taken", AeGatedAeLineOf(2, -2)}}},
    };
}

// Holds no state of its own. It exists so that one test body can run over the case lists of all
// three walks.
class WalkReasonTest : public testing::TestWithParam<WalkCase>
{
};

TEST_P(WalkReasonTest, ReadsEachExaminedFrame)
{
    Scenario scenario;
    // Empty for the consumer and producer cases, so their verdicts have to come from the log lines
    // and the final list alone.
    scenario.frames  = GetParam().frames;
    SelectionLog log = ReadSelectionLog(GetParam().lines, scenario, GetParam().zslFinalList);
    ExpectReasons(GetParam().reasons, log.reasons);
}

// The prefix keeps the three sets apart, which lets "already used" and "no AE state while armed"
// appear in both the consumer and the AE-gated lists.
INSTANTIATE_TEST_SUITE_P(WalkReasonConsumer, WalkReasonTest, testing::ValuesIn(ConsumerCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(WalkReasonProducer, WalkReasonTest, testing::ValuesIn(ProducerCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(WalkReasonAeGated, WalkReasonTest, testing::ValuesIn(AeGatedCases()), CaseName);

TEST(WalkReasonLog, ConsumerWalkAppliesTheLoggedWindow)
{
    SelectionLog log = ReadSelectionLog(Join({ConsumerDriver(1), Candidate(Shot(-1, 1), 2)}), Scenario(), {16});
    EXPECT_TRUE(log.hasLastShutter);
    EXPECT_EQ(kLastShutter, log.lastShutter);
    // The window is known from the startTime and endTime printed in the consumer frame line, so
    // one examined frame is enough to set this.
    EXPECT_TRUE(log.windowApplies);
}

TEST(WalkReasonLog, NoWindowWithoutAConsumerFrame)
{
    // Eight wanted of six: the consumer walk is not run, the producer walk has nothing.
    SelectionLog shortList = ReadSelectionLog(ConsumerDriver(8), Scenario(), {});
    EXPECT_TRUE(shortList.reasons.empty());
    // The last shutter comes from the driver's own lines, which precede the walks, so it is known
    // even though no frame was examined.
    EXPECT_TRUE(shortList.hasLastShutter);
    EXPECT_FALSE(shortList.windowApplies);

    // Here frames are examined, but the AE-gated lines print no start or end time, so no window
    // may be reported.
    SelectionLog aeGated =
        ReadSelectionLog(Join({AeGatedDriver(2, 1), AeLines({{2, -1}, {2, -2}})}), Scenario(), {15, 16});
    // Shows that the walk was really read, so the missing window below cannot be explained by an
    // empty result.
    EXPECT_EQ(2u, aeGated.reasons.size());
    EXPECT_FALSE(aeGated.windowApplies);
}

TEST(WalkReasonLog, NothingBeforeTheStrategy)
{
    // A capture that needs no ZSL frame leaves the driver before the lists and the walks.
    Lines        lines{Logged("[CORE_CFG]", "numZSLRequests 0, numNonZSLRequests 3, forceZslReqByAlgo 0, "
                                                   "targrtSelectListType 0"),
                Logged("[ INFO]", "HdrCapture zsl no need to select frame from zslqueue")};
    // The log stops before the line with the QTimer time, so the reader must report the last
    // shutter as absent rather than as a time of 0.
    SelectionLog log = ReadSelectionLog(lines, Scenario(), {});
    EXPECT_TRUE(log.reasons.empty());
    EXPECT_FALSE(log.hasLastShutter);
    EXPECT_FALSE(log.windowApplies);
}

TEST(WalkReasonLog, LastShutterBeyondSignedRangeReadsBack)
{
    // The driver prints the unsigned last shutter with %ld: above INT64_MAX it reads negative.
    const uint64_t lastShutter = 0x8000000000000010ull;
    // Eight requests against six frames keep the walks out, leaving just the driver lines. They
    // print this value twice: as 9223372036854775824 in the QTimer line and as
    // -9223372036854775792 in the list size line. Whichever is read, the same 64 bits must come
    // back.
    SelectionLog   log         = ReadSelectionLog(DriverLines(8, 0, 0, kConsumerList, {}, lastShutter), Scenario(), {});
    EXPECT_TRUE(log.hasLastShutter);
    EXPECT_EQ(lastShutter, log.lastShutter);
}

} // namespace
