// Host buffers with real memory, and CHIBufferManager over them with a mapping ledger.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "buffers/buffercomponents.h"
#include "chi/chibuffermanager.h"
#include "control/hostbuffers.h"
#include "internal/ledgerrecord.h"
#include "internal/resethooks.h"

namespace host
{
namespace
{

/// One buffer. The gralloc slot comes first so that its address, which is the buffer's handle, is
/// also the record's address; records live until ResetBuffers so a handle is never reused.
struct HostBuffer
{
    // Set to the record's own address when the buffer is made, so the value is unique among the
    // records and BufferOfGrallocHandle can find the buffer by it.
    buffer_handle_t          grallocSlot = nullptr; ///< fake native handle value; never dereferenced
    // Doubles as the liveness flag: lookups treat a record without memory as freed, though the
    // record itself remains in the registry.
    std::unique_ptr<UINT8[]> memory;                ///< null once freed
    SIZE_T                   size       = 0;
    INT                      fd         = -1; ///< fake, see FirstFakeBufferFd
    UINT32                   bufferType = 0;
};

// State shared by the allocation calls and the map/unmap calls, which may come from different
// threads.
struct BufferRegistry
{
    std::mutex                                                   mutex;       ///< guards the members below
    // The map holds pointers, not records, because a handle points into its record and must stay
    // valid when the table rehashes.
    std::unordered_map<const VOID*, std::unique_ptr<HostBuffer>> buffers;     ///< by handle, live and freed
    // A map with a null buffer info is counted under the null key.
    std::map<const VOID*, UINT32>                                nullAnswers; ///< null maps per handle, not yet put
    // Kept apart from buffers.size(), which also counts freed records.
    UINT32                                                       liveCount = 0;
    INT                                                          nextFd    = FirstFakeBufferFd;
};

BufferRegistry& Registry()
{
    // Never destroyed: a static destructor elsewhere may still unmap at process exit.
    static BufferRegistry* s_pRegistry = new BufferRegistry();
    return *s_pRegistry;
}

/// The live buffer of `handle`, or null. Registry lock held.
HostBuffer* LiveBufferLocked(BufferRegistry& registry, const VOID* handle)
{
    auto it = registry.buffers.find(handle);
    if (it == registry.buffers.end() || it->second->memory == nullptr)
    {
        return nullptr;
    }
    return it->second.get();
}

const VOID* HandleOf(const ChiBufferInfo* pInfo)
{
    return pInfo == nullptr ? nullptr : pInfo->phBufferHandle;
}

} // namespace

ChiBufferInfo AllocateBuffer(SIZE_T size, UINT32 bufferType)
{
    std::unique_ptr<HostBuffer> record(new HostBuffer());
    // A request for 0 bytes becomes a 1-byte buffer, and BufferSize then reports 1.
    record->size = size == 0 ? 1 : size;
    // The trailing parentheses zero the array; without them the bytes would be indeterminate.
    record->memory.reset(new UINT8[record->size]());
    record->bufferType  = bufferType;
    record->grallocSlot = reinterpret_cast<buffer_handle_t>(record.get());

    ChiBufferInfo info  = {};
    info.bufferType     = bufferType;
    // Points into the heap record, so it stays correct when ownership of the record moves into the
    // registry below.
    info.phBufferHandle = &record->grallocSlot;

    BufferRegistry&             registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Set before the move, which leaves `record` null. The first buffer gets 1000, the next 1001;
    // freeing a buffer does not give its number back.
    record->fd = registry.nextFd++;
    registry.buffers.emplace(info.phBufferHandle, std::move(record));
    ++registry.liveCount;
    return info;
}

bool FreeBuffer(const ChiBufferInfo& info)
{
    // Declared outside the locked block so that the bytes are released after the mutex, keeping
    // the heap work out of the critical section.
    std::unique_ptr<UINT8[]> memory;
    BufferRegistry&          registry = Registry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        HostBuffer*                 pBuffer = LiveBufferLocked(registry, info.phBufferHandle);
        if (pBuffer == nullptr)
        {
            return false;
        }
        // Leaves the record's pointer null, which marks the buffer freed. A second FreeBuffer then
        // finds no live buffer and returns false, so the count drops once per buffer.
        memory = std::move(pBuffer->memory);
        --registry.liveCount;
    }
    return true;
}

