// What best-shot scoring hands the frame-selection library: the image record, the motion samples,
// the entry point chosen by face count, the face blocks and RAW pixels, and one instance per holder.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hostselectsupport.h"
#include "hostplatform/control/hostservices.h"
#include "support/bestshotfixture.h"
#include "support/casename.h"

namespace
{
using test::BestShotTest;
using test::SelectionSetup;
using test::SlotValues;

// Exercises the calls best-shot scoring makes into the frame-selection library, with a scripted
// library in its place that records them. A test installs that library, builds a selection from
// frame counts and offsets, prepares faces, pixels or the eye-open switch, then calls Run and
// reads the recorded calls back. An offset becomes a slot by adding the consumer count, so -2 with
// four consumer frames is slot 2, and SlotValues supplies the values expected for that slot. All
// setup has to come before Run, because the scoring and its calls happen there.
SelectionSetup Consumers(UINT32 consumers, std::vector<INT32> offsets, UINT32 requested, UINT32 producers = 0)
{
    SelectionSetup setup;
    setup.consumerFrames = consumers;
    setup.producerFrames = producers;
    setup.offsets        = offsets;
    setup.requested      = requested;
    return setup;
}

/// FNV-1a, as the scripted library sums the pixels it was handed.
uint64_t Checksum(const std::vector<UINT8>& bytes)
{
    // The start value and the multiplier below are the 64-bit FNV constants. The multiplication
    // wraps modulo 2^64, and each byte is mixed in before it, so the order of the bytes counts as
    // well as their values. An empty buffer sums to the start value.
    uint64_t hash = 14695981039346656037ull;
    for (UINT8 byte : bytes)
    {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

TEST_F(BestShotTest, ImageRecordCarriesTheFramesValuesAndTheWallClockTime)
{
    // The logical camera is 3 while the holder is opened for camera 1, so the two ids can be told
    // apart: device type 7 is registered under 3, yet the record must carry camera id 1 together
    // with type 7.
    host::SetLogicalCameraId(3);
    host::SetDeviceType(3, 7);
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    Holder(1);
    SelectionSetup setup    = Consumers(4, {-2}, 1);
    setup.numNonZSLRequests = 2;
    MakeSelection(setup);

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 1u);
    const ScriptedFrameselCall& call  = *calls[0];
    const ZSLImageInfo&         image = call.image;
    const INT32                 slot  = SlotOf(-2);
    EXPECT_EQ(call.entry, ScriptedFrameselProcess);
    EXPECT_STREQ(call.xmlPath, ZSLFrameSelectXmlPath);
    EXPECT_NE(call.handle, nullptr);
    EXPECT_EQ(call.frameCount, 1);
    EXPECT_EQ(call.workZeroed, 1);
    EXPECT_EQ(image.frameNo, -2);
    EXPECT_EQ(static_cast<int64_t>(image.frameStamp), static_cast<int64_t>(SlotValues::FrameStamp(slot)));
    EXPECT_EQ(image.exposureTime, static_cast<int32_t>(SlotValues::Exposure(slot)));
    EXPECT_FLOAT_EQ(image.rsTime, static_cast<float>(SlotValues::Skew(slot)));
    EXPECT_EQ(image.imageW, static_cast<int32_t>(Camera()->pImageStream->width));
    EXPECT_EQ(image.imageH, static_cast<int32_t>(Camera()->pImageStream->height));
    EXPECT_FLOAT_EQ(image.cameraID, 1.0f);
    EXPECT_FLOAT_EQ(image.deviceType, 7.0f);
    EXPECT_FLOAT_EQ(image.frontFlag, 0.0f);
    EXPECT_FLOAT_EQ(image.focusValue, SlotValues::Focus(slot));
    EXPECT_EQ(std::vector<uint8_t>(image.reserved, image.reserved + 4), std::vector<uint8_t>(4, 0));
    EXPECT_FLOAT_EQ(image.shutterlagTime, 100.0f);
    EXPECT_EQ(image.aeChangeFlag, 1);
    EXPECT_EQ(static_cast<int64_t>(image.sensortimestamp), static_cast<int64_t>(WallClockOf(slot)));
    EXPECT_EQ(static_cast<uint64_t>(image.apkcaptime), kApkCaptime);
    EXPECT_EQ(Holder()->m_deviceType, 7);
    EXPECT_TRUE(Logged("[CORE_CFG]", "tolvar devicetype = 7, m_phyCameraId 1, facing 0, aeChangeFlag = 1, "
                                     "numNonZSLRequests 2"));
}

TEST_F(BestShotTest, MotionSamplesCrossAsTimestampAndThreeAxes)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(Consumers(4, {-3, -1}, 2));

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& pCall : calls)
    {
        const INT32 slot = SlotOf(pCall->image.frameNo);
        EXPECT_EQ(pCall->image.aeChangeFlag, 0);
        EXPECT_STREQ(pCall->gyroName, kGyroName);
        EXPECT_STREQ(pCall->oisName, kOisMainName);
        // The loop below is bounded by the count the library received, so a count of 0 would pass
        // it unnoticed. This stops the test first unless the count matches the slot's.
        ASSERT_EQ(pCall->gyroCount, SlotValues::GyroCount(slot));
        for (INT32 j = 0; j < pCall->gyroCount; j++)
        {
            EXPECT_EQ(static_cast<uint64_t>(pCall->gyro[j].timestamp), SlotValues::SampleTime(slot, j));
            EXPECT_FLOAT_EQ(pCall->gyro[j].x, SlotValues::Axis(slot, j, 0));
            EXPECT_FLOAT_EQ(pCall->gyro[j].y, SlotValues::Axis(slot, j, 1));
            EXPECT_FLOAT_EQ(pCall->gyro[j].z, SlotValues::Axis(slot, j, 2));
        }
        ASSERT_EQ(pCall->oisCount, SlotValues::OisCount(slot));
        for (INT32 j = 0; j < pCall->oisCount; j++)
        {
            // x, y and z of the OIS record; its fourth axis stays behind.
            EXPECT_EQ(static_cast<uint64_t>(pCall->ois[j].timestamp), SlotValues::SampleTime(slot, j));
            // The expected OIS axes are half the gyro axes of the same sample, while both lists
            // share the sample times. The halving makes a gyro list passed in place of the OIS
            // list show up in the axes.
            EXPECT_FLOAT_EQ(pCall->ois[j].x, SlotValues::Axis(slot, j, 0) / 2);
            EXPECT_FLOAT_EQ(pCall->ois[j].y, SlotValues::Axis(slot, j, 1) / 2);
            EXPECT_FLOAT_EQ(pCall->ois[j].z, SlotValues::Axis(slot, j, 2) / 2);
        }
    }
}

