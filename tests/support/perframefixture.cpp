// Helpers of the per-frame data tests.
#include "perframefixture.h"

#include "hostplatform/control/hostclock.h"

namespace test
{

// Gives a test one holder, made on first use over an image and a metadata TBM that the fixture
// creates itself, plus matching frames, timing metadata and motion samples. AddFrame goes through
// Holder, so the stream and both TBMs exist before the first frame, and the two TBMs advance
// together so that one sequence id names the frame in each. Sensor service and wall clock are
// reset both before and after a test, so a changed clock does not leak into the next one.
void PerFrameTest::SetUp()
{
    HolderTest::SetUp();
    host::ResetSensorService();
    host::UseSystemWallClock();
}

void PerFrameTest::TearDown()
{
    // The holder goes before the TBMs because it keeps raw pointers to them and to the stream.
    if (m_pHolder != nullptr)
    {
        m_pHolder->Destroy(0);
        m_pHolder = nullptr;
    }
    for (host::HostTbm* pTbm : {m_pImage, m_pMetadata})
    {
        // Both pointers are null when the test never called Holder, and a TBM that is already
        // destroyed must not be destroyed twice.
        if (pTbm != nullptr && !pTbm->IsDestroyed())
        {
            pTbm->Destroy();
        }
    }
    HolderTest::TearDown();
    host::ResetSensorService();
    host::UseSystemWallClock();
}

ChiTBMHolder* PerFrameTest::Holder(UINT32 cameraId, const ImageOptions& options)
{
    if (m_pHolder != nullptr)
    {
        return m_pHolder;
    }
    m_pStream.reset(new ChiStream());
    m_pStream->width       = options.width;
    m_pStream->height      = options.height;
    m_pStream->format      = options.format;
    m_pStream->rawBitDepth = options.rawBitDepth;

    host::TbmOptions image;
    image.name    = "perframe-image";
    image.pStream = m_pStream.get();
    m_pImage      = host::HostTbm::Create(image);

    host::TbmOptions metadata;
    metadata.name             = "perframe-meta";
    metadata.metadataTargetId = kMetadataTargetId;
    m_pMetadata               = host::HostTbm::Create(metadata);

    m_pHolder = ChiTBMHolder::Create(cameraId);
    EXPECT_NE(m_pHolder, nullptr);
    m_pHolder->m_pImageTargetBufferManager    = m_pImage;
    m_pHolder->m_pImageStream                 = m_pStream.get();
    m_pHolder->m_pMetadataTargetBufferManager = m_pMetadata;
    m_pHolder->m_metadataTargetId             = kMetadataTargetId;
    return m_pHolder;
}

UINT32 PerFrameTest::AddFrame()
{
    Holder();
    UINT32 seqId = m_pImage->AddCompletedFrame();
    // The call inside the expectation is what adds the metadata frame, so this line does work as
    // well as checking it.
    EXPECT_EQ(m_pMetadata->AddCompletedFrame(), seqId);
    return seqId;
}

std::unique_ptr<ChiMetadata> PerFrameTest::TimedMetadata(const FrameTiming& timing)
{
    std::unique_ptr<ChiMetadata> pMetadata = host::NewMetadata();
    EXPECT_EQ(host::SetTagValue(*pMetadata, host::FindVendorTag(host::QtimerSection, "timestamp"), timing.qtimerNs),
              CDKResultSuccess);
    EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorExposureTime, timing.exposureNs), CDKResultSuccess);
    EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorRollingShutterSkew, timing.skewNs), CDKResultSuccess);
    return pMetadata;
}

std::vector<host::MotionSample> PerFrameTest::SamplesEvery(UINT64 firstNs, UINT64 intervalNs, UINT32 count)
{
    std::vector<host::MotionSample> samples;
    for (UINT32 i = 0; i < count; i++)
    {
        FLOAT value = static_cast<FLOAT>(i);
        // With firstNs 1000 and intervalNs 10, sample 2 lies at 1020 and has the axes 2, 4, 6 and
        // 8.
        samples.push_back(host::MotionSample{firstNs + i * intervalNs, value, 2 * value, 3 * value, 4 * value});
    }
    return samples;
}

} // namespace test
