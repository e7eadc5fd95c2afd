// The records best-shot scoring assembles for each candidate frame.
#define CHX_LOG_FILE "chiselectzslframes"

#include "scoring/bestshotcandidates.h"

#include <cstdint>

#include "chi/chibuffermanager.h"
#include "common/chxlog.h"
#include "os/heapmemory.h"
#include "scoring/samplebounds.h"
#include "select/zslselectrecords.h"

// The buffer manager and the stream are picked as a pair, because the stream's address is the key
// that finds the image in that manager. Only the value 1 selects the sub image pair; any other
// mode value takes the main one.
ScoringQueue ScoringQueueOf(const ChiTBMHolder& holder)
{
    ScoringQueue queue;
    if (holder.m_isSHDRMode == 1)
    {
        queue.pTbm = holder.m_pSubImageTargetBufferManager;
        queue.pKey = holder.m_pSubImageStream;
    }
    else
    {
        queue.pTbm = holder.m_pImageTargetBufferManager;
        queue.pKey = holder.m_pImageStream;
    }
    return queue;
}

// True means a buffer handle is held, not that an image was found: Stream() can still be null, so
// callers test both. An earlier handle is not given back here, so Release has to come before the
// object is used for another frame.
bool CandidateImage::Fetch(const ScoringQueue& queue, UINT32 sequenceId)
{
    m_queue = queue;
    if (m_queue.pTbm == nullptr)
    {
        return false;
    }
    m_queue.pTbm->GetTargetBuffers(sequenceId, 1, &m_hBuffer, 1, nullptr, 0, TargetBufferPeek, TargetBufferTimeoutMs);
    if (m_hBuffer == nullptr)
    {
        return false;
    }
    // The target id is the stream pointer itself, widened to 64 bits.
    m_pStreamBuffer = static_cast<ChiStreamBuffer*>(
        m_queue.pTbm->GetTarget(m_hBuffer, static_cast<UINT64>(reinterpret_cast<uintptr_t>(m_queue.pKey))));
    return true;
}

const ChiStream* CandidateImage::Stream() const
{
    return (m_pStreamBuffer != nullptr) ? m_pStreamBuffer->pStream : nullptr;
}

// Maps once: later calls return the same address, and without a stream the result is null.
VOID* CandidateImage::Map()
{
    const ChiStream* pStream = Stream();
    if (m_pPixels != nullptr || pStream == nullptr)
    {
        return m_pPixels;
    }
    // Bytes for packed pixels. At 4000 by 3000 and 10 bits, 240000000 / 16 gives 15000000.
    // Dividing last matters, as 2 * 10 / 16 alone would round down to 1. The size is kept because
    // unmapping needs the same value.
    m_mappedBytes = (pStream->width * pStream->height * 2 * pStream->rawBitDepth) / 16;
    m_pPixels     = CHIBufferManager::GetCPUAddress(&m_pStreamBuffer->bufferInfo, m_mappedBytes);
    return m_pPixels;
}

// Unmapping comes first because it needs the stream buffer, which was obtained through the handle
// released next. Each pointer is cleared after use, so a second call does nothing.
VOID CandidateImage::Release()
{
    if (m_pPixels != nullptr)
    {
        // The library reads the pixels only during its call: the mapping must not outlive the frame.
        CHIBufferManager::PutCPUAddress(&m_pStreamBuffer->bufferInfo, m_mappedBytes, m_pPixels);
        m_pPixels = nullptr;
    }
    if (m_hBuffer != nullptr)
    {
        m_queue.pTbm->ReleaseTargetBuffer(m_hBuffer);
        m_hBuffer = nullptr;
    }
    m_pStreamBuffer = nullptr;
}

SampleArray::~SampleArray()
{
    HeapMemory::Free(m_pData);
}

// One body serves gyro and OIS records, which share their field names. Each object takes one fill,
// and m_count is set only after the copy, so a failed allocation never leaves a count without
// data.
template <typename Record> bool SampleArray::FillFrom(const Record& samples, const CHAR* pWhat)
{
    // The bounded count sizes both the block and the loop, so the copy can't run past either.
    INT32 count = BoundedCount(samples.count, MaxFrameSamples, pWhat);
    m_pData = static_cast<ZSLSensorSample*>(HeapMemory::Allocate(static_cast<size_t>(count) * sizeof(ZSLSensorSample)));
    // An empty array needs no block; a heap that answers null for zero bytes is not a failure.
    if (m_pData == nullptr && count > 0)
    {
        return false;
    }
    for (INT32 i = 0; i < count; i++)
    {
        // Turns the separate timestamp and axis arrays into one record per sample, the layout the
        // library call takes.
        m_pData[i] = ZSLSensorSample{samples.timestamp[i], samples.x[i], samples.y[i], samples.z[i]};
    }
    m_count = count;
    return true;
}

