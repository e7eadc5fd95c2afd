// Frames rated for shake: the range walk, the order by score, the library's failures, a holder without its
// buffers, and every looked-at frame and sample block given back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hosttbm.h"
#include "support/casename.h"
#include "support/jitterfixture.h"

// The build tells where the scripted libraries are; without them these tests compile to a notice.
#if defined(TBM_SCRIPTED_FRAMESEL_LIBRARY) && defined(TBM_SCRIPTED_FRAMESEL_NOSECOND_LIBRARY) &&                       \
    defined(TBM_SCRIPTED_FRAMESEL_NODEINIT_LIBRARY)
namespace
{
using test::JitterTest;
using test::RatedOrder;

// Adds the holder call under test and its result map to the scripted-library fixture.
class JitterDataTest : public JitterTest
{
protected:
    /// Frame 0 (unrated: a frame number of 0 means "take it from the handle"), then `count` rated frames.
    std::vector<UINT32> AddRatedFrames(UINT32 count)
    {
        // Frame 0 is added only while the image TBM is absent or empty, so a second call in the
        // same test adds rated frames alone. The null check comes first because the TBM need not
        // exist before the first frame.
        if (ImageTbm() == nullptr || ImageTbm()->GetAllSequenceId(SearchOptionAll, 1).empty())
        {
            AddFrame();
        }
        std::vector<UINT32> ids;
        for (UINT32 i = 0; i < count; i++)
        {
            ids.push_back(AddRatedFrame());
        }
        return ids;
    }

    // Each call gets the same map, so a test can see what a rating does with entries left by an
    // earlier one.
    INT Rate(INT first, INT last) { return Holder()->GetFrameJitterData(first, last, kApkCaptime, m_result); }

    static constexpr UINT64 kApkCaptime = 987654321ull;

    // The key is the score, so walking the map gives the order of rating. A multimap keeps frames
    // with equal scores, where a map would drop all but one.
    std::multimap<FLOAT, FrameJitterData> m_result;
};

TEST_F(JitterDataTest, FirstAboveLastGivesAnEmptyResult)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<UINT32> ids = AddRatedFrames(2);
    // A stale record, so that the empty map below shows that it was cleared and not merely left
    // alone.
    m_result.insert(std::make_pair(1.0f, FrameJitterData{99, {}}));

    // The ids are swapped on purpose. An empty range is a success with answer 0, and no frame is
    // fetched and the library is not asked.
    EXPECT_EQ(Rate(static_cast<INT>(ids[1]), static_cast<INT>(ids[0])), 0);

    EXPECT_TRUE(m_result.empty());
    EXPECT_EQ(m_pLibrary->JitterCalls(), 0);
    EXPECT_EQ(ImageTbm()->TotalFetchCount(), 0u);
    EXPECT_EQ(MetadataTbm()->TotalFetchCount(), 0u);
}

TEST_F(JitterDataTest, RatesEveryFrameOfTheRangeOrderedByItsScore)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<UINT32>          ids     = AddRatedFrames(3);
    // Scores 3, 1, 2 in range order, so sorting must give the frames at index 1, 2, 0. The second
    // argument differs per frame, which lets the byte comparison tell the blocks apart.
    std::vector<ZSLJitterResult> answers = {ResultWithScore(3.0f, 10), ResultWithScore(1.0f, 20),
                                            ResultWithScore(2.0f, 30)};
    m_pLibrary->SetJitterAnswers(answers);

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[2])), 0);

    RatedOrder order = OrderOf(m_result);
    EXPECT_EQ(order.frameNos,
              (std::vector<INT32>{static_cast<INT32>(ids[1]), static_cast<INT32>(ids[2]), static_cast<INT32>(ids[0])}));
    EXPECT_EQ(order.scores, (std::vector<FLOAT>{1.0f, 2.0f, 3.0f}));
    for (const auto& entry : m_result)
    {
        // The rated frames have consecutive ids, so the distance from the first one is the index
        // of the answer the library gave for it.
        size_t index = static_cast<size_t>(entry.second.frameNo - static_cast<INT32>(ids[0]));
        EXPECT_EQ(std::memcmp(&entry.second.result, &answers[index], sizeof(ZSLJitterResult)), 0)
            << "frame " << entry.second.frameNo << " must carry the 32 bytes the library wrote";
    }
    // The library sees the frames in range order; sorting by score affects only the result.
    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < calls.size(); i++)
    {
        EXPECT_EQ(calls[i]->entry, ScriptedFrameselJitter);
        EXPECT_STREQ(calls[i]->xmlPath, ZSLFrameSelectXmlPath);
        EXPECT_NE(calls[i]->handle, nullptr);
        EXPECT_EQ(calls[i]->workZeroed, 1) << "the result block is zero-filled before every call";
        EXPECT_EQ(calls[i]->image.frameNo, static_cast<int32_t>(ids[i]));
    }
    for (UINT32 seqId : ids)
    {
        // One fetch per frame from each TBM: the walk neither looks twice nor skips one.
        EXPECT_EQ(ImageTbm()->FetchCount(seqId), 1u);
        EXPECT_EQ(MetadataTbm()->FetchCount(seqId), 1u);
    }
}

