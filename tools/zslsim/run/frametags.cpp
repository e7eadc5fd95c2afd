// One scenario frame written into the camera's TBMs.
#include "run/frametags.h"

#include <algorithm>

#include "chi/chimetadata.h"
#include "chi/chitaglayouts.h"
#include "hostplatform/control/hostmetadata.h"
#include "vev/capturetags.h"

namespace zslsim
{

namespace
{
/// Android lens facing values (android.lens.facing).
const UINT8 LensFacingFront = 0;
const UINT8 LensFacingBack  = 1;

/// Fetches a `fetchFails` frame answers with a failure: more than any run makes.
const UINT32 FailingFetches = 1000000;

/// Size of the sensor-mode record the stack attaches to every frame; zero bytes mean a plain Bayer
/// colour-filter array and sensor mode 0.
const UINT32 SensorModeRecordBytes = 80;

/// Collects the first failure of a sequence of tag writes.
class TagWriter
{
public:
    // Keeps a reference to the metadata, which must outlive the writer. WriteFrame uses both
    // within one call.
    TagWriter(ChiMetadata& metadata, uint32_t seq) : m_metadata(metadata), m_seq(seq) {}

    // Stores the raw bytes of `value`, so the type of the argument decides the stored size: an
    // INT64 writes 8 bytes, a UINT8 writes 1. That is why the callers cast each field explicitly;
    // dropping a cast would change the size of the tag's data.
    template <typename T> void Set(UINT32 tagId, const T& value, const char* pName)
    {
        SetBytes(tagId, &value, static_cast<UINT32>(sizeof(T)), pName);
    }

    // The tag is looked up by section and name at each call. A lookup that gives 0 is not checked
    // here but turned into an error by SetBytes.
    template <typename T> void SetNamed(const char* pSection, const char* pName, const T& value)
    {
        Set(host::FindVendorTag(pSection, pName), value, pName);
    }

    void SetBytes(UINT32 tagId, const VOID* pData, UINT32 size, const char* pName)
    {
        // After the first failure the remaining writes are skipped, so the error names the tag
        // that failed first. This lets the Write functions below run through their tags without
        // checking each one; WriteFrame asks for the error once at the end.
        if (m_error.empty() && (tagId == 0 || host::SetTagBytes(m_metadata, tagId, pData, size) != CDKResultSuccess))
        {
            m_error = "frame " + std::to_string(m_seq) + ": cannot store the tag \"" + pName + "\"";
        }
    }

