// The sensor delivering frames still being produced: a fetch that waits for one makes the sensor
// finish it, and every older one, one frame interval later, on every TBM of the camera.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "hostplatform/control/hosttbm.h"
#include "report/runresult.h"

namespace zslsim
{

/// Owns the producer frames of a camera from the moment they are begun on every TBM until they are
/// complete, so that each is completed exactly once, oldest first, on all TBMs together.
///
/// Threads: a delivery thread of its own, and the caller's thread (AddProducing, CompleteAll, Stop,
/// and the readers).
/// Locks: m_completionMutex (held while frames are being completed) is taken before any TBM lock and
/// before m_mutex; m_mutex (the producer set and the requests) is a leaf lock, also taken by the wait
/// observer under a TBM's lock, so nothing else is locked while it is held.
class Delivery
{
public:
    /// The camera's TBMs (not owned; they outlive the delivery or Stop runs first).
    Delivery(const std::vector<host::HostTbm*>& tbms, uint64_t frameIntervalNs);
    ~Delivery(); ///< Stop

    /// A frame begun on every TBM that stays in the producer list for now; a `stalled` one never
    /// completes.
    void AddProducing(uint32_t seq, bool stalled);

    /// Installs the wait observer on every TBM and starts the delivery thread; returns once the
    /// thread's id is known. Once only.
    void Start();

    /// Completes every producer frame that is not stalled, now, oldest first; how many.
    uint32_t CompleteAll();

    /// Removes the observers and joins the thread; afterwards nothing completes by itself.
    /// Idempotent; must run before the TBMs are destroyed.
    void Stop();

    /// Frames completed by the delivery thread so far.
    uint32_t Delivered() const;

    /// Each frame the delivery thread completed, in the order completed, stamped on the monotonic
    /// clock the library's trace uses. CompleteAll's frames are the caller's and not among them.
    std::vector<SensorDelivery> Deliveries() const;

    /// The kernel's id of the delivery thread; 0 before Start.
    uint64_t ThreadId() const;

    Delivery(const Delivery&)            = delete;
    Delivery& operator=(const Delivery&) = delete;

private:
    struct Request
    {
        std::chrono::steady_clock::time_point due;
        uint32_t                              seq;
    };

    void OnWait(uint32_t seq); ///< the observer: runs under a TBM's lock
    void Run();                ///< the delivery thread
    /// Completes the non-stalled producer frames up to `newest` (all when `all`); how many. Each frame
    /// is added to `pCompleted`, when given, as it is complete on every TBM.
    uint32_t Complete(uint32_t newest, bool all, std::vector<SensorDelivery>* pCompleted);

    const std::chrono::nanoseconds    m_interval;
    const std::vector<host::HostTbm*> m_tbms; ///< not owned

    mutable std::mutex          m_mutex;
    std::condition_variable     m_wake;              ///< m_mutex: a request or the stop
    std::set<uint32_t>          m_producing;         ///< m_mutex: begun, not complete, not stalled
    std::set<uint32_t>          m_stalled;           ///< m_mutex
    std::deque<Request>         m_requests;          ///< m_mutex: waiting fetches, oldest first
    bool                        m_stop      = false; ///< m_mutex
    uint32_t                    m_delivered = 0;     ///< m_mutex
    std::vector<SensorDelivery> m_deliveries;        ///< m_mutex
    uint64_t                    m_threadId = 0;      ///< m_mutex: written once by the thread, before Start returns

    std::mutex  m_completionMutex;   ///< serialises completing frames (thread and CompleteAll)
    std::thread m_thread;            ///< caller thread only
    bool        m_observing = false; ///< caller thread only
};

} // namespace zslsim
