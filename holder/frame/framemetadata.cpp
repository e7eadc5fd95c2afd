// Frame metadata reads: GetMetaData over the frame's per-camera copies or the node interface, the
// timestamps and vendor-tag getters built on it, and the per-entry operations.
#include <ctime>

#include "frame/frameimpl.h"
#include "frame/framelog.h"
#include "frame/tagrequest.h"

namespace VxCamera
{
namespace
{
/// Marks a tag id as a realtime request for metadata that is not realtime itself.
const UINT32 RealtimeTagMark = 0x8000000;

const UINT32 SensorTimestampTag = 0x000E0010;

const CHAR CaptureMetadataSection[] = "com.tavorin.capture.metadata";

// Folds seconds and nanoseconds into one 64-bit count, so 2 s and 5 ns give 2000000005. The LL
// factor and the cast keep the multiplication in 64 bits.
INT64 ClockNs(clockid_t clock)
{
    struct timespec now = {};
    clock_gettime(clock, &now);
    return static_cast<INT64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
} // namespace

// Chooses between two sources by `index`. An index inside m_chiMetaInfos is answered from that
// per-camera copy alone: a null entry or a zero handle does not fall back to the node interface.
// Any index past the list, and so every index when the list is empty, asks the node interface. The
// returned pointer is untyped, so the caller must cast it to the type that belongs to the tag.
VOID* FrameImpl::GetMetaData(UINT32 tagId, ChiMetadataType type, UINT32 value, UINT32 index, bool markRealtime)
{
    if (m_halMeta == nullptr)
    {
        VEV_FRAME_LOGE("%s m_halMeta is null", __func__);
        return nullptr;
    }
    // The mark is added only if the caller asks for it and the metadata is not realtime itself.
    // For example, 0x000E0010 is then sent as 0x080E0010; with m_isRealtime non-zero the id goes
    // out unchanged.
    UINT32     requestTag = (markRealtime && m_halMeta->m_isRealtime == 0) ? (tagId | RealtimeTagMark) : tagId;
    // The calls below receive only request.record, and the answer is read from request.tagData
    // afterwards, so `request` has to stay alive until the return.
    TagRequest request(m_halMeta->m_hChiHandle, m_halMeta->m_frameNumber, requestTag, type, value);

    const std::vector<std::shared_ptr<ChiMetaInfo>>& infos = m_halMeta->m_chiMetaInfos;
    if (index < infos.size())
    {
        // Null table entries stay uncalled: the proxy need not fill every operation.
        const std::shared_ptr<ChiMetaInfo>& pInfo = infos[index];
        if (pInfo != nullptr && pInfo->m_metadataHandle != 0 && m_pGetMetadataByHandle != nullptr)
        {
            m_pGetMetadataByHandle(pInfo->m_metadataHandle, &request.record, 0xFFFFFFFF);
        }
        return request.tagData.pData;
    }

    ChiNodeInterface* pNode = m_halMeta->m_pChiNodeInterface;
    if (pNode == nullptr)
    {
        VEV_FRAME_LOGE("%s pChiNodeInterface is null %p", __func__, static_cast<VOID*>(pNode));
        return nullptr;
    }
    if (pNode->pGetMetadata != nullptr)
    {
        pNode->pGetMetadata(&request.record);
    }
    return request.tagData.pData;
}

// A negative index turns into a huge unsigned one, so -1 becomes 0xFFFFFFFF, lies past the list of
// copies and is answered by the node interface.
INT64 FrameImpl::getTimestamp(INT index)
{
    const INT64* pTimestamp = static_cast<const INT64*>(
        GetMetaData(SensorTimestampTag, ChiMetadataInput, 0, static_cast<UINT32>(index), true));
    if (pTimestamp == nullptr)
    {
        VEV_FRAME_LOGE("%s error !", __func__);
        // Zero stands for failure here, so a caller cannot tell it from a stored timestamp of 0.
        return 0;
    }
    return *pTimestamp;
}

// Shifts the sensor time by the present distance between the two clocks. With a sensor time of 5
// s, a boot clock at 10 s and a wall clock at 1000 s, the offset is 990 s and the result 995 s.
// The offset is taken anew on each call, so two calls for one frame can differ slightly, or by
// more if the wall clock is set in between.
INT64 FrameImpl::getRealTimestamp(INT index)
{
    const INT64* pTimestamp = static_cast<const INT64*>(
        GetMetaData(SensorTimestampTag, ChiMetadataInput, 0, static_cast<UINT32>(index), true));
    if (pTimestamp == nullptr)
    {
        VEV_FRAME_LOGE("%s error !", __func__);
        return 0;
    }
    // Sensor times run on the boot-time clock; the pipeline wants wall-clock time. The sum wraps as
    // two's complement: a tag value near the limits must not be undefined behaviour.
    INT64 offset = ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_BOOTTIME);
    return static_cast<INT64>(static_cast<UINT64>(*pTimestamp) + static_cast<UINT64>(offset));
}

// Works in two steps: GetVendorTagBase turns the section and tag name into an id, then GetMetaData
// reads that id for index 0. The getters built on this therefore ignore their own index argument.
VOID* FrameImpl::VendorTagValue(const CHAR* pTagName)
{
    ChiVendorTagBaseInfo info = {};
    info.size                 = sizeof(ChiVendorTagBaseInfo);
    info.pComponentName       = CaptureMetadataSection;
    info.pTagName             = pTagName;
    GetVendorTagBase(&info);
    return GetMetaData(info.vendorTagBase, ChiMetadataInput, 0, 0, true);
}

INT64 FrameImpl::GetTimeIndex(INT /*index*/)
{
    const INT64* pTimeIndex = static_cast<const INT64*>(VendorTagValue("timeIndex"));
    if (pTimeIndex == nullptr)
    {
        VEV_FRAME_LOGE("%s error !", __func__);
        return 0;
    }
    return *pTimeIndex;
}

// The tag holds a single byte, widened to INT on output. On failure *pLogicalId keeps its old
// value, so callers must check for -1 first; pLogicalId itself must not be null.
INT FrameImpl::getBufferLogicalId(INT* pLogicalId, INT /*index*/)
{
    const UINT8* pCameraIndex = static_cast<const UINT8*>(VendorTagValue("previewCameraIndex"));
    if (pCameraIndex == nullptr)
    {
        VEV_FRAME_LOGE("%s error !", __func__);
        return -1;
    }
    *pLogicalId = *pCameraIndex;
    return 0;
}

// Hands out a shared pointer, so the metadata stays alive for as long as the caller works on it,
// even if the frame drops its entry.
std::shared_ptr<ChiMetadata> FrameImpl::MetadataAt(UINT32 index) const
{
    if (m_halMeta == nullptr || index >= m_halMeta->m_chiMetaInfos.size() ||
        m_halMeta->m_chiMetaInfos[index] == nullptr)
    {
        return nullptr;
    }
    return m_halMeta->m_chiMetaInfos[index]->m_pChiMetadata;
}

// pUnused must be non-null although nothing is written to it. The sign of index is tested before
// the cast, so a negative value never reaches MetadataAt.
VOID* FrameImpl::getMdBufferAddr(INT* pUnused, INT index)
{
    std::shared_ptr<ChiMetadata> pMetadata = index < 0 ? nullptr : MetadataAt(static_cast<UINT32>(index));
    if (pUnused == nullptr || pMetadata == nullptr)
    {
        VEV_FRAME_LOGE("getMdBufferAddr error");
        return nullptr;
    }
    // The local shared pointer ends here, so the raw address is valid only while the frame's
    // entry, or another owner, still holds the metadata.
    return pMetadata.get();
}

VOID FrameImpl::SetMetaTagValue(UINT32 tagId, const VOID* pData, UINT32 count, UINT32 typeId, UINT32 index)
{
    VEV_FRAME_LOGD("%s: tagID = %d, typeId = %d", __func__, tagId, typeId);
    if (m_halMeta == nullptr || m_halMeta->m_pSetTagValue == nullptr || index >= m_halMeta->m_chiMetaInfos.size())
    {
        return;
    }
    // AddFrameMetadataCopy points this entry at ChiTBMHolder::SetTagValue. Without an operation or
    // a matching index the write is dropped with no result to the caller.
    m_halMeta->m_pSetTagValue(MetadataAt(index), tagId, pData, count, typeId);
}

VOID FrameImpl::DumpChiMetadata(const CHAR* pFileName, UINT32 index)
{
    VEV_FRAME_LOGI("chiMetadata filename = %s, index = %d", pFileName, index);
    if (m_halMeta != nullptr && m_halMeta->m_pDumpChiMetadata != nullptr && index < m_halMeta->m_chiMetaInfos.size())
    {
        m_halMeta->m_pDumpChiMetadata(MetadataAt(index), pFileName);
    }
}

VOID FrameImpl::ReadChiMetadata(const CHAR* pFileName, UINT32 index)
{
    VEV_FRAME_LOGI("chiMetadata filename = %s, index = %d", pFileName, index);
    if (m_halMeta != nullptr && m_halMeta->m_pReadChiMetadata != nullptr && index < m_halMeta->m_chiMetaInfos.size())
    {
        m_halMeta->m_pReadChiMetadata(MetadataAt(index), pFileName);
    }
}

UINT64 FrameImpl::GetRequestID()
{
    // The request id is the frame number, and 0 also means that the frame has no metadata.
    return m_halMeta == nullptr ? 0 : m_halMeta->m_frameNumber;
}

} // namespace VxCamera
