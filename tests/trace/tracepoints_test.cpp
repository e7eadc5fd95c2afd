// The trace points themselves: off they evaluate nothing and report nothing; on, a selection's
// sections nest per thread around its decisions, a frame's build and release are sections, the
// recorder keeps a bounded log, and a traced road replays without mismatch.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostplatform/control/hostcallrecord.h"
#include "hostplatform/control/hosttrace.h"
#include "support/framefixture.h"
#include "support/selectfixture.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using HolderTrace::Section;
using host::TraceEvent;
using test::CaptureOf;

// Shared by both trace points and not reset by the fixture, so a test that reads it has to zero it
// first.
int g_evaluated = 0;

// Returns the new count, so the number an event carries also tells which trace point was evaluated
// first.
UINT32 Evaluated()
{
    return static_cast<UINT32>(++g_evaluated);
}

/// One decision and one section, each with an argument that counts its evaluations.
void TracePoints()
{
    // With tracing on and the counter at zero, the decision carries 1 and the section 2. The
    // section lasts until the function returns, which is when its end is reported.
    HOLDER_TRACE_DECISION(HolderTrace::Walk::Consumer, Evaluated(), false, HolderTrace::Reason::AlreadyUsed);
    HOLDER_TRACE_SECTION(TbmFetch, Evaluated());
}

class TracePointTest : public test::HolderTest
{
};

// The same trace points run once with tracing off and once with it on. The second run shows that
// the zero count of the first came from the switch and not from trace points that do nothing.
TEST_F(TracePointTest, OffEvaluatesNoArgumentAndReportsNothing)
{
    g_evaluated = 0;
    TracePoints();
    EXPECT_EQ(g_evaluated, 0);
    EXPECT_TRUE(host::TraceEvents().empty());
    EXPECT_EQ(host::DroppedTraceEvents(), 0u) << "nothing reached the recorder";

    host::EnableTrace(true);
    TracePoints();
    host::EnableTrace(false);
    // One evaluation for each trace point: a macro that named its argument twice when expanding
    // would push this past 2.
    EXPECT_EQ(g_evaluated, 2);
    std::vector<TraceEvent> events = host::TraceEvents();
    // One decision, plus the begin and the end of the section. The indexing below needs all three,
    // hence the ASSERT.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, TraceEvent::Type::Decision);
    EXPECT_EQ(events[0].sequenceId, 1u);
    EXPECT_EQ(events[0].reason, HolderTrace::Reason::AlreadyUsed);
    EXPECT_EQ(events[1].type, TraceEvent::Type::Begin);
    EXPECT_EQ(events[1].section, Section::TbmFetch);
    EXPECT_EQ(events[1].argument, 2u);
    EXPECT_EQ(events[2].type, TraceEvent::Type::End);
    EXPECT_EQ(events[2].section, Section::TbmFetch);
}

TEST_F(TracePointTest, EveryEnumeratorHasItsOwnName)
{
    // A set drops duplicates, so its size reaches Reason::Count only if no two reasons share a
    // name.
    std::set<std::string> names;
    for (UINT8 value = 0; value < static_cast<UINT8>(HolderTrace::Reason::Count); value++)
    {
        names.insert(HolderTrace::NameOfReason(static_cast<HolderTrace::Reason>(value)));
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(HolderTrace::Reason::Count));
    // "?" is the answer for a value without a name, as the check on Count shows. Finding it here
    // would mean that a reason was added without one.
    EXPECT_EQ(names.count("?"), 0u);
    EXPECT_STREQ(HolderTrace::NameOfReason(HolderTrace::Reason::Count), "?");
    EXPECT_STREQ(HolderTrace::NameOfSection(Section::LookupWait), "LookupWait");
    EXPECT_STREQ(HolderTrace::NameOfWalk(HolderTrace::Walk::AeGated), "AeGated");
}

