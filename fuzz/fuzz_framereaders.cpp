// Fuzz target: the per-frame metadata readers, faces, crop, orientation and Bayer pattern on tags
// holding arbitrary bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chi/chitaglayouts.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostservices.h"
#include "select/zeroedslots.h"
#include "select/zslselectrecords.h"
#include "support/fuzzharness.h"
#include "vev/capturetags.h"

namespace
{

const CHAR kTarget[] = "fuzz_framereaders";

/// A tag a reader reads, with the bytes its layout needs. The readers get a pointer and no size, as
/// on the device, where the tag registry fixes the size of every value: a value of another size is
/// a broken writer, not bad input (the host refuses it and records a violation), so every value has
/// the registry's size, which holds the layout.
struct ReadTag
{
    const CHAR* pSection; ///< null: an Android tag by id
    const CHAR* pName;
    // Used only for Android tags; vendor tags have 0 here and are looked up by section and name.
    UINT32      tagId;
    UINT32      layoutBytes;
};

// Each row pairs a tag with the type its reader takes it for. SetTags stops the run if the
// registry's value is smaller than that type, so a layout that outgrows its tag is noticed here.
const ReadTag kTags[] = {
    {host::FocusValueSection, "FocusValue", 0, sizeof(FLOAT)},
    {nullptr, nullptr, ChiTagSensorExposureTime, sizeof(INT64)},
    {nullptr, nullptr, ChiTagSensorRollingShutterSkew, sizeof(INT64)},
    {nullptr, nullptr, ChiTagSensorFrameDuration, sizeof(INT64)},
    {nullptr, nullptr, ChiTagSensorTimestamp, sizeof(INT64)},
    {nullptr, nullptr, ChiTagJpegOrientation, sizeof(INT32)},
    {host::QtimerSection, "timestamp", 0, sizeof(UINT64)},
    {CaptureMetadataSection, "tinysize", 0, sizeof(CaptureTinySize)},
    {CaptureMetadataSection, "orvekFacePortrait", 0, sizeof(CaptureFacePortrait)},
    {CaptureMetadataSection, "orvekFaceRolls", 0, sizeof(CaptureFaceRolls)},
    {CaptureMetadataSection, "orvekFaceEulerAngles", 0, sizeof(CaptureFaceEulerAngles)},
    {CaptureMetadataSection, "cameraSceneMode", 0, sizeof(INT32)},
    {CaptureMetadataSection, "SensorColorFilterArr", 0, sizeof(INT32)},
    {host::IfeCropInfoSection, "AppliedCrop", 0, sizeof(ChiIfeAppliedCrop)},
    {host::SensorMetaDataSection, "sensor_mode_info", 0, sizeof(ChiSensorModeInfo)},
};

// SetTags takes a result of 0 to mean that the tag is not registered.
UINT32 TagIdOf(const ReadTag& tag)
{
    return (tag.pSection == nullptr) ? tag.tagId : host::FindVendorTag(tag.pSection, tag.pName);
}

/// Interesting values for the 32-bit words of a record: counts around the limits, signs, extremes.
INT32 Word(FuzzedDataProvider& input)
{
    // A quarter of the draws are boundary values, a quarter small numbers, and half, through the
    // default, arbitrary words.
    switch (input.ConsumeIntegralInRange<UINT32>(0, 3))
    {
    case 0:
        return input.PickValueInArray({0, 1, 9, 10, 11, -1, 255, 256, 0x7FFFFFFF, INT32(0x80000000)});
    case 1:
        return input.ConsumeIntegralInRange<INT32>(-64, 2048);
    default:
        return input.ConsumeIntegral<INT32>();
    }
}

void SetTags(FuzzedDataProvider& input, ChiMetadata& metadata)
{
    for (const ReadTag& tag : kTags)
    {
        // Tags left out stay absent, so the readers' handling of missing values is tried along
        // with odd ones.
        if (!input.ConsumeBool())
        {
            continue;
        }
        UINT32 tagId = TagIdOf(tag);
        if (tagId == 0)
        {
            fuzz::Fail(kTarget, std::string("unknown tag ") + tag.pName);
        }
        UINT32 bytes = host::TagValueBytes(tagId);
        if (bytes < tag.layoutBytes)
        {
            fuzz::Fail(kTarget, std::string("the registry's value of ") + tag.pName + " is shorter than its layout");
        }
        std::vector<UINT8> value(bytes, 0);
        // Only whole words are drawn: a value of 10 bytes gets words at offsets 0 and 4, and its
        // last two bytes stay zero. An INT64 is made of two separate draws.
        for (UINT32 offset = 0; offset + sizeof(INT32) <= bytes; offset += sizeof(INT32))
        {
            INT32 word = Word(input);
            std::memcpy(value.data() + offset, &word, sizeof(word));
        }
        host::SetTagBytes(metadata, tagId, value.data(), bytes);
    }
}

// Fills one metadata object and calls a holder's readers on it in an order the input chooses. The
// holder is kept between calls, so state left by one reader is there for the next.
class ReaderRun
{
public:
    explicit ReaderRun(FuzzedDataProvider& input) : m_input(input) {}

