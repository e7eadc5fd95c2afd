// ZSLSelectDebug: the singleton, the per-camera data sets and the result-path processing.
#define CHX_LOG_FILE "zslselectdebug"

#include "tbmholder/zslselectdebug.h"

#include <utility>

#include "common/chxlog.h"

namespace
{
/// The application frame number logged when the request has no use-case request.
const UINT32 kNoAppFrameNumber = 0xFFFFFFFF;

// A null request is logged as an error, while a request without a use-case request is accepted
// silently; both give kNoAppFrameNumber, so Process carries on either way.
UINT32 AppFrameNumberOf(ChiFeature2RequestObject* pRequestObject)
{
    if (pRequestObject == nullptr)
    {
        CHX_LOG_UTILS_ERROR("Invalid request object %p", static_cast<VOID*>(pRequestObject));
        return kNoAppFrameNumber;
    }
    ChiFeature2UsecaseRequestObject* pUsecase = pRequestObject->GetUsecaseRequestObject();
    return (pUsecase != nullptr) ? pUsecase->GetAppFrameNumber() : kNoAppFrameNumber;
}
} // namespace

ZSLSelectDebug::ZSLSelectDebug() = default;

ZSLSelectDebug::~ZSLSelectDebug() = default;

ZSLSelectDebug* ZSLSelectDebug::GetInstance()
{
    static ZSLSelectDebug s_instance;
    return &s_instance;
}

// Every access by camera index goes through here. The pointer leads into the singleton's own
// array, and on null the callers skip their work; pCaller only names them in the error line.
ZSLSelectDebug::DataSet* ZSLSelectDebug::DataSetOf(UINT32 cameraIndex, const CHAR* pCaller)
{
    if (cameraIndex >= MaxCameras)
    {
        // Ten data sets exist; another index would write past them.
        CHX_LOG_UTILS_ERROR("%s: invalid camera index %u, valid 0 ... %u", pCaller, cameraIndex, MaxCameras - 1);
        return nullptr;
    }
    return &mDataSets[cameraIndex];
}

// Replaces the camera's whole list. Its length also decides which sequence makes Process publish,
// so the list must be set before the results of that snapshot are processed.
VOID ZSLSelectDebug::SetSelectedOffsets(UINT32 cameraIndex, std::vector<INT32> offsets)
{
    DataSet* pDataSet = DataSetOf(cameraIndex, "SetSelectedOffsets");
    if (pDataSet != nullptr)
    {
        pDataSet->mOffsets = std::move(offsets);
    }
}

// Returns a copy. An empty list can mean an invalid index, no offsets set, or offsets already
// published and cleared.
std::vector<INT32> ZSLSelectDebug::GetSelectedOffsets(UINT32 cameraIndex)
{
    DataSet* pDataSet = DataSetOf(cameraIndex, "GetSelectedOffsets");
    return (pDataSet != nullptr) ? pDataSet->mOffsets : std::vector<INT32>();
}

// Appends without a limit; the cut to ZSLSelectedInfoMaxEntries happens only when the record is
// built.
VOID ZSLSelectDebug::RegisterIgnoredOffset(UINT32 cameraIndex, IgnoredOffset& ignoredOffset)
{
    DataSet* pDataSet = DataSetOf(cameraIndex, "RegisterIgnoredOffset");
    if (pDataSet != nullptr)
    {
        pDataSet->mIgnoredOffsets.push_back(ignoredOffset);
    }
}

// Only logs the offset that belongs to this sequence and leaves the metadata alone; a sequence
// beyond the list logs nothing.
VOID ZSLSelectDebug::CollectData(ChiMetadata* /*pMetadata*/, DataSet& dataSet, UINT8 sequence)
{
    if (static_cast<size_t>(sequence) < dataSet.mOffsets.size())
    {
        CHX_LOG_UTILS_INFO("currCamera.mOffsets[%d]: %d", sequence, dataSet.mOffsets[sequence]);
    }
}

VOID ZSLSelectDebug::Process(ChiFeature2RequestObject* pRequestObject, ChiMetadata* pMetadata, UINT32 cameraIndex,
                             UINT8 sequence)
{
    DataSet* pDataSet = DataSetOf(cameraIndex, "Process");
    if (pDataSet == nullptr)
    {
        return;
    }
    DataSet& currCamera     = *pDataSet;
    // The index has passed the range check, so it fits the 8-bit field that MakeRecord later reads
    // as the camera id.
    currCamera.mPhyCameraId = static_cast<UINT8>(cameraIndex);

    UINT32 appFrameNum = AppFrameNumberOf(pRequestObject);
    // The signed cast makes a missing application frame number appear as -1.
    CHX_LOG_UTILS_INFO("sequenceId: %d, AppFrameNum: %d", sequence, static_cast<INT32>(appFrameNum));
    CHX_LOG_UTILS_INFO("currCamera.mPhyCameraId: %d", currCamera.mPhyCameraId);

    CollectData(pMetadata, currCamera, sequence);

    // The empty test comes first because size() - 1 would wrap around on an empty list. With three
    // offsets, sequences 0 and 1 are only logged and sequence 2 publishes.
    if (!currCamera.mOffsets.empty() && currCamera.mOffsets.size() - 1 == static_cast<size_t>(sequence))
    {
        PublicDebugMetadata(pMetadata, currCamera);
    }
}
