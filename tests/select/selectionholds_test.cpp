// Holding the selected frames and giving them back: image, sub image and metadata holds, the one-shot
// fetch for post-processing, the accessors and the exported release.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/selectfixture.h"
#include "tbmholder/selectintf.h"

namespace
{
using test::CameraOptions;
using test::SelectTest;

// The hold counts are per id, so with the three ids of this suite the row for HDR without a sub
// TBM (2 and 0) stands for six handles in the main image TBM, and the row for HDR with one (1 and
// 1) for three handles in each TBM.
struct HoldCase
{
    const char* name;
    // Of the values used here only 4 fills the second handle list; 0 and 2 leave it empty.
    UINT8       exposureType;
    bool        withSubTbm;
    UINT32      imageHolds;    ///< handles per id in the main image TBM
    UINT32      subImageHolds; ///< handles per id in the sub image TBM
    const char* holdLine;      ///< the INFO line of each main image hold
    // Equals three times the sum of the two hold counts: 3 * (1 + 1) = 6 with a sub TBM, 3 * (2 +
    // 0) = 6 without one, 3 * (1 + 0) = 3 for a plain capture.
    UINT32      releaseLines;  ///< image release lines of three ids
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const HoldCase& holdCase, std::ostream* pStream)
{
    *pStream << holdCase.name;
}

class HoldSelectedTest : public SelectTest, public ::testing::WithParamInterface<HoldCase>
{
protected:
    /// Three held-for ids on a camera with or without a sub TBM.
    std::vector<UINT32> SelectThree(bool withSubTbm)
    {
        CameraOptions options;
        options.hdr = withSubTbm;
        MakeCamera(options);
        std::vector<UINT32> frames = FillZslRingBuffer(5);
        // The picks leave out the frames at index 0 and 2, so a hold that walked the ring instead
        // of the list would give a different set.
        m_pHolder->m_zslFinalList  = {frames[1], frames[3], frames[4]};
        return m_pHolder->m_zslFinalList;
    }

