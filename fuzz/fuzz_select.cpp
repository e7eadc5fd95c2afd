// Fuzz target: the selection driver on a fuzzed capture description and queue state (frames, lists,
// present and absent tags, tag values, faults, HDR and sub TBMs, scoring on or off), followed by the
// client's release steps.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chi/chitaglayouts.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/ledger.h"
#include "support/fuzzharness.h"
#include "tbmholder/zslselectrequest.h"
#include "vev/capturetags.h"

namespace
{

const CHAR kTarget[] = "fuzz_select";

// Success is among the results, so a fault drawn from this list can itself answer success;
// AddFrame sets m_faults even then, which only makes the later checks more lenient.
const CDKResult kFetchResults[] = {CDKResultSuccess, CDKResultEFailed, CDKResultENoSuch, CDKResultETimeout};

const CHAR* const kModeNames[] = {"zsl", "hdrNormalmode", "", "hdr", "zslhdrNormalmode", "night"};

const UINT32 kFormats[] = {ChiStreamFormatRaw10, ChiStreamFormatRaw12, ChiStreamFormatRaw16};

// T fixes the type handed to SetTagValue, so call sites with a choice of values give both arms the
// same explicit type, as in UINT64(2) for AEState and UINT32(0) for FrameType.
template <typename T> void SetCaptureTag(ChiMetadata& metadata, const CHAR* pName, const T& value)
{
    host::SetTagValue(metadata, host::FindVendorTag(CaptureMetadataSection, pName), value);
}

/// 32-bit words that matter to the readers: counts near their limits, signs, extremes.
INT32 Word(FuzzedDataProvider& input)
{
    // Draws 2 and 3 both reach the default, so about half of the words span the full 32-bit range,
    // a quarter come from the boundary list and a quarter lie in -8 to 600.
    switch (input.ConsumeIntegralInRange<UINT32>(0, 3))
    {
    case 0:
        return input.PickValueInArray({0, 1, 2, 9, 10, 11, -1, 256, 0x7FFFFFFF, INT32(0x80000000)});
    case 1:
        return input.ConsumeIntegralInRange<INT32>(-8, 600);
    default:
        return input.ConsumeIntegral<INT32>();
    }
}

// One fuzz iteration from camera setup to teardown. Run builds a camera and holder, queues frames
// with AddFrame, makes one or two selections, each followed by Extras, then releases and tears
// down. Choices are drawn from m_input in call order, so adding or moving a draw changes what
// existing corpus inputs mean. m_seqIds and m_faults carry what AddFrame did to the checks in
// CheckSelected.
class SelectRun
{
public:
    explicit SelectRun(FuzzedDataProvider& input) : m_input(input) {}