    void Run()
    {
        host::SetSceneMode(m_input.PickValueInArray({0u, 1u, 28u, 59u}));
        m_pHolder = ChiTBMHolder::Create(m_input.ConsumeIntegralInRange<UINT32>(0, 15));
        if (m_pHolder == nullptr)
        {
            fuzz::Fail(kTarget, "no holder");
        }
        std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
        SetTags(m_input, *pMetadata);
        // One value in sixteen gives null, and then each reader call of the run gets null
        // metadata.
        ChiMetadata* pRead = m_input.ConsumeIntegralInRange<UINT32>(0, 15) == 0 ? nullptr : pMetadata.get();

        UINT32 calls = m_input.ConsumeIntegralInRange<UINT32>(1, 12);
        for (UINT32 i = 0; i < calls && m_input.remaining_bytes() > 0; i++)
        {
            Call(pRead);
        }
        // The holder is given up through its own Destroy, while the metadata its readers were
        // given still exists.
        m_pHolder->Destroy(0);
    }

private:
    void Call(ChiMetadata* pMetadata)
    {
        // Values 6 and 7 both go to the default, so with case 1 the face path takes three draws in
        // eight.
        switch (m_input.ConsumeIntegralInRange<UINT32>(0, 7))
        {
        case 0:
            m_pHolder->GetfocusValue(pMetadata);
            m_pHolder->GetExposureTime(pMetadata, m_input.ConsumeIntegralInRange<UINT32>(0, 1));
            m_pHolder->GetRollingShutterSkew(pMetadata);
            m_pHolder->GetFrameTime(pMetadata);
            m_pHolder->GetFrameTimeStamp(pMetadata);
            m_pHolder->GetSensorTimestamp(pMetadata);
            break;
        case 1:
            DealFaceInfo(pMetadata);
            break;
        case 2:
        {
            fDResultForPortraitInfoN faces = {};
            m_pHolder->GetFacePortraitInfo(pMetadata, faces, Word(m_input), Word(m_input), Word(m_input));
            pp_output_capture_info_t crop = {};
            m_pHolder->GetCropRegionInfo(pMetadata, crop);
            // Maps the faces and crop just read, so the output of two readers becomes the input of
            // the third, with drawn dimensions.
            m_pHolder->GetFinalFacePos(faces, crop, Word(m_input), Word(m_input));
            break;
        }
        case 3:
        {
            // Arbitrary records straight into the mapping, as a caller's own records would be.
            fDResultForPortraitInfoN faces = {};
            std::vector<UINT8>       bytes = m_input.ConsumeBytes<UINT8>(sizeof(faces));
            if (!bytes.empty())
            {
                std::memcpy(&faces, bytes.data(), bytes.size());
            }
            // The casts are needed because braces do not allow narrowing; -1 becomes 4294967295.
            // The braces also fix the order of the four draws from left to right.
            pp_output_capture_info_t crop = {static_cast<UINT32>(Word(m_input)), static_cast<UINT32>(Word(m_input)),
                                             static_cast<UINT32>(Word(m_input)), static_cast<UINT32>(Word(m_input))};
            m_pHolder->GetFinalFacePos(faces, crop, Word(m_input), Word(m_input));
            break;
        }
        case 4:
        {
            faceRollsInfoResult   rolls  = {};
            eulerAnglesInfoResult angles = {};
            m_pHolder->GetFaceRoll(pMetadata, rolls);
            m_pHolder->GetPortraitEulerAnglesInfo(pMetadata, angles);
            break;
        }
        case 5:
        {
            // The three readers share one variable, so each starts from what the one before left
            // in it.
            INT value = 0;
            m_pHolder->GetOrientationValue(pMetadata, value);
            m_pHolder->GetBayerPattern(pMetadata, value);
            m_pHolder->GetCameraSceneMode(pMetadata, value);
            break;
        }
        default:
            DealFaceInfo(pMetadata);
            break;
        }
    }

    void DealFaceInfo(ChiMetadata* pMetadata)
    {
        // Its length is drawn apart from the slot count, so there may be more consumers than slots
        // or the other way round.
        std::vector<UINT32>                   consumerList(m_input.ConsumeIntegralInRange<size_t>(0, 300));
        size_t                                slots = m_input.ConsumeIntegralInRange<size_t>(0, 320);
        ZeroedSlots<fDResultForPortraitInfoN> faceInfo(slots);
        // Half of the draws make this list shorter than the others, for example 3 entries for 7
        // slots, and the orientation list below may have one entry more.
        ZeroedSlots<faceRollsInfoResult>      faceRolls(m_input.ConsumeBool() ? slots : slots / 2);
        ZeroedSlots<eulerAnglesInfoResult>    eulerAngles(slots);
        ZeroedSlots<INT32>                    orientation(m_input.ConsumeBool() ? slots : slots + 1);
        ZeroedSlots<INT32>                    bayerPattern(slots);
        // Either near the list lengths, on both sides of zero, or a word that can be as extreme as
        // the INT32 limits, where adding to an offset would overflow.
        INT offset = m_input.ConsumeBool() ? m_input.ConsumeIntegralInRange<INT>(-300, 300) : Word(m_input);
        m_pHolder->DealFaceInfo(offset, m_input.ConsumeIntegral<UINT32>(), pMetadata, consumerList, faceInfo, faceRolls,
                                eulerAngles, orientation, bayerPattern);
    }

    FuzzedDataProvider& m_input;
    // Created and destroyed within Run; Call and DealFaceInfo use it unchecked, so they may run
    // only in between.
    ChiTBMHolder*       m_pHolder = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    fuzz::BeginInput();
    {
        // The scope ends the run before EndInput, so the metadata is already freed when the input
        // is closed.
        FuzzedDataProvider input(pData, size);
        ReaderRun          run(input);
        run.Run();
    }
    fuzz::EndInput(kTarget);
    return 0;
}