    // Lists the frames once per expected handle, then flattens and sorts them. With times 2 and
    // three ids the result has six entries; with times 0 the outer list is empty, which is how a
    // row says that an existing sub TBM must stay untouched.
    std::vector<std::string> Repeated(const host::HostTbm* pTbm, const std::vector<UINT32>& ids, UINT32 times)
    {
        std::vector<std::vector<std::string>> lists(times, FramesOf(pTbm, ids));
        return Sorted(lists);
    }
};

// Image and metadata holds are taken together but given back one after the other, so that each
// release can be seen to touch only its own kind.
TEST_P(HoldSelectedTest, HoldsEveryListedFrameAndReleasesThemByKind)
{
    const HoldCase&     holdCase = GetParam();
    std::vector<UINT32> ids      = SelectThree(holdCase.withSubTbm);

    m_pHolder->HoldSelectedZslFrame(holdCase.exposureType);
    m_pHolder->HoldSelectedZslFrameMetadata();

    host::HostTbm* pSub = m_pCamera->SubImage();
    // Compares the complete list of held frames, so a missing hold, one too many and one in the
    // wrong TBM all fail. The sub TBM pointer is tested first because a camera may have none.
    EXPECT_EQ(HeldFrames(),
              Sorted({Repeated(m_pCamera->Image(), ids, holdCase.imageHolds),
                      (pSub != nullptr) ? Repeated(pSub, ids, holdCase.subImageHolds) : std::vector<std::string>{},
                      FramesOf(m_pCamera->Metadata(), ids)}));
    EXPECT_EQ(m_pHolder->m_zslFinaLlistBufferHandle.size(), 3u);
    // The second list follows the exposure type, not the camera. Without a sub TBM it still gets
    // three handles, taken from the main image TBM, and that is why each id is held twice there.
    EXPECT_EQ(m_pHolder->m_zslSubFinaLlistBufferHandle.size(), (holdCase.exposureType == 4) ? 3u : 0u);
    EXPECT_EQ(m_pHolder->m_zslFinalListMetaBufferHandle.size(), 3u);
    EXPECT_EQ(host::LogsContaining(holdCase.holdLine).size(), 3u);
    EXPECT_EQ(host::LogsContaining("m_zslFinalList hold frameMetadata HANDLE: ").size(), 3u);

    // From here on the log holds only lines written after the holds, which the release counts
    // below rely on.
    host::ClearLogs();
    m_pHolder->ReleaseSelectedZslFrame();

    EXPECT_EQ(HeldFrames(), FramesOf(m_pCamera->Metadata(), ids)) << "only the metadata stays held";
    EXPECT_EQ(host::LogsContaining("release frame HANDLE: ").size(), holdCase.releaseLines);
    // Both lists must end up empty, or the next release would give the same handles back again.
    EXPECT_TRUE(m_pHolder->m_zslFinaLlistBufferHandle.empty());
    EXPECT_TRUE(m_pHolder->m_zslSubFinaLlistBufferHandle.empty());
    EXPECT_EQ(m_pHolder->m_zslFinalList, ids) << "the selection result outlives the release";

    m_pHolder->ReleaseSelectedZslFrameMetadata();
    EXPECT_TRUE(HeldFrames().empty());
    EXPECT_EQ(host::LogsContaining("m_zslFinalList release frameMetadata HANDLE: ").size(), 3u);
    EXPECT_TRUE(m_pHolder->m_zslFinalListMetaBufferHandle.empty());
}

// The last row separates the two conditions: exposure type 2 on a camera that does have a sub TBM
// still takes one handle per id. The type 4 rows also expect the other wording of the hold line,
// with the name of the handle list instead of the id list.
INSTANTIATE_TEST_SUITE_P(
    Captures, HoldSelectedTest,
    ::testing::Values(
        HoldCase{"plain capture", 0, false, 1, 0, "m_zslFinalList hold frame HANDLE: ", 3},
        HoldCase{"HDR with a sub TBM", 4, true, 1, 1, "m_zslFinaLlistBufferHandle hold frame HANDLE: ", 6},
        HoldCase{"HDR without a sub TBM", 4, false, 2, 0, "m_zslFinaLlistBufferHandle hold frame HANDLE: ", 6},
        HoldCase{"plain capture on an HDR camera", 2, true, 1, 0, "m_zslFinalList hold frame HANDLE: ", 3}),
    [](const ::testing::TestParamInfo<HoldCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(SelectTest, SecondReleaseGivesBackNothing)
{
    MakeCamera();
    m_pHolder->m_zslFinalList = FillZslRingBuffer(2);
    m_pHolder->HoldSelectedZslFrame(0);
    m_pHolder->ReleaseSelectedZslFrame();
    // Drops the lines of the first release, which would match the search below.
    host::ClearLogs();

    m_pHolder->ReleaseSelectedZslFrame();
    // No metadata was held in this test, so this call runs on a list that was empty from the
    // start.
    m_pHolder->ReleaseSelectedZslFrameMetadata();

    // This text is the common start of the image and the metadata release line, so one search
    // covers both calls.
    EXPECT_TRUE(host::LogsContaining("release frame").empty());
    EXPECT_TRUE(HeldFrames().empty());
}

// Covers two ways to get no handle: a fetch that times out for one id, and a camera that has no
// metadata TBM at all.
TEST_F(SelectTest, FailedHoldsLeaveNullEntriesThatReleaseQuietly)
{
    CameraOptions options;
    options.withMetadata = false;
    MakeCamera(options);
    std::vector<UINT32> frames = FillZslRingBuffer(2);
    m_pCamera->Image()->FailFetch(frames[0], CDKResultETimeout, true);
    m_pHolder->m_zslFinalList = frames;

    m_pHolder->HoldSelectedZslFrame(0);
    m_pHolder->HoldSelectedZslFrameMetadata();

    // An ASSERT, because the next two lines index the list and would read past its end if it were
    // shorter.
    ASSERT_EQ(m_pHolder->m_zslFinaLlistBufferHandle.size(), 2u);
    // The failed id keeps its place as a null, so index 1 is still the handle of frames[1].
    EXPECT_EQ(m_pHolder->m_zslFinaLlistBufferHandle[0], nullptr);
    EXPECT_NE(m_pHolder->m_zslFinaLlistBufferHandle[1], nullptr);
    EXPECT_EQ(m_pHolder->m_zslFinalListMetaBufferHandle, (std::vector<CHITARGETBUFFERINFOHANDLE>{nullptr, nullptr}))
        << "no metadata TBM: one null entry per id";
    // Runs over one live image handle and three nulls, and has to give back the live one in spite
    // of the null in front of it.
    m_pHolder->ReleaseFrameAndMetadata();
    EXPECT_TRUE(HeldFrames().empty());
}

TEST_F(SelectTest, ExportedReleaseGivesBackTheImageHoldsAndRefusesANullHolder)
{
    MakeCamera();
    m_pHolder->m_zslFinalList = FillZslRingBuffer(2);
    m_pHolder->HoldSelectedZslFrame(0);
    m_pHolder->HoldSelectedZslFrameMetadata();

    EXPECT_EQ(TBMHolder_ReleaseSelectedZslFrame(nullptr), CDKResultEInvalidPointer);
    EXPECT_TRUE(LoggedBy("Invalid pointer", "chitbmholderintf"));
    // Two ids with an image and a metadata handle each make four.
    EXPECT_EQ(HeldFrames().size(), 4u) << "a null holder releases nothing";

    EXPECT_EQ(TBMHolder_ReleaseSelectedZslFrame(m_pHolder), CDKResultSuccess);
    EXPECT_EQ(HeldFrames(), FramesOf(m_pCamera->Metadata(), m_pHolder->m_zslFinalList));
    // The exported call gives back the image handles only, so the metadata handles are still to be
    // released here.
    m_pHolder->ReleaseSelectedZslFrameMetadata();
}

// ---- The one-shot fetch for post-processing ----

struct PostPPCase
{
    const char* name;
    UINT8       exposureType;
    bool        withSubTbm;
    bool        withMetadata;
};

void PrintTo(const PostPPCase& postCase, std::ostream* pStream)
{
    *pStream << postCase.name;
}

class PostPPFetchTest : public SelectTest, public ::testing::WithParamInterface<PostPPCase>
{
};

// Follows one frame through the fetch: the caller's vectors are replaced, each handle is traced to
// the TBM it came from, and ReleaseBuffer then gives everything back without the holder's lists.
TEST_P(PostPPFetchTest, HandsOutHeldBuffersWithTheirKeys)
{
    const PostPPCase& postCase = GetParam();
    CameraOptions     options;
    options.hdr          = postCase.withSubTbm;
    options.withMetadata = postCase.withMetadata;
    MakeCamera(options);
    // The middle one of three frames, so a fetch that took the oldest or the newest would show a
    // wrong sequence id.
    UINT32 frame = FillZslRingBuffer(3)[1];
    bool   hdr   = postCase.exposureType == 4;

    // Five stale entries in each vector show that the call replaces the caller's content and does
    // not append to it.
    std::vector<CHITARGETBUFFERINFOHANDLE> handles(5, reinterpret_cast<VOID*>(0x1));
    std::vector<UINT64>                    keys(5, 99);
    // A marker that is only compared, never followed. It tells a handle that was left alone from
    // one that was set to null.
    VOID*                                  kUntouched = reinterpret_cast<VOID*>(0xdead);
    CHITARGETBUFFERINFOHANDLE              metaHandle = kUntouched;
    UINT32                                 targetId   = 0;
    m_pHolder->GetSelectedZSLFramesForPostPP(postCase.exposureType, static_cast<INT32>(frame), handles, metaHandle,
                                             keys, targetId);

    ASSERT_EQ(handles.size(), hdr ? 2u : 1u);
    // A buffer's key is the address of its stream as a 64-bit number, and keys stand in the same
    // order as handles.
    std::vector<UINT64>         expectedKeys{reinterpret_cast<UINT64>(m_pHolder->m_pImageStream)};
    std::vector<host::HostTbm*> sources{m_pCamera->Image()};
    if (hdr)
    {
        expectedKeys.push_back(reinterpret_cast<UINT64>(m_pHolder->m_pSubImageStream));
        // The second key names the sub image stream even when there is no sub TBM and the second
        // handle comes from the main image TBM. Key and source must therefore be checked
        // separately.
        sources.push_back(postCase.withSubTbm ? m_pCamera->SubImage() : m_pCamera->Image());
    }
    EXPECT_EQ(keys, expectedKeys);
    for (size_t i = 0; i < handles.size(); i++)
    {
        EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(handles[i]), sources[i]) << "handle " << i;
        EXPECT_EQ(CHITargetBufferManager::GetSequenceId(handles[i]), frame);
    }
    EXPECT_EQ(targetId, postCase.withMetadata ? test::kMetadataTargetId : 0u) << "the holder's metadata target id";
    if (postCase.withMetadata)
    {
        EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(metaHandle), m_pCamera->Metadata());
    }
    else
    {
        EXPECT_EQ(metaHandle, kUntouched) << "without a metadata TBM the handle is not written";
        // The marker is not a real handle, so it must be gone before the release loop passes
        // metaHandle on.
        metaHandle = nullptr;
    }
    EXPECT_TRUE(Logged("metaHandles get HANDLE: ", "[ INFO]"));

    for (size_t i = 0; i < handles.size(); i++)
    {
        // All image handles share one metadata handle, so it goes back with the first of them
        // only. For HDR the calls are (image, metadata) and (second image, null); passing it twice
        // would release one hold two times.
        m_pHolder->ReleaseBuffer(handles[i], (i == 0) ? metaHandle : nullptr);
    }
    EXPECT_TRUE(HeldFrames().empty());
    EXPECT_EQ(host::LogsContaining("release frameimgdata HANDLE: ").size(), handles.size());
}

INSTANTIATE_TEST_SUITE_P(Captures, PostPPFetchTest,
                         ::testing::Values(PostPPCase{"plain capture", 0, false, true},
                                           PostPPCase{"HDR with a sub TBM", 4, true, true},
                                           PostPPCase{"HDR without a sub TBM", 4, false, true},
                                           PostPPCase{"without a metadata TBM", 0, false, false}),
                         [](const ::testing::TestParamInfo<PostPPCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

// ---- Accessors ----

TEST_F(SelectTest, AccessorsCopyTheResultAndKeepTheCallersValues)
{
    MakeCamera();
    // Deliberately out of order, so an accessor that sorted its copy would be noticed.
    m_pHolder->m_zslFinalList = {7, 9, 8};

    std::vector<UINT32> frames{1, 2};
    EXPECT_EQ(m_pHolder->GetSelectedZSLFrames(frames), 0);
    EXPECT_EQ(frames, (std::vector<UINT32>{7, 9, 8}));
    // Source and target are the same vector here. A copy that cleared the target first would lose
    // the selection.
    EXPECT_EQ(m_pHolder->GetSelectedZSLFrames(m_pHolder->m_zslFinalList), 0);
    EXPECT_EQ(m_pHolder->m_zslFinalList, (std::vector<UINT32>{7, 9, 8})) << "copying onto itself changes nothing";

    m_pHolder->SetLastZSLFrameinTBM(41);
    EXPECT_EQ(m_pHolder->m_lastZSLFrameNumber, 41u);

    // Negative offsets and the extreme values have to come back as they went in, without clamping
    // or a change of sign.
    m_pHolder->SetInfoForSecondSelectFrame(-3, -1, INT32_MIN, 0xFFFFFFFFu);
    InfoForSecondSelectFrame info = {};
    m_pHolder->GetInfoForSecondSelectFrame(info);
    EXPECT_EQ(info.startOffset, -3);
    EXPECT_EQ(info.endOffset, -1);
    EXPECT_EQ(info.anchorOffset, INT32_MIN);
    EXPECT_EQ(info.frameNumber, 0xFFFFFFFFu);
}

} // namespace
