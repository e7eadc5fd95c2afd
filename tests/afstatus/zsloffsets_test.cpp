// The fixed-rule selection list: the oldest consumer frames first, continued into the producer list, nothing
// held, and the request's missing capture info refused.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/logcapture.h"
#include "support/accessfixture.h"
#include "support/casename.h"
#include "tbmholder/zslselectrequest.h"

namespace
{
/// What m_zslFinalList holds before the call, so that a call that must not touch it shows it did not.
const std::vector<UINT32> kEarlierList = {99};

// Counts lines containing the text at any level and from any file, so the texts passed in have to
// be specific enough by themselves.
size_t LinesContaining(const std::string& text)
{
    return host::LogsContaining(text).size();
}

class ZslOffsetsTest : public test::AccessTest
{
protected:
    /// A registered camera with `consumers` complete frames followed by `producers` frames still being
    /// produced, from `firstId` on.
    ChiTBMHolder* MakeCamera(UINT32 firstId, UINT32 consumers, UINT32 producers)
    {
        test::CameraOptions options;
        options.firstSequenceId = firstId;
        options.capacity        = 32;
        m_pCamera               = &AnnounceCamera(0, options);
        // Completed frames go in first, so the pending ones carry the ids after them: with firstId
        // 20, 3 and 2 give consumers 20 to 22 and producers 23 and 24.
        AddFrames(*m_pCamera, consumers);
        AddFrames(*m_pCamera, producers, false);
        ChiTBMHolder* pHolder   = RegisterHolder(*m_pCamera);
        // Seeded after registration, so a test can tell a list that was cleared from one that was
        // never touched.
        pHolder->m_zslFinalList = kEarlierList;
        return pHolder;
    }

    /// A request whose capture asks for `frames` frames; its outputs preset to values the call must keep.
    ZSLSelectRequest& Request(UINT32 frames)
    {
        // Both structs are reset on each call, so nothing carries over from an earlier request in
        // the same test.
        m_captureInfo                     = ChiVEVCaptureDataInfo{};
        m_captureInfo.dependencyCount     = frames;
        m_captureInfo.captureInfoValid    = 1;
        m_request                         = ZSLSelectRequest{};
        // The request only points at the fixture's capture info. Both are members, so the pointer
        // stays valid for the whole test, but a second call to Request changes what the first one
        // returned.
        m_request.vevCaptureInfo          = &m_captureInfo;
        m_request.selectedFrameNumber     = 1234;
        m_request.selectedSensorTimestamp = 5678;
        return m_request;
    }

