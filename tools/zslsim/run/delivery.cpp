// The sensor delivering frames still being produced.
#include "run/delivery.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "hostplatform/control/hostinjection.h"

namespace zslsim
{
namespace
{
/// Now on the clock the library's trace stamps its events with, so that a delivery lines up with
/// the fetch that waited for it.
uint64_t MonotonicNs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
} // namespace

Delivery::Delivery(const std::vector<host::HostTbm*>& tbms, uint64_t frameIntervalNs)
    : m_interval(static_cast<int64_t>(frameIntervalNs)), m_tbms(tbms)
{
}

Delivery::~Delivery()
{
    Stop();
}

void Delivery::AddProducing(uint32_t seq, bool stalled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stalled)
    {
        m_stalled.insert(seq);
    }
    else
    {
        m_producing.insert(seq);
    }
}

void Delivery::Start()
{
    if (m_observing || m_thread.joinable())
    {
        return;
    }
    m_observing = true;
    m_thread    = std::thread(&Delivery::Run, this);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_threadId != 0; });
    }
    for (host::HostTbm* pTbm : m_tbms)
    {
        pTbm->SetWaitObserver([this](host::HostTbm&, UINT32 seq) { OnWait(seq); });
    }
}

uint32_t Delivery::CompleteAll()
{
    return Complete(0, true, nullptr);
}

void Delivery::Stop()
{
    if (m_observing)
    {
        // Before the thread goes: no fetch may hand work to a delivery that is no longer there.
        for (host::HostTbm* pTbm : m_tbms)
        {
            pTbm->SetWaitObserver(nullptr);
        }
        m_observing = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

uint32_t Delivery::Delivered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

std::vector<SensorDelivery> Delivery::Deliveries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deliveries;
}

uint64_t Delivery::ThreadId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadId;
}

void Delivery::OnWait(uint32_t seq)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(Request{std::chrono::steady_clock::now() + m_interval, seq});
    m_wake.notify_all();
}

void Delivery::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_threadId = static_cast<uint64_t>(syscall(SYS_gettid));
    m_wake.notify_all();
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
        if (m_stop)
        {
            return;
        }
        // A sensor finishes a frame in its own time, not the instant somebody waits for it.
        std::chrono::steady_clock::time_point due = m_requests.front().due;
        if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
        {
            return;
        }
        uint32_t seq = m_requests.front().seq;
        m_requests.pop_front();
        lock.unlock();
        std::vector<SensorDelivery> completed;
        Complete(seq, false, &completed);
        lock.lock();
        m_delivered += static_cast<uint32_t>(completed.size());
        m_deliveries.insert(m_deliveries.end(), completed.begin(), completed.end());
    }
}

uint32_t Delivery::Complete(uint32_t newest, bool all, std::vector<SensorDelivery>* pCompleted)
{
    // The sensor's completions are not the library's platform calls.
    host::UncountedScope        uncounted;
    std::lock_guard<std::mutex> completion(m_completionMutex);
    std::vector<uint32_t>       due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto                        end = all ? m_producing.end() : m_producing.upper_bound(newest);
        due.assign(m_producing.begin(), end);
        m_producing.erase(m_producing.begin(), end);
    }
    // Oldest first on every TBM, so that the consumer lists keep the sensor's order.
    for (uint32_t seq : due)
    {
        // Stamped before the frame completes: completing it wakes the waiting fetch, whose end must not
        // come before the delivery it waited for, however the threads are scheduled.
        if (pCompleted != nullptr)
        {
            pCompleted->push_back(SensorDelivery{MonotonicNs(), static_cast<uint64_t>(syscall(SYS_gettid)), seq});
        }
        for (host::HostTbm* pTbm : m_tbms)
        {
            pTbm->CompleteFrame(seq);
        }
    }
    return static_cast<uint32_t>(due.size());
}

} // namespace zslsim