bool SampleArray::Fill(const gyrodata_s& samples)
{
    return FillFrom(samples, "gyro sample");
}

bool SampleArray::Fill(const oisdata_s& samples)
{
    return FillFrom(samples, "ois sample");
}

FaceBlocks FaceBlocksOf(const FrameSelectFrameParameter& parameter, INT32 slot)
{
    FaceBlocks                   blocks;
    const faceRollsInfoResult&   rolls  = parameter.faceRolls[slot];
    const eulerAnglesInfoResult& angles = parameter.eulerAngles[slot];
    // Limited to ZSLMaxFaces before the loop fills the fixed blocks. With no faces the loop is
    // skipped and the count is 0.
    blocks.count = BoundedCount(PortraitFaceCount(parameter.faceInfo[slot]), ZSLMaxFaces, "face");
    for (INT32 i = 0; i < blocks.count; i++)
    {
        FaceRectInfo face = PortraitFace(parameter.faceInfo[slot], static_cast<UINT32>(i));
        blocks.rects[i]   = ZSLFaceRect{face.left, face.top, face.right, face.bottom};
        // Roll comes from the face roll results, pitch and yaw from the Euler angle results; index
        // i must mean the same face in both and in the rectangle above.
        blocks.angles[i]  = ZSLFaceAngle{rolls.roll[i], static_cast<FLOAT>(angles.angles[i].pitch),
                                        static_cast<FLOAT>(angles.angles[i].yaw)};
    }
    return blocks;
}

// The slot must have passed SlotInLists, since every list here is indexed without a check.
ZSLImageInfo MakeImageInfo(const ImageRecordContext& context, INT32 offset, INT32 slot, UINT32 width, UINT32 height)
{
    const FrameSelectFrameParameter& parameter = *context.pParameter;
    // Zero-fills the record, so a field not assigned below reaches the library as 0.
    ZSLImageInfo                     image     = {};
    image.frameNo                              = offset;
    image.frameStamp                           = static_cast<int64_t>(parameter.frameTimeStamp[slot]);
    image.exposureTime                         = static_cast<int32_t>(parameter.exposureTime[slot]);
    image.rsTime                               = static_cast<FLOAT>(parameter.rollingShutterSkew[slot]);
    image.imageW                               = static_cast<int32_t>(width);
    image.imageH                               = static_cast<int32_t>(height);
    image.cameraID                             = static_cast<FLOAT>(context.cameraId);
    image.deviceType                           = static_cast<FLOAT>(context.deviceType);
    // Constant for every frame, as is shutterlagTime below; the lens facing that BestShot reads
    // does not reach this record.
    image.frontFlag                            = 0.0f;
    image.focusValue                           = parameter.focusValue[slot];
    image.shutterlagTime                       = 100.0f;
    image.aeChangeFlag                         = context.aeChangeFlag;
    // Taken from the converted wall-clock list, not from parameter.sensorTimestamp.
    image.sensortimestamp                      = static_cast<int64_t>((*context.pWallClock)[slot]);
    image.apkcaptime                           = context.apkcaptime;
    return image;
}

// The slot has to fit both lists, as their lengths may differ: with 8 frame slots and 6 wall-clock
// entries, slot 6 is refused.
bool SlotInLists(const FrameSelectFrameParameter& parameter, const std::vector<UINT64>& wallClock, INT32 slot)
{
    size_t slots = parameter.SlotCount();
    return slot >= 0 && static_cast<size_t>(slot) < slots && static_cast<size_t>(slot) < wallClock.size();
}

// Keeps the incoming order and drops only the offsets that fail, so one bad offset doesn't stop
// the others from being scored. The result may be empty, in which case no library call is made.
std::vector<INT32> ScorableCandidates(const std::vector<INT32>& candidates, UINT8 consumerCount,
                                      const FrameSelectFrameParameter& parameter, const std::vector<UINT64>& wallClock)
{
    std::vector<INT32> scorable;
    scorable.reserve(candidates.size());
    for (INT32 offset : candidates)
    {
        INT32 slot = FrameSlot(consumerCount, offset);
        if (SlotInLists(parameter, wallClock, slot))
        {
            scorable.push_back(offset);
        }
        else
        {
            CHX_LOG_ERROR("offset %d names frame index %d outside the %zu frame slots: not scored", offset, slot,
                          parameter.SlotCount());
        }
    }
    return scorable;
}
