// Named custom buffers and the side buffers of a frame: copies into library buffers, replacement
// rules, and what allocation faults leave behind.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "framework/camerabufferlibrary.h"
#include "hostplatform/control/hostinjection.h"
#include "support/casename.h"
#include "support/framefixture.h"

namespace
{
using test::FrameTest;
using VxCamera::CameraBufferPtr;

// Checks the buffers a frame carries beside its images: custom ones kept in a map by name, and
// single slots for depth, RGBD, luma, reference and warp data. Each test attaches, reads back
// through the getters, and looks at the error log for refusals. Arrange changes how the host
// library answers allocations, so it must come after an attach that is meant to succeed and before
// the one under test. A failed attach keeps the old custom entry but empties the depth slot.
class FrameCustomBufferTest : public FrameTest
{
};

TEST_F(FrameCustomBufferTest, AttachCopiesIntoANewCpuBuffer)
{
    auto frame  = MakeFrame();
    char data[] = "face-mask";
    frame->attachCustomBuffer(data, sizeof(data), "mask");
    // Changing the source after the attach would show through if the frame had kept the caller's
    // pointer instead of copying.
    data[0] = 'X';

    VOID* pData = nullptr;
    INT   size  = 0;
    frame->GetCustomBufferByName("mask", &pData, size);
    ASSERT_NE(pData, nullptr);
    EXPECT_NE(pData, static_cast<VOID*>(data));
    // sizeof counts the terminator, 9 + 1 = 10 bytes, and the string comparison below relies on
    // that last byte having been copied.
    EXPECT_EQ(size, static_cast<INT>(sizeof(data)));
    EXPECT_STREQ(static_cast<const char*>(pData), "face-mask");

    VxCamera::CustomBufferMap map = frame->GetCustomBuffer();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map["mask"]->getFormat(), VxCamera::CamBufferFormatBlob);
    EXPECT_EQ(map["mask"]->getUsage(), VxCamera::CamBufferUsageCpu);
    EXPECT_EQ(map["mask"]->getHeight(), 1u);
}

TEST_F(FrameCustomBufferTest, AttachReplacesByNameAndInsertKeepsTheFirst)
{
    auto frame = MakeFrame();
    char first = 'a', second = 'b';
    frame->attachCustomBuffer(&first, 1, "same");
    frame->attachCustomBuffer(&second, 1, "same");
    VOID* pData = nullptr;
    INT   size  = 0;
    frame->GetCustomBufferByName("same", &pData, size);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(*static_cast<char*>(pData), 'b') << "attach replaces the entry of that name";

    // Comparing the pointer and not the bytes shows that the very same buffer stays in the map
    // after the insert.
    CameraBufferPtr before = frame->GetCustomBuffer()["same"];
    // One clashing and one new name in a single call: the clash is skipped without stopping the
    // rest, so the map grows from one entry to two.
    frame->insertCustomBuffer({{"same", Buffer(9, 1)}, {"added", Buffer(3, 1)}});
    EXPECT_EQ(frame->GetCustomBuffer()["same"], before) << "insert keeps a name that is present";
    EXPECT_EQ(frame->GetCustomBufferNames(), (std::vector<std::string>{"added", "same"}));
    EXPECT_EQ(frame->GetCustomBufferSize(), 2u);

    frame->detachCustomBuffer();
    EXPECT_EQ(frame->GetCustomBufferSize(), 0u);
}

TEST_F(FrameCustomBufferTest, NamesAreSortedAndLookupIsExact)
{
    auto frame = MakeFrame();
    frame->insertCustomBuffer({{"zeta", Buffer(1, 1)}, {"alpha", Buffer(2, 1)}, {"Mid", Buffer(3, 1)}});
    // The order is by character code, not by insertion or alphabet: 'M' is 0x4D and comes before
    // 'a' at 0x61.
    EXPECT_EQ(frame->GetCustomBufferNames(), (std::vector<std::string>{"Mid", "alpha", "zeta"}));

    // Marker values that are never dereferenced. They must survive both failed lookups, a prefix
    // and a different case, because a miss leaves the outputs alone. A caller therefore has to
    // preset them to recognise a miss.
    VOID* pData = reinterpret_cast<VOID*>(0x1);
    INT   size  = 77;
    frame->GetCustomBufferByName("alph", &pData, size);
    frame->GetCustomBufferByName("ALPHA", &pData, size);
    EXPECT_EQ(pData, reinterpret_cast<VOID*>(0x1));
    EXPECT_EQ(size, 77);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, ">: alph not found error!"));
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, ">: ALPHA not found error!"));
    frame->GetCustomBufferByName("alpha", &pData, size);
    // The size tells the entries apart: alpha was built as 2 x 1, while zeta has 1 and Mid has 3.
    EXPECT_EQ(size, 2);

    // An entry inserted without a buffer has nothing to give: it reads as not found.
    frame->insertCustomBuffer({{"hollow", nullptr}});
    // The successful lookup above left an address here, so it is cleared first; otherwise the null
    // check could not hold after a miss.
    pData = nullptr;
    frame->GetCustomBufferByName("hollow", &pData, size);
    EXPECT_EQ(pData, nullptr);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, ">: hollow not found error!"));
}

