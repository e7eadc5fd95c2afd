// The notes a selection reports (what it was asked, what its lists held, how it ended) and the
// ordering's decisions on taken frames it leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/hosttrace.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using HolderTrace::Note;
using HolderTrace::Reason;
using HolderTrace::Walk;
using host::TraceEvent;
using test::BracketCapture;
using test::CaptureOf;
using test::Frames;
using test::Then;
using test::WithAe;
using test::ZslFrame;

// Only the note and its two numbers are kept; time and thread are dropped so that a note can be
// compared with a value fixed in advance. What the numbers mean depends on the note: for Requests
// they are the ZSL frames and the fresh frames asked for.
struct NoteSeen
{
    Note   note;
    UINT64 first;
    UINT64 second;
};

// Also serves the comparison of two optionals, so an expected Requests note has to match in both
// counts.
bool operator==(const NoteSeen& left, const NoteSeen& right)
{
    return left.note == right.note && left.first == right.first && left.second == right.second;
}

std::ostream& operator<<(std::ostream& stream, const NoteSeen& seen)
{
    return stream << HolderTrace::NameOfNote(seen.note) << "(" << seen.first << ", " << seen.second << ")";
}

// Keeps the order of the log, which is what lets the tests read a selection's ending as the last
// element.
std::vector<NoteSeen> NotesOf(const std::vector<TraceEvent>& events)
{
    std::vector<NoteSeen> notes;
    for (const TraceEvent& event : events)
    {
        if (event.type == TraceEvent::Type::Note)
        {
            notes.push_back(NoteSeen{event.note, event.argument, event.second});
        }
    }
    return notes;
}

// Gives the first match only. A note that was not reported comes back as nullopt, which a test can
// compare like any other result.
std::optional<NoteSeen> NoteNamed(const std::vector<NoteSeen>& notes, Note note)
{
    auto found = std::find_if(notes.begin(), notes.end(), [note](const NoteSeen& seen) { return seen.note == note; });
    return (found == notes.end()) ? std::nullopt : std::optional<NoteSeen>(*found);
}

ChiVEVCaptureDataInfo HdrModeCapture()
{
    ChiVEVCaptureDataInfo capture = CaptureOf(2);
    // Clearing first and copying at most one byte less than the array holds keeps the name
    // terminated, because strncpy writes no terminator when the source fills its limit.
    std::memset(capture.captureModeName, 0, sizeof(capture.captureModeName));
    std::strncpy(capture.captureModeName, "hdrNormalmode", sizeof(capture.captureModeName) - 1);
    return capture;
}

struct EndingCase
{
    const char*             name;
    ChiVEVCaptureDataInfo   capture;
    std::vector<ZslFrame>   frames;
    INT                     result;
    std::optional<NoteSeen> requests; ///< the parsed counts, when the selection gets that far
    NoteSeen                ending;
};

// Without this overload GoogleTest would print a failing case as raw bytes.
void PrintTo(const EndingCase& endingCase, std::ostream* pStream)
{
    *pStream << endingCase.name;
}

class SelectionNotesTest : public test::SelectTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(SelectionNotesTest, EndsWithTheNoteOfItsExit)
{
    const EndingCase& endingCase = GetParam();
    host::SetAnchorSelectionAlgorithmType(1);
    MakeCamera();
    FillZslRingBuffer(endingCase.frames);
    // Tracing starts after the ring is filled, so the log is about the selection and not about the
    // setup.
    host::EnableTrace(true);

    EXPECT_EQ(Select(endingCase.capture), endingCase.result);

    host::EnableTrace(false);
    const std::vector<NoteSeen> notes = NotesOf(host::TraceEvents());
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), endingCase.ending) << "the ending is the selection's last note";
    EXPECT_EQ(NoteNamed(notes, Note::Requests), endingCase.requests);
    // Counts by enumerator range and so relies on the ending notes standing together from Selected
    // to NotHeld. An ending declared outside that range would be missed here.
    size_t endings =
        std::count_if(notes.begin(), notes.end(),
                      [](const NoteSeen& seen) { return seen.note >= Note::Selected && seen.note <= Note::NotHeld; });
    EXPECT_EQ(endings, 1u) << "one ending per selection";
    m_pHolder->ReleaseFrameAndMetadata();
}