TEST_F(BestShotTest, EyeOpenCallCarriesFacesAndTheMappedRawPixels)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    // With three consumer frames and one producer frame, the offsets -2, -1 and 0 are slots 1, 2
    // and 3. They get no faces, three faces and two faces, so one run covers a plain call, an
    // eye-open call with an image and an eye-open call without one.
    MakeSelection(Consumers(3, {-2, -1, 0}, 3, 1));
    const INT32 slot = SlotOf(-1);
    SetFaces(slot, 3);
    SetFaces(SlotOf(0), 2);
    ChiBufferInfo buffer = Camera()->Image()->StreamBufferOf(SequenceIdOf(-1))->bufferInfo;
    // A pattern that changes from byte to byte lets the checksum expose shifted or truncated
    // pixels. It starts 3, 10, 17 and wraps at 256. It has to be in the buffer before Run, when
    // the library sums the pixels it is given.
    for (SIZE_T i = 0; i < host::BufferSize(buffer); i++)
    {
        host::BufferData(buffer)[i] = static_cast<UINT8>(i * 7 + 3);
    }
    Holder()->m_useEyeOpenSelect = 1;

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]->entry, ScriptedFrameselProcess) << "no faces: the plain entry";
    const ScriptedFrameselCall& eyeOpen = *calls[1];
    ASSERT_EQ(eyeOpen.entry, ScriptedFrameselEyeOpen);
    EXPECT_EQ(eyeOpen.faceCount, 3);
    // The loop covers the whole face array, not just the three faces set: entries from index 3 on
    // must be all zero. For slot 2 the base is 200 plus 10 per face, so face 1 expects the
    // rectangle 210, 211, 212, 213 and the angle record 214, 215, 216.
    for (INT32 i = 0; i < ZSLMaxFaces; i++)
    {
        INT32        base  = slot * 100 + i * 10;
        ZSLFaceRect  rect  = (i < 3) ? ZSLFaceRect{base, base + 1, base + 2, base + 3} : ZSLFaceRect{};
        ZSLFaceAngle angle = (i < 3)
                                 ? ZSLFaceAngle{base + 4, static_cast<float>(base + 5), static_cast<float>(base + 6)}
                                 : ZSLFaceAngle{};
        EXPECT_EQ(std::memcmp(&eyeOpen.faceRects[i], &rect, sizeof(rect)), 0) << "face " << i;
        EXPECT_EQ(std::memcmp(&eyeOpen.faceAngles[i], &angle, sizeof(angle)), 0) << "face " << i;
    }
    EXPECT_EQ(eyeOpen.orientation, 90 + slot);
    EXPECT_EQ(eyeOpen.bayerPattern, slot % 4);
    EXPECT_EQ(eyeOpen.rawBit, static_cast<int32_t>(Camera()->pImageStream->rawBitDepth));
    EXPECT_NE(eyeOpen.rawPixels, nullptr);
    EXPECT_EQ(eyeOpen.rawBytes, host::BufferSize(buffer));
    EXPECT_EQ(eyeOpen.rawChecksum, Checksum(host::ReadBuffer(buffer)));
    EXPECT_EQ(eyeOpen.workZeroed, 1);
    EXPECT_NE(eyeOpen.eyeArea, nullptr);
    EXPECT_EQ(eyeOpen.eyeAreaZeroed, 1);
    EXPECT_TRUE(Logged("[ INFO]", "width 64 height 48 rawBit 10!"));
    EXPECT_TRUE(Logged("[CORE_CFG]", "zsl call EyeOpen"));

    // A producer offset is scored without an image: no size, no pixels, 12 bits.
    const ScriptedFrameselCall& producer = *calls[2];
    ASSERT_EQ(producer.entry, ScriptedFrameselEyeOpen);
    EXPECT_EQ(producer.image.frameNo, 0);
    EXPECT_EQ(producer.image.imageW, 0);
    EXPECT_EQ(producer.image.imageH, 0);
    EXPECT_EQ(producer.rawPixels, nullptr);
    EXPECT_EQ(producer.rawBit, 12);
    EXPECT_EQ(Holder()->m_useEyeOpenSelect, 0u) << "cleared by the selection";
    // The mapping of the RAW image is given back: the fixture's ledger check would report it otherwise.
    EXPECT_TRUE(host::Ledger::Get().OutstandingMappings().empty());
}

