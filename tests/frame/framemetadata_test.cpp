// Frame metadata access: reads through the frame's per-camera copies or the node interface, the
// request records they carry, the derived getters and the per-entry operations.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <ostream>

#include "hostplatform/control/hostmetadata.h"
#include "support/casename.h"
#include "support/framefixture.h"

namespace
{
using test::FrameTest;
using VxCamera::ChiMetaInfo;
using VxCamera::FrameImpl;
using VxCamera::VevFrameMetadata;

const UINT32 kTimestampTag = 0x000E0010;
// A bit that is or-ed into the tag id. kTimestampTag does not contain it, so the marked timestamp
// tag is 0x080E0010.
const UINT32 kRealtimeMark = 0x8000000;
// The value does not fit in 32 bits, so a read that cuts it short cannot pass.
const INT64  kTimestamp    = 987654321012;
const UINT64 kFrameNumber  = 0x1234;
const UINT64 kChiHandle    = 0xC0FFEE;

/// A frame metadata record with one per-camera copy of `source`, as frames from held buffers carry.
std::shared_ptr<VevFrameMetadata> MetadataWithCopyOf(const ChiMetadata& source)
{
    auto metadata           = std::make_shared<VevFrameMetadata>();
    metadata->m_frameNumber = kFrameNumber;
    auto info               = std::make_shared<ChiMetaInfo>();
    // The tags are copied at this moment, so a test has to set them on the source before it calls
    // this helper.
    info->m_pChiMetadata    = ChiMetadata::Create(source, false, 0, false, ChiMetadataReleaseFn());
    // The handle is taken from the leading bytes of the metadata object, so m_pChiMetadata has to
    // be filled in first. Reads by handle use this value.
    std::memcpy(&info->m_metadataHandle, info->m_pChiMetadata.get(), sizeof(info->m_metadataHandle));
    metadata->m_chiMetaInfos.push_back(info);
    return metadata;
}

/// A frame metadata record that sends every request to the host node interface.
std::shared_ptr<VevFrameMetadata> MetadataWithNode(UINT32 isRealtime = 0)
{
    // The copy list stays empty, so even index 0 finds no copy and the request goes to the node
    // interface.
    auto metadata                 = std::make_shared<VevFrameMetadata>();
    metadata->m_frameNumber       = kFrameNumber;
    metadata->m_hChiHandle        = kChiHandle;
    metadata->m_isRealtime        = isRealtime;
    metadata->m_pChiNodeInterface = host::NodeInterface();
    return metadata;
}

class FrameMetadataTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The same source serves both routes: tests copy it into a record, or let the node
        // interface answer from it.
        m_source = host::NewMetadata();
        ASSERT_EQ(m_source->SetTag(kTimestampTag, &kTimestamp, 1, 0), CDKResultSuccess);
        // The node interface is given a plain pointer, so the fixture has to keep m_source alive
        // while frames ask the node.
        host::SetNodeInterfaceMetadata(m_source.get());
    }

    std::unique_ptr<ChiMetadata> m_source;
};

TEST_F(FrameMetadataTest, TimestampOfACopyIsReadByItsHandle)
{
    auto frame = MakeFrame({}, MetadataWithCopyOf(*m_source));
    EXPECT_EQ(frame->getTimestamp(0), kTimestamp);

    std::vector<host::MetadataOpsCall> calls = host::MetadataOpsCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Entry 8 is the read by tag id. The lookup of a tag by name goes to entry 4, as the vendor
    // tag test shows.
    EXPECT_EQ(calls[0].entry, 8u);
    EXPECT_NE(calls[0].handle, 0u);
    EXPECT_EQ(calls[0].tagId, kTimestampTag | kRealtimeMark) << "the copies are not realtime metadata";
    EXPECT_EQ(calls[0].flags, 0xFFFFFFFFu);
    // The request id is the record's m_frameNumber, not the index that was asked for.
    EXPECT_EQ(calls[0].requestId, kFrameNumber);
    EXPECT_TRUE(host::NodeInterfaceCalls().empty());
}

