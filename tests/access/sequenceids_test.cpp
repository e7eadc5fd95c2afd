// Which TBM a holder lists sequence ids from (image, or sub image in staggered HDR), and its queue size.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "hostplatform/control/logcapture.h"

#include "support/accessfixture.h"
#include "support/casename.h"

namespace
{
using test::AccessTest;
using test::CameraOptions;
using test::TestCamera;

// Runs a holder's sequence id queries against a camera that has completed and still pending
// frames, and compares the answers with lists the test builds itself. Each case pairs a camera
// type and a mode value with the queue that should answer, and the test body turns that choice
// into expected vectors, an expected size and expected log counts. The frames must be in place and
// the log cleared before the queries run, because ids and log lines are both counted exactly. A
// last test asks a holder that was created without a camera.
enum class Lister
{
    Image,
    SubImage,
    None,
};

struct SequenceIdCase
{
    // Becomes part of the generated test name through test::CaseName, so it has to stay distinct
    // within the suite.
    const char* name;
    bool        hdrCamera;
    // Written straight into m_isSHDRMode. It is a number and not a flag, so that a value such as 2
    // can show that non-zero alone does not select the short queue.
    UINT32      shdrMode;
    Lister      expected;
};

/// Cases print as their names in test listings.
void PrintTo(const SequenceIdCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class SequenceIdSourceTest : public AccessTest, public ::testing::WithParamInterface<SequenceIdCase>
{
protected:
    /// INFO lines whose message starts with `text`.
    static size_t LogsStartingWith(const std::string& text)
    {
        size_t count = 0;
        for (const host::LogLine& line : host::LogsContaining(text))
        {
            // rfind with position 0 is a prefix test. A plain substring count would be wrong here,
            // because "short TBM = " also contains "TBM = " and would be counted for both sources.
            count += (line.levelTag == "[ INFO]" && line.message.rfind(text, 0) == 0) ? 1 : 0;
        }
        return count;
    }
};

TEST_P(SequenceIdSourceTest, ListsComeFromTheTbmOfTheMode)
{
    const SequenceIdCase& param = GetParam();
    CameraOptions         options;
    options.hdr           = param.hdrCamera;
    TestCamera&   camera  = AnnounceCamera(2, options);
    ChiTBMHolder* pHolder = RegisterHolder(camera);
    ASSERT_NE(pHolder, nullptr);

    std::vector<UINT32> consumer = AddFrames(camera, 3);
    std::vector<UINT32> producer = AddFrames(camera, 2, false);
    if (param.hdrCamera)
    {
        // The short RAW queue runs one frame ahead, so that its lists differ from the long one's.
        consumer.push_back(camera.SubImage()->AddCompletedFrame());
    }
    // Drops the extra id that only the short queue has. With an HDR camera `consumer` holds four
    // ids and this list the first three; with a plain camera both are equal.
    std::vector<UINT32> imageConsumer(consumer.begin(), consumer.begin() + 3);

    pHolder->m_isSHDRMode = param.shdrMode;
    // Setup may log as well, and the counts at the end must cover the four queries below and
    // nothing else.
    host::ClearLogs();
    std::vector<UINT32> expectedConsumer;
    std::vector<UINT32> expectedProducer;
    if (param.expected != Lister::None)
    {
        expectedConsumer = (param.expected == Lister::SubImage) ? consumer : imageConsumer;
        expectedProducer = producer;
    }
    std::vector<UINT32> expectedAll = expectedConsumer;
    expectedAll.insert(expectedAll.end(), expectedProducer.begin(), expectedProducer.end());
    // The combined list is expected in ascending id order. The extra short frame was added after
    // the pending ones, so consumers followed by producers need not be sorted already.
    std::sort(expectedAll.begin(), expectedAll.end());

    EXPECT_EQ(pHolder->GetAllSequenceId(SearchOptionConsumer), expectedConsumer);
    EXPECT_EQ(pHolder->GetAllSequenceId(SearchOptionProducer), expectedProducer);
    EXPECT_EQ(pHolder->GetAllSequenceId(SearchOptionAll), expectedAll);
    // The size counts completed and pending frames together: 3 + 2 = 5 for the image queue, 4 + 2
    // = 6 for the short one, and 0 when no queue answers.
    EXPECT_EQ(pHolder->GetTBMQueueSize(), expectedAll.size());

    // Four lines for four queries: three GetAllSequenceId calls and one GetTBMQueueSize. When
    // neither queue is used, both counts are 0.
    EXPECT_EQ(LogsStartingWith("short TBM = "), param.expected == Lister::SubImage ? 4u : 0u);
    EXPECT_EQ(LogsStartingWith("TBM = "), param.expected == Lister::Image ? 4u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SequenceIdSourceTest,
    ::testing::Values(SequenceIdCase{"plain camera", false, 0, Lister::Image},
                      SequenceIdCase{"plain camera in staggered HDR has no short queue", false, 1, Lister::None},
                      SequenceIdCase{"HDR camera lists the long queue", true, 0, Lister::Image},
                      SequenceIdCase{"HDR camera in staggered HDR lists the short queue", true, 1, Lister::SubImage},
                      SequenceIdCase{"only mode 1 is staggered HDR", true, 2, Lister::Image}),
    [](const ::testing::TestParamInfo<SequenceIdCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(AccessTest, HolderWithoutImageTbmListsNothing)
{
    ChiTBMHolder* pHolder = ChiTBMHolder::Create(5);
    ASSERT_NE(pHolder, nullptr);
    EXPECT_TRUE(pHolder->GetAllSequenceId(SearchOptionAll).empty());
    EXPECT_EQ(pHolder->GetTBMQueueSize(), 0u);
    // The text is matched anywhere in a line, so this rules out the "short TBM = " lines too.
    EXPECT_TRUE(host::LogsContaining("TBM = ").empty()) << "no TBM was asked";
    pHolder->Destroy(0);
}

} // namespace