UINT8* BufferData(const ChiBufferInfo& info)
{
    BufferRegistry&             registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    HostBuffer*                 pBuffer = LiveBufferLocked(registry, info.phBufferHandle);
    // The pointer outlives the lock and dangles after FreeBuffer or ResetBuffers; the caller must
    // keep the buffer alive while using it.
    return pBuffer == nullptr ? nullptr : pBuffer->memory.get();
}

SIZE_T BufferSize(const ChiBufferInfo& info)
{
    BufferRegistry&             registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    HostBuffer*                 pBuffer = LiveBufferLocked(registry, info.phBufferHandle);
    return pBuffer == nullptr ? 0 : pBuffer->size;
}

std::vector<UINT8> ReadBuffer(const ChiBufferInfo& info)
{
    BufferRegistry&             registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    HostBuffer*                 pBuffer = LiveBufferLocked(registry, info.phBufferHandle);
    if (pBuffer == nullptr)
    {
        return {};
    }
    // Copied while the lock is held, so a FreeBuffer on another thread cannot release the bytes
    // midway.
    return std::vector<UINT8>(pBuffer->memory.get(), pBuffer->memory.get() + pBuffer->size);
}

UINT32 LiveBufferCount()
{
    BufferRegistry&             registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.liveCount;
}

CHIBUFFERHANDLE BufferOfGrallocHandle(buffer_handle_t grallocHandle)
{
    BufferRegistry&             registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The table is keyed by slot address, not by slot value, so this has to scan every record.
    for (auto& entry : registry.buffers)
    {
        if (entry.second->memory != nullptr && entry.second->grallocSlot == grallocHandle)
        {
            return &entry.second->grallocSlot;
        }
    }
    return nullptr;
}

CHIBUFFERHANDLE BufferOfFileDescriptor(INT fd)
{
    BufferRegistry&             registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (auto& entry : registry.buffers)
    {
        if (entry.second->memory != nullptr && entry.second->fd == fd)
        {
            return &entry.second->grallocSlot;
        }
    }
    return nullptr;
}

namespace detail
{
// Drops live and freed records alike, so every handle given out before becomes unknown and its
// address may be used again.
void ResetBuffers()
{
    // Takes over the old records and destroys them on return, after the lock is released.
    std::unordered_map<const VOID*, std::unique_ptr<HostBuffer>> buffers;
    BufferRegistry&                                              registry = Registry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        buffers.swap(registry.buffers);
        registry.nullAnswers.clear();
        registry.liveCount = 0;
        registry.nextFd    = FirstFakeBufferFd;
    }
}
} // namespace detail
} // namespace host

