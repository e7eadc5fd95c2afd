// What the holder reports of its own work for a tracer: scoped sections (a selection, a walk, a fetch
// that can wait, the scoring call, a lookup's wait, a frame's build and release) and one decision per
// frame a walk looks at. Off by default; a trace point that is off costs one relaxed load and a branch,
// evaluates none of its arguments and allocates nothing. The platform implements the three entry
// points; a device maps them to its system tracer.
#pragma once

#include <atomic>

#include "chi/chitypes.h"

namespace HolderTrace
{

/// The walk that decided a frame.
#define HOLDER_TRACE_WALKS(X)                                                                                          \
    X(Consumer) /* the complete frames, newest first */                                                                \
    X(Producer) /* the frames still being produced, topping a selection up */                                          \
    X(AeGated)  /* the newest complete frames whose AE state for ZSL settled */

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
    X(ManualExposure) /* a manual-exposure frame, never selected */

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
    X(FrameRelease) /* a frame object's buffers and handle given back; argument: its frame number */

enum class Section : UINT8
{
#define HOLDER_TRACE_SECTION_ENUM(name) name,
    HOLDER_TRACE_SECTIONS(HOLDER_TRACE_SECTION_ENUM)
#undef HOLDER_TRACE_SECTION_ENUM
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

// One `case` of a name function: the enumerator's own name.
#define HOLDER_TRACE_NAME_CASE(name)                                                                                   \
    case Named::name:                                                                                                  \
        return #name;

/// "Taken", "AlreadyUsed", ...; "?" for a value outside the enum.
inline const CHAR* NameOfReason(Reason reason)
{
    using Named = Reason;
    switch (reason)
    {
        HOLDER_TRACE_REASONS(HOLDER_TRACE_NAME_CASE)
    default:
        return "?";
    }
}

/// "Consumer", "Producer", "AeGated"; "?" outside the enum.
inline const CHAR* NameOfWalk(Walk walk)
{
    using Named = Walk;
    switch (walk)
    {
        HOLDER_TRACE_WALKS(HOLDER_TRACE_NAME_CASE)
    default:
        return "?";
    }
}

/// "Selection", "TbmFetch", ...; "?" outside the enum.
inline const CHAR* NameOfSection(Section section)
{
    using Named = Section;
    switch (section)
    {
        HOLDER_TRACE_SECTIONS(HOLDER_TRACE_NAME_CASE)
    default:
        return "?";
    }
}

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

// A section from here to the end of the enclosing block; the argument is evaluated only while tracing
// is on.
#define HOLDER_TRACE_SECTION(section, argument)                                                                        \
    const bool                 HOLDER_TRACE_CONCAT(holderTraceOn, __LINE__) = ::HolderTrace::On();                     \
    const ::HolderTrace::Scope HOLDER_TRACE_CONCAT(holderTraceScope, __LINE__)(                                        \
        ::HolderTrace::Section::section, HOLDER_TRACE_CONCAT(holderTraceOn, __LINE__),                                 \
        HOLDER_TRACE_CONCAT(holderTraceOn, __LINE__) ? static_cast<UINT64>(argument) : 0)
