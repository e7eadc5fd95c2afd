// Recording of the platform calls a hand-made road makes, their replay without the library, a replay
// whose call answers differently, and what is not recorded.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chi/cdkutils.h"
#include "chi/chimetadata.h"
#include "hostplatform/control/hostcallrecord.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/ledger.h"
#include "support/casename.h"
#include "support/holdertest.h"
#include "veda/vedaplatform.h"

namespace
{
using test::TestCamera;

// Formats a pointer as these tests expect DescribeCalls to print it: "0x" and hexadecimal digits
// without padding. The expected lines are built with it at run time, because object addresses
// differ from run to run.
std::string Hex(const void* pObject)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pObject));
    return text;
}

// Gives each test one camera holding one frame. The camera's image and metadata managers are
// separate objects, so a recorded call is told apart by the address of the manager it was made on.
class CallRecordTest : public test::HolderTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since AnnounceCamera and AddFrame are its helpers.
        test::HolderTest::SetUp();
        m_pCamera = &AnnounceCamera(0);
        m_seqId   = AddFrame(*m_pCamera, 5000000);
        // This is the status that the road's TbmStreamStatus call answers, and the value that the
        // expected description ends with.
        m_pCamera->Image()->SetStreamBufferStatus(m_seqId, TargetStreamBufferStatusValid, 3);
    }

    // The image target is looked up by the stream's address taken as an integer. It appears in a
    // recording as a plain decimal number and not as a slot, because no recorded call answered it.
    UINT64 ImageKey() const { return reinterpret_cast<uintptr_t>(m_pCamera->pImageStream.get()); }

    /// A small road: both buffers of one frame fetched, their targets, two tags, the image status, and
    /// both handles given back.
    void HandMadeRoad()
    {
        // The order of the calls below is part of the tests: fetches are calls 0 and 1, targets 2
        // and 3, tags 4 and 5, the status 6, the releases 7 and 8. The expected description and
        // the table of faults both use these positions, so a call added or moved here must be
        // followed there.
        host::HostTbm*            pImage    = m_pCamera->Image();
        host::HostTbm*            pMetadata = m_pCamera->Metadata();
        CHITARGETBUFFERINFOHANDLE hImage    = nullptr;
        CHITARGETBUFFERINFOHANDLE hMetadata = nullptr;
        // Fetched with TargetBufferAcquire, which the release at the end matches with its second
        // argument of 1. Such a release is recorded as TbmReleaseAcquired.
        pImage->GetTargetBuffers(m_seqId, 1, &hImage, 0, nullptr, 0, TargetBufferAcquire, 0);
        pMetadata->GetTargetBuffers(m_seqId, 1, &hMetadata, 0, nullptr, 0, TargetBufferAcquire, 0);
        pImage->GetTarget(hImage, ImageKey());
        ChiMetadata* pFrameMetadata =
            static_cast<ChiMetadata*>(pMetadata->GetTarget(hMetadata, test::kMetadataTargetId));
        // Without metadata only the two tag calls are left out. The status call and both releases
        // still run, so no handle is left held.
        if (pFrameMetadata != nullptr)
        {
            pFrameMetadata->GetTag(ChiTagSensorTimestamp);
            pFrameMetadata->GetTag("android.sensor", "timestamp");
        }
        // The answer is not looked at here; the tests read it from the recording.
        UINT32 status = 0;
        pImage->GetTargetStreamBufferStatus(hImage, ImageKey(), &status);
        pImage->ReleaseTargetBuffer(hImage, 1);
        pMetadata->ReleaseTargetBuffer(hMetadata, 1);
    }

    // Records just the road: the calls that SetUp made to announce the camera and add the frame
    // come before the start and stay out. The recording is shared and const, so one recording can
    // be described and replayed repeatedly.
    std::shared_ptr<const host::CallRecording> RecordHandMadeRoad()
    {
        host::StartCallRecording();
        HandMadeRoad();
        return host::StopCallRecording();
    }

    TestCamera* m_pCamera = nullptr;
    UINT32      m_seqId   = 0;
};

