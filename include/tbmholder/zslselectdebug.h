// ZSLSelectDebug: per-camera selection debug data, written into the capture result of a snapshot's last frame.
#pragma once

#include <vector>

#include "chi/chifeature2request.h"
#include "chi/chimetadata.h"
#include "chi/chitypes.h"
#include "tbmholder/export.h"

/// The process-wide collector of which ZSL frames each snapshot used and which candidates it ignored.
/// Created on first use, lives until process exit. No lock: the calls for one camera index come from one
/// thread at a time (the feature graph's result path); different indexes touch different data sets.
/// Camera indexes are 0 ... MaxCameras - 1; a call with another index is refused with an ERROR line and
/// changes nothing.
class TBMHOLDER_EXPORT ZSLSelectDebug
{
public:
    /// Data sets, one per camera index.
    static const UINT32 MaxCameras = 10;

    /// A candidate that selection ignored; `value1` and `value2` are the caller's and carried unchanged.
    struct IgnoredOffset
    {
        INT32  offset;
        UINT32 value1;
        UINT32 value2;
    };

    /// What one camera collected for its current snapshot.
    struct DataSet
    {
        std::vector<IgnoredOffset> mIgnoredOffsets;  ///< in registration order
        std::vector<INT32>         mOffsets;         ///< the selected frames, as last set
        UINT8                      mPhyCameraId = 0; ///< the camera index, written by every Process
    };

    static ZSLSelectDebug* GetInstance();

    /// Replaces the camera's offsets; ignored frames already registered stay.
    VOID SetSelectedOffsets(UINT32 cameraIndex, std::vector<INT32> offsets);

    /// A copy of the camera's offsets; empty for a refused index.
    std::vector<INT32> GetSelectedOffsets(UINT32 cameraIndex);

    /// Appends a copy of `ignoredOffset` to the camera's ignored frames.
    VOID RegisterIgnoredOffset(UINT32 cameraIndex, IgnoredOffset& ignoredOffset);

    /// Logs the offset of output frame `sequence` when the data set has one.
    VOID CollectData(ChiMetadata* pMetadata, DataSet& dataSet, UINT8 sequence);

    /// Result processing of output frame `sequence` of a snapshot: logs the request's application frame
    /// number (0xFFFFFFFF without a use-case request) and, when `sequence` is the last selected offset,
    /// publishes the data set into `pMetadata` and clears it. A sequence past the last offset changes nothing.
    VOID Process(ChiFeature2RequestObject* pRequestObject, ChiMetadata* pMetadata, UINT32 cameraIndex, UINT8 sequence);

    /// Writes the first ten offsets and ignored frames of `dataSet` as the "ZSLSelectedInfo" tag of
    /// `pMetadata`, then clears both lists (mPhyCameraId stays). The write's result is only logged; the lists
    /// are cleared also when there is no metadata to write into.
    VOID PublicDebugMetadata(ChiMetadata* pMetadata, DataSet& dataSet);

    virtual ~ZSLSelectDebug();

private:
    ZSLSelectDebug();
    ZSLSelectDebug(const ZSLSelectDebug&)            = delete;
    ZSLSelectDebug& operator=(const ZSLSelectDebug&) = delete;

    /// The data set of `cameraIndex`; null (with an ERROR line naming `pCaller`) for an index out of range.
    DataSet* DataSetOf(UINT32 cameraIndex, const CHAR* pCaller);

    DataSet mDataSets[MaxCameras];
};