namespace host
{
namespace buffers
{

using detail::LedgerViolation;

VOID* MapCpu(FaultPoint fault, const ChiBufferInfo* pBufferInfo, SIZE_T size)
{
    // Asked once per call, before any argument check and before the registry lock is taken.
    bool                        injected = fault.Fails();
    host::BufferRegistry&       registry = host::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const VOID*                 handle = host::HandleOf(pBufferInfo);
    if (pBufferInfo == nullptr)
    {
        LedgerViolation("GetCPUAddress with a null buffer info");
        // Each path that answers null adds one here, so that UnmapCpu accepts exactly that many
        // null addresses for the handle.
        ++registry.nullAnswers[handle];
        return nullptr;
    }
    // Tested before the handle and size checks, so an injected failure records no violation even
    // when those would.
    if (injected)
    {
        ++registry.nullAnswers[handle];
        return nullptr;
    }
    host::HostBuffer* pBuffer = host::LiveBufferLocked(registry, handle);
    if (pBuffer == nullptr)
    {
        LedgerViolation("GetCPUAddress of buffer handle %p that names no live host buffer", handle);
        ++registry.nullAnswers[handle];
        return nullptr;
    }
    if (size > pBuffer->size)
    {
        LedgerViolation("GetCPUAddress of %zu bytes of buffer %p that has %zu", size, handle, pBuffer->size);
        ++registry.nullAnswers[handle];
        return nullptr;
    }
    // Comes after the liveness check, so mapping 0 bytes of a freed buffer is still a violation.
    if (size == 0)
    {
        // Nothing to map; the device fails such a mapping too.
        ++registry.nullAnswers[handle];
        return nullptr;
    }
    VOID* pAddress = pBuffer->memory.get();
    // Recorded under the registry lock, so the buffer cannot be freed between the lookup and the
    // ledger entry.
    host::detail::LedgerAddMapping(handle, pAddress, size);
    return pAddress;
}

VOID UnmapCpu(const ChiBufferInfo* pBufferInfo, SIZE_T size, VOID* pAddress)
{
    host::BufferRegistry&       registry = host::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const VOID*                 handle = host::HandleOf(pBufferInfo);
    // Handled before the info and handle checks, because a failed map may have had a null info or
    // a dead handle.
    if (pAddress == nullptr)
    {
        // Giving back a failed mapping is how callers keep their map/unmap code symmetric.
        auto it = registry.nullAnswers.find(handle);
        if (it != registry.nullAnswers.end())
        {
            // After two failed maps the count is 2: the first put leaves 1, the second erases the
            // entry, and a third is reported as a violation.
            if (--it->second == 0)
            {
                registry.nullAnswers.erase(it);
            }
            return;
        }
        LedgerViolation("PutCPUAddress of a null address for buffer %p, which GetCPUAddress did not answer null",
                        handle);
        return;
    }
    if (pBufferInfo == nullptr)
    {
        LedgerViolation("PutCPUAddress of address %p with a null buffer info", pAddress);
        return;
    }
    // Searches all records, not just live ones, so a mapping taken before FreeBuffer can still be
    // given back afterwards.
    if (registry.buffers.find(handle) == registry.buffers.end())
    {
        LedgerViolation("PutCPUAddress of address %p for buffer handle %p that no host buffer has", pAddress, handle);
        return;
    }
    SIZE_T mappedSize = 0;
    // The size passed in is compared with the recorded one; mappedSize brings back the recorded
    // size for the message.
    switch (host::detail::LedgerRemoveMapping(handle, pAddress, size, &mappedSize))
    {
    case host::detail::MappingRemoval::Exact:
        break;
    case host::detail::MappingRemoval::OtherSize:
        LedgerViolation("PutCPUAddress of address %p of buffer %p with size %zu, mapped with %zu", pAddress, handle,
                        size, mappedSize);
        break;
    case host::detail::MappingRemoval::NotFound:
        LedgerViolation("PutCPUAddress of address %p of buffer %p that is not mapped", pAddress, handle);
        break;
    }
}

buffer_handle_t* GrallocHandleOf(const ChiBufferInfo* pBufferInfo)
{
    host::BufferRegistry&       registry = host::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    host::HostBuffer*           pBuffer = host::LiveBufferLocked(registry, host::HandleOf(pBufferInfo));
    // For a live buffer this is the same address as the info's phBufferHandle.
    return pBuffer == nullptr ? nullptr : &pBuffer->grallocSlot;
}

INT FileDescriptorOf(const ChiBufferInfo* pBufferInfo)
{
    host::BufferRegistry&       registry = host::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    host::HostBuffer*           pBuffer = host::LiveBufferLocked(registry, host::HandleOf(pBufferInfo));
    // Fake descriptors start at 1000, so -1 cannot be mistaken for one.
    return pBuffer == nullptr ? -1 : pBuffer->fd;
}

} // namespace buffers
} // namespace host