TEST_F(FrameMetadataTest, IndexPastTheCopiesNeedsANodeInterface)
{
    auto frame = MakeFrame({}, MetadataWithCopyOf(*m_source));
    // With one copy, index 1 is past the end and the request turns to the node interface, which
    // this record does not have. Two errors are logged, one by GetMetaData and one by the getter,
    // and the result is 0.
    EXPECT_EQ(frame->getTimestamp(1), 0);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "GetMetaData pChiNodeInterface is null"));
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "getTimestamp error !"));
    // A negative index is not used to reach into the list. The failed read gives plain 0, without
    // the clock offset added to it.
    EXPECT_EQ(frame->getRealTimestamp(-1), 0);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "getRealTimestamp error !"));
}

TEST_F(FrameMetadataTest, CaptureTimestampIsTheFirstEntrysTimestamp)
{
    auto frame = MakeFrame({}, MetadataWithCopyOf(*m_source));
    // The getter returns what this call stored, so the order matters.
    frame->SetCaptureTimestamp();
    EXPECT_EQ(frame->GetCaptureTimestamp(), kTimestamp);
}

INT64 NowNs(clockid_t clock)
{
    struct timespec now = {};
    clock_gettime(clock, &now);
    // Seconds are widened before the multiplication, so the nanosecond total is computed in 64
    // bits whatever the width of time_t.
    return static_cast<INT64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

TEST_F(FrameMetadataTest, RealTimestampMovesTheSensorTimeToTheWallClock)
{
    auto        frame  = MakeFrame({}, MetadataWithCopyOf(*m_source));
    // The getter's own clock reads cannot be seen from here, so the offset between wall clock and
    // boot clock is sampled on both sides of the call to bracket the one it used.
    INT64       before = NowNs(CLOCK_REALTIME) - NowNs(CLOCK_BOOTTIME);
    INT64       real   = frame->getRealTimestamp(0);
    INT64       after  = NowNs(CLOCK_REALTIME) - NowNs(CLOCK_BOOTTIME);
    // Each offset comes from two reads taken one after the other, so a delay between them shifts
    // it. Five milliseconds are allowed for that.
    const INT64 slack  = 5000000; // two clock reads apart
    EXPECT_GE(real, kTimestamp + std::min(before, after) - slack);
    EXPECT_LE(real, kTimestamp + std::max(before, after) + slack);
    // The product is one year in nanoseconds, about 3.15e16. An offset of zero, or one that mixed
    // up the clocks, would fall short of it.
    EXPECT_GT(real - kTimestamp, 1000000000LL * 3600 * 24 * 365) << "the offset is the wall clock's epoch distance";
}

TEST_F(FrameMetadataTest, RealTimestampOfAnExtremeSensorTimeWrapsInsteadOfOverflowing)
{
    const INT64 extreme = std::numeric_limits<INT64>::max();
    // The tag is replaced before the copy is made; set later, the frame would still see
    // kTimestamp.
    ASSERT_EQ(m_source->SetTag(kTimestampTag, &extreme, 1, 0), CDKResultSuccess);
    auto  frame  = MakeFrame({}, MetadataWithCopyOf(*m_source));
    INT64 offset = NowNs(CLOCK_REALTIME) - NowNs(CLOCK_BOOTTIME);
    INT64 real   = frame->getRealTimestamp(0);
    // Two's complement wrap: the sum lands far below zero, within the clock reads' slack of the offset.
    INT64 expected = static_cast<INT64>(static_cast<UINT64>(extreme) + static_cast<UINT64>(offset));
    // With an offset near 1.7e18 the sum passes the maximum of about 9.22e18 and wraps to about
    // -7.5e18. The expected value is added as UINT64 because signed overflow is undefined.
    EXPECT_LT(real, 0);
    // The smaller value is taken from the larger, which gives the distance whichever clock sample
    // came first.
    EXPECT_LE(real > expected ? real - expected : expected - real, 5000000);
}

// The mark is added in one combination: the caller asks for it and the record is not realtime. The
// other three send the bare tag.
struct RealtimeCase
{
    std::string name;
    UINT32      isRealtime;
    bool        markRealtime;
    // The tag id expected to arrive at the node, with or without kRealtimeMark.
    UINT32      askedTag;
};

void PrintTo(const RealtimeCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameRealtimeMarkTest : public FrameMetadataTest, public ::testing::WithParamInterface<RealtimeCase>
{
};

TEST_P(FrameRealtimeMarkTest, NodeRequestCarriesTheRecordAndTheMarkedTag)
{
    const RealtimeCase& param = GetParam();
    auto                frame = MakeFrame({}, MetadataWithNode(param.isRealtime));
    // Index 0 has no copy in this record, so the node is asked. 0x55 is the private value that
    // must arrive unchanged.
    const VOID*         pData = frame->GetMetaData(kTimestampTag, ChiMetadataDynamic, 0x55, 0, param.markRealtime);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(*static_cast<const INT64*>(pData), kTimestamp);

    std::vector<host::NodeInterfaceCall> calls = host::NodeInterfaceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, 3u);
    EXPECT_EQ(calls[0].tagId, param.askedTag);
    // The size belongs to the kind of request: 56 here, 40 for GetPSMetaData and 24 for the vendor
    // tag lookup.
    EXPECT_EQ(calls[0].requestSize, 56u);
    EXPECT_EQ(calls[0].chiHandle, kChiHandle);
    EXPECT_EQ(calls[0].tagCount, 1u);
    EXPECT_EQ(calls[0].requestId, kFrameNumber);
    EXPECT_EQ(calls[0].metadataType, static_cast<UINT32>(ChiMetadataDynamic));
    EXPECT_TRUE(calls[0].hasPrivateValue);
    EXPECT_EQ(calls[0].privateValue, 0x55u);
}

INSTANTIATE_TEST_SUITE_P(Flags, FrameRealtimeMarkTest,
                         ::testing::Values(RealtimeCase{"not realtime marked", 0, true, kTimestampTag | kRealtimeMark},
                                           RealtimeCase{"realtime marked", 1, true, kTimestampTag},
                                           RealtimeCase{"not realtime unmarked", 0, false, kTimestampTag},
                                           RealtimeCase{"realtime unmarked", 1, false, kTimestampTag}),
                         [](const ::testing::TestParamInfo<RealtimeCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

/// A request that goes to one entry of the node interface.
struct NodeRequestCase
{
    std::string                              name;
    // Returns the address of the answer, so one test body can check four different getters.
    std::function<VOID*(FrameImpl&, UINT32)> request; ///< asked with the tag id
    UINT32                                   entry;
    UINT32                                   requestSize;
};

void PrintTo(const NodeRequestCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameNodeRequestTest : public FrameMetadataTest, public ::testing::WithParamInterface<NodeRequestCase>
{
};

TEST_P(FrameNodeRequestTest, GoesToItsEntryAndReturnsTheAnswer)
{
    const NodeRequestCase& param = GetParam();
    // Copies in the list do not matter: these requests always ask the node.
    auto metadata                 = MetadataWithCopyOf(*m_source);
    metadata->m_hChiHandle        = kChiHandle;
    // The record now has both a copy and a node. GetMetaData would read the copy for index 0, so a
    // request that wrongly preferred it would show up in MetadataOpsCalls.
    metadata->m_pChiNodeInterface = host::NodeInterface();
    auto frame                    = MakeFrame({}, metadata);

    const VOID* pData = param.request(*frame, kTimestampTag);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(*static_cast<const INT64*>(pData), kTimestamp);
    std::vector<host::NodeInterfaceCall> calls = host::NodeInterfaceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, param.entry);
    EXPECT_EQ(calls[0].requestSize, param.requestSize);
    EXPECT_EQ(calls[0].chiHandle, kChiHandle);
    // The tag arrives without the realtime mark, although GetMetaData adds it when it reads the
    // same kind of record.
    EXPECT_EQ(calls[0].tagId, kTimestampTag);
    EXPECT_EQ(calls[0].tagCount, 1u);
    EXPECT_EQ(calls[0].requestId, kFrameNumber);
    EXPECT_TRUE(host::MetadataOpsCalls().empty());
}

// GetRealtimeMetaData shares entry 3 with GetMetaData; the others have entries of their own. The
// last arguments differ from case to case and are not checked here.
INSTANTIATE_TEST_SUITE_P(
    Entries, FrameNodeRequestTest,
    ::testing::Values(
        NodeRequestCase{"GetRealtimeMetaData",
                        [](FrameImpl& f, UINT32 tag) { return f.GetRealtimeMetaData(tag, ChiMetadataDynamic, 1); }, 3,
                        56},
        NodeRequestCase{"GetDataList",
                        [](FrameImpl& f, UINT32 tag) { return f.GetDataList(tag, ChiMetadataDynamic, 1, 2); }, 32, 56},
        NodeRequestCase{"GetDynamicMetaByCamId",
                        [](FrameImpl& f, UINT32 tag) { return f.GetDynamicMetaByCamId(tag, ChiMetadataDynamic, 1, 2); },
                        25, 56},
        NodeRequestCase{"GetPSMetaData", [](FrameImpl& f, UINT32 tag) { return f.GetPSMetaData(tag, 9, 3); }, 28, 40}),
    [](const ::testing::TestParamInfo<NodeRequestCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(FrameMetadataTest, PSRequestCarriesItsSecondValue)
{
    auto frame = MakeFrame({}, MetadataWithNode());
    // The answer is ignored because the request record is what matters: the second argument has to
    // arrive as psValue.
    frame->GetPSMetaData(kTimestampTag, 0xABCD, 7);
    std::vector<host::NodeInterfaceCall> calls = host::NodeInterfaceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].psValue, 0xABCDu);
}

/// A request on a frame whose metadata cannot answer it; its result as a number.
struct UnansweredCase
{
    // Also the start of the message expected without metadata, so it must match the method's name
    // exactly.
    std::string                      name;
    std::function<INT64(FrameImpl&)> request;
    INT64                            result;
    // Applies just to the run with metadata; without metadata the message is built from the name.
    std::string                      error; ///< "" for none
};

void PrintTo(const UnansweredCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameUnansweredRequestTest : public FrameMetadataTest,
                                   public ::testing::WithParamInterface<std::tuple<bool, UnansweredCase>>
{
};

INT64 Number(const VOID* pValue)
{
    // Null becomes 0, so getters that return pointers and calls that return codes can share one
    // expected number.
    return static_cast<INT64>(reinterpret_cast<intptr_t>(pValue));
}

TEST_P(FrameUnansweredRequestTest, AnswersNothingAndLogsOnlyAMissingMetadata)
{
    bool                  withMetadata = std::get<0>(GetParam());
    const UnansweredCase& param        = std::get<1>(GetParam());
    // With metadata: no node interface and no copies.
    auto frame = MakeFrame({}, withMetadata ? std::make_shared<VevFrameMetadata>() : nullptr);
    EXPECT_EQ(param.request(*frame), param.result);
    // GetDataList shows both sides: without metadata it must log "GetDataList m_halMeta is null"
    // once, while with metadata but no node it returns 0 and logs nothing.
    bool        expectError = !withMetadata || !param.error.empty();
    std::string error       = withMetadata ? param.error : param.name + " m_halMeta is null";
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_ERROR, error), expectError ? 1u : 0u) << error;
    if (!expectError)
    {
        // A quiet case must not log a different message either, which the count above would miss.
        EXPECT_TRUE(FrameLogs().empty());
    }
    EXPECT_TRUE(host::NodeInterfaceCalls().empty());
}

std::vector<UnansweredCase> UnansweredCases()
{
    // The expected results hold for both runs, with and without metadata. What differs is the
    // logging, so a new case needs the one value that fits both.
    return {
        {"GetMetaData",
         [](FrameImpl& f) { return Number(f.GetMetaData(kTimestampTag, ChiMetadataDynamic, 0, 0, true)); }, 0,
         "GetMetaData pChiNodeInterface is null"},
        {"GetRealtimeMetaData",
         [](FrameImpl& f) { return Number(f.GetRealtimeMetaData(kTimestampTag, ChiMetadataDynamic, 0)); }, 0,
         "GetRealtimeMetaData m_halMeta is null"},
        {"GetDataList", [](FrameImpl& f) { return Number(f.GetDataList(kTimestampTag, ChiMetadataDynamic, 0, 0)); }, 0,
         ""},
        {"GetDynamicMetaByCamId",
         [](FrameImpl& f) { return Number(f.GetDynamicMetaByCamId(1, ChiMetadataDynamic, 0, 0)); }, 0, ""},
        {"GetPSMetaData", [](FrameImpl& f) { return Number(f.GetPSMetaData(kTimestampTag, 0, 0)); }, 0, ""},
        {"SetMetaData",
         [](FrameImpl& f)
         {
             INT64 v = 1;
             // The result code is widened to compare with CDKResultEFailed: a write that reaches
             // nobody has to report failure, unlike the reads, which give 0.
             return static_cast<INT64>(f.SetMetaData(kTimestampTag, &v, 1));
         },
         CDKResultEFailed, ""},
        {"GetCameraID", [](FrameImpl& f) { return static_cast<INT64>(f.GetCameraID()); }, 0, ""},
        {"GetVendorTagBase",
         [](FrameImpl& f)
         {
             ChiVendorTagBaseInfo info = {sizeof(ChiVendorTagBaseInfo), 0, host::CaptureSection, "timeIndex"};
             f.GetVendorTagBase(&info);
             // The call's own result is not looked at. The base in the caller's structure has to
             // be 0 when no source can resolve the name.
             return static_cast<INT64>(info.vendorTagBase);
         },
         0, ""},
    };
}

// Eight requests, each with and without metadata, make 16 tests.
INSTANTIATE_TEST_SUITE_P(Requests, FrameUnansweredRequestTest,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(UnansweredCases())),
                         [](const ::testing::TestParamInfo<std::tuple<bool, UnansweredCase>>& caseInfo)
                         {
                             // The suffix keeps the two runs of one request apart, since test
                             // names in a suite must be unique. True means metadata is present and
                             // the node is what is missing.
                             return test::CaseName(std::get<1>(caseInfo.param).name + (std::get<0>(caseInfo.param)
                                                                                           ? "_without_node"
                                                                                           : "_without_metadata"));
                         });

TEST_F(FrameMetadataTest, SetMetaDataWritesThroughTheNode)
{
    auto  frame = MakeFrame({}, MetadataWithNode());
    INT64 value = 4242;
    EXPECT_EQ(frame->SetMetaData(ChiTagSensorExposureTime, &value, 1), CDKResultSuccess);
    // Read straight from the source behind the node, which shows that the write arrived there and
    // not in something the frame keeps.
    const VOID* pStored = m_source->GetTag(ChiTagSensorExposureTime);
    ASSERT_NE(pStored, nullptr);
    EXPECT_EQ(*static_cast<const INT64*>(pStored), 4242);
    std::vector<host::NodeInterfaceCall> calls = host::NodeInterfaceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, 4u);
    // The caller's own pointer is passed on, so the data has to stay valid during the call.
    EXPECT_EQ(calls[0].pData, &value);
    // This is the element count given by the caller, not the eight bytes of an INT64.
    EXPECT_EQ(calls[0].dataSize, 1u);
    EXPECT_EQ(calls[0].requestSize, 56u);
}

