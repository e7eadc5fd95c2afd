// Helpers of the selection tests: a registered camera whose ZSL ring is filled with frames carrying the
// tags a selection reads (timestamps, exposure, AE states, frame type, focus, faces), capture
// descriptions, requests, the walks' working records, and readable views of what stays held.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hostplatform/control/hostsensor.h"
#include "select/zslselectrecords.h"
#include "support/accessfixture.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/zslselectrequest.h"

namespace test
{

/// Sensor timestamp of the first frame a selection test adds, and the period of the ring (30 fps).
static const UINT64 kFirstFrameNs  = 1000000000ull;
static const UINT64 kFramePeriodNs = 33333333ull;

/// What one ZSL frame carries. The defaults make a frame every selection takes: intact, settled,
/// automatic exposure, inside the default window.
struct ZslFrame
{
    UINT64                sensorTimestampNs = 0; ///< 0: the ring's grid (kFirstFrameNs + n * kFramePeriodNs)
    bool                  withTimestamp     = true;
    bool                  withQtimer        = true;
    UINT64                qtimerNs          = 0; ///< 0: the sensor timestamp (the host's clocks agree)
    INT64                 exposureNs        = 10000000;
    INT64                 skewNs            = 5000000;
    FLOAT                 focusValue        = 100.0f;
    std::optional<UINT64> aeState           = 2;                ///< "AEState", read by the consumer walk
    std::optional<UINT64> aeStateForZsl     = 2;                ///< "AEStateForZSL", read by the AE-gated walk
    std::optional<UINT32> frameType         = 0;                ///< "FrameType": 2 and 3 are manual exposure
    CDKResult             statusResult      = CDKResultSuccess; ///< the image status query's answer
    UINT32                status            = 1;                ///< and its status word (0: not taken)
    UINT32                faces             = 0;                ///< faces on the frame, for best-shot scoring
    INT32                 sceneMode         = 0;                ///< "cameraSceneMode" when faces are set
};

/// A capture description of `frames` frames of exposure type `exposureType`, valid, named "zsl".
ChiVEVCaptureDataInfo CaptureOf(UINT32 frames, UINT8 exposureType = 0);

/// Exposure type 3: frame i has `exposure[i]`; the leading zeros come from the ZSL queue.
ChiVEVCaptureDataInfo BracketCapture(const std::vector<INT32>& exposure);

/// Exposure type 4 with `frameCount` frames, flags on the even entries as given (entry 2k = zslPairs[k]),
/// and the two mode words.
ChiVEVCaptureDataInfo HdrCapture(INT32 frameCount, const std::vector<UINT32>& zslPairs, UINT32 modeWord0 = 0,
                                 UINT32 modeWord1 = 0);

class SelectTest : public AccessTest
{
protected:
    void SetUp() override;

    /// Announces camera 0 (capacity 300 unless given) and registers its holder.
    TestCamera& MakeCamera(CameraOptions options = CameraOptions());

    /// Adds `count` complete frames like `frame`, oldest first; their sequence ids.
    std::vector<UINT32> FillZslRingBuffer(UINT32 count, const ZslFrame& frame = ZslFrame());

    /// Adds one frame per entry, oldest first; their sequence ids.
    std::vector<UINT32> FillZslRingBuffer(const std::vector<ZslFrame>& frames);

    /// One frame on every TBM of the camera; still in the producer list unless `complete`.
    UINT32 AddZslFrame(const ZslFrame& frame, bool complete = true);

    /// The sensor timestamp the ring gave `sequenceId`.
    UINT64 SensorTimestampOf(UINT32 sequenceId) const;

    /// Runs SelectZSLFrames for `capture` with the window (startTime, endTime); the request keeps its
    /// outputs in LastRequest().
    INT Select(const ChiVEVCaptureDataInfo& capture, UINT64 startTime = 0, UINT64 endTime = 0);

    const ZSLSelectRequest& LastRequest() const { return m_request; }

    /// The handles the ledger has outstanding, as "tbm:sequenceId", sorted.
    static std::vector<std::string> HeldFrames();

    /// "tbm:sequenceId" for each id, sorted, for comparing with HeldFrames.
    static std::vector<std::string> FramesOf(const host::HostTbm* pTbm, const std::vector<UINT32>& sequenceIds);

    /// Every list concatenated and sorted.
    static std::vector<std::string> Sorted(std::vector<std::vector<std::string>> lists);

    TestCamera*   m_pCamera = nullptr;
    ChiTBMHolder* m_pHolder = nullptr;

private:
    VOID TagFrame(UINT32 sequenceId, const ZslFrame& frame, UINT64 timestampNs);

    UINT32                   m_framesAdded = 0;
    std::map<UINT32, UINT64> m_sensorTimestamps;
    ChiVEVCaptureDataInfo    m_capture = {};
    ZSLSelectRequest         m_request = {};
};

// ---- Frames that break one rule each, and the walks' working records ----

inline ZslFrame WithAe(UINT64 state)
{
    ZslFrame frame;
    frame.aeState = state;
    return frame;
}

inline ZslFrame WithAeForZsl(UINT64 state)
{
    ZslFrame frame;
    frame.aeStateForZsl = state;
    return frame;
}

inline ZslFrame WithStatus(CDKResult result, UINT32 status)
{
    ZslFrame frame;
    frame.statusResult = result;
    frame.status       = status;
    return frame;
}

inline ZslFrame WithFrameType(UINT32 frameType)
{
    ZslFrame frame;
    frame.frameType = frameType;
    return frame;
}

inline ZslFrame WithoutTimestamp()
{
    ZslFrame frame;
    frame.withTimestamp = false;
    return frame;
}

inline ZslFrame WithoutAe()
{
    ZslFrame frame;
    frame.aeState.reset();
    frame.aeStateForZsl.reset();
    return frame;
}

/// `count` copies of `frame`.
inline std::vector<ZslFrame> Frames(UINT32 count, const ZslFrame& frame = ZslFrame())
{
    return std::vector<ZslFrame>(count, frame);
}

/// `older` followed by `newer`.
inline std::vector<ZslFrame> Then(std::vector<ZslFrame> older, const std::vector<ZslFrame>& newer)
{
    older.insert(older.end(), newer.begin(), newer.end());
    return older;
}

/// A selection's working records over the holder's current lists.
class WalkTest : public SelectTest
{
protected:
    /// Fresh records asking for `wanted` frames, with slots for both lists.
    VOID Prepare(UINT32 wanted)
    {
        m_info                        = FrameSelectRequestInfo();
        m_info.numZSLRequests         = wanted;
        m_info.orignalNumberOfZSLReqs = wanted;
        m_info.consumerList           = m_pHolder->GetAllSequenceId(SearchOptionConsumer);
        m_info.producerList           = m_pHolder->GetAllSequenceId(SearchOptionProducer);
        m_parameter = FrameSelectFrameParameter(ListCount(m_info.consumerList) + ListCount(m_info.producerList));
    }

    /// The consumer walk over the default window (every frame up to the newest frame's time).
    std::vector<INT32> WalkConsumer(UINT32 wanted)
    {
        Prepare(wanted);
        UINT64 lastShutter = m_pHolder->GetLastShutterTs(m_info.consumerList);
        m_pHolder->SelectFromConsumer(m_info, m_parameter, lastShutter, 0, lastShutter);
        return m_info.offsets;
    }

    FrameSelectRequestInfo    m_info;
    FrameSelectFrameParameter m_parameter;
};

} // namespace test