TEST_F(FrameCustomBufferTest, NullNameIsRefusedAndFindsNothing)
{
    auto  frame    = MakeFrame();
    UINT8 bytes[4] = {1, 2, 3, 4};
    frame->attachCustomBuffer(bytes, sizeof(bytes), nullptr);
    EXPECT_EQ(frame->GetCustomBufferSize(), 0u);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "attachCustomBuffer() paras error!"));

    // Gives the map an entry, so the null lookup is tried against a map that is not empty.
    frame->attachCustomBuffer(bytes, sizeof(bytes), "named");
    VOID* pData = reinterpret_cast<VOID*>(0x1);
    INT   size  = 77;
    frame->GetCustomBufferByName(nullptr, &pData, size);
    EXPECT_EQ(pData, reinterpret_cast<VOID*>(0x1));
    EXPECT_EQ(size, 77);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, ">: (null) not found error!"));
}

/// How the camera-buffer library answers an allocation: a proper buffer, no buffer (a failed call),
/// or a defective one.
enum class Allocation
{
    Proper,
    Fails,
    // Treated like a failed call: the fault table expects the same alloc message for both.
    NoAddress,
    // Passes the allocation checks and is noticed only at the copy, hence the memcpy_s message.
    ShortBuffer,
};

// Translates a case into host settings. Fails arms a failing allocation and leaves the defect
// setting as it is, while the other three only set the defect. Proper therefore clears a defect
// left by an earlier call, but does not undo an armed failure.
void Arrange(Allocation allocation)
{
    switch (allocation)
    {
    case Allocation::Proper:
        host::SetCamBufferDefect(host::CamBufferDefect::None);
        break;
    case Allocation::Fails:
        host::FailNextCalls(host::CallSite::CamBufferAlloc);
        break;
    case Allocation::NoAddress:
        host::SetCamBufferDefect(host::CamBufferDefect::NoAddress);
        break;
    case Allocation::ShortBuffer:
        host::SetCamBufferDefect(host::CamBufferDefect::ShortBuffer);
        break;
    }
}

struct AttachFaultCase
{
    std::string name;
    bool        nullData;
    // Passed on unchanged, so it may be zero or negative.
    INT         size;
    Allocation  allocation;
    std::string message;
    // Allocations the failing attach may ask for: 0 when the arguments are refused first, 1 when
    // the library is reached.
    UINT32      allocations;
};

// gtest finds this by argument-dependent lookup and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const AttachFaultCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

// FrameTest already brings the gtest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class FrameCustomBufferFaultTest : public FrameTest, public ::testing::WithParamInterface<AttachFaultCase>
{
};

TEST_P(FrameCustomBufferFaultTest, FailedAttachKeepsThePreviousEntry)
{
    const AttachFaultCase& param   = GetParam();
    auto                   frame   = MakeFrame();
    char                   data[8] = "old";
    frame->attachCustomBuffer(data, sizeof(data), "entry");
    CameraBufferPtr before = frame->GetCustomBuffer()["entry"];
    // Log and allocation count are both taken after the good attach, so what is checked below
    // comes from the failing attach alone.
    ClearFrameLogs();
    UINT32 allocationsBefore = host::CamBufferAllocationCount();

    Arrange(param.allocation);
    char replacement[8] = "new";
    frame->attachCustomBuffer(param.nullData ? nullptr : replacement, param.size, "entry");

    EXPECT_EQ(frame->GetCustomBuffer()["entry"], before);
    EXPECT_EQ(host::CamBufferAllocationCount() - allocationsBefore, param.allocations);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "attachCustomBuffer() " + param.message)) << param.message;
}

