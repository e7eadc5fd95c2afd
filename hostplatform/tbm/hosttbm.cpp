// The host TBM as tests drive it: creation, the producer side, planned faults and inspection.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "control/hostbuffers.h"
#include "control/hostinjection.h"
#include "control/hosttbm.h"
#include "internal/ledgerrecord.h"
#include "internal/resethooks.h"
#include "tbm/tbmqueue.h"

namespace host
{

using detail::LedgerViolation;
using tbm::FetchFault;
using tbm::Frame;
using tbm::HandleRecord;
using tbm::Registry;
using tbm::StatusAnswer;
using tbm::TbmRegistry;
// Lets a test act as the producer of a buffer queue. BeginFrame gives a frame a sequence id and a
// target, and CompleteFrame moves that id from the producer list to the consumer list and wakes
// waiters. Planned faults, status answers and removed targets are stored per sequence id under the
// TBM's mutex. The registry owns the TBMs that Create makes until ResetTbms destroys them.
SIZE_T FrameBufferSize(const ChiStream& stream)
{
    // Widened first so that the products are formed in 64 bits: 40000 x 60000 x 2 is 4800000000,
    // which does not fit in 32.
    UINT64 width  = stream.width;
    UINT64 height = stream.height;
    UINT64 size   = 0;
    switch (stream.format)
    {
    case ChiStreamFormatRaw16:
        size = width * height * 2;
        break;
    case ChiStreamFormatRaw12:
        // Rounds the width up to a multiple of 64, then takes 1.5 bytes per pixel. 4000 x 3000
        // becomes 4032 x 3000 and gives 18144000 bytes.
        size = (((width + 63) / 64) * 64 * height * 3) / 2;
        break;
    case ChiStreamFormatYCbCr420_888:
        size = (width * height * 3) / 2;
        break;
    default:
        // Other formats take 1.25 bytes per pixel: 1920 x 1080 gives 2592000.
        size = (width * height * 5) / 4;
        break;
    }
    // A stream with a zero dimension still yields a size of 1, so callers never get 0.
    return size == 0 ? 1 : static_cast<SIZE_T>(size);
}

HostTbm::HostTbm(const TbmOptions& options) : m_pState(new State(options)) {}

HostTbm::~HostTbm()
{
    // The buffers go before the state, which holds the list of them.
    for (const ChiBufferInfo& info : m_pState->buffers)
    {
        FreeBuffer(info);
    }
    delete m_pState;
}

// The returned pointer is borrowed: the registry holds the owning one, so the caller must not
// delete it.
HostTbm* HostTbm::Create(const TbmOptions& options)
{
    HostTbm*                    pTbm     = new HostTbm(options);
    TbmRegistry&                registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.tbms.emplace_back(pTbm);
    return pTbm;
}

// Returns InvalidSequenceId, and uses up no id, when the TBM is not usable.
UINT32 HostTbm::BeginFrame()
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("BeginFrame"))
    {
        return InvalidSequenceId;
    }
    UINT32 sequenceId = m_pState->nextSequenceId++;
    Frame& frame      = m_pState->frames[sequenceId];
    frame.pTarget     = m_pState->TakeTargetLocked();
    m_pState->producer.push_back(sequenceId);
    return sequenceId;
}

VOID HostTbm::CompleteFrame(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("CompleteFrame"))
    {
        return;
    }
    // Frames may complete out of order: with 4, 5 and 6 in production, completing 5 leaves 4 and 6
    // and appends 5, so the consumer list follows completion order.
    auto it = std::find(m_pState->producer.begin(), m_pState->producer.end(), seqId);
    if (it == m_pState->producer.end())
    {
        LedgerViolation("CompleteFrame on TBM '%s' of seq %u, which is not being produced",
                        m_pState->options.name.c_str(), seqId);
        return;
    }
    m_pState->producer.erase(it);
    m_pState->consumer.push_back(seqId);
    m_pState->frames[seqId].complete = true;
    m_pState->RecycleLocked();
    m_pState->frameCompleted.notify_all();
}

// Holds no lock itself, because both calls take the TBM's non-recursive mutex.
UINT32 HostTbm::AddCompletedFrame()
{
    UINT32 sequenceId = BeginFrame();
    if (sequenceId != InvalidSequenceId)
    {
        CompleteFrame(sequenceId);
    }
    return sequenceId;
}

// Null for an unknown id or a TBM that is not an image one; MetadataOf is the counterpart for the
// others. The pointer belongs to the frame's target.
ChiStreamBuffer* HostTbm::StreamBufferOf(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->frames.find(seqId);
    if (it == m_pState->frames.end() || !m_pState->IsImage())
    {
        return nullptr;
    }
    return &it->second.pTarget->streamBuffer;
}

ChiMetadata* HostTbm::MetadataOf(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->frames.find(seqId);
    if (it == m_pState->frames.end() || m_pState->IsImage())
    {
        return nullptr;
    }
    return it->second.pTarget->pMetadata.get();
}

// A new plan replaces the earlier one for the same id, and `times` = 0 removes it.
VOID HostTbm::FailFetch(UINT32 seqId, CDKResult result, bool nullHandle, UINT32 times)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("FailFetch"))
    {
        return;
    }
    if (times == 0)
    {
        m_pState->fetchFaults.erase(seqId);
        return;
    }
    m_pState->fetchFaults[seqId] = FetchFault{result, nullHandle, times};
}

VOID HostTbm::RemoveTarget(UINT32 seqId)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("RemoveTarget"))
    {
        return;
    }
    m_pState->removedTargets.insert(seqId);
}

VOID HostTbm::SetWaitObserver(WaitObserver observer)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    m_pState->waitObserver = std::move(observer);
}

VOID HostTbm::SetStreamBufferStatus(UINT32 seqId, CDKResult result, UINT32 status)
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (!m_pState->UsableLocked("SetStreamBufferStatus"))
    {
        return;
    }
    m_pState->statusAnswers[seqId] = StatusAnswer{result, status};
}

// Looks up with find, so asking about an id that was not fetched gives 0 and adds no entry.
UINT32 HostTbm::FetchCount(UINT32 seqId) const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->fetchCounts.find(seqId);
    return it == m_pState->fetchCounts.end() ? 0 : it->second;
}

UINT32 HostTbm::TotalFetchCount() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->totalFetches;
}

UINT32 HostTbm::DestroyCount() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->destroyCount;
}

// 0 means either no pins or no such frame.
UINT32 HostTbm::PinCount(UINT32 seqId) const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    auto                        it = m_pState->frames.find(seqId);
    return it == m_pState->frames.end() ? 0 : it->second.pins;
}

const std::string& HostTbm::Name() const
{
    return m_pState->options.name;
}

namespace detail
{
void ResetTbms()
{
    std::vector<std::unique_ptr<HostTbm>>                          tbms;
    std::unordered_map<const VOID*, std::unique_ptr<HandleRecord>> handles;
    {
        TbmRegistry&                registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Swapping empties the registry in one step under its lock. The handle records are kept in
        // a local and destroyed after the TBMs, when the function returns.
        tbms.swap(registry.tbms);
        handles.swap(registry.handles);
    }
    // Destroyed outside the registry lock: a TBM frees its buffers, which takes the buffer lock.
    tbms.clear();
}
} // namespace detail
} // namespace host
