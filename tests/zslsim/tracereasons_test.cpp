// Reading a step's trace: each frame's reason in words, the selection's ending in words with what the
// walks found, a lookup's anchor, waits and fill; events of other threads are not the step's.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/tracereasons.h"

namespace
{
using HolderTrace::Note;
using HolderTrace::Reason;
using HolderTrace::Section;
using HolderTrace::Walk;
using host::TraceEvent;

// The values carry no meaning beyond being different: events with kClient belong to the step being
// read, those with kOther must be ignored.
constexpr uint64_t kClient = 100;
constexpr uint64_t kOther  = 200;

// Value-initialised first, so fields a note does not use are zero. What the two numbers mean
// depends on the note: for TooFewTaken they are frames taken and frames asked for, for Window the
// start and the end.
TraceEvent NoteEvent(Note note, uint64_t first, uint64_t second, uint64_t thread = kClient)
{
    TraceEvent event = {};
    event.type       = TraceEvent::Type::Note;
    event.threadId   = thread;
    event.note       = note;
    event.argument   = first;
    event.second     = second;
    return event;
}

// `taken` is derived from the reason, so an event cannot contradict itself. Outranked therefore
// gives false, even for a frame that an earlier walk took.
TraceEvent DecisionEvent(Walk walk, uint32_t seq, Reason reason, uint64_t thread = kClient)
{
    TraceEvent event = {};
    event.type       = TraceEvent::Type::Decision;
    event.threadId   = thread;
    event.walk       = walk;
    event.sequenceId = seq;
    event.taken      = reason == Reason::Taken || reason == Reason::TakenUnchecked;
    event.reason     = reason;
    return event;
}

// Builds one half of a begin and end pair. The tests put the frame number on the Begin and pass 0
// on the End, so a reader has to remember the number until the section closes.
TraceEvent SectionEvent(TraceEvent::Type type, Section section, uint64_t argument, uint64_t timeNs)
{
    TraceEvent event = {};
    event.type       = type;
    event.threadId   = kClient;
    event.section    = section;
    event.argument   = argument;
    event.timeNs     = timeNs;
    return event;
}

// One trace and the exact sentence it must turn into. The name becomes part of the test name, so
// it may hold only letters and digits and must be unique.
struct EndingCase
{
    const char*             name;
    std::vector<TraceEvent> events;
    std::string             outcome;
};

void PrintTo(const EndingCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

// TooFewTaken alone does not settle the sentence; the decisions before it do. Three AeNotSettled
// refusals give the short AE sentence, refusals purely by the window are blamed on the window, and
// mixed ones are counted per reason. In ProducerListTooShort, 1 of 3 frames was taken, so 2 are
// left to top up. NoZslNeeded is told apart by its numbers: (0, 2) is fresh frames only, (1, 0) a
// single frame and (3, 1) HDR.
const EndingCase kEndingCases[] = {
    {"Selected",
     {NoteEvent(Note::Requests, 2, 0), DecisionEvent(Walk::Consumer, 8, Reason::Taken),
      DecisionEvent(Walk::Consumer, 7, Reason::Taken), NoteEvent(Note::Selected, 2, 2)},
     "2 frames selected (2 asked for)"},
    {"FreshFramesOnly", {NoteEvent(Note::NoZslNeeded, 0, 2)}, "a capture of fresh frames only needs no ZSL frame"},
    {"SingleFrame", {NoteEvent(Note::NoZslNeeded, 1, 0)}, "a single-frame capture needs no ZSL frame"},
    {"HdrMode", {NoteEvent(Note::NoZslNeeded, 3, 1)}, "HDR capture needs no ZSL frame"},
    {"BothListsEmpty", {NoteEvent(Note::Lists, 0, 0), NoteEvent(Note::NoFrames, 0, 0)}, "both frame lists are empty"},
    {"AeNotSettledAtTheThreeNewest",
     {NoteEvent(Note::Window, 0, 10), DecisionEvent(Walk::Consumer, 8, Reason::AeNotSettled),
      DecisionEvent(Walk::Consumer, 7, Reason::AeNotSettled), DecisionEvent(Walk::Consumer, 6, Reason::AeNotSettled),
      NoteEvent(Note::TooFewTaken, 0, 3)},
     "AE not settled at the three newest frames"},
    {"OnlyTheWindowRefused",
     {NoteEvent(Note::Window, 0, 10), DecisionEvent(Walk::Consumer, 8, Reason::OutsideWindow),
      DecisionEvent(Walk::Consumer, 7, Reason::Taken), DecisionEvent(Walk::Consumer, 6, Reason::OutsideWindow),
      NoteEvent(Note::TooFewTaken, 1, 3)},
     "too few frames in the window: 1 frame taken of 3 asked for; passed over 2 frames: outside the window (2)"},
    {"ProducerListTooShort",
     {NoteEvent(Note::Window, 0, 10), DecisionEvent(Walk::Consumer, 8, Reason::AlreadyUsed),
      DecisionEvent(Walk::Consumer, 7, Reason::Taken), DecisionEvent(Walk::Consumer, 6, Reason::Corrupt),
      NoteEvent(Note::ProducerListShort, 2, 2), NoteEvent(Note::TooFewTaken, 1, 3)},
     "too few frames: 1 frame taken of 3 asked for; passed over 2 frames: already used (1), corrupt (1); the "
     "producer list (2 frames) is too short to top up 2"},
    {"ConsumerListTooShortToWalk",
     {NoteEvent(Note::Lists, 4, 0), NoteEvent(Note::TooFewTaken, 0, 5)},
     "too few frames in the window: 0 frames taken of 5 asked for; the consumer list (4 frames) was too short to "
     "walk"},
    {"NothingAskedFor", {NoteEvent(Note::TooFewTaken, 0, 0)}, "the capture asks for no ZSL frame"},
    {"NotHeld", {NoteEvent(Note::NotHeld, 2, 0)}, "a selected frame could not be held, the selection was given back"},
    {"AnotherThreadsEndingIsNotThisOne", {NoteEvent(Note::Selected, 1, 1, kOther)}, "the selection reported no ending"},
};

class SelectionEnding : public testing::TestWithParam<EndingCase>
{
};

TEST_P(SelectionEnding, SaysWhyInWords)
{
    // Compares the whole sentence, so any change of wording, plural or punctuation in the reader
    // must be repeated in the table.
    EXPECT_EQ(zslsim::ReadSelectionTrace(GetParam().events, kClient).outcome, GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Endings, SelectionEnding, testing::ValuesIn(kEndingCases),
                         [](const testing::TestParamInfo<EndingCase>& endingInfo) { return endingInfo.param.name; });

TEST(SelectionTrace, ReasonsCountsAndWindowComeFromTheEvents)
{
    // Frame 7 is decided on the other thread and must leave no entry. Frame 10 is decided twice,
    // first by the producer walk and then by the ordering, and must leave one. Frames 9, 8 and 10
    // remain, in the order they were examined.
    const std::vector<TraceEvent> events = {
        NoteEvent(Note::Requests, 1, 2),
        NoteEvent(Note::LastShutter, 5000, 4000),
        NoteEvent(Note::Window, 1000, 5000),
        DecisionEvent(Walk::Consumer, 9, Reason::NoTimestamp),
        DecisionEvent(Walk::Consumer, 8, Reason::Taken),
        DecisionEvent(Walk::Consumer, 7, Reason::Taken, kOther),
        DecisionEvent(Walk::Producer, 10, Reason::TakenUnchecked),
        DecisionEvent(Walk::Ordering, 10, Reason::Outranked),
        NoteEvent(Note::Selected, 1, 1),
    };
    const zslsim::SelectionTrace trace = zslsim::ReadSelectionTrace(events, kClient);
    EXPECT_EQ(trace.zslRequests, 1);
    EXPECT_EQ(trace.nonZslRequests, 2);
    EXPECT_EQ(trace.lastShutterNs, 5000u);
    // A separate flag tells whether a Window note was seen, so a window starting at 0 is not
    // mistaken for no window.
    EXPECT_TRUE(trace.windowKnown);
    EXPECT_EQ(trace.windowFromNs, 1000u);
    EXPECT_EQ(trace.windowToNs, 5000u);
    // One entry per frame examined on the client's thread; the ordering's verdict replaces the taking
    // walk's words, the walk stays the one that took it.
    ASSERT_EQ(trace.reasons.size(), 3u);
    EXPECT_EQ(trace.reasons[0].seq, 9u);
    EXPECT_EQ(trace.reasons[0].reason, "no timestamp");
    // `reason` is the wording for people, `rule` the enumerator's own name. Both are checked
    // because they can drift apart.
    EXPECT_EQ(trace.reasons[0].rule, "NoTimestamp");
    EXPECT_FALSE(trace.reasons[0].taken);
    EXPECT_EQ(trace.reasons[1].reason, "taken");
    EXPECT_EQ(trace.reasons[2].walk, "producer");
    // Stays true although the Outranked event itself carries false: the frame was taken by its
    // walk and dropped only when ranked.
    EXPECT_TRUE(trace.reasons[2].taken);
    EXPECT_EQ(trace.reasons[2].reason, "taken, not kept: best-shot ranked other frames higher");
    EXPECT_EQ(trace.reasons[2].rule, "Outranked");
}

TEST(SelectionTrace, EveryReasonAndWalkHasWordsOfItsOwn)
{
    std::vector<std::string> seen;
    // Count closes the enumeration, so a reason added before it is covered by this loop at once
    // and fails until it has words of its own.
    for (unsigned value = 0; value < static_cast<unsigned>(Reason::Count); ++value)
    {
        const std::string words = zslsim::WordsOfReason(static_cast<Reason>(value));
        EXPECT_EQ(words.find("unknown"), std::string::npos) << value;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), words), 0) << words << " names two reasons";
        seen.push_back(words);
    }
    // The value past the last reason must give the fallback text. This also shows that searching
    // for "unknown" above can really detect a reason without words.
    EXPECT_NE(zslsim::WordsOfReason(Reason::Count).find("unknown"), std::string::npos);
    for (unsigned value = 0; value < static_cast<unsigned>(Walk::Count); ++value)
    {
        EXPECT_EQ(zslsim::WordsOfWalk(static_cast<Walk>(value)).find("unknown"), std::string::npos) << value;
    }
}

