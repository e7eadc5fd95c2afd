// Tests of the host metadata container, its vendor-tag registry and the CHI vendor-tag helpers.
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chi/chimetadata.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatformfixture.h"

namespace test
{
namespace
{

using HostMetadataTest = HostPlatformTest;

TEST_F(HostMetadataTest, BuiltInTagsHaveDistinctIdsAndTheirElementSizes)
{
    struct Case
    {
        const CHAR* section;
        const CHAR* name;
        UINT32      elementSize;
        UINT32      androidId; ///< 0 for vendor tags
    };
    const Case cases[] = {
        {"android.control", "afState", 1, ChiTagControlAfState},
        {"android.jpeg", "orientation", 4, ChiTagJpegOrientation},
        {"android.lens", "facing", 1, ChiTagLensFacing},
        {"android.sensor", "exposureTime", 8, ChiTagSensorExposureTime},
        {"android.sensor", "frameDuration", 8, ChiTagSensorFrameDuration},
        {"android.sensor", "timestamp", 8, ChiTagSensorTimestamp},
        {"android.sensor", "rollingShutterSkew", 8, ChiTagSensorRollingShutterSkew},
        {host::QtimerSection, "timestamp", 8, 0},
        {host::FocusValueSection, "FocusValue", 4, 0},
        {host::IfeCropInfoSection, "AppliedCrop", 1, 0},
        {host::HdrFeatureModeSection, "HDRFeatureMode", 4, 0},
        {host::CaptureSection, "AEState", 8, 0},
        {host::CaptureSection, "FrameType", 4, 0},
        {host::CaptureSection, "AEStateForZSL", 8, 0},
        {host::CaptureSection, "tinysize", 1, 0},
        {host::CaptureSection, "orvekFacePortrait", 1, 0},
        {host::CaptureSection, "orvekFaceRolls", 1, 0},
        {host::CaptureSection, "orvekFaceEulerAngles", 1, 0},
        {host::CaptureSection, "cameraSceneMode", 4, 0},
        {host::CaptureSection, "SensorColorFilterArr", 1, 0},
        {host::CaptureSection, "ZSLSelectedInfo", 1, 0},
        {host::CaptureSection, "timeIndex", 8, 0},
        {host::CaptureSection, "previewCameraIndex", 1, 0},
        {host::SensorMetaDataSection, "sensor_mode_info", 1, 0},
    };
    std::set<UINT32> ids;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.section) + "/" + c.name);
        UINT32 id = host::FindVendorTag(c.section, c.name);
        if (c.androidId != 0)
        {
            EXPECT_EQ(id, c.androidId);
        }
        else
        {
            EXPECT_GE(id, host::FirstVendorTagId);
        }
        EXPECT_EQ(host::TagElementSize(id), c.elementSize);
        EXPECT_TRUE(ids.insert(id).second) << "id 0x" << std::hex << id << " given twice";
    }
    EXPECT_EQ(host::FindVendorTag(host::CaptureSection, "noSuchTag"), 0u);
    EXPECT_EQ(host::FindVendorTag("no.such.section", "timestamp"), 0u);
}

TEST_F(HostMetadataTest, RegisteredTagsKeepTheirIdUntilReset)
{
    UINT32 builtIn = host::FindVendorTag(host::CaptureSection, "AEState");
    UINT32 id      = host::RegisterVendorTag("com.example.test", "Record", 12);
    ASSERT_NE(id, 0u);
    EXPECT_NE(id, builtIn);
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Record", 12), id);
    EXPECT_EQ(host::FindVendorTag("com.example.test", "Record"), id);
    EXPECT_EQ(host::TagElementSize(id), 12u);
    EXPECT_EQ(host::RegisterVendorTag(host::CaptureSection, "AEState", 8), builtIn);

    // Refused: another element size for known names, no size, no name.
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Record", 4), 0u);
    EXPECT_EQ(host::RegisterVendorTag("com.example.test", "Empty", 0), 0u);
    EXPECT_EQ(host::RegisterVendorTag("", "Record", 4), 0u);

    host::ResetPlatform();
    EXPECT_EQ(host::FindVendorTag("com.example.test", "Record"), 0u);
    EXPECT_EQ(host::FindVendorTag(host::CaptureSection, "AEState"), builtIn);
}

