// The host's trace recorder: the holder's sections, decisions and notes, kept in a bounded in-memory log
// with a monotonic timestamp and the reporting thread.
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "control/hosttrace.h"
#include "trace/tracecomponents.h"

namespace HolderTrace
{
std::atomic<UINT32> g_enabled{0};
}

namespace
{
std::mutex                    g_traceMutex;
std::vector<host::TraceEvent> g_events;      // guarded by g_traceMutex; capacity reserved by EnableTrace
size_t                        g_dropped = 0; // guarded by g_traceMutex

// Seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
uint64_t MonotonicNs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// A forked child's one thread inherits its parent thread's cached id; counting forks lets that
// thread see its cache is stale and ask again.
std::atomic<uint32_t> g_forks{0};

// Runs in the child right after a fork and only bumps an atomic, so it cannot block on a lock some
// parent thread held.
void CountForkInChild()
{
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ThreadId()
{
    // Registered once per process, by the first caller, before any id is cached, so no cached id
    // can miss a fork.
    static const int s_forkHandler = pthread_atfork(nullptr, nullptr, &CountForkInChild);
    (void)s_forkHandler;
    static thread_local uint64_t s_id    = 0;
    static thread_local uint32_t s_forks = 0;
    const uint32_t               forks   = g_forks.load(std::memory_order_relaxed);
    // An id of 0 means this thread has not asked yet. After a first fork the child still holds
    // `s_forks` 0 but reads 1, so it asks the kernel again.
    if (s_id == 0 || s_forks != forks)
    {
        s_id    = static_cast<uint64_t>(syscall(SYS_gettid));
        s_forks = forks;
    }
    return s_id;
}

// Fields a given event type does not set stay zeroed. The time is taken before Keep locks the log,
// so events from different threads can be stored slightly out of time order.
host::TraceEvent Stamped(host::TraceEvent::Type type)
{
    host::TraceEvent event = {};
    event.type             = type;
    event.timeNs           = MonotonicNs();
    event.threadId         = ThreadId();
    return event;
}

void Keep(const host::TraceEvent& event)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    // Until EnableTrace reserves room the capacity is 0, and every event counts as dropped. The
    // capacity test also means push_back does not reallocate while recording; the first test caps
    // the log even if reserve gave more than asked.
    if (g_events.size() >= host::kTraceCapacity || g_events.size() == g_events.capacity())
    {
        g_dropped++;
        return;
    }
    g_events.push_back(event);
}
} // namespace

namespace host
{
namespace trace
{
VOID Begin(Section section, UINT64 argument)
{
    host::TraceEvent event = Stamped(host::TraceEvent::Type::Begin);
    event.section          = section;
    event.argument         = argument;
    Keep(event);
}

VOID End(Section section)
{
    host::TraceEvent event = Stamped(host::TraceEvent::Type::End);
    event.section          = section;
    Keep(event);
}

VOID Decision(Walk walk, UINT32 sequenceId, bool taken, Reason reason)
{
    host::TraceEvent event = Stamped(host::TraceEvent::Type::Decision);
    event.walk             = walk;
    event.sequenceId       = sequenceId;
    event.taken            = taken;
    event.reason           = reason;
    Keep(event);
}

VOID Note(HolderTrace::Note note, UINT64 first, UINT64 second)
{
    host::TraceEvent event = Stamped(host::TraceEvent::Type::Note);
    event.note             = note;
    event.argument         = first;
    event.second           = second;
    Keep(event);
}
} // namespace trace
} // namespace host

namespace host
{
// Room is reserved before the flag is raised. Switching off keeps the events and their storage,
// and switching on again adds to them.
void EnableTrace(bool on)
{
    if (on)
    {
        std::lock_guard<std::mutex> lock(g_traceMutex);
        g_events.reserve(kTraceCapacity);
    }
    HolderTrace::g_enabled.store(on ? 1u : 0u, std::memory_order_relaxed);
}

// Hands back a copy made under the lock, so the caller can read it while recording goes on.
std::vector<TraceEvent> TraceEvents()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    return g_events;
}

size_t DroppedTraceEvents()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    return g_dropped;
}

void ClearTrace()
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    // Keeps the reserved capacity, so recording can continue without another EnableTrace.
    g_events.clear();
    g_dropped = 0;
}

namespace detail
{
void ResetTrace()
{
    HolderTrace::g_enabled.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(g_traceMutex);
    // Swapping with an empty vector gives the storage back, which clear() would not. An event
    // arriving after this finds no capacity and is counted as dropped until tracing is enabled
    // again.
    std::vector<TraceEvent>().swap(g_events);
    g_dropped = 0;
}
} // namespace detail
} // namespace host