    const std::string& Error() const { return m_error; }

private:
    ChiMetadata& m_metadata;
    uint32_t     m_seq;
    std::string  m_error; ///< first failure; empty while all went well
};

// A tag listed as missing is not written at all, rather than written as zero, so that a reader
// meets an absent tag and not a false time. Each tag is decided on its own: a frame can have a
// sensor timestamp but no qtimer.
void WriteTiming(const FrameSpec& frame, TagWriter& writer)
{
    if (!frame.IsMissing(FrameTag::SensorTimestamp))
    {
        writer.Set(ChiTagSensorTimestamp, static_cast<INT64>(frame.sensorTimestampNs), "android.sensor.timestamp");
    }
    if (!frame.IsMissing(FrameTag::Qtimer))
    {
        writer.SetNamed(host::QtimerSection, "timestamp", static_cast<UINT64>(frame.qtimerNs));
    }
    if (!frame.IsMissing(FrameTag::ExposureTime))
    {
        writer.Set(ChiTagSensorExposureTime, static_cast<INT64>(frame.exposureNs), "android.sensor.exposureTime");
    }
    if (!frame.IsMissing(FrameTag::RollingShutterSkew))
    {
        writer.Set(ChiTagSensorRollingShutterSkew, static_cast<INT64>(frame.rollingShutterSkewNs),
                   "android.sensor.rollingShutterSkew");
    }
    if (!frame.IsMissing(FrameTag::FrameDuration))
    {
        writer.Set(ChiTagSensorFrameDuration, static_cast<INT64>(frame.frameDurationNs),
                   "android.sensor.frameDuration");
    }
}

// The widths differ from tag to tag: both AE states are stored as 64 bits, the frame type as 32
// bits and the AF state as a single byte.
void WriteCaptureState(const FrameSpec& frame, bool front, TagWriter& writer)
{
    if (!frame.IsMissing(FrameTag::FocusValue))
    {
        writer.SetNamed(host::FocusValueSection, "FocusValue", static_cast<FLOAT>(frame.focusValue));
    }
    if (!frame.IsMissing(FrameTag::AeState))
    {
        writer.SetNamed(CaptureMetadataSection, "AEState", static_cast<UINT64>(frame.aeState));
    }
    if (!frame.IsMissing(FrameTag::AeStateForZsl))
    {
        writer.SetNamed(CaptureMetadataSection, "AEStateForZSL", static_cast<UINT64>(frame.aeStateForZsl));
    }
    if (!frame.IsMissing(FrameTag::FrameType))
    {
        writer.SetNamed(CaptureMetadataSection, "FrameType", static_cast<UINT32>(frame.frameType));
    }
    if (!frame.IsMissing(FrameTag::AfState))
    {
        writer.Set(ChiTagControlAfState, static_cast<UINT8>(frame.afState), "android.control.afState");
    }
    // Written for every frame that has metadata; no FrameTag is consulted for it.
    writer.Set(ChiTagLensFacing, front ? LensFacingFront : LensFacingBack, "android.lens.facing");
}

// Fills three parallel records from one face list: index i means the same face in the rectangles,
// the rolls and the Euler angles. A frame without faces gets none of the three tags, rather than
// records with a count of 0.
void WriteFaces(const FrameSpec& frame, TagWriter& writer)
{
    if (frame.faces.empty())
    {
        return;
    }
    // The records hold CaptureMaxFaces faces; the stack reports no more than it can describe.
    size_t                 count    = std::min<size_t>(frame.faces.size(), CaptureMaxFaces);
    // Zeroed because the records are stored whole: the entries past `count` go into the metadata
    // too.
    CaptureFacePortrait    portrait = {};
    CaptureFaceRolls       rolls    = {};
    CaptureFaceEulerAngles angles   = {};
    for (size_t i = 0; i < count; i++)
    {
        const Face& face  = frame.faces[i];
        portrait.faces[i] = CaptureFaceRect{face.rect[0], face.rect[1], face.rect[2], face.rect[3]};
        // The roll goes into two records, here and as the third Euler angle, and both must come
        // from the same face value to agree.
        rolls.roll[i]     = face.roll;
        angles.angles[i]  = CaptureEulerAngles{face.pitch, face.yaw, face.roll};
    }
    // The clamped count, not the size of the scenario's list: with two faces more than
    // CaptureMaxFaces, the last two are left out and the count is CaptureMaxFaces.
    portrait.count = static_cast<INT32>(count);
    rolls.count    = static_cast<INT32>(count);
    angles.count   = static_cast<INT32>(count);
    writer.SetNamed(CaptureMetadataSection, "orvekFacePortrait", portrait);
    writer.SetNamed(CaptureMetadataSection, "orvekFaceRolls", rolls);
    writer.SetNamed(CaptureMetadataSection, "orvekFaceEulerAngles", angles);
}

// These fields are optional in the scenario, and one that is not set leaves its tag unwritten.
// They have no FrameTag of their own here: absence is expressed by the empty optional.
void WriteSceneInfo(const FrameSpec& frame, TagWriter& writer)
{
    if (frame.tinySize)
    {
        writer.SetNamed(CaptureMetadataSection, "tinysize",
                        CaptureTinySize{frame.tinySize->first, frame.tinySize->second});
    }
    if (frame.crop)
    {
        // Only the crop rectangle is filled from the scenario; the rest of the structure stays
        // zero.
        ChiIfeAppliedCrop crop = {};
        crop.crop = ChiIfeCropRect{static_cast<UINT32>((*frame.crop)[0]), static_cast<UINT32>((*frame.crop)[1]),
                                   static_cast<UINT32>((*frame.crop)[2]), static_cast<UINT32>((*frame.crop)[3])};
        writer.SetNamed(host::IfeCropInfoSection, "AppliedCrop", crop);
    }
    if (frame.sceneMode)
    {
        writer.SetNamed(CaptureMetadataSection, "cameraSceneMode", static_cast<INT32>(*frame.sceneMode));
    }
    if (frame.orientation)
    {
        writer.Set(ChiTagJpegOrientation, static_cast<INT32>(*frame.orientation), "android.jpeg.orientation");
    }
    if (frame.colorFilter)
    {
        writer.SetNamed(CaptureMetadataSection, "SensorColorFilterArr", static_cast<INT32>(*frame.colorFilter));
        // The colour filter only means something next to the sensor mode it was read with.
        UINT8 sensorMode[SensorModeRecordBytes] = {};
        writer.SetBytes(host::FindVendorTag(host::SensorMetaDataSection, "sensor_mode_info"), sensorMode,
                        SensorModeRecordBytes, "sensor_mode_info");
    }
}

// Works on the TBMs, not on the metadata, so the faults also reach a frame whose metadata is
// missing or a camera without a metadata TBM.
void ApplyFaults(const FrameSpec& frame, const FrameTargets& targets)
{
    for (host::HostTbm* pImage : targets.images)
    {
        // Set for every frame, not only for faulty ones: the scenario's values carry the good
        // status as well.
        pImage->SetStreamBufferStatus(frame.seq, frame.statusResult, frame.status);
    }
    if (frame.fetchFails)
    {
        for (host::HostTbm* pImage : targets.images)
        {
            pImage->FailFetch(frame.seq, CDKResultEFailed, false, FailingFetches);
        }
        if (targets.pMetadata != nullptr)
        {
            targets.pMetadata->FailFetch(frame.seq, CDKResultEFailed, false, FailingFetches);
        }
    }
}
} // namespace

bool WriteFrame(const FrameSpec& frame, bool front, const FrameTargets& targets, std::string& error)
{
    // Comes before the early returns below, which would otherwise skip the buffer status and the
    // failing fetches.
    ApplyFaults(frame, targets);
    if (targets.pMetadata == nullptr)
    {
        return true;
    }
    if (frame.IsMissing(FrameTag::Metadata))
    {
        // The scenario asked for this absence, so it counts as success. No tag is written, since
        // there is no target left to hold one.
        targets.pMetadata->RemoveTarget(frame.seq);
        return true;
    }
    ChiMetadata* pMetadata = targets.pMetadata->MetadataOf(frame.seq);
    if (pMetadata == nullptr)
    {
        error = "frame " + std::to_string(frame.seq) + " is not held by the metadata TBM";
        return false;
    }
    TagWriter writer(*pMetadata, frame.seq);
    WriteTiming(frame, writer);
    WriteCaptureState(frame, front, writer);
    WriteFaces(frame, writer);
    WriteSceneInfo(frame, writer);
    // On a failure the tags stored before the failing one stay in the metadata; nothing is rolled
    // back.
    error = writer.Error();
    return error.empty();
}

} // namespace zslsim