// In the last case the two older frames are settled, but the three newest are not. The selection
// gives up at those three, so it ends with 0 taken of 2 wanted and result 1, although two usable
// frames were in the ring.
INSTANTIATE_TEST_SUITE_P(
    Exits, SelectionNotesTest,
    ::testing::Values(
        EndingCase{"frames selected", CaptureOf(2), Frames(4), 0, NoteSeen{Note::Requests, 2, 0},
                   NoteSeen{Note::Selected, 2, 2}},
        EndingCase{"an HDR mode needs no ZSL frame", HdrModeCapture(), Frames(4), 1, NoteSeen{Note::Requests, 2, 0},
                   NoteSeen{Note::NoZslNeeded, 2, 0}},
        EndingCase{"fresh frames only need no ZSL frame", CaptureOf(2, 1), Frames(4), 1, NoteSeen{Note::Requests, 0, 2},
                   NoteSeen{Note::NoZslNeeded, 0, 2}},
        EndingCase{"empty lists", CaptureOf(2), {}, 1, NoteSeen{Note::Requests, 2, 0}, NoteSeen{Note::NoFrames, 0, 0}},
        EndingCase{"AE not settled at the three newest frames", CaptureOf(2), Then(Frames(2), Frames(3, WithAe(1))), 1,
                   NoteSeen{Note::Requests, 2, 0}, NoteSeen{Note::TooFewTaken, 0, 2}}),
    [](const ::testing::TestParamInfo<EndingCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

class OrderingDecisionTest : public test::SelectTest, public ::testing::WithParamInterface<INT32>
{
};

// One ZSL frame with fresh frames gathers three candidates and keeps one: the other two are reported
// as left out, trimmed by the plain order or outranked by best-shot ordering.
TEST_P(OrderingDecisionTest, ReportsEveryTakenFrameTheOrderingLeavesOut)
{
    // Type 0 is best-shot ordering and any other value counts as the plain order, which decides
    // the reason expected below.
    const bool plainOrder = GetParam() != 0;
    host::SetAnchorSelectionAlgorithmType(GetParam());
    MakeCamera();
    FillZslRingBuffer(5);
    host::EnableTrace(true);

    ASSERT_EQ(Select(BracketCapture({0, 3})), 0);

    host::EnableTrace(false);
    const std::vector<UINT32> kept = m_pHolder->m_zslFinalList;
    // Has to stop the test on failure, since kept.front() is read further down.
    ASSERT_EQ(kept.size(), 1u);
    std::vector<UINT32> taken;
    std::vector<UINT32> leftOut;
    for (const TraceEvent& event : host::TraceEvents())
    {
        if (event.type != TraceEvent::Type::Decision)
        {
            continue;
        }
        // An ordering decision is reported only for a frame left out, so it is never a taken one.
        // Frames a walk passed over belong to neither list.
        if (event.walk == Walk::Ordering)
        {
            EXPECT_FALSE(event.taken);
            EXPECT_EQ(event.reason, plainOrder ? Reason::Trimmed : Reason::Outranked);
            leftOut.push_back(event.sequenceId);
        }
        else if (event.taken)
        {
            taken.push_back(event.sequenceId);
        }
    }
    ASSERT_EQ(taken.size(), 3u);
    // Built in the order the walks took the frames, so the comparison also fixes the order of the
    // ordering's reports: with 4, 3 and 2 taken and 3 kept, it must report 4, then 2.
    std::vector<UINT32> expected;
    for (UINT32 sequenceId : taken)
    {
        if (sequenceId != kept.front())
        {
            expected.push_back(sequenceId);
        }
    }
    EXPECT_EQ(leftOut, expected);
    m_pHolder->ReleaseFrameAndMetadata();
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderingDecisionTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<INT32>& orderInfo)
                         { return std::string(orderInfo.param == 0 ? "BestShot" : "Plain"); });

// Two of three complete frames are new, so one is missing; one producer entry is too few to top up.
TEST_F(OrderingDecisionTest, AProducerListTooShortIsNoted)
{
    // The type is set directly because a TEST_F has no parameter, and GetParam must not be called
    // from one.
    host::SetAnchorSelectionAlgorithmType(1);
    MakeCamera();
    std::vector<UINT32> complete = FillZslRingBuffer(3);
    // Marks the oldest of the three complete frames as used, which leaves two for a request of
    // three.
    m_pHolder->SetLastZSLFrameinTBM(complete.front());
    AddZslFrame(ZslFrame(), false);
    host::EnableTrace(true);

    EXPECT_EQ(Select(CaptureOf(3)), 1);

    host::EnableTrace(false);
    const std::vector<NoteSeen> notes = NotesOf(host::TraceEvents());
    EXPECT_EQ(NoteNamed(notes, Note::ProducerListShort), (NoteSeen{Note::ProducerListShort, 1, 1}));
    // The short producer list adds nothing, so the count stays at the 2 frames the consumer list
    // gave, of 3 wanted.
    EXPECT_EQ(notes.back(), (NoteSeen{Note::TooFewTaken, 2, 3}));
    m_pHolder->ReleaseFrameAndMetadata();
}

} // namespace
