// The working records of one selection: the request state and the per-frame parameter lists.
#pragma once

#include <cstdint>
#include <vector>

#include "chi/chitypes.h"
#include "select/framerecords.h"
#include "select/zeroedslots.h"
#include "tbmholder/zslselectrequest.h"

/// The working state of one selection; lives on the driver's stack.
struct FrameSelectRequestInfo
{
    UINT32              numZSLRequests         = 0; ///< ZSL frames still to be picked
    UINT32              numNonZSLRequests      = 0; ///< frames of the capture captured fresh
    UINT32              orignalNumberOfZSLReqs = 0; ///< numZSLRequests as parsed; the final list length
    std::vector<UINT32> consumerList;               ///< image TBM's complete frames, oldest first
    std::vector<UINT32> producerList;               ///< image TBM's frames being produced
    std::vector<INT32>  offsets;                    ///< chosen frames: <0 consumer, >=0 producer
};

/// A list length as every slot computation holds it: modulo 256.
inline UINT8 ListCount(const std::vector<UINT32>& list)
{
    return static_cast<UINT8>(list.size());
}

/// The slot of `offset` in every list of a FrameSelectFrameParameter: consumer count + offset. May
/// fall outside the lists; test it with ZeroedSlots::Contains. A sum past INT32_MAX reads as -1, a
/// slot no list has.
inline INT32 FrameSlot(UINT8 consumerCount, INT32 offset)
{
    INT64 slot = static_cast<INT64>(consumerCount) + offset;
    return (slot > INT32_MAX) ? -1 : static_cast<INT32>(slot);
}

/// Per-frame data gathered during the walks: every list has consumer count + producer count slots,
/// zero until a walk fills them. Making one costs the same whatever the slot count, and so does
/// reusing one (Reset) beyond the slots the last user wrote. Move-only; used by the selection thread
/// only.
struct FrameSelectFrameParameter
{
    FrameSelectFrameParameter() = default;

    explicit FrameSelectFrameParameter(size_t slotCount)
        : focusValue(slotCount), sensorTimestamp(slotCount), exposureTime(slotCount), rollingShutterSkew(slotCount),
          frameTimeStamp(slotCount), gyroData(slotCount), oisData(slotCount), faceInfo(slotCount), faceRolls(slotCount),
          eulerAngles(slotCount), orientation(slotCount), bayerPattern(slotCount)
    {
    }

    ZeroedSlots<FLOAT>                    focusValue;
    ZeroedSlots<UINT64>                   sensorTimestamp;    ///< ns
    ZeroedSlots<UINT32>                   exposureTime;       ///< µs
    ZeroedSlots<UINT32>                   rollingShutterSkew; ///< µs
    ZeroedSlots<UINT64>                   frameTimeStamp;     ///< QTimer µs
    ZeroedSlots<gyrodata_s>               gyroData;
    ZeroedSlots<oisdata_s>                oisData;
    ZeroedSlots<fDResultForPortraitInfoN> faceInfo; ///< consumer walk only
    ZeroedSlots<faceRollsInfoResult>      faceRolls;
    ZeroedSlots<eulerAnglesInfoResult>    eulerAngles;
    ZeroedSlots<INT32>                    orientation;
    ZeroedSlots<INT32>                    bayerPattern;

    /// Every list `slotCount` zero slots again, as a new parameter of that many slots would be; keeps
    /// the memory where it can. Check SlotCount afterwards.
    VOID Reset(size_t slotCount);

    /// Slots of every list; 0 also when the memory could not be had for one of them.
    size_t SlotCount() const;
};

inline VOID FrameSelectFrameParameter::Reset(size_t slotCount)
{
    focusValue.Reset(slotCount);
    sensorTimestamp.Reset(slotCount);
    exposureTime.Reset(slotCount);
    rollingShutterSkew.Reset(slotCount);
    frameTimeStamp.Reset(slotCount);
    gyroData.Reset(slotCount);
    oisData.Reset(slotCount);
    faceInfo.Reset(slotCount);
    faceRolls.Reset(slotCount);
    eulerAngles.Reset(slotCount);
    orientation.Reset(slotCount);
    bayerPattern.Reset(slotCount);
}

inline size_t FrameSelectFrameParameter::SlotCount() const
{
    size_t count = focusValue.size();
    bool same = sensorTimestamp.size() == count && exposureTime.size() == count && rollingShutterSkew.size() == count &&
                frameTimeStamp.size() == count && gyroData.size() == count && oisData.size() == count &&
                faceInfo.size() == count && faceRolls.size() == count && eulerAngles.size() == count &&
                orientation.size() == count && bayerPattern.size() == count;
    return same ? count : 0;
}
