// Selection debug data per camera: offsets and ignored frames collected, published by the snapshot's last
// output frame and cleared, camera indexes out of range refused, and the request's frame number logged.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hostplatform/control/logcapture.h"
#include "support/casename.h"
#include "support/debugmetafixture.h"

namespace
{
using test::DebugMetaTest;

// A snapshot is published when the sequence id equals the number of offsets minus one: three
// offsets wait for sequence 2. Earlier sequences must leave both the result metadata and the
// stored offsets as they are, as the last one still needs them.
TEST_F(DebugMetaTest, OffsetsArePublishedByTheLastSequenceOnlyAndCleared)
{
    Debug()->SetSelectedOffsets(2, {-2, 0, 3});

    Process(2, 0);
    Process(2, 1);
    EXPECT_FALSE(HasRecord(*m_pResult)) << "sequences 0 and 1 publish nothing";
    EXPECT_EQ(Debug()->GetSelectedOffsets(2), (std::vector<INT32>{-2, 0, 3}));

    Process(2, 2);
    ASSERT_TRUE(HasRecord(*m_pResult));
    ZSLSelectedInfo record = Record(*m_pResult);
    EXPECT_EQ(record.cameraId, 2);
    EXPECT_EQ(record.offsetCount, 3);
    // One slot more than was set is compared, so the fourth value shows that unused slots are
    // zero.
    EXPECT_EQ(std::vector<INT32>(record.offsets, record.offsets + 4), (std::vector<INT32>{-2, 0, 3, 0}));
    EXPECT_EQ(record.ignoredCount, 0);
    EXPECT_TRUE(Debug()->GetSelectedOffsets(2).empty()) << "the data set is cleared";
    EXPECT_TRUE(LoggedExactly("currCamera.mOffsets[0]: -2", "[ INFO]"));
    EXPECT_TRUE(LoggedExactly("currCamera.mOffsets[2]: 3", "[ INFO]"));

    // `m_pResult` already holds a record, so only new metadata can show that the repeated sequence
    // writes nothing.
    std::unique_ptr<ChiMetadata> pNext = host::NewMetadata();
    Debug()->Process(&m_request, pNext.get(), 2, 2);
    EXPECT_FALSE(HasRecord(*pNext)) << "a cleared data set publishes nothing again";
}

TEST_F(DebugMetaTest, TwelveOffsetsAndIgnoredFramesPublishTheFirstTen)
{
    std::vector<INT32> offsets;
    for (INT32 i = 0; i < 12; i++)
    {
        offsets.push_back(-12 + i);
        // The three values differ for each entry, so a swapped field or shifted index shows up.
        // Entry 9, the last one published, is (109, 9, 18).
        ZSLSelectDebug::IgnoredOffset ignored = Ignored(100 + i, static_cast<UINT32>(i), static_cast<UINT32>(2 * i));
        Debug()->RegisterIgnoredOffset(4, ignored);
    }
    Debug()->SetSelectedOffsets(4, offsets);

    // The trigger uses the full number of offsets, not the ten that fit in the record: with twelve
    // set, the last sequence is 11.
    Process(4, 11);

    ZSLSelectedInfo record = Record(*m_pResult);
    EXPECT_EQ(record.offsetCount, 10);
    EXPECT_EQ(std::vector<INT32>(record.offsets, record.offsets + 10),
              std::vector<INT32>(offsets.begin(), offsets.begin() + 10));
    EXPECT_EQ(record.ignoredCount, 10);
    EXPECT_EQ(record.ignoredFrames[9].offset, 109);
    EXPECT_EQ(record.ignoredFrames[9].value2, 18u);
    EXPECT_TRUE(Debug()->GetSelectedOffsets(4).empty());

    // All twelve ignored frames went: a new snapshot carries only its own.
    ZSLSelectDebug::IgnoredOffset next = Ignored(-1, 1, 1);
    // If the two ignored frames beyond the tenth had stayed behind, this record would count three
    // instead of one.
    Debug()->RegisterIgnoredOffset(4, next);
    Debug()->SetSelectedOffsets(4, {-1});
    std::unique_ptr<ChiMetadata> pNext = host::NewMetadata();
    Debug()->Process(&m_request, pNext.get(), 4, 0);
    EXPECT_EQ(Record(*pNext).ignoredCount, 1);
}

TEST_F(DebugMetaTest, EmptyOffsetsNeverPublish)
{
    ZSLSelectDebug::IgnoredOffset ignored = Ignored(-6, 3, 9);
    Debug()->RegisterIgnoredOffset(1, ignored);

    // The counter is wider than the UINT8 sequence id on purpose: a UINT8 would wrap from 255 to 0
    // and the loop would never end. The whole range is tried because "count minus one" has no
    // valid value for an empty list, and in eight bits it would wrap to 255 and match.
    for (UINT32 sequence = 0; sequence <= 255; sequence++)
    {
        Process(1, static_cast<UINT8>(sequence));
    }

    EXPECT_FALSE(HasRecord(*m_pResult));
    EXPECT_TRUE(host::LogsContaining("PublicDebugMetadata").empty());
    // Setting one offset makes sequence 0 the last, and the ignored frame registered before the
    // loop is published with it.
    Debug()->SetSelectedOffsets(1, {-1});
    Process(1, 0);
    ZSLSelectedInfo record = Record(*m_pResult);
    EXPECT_EQ(record.ignoredCount, 1) << "the ignored frame waited for the publication";
    EXPECT_EQ(record.ignoredFrames[0].offset, -6);
}

TEST_F(DebugMetaTest, SequencePastTheLastOffsetLeavesTheDataForALaterMatch)
{
    Debug()->SetSelectedOffsets(0, {-3, -1});

    // Only an exact match publishes. Sequence 5 is past the last offset (1), so it neither
    // publishes nor clears, and the later sequence 1 still finds both offsets.
    Process(0, 5);
    EXPECT_FALSE(HasRecord(*m_pResult));
    EXPECT_EQ(Debug()->GetSelectedOffsets(0), (std::vector<INT32>{-3, -1}));

    Process(0, 1);
    EXPECT_EQ(Record(*m_pResult).offsetCount, 2);
}

TEST_F(DebugMetaTest, SecondSetReplacesTheOffsetsAndKeepsTheIgnoredFrames)
{
    ZSLSelectDebug::IgnoredOffset ignored = Ignored(-9, 4, 5);
    Debug()->SetSelectedOffsets(3, {-5, -4, -3});
    Debug()->RegisterIgnoredOffset(3, ignored);
    Debug()->SetSelectedOffsets(3, {-2});

    // Sequence 0 matches only because the second call replaced the three offsets. Had it appended
    // to them, the count would be four and nothing would be published here.
    Process(3, 0);

    ZSLSelectedInfo record = Record(*m_pResult);
    EXPECT_EQ(record.offsetCount, 1);
    EXPECT_EQ(record.offsets[0], -2);
    EXPECT_EQ(record.ignoredCount, 1);
    EXPECT_EQ(record.ignoredFrames[0].value1, 4u);
}

TEST_F(DebugMetaTest, CamerasKeepTheirOwnData)
{
    Debug()->SetSelectedOffsets(0, {-1, -2});
    // Camera 9 is the highest valid index, so this also covers the upper edge of the range.
    Debug()->SetSelectedOffsets(9, {-7});

    Process(9, 0);

    EXPECT_EQ(Record(*m_pResult).cameraId, 9);
    EXPECT_EQ(Debug()->GetSelectedOffsets(0), (std::vector<INT32>{-1, -2}));
    EXPECT_TRUE(Debug()->GetSelectedOffsets(9).empty());
}

// ---- Camera indexes out of range ----

enum class Operation
{
    SetOffsets,
    RegisterIgnored,
    Process,
    GetOffsets,
};

struct IndexCase
{
    const char* what;
    UINT32      cameraIndex;
    Operation   operation;
    // Name of the method that must appear at the start of the error line, so each entry point has
    // to report the refusal under its own name.
    const char* caller;
};

void PrintTo(const IndexCase& indexCase, std::ostream* pStream)
{
    *pStream << indexCase.what;
}

class CameraIndexTest : public DebugMetaTest, public ::testing::WithParamInterface<IndexCase>
{
};

TEST_P(CameraIndexTest, IsRefusedAndWritesNothing)
{
    const IndexCase& param = GetParam();
    // Each valid camera gets its own index as its single offset. A call that wrongly landed in
    // some valid data set would change or clear a recognisable value, which the loop at the end
    // would notice.
    for (UINT32 camera = 0; camera < ZSLSelectDebug::MaxCameras; camera++)
    {
        Debug()->SetSelectedOffsets(camera, {static_cast<INT32>(camera)});
    }
    // Drops whatever the setup logged, since the test later expects the refusal to be the only
    // line.
    host::ClearLogs();
    ZSLSelectDebug::IgnoredOffset ignored = Ignored(-1, 2, 3);

    // A non-empty start value, so the empty result must come from the refused call and not from
    // the initialisation.
    std::vector<INT32> got = {77};
    switch (param.operation)
    {
    case Operation::SetOffsets:
        Debug()->SetSelectedOffsets(param.cameraIndex, {-1, -2});
        break;
    case Operation::RegisterIgnored:
        Debug()->RegisterIgnoredOffset(param.cameraIndex, ignored);
        break;
    case Operation::Process:
        // Sequence 0 is the last one for every seeded data set, so only the index check keeps this
        // call from publishing.
        Process(param.cameraIndex, 0);
        break;
    case Operation::GetOffsets:
        got = Debug()->GetSelectedOffsets(param.cameraIndex);
        EXPECT_TRUE(got.empty());
        break;
    }

    // The index is reported as it was passed in. For 266 the line must say 266 and not 10, its low
    // byte, and 0xFFFFFFFF must print as 4294967295 and not as -1.
    std::string message =
        std::string(param.caller) + ": invalid camera index " + std::to_string(param.cameraIndex) + ", valid 0 ... 9";
    EXPECT_TRUE(LoggedExactly(message, "[ERROR]")) << message;
    EXPECT_EQ(host::CapturedLogs().size(), 1u) << "the refusal is the only line";
    EXPECT_FALSE(HasRecord(*m_pResult));
    // No lookup on the request means the index is checked before the request is touched.
    EXPECT_EQ(m_request.UsecaseLookups(), 0u);
    for (UINT32 camera = 0; camera < ZSLSelectDebug::MaxCameras; camera++)
    {
        EXPECT_EQ(Debug()->GetSelectedOffsets(camera), (std::vector<INT32>{static_cast<INT32>(camera)}));
    }
    // No data set received the ignored frame: the publication of camera 0 carries none.
    Process(0, 0);
    EXPECT_EQ(Record(*m_pResult).ignoredCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, CameraIndexTest,
    ::testing::Values(IndexCase{"set offsets of camera 10", 10, Operation::SetOffsets, "SetSelectedOffsets"},
                      IndexCase{"register ignored of camera 11", 11, Operation::RegisterIgnored,
                                "RegisterIgnoredOffset"},
                      IndexCase{"process camera 10", 10, Operation::Process, "Process"},
                      IndexCase{"process camera 4294967295", 0xFFFFFFFF, Operation::Process, "Process"},
                      IndexCase{"get offsets of camera 255", 255, Operation::GetOffsets, "GetSelectedOffsets"},
                      IndexCase{"set offsets of camera 266", 266, Operation::SetOffsets, "SetSelectedOffsets"}),
    [](const ::testing::TestParamInfo<IndexCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

// ---- The application frame number ----

enum class RequestKind
{
    WithUsecase,
    WithoutUsecase,
    NoRequest,
};

struct FrameNumberCase
{
    const char* what;
    RequestKind kind;
    // Level, group and text of the line the lookup leaves behind. With a request object the line
    // comes from the object itself, under "[F2Req  ]"; with none, the debug code reports the null
    // pointer under its own "[UTILS  ]" group.
    const char* lookupLevel;
    const char* lookupGroup;
    const char* lookupLine;
    const char* processLine;
};

void PrintTo(const FrameNumberCase& frameCase, std::ostream* pStream)
{
    *pStream << frameCase.what;
}

class AppFrameNumberTest : public DebugMetaTest, public ::testing::WithParamInterface<FrameNumberCase>
{
};

TEST_P(AppFrameNumberTest, IsLoggedWithTheRequestsLookup)
{
    const FrameNumberCase&    param = GetParam();
    host::HostRequestObject   withoutUsecase(nullptr);
    // Stays null for `NoRequest`, which no branch below handles because null is exactly what that
    // case passes.
    ChiFeature2RequestObject* pRequest = nullptr;
    if (param.kind == RequestKind::WithUsecase)
    {
        pRequest = &m_request;
    }
    else if (param.kind == RequestKind::WithoutUsecase)
    {
        pRequest = &withoutUsecase;
    }
    Debug()->SetSelectedOffsets(6, {-4, -1});

    // Called directly because the request differs from case to case. Sequence 1 is the last of two
    // offsets, so the publication is due in all three cases.
    Debug()->Process(pRequest, m_pResult.get(), 6, 1);

    EXPECT_TRUE(LoggedExactly(param.lookupLine, param.lookupLevel, param.lookupGroup)) << param.lookupLine;
    EXPECT_TRUE(LoggedExactly(param.processLine, "[ INFO]")) << param.processLine;
    EXPECT_TRUE(LoggedExactly("currCamera.mPhyCameraId: 6", "[ INFO]"));
    // Without a use-case request or a request object the frame number falls back to -1. That value
    // only reaches the log, and the record is still written with both offsets.
    EXPECT_EQ(Record(*m_pResult).offsetCount, 2) << "the publication does not depend on the frame number";
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AppFrameNumberTest,
    ::testing::Values(FrameNumberCase{"request with its use-case request", RequestKind::WithUsecase, "[ INFO]",
                                      "[F2Req  ]", "m_pUsecaseRequestObj is not nullptr, frameNum=4321!",
                                      "sequenceId: 1, AppFrameNum: 4321"},
                      FrameNumberCase{"request without a use-case request", RequestKind::WithoutUsecase, "[ERROR]",
                                      "[F2Req  ]", "m_pUsecaseRequestObj is nullptr!",
                                      "sequenceId: 1, AppFrameNum: -1"},
                      FrameNumberCase{"no request object", RequestKind::NoRequest, "[ERROR]", "[UTILS  ]",
                                      "Invalid request object (nil)", "sequenceId: 1, AppFrameNum: -1"}),
    [](const ::testing::TestParamInfo<FrameNumberCase>& caseInfo) { return test::CaseName(caseInfo.param.what); });

TEST_F(DebugMetaTest, ProcessLinesCarryTheUtilsGroupAndTheSubsystemsName)
{
    Debug()->SetSelectedOffsets(5, {-1});

    Process(5, 0);

    // Filtering by text picks out one line of `Process` itself, whose group, file and function can
    // then be checked without relying on its position among the other lines.
    std::vector<host::LogLine> lines = host::LogsContaining("currCamera.mPhyCameraId");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].group, "[UTILS  ]");
    EXPECT_EQ(lines[0].file, "zslselectdebug");
    EXPECT_EQ(lines[0].function, "Process");
}

} // namespace