    test::TestCamera*     m_pCamera = nullptr;
    ChiVEVCaptureDataInfo m_captureInfo{};
    ZSLSelectRequest      m_request{};
};

struct OffsetsCase
{
    const char*         what;
    UINT32              dependencyCount;
    UINT32              firstId;
    UINT32              consumers;
    UINT32              producers;
    std::vector<UINT32> expected;
    // Follows the number of frames asked for after limiting, not the number found, so it can be
    // larger than the size of `expected`.
    size_t              rounds; ///< "offset ..." lines
};

void PrintTo(const OffsetsCase& offsetsCase, std::ostream* pStream)
{
    *pStream << offsetsCase.what;
}

class ZslOffsetsCaseTest : public ZslOffsetsTest, public ::testing::WithParamInterface<OffsetsCase>
{
};

TEST_P(ZslOffsetsCaseTest, TakesTheOldestFramesFirst)
{
    const OffsetsCase& param   = GetParam();
    ChiTBMHolder*      pHolder = MakeCamera(param.firstId, param.consumers, param.producers);
    // Frames at or below the last ZSL frame are still taken: the rule does not look at it.
    pHolder->m_lastZSLFrameNumber = param.firstId + param.consumers + param.producers;

    // The answer is 0 even when fewer frames than asked for, or none, were selected; the list has
    // to be looked at for that.
    EXPECT_EQ(pHolder->CalcZSLOffSets(&Request(param.dependencyCount)), 0);

    EXPECT_EQ(pHolder->m_zslFinalList, param.expected);
    EXPECT_EQ(LinesContaining("Pushing element to ZSL Queue"), param.expected.size());
    // One such line is written per round, also for rounds that find no frame left: four asked with
    // two present gives four lines but two pushes.
    EXPECT_EQ(LinesContaining(", producer "), param.rounds);
    // The lists are logged one line per frame, so the line count equals the number of frames in
    // each list.
    EXPECT_EQ(LinesContaining("Current Consumer list"), param.consumers);
    EXPECT_EQ(LinesContaining("Current Producer list"), param.producers);
    // With nothing selected there is no push line whose source file could be checked, hence the
    // second half of the condition.
    EXPECT_TRUE(LoggedBy("Pushing element to ZSL Queue", "chitbmholder") || param.expected.empty());
    EXPECT_EQ(m_request.selectedFrameNumber, 1234) << "the request's outputs are not written";
    EXPECT_EQ(m_request.selectedSensorTimestamp, 5678u);
    EXPECT_EQ(m_pCamera->Image()->TotalFetchCount(), 0u) << "no buffer is fetched or held";
    EXPECT_EQ(m_pCamera->Metadata()->TotalFetchCount(), 0u);
    EXPECT_TRUE(pHolder->m_zslFinaLlistBufferHandle.empty());
}

// Consecutive ids, for lists too long to write out: Ids(80, 20) is 80 to 99.
std::vector<UINT32> Ids(UINT32 first, UINT32 count)
{
    std::vector<UINT32> ids;
    for (UINT32 i = 0; i < count; i++)
    {
        ids.push_back(first + i);
    }
    return ids;
}

// In the first case the three consumers 20, 21 and 22 are used up and producer 23 fills the fourth
// place. 0xFFFFFFFF is -1 as a signed number and runs no round, whereas 1000000 is cut to 20 and
// takes 80 to 99 of the 24 frames. The cases that expect an empty list also show that the earlier
// entry 99 is removed by a valid call.
INSTANTIATE_TEST_SUITE_P(
    Lists, ZslOffsetsCaseTest,
    ::testing::Values(OffsetsCase{"four from three consumer and two producer frames", 4, 20, 3, 2, {20, 21, 22, 23}, 4},
                      OffsetsCase{"three oldest of eight consumer frames", 3, 30, 8, 0, {30, 31, 32}, 3},
                      OffsetsCase{"four asked with two frames there", 4, 40, 2, 0, {40, 41}, 4},
                      OffsetsCase{"only producer frames", 2, 50, 0, 3, {50, 51}, 2},
                      OffsetsCase{"no frame asked", 0, 60, 3, 1, {}, 0},
                      OffsetsCase{"negative count selects nothing", 0xFFFFFFFF, 70, 3, 1, {}, 0},
                      OffsetsCase{"count above twenty is read as twenty", 1000000, 80, 24, 0, Ids(80, 20), 20}),
    [](const ::testing::TestParamInfo<OffsetsCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(ZslOffsetsTest, CountAboveTwentyIsLoggedAsAnError)
{
    ChiTBMHolder* pHolder = MakeCamera(0, 2, 0);

    // 21 is the smallest count over the limit, so this also pins down that the limit is 20 itself.
    // With only two frames present, the list still ends at two.
    EXPECT_EQ(pHolder->CalcZSLOffSets(&Request(21)), 0);

    EXPECT_TRUE(LoggedExactly("dependencyCount 21 above 20, 20 used", "[ERROR]"));
    EXPECT_EQ(pHolder->m_zslFinalList, (std::vector<UINT32>{0, 1}));
}

TEST_F(ZslOffsetsTest, RequestWithoutCaptureInfoChangesNothing)
{
    ChiTBMHolder*     pHolder = MakeCamera(0, 3, 0);
    ZSLSelectRequest& request = Request(2);
    // Cleared after Request has set it, so the missing capture info is the only thing wrong with
    // the request.
    request.vevCaptureInfo    = nullptr;

    EXPECT_EQ(pHolder->CalcZSLOffSets(&request), -1);

    // A refused call keeps the old list, unlike a request for zero frames, which empties it.
    EXPECT_EQ(pHolder->m_zslFinalList, kEarlierList);
    EXPECT_TRUE(LoggedExactly("input params error, vevCaptureInfo (nil)", "[ERROR]"));
    // The argument check comes before the frame lists are read, so not even their log lines
    // appear.
    EXPECT_EQ(LinesContaining("Current Consumer list"), 0u);
}

TEST_F(ZslOffsetsTest, MissingRequestChangesNothing)
{
    ChiTBMHolder* pHolder = MakeCamera(0, 3, 0);

    EXPECT_EQ(pHolder->CalcZSLOffSets(nullptr), -1);

    EXPECT_EQ(pHolder->m_zslFinalList, kEarlierList);
    // The message names the request, not its capture info: the outer pointer has to be tested
    // before the inner one is read.
    EXPECT_TRUE(LoggedExactly("input params error, request (nil)", "[ERROR]"));
}

} // namespace
