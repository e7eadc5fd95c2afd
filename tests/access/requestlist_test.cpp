// Acquiring the image buffers of a list of frames, with and without a request list per frame.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <utility>

#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"

namespace
{
using test::AccessTest;
using test::CameraOptions;
using test::ImageEntry;
using test::OutputArrays;
using test::RequestList;
using test::SubImageEntry;
using test::TestCamera;

// Checks which handles GetTargetBuffersFromTBM acquires for a list of frames, in what order and
// with what result. Each RequestCase pairs a builder for the request list with the handles it
// should yield; the parameterised test sets up camera, frames and list, compares every handle and
// releases them. Without a list each frame gives its long image, while with a list the group at a
// frame's position decides, through at most two entries, which TBMs are asked. Two separate tests
// cover the log lines and failing fetches.
const UINT32 kFrames = 3;

// The values index the pTbms array in the test, so their order must match it: Long is the image
// TBM, Short the sub image TBM.
enum Kind
{
    Long,
    Short,
};

/// One expected handle: the position of its frame in the id list and the TBM it comes from.
typedef std::pair<UINT32, Kind> Expected;

struct RequestCase
{
    const char* name;
    // Decides whether the camera has a sub image TBM; with false, a short entry cannot be served.
    bool        hdrCamera;
    RequestList (*build)(); ///< null: no request list
    std::vector<Expected> handles;
    // Checked along with the handles, because a failed call can still have handed some out: the
    // last case expects CDKResultEFailed and one handle.
    CDKResult             result;
};

/// Cases print as their names in test listings.
void PrintTo(const RequestCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

RequestList LongAndShortPerFrame()
{
    return RequestList::LongAndShort(kFrames);
}

// Claims three entries where a group holds two. The reader has to stop at the second, so 3 frames
// give 6 handles and nothing past the group is read.
RequestList EntryCountAboveTwo()
{
    RequestList list(kFrames);
    for (UINT32 index = 0; index < kFrames; index++)
    {
        list.Group(index, 3, ImageEntry(), SubImageEntry());
    }
    return list;
}

// All groups carry two usable entries, so only the count can hold them back: 0 and -1 yield
// nothing and 1 yields the first entry, leaving just the long image of frame 2. The count must be
// compared as signed, or -1 would look like a huge number.
RequestList EntryCountBelowOne()
{
    // Group is chained on a temporary, and std::move lets the result be moved out of it before it
    // ends.
    return std::move(RequestList(kFrames)
                         .Group(0, 0, ImageEntry(), SubImageEntry())
                         .Group(1, -1, ImageEntry(), SubImageEntry())
                         .Group(2, 1, ImageEntry(), SubImageEntry()));
}

// A skipped entry leaves no gap in the output. Group 0 loses its first entry and gives the short
// image, group 1 loses the entry of kind 7 and gives the long one, and group 2 counts only its
// long entry, so three handles fill slots 0 to 2.
RequestList DisabledAndUnknownEntries()
{
    TargetBufferRequestEntry disabled{0, 0, TargetBufferRequestKindImage};
    TargetBufferRequestEntry unknown{1, 0, 7};
    return std::move(RequestList(kFrames)
                         .Group(0, 2, disabled, SubImageEntry())
                         .Group(1, 2, unknown, ImageEntry())
                         .Group(2, 1, ImageEntry(), SubImageEntry()));
}

// One group for three frames: frame 0 gives two handles, and frames 1 and 2 must not read groups
// beyond the end of the list.
RequestList FewerGroupsThanFrames()
{
    return RequestList::LongAndShort(1);
}

// Not the same as passing no list: null yields a long image per frame, whereas zero groups yield
// nothing and still succeed.
RequestList NoGroups()
{
    return RequestList(0);
}

class RequestListTest : public AccessTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(RequestListTest, AcquiresOneHandlePerEnabledEntryOfTheFramesGroups)
{
    const RequestCase& param = GetParam();
    CameraOptions      options;
    options.hdr           = param.hdrCamera;
    TestCamera&   camera  = AnnounceCamera(0, options);
    ChiTBMHolder* pHolder = RegisterHolder(camera);
    ASSERT_NE(pHolder, nullptr);
    std::vector<UINT32> sequenceIds = AddFrames(camera, kFrames);
    host::HostTbm*      pTbms[]     = {camera.Image(), camera.SubImage()};

    // Held by pointer so that a case without a builder can pass null to the holder.
    std::unique_ptr<RequestList> pList(param.build != nullptr ? new RequestList(param.build()) : nullptr);
    // Sized to exactly the expected handles, so a single extra write reaches the guards.
    OutputArrays                 arrays(static_cast<UINT32>(param.handles.size()));
    // Starts at -1, so that the count of 0 in the case without groups proves that the call set it.
    INT                          count = -1;
    CDKResult                    result =
        pHolder->GetTargetBuffersFromTBM(arrays.Handles(), sequenceIds, count, 500, pList ? pList->Get() : nullptr);

    EXPECT_EQ(result, param.result);
    // Fatal on a mismatch, because the loop below relies on that many handles being there.
    ASSERT_EQ(count, static_cast<INT>(param.handles.size()));
    EXPECT_TRUE(arrays.GuardsIntact()) << "written past the caller's sizing";
    for (UINT32 index = 0; index < param.handles.size(); index++)
    {
        CHITARGETBUFFERINFOHANDLE hHandle = arrays.Handles()[index];
        ASSERT_NE(hHandle, nullptr) << "handle " << index;
        EXPECT_EQ(CHITargetBufferManager::GetSequenceId(hHandle), sequenceIds[param.handles[index].first]) << index;
        EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(hHandle), pTbms[param.handles[index].second]) << index;
    }
    std::vector<CHITARGETBUFFERINFOHANDLE> written = arrays.Written();
    // Every handle still out must be one the caller received. After a failure this shows that
    // nothing was acquired and then lost.
    EXPECT_EQ(OutstandingHandles(), std::set<VOID*>(written.begin(), written.end()));
    ReleaseAll(pHolder, arrays, static_cast<UINT32>(param.handles.size()));
}

// Handles are expected frame by frame, and within a frame in entry order. In the last case frame 0
// gets its long image, its short entry finds no TBM and the walk ends there, so frames 1 and 2 are
// never asked and the count is 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, RequestListTest,
    ::testing::Values(
        RequestCase{"no request list", false, nullptr, {{0, Long}, {1, Long}, {2, Long}}, CDKResultSuccess},
        RequestCase{"long and short per frame",
                    true,
                    LongAndShortPerFrame,
                    {{0, Long}, {0, Short}, {1, Long}, {1, Short}, {2, Long}, {2, Short}},
                    CDKResultSuccess},
        RequestCase{"entryCount above two reads the two entries",
                    true,
                    EntryCountAboveTwo,
                    {{0, Long}, {0, Short}, {1, Long}, {1, Short}, {2, Long}, {2, Short}},
                    CDKResultSuccess},
        RequestCase{"entryCount below one skips the group", true, EntryCountBelowOne, {{2, Long}}, CDKResultSuccess},
        RequestCase{"disabled and unknown entries are skipped",
                    true,
                    DisabledAndUnknownEntries,
                    {{0, Short}, {1, Long}, {2, Long}},
                    CDKResultSuccess},
        RequestCase{"frames beyond the groups get nothing",
                    true,
                    FewerGroupsThanFrames,
                    {{0, Long}, {0, Short}},
                    CDKResultSuccess},
        RequestCase{"no groups", true, NoGroups, {}, CDKResultSuccess},
        RequestCase{"missing sub image TBM stops after the first group",
                    false,
                    LongAndShortPerFrame,
                    {{0, Long}},
                    CDKResultEFailed}),
    [](const ::testing::TestParamInfo<RequestCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(AccessTest, RequestListLogsEachRequestWithItsTbm)
{
    CameraOptions options;
    // Needed for the short entry, whose log line is expected below.
    options.hdr                     = true;
    TestCamera&         camera      = AnnounceCamera(0, options);
    ChiTBMHolder*       pHolder     = RegisterHolder(camera);
    std::vector<UINT32> sequenceIds = AddFrames(camera, 1);
    RequestList         list        = RequestList::LongAndShort(1);
    OutputArrays        arrays(2);
    INT                 count = 0;
    // Cleared after the set-up, so that both lines must come from this one call.
    host::ClearLogs();
    EXPECT_EQ(pHolder->GetTargetBuffersFromTBM(arrays.Handles(), sequenceIds, count, 500, list.Get()), 0);
    std::string frame = std::to_string(sequenceIds[0]);
    EXPECT_TRUE(Logged("m_pImageTargetBufferManager GetTargetBuffers, finalList[index]:" + frame, "[CORE_CFG]"));
    EXPECT_TRUE(Logged("m_pSubImageTargetBufferManager GetTargetBuffers, finalList[index]:" + frame, "[CORE_CFG]"));
    ReleaseAll(pHolder, arrays, 2);
}

TEST_F(AccessTest, FailedFetchesWithoutRequestListAreOredAndLeaveNullSlots)
{
    TestCamera&         camera      = AnnounceCamera(0);
    ChiTBMHolder*       pHolder     = RegisterHolder(camera);
    std::vector<UINT32> sequenceIds = AddFrames(camera, 3);
    // Two different codes on two frames. The result is their bitwise OR, which need not equal any
    // single CDKResult code, so callers can only rely on comparing it with success.
    camera.Image()->FailFetch(sequenceIds[0], CDKResultETimeout);
    camera.Image()->FailFetch(sequenceIds[1], CDKResultENoSuch);

    OutputArrays arrays(3);
    INT          count  = 0;
    CDKResult    result = pHolder->GetTargetBuffersFromTBM(arrays.Handles(), sequenceIds, count, 500, nullptr);
    EXPECT_EQ(result, CDKResultETimeout | CDKResultENoSuch);
    EXPECT_EQ(count, 3) << "every frame is asked for";
    // Without a request list a slot belongs to its frame's position: failed frames leave null at 0
    // and 1, and the third frame's handle stays at index 2. Callers must therefore test each slot,
    // even though the count is 3.
    EXPECT_EQ(arrays.Handles()[0], nullptr);
    EXPECT_EQ(arrays.Handles()[1], nullptr);
    ASSERT_NE(arrays.Handles()[2], nullptr);
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(arrays.Handles()[2]), sequenceIds[2]);
    EXPECT_TRUE(arrays.GuardsIntact());
    ReleaseAll(pHolder, arrays, 3);
}

} // namespace