TEST_F(FrameMetadataTest, CameraIdComesFromTheNode)
{
    host::SetNodeInterfaceCameraId(5);
    auto frame = MakeFrame({}, MetadataWithNode());
    EXPECT_EQ(frame->GetCameraID(), 5u);
    std::vector<host::NodeInterfaceCall> calls = host::NodeInterfaceCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, 40u);
    EXPECT_EQ(calls[0].chiHandle, kChiHandle);
    // The request id is the record's frame number; a frame without metadata answers 0, as the next
    // line checks.
    EXPECT_EQ(frame->GetRequestID(), kFrameNumber);
    EXPECT_EQ(MakeFrame()->GetRequestID(), 0u);
}

struct VendorTagCase
{
    std::string name;
    // Chooses between a record with just a node interface and one with just a copy, so both ways
    // of resolving a vendor tag are run.
    bool        withNode;
};

void PrintTo(const VendorTagCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameVendorTagTest : public FrameMetadataTest, public ::testing::WithParamInterface<VendorTagCase>
{
};

TEST_P(FrameVendorTagTest, TimeIndexAndPreviewCameraAreVendorTagsOfTheFirstEntry)
{
    UINT32 timeIndexTag = host::FindVendorTag(host::CaptureSection, "timeIndex");
    UINT32 previewTag   = host::FindVendorTag(host::CaptureSection, "previewCameraIndex");
    // Zero stands for a tag that was not found. Going on with it would make the later reads
    // meaningless.
    ASSERT_NE(timeIndexTag, 0u);
    ASSERT_NE(previewTag, 0u);
    // The value needs five bytes, so a 32-bit read would lose its top. The preview camera below is
    // a single byte, and reading it wider could pick up other data.
    INT64 timeIndex = 0x1122334455;
    UINT8 preview   = 3;
    // Both tags have to be in the source before the frame is made, because the copy variant does
    // not see later changes.
    ASSERT_EQ(host::SetTagValue(*m_source, timeIndexTag, timeIndex), CDKResultSuccess);
    ASSERT_EQ(host::SetTagValue(*m_source, previewTag, preview), CDKResultSuccess);
    auto frame = MakeFrame({}, GetParam().withNode ? MetadataWithNode() : MetadataWithCopyOf(*m_source));

    // Index 7 does not exist in either record, yet the value is found: the getter reads the first
    // entry whatever index it is given. The same holds for index 4 below.
    EXPECT_EQ(frame->GetTimeIndex(7), timeIndex);
    // A start value that no successful read here would give, so the check shows that the output
    // was really written.
    INT logicalId = -9;
    EXPECT_EQ(frame->getBufferLogicalId(&logicalId, 4), 0);
    EXPECT_EQ(logicalId, 3);

    // The base lookup goes to the node when there is one, else to the proxy's operation.
    if (GetParam().withNode)
    {
        std::vector<host::NodeInterfaceCall> calls = host::NodeInterfaceCalls();
        // Both getters add calls of their own, so just a lower bound is set and the first call,
        // the lookup of timeIndex, is examined.
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0].entry, 5u);
        EXPECT_EQ(calls[0].requestSize, 24u);
        EXPECT_EQ(calls[0].section, host::CaptureSection);
        EXPECT_EQ(calls[0].tagName, "timeIndex");
    }
    else
    {
        std::vector<host::MetadataOpsCall> calls = host::MetadataOpsCalls();
        // Each getter makes two calls, a lookup by name and then a read by tag id: timeIndex takes
        // calls 0 and 1, previewCameraIndex takes 2 and 3.
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].entry, 4u);
        EXPECT_EQ(calls[0].tagName, "timeIndex");
        EXPECT_EQ(calls[1].entry, 8u);
        // The read of a copy carries the realtime mark here too, added to the tag id that the
        // lookup gave.
        EXPECT_EQ(calls[1].tagId, timeIndexTag | kRealtimeMark);
        EXPECT_EQ(calls[2].tagName, "previewCameraIndex");
    }
}