TEST_F(HostMetadataTest, SetTagCopiesCountElementsOfTheTagsSize)
{
    struct Case
    {
        const CHAR* section;
        const CHAR* name;
        UINT32      count;
        UINT32      bytes;
    };
    const Case cases[] = {
        {"android.sensor", "timestamp", 1, 8},
        {host::FocusValueSection, "FocusValue", 2, 8},
        {host::IfeCropInfoSection, "AppliedCrop", 12, 12}, // a byte count
        {host::CaptureSection, "AEStateForZSL", 3, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
        std::vector<UINT8>           source(c.bytes);
        for (UINT32 index = 0; index < c.bytes; ++index)
        {
            source[index] = static_cast<UINT8>(index * 7 + 1);
        }
        UINT32 id = host::FindVendorTag(c.section, c.name);
        ASSERT_EQ(pMeta->SetTag(id, source.data(), c.count, 0), CDKResultSuccess);
        std::vector<UINT8> original = source;
        std::fill(source.begin(), source.end(), 0);
        EXPECT_EQ(host::TagByteSize(*pMeta, id), c.bytes);
        const UINT8* pStored = static_cast<const UINT8*>(pMeta->GetTag(id));
        ASSERT_NE(pStored, nullptr);
        EXPECT_NE(pStored, source.data());
        EXPECT_EQ(std::vector<UINT8>(pStored, pStored + c.bytes), original);
    }
}

TEST_F(HostMetadataTest, TagsByNameAndByIdAreTheSameValue)
{
    std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
    UINT32                       mode  = 3;
    ASSERT_EQ(pMeta->SetTag(host::HdrFeatureModeSection, "HDRFeatureMode", &mode, 1, 0), CDKResultSuccess);
    UINT32 id = host::FindVendorTag(host::HdrFeatureModeSection, "HDRFeatureMode");
    ASSERT_NE(pMeta->GetTag(id), nullptr);
    EXPECT_EQ(pMeta->GetTag(id), pMeta->GetTag(host::HdrFeatureModeSection, "HDRFeatureMode"));
    EXPECT_EQ(*static_cast<const UINT32*>(pMeta->GetTag(id)), 3u);

    INT64 skew = 5000;
    ASSERT_EQ(pMeta->SetTag(ChiTagSensorRollingShutterSkew, &skew, 1, 0), CDKResultSuccess);
    EXPECT_EQ(pMeta->GetTag("android.sensor", "rollingShutterSkew"), pMeta->GetTag(ChiTagSensorRollingShutterSkew));
    EXPECT_EQ(pMeta->GetTag(host::CaptureSection, "AEState"), nullptr);
    EXPECT_EQ(pMeta->GetTag(nullptr, "AEState"), nullptr);
    EXPECT_EQ(host::TagIdsOf(*pMeta), (std::vector<UINT32>{ChiTagSensorRollingShutterSkew, id}));
}

TEST_F(HostMetadataTest, BadSetsAreRefusedAndStoreNothing)
{
    struct Case
    {
        const CHAR* name;
        CDKResult (*set)(ChiMetadata& meta, const VOID* pData);
        CDKResult result;
    };
    const Case cases[] = {
        {"unknown tag id", [](ChiMetadata& m, const VOID* p) { return m.SetTag(0x12345678, p, 1, 0); },
         CDKResultENoSuch},
        {"null data by id", [](ChiMetadata& m, const VOID*) { return m.SetTag(ChiTagSensorTimestamp, nullptr, 1, 0); },
         CDKResultEInvalidPointer},
        {"zero count", [](ChiMetadata& m, const VOID* p) { return m.SetTag(ChiTagSensorTimestamp, p, 0, 0); },
         CDKResultEInvalidArg},
        {"unknown names",
         [](ChiMetadata& m, const VOID* p) { return m.SetTag(host::CaptureSection, "noSuchTag", p, 1, 0); },
         CDKResultENoSuch},
        {"null data by name",
         [](ChiMetadata& m, const VOID*) { return m.SetTag(host::CaptureSection, "AEState", nullptr, 1, 0); },
         CDKResultEInvalidPointer},
        {"null section", [](ChiMetadata& m, const VOID* p) { return m.SetTag(nullptr, "AEState", p, 1, 0); },
         CDKResultEInvalidPointer},
        {"raw bytes of an unknown tag",
         [](ChiMetadata& m, const VOID* p) { return host::SetTagBytes(m, 0x12345678, p, 4); }, CDKResultENoSuch},
        {"raw bytes of size 0",
         [](ChiMetadata& m, const VOID* p) { return host::SetTagBytes(m, ChiTagSensorTimestamp, p, 0); },
         CDKResultEInvalidArg},
    };
    const UINT64 value = 42;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
        EXPECT_EQ(c.set(*pMeta, &value), c.result);
        EXPECT_TRUE(host::TagIdsOf(*pMeta).empty());
    }
}