TEST_F(JitterDataTest, EqualScoresKeepTheRangeOrder)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<UINT32> ids = AddRatedFrames(5);
    // Scores 2, 1, 2, 1, 2. The two frames with score 1 come first as index 1, 3, then those with
    // score 2 as index 0, 2, 4. std::multimap inserts an equal key behind its equals, so this
    // holds as long as the range is walked upwards.
    m_pLibrary->SetJitterAnswers({ResultWithScore(2.0f, 1), ResultWithScore(1.0f, 2), ResultWithScore(2.0f, 3),
                                  ResultWithScore(1.0f, 4), ResultWithScore(2.0f, 5)});

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[4])), 0);

    std::vector<INT32> expected;
    for (size_t index : {1, 3, 0, 2, 4})
    {
        expected.push_back(static_cast<INT32>(ids[index]));
    }
    EXPECT_EQ(OrderOf(m_result).frameNos, expected);
}

TEST_F(JitterDataTest, ScoreThatIsNotANumberIsOrderedLast)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<UINT32> ids = AddRatedFrames(3);
    // NaN is neither less nor greater than another number, so as a key it would break the ordering
    // the map relies on.
    m_pLibrary->SetJitterAnswers({ResultWithScore(std::numeric_limits<FLOAT>::quiet_NaN(), 1), ResultWithScore(5.0f, 2),
                                  ResultWithScore(1.0f, 3)});

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[2])), 0);

    RatedOrder order = OrderOf(m_result);
    ASSERT_EQ(order.frameNos.size(), 3u);
    EXPECT_EQ(order.frameNos,
              (std::vector<INT32>{static_cast<INT32>(ids[2]), static_cast<INT32>(ids[1]), static_cast<INT32>(ids[0])}));
    // The frame is filed under infinity, which puts it behind 1.0 and 5.0. Key and record differ
    // here: the stored result still holds the NaN.
    EXPECT_TRUE(std::isinf(order.scores[2]));
    EXPECT_TRUE(std::isnan(m_result.rbegin()->second.result.jitterScore)) << "the record keeps the library's bytes";
    EXPECT_TRUE(
        LoggedExactly("jitter score of frame " + std::to_string(ids[0]) + " is not a number, ordered last", "[ERROR]"));
}

TEST_F(JitterDataTest, FailedInstanceIsTriedAgainOnTheNextRating)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<UINT32> ids = AddRatedFrames(1);
    // Only the next attempt to make an instance fails; the one after it works.
    m_pLibrary->FailInits(1);

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[0])), 1);
    // A failed attempt leaves no trace in the holder: neither the flag nor the handle is set, and
    // that is what lets the next rating try again.
    EXPECT_EQ(Holder()->m_algoInited, 0);
    EXPECT_EQ(Holder()->m_algoHandle, 0u);

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[0])), 0);
    EXPECT_EQ(Holder()->m_algoInited, 1);
    EXPECT_NE(Holder()->m_algoHandle, 0u);
    EXPECT_EQ(m_result.size(), 1u);
    // Exactly one: the failed attempt counts for none and the second one is kept for later
    // ratings.
    EXPECT_EQ(m_pLibrary->LiveInstances(), 1);
}