    // Exhausted input yields the lowest value of a range and false for a bool. An empty input
    // therefore queues no frames and makes a single selection with a null request.
    void Run()
    {
        bool scoring = m_input.ConsumeBool();
        if (scoring)
        {
            fuzz::InstallScoringTree();
        }
        else
        {
            host::SetAnchorSelectionAlgorithmType(1);
        }
        host::SetSceneMode(m_input.PickValueInArray({0u, 23u, 28u, 5u}));

        fuzz::CameraSetup setup;
        setup.cameraId        = m_input.ConsumeIntegralInRange<UINT32>(0, 2);
        setup.capacity        = m_input.ConsumeIntegralInRange<UINT32>(1, 40);
        // HDR is on for about one camera in four, while the metadata port is missing for about one
        // in sixteen; TagFrame has to cope with that absence.
        setup.hdr             = m_input.ConsumeIntegralInRange<UINT32>(0, 3) == 0;
        setup.withMetadata    = m_input.ConsumeIntegralInRange<UINT32>(0, 15) != 0;
        setup.format          = m_input.PickValueInArray(kFormats);
        // Dimensions are multiples of 8, from 8x8 up to 64x48, which keeps images small.
        setup.width           = m_input.ConsumeIntegralInRange<UINT32>(1, 8) * 8;
        setup.height          = m_input.ConsumeIntegralInRange<UINT32>(1, 6) * 8;
        m_pCamera             = fuzz::AnnounceCamera(setup);
        ChiTBMHolder* pHolder = fuzz::Register(*m_pCamera);
        // The code below dereferences pHolder, so it relies on Fail not returning.
        if (pHolder == nullptr)
        {
            fuzz::Fail(kTarget, "no holder for an announced camera");
        }

        // The frame count is independent of the capacity drawn above, so a run may begin 20 frames
        // on a camera with capacity 4, or leave a large one nearly empty.
        UINT32 frames = m_input.ConsumeIntegralInRange<UINT32>(0, 32);
        for (UINT32 i = 0; i < frames; i++)
        {
            AddFrame();
        }
        pHolder->SetLastZSLFrameinTBM(m_input.ConsumeBool() ? 0 : m_input.ConsumeIntegralInRange<UINT32>(0, 40));
        pHolder->SetInfoForSecondSelectFrame(Word(m_input), Word(m_input), Word(m_input),
                                             m_input.ConsumeIntegral<UINT32>());

        // Release runs only after this loop, so a second selection starts without those release
        // steps having run for the first.
        UINT32 selections = m_input.ConsumeIntegralInRange<UINT32>(1, 2);
        for (UINT32 i = 0; i < selections; i++)
        {
            Select(*pHolder);
            Extras(*pHolder);
        }
        // The client's release calls come before TearDown, while the camera and its holder are
        // still registered.
        Release(*pHolder);
        fuzz::TearDown(kTarget, *m_pCamera);
    }

private:
    void AddFrame()
    {
        // About one frame in eight is begun but never completed on any port, which puts unfinished
        // frames among the candidates.
        bool   complete = m_input.ConsumeIntegralInRange<UINT32>(0, 7) != 0;
        UINT32 seqId    = fuzz::BeginFrame(*m_pCamera, false);
        m_seqIds.insert(seqId);
        // The clock usually advances by a fixed step, so the first frame gets 1033333333 and the
        // second 1066666666. About one time in sixteen the step is any 32-bit value, including 0,
        // which gives two frames equal timestamps.
        m_timestamp +=
            m_input.ConsumeIntegralInRange<UINT32>(0, 15) == 0 ? m_input.ConsumeIntegral<UINT32>() : 33333333ull;
        // An arbitrary timestamp applies to this frame alone. m_timestamp is left as it was, so
        // the next frame continues the regular sequence, and frames can appear out of time order.
        UINT64 timestamp =
            m_input.ConsumeIntegralInRange<UINT32>(0, 31) == 0 ? m_input.ConsumeIntegral<UINT64>() : m_timestamp;
        TagFrame(seqId, timestamp);
        // Buffer status is set separately for the image and sub image, and either TBM may be null.
        // m_faults stays unset here, so the hold check in CheckSelected still applies to runs with
        // a failing status.
        for (host::HostTbm* pImage : {m_pCamera->Image(), m_pCamera->SubImage()})
        {
            if (pImage != nullptr && m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0)
            {
                pImage->SetStreamBufferStatus(seqId, m_input.PickValueInArray(kFetchResults),
                                              m_input.ConsumeIntegralInRange<UINT32>(0, 2));
            }
        }
        if (m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0)
        {
            // Set before the fault is injected and never cleared, so one faulty frame relaxes the
            // hold check for the whole run, including selections that don't touch that frame.
            m_faults = true;
            PickTbm()->FailFetch(seqId, m_input.PickValueInArray(kFetchResults), m_input.ConsumeBool(),
                                 m_input.ConsumeIntegralInRange<UINT32>(1, 3));
        }
        if (m_input.ConsumeIntegralInRange<UINT32>(0, 15) == 0)
        {
            m_faults = true;
            PickTbm()->RemoveTarget(seqId);
        }
        // Completion comes last, once tags, statuses and faults are in place, and covers all ports
        // or none.
        if (complete)
        {
            for (const std::unique_ptr<fuzz::Port>& pPort : m_pCamera->ports)
            {
                pPort->pTbm->CompleteFrame(seqId);
            }
        }
    }

    UINT32 Unsigned() { return static_cast<UINT32>(Word(m_input)); }

