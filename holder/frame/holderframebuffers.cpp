// The holder's side of frames from held buffers: mapping a held stream buffer as a camera buffer,
// unmapping it, and the frame metadata copy of a held frame.
#define CHX_LOG_FILE "chitbmholder"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "chi/chibuffermanager.h"
#include "common/chxlog.h"
#include "common/scopedmutex.h"
#include "common/streambufferlength.h"
#include "frame/framemetadatacopy.h"
#include "framework/camerabufferlibrary.h"
#include "framework/vevframemetadata.h"
#include "tbmholder/chitbmholder.h"

namespace
{
/// Vendor tag (ChxUtils index) of the sensor-mode record.
const UINT32 SensorModeVendorTag = 51;

// Where the holder reads the sensor-mode record.
const size_t SensorModeIndexOffset       = 4;
const size_t SensorModeFilterFlagsOffset = 65;
const size_t SensorModeFilterTypeOffset  = 76;
const UINT32 SensorModeQuadFilterType    = 2;

UINT32 ReadWord(const BYTE* pRecord, size_t offset)
{
    UINT32 word = 0;
    std::memcpy(&word, pRecord + offset, sizeof(word));
    return word;
}

/// Undoes a mapping that no camera buffer came to describe: no frame would ever unmap it. The newest
/// record of `pAddress` is this mapping's (records are appended). PutCPUAddress under the lock, as
/// ReleaseVxCameraBuffer does.
VOID UnmapUnwrapped(ChiTBMHolder& holder, ChiBufferInfo& rInfo, UINT32 length, VOID* pAddress)
{
    ScopedMutex lock(holder.m_pLock);
    for (auto it = holder.m_mappedBufferList.rbegin(); it != holder.m_mappedBufferList.rend(); ++it)
    {
        if (it->pCpuAddress == pAddress)
        {
            holder.m_mappedBufferList.erase(std::next(it).base());
            break;
        }
    }
    CHIBufferManager::PutCPUAddress(&rInfo, length, pAddress);
}
} // namespace

std::shared_ptr<VxCamera::ICameraBuffer> ChiTBMHolder::GetVxCameraBuffer(CHITARGETBUFFERINFOHANDLE hTargetBuffer)
{
    CHX_LOG_INFO("E");
    // The graph may re-announce the camera meanwhile: the keys are read once, together, under the lock.
    FrameTargets    targets      = TargetsForFrames();
    ChiStreamBuffer streamBuffer = {};
    ChiStream*      pStream      = targets.pImageStream;
    CDKResult       result       = GetStreamBuffer(hTargetBuffer, reinterpret_cast<UINT64>(pStream), &streamBuffer);
    if (result != CDKResultSuccess)
    {
        pStream = targets.pSubImageStream;
        result  = GetStreamBuffer(hTargetBuffer, reinterpret_cast<UINT64>(pStream), &streamBuffer);
    }
    if (result != CDKResultSuccess)
    {
        CHX_LOG_ERROR("GetStreamBuffer result %d", result);
        CHX_LOG_INFO("X");
        return nullptr;
    }

    // A successful lookup had a stream to key it by.
    UINT32 length = 0;
    if (!StreamBufferLength(*pStream, &length))
    {
        CHX_LOG_ERROR("buffer length of format %d, width %u, height %u does not fit 32 bits, not mapped",
                      static_cast<INT>(pStream->format), pStream->width, pStream->height);
        CHX_LOG_INFO("X");
        return nullptr;
    }
    ChiBufferInfo& rInfo = streamBuffer.bufferInfo;
    CHX_LOG_INFO("format %d, width %d, height %d, bufferLength %d, bufferInfo %p, handle %p, Type %d",
                 static_cast<INT>(pStream->format), static_cast<INT>(pStream->width), static_cast<INT>(pStream->height),
                 static_cast<INT>(length), static_cast<VOID*>(&rInfo), rInfo.phBufferHandle,
                 static_cast<INT>(rInfo.bufferType));

    VOID* pAddress = CHIBufferManager::GetCPUAddress(&rInfo, length);
    if (pAddress == nullptr)
    {
        // A camera buffer over no mapping would show post-processing memory that is not the frame's.
        CHX_LOG_ERROR("GetCPUAddress of bufferInfo %p failed", static_cast<VOID*>(&rInfo));
        CHX_LOG_INFO("X");
        return nullptr;
    }
    {
        CpuMappedBuffer record = {};
        record.pCpuAddress     = pAddress;
        std::memcpy(&record.bufferInfo, &rInfo, sizeof(CpuMappedBuffer) - offsetof(CpuMappedBuffer, bufferInfo));
        ScopedMutex lock(m_pLock);
        m_mappedBufferList.push_back(record);
    }

    buffer_handle_t* phGralloc = CHIBufferManager::GetGrallocHandle(&rInfo);
    INT              fd        = CHIBufferManager::GetFileDescriptor(&rInfo);
    // Made once: the name would otherwise be a new string for every buffer mapped.
    static const std::string                 UnknownName("Unknown");
    std::shared_ptr<VxCamera::ICameraBuffer> pBuffer =
        VxCamera::CameraBufferConvert::ConvertChiStreamBufferToCameraBuffer(
            streamBuffer, pAddress, length, fd, phGralloc, rInfo.phBufferHandle, static_cast<INT>(rInfo.bufferType),
            UnknownName);
    if (pBuffer == nullptr)
    {
        CHX_LOG_ERROR("ConvertChiStreamBufferToCameraBuffer failed, bufferInfo %p unmapped",
                      static_cast<VOID*>(&rInfo));
        UnmapUnwrapped(*this, rInfo, length, pAddress);
    }
    CHX_LOG_INFO("X %p", static_cast<VOID*>(pBuffer.get()));
    return pBuffer;
}