TEST_F(JitterDataTest, LibraryWithoutItsEndEntryRatesEveryFrame)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_NODEINIT_LIBRARY);
    // Makes sure the fixture knows this library variant, since its checks at the end depend on it.
    ASSERT_TRUE(m_withoutEndEntry);
    std::vector<UINT32>          ids     = AddRatedFrames(3);
    std::vector<ZSLJitterResult> answers = {ResultWithScore(2.0f, 10), ResultWithScore(3.0f, 20),
                                            ResultWithScore(1.0f, 30)};
    m_pLibrary->SetJitterAnswers(answers);

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[2])), 0);

    // The missing end entry must not be taken for a failed start, so this message must not appear.
    EXPECT_FALSE(LoggedExactly("CalcJitterData : FindsharpframeInit Failed", "[ERROR]"));
    RatedOrder order = OrderOf(m_result);
    EXPECT_EQ(order.frameNos,
              (std::vector<INT32>{static_cast<INT32>(ids[2]), static_cast<INT32>(ids[0]), static_cast<INT32>(ids[1])}));
    EXPECT_EQ(order.scores, (std::vector<FLOAT>{1.0f, 2.0f, 3.0f}));
    for (const auto& entry : m_result)
    {
        size_t index = static_cast<size_t>(entry.second.frameNo - static_cast<INT32>(ids[0]));
        // Guards the index. A frame number below ids[0] would wrap around to a huge size_t and is
        // caught here too.
        ASSERT_LT(index, answers.size());
        EXPECT_EQ(std::memcmp(&entry.second.result, &answers[index], sizeof(ZSLJitterResult)), 0)
            << "frame " << entry.second.frameNo << " must carry the 32 bytes the library wrote";
    }
    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < calls.size(); i++)
    {
        EXPECT_EQ(calls[i]->entry, ScriptedFrameselJitter);
        EXPECT_EQ(calls[i]->image.frameNo, static_cast<int32_t>(ids[i]));
        EXPECT_NE(calls[i]->handle, nullptr);
        // Three frames, one init call: the instance is made for the first frame and reused for the
        // others.
        EXPECT_EQ(calls[i]->handle, calls[0]->handle) << "one instance rates every frame";
    }
    EXPECT_EQ(Holder()->m_algoInited, 1);
    EXPECT_EQ(m_pLibrary->InitCalls(), 1);
    EXPECT_EQ(m_pLibrary->LiveInstances(), 1);
    // TearDown destroys the holder: no end call, the instance stays the library's, the wrapper is deleted
    // (the library is closed once the test lets go of it), and the ledgers are clean.
}

TEST_F(JitterDataTest, RangeEndingAtTheLargestIdEnds)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    ChiTBMHolder* pHolder = Holder();
    // A local copy, so the extra image TBM has a stream key of its own at a different address.
    ChiStream     stream  = ImageStream();

    host::TbmOptions image;
    image.name            = "jitter-top-image";
    image.pStream         = &stream;
    // With this first id the two frames get INT_MAX - 1 and INT_MAX. A walk that steps past the
    // last id in a signed int would overflow after INT_MAX, or never see its end condition fail.
    image.firstSequenceId = INT_MAX - 1;
    host::TbmOptions metadata;
    metadata.name             = "jitter-top-meta";
    metadata.metadataTargetId = test::kMetadataTargetId;
    metadata.firstSequenceId  = INT_MAX - 1;
    host::HostTbm* pImage     = host::HostTbm::Create(image);
    host::HostTbm* pMetadata  = host::HostTbm::Create(metadata);
    for (int i = 0; i < 2; i++)
    {
        // Both TBMs get a frame in each round, so an id names an image and its metadata alike.
        pImage->AddCompletedFrame();
        pMetadata->AddCompletedFrame();
    }
    // The holder works on the extra TBMs for one call. These are bare pointers, so whatever is put
    // in here has to be taken out again below.
    pHolder->m_pImageTargetBufferManager    = pImage;
    pHolder->m_pImageStream                 = &stream;
    pHolder->m_pMetadataTargetBufferManager = pMetadata;

    EXPECT_EQ(pHolder->GetFrameJitterData(INT_MAX - 1, INT_MAX, kApkCaptime, m_result), 0);

    EXPECT_EQ(OrderOf(m_result).frameNos, (std::vector<INT32>{INT_MAX - 1, INT_MAX}));
    EXPECT_EQ(m_pLibrary->JitterCalls(), 2);
    // Put back before the Destroy calls: afterwards the holder would point to destroyed TBMs, and
    // to a stream that ends with this test.
    pHolder->m_pImageTargetBufferManager    = ImageTbm();
    pHolder->m_pImageStream                 = &ImageStream();
    pHolder->m_pMetadataTargetBufferManager = MetadataTbm();
    pImage->Destroy();
    pMetadata->Destroy();
}