    // Needs at least one port: with an empty list, size() - 1 would wrap to the largest size_t.
    // The choice may fall on any port, not just the image one.
    host::HostTbm* PickTbm()
    {
        return m_pCamera->ports[m_input.ConsumeIntegralInRange<size_t>(0, m_pCamera->ports.size() - 1)]->pTbm;
    }

    /// Present and absent tags with plain or extreme values; a settled, intact frame is the most likely.
    void TagFrame(UINT32 seqId, UINT64 timestamp)
    {
        host::HostTbm* pMetadataTbm = m_pCamera->Metadata();
        ChiMetadata*   pMetadata    = (pMetadataTbm != nullptr) ? pMetadataTbm->MetadataOf(seqId) : nullptr;
        // Without a metadata port or a metadata buffer for this frame there is nothing to tag, and
        // no tag draws are consumed.
        if (pMetadata == nullptr)
        {
            return;
        }
        // Each tag is present about nine times in ten and is decided separately. With ten such
        // tags, roughly 35% of frames carry all of them (0.9 to the tenth power), so readers often
        // meet partial metadata.
        auto present = [this]() { return m_input.ConsumeIntegralInRange<UINT32>(0, 9) != 0; };
        if (present())
        {
            host::SetTagValue(*pMetadata, ChiTagSensorTimestamp, timestamp);
        }
        if (present())
        {
            // The qtimer value normally equals the sensor timestamp given to this frame; about one
            // in sixteen disagrees with it.
            UINT64 qtimer =
                m_input.ConsumeIntegralInRange<UINT32>(0, 15) == 0 ? m_input.ConsumeIntegral<UINT64>() : timestamp;
            host::SetTagValue(*pMetadata, host::FindVendorTag(host::QtimerSection, "timestamp"), qtimer);
        }
        if (present())
        {
            INT64 exposure = m_input.ConsumeBool() ? 10000000 : m_input.ConsumeIntegral<INT64>();
            host::SetTagValue(*pMetadata, ChiTagSensorExposureTime, exposure);
        }
        if (present())
        {
            INT64 skew = m_input.ConsumeBool() ? 5000000 : m_input.ConsumeIntegral<INT64>();
            host::SetTagValue(*pMetadata, ChiTagSensorRollingShutterSkew, skew);
        }
        if (present())
        {
            host::SetTagValue(*pMetadata, ChiTagSensorFrameDuration, m_input.ConsumeIntegral<INT64>());
        }
        if (present())
        {
            FLOAT focus = m_input.ConsumeBool() ? 100.0f : m_input.ConsumeFloatingPoint<FLOAT>();
            host::SetTagValue(*pMetadata, host::FindVendorTag(host::FocusValueSection, "FocusValue"), focus);
        }
        // Half of the draws give 2 and the rest spread over 0 to 5, so 2 is by far the likeliest
        // state. The ZSL state below is drawn the same way but independently, so the two can
        // differ.
        if (present())
        {
            SetCaptureTag(*pMetadata, "AEState",
                          m_input.ConsumeBool() ? UINT64(2) : m_input.ConsumeIntegralInRange<UINT64>(0, 5));
        }
        if (present())
        {
            SetCaptureTag(*pMetadata, "AEStateForZSL",
                          m_input.ConsumeBool() ? UINT64(2) : m_input.ConsumeIntegralInRange<UINT64>(0, 5));
        }
        if (present())
        {
            SetCaptureTag(*pMetadata, "FrameType",
                          m_input.ConsumeBool() ? UINT32(0) : m_input.ConsumeIntegralInRange<UINT32>(0, 4));
        }
        if (present())
        {
            host::SetTagValue(*pMetadata, ChiTagControlAfState, m_input.ConsumeIntegralInRange<UINT8>(0, 5));
        }
        // Only about a quarter of the frames get the face, crop and scene tags; on the others
        // those tags are not set here.
        if (m_input.ConsumeIntegralInRange<UINT32>(0, 3) == 0)
        {
            SetFaces(*pMetadata);
        }
    }

