// What the holder reports of its own work for a tracer: scoped sections (a selection, a walk, a fetch
// that can wait, the scoring call, a lookup's wait, a frame's build and release), one decision per
// frame a walk looks at, and notes on what a selection or lookup was asked and how it ended. Off by
// default; a trace point that is off costs one relaxed load and a branch, evaluates none of its
// arguments and allocates nothing. The platform implements the four entry points; a device maps them
// to its system tracer.
#pragma once

#include <atomic>

#include "chi/chitypes.h"

namespace HolderTrace
{

/// The walk that decided a frame.
#define HOLDER_TRACE_WALKS(X)                                                                                          \
    X(Consumer) /* the complete frames, newest first */                                                                \
    X(Producer) /* the frames still being produced, topping a selection up */                                          \
    X(AeGated)  /* the newest complete frames whose AE state for ZSL settled */                                        \
    X(Ordering) /* the order of the frames the walks took, which keeps as many as the capture asked for */

enum class Walk : UINT8
{
#define HOLDER_TRACE_WALK_ENUM(name) name,
    HOLDER_TRACE_WALKS(HOLDER_TRACE_WALK_ENUM)
#undef HOLDER_TRACE_WALK_ENUM
        Count,
};

/// The rule a walk applied to a frame: the one place where every such rule is named. A decision
/// that takes a frame names Taken or TakenUnchecked; every other reason passes the frame over.
#define HOLDER_TRACE_REASONS(X)                                                                                        \
    X(Taken)          /* every rule passed */                                                                          \
    X(TakenUnchecked) /* taken without its metadata to check (still being produced, or none in it) */                  \
    X(EnoughFrames)   /* every frame wanted was already found */                                                       \
    X(AlreadyUsed)    /* not newer than the last frame an earlier capture used */                                      \
    X(OutsideWindow)  /* its sensor timestamp lies outside the selection window */                                     \
    X(Corrupt)        /* the image TBM reports the frame's buffer corrupt */                                           \
    X(NotIntact)      /* no image buffer could be fetched, or its status says it is not complete */                    \
    X(FetchFailed)    /* the metadata TBM gave no buffer for the frame */                                              \
    X(NoMetadata)     /* the metadata buffer carries no metadata */                                                    \
    X(NoTimestamp)    /* the metadata has no sensor timestamp */                                                       \
    X(AeNotSettled)   /* AE had not settled before any frame was taken */                                              \
    X(ManualExposure) /* a manual-exposure frame, never selected */                                                    \
    X(Trimmed)        /* taken, then left out: the plain order keeps only the frames the capture asked for */          \
    X(Outranked)      /* taken, then left out: best-shot ordering kept frames it ranked higher */

enum class Reason : UINT8
{
#define HOLDER_TRACE_REASON_ENUM(name) name,
    HOLDER_TRACE_REASONS(HOLDER_TRACE_REASON_ENUM)
#undef HOLDER_TRACE_REASON_ENUM
        Count,
};

/// A scoped piece of the holder's work. The argument a section opens with says which one it is.
#define HOLDER_TRACE_SECTIONS(X)                                                                                       \
    X(Selection)    /* one SelectZSLFrames call; argument: the last frame an earlier capture used */                   \
    X(ConsumerWalk) /* argument: frames wanted */                                                                      \
    X(ProducerWalk) /* argument: frames wanted */                                                                      \
    X(AeGatedWalk)  /* argument: frames wanted */                                                                      \
    X(TbmFetch)     /* a fetch that can wait for a frame still being produced; argument: sequence id */                \
    X(Scoring)      /* the scoring library's call over the candidates; argument: candidates */                         \
    X(LookupWait)   /* a lookup waiting for a frame to reach the consumer list; argument: sequence id */               \
    X(FrameBuild)   /* a frame object built for post-processing; argument: the request's frame number */               \
    X(FrameRelease) /* a frame object's buffers and handle given back; argument: its request id (the sequence id) */

enum class Section : UINT8
{
#define HOLDER_TRACE_SECTION_ENUM(name) name,
    HOLDER_TRACE_SECTIONS(HOLDER_TRACE_SECTION_ENUM)
#undef HOLDER_TRACE_SECTION_ENUM
        Count,
};

/// A fact of a selection or a lookup that no single frame carries: what was asked, what the lists
/// held, why a selection ended as it did. Each note carries two values, named here.
#define HOLDER_TRACE_NOTES(X)                                                                                          \
    X(Requests)          /* the capture's counts as parsed: ZSL frames, non-ZSL frames */                              \
    X(Lists)             /* frames looked at: in the consumer list, in the producer list */                            \
    X(LastShutter)       /* the newest consumer frame's QTimer time (ns); the app's capture time (ns) */               \
    X(Window)            /* the consumer walk's window (sensor ns): after (exclusive), up to (inclusive) */            \
    X(ProducerListShort) /* the producer walk looked at no frame: producer frames, frames still wanted */              \
    X(Selected)          /* the selection ended with frames: frames selected, frames asked for */                      \
    X(NoRequest)         /* ended without frames: no request or no capture description; 0, 0 */                        \
    X(NoZslNeeded)       /* ended without frames, the capture needs no ZSL frame: ZSL, non-ZSL counts */               \
    X(NoFrames)          /* ended without frames: both lists empty; 0, 0 */                                            \
    X(NoMemory)          /* ended without frames: no memory for the frame slots; slots, 0 */                           \
    X(TooFewTaken)       /* ended without frames: frames taken, frames asked for */                                    \
    X(NotPublished)      /* ended without frames: no taken offset named a frame; 0, 0 */                               \
    X(NotHeld)           /* ended without frames: a selected frame could not be held; frames selected, 0 */            \
    X(LookupAnchor)      /* a lookup's search: 1 when a complete frame carries the timestamp, else 0; its frame */     \
    X(LookupWindow) /* how a lookup filled its window: 0 newest complete frames, 1 forward from the oldest; frames */

enum class Note : UINT8
{
#define HOLDER_TRACE_NOTE_ENUM(name) name,
    HOLDER_TRACE_NOTES(HOLDER_TRACE_NOTE_ENUM)
#undef HOLDER_TRACE_NOTE_ENUM
        Count,
};

/// Nonzero while a tracer listens. Read relaxed by every trace point: a trace point that races a
/// change either reports or not, both are fine.
extern std::atomic<UINT32> g_enabled;

inline bool On()
{
    return __builtin_expect(g_enabled.load(std::memory_order_relaxed) != 0, 0);
}

// The three reports are cold: the compiler moves each call's set-up out of the path where tracing is
// off, so that path stays the load, the test and the branch.

/// Opens `section` on the calling thread; sections of a thread nest.
VOID BeginSection(Section section, UINT64 argument) __attribute__((cold));

/// Closes the innermost open `section` of the calling thread.
VOID EndSection(Section section) __attribute__((cold));

/// `walk` took (`taken`) or passed over frame `sequenceId` by `reason`.
VOID Decision(Walk walk, UINT32 sequenceId, bool taken, Reason reason) __attribute__((cold));

/// A fact of the selection or lookup running on the calling thread.
VOID Report(Note note, UINT64 first, UINT64 second) __attribute__((cold));

// One `case` of a name function: the enumerator's own name.
#define HOLDER_TRACE_NAME_CASE(name)                                                                                   \
    case Named::name:                                                                                                  \
        return #name;

// A function that names each enumerator of `Enum` (listed by `LIST`) as written, "?" outside the enum.
#define HOLDER_TRACE_NAME_FUNCTION(function, Enum, LIST)                                                               \
    inline const CHAR* function(Enum value)                                                                            \
    {                                                                                                                  \
        using Named = Enum;                                                                                            \
        switch (value)                                                                                                 \
        {                                                                                                              \
            LIST(HOLDER_TRACE_NAME_CASE)                                                                               \
        default:                                                                                                       \
            return "?";                                                                                                \
        }                                                                                                              \
    }

/// "Taken", "AlreadyUsed", ...
HOLDER_TRACE_NAME_FUNCTION(NameOfReason, Reason, HOLDER_TRACE_REASONS)
/// "Consumer", "Producer", "AeGated", "Ordering".
HOLDER_TRACE_NAME_FUNCTION(NameOfWalk, Walk, HOLDER_TRACE_WALKS)
/// "Selection", "TbmFetch", ...
HOLDER_TRACE_NAME_FUNCTION(NameOfSection, Section, HOLDER_TRACE_SECTIONS)
/// "Requests", "Selected", ...
HOLDER_TRACE_NAME_FUNCTION(NameOfNote, Note, HOLDER_TRACE_NOTES)

#undef HOLDER_TRACE_NAME_FUNCTION
#undef HOLDER_TRACE_NAME_CASE

/// A section open for the object's lifetime when tracing was on at its construction. The argument
/// expression is evaluated only then.
class Scope
{
public:
    Scope(Section section, bool open, UINT64 argument) : m_section(section), m_open(open)
    {
        if (m_open)
        {
            BeginSection(section, argument);
        }
    }
    ~Scope()
    {
        if (m_open)
        {
            EndSection(m_section);
        }
    }
    Scope(const Scope&)            = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Section m_section;
    bool    m_open;
};

} // namespace HolderTrace

