// AF status: three focused frames since the last ZSL frame answer yes, unreadable frames are not counted,
// every looked-at metadata frame is given back, and the export passes the answer through.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostmetadata.h"
#include "support/accessfixture.h"
#include "support/casename.h"
#include "tbmholder/afstatusintf.h"

namespace
{
/// AF state that a frame does not carry at all.
const INT32 kNoAfState = -1;

/// Sequence id of the first frame of the test camera.
const UINT32 kFirstId = 10;

// Builds the frames that the AF walk reads, with AF states set directly in their metadata, and
// reports afterwards which of them were fetched.
class AfStatusTest : public test::AccessTest
{
protected:
    /// A registered camera whose consumer list holds one frame per entry of `states`, from kFirstId on, each
    /// carrying that AF state (none for kNoAfState).
    ChiTBMHolder* MakeCamera(const std::vector<INT32>& states)
    {
        test::CameraOptions options;
        options.firstSequenceId = kFirstId;
        // Sixteen slots leave room for the longest state list used below, which has six entries.
        options.capacity        = 16;
        m_pCamera               = &AnnounceCamera(0, options);
        for (UINT32 seqId : AddFrames(*m_pCamera, static_cast<UINT32>(states.size())))
        {
            // Ids run without gaps from kFirstId, so the offset is the index: frame 12 takes
            // states[2].
            INT32 state = states[seqId - kFirstId];
            if (state != kNoAfState)
            {
                // The tag holds one byte, while the table uses INT32 so that -1 can stand for a
                // frame without the tag. The check above keeps -1 from being stored as 255.
                UINT8 value = static_cast<UINT8>(state);
                EXPECT_EQ(host::SetTagValue(*m_pCamera->Metadata()->MetadataOf(seqId), ChiTagControlAfState, value),
                          CDKResultSuccess);
            }
        }
        return RegisterHolder(*m_pCamera);
    }

    /// Ids of the frames looked up in the metadata TBM, ascending.
    std::vector<UINT32> LookedAt(size_t frames) const
    {
        std::vector<UINT32> ids;
        for (UINT32 seqId = kFirstId; seqId < kFirstId + frames; seqId++)
        {
            // Every metadata lookup starts with a fetch, so a non-zero fetch count marks a frame
            // as visited. How often it was fetched does not matter here.
            if (m_pCamera->Metadata()->FetchCount(seqId) != 0)
            {
                ids.push_back(seqId);
            }
        }
        return ids;
    }