TEST_P(FrameVendorTagTest, MissingVendorTagsReadZeroOrMinusOne)
{
    auto frame = MakeFrame({}, GetParam().withNode ? MetadataWithNode() : MetadataWithCopyOf(*m_source));
    // The tags are known by name but were not set on the source, so it is the read that finds
    // nothing.
    EXPECT_EQ(frame->GetTimeIndex(0), 0);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "GetTimeIndex error !"));
    INT logicalId = -9;
    EXPECT_EQ(frame->getBufferLogicalId(&logicalId, 0), -1);
    // On failure the caller's variable keeps its old value; the return of -1 is the sole sign of
    // the error.
    EXPECT_EQ(logicalId, -9);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "getBufferLogicalId error !"));
}

INSTANTIATE_TEST_SUITE_P(Sources, FrameVendorTagTest,
                         ::testing::Values(VendorTagCase{"node interface", true},
                                           VendorTagCase{"metadata copy", false}),
                         [](const ::testing::TestParamInfo<VendorTagCase>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(FrameMetadataTest, WithoutMetadataOperationsNothingIsCalled)
{
    // A proxy that offers no operations leaves the table empty; its entries are never called.
    host::SetMetadataOpsAvailable(false);
    auto frame = MakeFrame({}, MetadataWithCopyOf(*m_source));
    // The copy and its handle are present, but without operations the handle cannot be read, so
    // the getter takes its normal error path.
    EXPECT_EQ(frame->getTimestamp(0), 0);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "getTimestamp error !"));
    // The vendor tag getter also needs the lookup by name, so this covers a second use of the
    // empty table.
    EXPECT_EQ(frame->GetTimeIndex(0), 0);
    EXPECT_TRUE(host::MetadataOpsCalls().empty());
}