TEST_F(JitterDataTest, FrameNumberZeroIsTakenFromTheImageHandle)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<UINT32>       ids       = AddRatedFrames(1);
    CHITARGETBUFFERINFOHANDLE hImage    = nullptr;
    CHITARGETBUFFERINFOHANDLE hMetadata = nullptr;
    // Fetched by the test itself, because CalcJitterData is called directly here and takes
    // finished handles. The test must release both.
    ASSERT_EQ(ImageTbm()->GetTargetBuffers(ids[0], 1, &hImage, 1, nullptr, 0, TargetBufferPeek, 3000), 0);
    ASSERT_EQ(MetadataTbm()->GetTargetBuffers(ids[0], 1, &hMetadata, 1, nullptr, 0, TargetBufferPeek, 3000), 0);
    INT32 firstWord = 0;
    // The expected number is the first four bytes of what the handle points to. memcpy reads them
    // without assuming a type or an alignment.
    std::memcpy(&firstWord, hImage, sizeof(firstWord));

    FrameJitterData fromHandle = {};
    FrameJitterData given      = {};
    // The fifth argument is the frame number. With 0 the library gets the number from the handle,
    // with 5 in the next call it gets 5.
    EXPECT_EQ(Holder()->CalcJitterData(kApkCaptime, fromHandle, hMetadata, hImage, 0, 0), 0);
    EXPECT_EQ(Holder()->CalcJitterData(kApkCaptime, given, hMetadata, hImage, 5, 0), 0);

    auto calls = m_pLibrary->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->image.frameNo, firstWord);
    EXPECT_EQ(fromHandle.frameNo, 0) << "the record keeps the number it was asked for";
    EXPECT_EQ(calls[1]->image.frameNo, 5);
    EXPECT_EQ(given.frameNo, 5);
    // The release still succeeds after two ratings, so CalcJitterData leaves the handles to its
    // caller.
    EXPECT_EQ(ImageTbm()->ReleaseTargetBuffer(hImage), CDKResultSuccess);
    EXPECT_EQ(MetadataTbm()->ReleaseTargetBuffer(hMetadata), CDKResultSuccess);
}

// ---- The library fails ----

struct LibraryFailureCase
{
    const char*      what;
    const char*      pLibrary; ///< null: nothing installed
    // How many attempts to make an instance fail, counted from the first rating.
    int              failedInits;
    std::vector<int> returns; ///< what the jitter entry answers per call
    INT              expected;
    size_t           rated; ///< entries left in the result
    // The error that names the cause. The general "CalcJitterData fail" is expected in addition to
    // it.
    const char*      message;
};

void PrintTo(const LibraryFailureCase& failureCase, std::ostream* pStream)
{
    *pStream << failureCase.what;
}

class JitterLibraryFailureTest : public JitterDataTest, public ::testing::WithParamInterface<LibraryFailureCase>
{
};

TEST_P(JitterLibraryFailureTest, EndsTheRangeAtTheFailingFrame)
{
    const LibraryFailureCase& param = GetParam();
    if (param.pLibrary != nullptr)
    {
        InstallScripted(param.pLibrary);
        m_pLibrary->FailInits(param.failedInits);
        // With no answers in the row the scripted library keeps its own default.
        if (!param.returns.empty())
        {
            m_pLibrary->SetJitterAnswers({}, param.returns);
        }
    }
    std::vector<UINT32> ids = AddRatedFrames(3);

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[2])), param.expected);

    // Frames rated before the failure stay in the result; a failing range is not emptied.
    EXPECT_EQ(m_result.size(), param.rated);
    EXPECT_TRUE(LoggedExactly(param.message, "[ERROR]")) << param.message;
    EXPECT_TRUE(LoggedExactly("CalcJitterData fail", "[ERROR]"));
    for (size_t i = 0; i < ids.size(); i++)
    {
        // The number of rated frames is also the index of the failing one. With rated = 1, frames
        // 0 and 1 were fetched and frame 2 was not; with rated = 0, only frame 0 was. The failing
        // frame itself counts as fetched.
        UINT32 fetches = (i <= param.rated) ? 1u : 0u;
        EXPECT_EQ(ImageTbm()->FetchCount(ids[i]), fetches) << "frame " << ids[i];
        EXPECT_EQ(MetadataTbm()->FetchCount(ids[i]), fetches) << "frame " << ids[i];
    }
}

