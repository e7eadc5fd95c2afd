// ChiTBMHolder::SetOisAndGyro: the samples around a selected frame's exposure, for the DUV records.
#define CHX_LOG_FILE "chiselectzslframes"

#include "common/chxlog.h"
#include "duv/duv.h"
#include "scoring/samplebounds.h"
#include "select/zslselectrecords.h"
#include "tbmholder/chitbmholder.h"

namespace
{
/// Margin around the exposure, in microseconds.
const INT64 kWindowMarginUs = 50;

/// The part of a frame's slot that every publication entry takes.
struct PublishedFrame
{
    UINT32 frameNumber;
    // Used only in the log line of PublishGyro; the slot has already been worked out from it.
    INT32  offset;
    UINT64 frameTimeStamp; ///< µs
    UINT32 exposureTime;   ///< µs
    // Added directly to frameTimeStamp to form upperUs, so it has to be in microseconds too.
    UINT32 rollingShutterSkew;
    UINT64 lowerUs; ///< samples strictly between lowerUs and upperUs are kept
    UINT64 upperUs;
};

bool InWindow(const PublishedFrame& frame, UINT64 timestampUs)
{
    // Both bounds are exclusive. As lowerUs is at least 0, a sample with timestamp 0 does not
    // pass.
    return timestampUs > frame.lowerUs && timestampUs < frame.upperUs;
}

/// The entry of `record` that the next frame takes; null when the record is full (or its count is bad).
template <typename Record> auto NextEntry(Record& record) -> decltype(&record.frames[0])
{
    // The count is tested as a signed number, so a negative one is refused instead of indexing in
    // front of the array. It is not raised here; the publisher does that after filling the entry.
    INT32 entryIndex = record.frameCount;
    if (entryIndex < 0 || entryIndex >= static_cast<INT32>(DUV::MaxPublishedFrames))
    {
        return nullptr;
    }
    return &record.frames[entryIndex];
}

// The two KeepSample overloads differ by sample type, which lets KeepWindowSamples be a single
// template. `j` is the place in the source and `kept` the place in the entry; they drift apart as
// soon as a sample is skipped. `kept` has to be below DUV::MaxPublishedSamples, which the loop in
// KeepWindowSamples ensures.
VOID KeepSample(const gyrodata_s& samples, INT32 j, UINT32 kept, DUV::FrameGyroEntry& entry, ChxLogSite site)
{
    entry.x[kept]         = samples.x[j];
    entry.y[kept]         = samples.y[j];
    entry.z[kept]         = samples.z[j];
    entry.timestamp[kept] = static_cast<INT64>(samples.timestamp[j]);
    CHX_LOG_INFO_AT(site, "gyro:(count : %d, x: %f, y: %f, z: %f, timestap: %lu)", entry.count,
                    static_cast<DOUBLE>(samples.x[j]), static_cast<DOUBLE>(samples.y[j]),
                    static_cast<DOUBLE>(samples.z[j]), samples.timestamp[j]);
}

// The OIS overload also stores the fourth component, `w`, which the gyro samples lack.
VOID KeepSample(const oisdata_s& samples, INT32 j, UINT32 kept, DUV::FrameOisEntry& entry, ChxLogSite site)
{
    entry.x[kept]         = samples.x[j];
    entry.y[kept]         = samples.y[j];
    entry.z[kept]         = samples.z[j];
    entry.w[kept]         = samples.w[j];
    entry.timestamp[kept] = static_cast<INT64>(samples.timestamp[j]);
    CHX_LOG_INFO_AT(site, "ois: (count : %d, x: %f, y: %f, z: %f, w: %f, timestap: %lu)", entry.count,
                    static_cast<DOUBLE>(samples.x[j]), static_cast<DOUBLE>(samples.y[j]),
                    static_cast<DOUBLE>(samples.z[j]), static_cast<DOUBLE>(samples.w[j]), samples.timestamp[j]);
}

/// Keeps the samples inside the frame's window in `entry`, at most DUV::MaxPublishedSamples, in their
/// order; `pWhat` names them when their count is out of bounds. The sample lines are the statements
/// at `site`.
template <typename Samples, typename Entry>
VOID KeepWindowSamples(const PublishedFrame& frame, const Samples& samples, const CHAR* pWhat, Entry& entry,
                       ChxLogSite site)
{
    INT32  sampleCount = BoundedCount(samples.count, MaxFrameSamples, pWhat);
    UINT32 kept        = 0;
    // The loop ends at whichever limit comes first, so when more samples fit the window than the
    // entry holds, those earliest in the source order win.
    for (INT32 j = 0; j < sampleCount && kept < DUV::MaxPublishedSamples; j++)
    {
        if (InWindow(frame, samples.timestamp[j]))
        {
            // `kept` grows only for samples inside the window, which leaves no gaps: if samples 0
            // and 1 lie before it, sample 2 is stored at index 0.
            KeepSample(samples, j, kept, entry, site);
            kept++;
        }
    }
}

VOID PublishGyro(const PublishedFrame& frame, const gyrodata_s& samples, FLOAT focusValue, UINT64 sensorTimestamp,
                 DUV::FrameGyroData& record)
{
    // With a full record the frame is dropped without a log line, and the entries already
    // published stay as they are.
    DUV::FrameGyroEntry* pEntry = NextEntry(record);
    if (pEntry == nullptr)
    {
        return;
    }
    DUV::FrameGyroEntry& entry = *pEntry;
    // The entry's own fields are filled before the samples, because the log line of each kept
    // sample prints entry.count.
    entry.count                = samples.count;
    entry.frameNumber          = frame.frameNumber;
    entry.focusValue           = focusValue;
    entry.sensorTimestamp      = static_cast<INT64>(sensorTimestamp);
    entry.exposureTime         = static_cast<INT32>(frame.exposureTime);
    entry.rollingShutterSkew   = static_cast<INT32>(frame.rollingShutterSkew);
    entry.frameTimeStamp       = static_cast<INT64>(frame.frameTimeStamp);
    CHX_LOG_INFO("offset : %d frameNumber : %d  sensorTimestamp: %ld  frameTimeStamp : %ld,focusValue: %f, "
                 "exposureTime:%d,rollingShutter:%d",
                 frame.offset, static_cast<INT32>(frame.frameNumber), entry.sensorTimestamp, entry.frameTimeStamp,
                 static_cast<DOUBLE>(focusValue), entry.exposureTime, entry.rollingShutterSkew);
    KeepWindowSamples(frame, samples, "gyro sample", entry, CHX_LOG_HERE);
    // Raised last, once the entry is complete. Without this step NextEntry would hand out the same
    // entry again and the next frame would overwrite this one.
    record.frameCount++;
}

// Stores only the frame number and count besides the samples. The timestamps and exposure values
// of the frame go into the gyro entry, and the frame number is common to both.
VOID PublishOis(const PublishedFrame& frame, const oisdata_s& samples, DUV::FrameOisData& record)
{
    DUV::FrameOisEntry* pEntry = NextEntry(record);
    if (pEntry == nullptr)
    {
        return;
    }
    pEntry->count       = samples.count;
    pEntry->frameNumber = frame.frameNumber;
    KeepWindowSamples(frame, samples, "OIS sample", *pEntry, CHX_LOG_HERE);
    record.frameCount++;
}

// The same slot is used to index these seven lists, so a single test up front covers the reads in
// SetOisAndGyro.
bool SlotInEveryList(const FrameSelectFrameParameter& parameter, INT32 slot)
{
    return parameter.focusValue.Contains(slot) && parameter.sensorTimestamp.Contains(slot) &&
           parameter.exposureTime.Contains(slot) && parameter.rollingShutterSkew.Contains(slot) &&
           parameter.frameTimeStamp.Contains(slot) && parameter.gyroData.Contains(slot) &&
           parameter.oisData.Contains(slot);
}
} // namespace

