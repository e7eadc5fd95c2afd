// The fault switch: counts the platform calls made while armed and fails the chosen one, and fails
// the next calls at a site whether armed or not.
#include <atomic>
#include <mutex>

#include "control/hostinjection.h"
#include "internal/resethooks.h"
#include "seam/calltable.h"

namespace host
{
namespace
{

const char* const kSiteNames[] = {
#define HOST_FAULT_SITE_NAME(site, fails) #site,
    HOST_FAULT_SITES(HOST_FAULT_SITE_NAME)
#undef HOST_FAULT_SITE_NAME
};
static_assert(sizeof(kSiteNames) / sizeof(kSiteNames[0]) == static_cast<size_t>(CallSite::Count),
              "one name per call site");

/// What FailNextCalls left at one site.
struct PendingFailures
{
    UINT32 after  = 0; ///< calls that still succeed before the first failure
    UINT32 count  = 0; ///< calls that fail after those
    bool   chosen = false;
    INT32  answer = 0; ///< the failures' answer when chosen
};

/// The switch. One lock for everything: the count, the chosen call and the site log must agree, and
/// counted calls come from several threads (the library's callers and the frames' release threads).
struct InjectionState
{
    std::mutex            mutex;
    bool                  armed     = false;
    UINT64                failAt    = 0;     ///< 0: no call fails
    bool                  bySite    = false; ///< failAt counts the calls at failSite only
    CallSite              failSite  = CallSite::Count;
    UINT64                siteCount = 0; ///< counted calls at failSite
    UINT64                count     = 0;
    bool                  happened  = false;
    std::vector<CallSite> sites;
};

InjectionState& State()
{
    // Never destroyed: a platform call from a static destructor at process exit must still find it.
    static InjectionState* s_pState = new InjectionState();
    return *s_pState;
}

thread_local bool t_uncounted = false;

/// Mirrors `armed` so that a call made while the switch is off costs one load, not the lock.
std::atomic<bool> g_armed{false};

/// What FailNextCalls left at each site, guarded by the switch's lock. Kept out of InjectionState so
/// that the switch's heap block stays as small as the counting needs.
PendingFailures g_pendingFailures[static_cast<UINT32>(CallSite::Count)];

/// The sites with failures pending, read first so that a call finds nothing pending with one load.
std::atomic<UINT32> g_anyPending{0};

/// The answer a test chose for this thread's last pending failure, set only at a site that fails with
/// a code, whose seam reads it (InjectedAnswer) right after the failure.
thread_local bool  t_answerChosen = false;
thread_local INT32 t_answer       = 0;

/// Whether every call at `site` answers a result code when the switch fails it, so that the answer
/// can be one the test chose; the other forms answer null, or leave the answer to the component.
constexpr bool FailsWithACode(CallSite site)
{
    bool any = false;
    bool all = true;
#define HOST_SITE_FAILS_WITH_A_CODE(kind, fault, site_, group, compare)                                                \
    if (CallSite::site_ == site)                                                                                       \
    {                                                                                                                  \
        bool code = detail::FaultForm::fault == detail::FaultForm::Failed ||                                           \
                    detail::FaultForm::fault == detail::FaultForm::MinusOne;                                           \
        any = any || code;                                                                                             \
        all = all && code;                                                                                             \
    }
    HOST_CALLS(HOST_SITE_FAILS_WITH_A_CODE)
#undef HOST_SITE_FAILS_WITH_A_CODE
    return any && all;
}
static_assert(FailsWithACode(CallSite::TbmStreamStatus) && FailsWithACode(CallSite::MetadataSetTag) &&
                  FailsWithACode(CallSite::DirectoryCreate) && FailsWithACode(CallSite::SensorRegister) &&
                  FailsWithACode(CallSite::SensorUnregister),
              "the sites FailNextCallsAnswering names in control/hostinjection.h");

VOID SetPending(CallSite site, const PendingFailures& failures)
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    PendingFailures&            pending = g_pendingFailures[static_cast<UINT32>(site)];
    if (pending.count == 0 && failures.count > 0)
    {
        g_anyPending.fetch_add(1);
    }
    else if (pending.count > 0 && failures.count == 0)
    {
        g_anyPending.fetch_sub(1);
    }
    pending = failures;
}

/// The pending part of InjectFault, out of line so that a call with the switch off costs InjectFault
/// no more than its loads and branches: spends one call of the site's `after`, or one of its failures.
__attribute__((noinline)) bool ConsumePending(CallSite site)
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    PendingFailures&            pending = g_pendingFailures[static_cast<UINT32>(site)];
    if (pending.count == 0)
    {
        return false;
    }
    if (pending.after > 0)
    {
        --pending.after;
        return false;
    }
    if (--pending.count == 0)
    {
        g_anyPending.fetch_sub(1);
    }
    t_answerChosen = pending.chosen;
    t_answer       = pending.answer;
    return true;
}