// The library's own code, 7, reaches the caller unchanged, and the 0 after it is never asked for.
// The other three rows fail before a frame is rated and give 1. "(nil)" is how glibc prints a null
// pointer with %p.
INSTANTIATE_TEST_SUITE_P(
    LibraryFailures, JitterLibraryFailureTest,
    ::testing::Values(
        LibraryFailureCase{
            "library answers 7 on the second frame", TBM_SCRIPTED_FRAMESEL_LIBRARY, 0, {0, 7, 0}, 7, 1, "process fail"},
        LibraryFailureCase{"library without the second entry point",
                           TBM_SCRIPTED_FRAMESEL_NOSECOND_LIBRARY,
                           0,
                           {},
                           1,
                           0,
                           "CalcJitterData : Findsharpframe fetch api failed, func addr:[FindsharpframeProcess:(nil)]"},
        LibraryFailureCase{"instance cannot be made",
                           TBM_SCRIPTED_FRAMESEL_LIBRARY,
                           1,
                           {},
                           1,
                           0,
                           "CalcJitterData : FindsharpframeInit Failed"},
        LibraryFailureCase{"library file missing", nullptr, 0, {}, 1, 0, "CalcJitterData : FindsharpframeInit Failed"}),
    [](const ::testing::TestParamInfo<LibraryFailureCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// ---- A holder without its buffers ----

enum class Missing
{
    BothTbms,
    MetadataTbm,
    ImageTbm,
    // Both TBMs are present here, but the holder has no stream to ask the image TBM with.
    ImageStreamKey,
};

struct MissingBufferCase
{
    const char* what;
    Missing     missing;
};

void PrintTo(const MissingBufferCase& missingCase, std::ostream* pStream)
{
    *pStream << missingCase.what;
}

class JitterMissingBufferTest : public JitterDataTest, public ::testing::WithParamInterface<MissingBufferCase>
{
};

TEST_P(JitterMissingBufferTest, IsRefusedWithoutFetchingFromAMissingTbm)
{
    InstallScripted(TBM_SCRIPTED_FRAMESEL_LIBRARY);
    std::vector<UINT32> ids             = AddRatedFrames(2);
    ChiTBMHolder*       pHolder         = Holder();
    Missing             missing         = GetParam().missing;
    // BothTbms counts for both flags, so the expectations below need no case of their own for it.
    bool                imageMissing    = missing == Missing::BothTbms || missing == Missing::ImageTbm;
    bool                metadataMissing = missing == Missing::BothTbms || missing == Missing::MetadataTbm;
    if (imageMissing)
    {
        // Only the holder's pointer is cleared. The fixture still reaches the TBM through
        // ImageTbm(), so its fetch count can be read afterwards.
        pHolder->m_pImageTargetBufferManager = nullptr;
    }
    if (metadataMissing)
    {
        pHolder->m_pMetadataTargetBufferManager = nullptr;
    }
    if (missing == Missing::ImageStreamKey)
    {
        pHolder->m_pImageStream = nullptr;
    }

    EXPECT_EQ(Rate(static_cast<INT>(ids[0]), static_cast<INT>(ids[1])), 1);

    EXPECT_TRUE(m_result.empty());
    EXPECT_TRUE(LoggedExactly("BufferTbm is NULL", "[ERROR]"));
    EXPECT_TRUE(LoggedExactly("CalcJitterData fail", "[ERROR]"));
    // A TBM that is present is asked once, not twice: the first frame is fetched where possible,
    // then the gap ends the range before the second. Without the stream key both TBMs are
    // therefore asked once.
    EXPECT_EQ(ImageTbm()->TotalFetchCount(), imageMissing ? 0u : 1u);
    EXPECT_EQ(MetadataTbm()->TotalFetchCount(), metadataMissing ? 0u : 1u);
    // The library is opened on demand, after the buffers were checked, so the pointer has to be
    // null still.
    EXPECT_EQ(pHolder->m_pAlgoLib, nullptr) << "the library is not opened for a holder that cannot rate";
    EXPECT_EQ(m_pLibrary->JitterCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(MissingBuffers, JitterMissingBufferTest,
                         ::testing::Values(MissingBufferCase{"holder without TBMs", Missing::BothTbms},
                                           MissingBufferCase{"holder without metadata TBM", Missing::MetadataTbm},
                                           MissingBufferCase{"holder without image TBM", Missing::ImageTbm},
                                           MissingBufferCase{"holder without image stream key",
                                                             Missing::ImageStreamKey}),
                         [](const ::testing::TestParamInfo<MissingBufferCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.what); });

} // namespace
#else
// Takes the place of all the tests above when a library path is undefined. It shows up as skipped,
// so the gap is visible in the results.
TEST(JitterData, NeedsTheFrameSelectionLibraries)
{
    GTEST_SKIP() << "the build did not say where the frame-selection libraries are";
}
#endif