// The first three cases pair bad arguments with a working library, the last three good arguments
// with a faulty one, so each row has one cause. The size of -3 needs a signed check: read as an
// unsigned 32-bit value it would be 4294967293. Case names contain spaces, which gtest does not
// accept in test names, so they go through CaseName.
INSTANTIATE_TEST_SUITE_P(
    Faults, FrameCustomBufferFaultTest,
    ::testing::Values(AttachFaultCase{"null data", true, 8, Allocation::Proper, "paras error!", 0},
                      AttachFaultCase{"zero size", false, 0, Allocation::Proper, "paras error!", 0},
                      AttachFaultCase{"negative size", false, -3, Allocation::Proper, "paras error!", 0},
                      AttachFaultCase{"no buffer", false, 8, Allocation::Fails, "alloc customBuffer failed", 1},
                      AttachFaultCase{"no address", false, 8, Allocation::NoAddress, "alloc customBuffer failed", 1},
                      AttachFaultCase{"short buffer", false, 8, Allocation::ShortBuffer, "memcpy_s error!", 1}),
    [](const ::testing::TestParamInfo<AttachFaultCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

class FrameSideBufferTest : public FrameTest
{
};

TEST_F(FrameSideBufferTest, DepthBufferIsACopyAndAFaultEmptiesIt)
{
    auto   frame    = MakeFrame();
    UINT16 depth[4] = {1, 2, 3, 4};
    frame->attachDepthBuffer(depth, sizeof(depth));
    VOID* pData = nullptr;
    INT   size  = 0;
    frame->getDepthBuffer(&pData, &size);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(size, static_cast<INT>(sizeof(depth)));
    EXPECT_EQ(std::memcmp(pData, depth, sizeof(depth)), 0);

    // Unlike a custom entry, the old depth data does not survive a failed attach, so a caller
    // cannot fall back on it.
    Arrange(Allocation::ShortBuffer);
    frame->attachDepthBuffer(depth, sizeof(depth));
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "attachDepthBuffer() memcpy_s error!"));
    frame->getDepthBuffer(&pData, &size);
    EXPECT_EQ(pData, nullptr) << "the earlier depth buffer is replaced, then dropped";
    EXPECT_EQ(size, 0);

    // A good attach in between gives the next fault a buffer to drop.
    Arrange(Allocation::Proper);
    frame->attachDepthBuffer(depth, sizeof(depth));
    Arrange(Allocation::NoAddress);
    frame->attachDepthBuffer(depth, sizeof(depth));
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "attachDepthBuffer() alloc depthBuffer failed"));
    frame->getDepthBuffer(&pData, &size);
    EXPECT_EQ(pData, nullptr);

    frame->attachDepthBuffer(nullptr, 4);
    frame->getDepthBuffer(nullptr, &size);
    // One refusal for the null data and one for the null output; the earlier allocation and copy
    // faults log other texts.
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_ERROR, "paras error!"), 2u);
}

TEST_F(FrameSideBufferTest, DetachDepthBufferDropsIt)
{
    auto frame = MakeFrame();
    char byte  = 1;
    frame->attachDepthBuffer(&byte, 1);
    // Sampled after the attach, so the difference of one is the depth buffer itself being freed.
    UINT32 live = host::LiveCameraBufferCount();
    frame->detachDepthBuffer();
    EXPECT_EQ(host::LiveCameraBufferCount(), live - 1);
}

