// Best-shot scoring's report: the chosen frame and the kept frames with their motion samples, to the
// log and to VEDA.
#define CHX_LOG_FILE "chiselectzslframes"

#include "scoring/bestshotreport.h"

#include "common/chxlog.h"
#include "scoring/bestshotcandidates.h"
#include "scoring/samplebounds.h"
#include "veda/vedaplatform.h"

namespace
{
/// The function name VEDA records of scoring carry, wherever in scoring they are made.
const CHAR kVedaFunction[] = "BestShot";

// Fetches the instance anew for each record, so no pointer to it is kept here.
Vev::Adapter::VEDA::VEDAPlatformImpl* Veda()
{
    return Vev::Adapter::VEDA::VEDAPlatformImpl::GetInstance();
}

// Writes the gyro samples first, then the OIS samples, which carry a fourth value, w. Each count
// is bounded on its own before its loop, since the count stored in a record is not taken as a
// valid limit for indexing its arrays.
VOID ReportSamples(const gyrodata_s& gyro, const oisdata_s& ois)
{
    INT32 gyroCount = BoundedCount(gyro.count, MaxFrameSamples, "gyro sample");
    for (INT32 j = 0; j < gyroCount; j++)
    {
        Veda()->AddDataInfo(BestShotVedaTag, CHX_LOG_FILE, kVedaFunction, __LINE__,
                            "gyro[%d] x: %f, y: %f, z: %f, TimeStamp: %ld", j, gyro.x[j], gyro.y[j], gyro.z[j],
                            gyro.timestamp[j]);
    }
    INT32 oisCount = BoundedCount(ois.count, MaxFrameSamples, "ois sample");
    for (INT32 j = 0; j < oisCount; j++)
    {
        Veda()->AddDataInfo(BestShotVedaTag, CHX_LOG_FILE, kVedaFunction, __LINE__,
                            "ois[%d] x: %f, y: %f, z: %f, w: %f, TimeStamp: %ld", j, ois.x[j], ois.y[j], ois.z[j],
                            ois.w[j], ois.timestamp[j]);
    }
}
} // namespace

// The offset is reported as passed in; it is not checked against the offset list here.
VOID ReportBestFrame(INT32 bestOffset, INT32 frameCount)
{
    CHX_LOG_CONFIG("tolvar Select best frame index :%d, %d.", bestOffset, frameCount);
    Veda()->AddDataInfo(BestShotVedaTag, CHX_LOG_FILE, kVedaFunction, __LINE__,
                        "tolvar Select best frame index :%d, %d.", bestOffset, frameCount);
}

// Only reads its inputs. Each offset is turned into a slot by way of the consumer count, and that
// one slot then indexes the wall-clock list and all the per-frame lists, which therefore have to
// be aligned with each other.
VOID ReportKeptFrames(const std::vector<INT32>& offsets, UINT8 consumerCount,
                      const FrameSelectFrameParameter& parameter, const std::vector<UINT64>& wallClock, UINT32 width,
                      UINT32 height)
{
    for (INT32 offset : offsets)
    {
        INT32 slot = FrameSlot(consumerCount, offset);
        // Must come before any indexing: a negative slot would turn into a huge index in the lists
        // below.
        if (!SlotInLists(parameter, wallClock, slot))
        {
            CHX_LOG_ERROR("offset %d names frame index %d outside the %zu frame slots: not reported", offset, slot,
                          parameter.SlotCount());
            // One bad offset costs only its own entry; the remaining frames are still reported.
            continue;
        }
        // The log line takes its time from wallClock, whereas the VEDA record below takes
        // parameter.frameTimeStamp, so the two values for one frame need not agree.
        CHX_LOG_CONFIG("offset %d, ts %ld, fv %f", offset, wallClock[slot], parameter.focusValue[slot]);
        Veda()->AddDataInfo(BestShotVedaTag, CHX_LOG_FILE, kVedaFunction, __LINE__,
                            "Frame no %d, width:%d, height %d, exposure time: %d, rolling shutter: %d, "
                            "frameTimeStamp: %ld, focusvalue: %f",
                            offset, width, height, parameter.exposureTime[slot], parameter.rollingShutterSkew[slot],
                            parameter.frameTimeStamp[slot], parameter.focusValue[slot]);
        // Sample records carry only their own index, not the frame's offset. They belong to the
        // frame record written just before them, so this order must be kept.
        ReportSamples(parameter.gyroData[slot], parameter.oisData[slot]);
    }
}
