// Filling ChiVEVCaptureDataInfo and ZSLSelectRequest from a scenario's capture description.
#include "support/capturerecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zslsim
{
namespace
{

/// Copies at most `capacity` leading values of `values` into `target`, converting each.
template <typename Target, typename Source>
void CopyValues(Target* target, size_t capacity, const std::vector<Source>& values)
{
    // The smaller of the two sizes bounds the loop, so a vector longer than the target loses its
    // tail and an empty one writes nothing: with a capacity of 4 and 6 values, only indexes 0 to 3
    // are written.
    size_t count = std::min(capacity, values.size());
    for (size_t index = 0; index < count; index++)
    {
        target[index] = static_cast<Target>(values[index]);
    }
}

} // namespace

ChiVEVCaptureDataInfo CaptureDataInfoOf(const Capture& capture)
{
    ChiVEVCaptureDataInfo info;
    // Zeroing has to come before the fields are filled: CopyValues leaves the entries beyond a
    // short vector untouched, and they read 0 only because of this line.
    std::memset(&info, 0, sizeof(info));
    // One byte is held back for the NUL written below, so a name as long as the array loses its
    // last character.
    size_t nameBytes = std::min(capture.modeName.size(), sizeof(info.captureModeName) - 1);
    std::memcpy(info.captureModeName, capture.modeName.data(), nameBytes);
    info.captureModeName[nameBytes] = '\0';

    info.dependencyCount     = capture.dependencyCount;
    info.captureInfoValid    = capture.valid ? 1u : 0u;
    info.captureExposureType = capture.exposureType;
    info.forceZslReqByAlgo   = capture.forceZslReqByAlgo;
    info.hdrFrameCount       = capture.hdrFrameCount;
    info.hdrModeWord0        = capture.hdrModeWord0;
    info.hdrModeWord1        = capture.hdrModeWord1;
    // Taken from the vector before any cut, so it can exceed the number of flags copied below; a
    // reader has to bound its loop by MaxSelectFlags as well.
    info.selectFlagCount     = static_cast<UINT32>(capture.selectFlags.size());

    CopyValues(info.expo, MaxCaptureFrames, capture.expo);
    CopyValues(info.iso, MaxCaptureFrames, capture.iso);
    CopyValues(info.exposure, MaxCaptureFrames, capture.exposure);
    CopyValues(info.hdrZslFlags, MaxCaptureFrames, capture.hdrZslFlags);
    CopyValues(info.selectFlags, MaxSelectFlags, capture.selectFlags);
    return info;
}

ZSLSelectRequest SelectRequestOf(const Capture& capture, const ChiVEVCaptureDataInfo& captureInfo)
{
    ZSLSelectRequest request;
    std::memset(&request, 0, sizeof(request));
    request.apkcaptime              = capture.apkcaptime;
    // Only the address is stored. A temporary would bind to the const reference and compile, but
    // the pointer would dangle once the calling expression ended.
    request.vevCaptureInfo          = &captureInfo;
    request.startTime               = capture.startTime;
    request.endTime                 = capture.endTime;
    request.selectedFrameNumber     = -1;
    request.selectedSensorTimestamp = 0;
    return request;
}

} // namespace zslsim