/// The counted part of InjectFault, the switch's lock held: counts the call, true when it is the chosen one.
bool CountedCallFailsLocked(InjectionState& state, CallSite site)
{
    state.count++;
    state.sites.push_back(site);
    UINT64 position = state.count;
    if (state.bySite)
    {
        if (site != state.failSite)
        {
            return false;
        }
        position = ++state.siteCount;
    }
    if (state.failAt == 0 || position != state.failAt)
    {
        return false;
    }
    state.happened = true;
    return true;
}

/// The counted part of InjectFault, out of line like ConsumePending.
__attribute__((noinline)) bool CountedCallFails(CallSite site)
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.armed && CountedCallFailsLocked(state, site);
}

VOID Start(UINT64 failAt, bool bySite, CallSite failSite)
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.armed = true;
    g_armed.store(true, std::memory_order_release);
    state.failAt    = failAt;
    state.bySite    = bySite;
    state.failSite  = failSite;
    state.siteCount = 0;
    state.count     = 0;
    state.happened  = false;
    state.sites.clear();
}

} // namespace

const char* NameOfCallSite(CallSite site)
{
    UINT32 index = static_cast<UINT32>(site);
    return index < static_cast<UINT32>(CallSite::Count) ? kSiteNames[index] : "unknown";
}

VOID ArmCallCounting()
{
    Start(0, false, CallSite::Count);
}

VOID FailCountedCall(UINT64 k)
{
    Start(k, false, CallSite::Count);
}

VOID FailCountedCallAt(CallSite site, UINT64 nth)
{
    Start(nth, true, site);
}

VOID DisarmCallCounting()
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.armed = false;
    g_armed.store(false, std::memory_order_release);
    state.failAt = 0;
    state.bySite = false;
}

UINT64 CountedCalls()
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.count;
}

std::vector<CallSite> CountedCallSites()
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.sites;
}

VOID FailNextCalls(CallSite site, UINT32 count, UINT32 after)
{
    if (site < CallSite::Count)
    {
        SetPending(site, PendingFailures{after, count, false, 0});
    }
}

bool FailNextCallsAnswering(CallSite site, INT32 answer, UINT32 count, UINT32 after)
{
    if (site >= CallSite::Count || !FailsWithACode(site))
    {
        return false;
    }
    SetPending(site, PendingFailures{after, count, true, answer});
    return true;
}

bool InjectedFailureHappened()
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.happened;
}

UncountedScope::UncountedScope() : m_wasUncounted(t_uncounted)
{
    t_uncounted = true;
}

UncountedScope::~UncountedScope()
{
    t_uncounted = m_wasUncounted;
}

namespace detail
{

bool ThreadIsUncounted()
{
    return t_uncounted;
}

bool InjectFault(CallSite site)
{
    // Counted first: a pending failure does not hide the call from the count.
    if (!t_uncounted && g_armed.load(std::memory_order_acquire) && CountedCallFails(site))
    {
        return true;
    }
    return g_anyPending.load(std::memory_order_relaxed) != 0 && ConsumePending(site);
}

INT64 InjectedAnswer(INT64 own)
{
    bool chosen    = t_answerChosen;
    t_answerChosen = false;
    return chosen ? t_answer : own;
}

void ResetInjection()
{
    InjectionState&             state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.armed = false;
    g_armed.store(false, std::memory_order_release);
    state.failAt    = 0;
    state.bySite    = false;
    state.siteCount = 0;
    state.count     = 0;
    state.happened  = false;
    state.sites.clear();
    for (PendingFailures& pending : g_pendingFailures)
    {
        pending = PendingFailures{};
    }
    g_anyPending.store(0);
}

} // namespace detail
} // namespace host