    test::TestCamera* m_pCamera = nullptr;
};

struct AfCase
{
    const char*         what;
    // Only frames with a higher id are candidates; 9 therefore admits all frames from id 10 on.
    UINT32              lastZslFrame;
    std::vector<INT32>  states; ///< of ids kFirstId, kFirstId + 1, ...
    INT                 expected;
    // Shows where the walk stopped, which the answer alone would not: a walk that went on after
    // the third focused frame would still answer 1.
    std::vector<UINT32> lookedAt;
};

void PrintTo(const AfCase& afCase, std::ostream* pStream)
{
    *pStream << afCase.what;
}

class AfStatusCaseTest : public AfStatusTest, public ::testing::WithParamInterface<AfCase>
{
};

TEST_P(AfStatusCaseTest, AnswersWhetherThreeNewerFramesAreFocused)
{
    const AfCase& param           = GetParam();
    ChiTBMHolder* pHolder         = MakeCamera(param.states);
    pHolder->m_lastZSLFrameNumber = param.lastZslFrame;

    EXPECT_EQ(pHolder->GetAFStatus(), param.expected);

    // Checked before the export is called, because that call walks the frames again and would add
    // its own fetches to the counts.
    EXPECT_EQ(LookedAt(param.states.size()), param.lookedAt);
    EXPECT_EQ(TBMHolder_GetAFStatus(pHolder), param.expected) << "the export answers what the holder answers";
    // Covers both walks: each fetched metadata frame must have been released, also when the walk
    // ended early or the state could not be read.
    EXPECT_TRUE(OutstandingHandles().empty());
}

// States 2 and 4 count as focused. In the first case frames 12 to 15 carry 2, 1, 4, 2, so the
// count goes 1, 1, 2, 3 and the walk answers 1 at frame 15. In the second, frame 15 carries 3 and
// the count ends at 2. The unsigned case uses 0xFFFFFFFF, which read as signed would be -1 and
// make every frame newer.
INSTANTIATE_TEST_SUITE_P(
    AfCases, AfStatusCaseTest,
    ::testing::Values(
        AfCase{"states 2 1 4 2 after 11 reach three at 15", 11, {4, 4, 2, 1, 4, 2}, 1, {12, 13, 14, 15}},
        AfCase{"states 2 1 4 3 after 11 stay below three", 11, {4, 4, 2, 1, 4, 3}, 0, {12, 13, 14, 15}},
        AfCase{
            "focused frames at or below the last ZSL frame are not looked at", 12, {4, 4, 4, 1, 0, 3}, 0, {13, 14, 15}},
        AfCase{"the third focused frame ends the walk", 9, {2, 4, 2, 4, 4, 4}, 1, {10, 11, 12}},
        AfCase{"unreadable states are not counted", 9, {2, kNoAfState, 4, kNoAfState, 2, 1}, 1, {10, 11, 12, 13, 14}},
        AfCase{"focused frames need not follow each other", 9, {4, 0, 1, 2, 3, 4}, 1, {10, 11, 12, 13, 14, 15}},
        AfCase{"ids compare unsigned", 0xFFFFFFFF, {4, 4, 4}, 0, {}}, AfCase{"no frames", 0, {}, 0, {}}),
    [](const ::testing::TestParamInfo<AfCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// ---- One frame's AF state ----

enum class AfFault
{
    None,
    FetchFails,
    NoMetadataTarget,
    NoAfStateTag,
    NoMetadataTbm,
};

// One call on a single frame, with at most one fault put in its way.
struct FrameCase
{
    const char* what;
    AfFault     fault;
    INT32       state;
    // Tells whether the state could be read, not whether it was focused: state 1 gives 1 with the
    // counter unchanged, and a missing tag gives 0.
    INT         expected;
    UINT8       counterAfter; ///< the counter starts at 1
    const char* error;        ///< null: no ERROR line
};

void PrintTo(const FrameCase& frameCase, std::ostream* pStream)
{
    *pStream << frameCase.what;
}

class AfFrameTest : public AfStatusTest, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(AfFrameTest, CountsAFocusedFrameAndGivesItBack)
{
    const FrameCase& param   = GetParam();
    // A missing tag has to be arranged while the frame is built, since MakeCamera writes the tag.
    // The other faults are applied to the finished camera below.
    ChiTBMHolder*    pHolder = MakeCamera({(param.fault == AfFault::NoAfStateTag) ? kNoAfState : param.state});
    host::HostTbm*   pMeta   = m_pCamera->Metadata();
    switch (param.fault)
    {
    case AfFault::FetchFails:
        pMeta->FailFetch(kFirstId, CDKResultETimeout, true);
        break;
    case AfFault::NoMetadataTarget:
        pMeta->RemoveTarget(kFirstId);
        break;
    case AfFault::NoMetadataTbm:
        // Only the holder loses its pointer; the TBM itself lives on and is still reached through
        // pMeta.
        pHolder->m_pMetadataTargetBufferManager = nullptr;
        break;
    default:
        break;
    }
    // Starting at 1 tells an increment, which gives 2, from a counter that was set to 1 or
    // cleared.
    UINT8 counter = 1;

    EXPECT_EQ(pHolder->CalAFStatusFrameNum(static_cast<INT32>(kFirstId), counter), param.expected);

    EXPECT_EQ(counter, param.counterAfter);
    if (param.error != nullptr)
    {
        EXPECT_TRUE(LoggedExactly(param.error, "[ERROR]")) << param.error;
    }
    else
    {
        // The three error texts in the table all begin with "Can not", so this one check excludes
        // each of them.
        EXPECT_FALSE(Logged("Can not", "[ERROR]"));
    }
    // Matters most when the fetch succeeded but the target or the tag is missing: the frame was
    // pinned by then and has to be given back on the error path too.
    EXPECT_EQ(pMeta->PinCount(kFirstId), 0u);
    // Puts back the pointer that the missing TBM case cleared, so the fixture takes down a holder
    // in its usual state.
    pHolder->m_pMetadataTargetBufferManager = pMeta;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AfFrameTest,
    ::testing::Values(FrameCase{"focused locked is counted", AfFault::None, 4, 1, 2, nullptr},
                      FrameCase{"passive focused is counted", AfFault::None, 2, 1, 2, nullptr},
                      FrameCase{"passive scan is read but not counted", AfFault::None, 1, 1, 1, nullptr},
                      FrameCase{"not focused locked is read but not counted", AfFault::None, 5, 1, 1, nullptr},
                      FrameCase{"fetch fails", AfFault::FetchFails, 4, 0, 1, "Can not GetTargetBuffers"},
                      FrameCase{"no metadata TBM", AfFault::NoMetadataTbm, 4, 0, 1, "Can not GetTargetBuffers"},
                      FrameCase{"frame without metadata", AfFault::NoMetadataTarget, 4, 0, 1, "Can not Get Metadata"},
                      FrameCase{"metadata without AF state", AfFault::NoAfStateTag, 4, 0, 1, "Can not Get Data"}),
    [](const ::testing::TestParamInfo<FrameCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(AfStatusTest, ExportRefusesANullHolderWithAValueOutsideTheAnswers)
{
    // The valid answers are 0 and 1, so a caller that only tests for non-zero would take this code
    // for a yes.
    EXPECT_EQ(TBMHolder_GetAFStatus(nullptr), CDKResultEInvalidPointer);
    EXPECT_TRUE(LoggedExactly("Invalid pointer (nil)", "[ERROR]"));
    // The line comes from the export's own file, which shows that null is caught there before a
    // holder method is called.
    EXPECT_TRUE(LoggedBy("Invalid pointer", "chitbmholderintf"));
}

} // namespace