TEST_F(HostMetadataTest, ValuePointerStaysValidUntilTheTagIsSetAgain)
{
    std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
    INT64                        first = 111;
    ASSERT_EQ(pMeta->SetTag(ChiTagSensorTimestamp, &first, 1, 0), CDKResultSuccess);
    const INT64* pFirst = static_cast<const INT64*>(pMeta->GetTag(ChiTagSensorTimestamp));
    ASSERT_NE(pFirst, nullptr);

    // Other tags come and go around it.
    for (UINT32 round = 0; round < 50; ++round)
    {
        UINT32 frameType = round;
        ASSERT_EQ(pMeta->SetTag(host::CaptureSection, "FrameType", &frameType, 1, 0), CDKResultSuccess);
        INT64 exposure = round;
        ASSERT_EQ(pMeta->SetTag(ChiTagSensorExposureTime, &exposure, 1, 0), CDKResultSuccess);
    }
    EXPECT_EQ(pMeta->GetTag(ChiTagSensorTimestamp), pFirst);
    EXPECT_EQ(*pFirst, 111);

    INT64 second[2] = {222, 333};
    ASSERT_EQ(host::SetTagBytes(*pMeta, ChiTagSensorTimestamp, second, sizeof(second)), CDKResultSuccess);
    const INT64* pSecond = static_cast<const INT64*>(pMeta->GetTag(ChiTagSensorTimestamp));
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond[0], 222);
    EXPECT_EQ(pSecond[1], 333);
    EXPECT_EQ(host::TagByteSize(*pMeta, ChiTagSensorTimestamp), sizeof(second));
}

TEST_F(HostMetadataTest, CreateMakesADeepCopyAndRunsTheReleaseFunctionLast)
{
    std::unique_ptr<ChiMetadata> pSource   = host::NewMetadata();
    INT64                        timestamp = 9000;
    UINT8                        crop[6]   = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(pSource->SetTag(ChiTagSensorTimestamp, &timestamp, 1, 0), CDKResultSuccess);
    ASSERT_EQ(pSource->SetTag(host::IfeCropInfoSection, "AppliedCrop", crop, sizeof(crop), 0), CDKResultSuccess);

    UINT32                       releases      = 0;
    ChiMetadata*                 pReleased     = nullptr;
    INT64                        seenAtRelease = 0;
    std::shared_ptr<ChiMetadata> pCopy =
        ChiMetadata::Create(*pSource, false, 2, false,
                            [&](ChiMetadata* pMeta)
                            {
                                ++releases;
                                pReleased = pMeta;
                                // The object is still whole when the release function runs.
                                seenAtRelease = *static_cast<const INT64*>(pMeta->GetTag(ChiTagSensorTimestamp));
                            });
    ASSERT_NE(pCopy, nullptr);
    EXPECT_NE(pCopy.get(), pSource.get());
    EXPECT_NE(pCopy->GetTag(ChiTagSensorTimestamp), pSource->GetTag(ChiTagSensorTimestamp));
    EXPECT_EQ(host::TagIdsOf(*pCopy), host::TagIdsOf(*pSource));

    INT64 later = 1;
    ASSERT_EQ(pSource->SetTag(ChiTagSensorTimestamp, &later, 1, 0), CDKResultSuccess);
    pSource.reset();
    EXPECT_EQ(*static_cast<const INT64*>(pCopy->GetTag(ChiTagSensorTimestamp)), 9000);
    const UINT8* pCrop = static_cast<const UINT8*>(pCopy->GetTag(host::IfeCropInfoSection, "AppliedCrop"));
    ASSERT_NE(pCrop, nullptr);
    EXPECT_EQ(std::vector<UINT8>(pCrop, pCrop + sizeof(crop)), std::vector<UINT8>(crop, crop + sizeof(crop)));

    std::shared_ptr<ChiMetadata> pOtherReference = pCopy;
    ChiMetadata*                 pExpected       = pCopy.get();
    pCopy.reset();
    EXPECT_EQ(releases, 0u);
    pOtherReference.reset();
    EXPECT_EQ(releases, 1u);
    EXPECT_EQ(pReleased, pExpected);
    EXPECT_EQ(seenAtRelease, 9000);

    std::unique_ptr<ChiMetadata> pEmpty = host::NewMetadata();
    std::shared_ptr<ChiMetadata> pPlain = ChiMetadata::Create(*pEmpty, true, 0, true, ChiMetadataReleaseFn());
    ASSERT_NE(pPlain, nullptr);
    EXPECT_TRUE(host::TagIdsOf(*pPlain).empty());
}