#define HOLDER_TRACE_CONCAT2(a, b) a##b
#define HOLDER_TRACE_CONCAT(a, b) HOLDER_TRACE_CONCAT2(a, b)

// One decision; the arguments are evaluated only while tracing is on.
#define HOLDER_TRACE_DECISION(walk, sequenceId, taken, reason)                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (::HolderTrace::On())                                                                                       \
        {                                                                                                              \
            ::HolderTrace::Decision((walk), (sequenceId), (taken), (reason));                                          \
        }                                                                                                              \
    } while (0)

// A frame passed over by `reason` (a HolderTrace::Reason enumerator name).
#define HOLDER_TRACE_PASSED(walk, sequenceId, reason)                                                                  \
    HOLDER_TRACE_DECISION(::HolderTrace::Walk::walk, (sequenceId), false, ::HolderTrace::Reason::reason)

// A frame taken by `reason` (Taken or TakenUnchecked).
#define HOLDER_TRACE_TAKEN(walk, sequenceId, reason)                                                                   \
    HOLDER_TRACE_DECISION(::HolderTrace::Walk::walk, (sequenceId), true, ::HolderTrace::Reason::reason)

// One note (a HolderTrace::Note enumerator name); the values are evaluated only while tracing is on.
#define HOLDER_TRACE_NOTE(note, first, second)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        if (::HolderTrace::On())                                                                                       \
        {                                                                                                              \
            ::HolderTrace::Report(::HolderTrace::Note::note, static_cast<UINT64>(first), static_cast<UINT64>(second)); \
        }                                                                                                              \
    } while (0)

// A section from here to the end of the enclosing block; the argument is evaluated only while tracing
// is on.
#define HOLDER_TRACE_SECTION(section, argument)                                                                        \
    const bool                 HOLDER_TRACE_CONCAT(holderTraceOn, __LINE__) = ::HolderTrace::On();                     \
    const ::HolderTrace::Scope HOLDER_TRACE_CONCAT(holderTraceScope, __LINE__)(                                        \
        ::HolderTrace::Section::section, HOLDER_TRACE_CONCAT(holderTraceOn, __LINE__),                                 \
        HOLDER_TRACE_CONCAT(holderTraceOn, __LINE__) ? static_cast<UINT64>(argument) : 0)
