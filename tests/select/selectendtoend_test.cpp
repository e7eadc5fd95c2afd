// A snapshot through the exported functions with the reference frame-selection library installed at
// its device path: in a shaky burst the frame exposed during a still moment is selected first, held
// until released, and skipped by the next selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostduv.h"
#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/devicetree.h"
#include "support/selectfixture.h"
#include "tbmholder/selectintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using test::BracketCapture;
using test::CameraOptions;
using test::CaptureOf;
using test::SelectTest;

const UINT32 kBurst = 6;

/// Sensor (and QTimer) time of burst frame `index`, sequence id index + 1.
UINT64 BurstFrameNs(UINT32 index)
{
    return test::kFirstFrameNs + index * test::kFramePeriodNs;
}

/// A hand shaking at a few hertz, perfectly still around the exposure of burst frame `stillIndex`
/// (exposure 10 ms before the frame time to the 5 ms rolling-shutter skew after it, 3 ms margin).
host::ShakeProfile ShakyBurstStillAt(UINT32 stillIndex)
{
    const UINT64       stillFrom = BurstFrameNs(stillIndex) - 13000000;
    const UINT64       stillTo   = BurstFrameNs(stillIndex) + 8000000;
    host::ShakeProfile profile;
    profile.firstNs    = test::kFirstFrameNs - 100000000;
    profile.intervalNs = 1000000;
    profile.axes       = [stillFrom, stillTo](UINT64 ns)
    {
        if (ns >= stillFrom && ns < stillTo)
        {
            return host::MotionAxes{0, 0, 0, 0};
        }
        const double kTwoPi = 6.283185307179586;
        double       s      = static_cast<double>(ns) * 1e-9;
        return host::MotionAxes{static_cast<FLOAT>(0.6 * std::sin(kTwoPi * 6.0 * s)),
                                static_cast<FLOAT>(0.5 * std::cos(kTwoPi * 4.0 * s + 0.5)),
                                static_cast<FLOAT>(0.1 * std::sin(kTwoPi * 9.0 * s)), 0};
    };
    return profile;
}

struct BurstCase
{
    const char*           name;
    ChiVEVCaptureDataInfo capture;
    UINT32                stillIndex;    ///< among the newest three candidates
    size_t                selectedCount; ///< frames the capture keeps
};

void PrintTo(const BurstCase& burstCase, std::ostream* pStream)
{
    *pStream << burstCase.name;
}

class EndToEndTest : public SelectTest, public ::testing::WithParamInterface<BurstCase>
{
protected:
    void SetUp() override
    {
        SelectTest::SetUp();
        unsetenv("FRAMESEL_CONFIG");
        m_tree.InstallLibrary(TBM_FRAMESEL_LIBRARY, ZSLFrameSelectLibraryPath);
    }

    test::DeviceTree m_tree;
};

TEST_P(EndToEndTest, StillFrameOfAShakyBurstIsSelectedFirst)
{
    const BurstCase& burst = GetParam();
    CameraOptions    options;
    options.firstSequenceId = 1;
    m_pCamera               = &AnnounceCamera(0, options);
    for (UINT32 i = 0; i < kBurst; i++)
    {
        test::ZslFrame frame;
        frame.sensorTimestampNs = BurstFrameNs(i);
        AddZslFrame(frame);
    }
    host::SetSensorProfile(ChiNCSDataGyro, ShakyBurstStillAt(burst.stillIndex));
    const UINT32 stillId = burst.stillIndex + 1;

    ChiTBMHolder* pHolder = TBMHolder_Register(0);
    ASSERT_NE(pHolder, nullptr);
    ChiVEVCaptureDataInfo capture = burst.capture;
    ZSLSelectRequest      request = {};
    request.apkcaptime            = 42;
    request.vevCaptureInfo        = &capture;
    TBMHolder_SelectBuffer(pHolder, &request);

    EXPECT_EQ(request.selectedFrameNumber, static_cast<INT32>(stillId));
    EXPECT_EQ(request.selectedSensorTimestamp, BurstFrameNs(burst.stillIndex));
    ASSERT_EQ(pHolder->m_zslFinalList.size(), burst.selectedCount);
    EXPECT_EQ(pHolder->m_zslFinalList.front(), stillId);
    EXPECT_TRUE(
        Logged("tolvar Select best frame index :" + std::to_string(static_cast<INT32>(stillId) - 7), "[CORE_CFG]"))
        << "the library named the still frame";
    EXPECT_EQ(HeldFrames(), Sorted({FramesOf(m_pCamera->Image(), pHolder->m_zslFinalList),
                                    FramesOf(m_pCamera->Metadata(), pHolder->m_zslFinalList)}));

    EXPECT_EQ(TBMHolder_ReleaseSelectedZslFrame(pHolder), CDKResultSuccess);
    pHolder->ReleaseSelectedZslFrameMetadata();
    EXPECT_TRUE(HeldFrames().empty());

    // The frames used are behind the last ZSL frame now: a second snapshot finds too few.
    pHolder->SetLastZSLFrameinTBM(kBurst);
    ZSLSelectRequest again = request;
    TBMHolder_SelectBuffer(pHolder, &again);
    EXPECT_EQ(again.selectedFrameNumber, -1);
    EXPECT_TRUE(HeldFrames().empty());
    TBMHolder_Unregister(pHolder);
}

INSTANTIATE_TEST_SUITE_P(Bursts, EndToEndTest,
                         ::testing::Values(BurstCase{"three ZSL frames", CaptureOf(3), 4, 3},
                                           BurstCase{"one ZSL frame with fresh frames", BracketCapture({0, 4}), 3, 1},
                                           BurstCase{"newest frame still", CaptureOf(3), 5, 3}),
                         [](const ::testing::TestParamInfo<BurstCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

} // namespace
