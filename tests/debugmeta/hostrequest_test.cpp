// The host's feature request object: the use-case lookup and its "[F2Req  ]" lines behind their mask bit.
#include <gtest/gtest.h>

#include "chi/chilog.h"
#include "hostplatform/control/hostrequest.h"
#include "hostplatform/control/logcapture.h"
#include "support/holdertest.h"

namespace
{
class HostRequestTest : public test::HolderTest
{
};

// Two request objects, one with a use-case request and one with null, show both answers of the
// lookup. Each lookup logs one line, so the two captured lines stand in call order: the INFO line
// first, then the ERROR line. The lookup counter belongs to its object, which is why `request`
// reports 1 although two lookups ran.
TEST_F(HostRequestTest, LookupAnswersTheUsecaseRequestAndLogsIt)
{
    host::HostUsecaseRequest usecase(17);
    host::HostRequestObject  request(&usecase);
    host::HostRequestObject  bare(nullptr);

    EXPECT_EQ(request.GetUsecaseRequestObject(), &usecase);
    EXPECT_EQ(bare.GetUsecaseRequestObject(), nullptr);

    std::vector<host::LogLine> lines = host::CapturedLogs();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].levelTag, "[ INFO]");
    EXPECT_EQ(lines[0].group, "[F2Req  ]");
    EXPECT_EQ(lines[0].message, "m_pUsecaseRequestObj is not nullptr, frameNum=17!");
    EXPECT_EQ(lines[1].levelTag, "[ERROR]");
    EXPECT_EQ(lines[1].group, "[F2Req  ]");
    EXPECT_EQ(lines[1].message, "m_pUsecaseRequestObj is nullptr!");
    EXPECT_EQ(request.UsecaseLookups(), 1u);
}

TEST_F(HostRequestTest, LinesFollowTheirGroupBit)
{
    host::HostUsecaseRequest usecase(17);
    host::HostRequestObject  request(&usecase);
    host::EnableAllLogs(false);
    // Every INFO group bit is set except the one of F2Req, so the silence below can only come from
    // that bit. The second half turns the mask round and leaves F2Req as the only bit set.
    g_enableChxLogs[ChxLogLevelInfo] = ~(1u << ChxLogGroupF2Req);

    request.GetUsecaseRequestObject();
    EXPECT_TRUE(host::CapturedLogs().empty());

    g_enableChxLogs[ChxLogLevelInfo] = 1u << ChxLogGroupF2Req;
    request.GetUsecaseRequestObject();
    EXPECT_EQ(host::CapturedLogs().size(), 1u);
}

} // namespace