TEST_F(HostMetadataTest, VendorTagIndexesNameTagsForTheChiHelpers)
{
    std::unique_ptr<ChiMetadata> pMeta  = host::NewMetadata();
    VOID*                        pValue = pMeta.get();
    EXPECT_EQ(ChxUtils::IsVendorTagPresent(pMeta.get(), host::SensorModeVendorTagIndex), 0);
    ChxUtils::GetVendorTagValue(pMeta.get(), host::SensorModeVendorTagIndex, &pValue);
    EXPECT_EQ(pValue, nullptr);

    BYTE sensorMode[80] = {1};
    ASSERT_EQ(host::SetTagBytes(*pMeta, host::FindVendorTag(host::SensorMetaDataSection, "sensor_mode_info"), sensorMode,
                                sizeof(sensorMode)),
              CDKResultSuccess);
    EXPECT_NE(ChxUtils::IsVendorTagPresent(pMeta.get(), host::SensorModeVendorTagIndex), 0);
    ChxUtils::GetVendorTagValue(pMeta.get(), host::SensorModeVendorTagIndex, &pValue);
    EXPECT_EQ(pValue, pMeta->GetTag(host::SensorMetaDataSection, "sensor_mode_info"));

    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(host::SensorModeInfoVendorTagIndex),
              host::FindVendorTag(host::SensorMetaDataSection, "sensor_mode_info"));
    EXPECT_NE(CamX::VendorTagManager::GetVendorTag(host::SensorModeInfoVendorTagIndex), 0u);
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(999), 0u);
    EXPECT_EQ(ChxUtils::IsVendorTagPresent(pMeta.get(), 999), 0);
    EXPECT_EQ(ChxUtils::IsVendorTagPresent(nullptr, host::SensorModeVendorTagIndex), 0);
    pValue = pMeta.get();
    ChxUtils::GetVendorTagValue(nullptr, host::SensorModeVendorTagIndex, &pValue);
    EXPECT_EQ(pValue, nullptr);

    host::MapVendorTagIndex(7, host::CaptureSection, "AEState");
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(7), host::FindVendorTag(host::CaptureSection, "AEState"));
    host::MapVendorTagIndex(8, "com.example.late", "Tag");
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(8), 0u);
    UINT32 late = host::RegisterVendorTag("com.example.late", "Tag", 1);
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(8), late);

    host::ResetPlatform();
    EXPECT_EQ(CamX::VendorTagManager::GetVendorTag(7), 0u);
    EXPECT_NE(CamX::VendorTagManager::GetVendorTag(host::SensorModeInfoVendorTagIndex), 0u);
}

using HostMetadataConcurrencyTest = HostPlatformTest;

TEST_F(HostMetadataConcurrencyTest, ObjectsOfDifferentThreadsShareTheRegistry)
{
    const UINT32             kThreads = 4;
    std::atomic<UINT32>      wrong{0};
    std::vector<UINT32>      sharedIds(kThreads, 0);
    std::vector<std::thread> threads;
    for (UINT32 index = 0; index < kThreads; ++index)
    {
        threads.emplace_back(
            [&, index]
            {
                std::unique_ptr<ChiMetadata> pMeta = host::NewMetadata();
                for (UINT32 round = 0; round < 200; ++round)
                {
                    // Every thread registers the same shared tag and one of its own.
                    UINT32 shared    = host::RegisterVendorTag("com.example.shared", "Tag", 4);
                    UINT32 own       = host::RegisterVendorTag("com.example.own", "Tag" + std::to_string(index), 4);
                    sharedIds[index] = shared;
                    UINT32 value     = index * 1000 + round;
                    if (shared == 0 || own == 0 || pMeta->SetTag(own, &value, 1, 0) != CDKResultSuccess ||
                        pMeta->SetTag("com.example.shared", "Tag", &value, 1, 0) != CDKResultSuccess ||
                        *static_cast<const UINT32*>(pMeta->GetTag(own)) != value ||
                        *static_cast<const UINT32*>(pMeta->GetTag(shared)) != value)
                    {
                        ++wrong;
                    }
                    std::shared_ptr<ChiMetadata> pCopy = ChiMetadata::Create(*pMeta, false, index, false, nullptr);
                    if (*static_cast<const UINT32*>(pCopy->GetTag(own)) != value)
                    {
                        ++wrong;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0u);
    for (UINT32 id : sharedIds)
    {
        EXPECT_EQ(id, sharedIds[0]);
    }
    EXPECT_NE(sharedIds[0], 0u);
}

} // namespace
} // namespace test