// Pins the text form of a recording. An answered object is given the next free slot, and later
// calls name the slot in place of the pointer: the image fetch answers #0, which the target,
// status and release calls on the image then pass. This is what lets a replay put its own handles
// where the road's were.
TEST_F(CallRecordTest, HandMadeRoadIsDescribedCallByCallWithItsArguments)
{
    std::shared_ptr<const host::CallRecording> pRecording = RecordHandMadeRoad();
    // The managers are the ones the road used, so their addresses can be taken after the
    // recording. They are not answers of recorded calls and therefore appear as addresses, not
    // slots.
    const std::string                          image      = Hex(m_pCamera->Image());
    const std::string                          metadata   = Hex(m_pCamera->Metadata());
    const std::string                          seq        = std::to_string(m_seqId);
    const std::string                          key        = std::to_string(ImageKey());

    // Slots: #0 and #1 the handles, #2 the stream buffer, #3 the frame's metadata, #4 and #5 the tag values.
    const std::vector<std::string> expected = {
        "TbmFetch(" + image + ", " + seq + ", 1, 0, null, 0, 1, 0, 1) -> 0 #0",
        "TbmFetch(" + metadata + ", " + seq + ", 1, 0, null, 0, 1, 0, 1) -> 0 #1",
        "TbmGetTarget(" + image + ", #0, " + key + ") -> 1 #2",
        "TbmGetTarget(" + metadata + ", #1, 7) -> 1 #3",
        "MetadataGetTagById(#3, " + std::to_string(ChiTagSensorTimestamp) + ", 0) -> 1 #4",
        "MetadataGetTagByName(#3, \"android.sensor\", \"timestamp\", 0) -> 1 #5",
        "TbmStreamStatus(" + image + ", #0, " + key + ", 1) -> " + std::to_string(TargetStreamBufferStatusValid),
        "TbmReleaseAcquired(" + image + ", #0, 1) -> 0",
        "TbmReleaseAcquired(" + metadata + ", #1, 1) -> 0",
    };
    EXPECT_EQ(host::DescribeCalls(*pRecording), expected);
    EXPECT_EQ(host::CallCount(*pRecording), expected.size());

    // Compared as a sequence, so the order of the kinds counts too; for this road it is the order
    // in which they first occur. The counts add up to the nine calls described above.
    const std::vector<std::pair<std::string, size_t>> counts = {
        {"TbmFetch", 2},        {"TbmGetTarget", 2},       {"MetadataGetTagById", 1}, {"MetadataGetTagByName", 1},
        {"TbmStreamStatus", 1}, {"TbmReleaseAcquired", 2},
    };
    EXPECT_EQ(host::CallKindCounts(*pRecording), counts);
}

TEST_F(CallRecordTest, PrintfLikeCallsAreRecordedWholeAndFormattedAgainByTheReplay)
{
    // Start from an empty list, so that the count of two further down covers only this test's own
    // record and the replay's.
    host::ClearVedaRecords();
    char                                  text[8] = {};
    Vev::Adapter::VEDA::VEDAPlatformImpl* pVeda   = Vev::Adapter::VEDA::VEDAPlatformImpl::GetInstance();
    host::StartCallRecording();
    // The text "abcdef-42" has 9 characters, but the buffer of 8 takes 7 and the terminator. The
    // caller sees "abcdef-" and the answer 9, while the recording keeps all nine characters.
    INT written = CdkUtils::SNPrintF(text, sizeof(text), "%s-%d", "abcdef", 42);
    pVeda->AddDataInfo("TAG", "file.cpp", "Fn", 12, "n=%d x=%.1f", 42, 1.5);
    std::shared_ptr<const host::CallRecording> pRecording = host::StopCallRecording();
    EXPECT_EQ(written, 9) << "the whole length, as vsnprintf answers";
    EXPECT_STREQ(text, "abcdef-");

    std::vector<std::string> calls = host::DescribeCalls(*pRecording);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "SNPrintF(1, 8, \"abcdef-42\") -> 9") << "recorded whole, not as cut";
    // Finding the prefix at position 0 makes this a "starts with" check. The formatted text and
    // the format itself are both required; whatever the description adds after the format is left
    // open.
    EXPECT_EQ(calls[1].rfind("VedaAddDataInfo(" + Hex(pVeda) +
                                 ", \"TAG\", \"file.cpp\", \"Fn\", 12, \"n=42 x=1.5\", "
                                 "\"n=%d x=%.1f\"",
                             0),
              0u)
        << calls[1];

    host::CallReplayer replayer(pRecording);
    // The replay repeats the VEDA call, which adds a second record beside the one the road made.
    ASSERT_TRUE(replayer.Run()) << replayer.Mismatch();
    std::vector<host::VedaRecord> records = host::VedaRecords();
    ASSERT_EQ(records.size(), 2u) << "the road's record and the replay's";
    for (const host::VedaRecord& record : records)
    {
        EXPECT_EQ(record.tag, "TAG");
        EXPECT_EQ(record.function, "Fn");
        EXPECT_EQ(record.line, 12);
        EXPECT_EQ(record.text, "n=42 x=1.5");
    }
    host::ClearVedaRecords();
}

