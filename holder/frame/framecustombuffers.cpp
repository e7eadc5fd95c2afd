// Named custom buffers of a frame, all under its custom-buffer lock.
#include "frame/frameimpl.h"
#include "frame/framelog.h"
#include "framework/camerabufferlibrary.h"
#include "os/boundedmemory.h"

namespace VxCamera
{

CameraBufferPtr FrameImpl::AllocateCopy(const VOID* pData, INT size, const CHAR* pName, bool* pAllocated)
{
    CameraBufferPtr pBuffer = CameraBufferInterface::AllocCamBuffer(static_cast<UINT32>(size), 1, CamBufferFormatBlob,
                                                                    CamBufferUsageCpu, pName);
    *pAllocated             = pBuffer != nullptr && pBuffer->getCpuAddress() != nullptr;
    if (!*pAllocated)
    {
        return nullptr;
    }
    // Bounded by what the buffer reports it holds: the library may hand out less than was asked.
    if (memcpy_s(pBuffer->getCpuAddress(), static_cast<size_t>(pBuffer->getSize()), pData, static_cast<size_t>(size)) !=
        0)
    {
        return nullptr;
    }
    return pBuffer;
}

VOID FrameImpl::attachCustomBuffer(VOID* pData, INT size, const CHAR* pName)
{
    // A null name cannot key the map (a std::string from null is undefined).
    if (pData == nullptr || size <= 0 || pName == nullptr)
    {
        VEV_FRAME_LOGE("%s() paras error!", __func__);
        return;
    }
    bool            allocated = false;
    CameraBufferPtr pBuffer   = AllocateCopy(pData, size, pName, &allocated);
    if (!allocated)
    {
        VEV_FRAME_LOGE("%s() alloc customBuffer failed", __func__);
        return;
    }
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s() memcpy_s error!", __func__);
        return;
    }
    std::lock_guard<std::mutex> lock(m_customBufferLock);
    m_customBuffers[pName] = pBuffer;
}

VOID FrameImpl::insertCustomBuffer(CustomBufferMap buffers)
{
    std::lock_guard<std::mutex> lock(m_customBufferLock);
    // Names already present keep their buffer.
    m_customBuffers.insert(buffers.begin(), buffers.end());
}

CustomBufferMap FrameImpl::GetCustomBuffer()
{
    std::lock_guard<std::mutex> lock(m_customBufferLock);
    return m_customBuffers;
}

VOID FrameImpl::detachCustomBuffer()
{
    std::lock_guard<std::mutex> lock(m_customBufferLock);
    m_customBuffers.clear();
}

std::vector<std::string> FrameImpl::GetCustomBufferNames()
{
    std::lock_guard<std::mutex> lock(m_customBufferLock);
    std::vector<std::string>    names;
    for (const auto& entry : m_customBuffers)
    {
        names.push_back(entry.first);
    }
    return names;
}

VOID FrameImpl::GetCustomBufferByName(const CHAR* pName, VOID** ppData, INT& rSize)
{
    // A null name cannot be looked up (a std::string from null is undefined); it names no buffer.
    if (pName == nullptr)
    {
        VEV_FRAME_LOGE("%s not found error!", "(null)");
        return;
    }
    std::lock_guard<std::mutex> lock(m_customBufferLock);
    auto                        it = m_customBuffers.find(pName);
    if (it == m_customBuffers.end() || it->second == nullptr)
    {
        VEV_FRAME_LOGE("%s not found error!", pName);
        return;
    }
    *ppData = it->second->getCpuAddress();
    rSize   = static_cast<INT>(it->second->getWidth());
}

UINT32 FrameImpl::GetCustomBufferSize()
{
    std::lock_guard<std::mutex> lock(m_customBufferLock);
    return static_cast<UINT32>(m_customBuffers.size());
}

} // namespace VxCamera