TEST(LookupTrace, AnchorWaitsAndFill)
{
    // A fetch opens and closes inside the first wait. Its End must not close the wait, and it must
    // not appear as a wait itself. The waits then last 34000 - 1000 = 33000 and 40500 - 40000 =
    // 500.
    const std::vector<TraceEvent> events = {
        SectionEvent(TraceEvent::Type::Begin, Section::LookupWait, 11, 1000),
        SectionEvent(TraceEvent::Type::Begin, Section::TbmFetch, 11, 1100),
        SectionEvent(TraceEvent::Type::End, Section::TbmFetch, 0, 1200),
        SectionEvent(TraceEvent::Type::End, Section::LookupWait, 0, 34000),
        SectionEvent(TraceEvent::Type::Begin, Section::LookupWait, 12, 40000),
        SectionEvent(TraceEvent::Type::End, Section::LookupWait, 0, 40500),
        NoteEvent(Note::LookupAnchor, 1, 12),
        NoteEvent(Note::LookupWindow, 1, 4),
    };
    const zslsim::LookupTrace lookup = zslsim::ReadLookupTrace(events, kClient);
    // An assertion that stops the test, because the next line dereferences the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(lookup.matched.has_value());
    EXPECT_TRUE(*lookup.matched);
    ASSERT_EQ(lookup.waits.size(), 2u);
    EXPECT_EQ(lookup.waits[0].seq, 11u);
    EXPECT_EQ(lookup.waits[0].durationNs, 33000u);
    EXPECT_EQ(lookup.waits[1].seq, 12u);
    EXPECT_EQ(lookup.waits[1].durationNs, 500u);
    EXPECT_EQ(lookup.fillPhase, "filled forward from the oldest complete frame");

    // The same events read for a thread that recorded none of them. `matched` must be unset rather
    // than false: no lookup was seen, which differs from a lookup that found no match.
    const zslsim::LookupTrace silent = zslsim::ReadLookupTrace(events, kOther);
    EXPECT_FALSE(silent.matched.has_value());
    EXPECT_TRUE(silent.waits.empty());
    EXPECT_TRUE(silent.fillPhase.empty());
}

} // namespace
