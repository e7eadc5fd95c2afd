// Reading a step's trace events: per-frame reasons in words, the selection's counts, window and ending,
// a lookup's anchor, waits and fill.
#include "support/tracereasons.h"

#include <map>
#include <sstream>

namespace zslsim
{
namespace
{

using HolderTrace::Note;
using HolderTrace::Reason;
using HolderTrace::Walk;
using Event = host::TraceEvent;

// The switch has no default, which lets a compiler warn when an event type is added without a case
// here. Note leaves through the break and shares the final return.
TraceRecord::Type RecordType(Event::Type type)
{
    switch (type)
    {
    case Event::Type::Begin:
        return TraceRecord::Type::Begin;
    case Event::Type::End:
        return TraceRecord::Type::End;
    case Event::Type::Decision:
        return TraceRecord::Type::Decision;
    case Event::Type::Note:
        break;
    }
    return TraceRecord::Type::Note;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 frames".
std::string Plural(uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

/// The note that ended the selection, with its two values.
struct Ending
{
    // Stays false until AddNote stores an ending. The other members mean nothing before that,
    // since the default note is Selected and would otherwise read as a success.
    bool     found  = false;
    Note     note   = Note::Selected;
    uint64_t first  = 0;
    uint64_t second = 0;
};

// Separates the notes that close a selection from those that only report facts on the way. AddNote
// asks this after its own switch, so a note that returns from that switch never counts as an
// ending, even if it is listed here.
bool IsEnding(Note note)
{
    switch (note)
    {
    case Note::Selected:
    case Note::NoRequest:
    case Note::NoZslNeeded:
    case Note::NoFrames:
    case Note::NoMemory:
    case Note::TooFewTaken:
    case Note::NotPublished:
    case Note::NotHeld:
        return true;
    default:
        return false;
    }
}

/// What the trace tells besides the reasons, gathered for the ending's words.
struct SelectionFacts
{
    Ending                   ending;
    std::optional<uint64_t>  producerFrames; ///< set when the producer walk refused its list
    // Meaningful only while producerFrames is set; both come from the same ProducerListShort note.
    uint64_t                 producerWanted = 0;
    size_t                   aeNotSettled   = 0; ///< AeNotSettled decisions before the first frame taken
    bool                     anyTaken       = false;
    std::optional<uint64_t>  consumerFrames;         ///< the consumer list's length as the selection read it
    bool                     consumerWalked = false; ///< the consumer walk ran (and applied its window)
    std::map<Reason, size_t> passedOver;             ///< frames passed over, by reason
};

// Tells the cases apart by the two request counts alone: 0 and 3 mean fresh frames only, 1 and 0 a
// single frame, and every other pair, such as 2 and 1, falls through to the HDR wording.
std::string NoZslNeededWords(uint64_t zsl, uint64_t nonZsl)
{
    if (zsl == 0 && nonZsl != 0)
    {
        return "a capture of fresh frames only needs no ZSL frame";
    }
    if (zsl == 1 && nonZsl == 0)
    {
        return "a single-frame capture needs no ZSL frame";
    }
    return "HDR capture needs no ZSL frame";
}

/// "passed over 4 frames: outside the window (3), corrupt (1)": by reason, in the enum's order.
std::string PassedOverWords(const SelectionFacts& facts)
{
    std::string words;
    size_t      frames = 0;
    for (const auto& [reason, count] : facts.passedOver)
    {
        words += (words.empty() ? "" : ", ") + WordsOfReason(reason) + " (" + std::to_string(count) + ")";
        frames += count;
    }
    return "passed over " + Plural(frames, "frame", "frames") + ": " + words;
}

/// True when every frame passed over lay outside the window (or was not needed).
bool OnlyTheWindowRefused(const SelectionFacts& facts)
{
    // An empty map also gives true, so a selection that passed over nothing still gets the "in the
    // window" wording in TooFewWords.
    for (const auto& entry : facts.passedOver)
    {
        if (entry.first != Reason::OutsideWindow && entry.first != Reason::EnoughFrames)
        {
            return false;
        }
    }
    return true;
}

// Picks the most specific explanation first: nothing asked for, then AE alone, then a general
// sentence with optional clauses. With 2 taken of 5 and three frames outside the window it reads
// "too few frames in the window: 2 frames taken of 5 asked for; passed over 3 frames: outside the
// window (3)".
std::string TooFewWords(const SelectionFacts& facts)
{
    const Ending& ending = facts.ending;
    if (ending.second == 0)
    {
        return "the capture asks for no ZSL frame";
    }
    // Has to be tested before the weaker check below, which is also true for 3 or more. Once any
    // frame was taken, neither AE sentence applies.
    if (!facts.anyTaken && facts.aeNotSettled >= 3)
    {
        return "AE not settled at the three newest frames";
    }
    if (!facts.anyTaken && facts.aeNotSettled > 0)
    {
        return "AE not settled at any frame looked at";
    }
    std::ostringstream words;
    words << (OnlyTheWindowRefused(facts) ? "too few frames in the window: " : "too few frames: ")
          << Plural(ending.first, "frame", "frames") << " taken of " << ending.second << " asked for";
    // The list length is known, yet neither a Window note nor a consumer or AE-gated decision
    // arrived, which is how a walk that never started shows in the trace.
    if (!facts.consumerWalked && facts.consumerFrames.has_value())
    {
        words << "; the consumer list (" << Plural(*facts.consumerFrames, "frame", "frames")
              << ") was too short to walk";
    }
    if (!facts.passedOver.empty())
    {
        words << "; " << PassedOverWords(facts);
    }
    if (facts.producerFrames.has_value())
    {
        words << "; the producer list (" << Plural(*facts.producerFrames, "frame", "frames")
              << ") is too short to top up " << facts.producerWanted;
    }
    return words.str();
}

std::string EndingWords(const SelectionFacts& facts)
{
    const Ending& ending = facts.ending;
    // Must come before the switch, because a default Ending carries Note::Selected and would be
    // reported as "0 frames selected".
    if (!ending.found)
    {
        return "the selection reported no ending";
    }
    // The meaning of the two values depends on the note: taken and asked for with Selected and
    // TooFewTaken, the two request counts with NoZslNeeded, and a slot count in the first alone
    // with NoMemory.
    switch (ending.note)
    {
    case Note::Selected:
        return Plural(ending.first, "frame", "frames") + " selected (" + std::to_string(ending.second) + " asked for)";
    case Note::NoRequest:
        return "no request or no capture description";
    case Note::NoZslNeeded:
        return NoZslNeededWords(ending.first, ending.second);
    case Note::NoFrames:
        return "both frame lists are empty";
    case Note::NoMemory:
        return "no memory for " + Plural(ending.first, "frame slot", "frame slots");
    case Note::TooFewTaken:
        return TooFewWords(facts);
    case Note::NotPublished:
        return "no frame taken could be named";
    case Note::NotHeld:
        return "a selected frame could not be held, the selection was given back";
    default:
        return "the selection reported no ending";
    }
}

// Turns one decision into a WalkReason and updates the facts that EndingWords reads later. Events
// must arrive in trace order, since both the ordering's revision and the AE count depend on what
// came before.
void AddDecision(const Event& event, SelectionTrace& trace, SelectionFacts& facts)
{
    if (event.walk == Walk::Ordering)
    {
        // The ordering leaves out a frame a walk took: that entry carries the final word.
        for (auto entry = trace.reasons.rbegin(); entry != trace.reasons.rend(); ++entry)
        {
            // Searching from the back finds the newest taken entry of the frame. Only its reason
            // and rule change; its taken flag stays true, and the early return keeps the frame out
            // of passedOver. Without a match, the decision is recorded below as an entry of its
            // own.
            if (entry->seq == event.sequenceId && entry->taken)
            {
                entry->reason = WordsOfReason(event.reason);
                entry->rule   = HolderTrace::NameOfReason(event.reason);
                return;
            }
        }
    }
    if (event.walk == Walk::Consumer || event.walk == Walk::AeGated)
    {
        // A decision proves the walk ran even when no Window note was traced. It doesn't set
        // windowKnown, because the bounds are still unknown then.
        facts.consumerWalked = true;
    }
    if (event.taken)
    {
        facts.anyTaken = true;
    }
    else
    {
        facts.passedOver[event.reason]++;
    }
    // Counts only until the first frame is taken: unsettled, unsettled, taken, unsettled gives 2.
    // A later unsettled frame still appears in passedOver.
    if (!event.taken && event.reason == Reason::AeNotSettled && !facts.anyTaken)
    {
        facts.aeNotSettled++;
    }
    trace.reasons.push_back(WalkReason{event.sequenceId, WordsOfWalk(event.walk), event.taken,
                                       WordsOfReason(event.reason), HolderTrace::NameOfReason(event.reason)});
}

// Notes that carry facts are stored and return at once; what is left is checked for being an
// ending, and other notes are ignored.
void AddNote(const Event& event, SelectionTrace& trace, SelectionFacts& facts)
{
    switch (event.note)
    {
    case Note::Requests:
        // The fields are signed because -1 stands for counts that were never reported, so a traced
        // 0 remains distinguishable from no note.
        trace.zslRequests    = static_cast<int64_t>(event.argument);
        trace.nonZslRequests = static_cast<int64_t>(event.second);
        return;
    case Note::LastShutter:
        trace.lastShutterNs = event.argument;
        return;
    case Note::Lists:
        facts.consumerFrames = event.argument;
        return;
    case Note::Window:
        facts.consumerWalked = true;
        trace.windowKnown    = true;
        trace.windowFromNs   = event.argument;
        trace.windowToNs     = event.second;
        return;
    case Note::ProducerListShort:
        facts.producerFrames = event.argument;
        facts.producerWanted = event.second;
        return;
    default:
        break;
    }
    if (IsEnding(event.note))
    {
        // A later ending overwrites an earlier one, so the last one traced on the thread decides
        // the outcome.
        facts.ending = Ending{true, event.note, event.argument, event.second};
    }
}

} // namespace

std::string WordsOfReason(Reason reason)
{
    switch (reason)
    {
    case Reason::Taken:
        return "taken";
    case Reason::TakenUnchecked:
        return "taken unchecked (no metadata to check yet)";
    case Reason::EnoughFrames:
        return "enough frames";
    case Reason::AlreadyUsed:
        return "already used";
    case Reason::OutsideWindow:
        return "outside the window";
    case Reason::Corrupt:
        return "corrupt";
    case Reason::NotIntact:
        return "not intact";
    case Reason::FetchFailed:
        return "metadata buffer not fetched";
    case Reason::NoMetadata:
        return "no metadata";
    case Reason::NoTimestamp:
        return "no timestamp";
    case Reason::AeNotSettled:
        return "AE not settled";
    case Reason::ManualExposure:
        return "manual exposure";
    case Reason::Trimmed:
        return "taken, not kept: the capture asked for fewer frames";
    case Reason::Outranked:
        return "taken, not kept: best-shot ranked other frames higher";
    case Reason::Count:
        break;
    }
    // Reached by Count and by values outside the enum; the number keeps such an event
    // identifiable. A new Reason without a case above also ends up here.
    return "unknown reason " + std::to_string(static_cast<unsigned>(reason));
}

std::string WordsOfWalk(Walk walk)
{
    switch (walk)
    {
    case Walk::Consumer:
        return "consumer";
    case Walk::Producer:
        return "producer";
    case Walk::AeGated:
        return "AE-gated";
    case Walk::Ordering:
        return "ordering";
    case Walk::Count:
        break;
    }
    return "unknown walk " + std::to_string(static_cast<unsigned>(walk));
}

std::vector<TraceRecord> ToTraceRecords(const std::vector<Event>& events, size_t step)
{
    std::vector<TraceRecord> records;
    records.reserve(events.size());
    for (const Event& event : events)
    {
        TraceRecord record;
        record.type     = RecordType(event.type);
        record.timeNs   = event.timeNs;
        record.threadId = event.threadId;
        record.step     = step;
        // Only the fields that belong to the event's type are filled and the others keep their
        // defaults; an End, for instance, gets a name but no argument.
        switch (event.type)
        {
        case Event::Type::Begin:
            record.argument = event.argument;
            record.name     = HolderTrace::NameOfSection(event.section);
            break;
        case Event::Type::End:
            record.name = HolderTrace::NameOfSection(event.section);
            break;
        case Event::Type::Decision:
            record.walk  = WordsOfWalk(event.walk);
            record.seq   = event.sequenceId;
            record.taken = event.taken;
            record.rule  = HolderTrace::NameOfReason(event.reason);
            break;
        case Event::Type::Note:
            record.name     = HolderTrace::NameOfNote(event.note);
            record.argument = event.argument;
            record.second   = event.second;
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

SelectionTrace ReadSelectionTrace(const std::vector<Event>& events, uint64_t threadId)
{
    SelectionTrace trace;
    SelectionFacts facts;
    for (const Event& event : events)
    {
        // Events of other threads may be interleaved in the same list. Letting them in would mix
        // foreign decisions into the reasons and could replace the ending.
        if (event.threadId != threadId)
        {
            continue;
        }
        if (event.type == Event::Type::Decision)
        {
            AddDecision(event, trace, facts);
        }
        else if (event.type == Event::Type::Note)
        {
            AddNote(event, trace, facts);
        }
    }
    // The words are built after the loop because they draw on facts gathered from the whole trace.
    // If no event matches the thread, the outcome says that no ending was reported.
    trace.outcome = EndingWords(facts);
    return trace;
}

LookupTrace ReadLookupTrace(const std::vector<Event>& events, uint64_t threadId)
{
    LookupTrace               lookup;
    // Works as a stack of Begin events still waiting for their End. The pointers refer into
    // `events`, which isn't modified during the loop, so they stay valid.
    std::vector<const Event*> openWaits;
    for (const Event& event : events)
    {
        if (event.threadId != threadId)
        {
            continue;
        }
        if (event.type == Event::Type::Begin && event.section == HolderTrace::Section::LookupWait)
        {
            openWaits.push_back(&event);
        }
        else if (event.type == Event::Type::End && event.section == HolderTrace::Section::LookupWait &&
                 !openWaits.empty())
        {
            // An End closes the newest open Begin: begins at 100 and 150 with ends at 180 and 300
            // give waits of 30 and then 200, listed in the order they ended. The reference names
            // the event itself, so it outlives the pop_back. An End without a Begin is skipped,
            // and a Begin without an End yields no wait.
            const Event& begin = *openWaits.back();
            openWaits.pop_back();
            lookup.waits.push_back(LookupWait{static_cast<uint32_t>(begin.argument), event.timeNs - begin.timeNs});
        }
        else if (event.type == Event::Type::Note && event.note == Note::LookupAnchor)
        {
            // Without a LookupAnchor note the optional stays unset, which keeps "not reported"
            // apart from "not matched".
            lookup.matched = event.argument != 0;
        }
        else if (event.type == Event::Type::Note && event.note == Note::LookupWindow)
        {
            // Only an argument of 0 selects the sliding wording; any other value means the forward
            // fill. If several such notes are traced, the last one stands.
            lookup.fillPhase = (event.argument == 0) ? "slid over the newest complete frames"
                                                     : "filled forward from the oldest complete frame";
        }
    }
    return lookup;
}

} // namespace zslsim