    void SetFaces(ChiMetadata& metadata)
    {
        CaptureTinySize        tiny     = {Word(m_input), Word(m_input)};
        CaptureFacePortrait    portrait = {};
        CaptureFaceRolls       rolls    = {};
        CaptureFaceEulerAngles angles   = {};
        // Filling stops at the first false draw or at CaptureMaxFaces, whichever comes first, and
        // leaves the remaining entries zero.
        for (UINT32 i = 0; i < CaptureMaxFaces && m_input.ConsumeBool(); i++)
        {
            portrait.faces[i] = CaptureFaceRect{Word(m_input), Word(m_input), Word(m_input), Word(m_input)};
            rolls.roll[i]     = Word(m_input);
            angles.angles[i]  = CaptureEulerAngles{Word(m_input), Word(m_input), Word(m_input)};
        }
        // The count is unrelated to the number of faces filled: two filled faces may come with a
        // count of 0x7FFFFFFF or -1. Readers of these tags must bound it themselves.
        portrait.count         = Word(m_input);
        // Half of the time the roll count follows the portrait count; otherwise it is drawn
        // afresh, so a portrait count of 9 can meet a roll count of 256. The angle count works the
        // same way.
        rolls.count            = m_input.ConsumeBool() ? portrait.count : Word(m_input);
        angles.count           = m_input.ConsumeBool() ? portrait.count : Word(m_input);
        ChiIfeAppliedCrop crop = {};
        // Negative words become large unsigned crop values, such as -1 turning into 4294967295.
        crop.crop              = ChiIfeCropRect{Unsigned(), Unsigned(), Unsigned(), Unsigned()};
        SetCaptureTag(metadata, "tinysize", tiny);
        SetCaptureTag(metadata, "orvekFacePortrait", portrait);
        SetCaptureTag(metadata, "orvekFaceRolls", rolls);
        SetCaptureTag(metadata, "orvekFaceEulerAngles", angles);
        SetCaptureTag(metadata, "cameraSceneMode", Word(m_input));
        SetCaptureTag(metadata, "SensorColorFilterArr", Word(m_input));
        host::SetTagValue(metadata, ChiTagJpegOrientation, Word(m_input));
        host::SetTagValue(metadata, host::FindVendorTag(host::IfeCropInfoSection, "AppliedCrop"), crop);
    }

    ChiVEVCaptureDataInfo Capture()
    {
        ChiVEVCaptureDataInfo capture = {};
        // Copying at most one byte less than the array into a zeroed struct keeps the name
        // terminated, however long a mode name added to the list may be.
        std::strncpy(capture.captureModeName, m_input.PickValueInArray(kModeNames),
                     sizeof(capture.captureModeName) - 1);
        // Half of the counts lie in 0 to 24, close to realistic requests; the others may be any
        // 32-bit value.
        capture.dependencyCount =
            m_input.ConsumeBool() ? m_input.ConsumeIntegralInRange<UINT32>(0, 24) : m_input.ConsumeIntegral<UINT32>();
        capture.captureInfoValid    = m_input.ConsumeIntegralInRange<UINT32>(0, 15) != 0 ? 1 : 0;
        capture.captureExposureType = m_input.ConsumeIntegralInRange<UINT8>(0, 5);
        for (UINT32 i = 0; i < MaxCaptureFrames && m_input.ConsumeBool(); i++)
        {
            capture.exposure[i]    = m_input.ConsumeBool() ? 0 : Word(m_input);
            capture.hdrZslFlags[i] = m_input.ConsumeIntegralInRange<UINT32>(0, 2);
            capture.expo[i]        = m_input.ConsumeIntegral<INT64>();
            capture.iso[i]         = Word(m_input);
        }
        capture.forceZslReqByAlgo = m_input.ConsumeIntegralInRange<INT32>(0, 3) == 0 ? 1 : 0;
        // This count is independent of how many flags the loop below fills. A negative word
        // converts to a huge count, while the loop itself never writes past MaxSelectFlags.
        capture.selectFlagCount   = m_input.ConsumeBool() ? 0 : static_cast<UINT32>(Word(m_input));
        for (UINT32 i = 0; i < MaxSelectFlags && m_input.ConsumeBool(); i++)
        {
            capture.selectFlags[i] = m_input.ConsumeIntegralInRange<UINT32>(0, 2);
        }
        capture.hdrModeWord0  = m_input.ConsumeIntegral<UINT32>();
        capture.hdrModeWord1  = m_input.ConsumeIntegral<UINT32>();
        capture.hdrFrameCount = m_input.ConsumeBool() ? m_input.ConsumeIntegralInRange<INT32>(-1, 24) : Word(m_input);
        return capture;
    }