struct EntryCase
{
    std::string what;
    UINT32      faces;
    UINT32      eyeOpenSelect;
    int32_t     entry;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's text in
// failure output instead of a dump of its bytes.
void PrintTo(const EntryCase& value, std::ostream* pStream)
{
    *pStream << value.what;
}

class BestShotEntryTest : public BestShotTest, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(BestShotEntryTest, FaceCountAndEyeOpenSwitchPickTheEntryPoint)
{
    const EntryCase& entry = GetParam();
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(Consumers(2, {-1}, 1));
    SetFaces(SlotOf(-1), entry.faces);
    Holder()->m_useEyeOpenSelect = entry.eyeOpenSelect;

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->entry, entry.entry);
    // Comparing two booleans checks the log line both ways: it must appear for an eye-open call
    // and must be absent for a plain one.
    EXPECT_EQ(Logged("[CORE_CFG]", "zsl call EyeOpen"), entry.entry == ScriptedFrameselEyeOpen);
}

// The eye-open entry takes one to five faces with the switch on. The rows sit on both sides of
// each bound, 0 and 1 at the lower, 5 and 6 at the upper, with 10 well past it. The last row has a
// fitting count of 2 but the switch off, which alone leads to the plain entry.
INSTANTIATE_TEST_SUITE_P(EntryPoints, BestShotEntryTest,
                         ::testing::Values(EntryCase{"no face plain", 0, 1, ScriptedFrameselProcess},
                                           EntryCase{"one face eye open", 1, 1, ScriptedFrameselEyeOpen},
                                           EntryCase{"five faces eye open", 5, 1, ScriptedFrameselEyeOpen},
                                           EntryCase{"six faces plain", 6, 1, ScriptedFrameselProcess},
                                           EntryCase{"ten faces plain", 10, 1, ScriptedFrameselProcess},
                                           EntryCase{"faces without the eye open switch plain", 2, 0,
                                                     ScriptedFrameselProcess}),
                         [](const ::testing::TestParamInfo<EntryCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

TEST_F(BestShotTest, MissingEyeOpenEntryScoresThroughThePlainEntry)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_NOEYEOPEN_LIBRARY);
    MakeSelection(Consumers(3, {-2, -1}, 2));
    SetFaces(SlotOf(-2), 2);
    SetFaces(SlotOf(-1), 1);
    Holder()->m_useEyeOpenSelect = 1;
    // The last answer, -1, names the best frame, so it must end up ahead of -2 even though scoring
    // fell back to the plain entry.
    m_pLibrary->SetAnswers({-2, -1});

    Run();

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->entry, ScriptedFrameselProcess);
    EXPECT_EQ(calls[1]->entry, ScriptedFrameselProcess);
    EXPECT_EQ(host::LogsContaining("BestShot : FindsharpframeEyeOpen fetch api failed, func addr:"
                                   "[FindsharpframeProcess:")
                  .size(),
              2u)
        << "looked up again for every candidate";
    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{-1, -2}));
}

TEST_F(BestShotTest, OneLibraryInstancePerHolderAcrossSelections)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    MakeSelection(Consumers(4, {-2, -1}, 2));
    Run();
    MakeSelection(Consumers(4, {-4, -3}, 2));
    Run();

    EXPECT_EQ(m_pLibrary->InitCalls(), 1);
    EXPECT_EQ(host::SelectSupportCallCounts().initSelectAllocator, 1u);
    EXPECT_EQ(host::SelectSupportCallCounts().initFindSharpFrameInit, 1u);
    EXPECT_EQ(Holder()->m_algoInited, 1);
    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& pCall : calls)
    {
        // Calls from both runs must carry the handle the holder still keeps, which rules out a
        // second instance taking over in between.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pCall->handle), Holder()->m_algoHandle);
    }
    EXPECT_EQ(m_pLibrary->LiveInstances(), 1);
}
} // namespace
