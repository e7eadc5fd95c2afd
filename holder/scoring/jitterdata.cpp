// ChiTBMHolder::GetFrameJitterData and CalcJitterData: frames rated for shake by the frame-selection library.
#define CHX_LOG_FILE "chiselectzslframes"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "common/chxlog.h"
#include "os/heapmemory.h"
#include "scoring/algoinstance.h"
#include "select/framepeek.h"
#include "tbmholder/chitbmholder.h"
#include "vx/libwrapper.h"

namespace
{
/// The sample blocks of one rating, freed when the rating ends, on every path.
class SampleBlocks
{
public:
    SampleBlocks(ZSLGyroInfo& gyro, ZSLOisInfo& ois) : m_gyro(gyro), m_ois(ois) {}

    ~SampleBlocks()
    {
        HeapMemory::Free(m_gyro.data);
        m_gyro.data = nullptr;
        HeapMemory::Free(m_ois.data);
        m_ois.data = nullptr;
    }

    SampleBlocks(const SampleBlocks&)            = delete;
    SampleBlocks& operator=(const SampleBlocks&) = delete;

private:
    ZSLGyroInfo& m_gyro;
    ZSLOisInfo&  m_ois;
};

/// The key a record is ordered by. The score comes from outside: a NaN would break the map's ordering, so
/// such a frame is filed last, as the least steady.
FLOAT ScoreKeyOf(const FrameJitterData& record)
{
    FLOAT score = record.result.jitterScore;
    if (std::isnan(score))
    {
        CHX_LOG_ERROR("jitter score of frame %d is not a number, ordered last", record.frameNo);
        return std::numeric_limits<FLOAT>::infinity();
    }
    return score;
}
} // namespace

INT ChiTBMHolder::GetFrameJitterData(INT firstSequenceId, INT lastSequenceId, UINT64 apkcaptime,
                                     std::multimap<FLOAT, FrameJitterData>& result)
{
    result.clear();
    // 64 bits: a range that ends at INT_MAX must not overflow the counter.
    for (INT64 sequenceId = firstSequenceId; sequenceId <= lastSequenceId; sequenceId++)
    {
        // A missing TBM is not fetched from; CalcJitterData then refuses the frame.
        FramePeek       metadata(m_pMetadataTargetBufferManager, static_cast<UINT32>(sequenceId));
        FramePeek       image(m_pImageTargetBufferManager, static_cast<UINT32>(sequenceId));
        FrameJitterData record = {};
        INT             rated =
            CalcJitterData(apkcaptime, record, metadata.Handle(), image.Handle(), static_cast<INT>(sequenceId), 0);
        if (rated != 0)
        {
            metadata.Release();
            image.Release();
            CHX_LOG_ERROR("CalcJitterData fail");
            return rated;
        }
        result.insert(std::make_pair(ScoreKeyOf(record), record));
    }
    return 0;
}

INT ChiTBMHolder::CalcJitterData(UINT64 apkcaptime, FrameJitterData& out, VOID* pMetadataHandle, VOID* pImageHandle,
                                 INT frameNo, UINT32 exposureSelector)
{
    if (m_pMetadataTargetBufferManager == nullptr || m_pImageTargetBufferManager == nullptr ||
        m_pImageStream == nullptr)
    {
        CHX_LOG_ERROR("BufferTbm is NULL");
        return 1;
    }
    ChiMetadata* pMetadata =
        (pMetadataHandle == nullptr)
            ? nullptr
            : static_cast<ChiMetadata*>(m_pMetadataTargetBufferManager->GetTarget(pMetadataHandle, m_metadataTargetId));

    ZSLImageInfo image = {};
    ZSLGyroInfo  gyro  = {};
    ZSLOisInfo   ois   = {};
    GetImageInfo(pMetadataHandle, pImageHandle, image, apkcaptime, frameNo, exposureSelector);
    GetGyroInfo(pMetadata, gyro);
    GetOisInfo(pMetadata, ois);
    SampleBlocks blocks(gyro, ois);

    if (!EnsureFrameSelectInstance(*this))
    {
        CHX_LOG_ERROR("%s : FindsharpframeInit Failed", "CalcJitterData");
        return 1;
    }
    m_pFindsharpframeProcessSencond = m_pAlgoLib->preFetchFunction(ZSLFindsharpframeProcessSencondName);
    if (m_pFindsharpframeProcessSencond == nullptr)
    {
        CHX_LOG_ERROR("%s : Findsharpframe fetch api failed, func addr:[FindsharpframeProcess:%p]", "CalcJitterData",
                      m_pFindsharpframeProcess);
        return 1;
    }

    ZSLJitterResult                  resultBlock = {};
    ZSLJitterCall                    call        = {{ZSLFrameSelectXmlPath, &image, &gyro, &ois}, &resultBlock};
    FindsharpframeProcessSencondFunc pProcessSencond =
        reinterpret_cast<FindsharpframeProcessSencondFunc>(m_pFindsharpframeProcessSencond);
    INT answer = pProcessSencond(FrameSelectInstanceOf(*this), &call);
    if (answer != 0)
    {
        CHX_LOG_ERROR("process fail");
    }
    out.frameNo = frameNo;
    std::memcpy(&out.result, &resultBlock, sizeof(out.result));
    return answer;
}
