// The producer walk: when it may top a selection up, which of the first entries it takes, in which
// order, what it gathers, and the manual-exposure filter it shares with the other walks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using test::CameraOptions;
using test::Frames;
using test::Then;
using test::WalkTest;
using test::WithFrameType;
using test::ZslFrame;

/// How one producer entry answers the walk's look at its metadata.
enum class Entry
{
    Fine,       ///< metadata of an automatic-exposure frame
    Manual,     ///< FrameType 3
    NoHandle,   ///< not available yet: the fetch gives no handle
    NoMetadata, ///< a handle without ChiMetadata
};

// One row of the table. Producer entries are written as indexes from 0 upwards and consumer frames
// as negative offsets, so {1, -1} means producer entry 1 followed by the newest consumer frame.
struct ProducerCase
{
    const char*        name;
    std::vector<Entry> entries; ///< the producer list; sequence ids 1, 2, ...
    UINT32             missing; ///< numZSLRequests
    UINT32             lastZslFrame;
    std::vector<INT32> offsets; ///< after the walk, starting from {-1}
    // One flag for each entry, in list order; it tells whether the walk logged the entry, whether
    // or not it then took it.
    std::vector<bool>  lookedAt;
    const char*        error; ///< the ERROR line, or null
};

void PrintTo(const ProducerCase& producerCase, std::ostream* pStream)
{
    *pStream << producerCase.name;
}

class ProducerRuleTest : public WalkTest, public ::testing::WithParamInterface<ProducerCase>
{
protected:
    /// The frames are complete so that no look waits; the walk sees them as its producer list.
    std::vector<UINT32> MakeProducerList(const std::vector<Entry>& entries)
    {
        CameraOptions options;
        // Ids start at 1 so that a last ZSL frame of 0 excludes no entry.
        options.firstSequenceId = 1;
        MakeCamera(options);
        std::vector<UINT32> ids;
        for (Entry entry : entries)
        {
            UINT32 id = AddZslFrame((entry == Entry::Manual) ? WithFrameType(3) : ZslFrame());
            if (entry == Entry::NoHandle)
            {
                m_pCamera->Metadata()->FailFetch(id, CDKResultETimeout, true);
            }
            if (entry == Entry::NoMetadata)
            {
                m_pCamera->Metadata()->RemoveTarget(id);
            }
            ids.push_back(id);
        }
        return ids;
    }
};

// The walk is called directly on a handmade selection, so its rules are checked without a consumer
// walk running first. The starting offset -1 stands in for a frame already taken and shows where
// new entries are inserted.
TEST_P(ProducerRuleTest, TakesTheFirstEntriesItMay)
{
    const ProducerCase& rule = GetParam();
    std::vector<UINT32> ids  = MakeProducerList(rule.entries);
    m_pHolder->SetLastZSLFrameinTBM(rule.lastZslFrame);
    Prepare(rule.missing);
    // The lists are replaced after Prepare, which would otherwise fill them from the ring, where
    // these completed frames count as consumer frames.
    m_info.consumerList = {};
    m_info.producerList = ids;
    m_info.offsets      = {-1};
    // The consumer list is empty, so one slot for each producer entry is enough.
    m_parameter         = FrameSelectFrameParameter(ids.size());

    m_pHolder->SelectFromProducer(m_info, m_parameter);

    EXPECT_EQ(m_info.offsets, rule.offsets);
    EXPECT_EQ(m_info.numZSLRequests, rule.missing) << "the walk does not count down";
    for (size_t i = 0; i < ids.size(); i++)
    {
        // The search matches part of a line, which works while ids have one digit: with ten
        // entries the search for id 1 would also find id 10.
        EXPECT_EQ(
            host::LogsContaining("SelectFromProducer frameNumber IN rProducerList " + std::to_string(ids[i])).size() ==
                1,
            rule.lookedAt[i])
            << "entry " << i;
    }
    if (rule.error != nullptr)
    {
        EXPECT_TRUE(LoggedExactly(rule.error, "[ERROR]")) << rule.error;
    }
    EXPECT_TRUE(HeldFrames().empty());
}