TEST_F(FrameSideBufferTest, RgbdPairNeedsBothAndReportsTheSecondSize)
{
    auto            frame  = MakeFrame();
    CameraBufferPtr first  = Buffer(4, 4, 0, 16);
    CameraBufferPtr second = Buffer(2, 2, 0, 9);
    frame->attachRGBDBuffer(first, nullptr, 0);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "attachRGBDBuffer() paras error!"));

    // Here the getter overwrites the markers with null and zero when no pair is attached, where a
    // missed custom lookup leaves them untouched.
    VOID* pFirst  = reinterpret_cast<VOID*>(0x1);
    VOID* pSecond = reinterpret_cast<VOID*>(0x1);
    INT   size    = 5;
    frame->getRGBDBuffer(&pFirst, &pSecond, &size);
    EXPECT_EQ(pFirst, nullptr);
    EXPECT_EQ(pSecond, nullptr);
    EXPECT_EQ(size, 0);

    frame->attachRGBDBuffer(first, second, 7);
    frame->getRGBDBuffer(&pFirst, &pSecond, &size);
    EXPECT_EQ(pFirst, first->getCpuAddress());
    EXPECT_EQ(pSecond, second->getCpuAddress());
    // The values are chosen to differ: 9 is neither the first buffer's 16, nor the 7 passed to
    // attach, nor 2 x 2.
    EXPECT_EQ(size, 9) << "one size output: the second buffer's";

    frame->detachRGBDBuffer();
    frame->getRGBDBuffer(&pFirst, &pSecond, &size);
    EXPECT_EQ(pFirst, nullptr);
    frame->getRGBDBuffer(nullptr, &pSecond, &size);
    // Only the null output counts as an error; reading an absent pair is answered quietly.
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_ERROR, "getRGBDBuffer() paras error!"), 1u);
}

TEST_F(FrameSideBufferTest, LumaBufferCarriesItsJpegSize)
{
    auto            frame = MakeFrame();
    CameraBufferPtr luma  = Buffer(8, 8);
    VOID*           pData = reinterpret_cast<VOID*>(0x1);
    INT             size  = 3;
    // Without a luma buffer there is no address: null, never a read through an empty pointer.
    frame->GetLumBuffer(&pData, &size);
    EXPECT_EQ(pData, nullptr);
    EXPECT_EQ(size, 0);

    frame->AttachLumBuffer(nullptr, 10);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "AttachLumBuffer() paras error!"));
    frame->AttachLumBuffer(luma, 640);
    frame->GetLumBuffer(&pData, &size);
    EXPECT_EQ(pData, luma->getCpuAddress());
    // The size is the one given at attach. It is not derived from the buffer, whose 8 x 8 would
    // make 64.
    EXPECT_EQ(size, 640);
    EXPECT_EQ(frame->GetAttachLumaJpegSize(), 640);
    EXPECT_EQ(frame->GetLumPtr(), luma);
    frame->GetLumBuffer(&pData, nullptr);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "GetLumBuffer() paras error!"));
    frame->DetachLumBuffer();
    EXPECT_EQ(frame->GetLumPtr(), nullptr);
}

TEST_F(FrameSideBufferTest, ReferenceBuffersRefuseEmptyPointers)
{
    auto            frame = MakeFrame();
    CameraBufferPtr yuv = Buffer(1, 1), raw = Buffer(2, 2), mask = Buffer(3, 3);
    frame->AttachRefYuvBuffer(yuv);
    frame->AttachRefRawBuffer(raw);
    frame->AttachRefBodyMaskBuffer(mask);
    // A null attach comes after a real one to show that it is refused and cannot be used to clear
    // the reference.
    frame->AttachRefYuvBuffer(nullptr);
    frame->AttachRefRawBuffer(nullptr);
    frame->AttachRefBodyMaskBuffer(nullptr);
    EXPECT_EQ(frame->GetRefYuvBuffer(), yuv);
    EXPECT_EQ(frame->GetRefRawBuffer(), raw);
    EXPECT_EQ(frame->GetRefBodyMaskBuffer(), mask);
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_ERROR, "paras error!"), 3u);
}

TEST_F(FrameSideBufferTest, WarpInfoNeedsInfoButNotRoi)
{
    auto frame = MakeFrame();
    frame->AttachWarpInfo(nullptr, std::make_shared<vdh_warp_roi>(), 0);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "AttachWarpInfo: attach warp info is null"));

    auto info = std::make_shared<vdh_warp_info>();
    frame->AttachWarpInfo(info, nullptr, 3);
    std::shared_ptr<vdh_warp_info> infoOut;
    // Filled beforehand, so the null seen later proves that the getter overwrites it when no roi
    // was attached.
    std::shared_ptr<vdh_warp_roi>  roiOut = std::make_shared<vdh_warp_roi>();
    frame->GetWarpInfo(infoOut, roiOut, 9);
    EXPECT_EQ(infoOut, info);
    EXPECT_EQ(roiOut, nullptr);
    // The calls pass 3, 9 and 1 as their last argument and still meet the same info, so that
    // argument does not select a slot here.
    frame->DetachWarpInfo(1);
    frame->GetWarpInfo(infoOut, roiOut, 0);
    EXPECT_EQ(infoOut, nullptr);
}

} // namespace