TEST_F(TracePointTest, TheLogIsBoundedAndCountsWhatDidNotFit)
{
    host::EnableTrace(true);
    // Five events more than fit: the log stays at its capacity and the surplus is counted instead
    // of stored. Clearing has to reset both the events and that count.
    for (size_t index = 0; index < host::kTraceCapacity + 5; index++)
    {
        HolderTrace::Decision(HolderTrace::Walk::Producer, static_cast<UINT32>(index), true,
                              HolderTrace::Reason::Taken);
    }
    EXPECT_EQ(host::TraceEvents().size(), host::kTraceCapacity);
    EXPECT_EQ(host::DroppedTraceEvents(), 5u);
    host::ClearTrace();
    EXPECT_TRUE(host::TraceEvents().empty());
    EXPECT_EQ(host::DroppedTraceEvents(), 0u);
}

TEST_F(TracePointTest, EventsNameTheirThread)
{
    host::EnableTrace(true);
    // The section is opened and closed by hand, not by the scoped macro, so that the other
    // thread's decision falls between the two events.
    HolderTrace::BeginSection(Section::LookupWait, 7);
    std::thread other([] { HolderTrace::Decision(HolderTrace::Walk::Consumer, 3, true, HolderTrace::Reason::Taken); });
    // Joining before the section ends fixes the order of the log as begin, decision, end, which
    // the indexes below rely on.
    other.join();
    HolderTrace::EndSection(Section::LookupWait);
    std::vector<TraceEvent> events = host::TraceEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].threadId, events[2].threadId);
    EXPECT_NE(events[0].threadId, events[1].threadId);
    // Less-or-equal, because two events close together may read the same clock value.
    EXPECT_LE(events[0].timeNs, events[1].timeNs);
    EXPECT_LE(events[1].timeNs, events[2].timeNs);
}