CDKResult ChiTBMHolder::ReleaseVxCameraBuffer(const std::shared_ptr<VxCamera::ICameraBuffer>& rBuffer)
{
    if (rBuffer == nullptr)
    {
        CHX_LOG_ERROR("buffer is already released");
        return CDKResultEInvalidState;
    }
    VOID*       pAddress = rBuffer->getCpuAddress();
    ScopedMutex lock(m_pLock);
    for (auto it = m_mappedBufferList.begin(); it != m_mappedBufferList.end(); ++it)
    {
        if (it->pCpuAddress == pAddress)
        {
            CHX_LOG_INFO("PutCPUAddress bufferinfo %p, size %d, apva %p", static_cast<VOID*>(&it->bufferInfo),
                         static_cast<INT>(rBuffer->getSize()), pAddress);
            CHIBufferManager::PutCPUAddress(&it->bufferInfo, static_cast<SIZE_T>(rBuffer->getSize()), pAddress);
            m_mappedBufferList.erase(it);
            break;
        }
    }
    // A buffer this holder did not map belongs to another holder: nothing to do here.
    return CDKResultSuccess;
}

VOID ChiTBMHolder::GetVevFrameMetadata(UINT32 cameraId, UINT32 frameNumber, INT& rColorFilterType,
                                       INT&                                         rSensorModeIndex,
                                       std::shared_ptr<VxCamera::VevFrameMetadata>& rFrameMetadata)
{
    AddFrameMetadataCopy(*this, cameraId, frameNumber, rColorFilterType, rSensorModeIndex, rFrameMetadata, nullptr);
}

VOID AddFrameMetadataCopy(ChiTBMHolder& rHolder, UINT32 cameraId, UINT32 frameNumber, INT& rColorFilterType,
                          INT& rSensorModeIndex, std::shared_ptr<VxCamera::VevFrameMetadata>& rFrameMetadata,
                          VxCamera::SharedBlock* pBlock)
{
    ChiMetadata* pMetadata = nullptr;
    CDKResult    result    = rHolder.GetChiMetadata(frameNumber, &pMetadata);
    if (result != CDKResultSuccess || pMetadata == nullptr)
    {
        CHX_LOG_ERROR("GetChiMetadata return error %d", result);
        return;
    }

    VOID* pSensorMode = nullptr;
    if (ChxUtils::IsVendorTagPresent(pMetadata, SensorModeVendorTag))
    {
        ChxUtils::GetVendorTagValue(pMetadata, SensorModeVendorTag, &pSensorMode);
    }
    if (pSensorMode != nullptr)
    {
        const BYTE* pRecord = static_cast<const BYTE*>(pSensorMode);
        bool        quad    = (pRecord[SensorModeFilterFlagsOffset] & 0x1) != 0 &&
                    ReadWord(pRecord, SensorModeFilterTypeOffset) == SensorModeQuadFilterType;
        rColorFilterType = quad ? 1 : 0;
        if (rSensorModeIndex == -1)
        {
            rSensorModeIndex = static_cast<INT>(ReadWord(pRecord, SensorModeIndexOffset));
        }
        else
        {
            CHX_LOG_INFO("sensorModeIndex %d", rSensorModeIndex);
        }
    }
    CHX_LOG_INFO("sensorModeIndex %d colorFilterType %d", rSensorModeIndex, rColorFilterType);

    rFrameMetadata->m_pSetTagValue = &ChiTBMHolder::SetTagValue;
    std::shared_ptr<ChiMetadata> pCopy =
        ChiMetadata::Create(*pMetadata, false, cameraId, false, ChiMetadataReleaseFn());
    if (pCopy == nullptr)
    {
        // No copy, no entry: the frame is built with an empty metadata list, as when the metadata is missing.
        CHX_LOG_ERROR("ChiMetadata::Create failed for frame %u", frameNumber);
        return;
    }
    std::shared_ptr<VxCamera::ChiMetaInfo> pInfo =
        pBlock != nullptr
            ? std::allocate_shared<VxCamera::ChiMetaInfo>(VxCamera::SharedBlockAllocator<VxCamera::ChiMetaInfo>(pBlock))
            : std::make_shared<VxCamera::ChiMetaInfo>();
    // The handle word is the metadata object's first field.
    std::memcpy(&pInfo->m_metadataHandle, static_cast<const VOID*>(pCopy.get()), sizeof(pInfo->m_metadataHandle));
    pInfo->m_pChiMetadata = std::move(pCopy);
    rFrameMetadata->m_chiMetaInfos.push_back(std::move(pInfo));
}