    void Select(ChiTBMHolder& holder)
    {
        ChiVEVCaptureDataInfo capture = Capture();
        ZSLSelectRequest      request = {};
        request.apkcaptime            = m_input.ConsumeIntegral<UINT64>();
        // The pointer refers to the local capture, which lives until Select returns; the request
        // must not be used beyond that. About one request in thirty-two carries no capture
        // information.
        request.vevCaptureInfo        = m_input.ConsumeIntegralInRange<UINT32>(0, 31) == 0 ? nullptr : &capture;
        // Both bounds are drawn independently, so the end may lie before the start. When the draw
        // is false both stay zero.
        if (m_input.ConsumeBool())
        {
            request.startTime = m_input.ConsumeIntegralInRange<UINT64>(0, 200000000);
            request.endTime   = m_input.ConsumeIntegralInRange<UINT64>(0, 1000000000);
        }
        // Marker values that differ from the -1 and 0 expected after a selection of nothing, so a
        // holder that returns 1 without writing these outputs is caught below.
        request.selectedFrameNumber     = 12345;
        request.selectedSensorTimestamp = 67890;
        bool nullRequest                = m_input.ConsumeIntegralInRange<UINT32>(0, 31) == 0;
        INT  result                     = holder.SelectZSLFrames(nullRequest ? nullptr : &request);
        // Zero means frames were selected and 1 means none were. Any other answer fails the run,
        // even for a null request.
        if (result != 0 && result != 1)
        {
            fuzz::Fail(kTarget, "SelectZSLFrames answered " + std::to_string(result));
        }
        // The holder never saw the request in this case, so its marker values say nothing about
        // the result.
        if (nullRequest)
        {
            return;
        }
        if (result == 1 && (request.selectedFrameNumber != -1 || request.selectedSensorTimestamp != 0))
        {
            fuzz::Fail(kTarget, "a selection of nothing left selectedFrameNumber " +
                                    std::to_string(request.selectedFrameNumber));
        }
        if (result == 0)
        {
            CheckSelected(holder, request, capture.captureExposureType);
        }
    }

    /// A success names frames of the queues, the first one in the request, and holds what it names.
    void CheckSelected(ChiTBMHolder& holder, const ZSLSelectRequest& request, UINT8 exposureType)
    {
        if (holder.m_zslFinalList.empty())
        {
            fuzz::Fail(kTarget, "a successful selection selected nothing");
        }
        // The empty check above makes index 0 valid. The cast matches the signed type in which the
        // request reports the frame number.
        if (request.selectedFrameNumber != static_cast<INT32>(holder.m_zslFinalList[0]))
        {
            fuzz::Fail(kTarget, "selectedFrameNumber is not the first selected frame");
        }
        for (UINT32 seqId : holder.m_zslFinalList)
        {
            // Membership shows only that the frame was begun in this run, since m_seqIds keeps ids
            // whose target was later removed.
            if (m_seqIds.count(seqId) == 0)
            {
                fuzz::Fail(kTarget, "selected frame " + std::to_string(seqId) + " is no frame of the queues");
            }
        }
        // An injected fault can keep a buffer from being acquired, so only the hold check is
        // skipped; the checks on the list and the request have already run.
        if (m_faults)
        {
            return;
        }
        // Without injected faults every selected frame is held on the image TBM.
        std::multiset<UINT32> held;
        for (const host::OutstandingHandle& handle : host::Ledger::Get().OutstandingHandles())
        {
            // The ledger is filtered by TBM name and acquire mode, so handles of other ports or
            // modes don't count as holding the image.
            if (handle.tbmName == m_pCamera->Image()->Name() && handle.mode == TargetBufferAcquire)
            {
                held.insert(handle.sequenceId);
            }
        }
        for (UINT32 seqId : holder.m_zslFinalList)
        {
            // One hold is enough for an id, even if the list names it twice. Exposure type 4 with
            // m_isSHDRMode equal to 1 is exempt from the hold requirement.
            if (held.count(seqId) == 0 && !(exposureType == 4 && holder.m_isSHDRMode == 1))
            {
                fuzz::Fail(kTarget, "selected frame " + std::to_string(seqId) + " is not held");
            }
        }
    }