// The walk needs a list of at least missing + 2 entries: three entries for two missing frames are
// refused (3 < 4), four are accepted. It then looks at only the first "missing" entries and does
// not replace one it rejects. With two missing and entry 0 used or manual, entry 1 alone is added,
// giving {1, -1}. Each taken entry goes to the front, so 0 and then 1 end up as {1, 0, -1}.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProducerRuleTest,
    ::testing::Values(
        ProducerCase{"the list must hold two entries more than the frames missing",
                     {Entry::Fine, Entry::Fine, Entry::Fine},
                     2,
                     0,
                     {-1},
                     {false, false, false},
                     "Cannot select frame from Producer, consumerListSize: 0, producerListSize: 3, numZSLRequests: 2"},
        ProducerCase{"used entries are skipped and unready ones taken on trust",
                     {Entry::Fine, Entry::NoHandle, Entry::Fine, Entry::Fine, Entry::Fine},
                     2,
                     1,
                     {1, -1},
                     {true, true, false, false, false},
                     nullptr},
        ProducerCase{"taken entries go in front, the highest first",
                     {Entry::Fine, Entry::Fine, Entry::Fine, Entry::Fine},
                     2,
                     0,
                     {1, 0, -1},
                     {true, true, false, false},
                     nullptr},
        ProducerCase{"a manual-exposure entry is dropped",
                     {Entry::Manual, Entry::Fine, Entry::Fine, Entry::Fine},
                     2,
                     0,
                     {1, -1},
                     {true, true, false, false},
                     nullptr},
        ProducerCase{"an entry without metadata is taken",
                     {Entry::NoMetadata, Entry::Fine, Entry::Fine},
                     1,
                     0,
                     {0, -1},
                     {true, false, false},
                     nullptr},
        ProducerCase{"nothing missing", {Entry::Fine, Entry::Fine}, 0, 0, {-1}, {false, false}, nullptr},
        ProducerCase{"an empty list",
                     {},
                     1,
                     0,
                     {-1},
                     {},
                     "Cannot select frame from Producer, consumerListSize: 0, producerListSize: 0, numZSLRequests: 1"}),
    [](const ::testing::TestParamInfo<ProducerCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(WalkTest, ProducerWalkGathersItsFramesDataWithoutFaces)
{
    CameraOptions options;
    options.firstSequenceId = 1;
    MakeCamera(options);
    ZslFrame frame;
    frame.focusValue             = 3.25f;
    frame.faces                  = 1;
    std::vector<UINT32> consumer = FillZslRingBuffer(2);
    std::vector<UINT32> producer = FillZslRingBuffer({frame, frame, frame});
    // One request against three producer entries just meets the reserve of two.
    Prepare(1);
    m_info.consumerList = consumer;
    m_info.producerList = producer;

    m_pHolder->SelectFromProducer(m_info, m_parameter);

    ASSERT_EQ(m_info.offsets, (std::vector<INT32>{0}));
    // Producer slots follow the consumer slots, so both walks can fill the same parameter block
    // without overwriting each other.
    const size_t slot = 2; // consumer count + index 0
    EXPECT_EQ(m_parameter.focusValue[slot], 3.25f);
    EXPECT_EQ(m_parameter.sensorTimestamp[slot], SensorTimestampOf(producer[0]));
    EXPECT_EQ(m_parameter.exposureTime[slot], 10000u);
    EXPECT_EQ(PortraitFaceCount(m_parameter.faceInfo[slot]), 0u) << "faces come from the consumer walk only";
    EXPECT_EQ(m_parameter.focusValue[slot + 1], 0.0f) << "entry 1 is not looked at";
}

// The entry is chosen as usual and its slot stays zero. Unlike the consumer walk, this one writes
// no log line about the platform ordering.
TEST_F(WalkTest, ProducerWalkWithPlatformOrderingGathersNothingSilently)
{
    host::SetAnchorSelectionAlgorithmType(2);
    CameraOptions options;
    options.firstSequenceId = 1;
    MakeCamera(options);
    Prepare(1);
    m_info.producerList = FillZslRingBuffer(3);
    m_parameter         = FrameSelectFrameParameter(3);

    m_pHolder->SelectFromProducer(m_info, m_parameter);

    EXPECT_EQ(m_info.offsets, (std::vector<INT32>{0}));
    EXPECT_EQ(m_parameter.sensorTimestamp[0], 0u);
    EXPECT_TRUE(host::LogsContaining("EnableMFNRAnchorSelectionAlgorithmType").empty());
}

TEST_F(WalkTest, ProducerWalkWithoutMetadataTbmTakesNothing)
{
    CameraOptions options;
    options.withMetadata = false;
    MakeCamera(options);
    Prepare(1);
    m_info.producerList = FillZslRingBuffer(3);

    m_pHolder->SelectFromProducer(m_info, m_parameter);

    EXPECT_TRUE(m_info.offsets.empty());
    // The text starts with a space, unlike the consumer walk's line, and the exact match depends
    // on it.
    EXPECT_TRUE(LoggedExactly(" Cannot find port data for provided settings port", "[ERROR]"));
}

// A request count that does not fit a signed 32-bit value once passed the reserve test and ran an
// 8-bit counter past the list.
TEST_F(WalkTest, HugeRequestCountIsRefused)
{
    CameraOptions options;
    options.firstSequenceId = 1;
    MakeCamera(options);
    // Taken as a signed 32-bit number this is -2147483647, and with the reserve of two added it is
    // still negative, so a list of three would seem long enough. Taken as unsigned the need is
    // 2147483651 entries, and the walk must refuse before it looks at any.
    Prepare(0x80000001u);
    m_info.producerList = FillZslRingBuffer(3);

    m_pHolder->SelectFromProducer(m_info, m_parameter);

    EXPECT_TRUE(m_info.offsets.empty());
    EXPECT_TRUE(Logged("Cannot select frame from Producer", "[ERROR]"));
}

struct DropCase
{
    const char*           name;
    // With no value the frame's metadata exists but lacks the frame type, which is a different
    // failure from having no metadata at all.
    std::optional<UINT32> frameType;
    bool                  withMetadata;
    // 1 drops the frame and 0 keeps it.
    INT                   drop;
    const char*           levelTag;
    const char*           line;
};

void PrintTo(const DropCase& dropCase, std::ostream* pStream)
{
    *pStream << dropCase.name;
}

class NeedDropTest : public WalkTest, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(NeedDropTest, DropsManualExposureFramesOnly)
{
    const DropCase& dropCase = GetParam();
    MakeCamera();
    ZslFrame frame;
    frame.frameType        = dropCase.frameType;
    UINT32       id        = AddZslFrame(frame);
    // A null pointer is passed on purpose for the row without metadata; the frame type set above
    // then has no effect.
    ChiMetadata* pMetadata = dropCase.withMetadata ? m_pCamera->Metadata()->MetadataOf(id) : nullptr;

    EXPECT_EQ(m_pHolder->NeedDropFrame(pMetadata), dropCase.drop);

    if (dropCase.line != nullptr)
    {
        EXPECT_TRUE(LoggedExactly(dropCase.line, dropCase.levelTag)) << dropCase.line;
    }
}

// Only types 2 and 3 are dropped; types 1 and 4 mark both edges of that range. When the type
// cannot be read the answer is 0 with an ERROR line, so a frame is kept when in doubt, which
// agrees with the producer row where an entry without metadata is taken.
INSTANTIATE_TEST_SUITE_P(
    FrameTypes, NeedDropTest,
    ::testing::Values(DropCase{"automatic exposure", 0u, true, 0, nullptr, nullptr},
                      DropCase{"frame type 1", 1u, true, 0, nullptr, nullptr},
                      DropCase{"frame type 2", 2u, true, 1, "[CORE_CFG]", "need drop manual AE frame. frametype 2"},
                      DropCase{"frame type 3", 3u, true, 1, "[CORE_CFG]", "need drop manual AE frame. frametype 3"},
                      DropCase{"frame type 4", 4u, true, 0, nullptr, nullptr},
                      DropCase{"no frame type", std::nullopt, true, 0, "[ERROR]", "get frametype failed"},
                      DropCase{"no metadata", 3u, false, 0, "[ERROR]", "pMetadata is NULL"}),
    [](const ::testing::TestParamInfo<DropCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

} // namespace