// A forked child starts with a copy of its parent's memory, including a thread id the parent has
// already cached. The parent therefore traces once before the fork, so that a stale id would show
// up in the child.
TEST_F(TracePointTest, AForkedChildsEventsNameItsOwnThread)
{
    host::EnableTrace(true);
    HolderTrace::Decision(HolderTrace::Walk::Consumer, 1, true, HolderTrace::Reason::Taken); // caches the id
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Drops the event copied from the parent, so that the child's log should hold exactly its
        // own one.
        host::ClearTrace();
        HolderTrace::Decision(HolderTrace::Walk::Consumer, 2, true, HolderTrace::Reason::Taken);
        const std::vector<TraceEvent> events = host::TraceEvents();
        // Asks the kernel directly for the child's thread id, so the expected value does not come
        // from the cache under test.
        const bool named = events.size() == 1 && events[0].threadId == static_cast<uint64_t>(syscall(SYS_gettid));
        // The child reports only through its exit status. Leaving by _exit skips the exit handlers
        // and keeps it from running on into the rest of the parent's test program.
        _exit(named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's event carried its parent's thread id";
}

/// Checks that each thread's sections close in the reverse order they opened, that every decision
/// happens inside the walk section of its walk, and every note inside a section. The sections seen, by name.
std::multiset<std::string> CheckNesting(const std::vector<TraceEvent>& events)
{
    // One stack of open sections per thread, since events of different threads may interleave in
    // the log while each thread still has to nest properly.
    std::map<uint64_t, std::vector<Section>> open;
    std::multiset<std::string>               seen;
    for (const TraceEvent& event : events)
    {
        // A thread's first event creates its empty stack. As an example, after begin Selection,
        // begin ConsumerWalk, begin TbmFetch and end TbmFetch, the top is ConsumerWalk, and that
        // is where a Consumer decision is expected.
        std::vector<Section>& stack = open[event.threadId];
        if (event.type == TraceEvent::Type::Begin)
        {
            stack.push_back(event.section);
            seen.insert(HolderTrace::NameOfSection(event.section));
        }
        else if (event.type == TraceEvent::Type::End)
        {
            EXPECT_FALSE(stack.empty()) << "an end without a begin";
            // EXPECT does not leave the function, so the stack has to be tested again before
            // back() and pop_back(), which are undefined on an empty vector.
            if (!stack.empty())
            {
                EXPECT_EQ(stack.back(), event.section);
                stack.pop_back();
            }
        }
        else if (event.type == TraceEvent::Type::Note)
        {
            EXPECT_FALSE(stack.empty()) << "a note outside any section: " << HolderTrace::NameOfNote(event.note);
        }
        else
        {
            // The ordering decides after the walks, in the selection itself.
            Section walk = (event.walk == HolderTrace::Walk::Consumer)   ? Section::ConsumerWalk
                           : (event.walk == HolderTrace::Walk::Producer) ? Section::ProducerWalk
                           : (event.walk == HolderTrace::Walk::AeGated)  ? Section::AeGatedWalk
                                                                         : Section::Selection;
            EXPECT_FALSE(stack.empty());
            // Section::Count stands for "no section open". It equals none of the four expected
            // sections, and it avoids calling back() on an empty stack.
            EXPECT_EQ(stack.empty() ? Section::Count : stack.back(), walk) << "frame " << event.sequenceId;
        }
    }
    // Only after the last event can an unclosed section be told from one whose end is still to
    // come.
    for (const auto& entry : open)
    {
        EXPECT_TRUE(entry.second.empty()) << "a section left open";
    }
    return seen;
}

class TracedSelectionTest : public test::SelectTest
{
};

TEST_F(TracedSelectionTest, SectionsNestAroundTheWalksAndTheirDecisions)
{
    MakeCamera();
    FillZslRingBuffer(5);
    host::EnableTrace(true);

    ASSERT_EQ(Select(CaptureOf(2)), 0);
    // Released while tracing is still on, so whatever the release reports has to nest as well, and
    // it must not open a second Selection.
    m_pHolder->ReleaseFrameAndMetadata();

    host::EnableTrace(false);
    std::vector<TraceEvent> events = host::TraceEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, TraceEvent::Type::Begin);
    EXPECT_EQ(events.front().section, Section::Selection);
    std::multiset<std::string> seen = CheckNesting(events);
    EXPECT_EQ(seen.count("Selection"), 1u);
    EXPECT_EQ(seen.count("ConsumerWalk"), 1u);
    // Two frames from two TBMs make four fetches. It is a lower bound, so further fetches do not
    // fail the test.
    EXPECT_GE(seen.count("TbmFetch"), 4u) << "each frame looked at is fetched from both TBMs";
    size_t taken = 0;
    for (const TraceEvent& event : events)
    {
        taken += (event.type == TraceEvent::Type::Decision && event.taken) ? 1 : 0;
    }
    EXPECT_EQ(taken, 2u);
}

// Tracing is not touched here, so the test depends on starting with it off and with an empty log.
TEST_F(TracedSelectionTest, AnUntracedSelectionReportsNothing)
{
    MakeCamera();
    FillZslRingBuffer(5);

    ASSERT_EQ(Select(CaptureOf(2)), 0);
    m_pHolder->ReleaseFrameAndMetadata();

    EXPECT_TRUE(host::TraceEvents().empty());
    EXPECT_EQ(host::DroppedTraceEvents(), 0u);
}

/// What the replay must report again: everything but the clock and the thread.
std::vector<std::string> Described(const std::vector<TraceEvent>& events)
{
    // Plain text lines let a recorded and a replayed road be compared with one EXPECT_EQ and read
    // easily when they differ.
    std::vector<std::string> lines;
    for (const TraceEvent& event : events)
    {
        std::string line = (event.type == TraceEvent::Type::Decision)
                               ? std::string(HolderTrace::NameOfWalk(event.walk)) + " " +
                                     std::to_string(event.sequenceId) + (event.taken ? " taken " : " passed ") +
                                     HolderTrace::NameOfReason(event.reason)
                               : std::string(event.type == TraceEvent::Type::Begin ? "begin " : "end ") +
                                     HolderTrace::NameOfSection(event.section) + " " + std::to_string(event.argument);
        lines.push_back(line);
    }
    return lines;
}