// Runs one replayer three times, so a run must not depend on anything left over from the run
// before it.
TEST_F(CallRecordTest, ReplayIssuesTheRoadsCallsAgainAndLeavesTheLedgersClean)
{
    std::shared_ptr<const host::CallRecording> pRecording = RecordHandMadeRoad();
    // Taken once, after the recording. Each run adds one fetch, so the count is this value plus 1,
    // 2 and 3. It serves for the metadata as well, which the road fetches just as often as the
    // image.
    const UINT32                               fetches    = m_pCamera->Image()->FetchCount(m_seqId);
    host::CallReplayer                         replayer(pRecording);
    for (UINT32 run = 1; run <= 3; ++run)
    {
        ASSERT_TRUE(replayer.Run()) << replayer.Mismatch();
        EXPECT_TRUE(replayer.Mismatch().empty());
        EXPECT_EQ(m_pCamera->Image()->FetchCount(m_seqId), fetches + run) << "one image fetch per replay";
        EXPECT_EQ(m_pCamera->Metadata()->FetchCount(m_seqId), fetches + run);
        EXPECT_EQ(m_pCamera->Image()->PinCount(m_seqId), 0u) << "the replay gave its handle back";
        EXPECT_EQ(LedgerReport(), "");
    }
}

// A recording may end with handles still held. The replay then ends in the same state and does not
// tidy up by itself, unlike a replay that stops at a mismatch.
TEST_F(CallRecordTest, RoadLeftHoldingHandlesIsReplayedHoldingThemToo)
{
    host::StartCallRecording();
    CHITARGETBUFFERINFOHANDLE hImage = nullptr;
    m_pCamera->Image()->GetTargetBuffers(m_seqId, 1, &hImage, 0, nullptr, 0, TargetBufferPeek, 0);
    std::shared_ptr<const host::CallRecording> pRecording = host::StopCallRecording();
    // Released only after the recording has stopped, so the release is not part of it. It also
    // leaves the ledger without the road's handle, and the one found after the replay can only be
    // the replay's.
    m_pCamera->Image()->ReleaseTargetBuffer(hImage);

    host::CallReplayer replayer(pRecording);
    ASSERT_TRUE(replayer.Run()) << replayer.Mismatch();
    std::vector<host::OutstandingHandle> held = host::Ledger::Get().OutstandingHandles();
    ASSERT_EQ(held.size(), 1u) << "the replay holds what the road held";
    EXPECT_NE(held[0].handle, hImage);
    // The recording has no release to replay, so the test gives the handle back itself.
    EXPECT_EQ(m_pCamera->Image()->ReleaseTargetBuffer(held[0].handle), CDKResultSuccess);
}