    /// A few of the holder's other selection services between the selection and its release.
    void Extras(ChiTBMHolder& holder)
    {
        // Values 3 to 5 reach the default, so about half of the selections are followed by no
        // extra call.
        switch (m_input.ConsumeIntegralInRange<UINT32>(0, 5))
        {
        case 0:
        {
            std::vector<UINT32> frames;
            holder.GetSelectedZSLFrames(frames);
            if (!frames.empty())
            {
                std::vector<CHITARGETBUFFERINFOHANDLE> handles;
                CHITARGETBUFFERINFOHANDLE              metaHandle = nullptr;
                std::vector<UINT64>                    keys;
                UINT32                                 metadataTargetId = 0;
                holder.GetSelectedZSLFramesForPostPP(m_input.ConsumeIntegralInRange<UINT8>(0, 5),
                                                     static_cast<INT32>(frames[0]), handles, metaHandle, keys,
                                                     metadataTargetId);
                for (size_t i = 0; i < handles.size(); i++)
                {
                    // The metadata handle goes along with the first image handle only, so it is
                    // released once. Three handles give the pairs (h0, meta), (h1, null) and (h2,
                    // null).
                    holder.ReleaseBuffer(handles[i], i == 0 ? metaHandle : nullptr);
                }
                // Without image handles the loop never runs, so a metadata handle returned alone
                // has to be released here.
                if (handles.empty() && metaHandle != nullptr)
                {
                    holder.ReleaseBuffer(nullptr, metaHandle);
                }
            }
            break;
        }
        case 1:
        {
            // The set is ordered, so begin() is the smallest id. If that is 10, first lies in 8 to
            // 14 and last in 7 to 20, which covers ids before the queue and ranges whose end
            // precedes their start.
            INT32 first = m_seqIds.empty()
                              ? 0
                              : static_cast<INT32>(*m_seqIds.begin()) + m_input.ConsumeIntegralInRange<INT32>(-2, 4);
            INT32 last  = first + m_input.ConsumeIntegralInRange<INT32>(-1, 6);
            UINT8 type  = m_input.ConsumeIntegralInRange<UINT8>(0, 5);
            // The same type and range go to the hold and to the query after it, so the query looks
            // for what was just requested.
            holder.HoldSelectSeqIdBuffer(type, first, last);
            holder.CheckHoldSeqIdExists(first, last, type);
            UINT8 required = m_input.ConsumeIntegralInRange<UINT8>(0, 8);
            holder.IsHoldBuffersForSecondSelect(required);
            break;
        }
        case 2:
            holder.GetAFStatus();
            break;
        default:
            break;
        }
    }

    void Release(ChiTBMHolder& holder)
    {
        // Two alternative ways to release the selection: one combined call, or separate calls for
        // frames and metadata.
        if (m_input.ConsumeBool())
        {
            holder.ReleaseFrameAndMetadata();
        }
        else
        {
            holder.ReleaseSelectedZslFrame();
            holder.ReleaseSelectedZslFrameMetadata();
        }
        // Called on both paths, whether or not Extras asked for a hold by sequence id.
        holder.ReleaseSelectSeqIdBuffer();
    }

    FuzzedDataProvider&           m_input;
    // Null until Run announces the camera; the helper methods dereference it and must not be
    // called earlier.
    std::unique_ptr<fuzz::Camera> m_pCamera;
    std::set<UINT32>              m_seqIds;
    UINT64                        m_timestamp = 1000000000ull;
    bool                          m_faults    = false; ///< a fetch fault or a missing target was injected
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    fuzz::BeginInput();
    {
        FuzzedDataProvider input(pData, size);
        SelectRun          run(input);
        run.Run();
    }
    fuzz::EndInput(kTarget);
    return 0;
}