TEST_F(TracedSelectionTest, ATracedRoadReplaysItsTraceCalls)
{
    MakeCamera();
    FillZslRingBuffer(5);
    // Tracing has to be on while the calls are recorded, because the trace calls themselves are
    // expected among the recorded kinds.
    host::EnableTrace(true);
    host::StartCallRecording();
    ASSERT_EQ(Select(CaptureOf(2)), 0);
    m_pHolder->ReleaseFrameAndMetadata();
    std::shared_ptr<const host::CallRecording> pRecording = host::StopCallRecording();
    std::vector<std::string>                   road       = Described(host::TraceEvents());
    ASSERT_FALSE(road.empty());
    std::map<std::string, size_t> kinds;
    for (const auto& entry : host::CallKindCounts(*pRecording))
    {
        kinds[entry.first] = entry.second;
    }
    // Two wanted and two decisions: the walk took the first two frames it looked at and went no
    // further.
    EXPECT_EQ(kinds["TraceDecision"], 2u);
    EXPECT_EQ(kinds["TraceBegin"], kinds["TraceEnd"]);
    // A kind that was not recorded reads as 0 from the map, so the equality above would also hold
    // with no sections at all. This check rules that out.
    EXPECT_GT(kinds["TraceBegin"], 0u);

    host::CallReplayer replayer(pRecording);
    // Replaying twice shows that a run leaves nothing behind that changes the next one. The log is
    // cleared before each run so that it holds only that run's events, and no frame may stay held
    // afterwards.
    for (int run = 0; run < 2; run++)
    {
        host::ClearTrace();
        ASSERT_TRUE(replayer.Run()) << replayer.Mismatch();
        EXPECT_EQ(Described(host::TraceEvents()), road) << "replay " << run;
        EXPECT_TRUE(HeldFrames().empty());
    }
}

class TracedFrameTest : public test::FrameAssemblyTest
{
};

TEST_F(TracedFrameTest, AFramesBuildAndReleaseAreSections)
{
    test::TestCamera& camera = AnnounceCamera(0);
    UINT32            seqId  = AddFrame(camera, 777000111);
    SetSensorMode(camera, seqId, 23, 0x1, 2);
    ChiTBMHolder*         pHolder = TBMHolder_Register(0);
    TBMHolderFrameRequest request = {};
    request.cameraId              = 0;
    request.frameNumber           = seqId;
    request.phyCamId              = 0;
    request.sensorModeIndex       = -1;
    // Switched on after the camera, the frame and the holder are set up, so that the build and the
    // release are the only outermost sections.
    host::EnableTrace(true);

    ASSERT_EQ(TBMHolderGetVxCameraFrameDo(pHolder, &request), CDKResultSuccess);
    // Dropping the frame is what triggers its release, so it has to happen before tracing is
    // switched off.
    request.frame.reset();

    host::EnableTrace(false);
    std::vector<TraceEvent> events = host::TraceEvents();
    CheckNesting(events);
    std::vector<std::string> outer;
    int                      depth = 0;
    for (const TraceEvent& event : events)
    {
        // The depth is raised only for a begin, since && skips the right side otherwise.
        // FrameBuild opens at depth 0 and is listed; a section inside it opens at 1 and is not;
        // once the ends bring the depth back to 0, FrameRelease is listed too. The counter is
        // shared by all threads, unlike the stacks in CheckNesting, so it is right only while the
        // traced work stays on one thread.
        if (event.type == TraceEvent::Type::Begin && depth++ == 0)
        {
            outer.push_back(std::string(HolderTrace::NameOfSection(event.section)) + " " +
                            std::to_string(event.argument));
        }
        if (event.type == TraceEvent::Type::End)
        {
            depth--;
        }
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"FrameBuild " + std::to_string(seqId),
                                               "FrameRelease " + std::to_string(seqId)}));
    EXPECT_EQ(OutstandingHandles(), 0u);
}

} // namespace