// One answer to falsify during a replay. The field nth counts from 1 among the calls of its site,
// whereas the number in the mismatch text counts from 0 over the whole recording: the second
// TbmGetTarget is "call 3".
struct FailCase
{
    const char*    name;
    host::CallSite site;
    UINT64         nth;
    const char*    call; ///< how the mismatch names the first call that answered differently
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is shown by its name
// and not as raw bytes.
void PrintTo(const FailCase& failCase, std::ostream* pStream)
{
    *pStream << failCase.name;
}

class ReplayMismatchTest : public CallRecordTest, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(ReplayMismatchTest, ReplayStopsAtTheFirstDifferentAnswerAndGivesBackWhatItHolds)
{
    const FailCase&                            failCase   = GetParam();
    std::shared_ptr<const host::CallRecording> pRecording = RecordHandMadeRoad();
    host::CallReplayer                         replayer(pRecording);

    // Armed only after the road is recorded, so the count covers the replay's calls alone and the
    // road keeps its good answers.
    host::FailCountedCallAt(failCase.site, failCase.nth);
    EXPECT_FALSE(replayer.Run());
    // Disarmed before the checks below, which query the platform themselves, and before the second
    // replay.
    host::DisarmCallCounting();
    EXPECT_TRUE(host::InjectedFailureHappened());
    EXPECT_NE(replayer.Mismatch().find(failCase.call), std::string::npos) << replayer.Mismatch();
    // Holds for every position of the fault: with the first fetch failing nothing was taken, with
    // a later one the handles fetched so far must be given back, and with the release failing the
    // handle must still not stay pinned.
    EXPECT_EQ(m_pCamera->Image()->PinCount(m_seqId), 0u);
    EXPECT_EQ(m_pCamera->Metadata()->PinCount(m_seqId), 0u);
    EXPECT_EQ(LedgerReport(), "");

    // The same replayer is used again, so a failed run must leave neither slots nor an old
    // mismatch text behind.
    ASSERT_TRUE(replayer.Run()) << "without the fault the replay matches again: " << replayer.Mismatch();
    EXPECT_TRUE(replayer.Mismatch().empty());
}

// Both tag lookups share the site MetadataGetTag, so the lookup by name is its second call
// although it is the first of its kind in the recording.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReplayMismatchTest,
    ::testing::Values(FailCase{"first fetch", host::CallSite::TbmFetch, 1, "call 0 TbmFetch"},
                      FailCase{"second fetch", host::CallSite::TbmFetch, 2, "call 1 TbmFetch"},
                      FailCase{"metadata target", host::CallSite::TbmGetTarget, 2, "call 3 TbmGetTarget"},
                      FailCase{"tag by id", host::CallSite::MetadataGetTag, 1, "call 4 MetadataGetTagById"},
                      FailCase{"tag by name", host::CallSite::MetadataGetTag, 2, "call 5 MetadataGetTagByName"},
                      FailCase{"stream status", host::CallSite::TbmStreamStatus, 1, "call 6 TbmStreamStatus"},
                      FailCase{"release", host::CallSite::TbmRelease, 1, "call 7 TbmReleaseAcquired"}),
    [](const ::testing::TestParamInfo<FailCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

// Makes the same road in three ways that must leave no trace, with one ordinary call as the
// control that recording was on.
TEST_F(CallRecordTest, OnlyTheRecordingThreadsCountedCallsAreRecorded)
{
    host::StartCallRecording();
    std::thread other([this] { HandMadeRoad(); });
    // Joined while recording is still on, so the whole road of the other thread falls inside the
    // recorded time and is left out because of its thread alone.
    other.join();
    {
        // The braces end the scope before the next call, which has to be counted again to be
        // recorded.
        host::UncountedScope uncounted;
        HandMadeRoad();
    }
    m_pCamera->Image()->CheckSequenceIdExists(m_seqId);
    std::shared_ptr<const host::CallRecording> pRecording = host::StopCallRecording();
    EXPECT_EQ(host::DescribeCalls(*pRecording),
              std::vector<std::string>{"TbmSequenceIdExists(" + Hex(m_pCamera->Image()) + ", " +
                                       std::to_string(m_seqId) + ") -> 1"});

    HandMadeRoad();
    // Stopping without a start answers an empty recording, not null, so the result can be
    // dereferenced.
    EXPECT_EQ(host::CallCount(*host::StopCallRecording()), 0u) << "nothing is recorded while recording is off";
}

} // namespace
