// The host camera-buffer library's allocator defects: every buffer AllocCamBuffer hands out has the
// defect set, until it is set back or the platform is reset.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "framework/camerabufferlibrary.h"
#include "hostplatform/control/hostframework.h"
#include "hostplatform/control/ledger.h"
#include "support/casename.h"
#include "support/holdertest.h"

namespace
{

// With 8 x 4 the blob buffer of a platform without a defect holds 32 bytes, so every expected size
// below is 32, 31 or 0.
const UINT32 kWidth  = 8;
const UINT32 kHeight = 4;

struct DefectCase
{
    std::string           name;
    host::CamBufferDefect defect;
    UINT64                size;
    bool                  addressed;
};

void PrintTo(const DefectCase& defectCase, std::ostream* pOut)
{
    *pOut << defectCase.name;
}

// Each parameter names a defect and what an allocation must then look like; the same helper checks
// the defective and the restored state.
class HostCamBufferDefectTest : public test::HolderTest, public ::testing::WithParamInterface<DefectCase>
{
protected:
    /// One allocation: a buffer of `size` bytes, with a CPU address or without.
    void ExpectAllocation(UINT64 size, bool addressed)
    {
        std::shared_ptr<VxCamera::ICameraBuffer> pBuffer = VxCamera::CameraBufferInterface::AllocCamBuffer(
            kWidth, kHeight, VxCamera::CamBufferFormatBlob, VxCamera::CamBufferUsageCpu, "defect");
        // The fatal assertion leaves only this helper, which keeps the null pointer from being
        // used below; the calling test goes on.
        ASSERT_NE(pBuffer, nullptr) << "a defective buffer is still a buffer";
        EXPECT_EQ(pBuffer->getSize(), size);
        EXPECT_EQ(pBuffer->getCpuAddress() != nullptr, addressed);
    }
};

TEST_P(HostCamBufferDefectTest, EveryBufferHasTheDefectUntilSetBackOrReset)
{
    host::SetCamBufferDefect(GetParam().defect);
    ExpectAllocation(GetParam().size, GetParam().addressed);
    // The second allocation shows that the first one did not use the defect up.
    ExpectAllocation(GetParam().size, GetParam().addressed);
    host::SetCamBufferDefect(host::CamBufferDefect::None);
    ExpectAllocation(kWidth * kHeight, true);

    // The defect is set again so that the reset, and not the earlier None, is what clears it.
    host::SetCamBufferDefect(GetParam().defect);
    host::ResetPlatform();
    ExpectAllocation(kWidth * kHeight, true);
}

// The short buffer is one byte under the full size, 31 instead of 32. Names pass through CaseName
// because gtest does not accept the spaces in them.
INSTANTIATE_TEST_SUITE_P(Defects, HostCamBufferDefectTest,
                         ::testing::Values(DefectCase{"none", host::CamBufferDefect::None, kWidth* kHeight, true},
                                           DefectCase{"no address", host::CamBufferDefect::NoAddress, 0, false},
                                           DefectCase{"short buffer", host::CamBufferDefect::ShortBuffer,
                                                      kWidth* kHeight - 1, true}),
                         [](const ::testing::TestParamInfo<DefectCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

} // namespace