// The index refers to a list of three entries built in the test: a full one, a null one and one
// without metadata.
struct MdAddrCase
{
    std::string name;
    // Passes null as the first argument, which must be refused even when the index is good.
    bool        nullPointer;
    INT         index;
    bool        found;
};

void PrintTo(const MdAddrCase& value, std::ostream* pStream)
{
    *pStream << value.name;
}

class FrameMdBufferAddrTest : public FrameMetadataTest, public ::testing::WithParamInterface<MdAddrCase>
{
};

TEST_P(FrameMdBufferAddrTest, AnswersTheEntrysMetadataOrLogs)
{
    const MdAddrCase& param    = GetParam();
    auto              metadata = MetadataWithCopyOf(*m_source);
    metadata->m_chiMetaInfos.push_back(nullptr);                         // entry 1: empty
    metadata->m_chiMetaInfos.push_back(std::make_shared<ChiMetaInfo>()); // entry 2: no metadata
    // Valid indexes are now 0 to 2, and just 0 has metadata; index 3 is the first one past the
    // end.
    auto  frame    = MakeFrame({}, metadata);
    // Its value does not matter: the call just needs a pointer that is not null.
    INT   unused   = 0;
    VOID* pAddress = frame->getMdBufferAddr(param.nullPointer ? nullptr : &unused, param.index);
    if (param.found)
    {
        // The address is that of the entry's own object, not of a new copy, so it depends on the
        // record staying alive.
        EXPECT_EQ(pAddress, metadata->m_chiMetaInfos[0]->m_pChiMetadata.get());
        EXPECT_TRUE(FrameLogs().empty());
    }
    else
    {
        EXPECT_EQ(pAddress, nullptr);
        EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "getMdBufferAddr error"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, FrameMdBufferAddrTest,
    ::testing::Values(MdAddrCase{"first entry", false, 0, true}, MdAddrCase{"null pointer", true, 0, false},
                      MdAddrCase{"negative", false, -1, false}, MdAddrCase{"empty entry", false, 1, false},
                      MdAddrCase{"entry without metadata", false, 2, false},
                      MdAddrCase{"past the end", false, 3, false}),
    [](const ::testing::TestParamInfo<MdAddrCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

TEST_F(FrameMetadataTest, EmptyListEntryAnswersNothing)
{
    auto metadata = MetadataWithCopyOf(*m_source);
    metadata->m_chiMetaInfos.push_back(nullptr);
    auto frame = MakeFrame({}, metadata);
    // Index 1 lies inside the list, so the size check alone does not catch it; the entry itself
    // has to be tested before its handle is used.
    EXPECT_EQ(frame->getTimestamp(1), 0);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_ERROR, "getTimestamp error !"));
    EXPECT_TRUE(host::MetadataOpsCalls().empty());
    // Comes after the check for no calls because this read makes one. It also shows that the empty
    // entry does not spoil its neighbour.
    EXPECT_EQ(frame->getTimestamp(0), kTimestamp);
}

// What the last callback received, with a count of the calls so far.
struct SetterCall
{
    ChiMetadata* pMetadata = nullptr;
    UINT32       tagId     = 0;
    const VOID*  pData     = nullptr;
    UINT32       count     = 0;
    UINT32       typeId    = 0;
    std::string  fileName;
    int          calls = 0;
};

// The callbacks below capture nothing, so they record here, and the test has to reset it before
// use.
SetterCall g_setterCall;

TEST_F(FrameMetadataTest, TagSetterDumpAndReadGetTheEntrysMetadata)
{
    g_setterCall             = SetterCall();
    auto metadata            = MetadataWithCopyOf(*m_source);
    metadata->m_pSetTagValue = [](std::shared_ptr<ChiMetadata> pMetadata, UINT32 tagId, const VOID* pData, UINT32 count,
                                  UINT32 typeId) -> CDKResult
    {
        // The new record is complete before it is assigned, so calls + 1 still reads the old count
        // while the other fields are replaced.
        g_setterCall = SetterCall{pMetadata.get(), tagId, pData, count, typeId, "", g_setterCall.calls + 1};
        return CDKResultSuccess;
    };
    metadata->m_pDumpChiMetadata = [](std::shared_ptr<ChiMetadata> pMetadata, const CHAR* pFileName)
    {
        g_setterCall.pMetadata = pMetadata.get();
        // The prefix tells the dump callback from the read callback, which get the same arguments.
        g_setterCall.fileName  = std::string("dump:") + pFileName;
        g_setterCall.calls++;
    };
    metadata->m_pReadChiMetadata = [](std::shared_ptr<ChiMetadata> pMetadata, const CHAR* pFileName)
    {
        g_setterCall.pMetadata = pMetadata.get();
        g_setterCall.fileName  = std::string("read:") + pFileName;
        g_setterCall.calls++;
    };
    auto         frame = MakeFrame({}, metadata);
    // The callbacks must receive this very object; a fresh copy would lose what a setter writes.
    ChiMetadata* pCopy = metadata->m_chiMetaInfos[0]->m_pChiMetadata.get();
    UINT32       value = 1;

    // The arguments are tag 12, one element, type 3 and entry 0.
    frame->SetMetaTagValue(12, &value, 1, 3, 0);
    EXPECT_EQ(g_setterCall.calls, 1);
    EXPECT_EQ(g_setterCall.pMetadata, pCopy);
    EXPECT_EQ(g_setterCall.tagId, 12u);
    EXPECT_EQ(g_setterCall.pData, &value);
    EXPECT_EQ(g_setterCall.typeId, 3u);
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_DEBUG, "SetMetaTagValue: tagID = 12, typeId = 3"));
    // Entry 1 does not exist, so the callback is skipped and the count stays at 1.
    frame->SetMetaTagValue(12, &value, 1, 3, 1);
    EXPECT_EQ(g_setterCall.calls, 1) << "no entry 1";

    frame->DumpChiMetadata("meta.bin", 0);
    EXPECT_EQ(g_setterCall.fileName, "dump:meta.bin");
    frame->ReadChiMetadata("meta.bin", 0);
    EXPECT_EQ(g_setterCall.fileName, "read:meta.bin");
    frame->ReadChiMetadata("other.bin", 1);
    // One set, one dump and one read reached a callback; the read for the missing entry 1 did not.
    EXPECT_EQ(g_setterCall.calls, 3);
    // Dump and read log the same text, so the two calls on entry 0 give two matches.
    EXPECT_EQ(FrameLogCount(ANDROID_LOG_INFO, "chiMetadata filename = meta.bin, index = 0"), 2u);
    // The message appears even for the missing entry, so it does not show that the callback ran.
    EXPECT_TRUE(FrameLogged(ANDROID_LOG_INFO, "chiMetadata filename = other.bin, index = 1"));
}

} // namespace