VOID ChiTBMHolder::SetOisAndGyro(UINT32 frameNumber, UINT8 consumerSize, INT32 offset,
                                 FrameSelectFrameParameter& parameter)
{
    // The lists have to be filled for this slot beforehand, since the window and both entries are
    // built from what they hold.
    INT32 slot = FrameSlot(consumerSize, offset);
    if (!SlotInEveryList(parameter, slot))
    {
        CHX_LOG_ERROR("frame index %d of offset %d outside the %zu frame slots, frameNumber %d not published", slot,
                      offset, parameter.frameTimeStamp.size(), static_cast<INT32>(frameNumber));
        return;
    }
    PublishedFrame frame     = {};
    frame.frameNumber        = frameNumber;
    frame.offset             = offset;
    frame.frameTimeStamp     = parameter.frameTimeStamp[slot];
    frame.exposureTime       = parameter.exposureTime[slot];
    frame.rollingShutterSkew = parameter.rollingShutterSkew[slot];
    // Worked out in signed arithmetic, because an unsigned difference would wrap to a huge value
    // for a small timestamp. With timestamp 1000000, exposure 10000 and skew 20000 the window runs
    // from 989950 to 1020050. With timestamp 5000 and the same exposure, the lower bound would be
    // -5050 and is set to 0.
    INT64 lower   = static_cast<INT64>(frame.frameTimeStamp) - static_cast<INT64>(frame.exposureTime) - kWindowMarginUs;
    frame.lowerUs = (lower < 0) ? 0 : static_cast<UINT64>(lower);
    // The window reaches back from the timestamp by the exposure time and forward by the rolling
    // shutter skew, with the margin added at both ends.
    frame.upperUs = frame.frameTimeStamp + frame.rollingShutterSkew + kWindowMarginUs;
    CHX_LOG_CONFIG("frameNumber : %d, exposureTime: %d, rollingShutter: %d, frameTimeStamp : %ld, [%ld, %ld]",
                   static_cast<INT32>(frameNumber), static_cast<INT32>(frame.exposureTime),
                   static_cast<INT32>(frame.rollingShutterSkew), static_cast<INT64>(frame.frameTimeStamp),
                   static_cast<INT64>(frame.lowerUs), static_cast<INT64>(frame.upperUs));

    // Both records are required, so a frame is not published to one when the other is absent. The
    // window has already been logged by then.
    if (m_pFrameGyroData == nullptr || m_pFrameOisData == nullptr)
    {
        CHX_LOG_ERROR("no motion publication records, frameNumber %d not published", static_cast<INT32>(frameNumber));
        return;
    }
    PublishGyro(frame, parameter.gyroData[slot], parameter.focusValue[slot], parameter.sensorTimestamp[slot],
                *m_pFrameGyroData);
    // Each record has its own frameCount and its own test for room, so a full gyro record does not
    // keep the frame out of the OIS one.
    PublishOis(frame, parameter.oisData[slot], *m_pFrameOisData);
}
