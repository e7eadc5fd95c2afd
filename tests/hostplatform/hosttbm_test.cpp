// Tests of the host target buffer manager: queue, targets, blocking fetch, handle ledger, faults.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "chi/chimetadata.h"
#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hosttbm.h"
#include "hostplatformfixture.h"

namespace test
{
namespace
{

// Key under which MakeMetadataTbm registers its metadata target. GetTarget finds the target with
// exactly this value, and tests use the value plus one as a key that must miss.
const UINT32 kMetadataTargetId = 7;

/// What a single-handle fetch gave.
struct Fetched
{
    CDKResult                 result;
    // Equals Untouched() if the fetch left the slot alone. Null means the fetch wrote a null, so
    // the two outcomes can be told apart.
    CHITARGETBUFFERINFOHANDLE handle;
};

/// A value no TBM writes, to see whether a handle slot was touched.
CHITARGETBUFFERINFOHANDLE Untouched()
{
    // Static, so each call gives the same address and two results can be compared with ==. The
    // address is also non-null, which keeps it distinct from a handle slot that was set to null.
    static int s_marker = 0;
    return &s_marker;
}

// Fetches one handle through the same GetTargetBuffers call that the multi-buffer tests make
// directly. With the default timeout of 0, a frame still being produced answers CDKResultETimeout
// without waiting, so tests that want to block must pass a timeout.
Fetched FetchOne(host::HostTbm* pTbm, UINT32 seqId, UINT32 mode, UINT64 timeoutMs = 0)
{
    // Both fields start with values that a successful fetch has to replace, so a fetch that writes
    // nothing cannot look like a success.
    Fetched fetched = {CDKResultEFailed, Untouched()};
    fetched.result  = pTbm->GetTargetBuffers(seqId, 1, &fetched.handle, 1, nullptr, 0, mode, timeoutMs);
    return fetched;
}

/// Gives a handle back with the release form of its mode.
CDKResult ReleaseAsFetched(host::HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT32 mode)
{
    // The two overloads are not interchangeable: an acquired handle needs the two-argument form
    // with flag 1, a peeked one the single-argument form. Crossing them is a violation, as the
    // release mistake table below checks.
    return mode == TargetBufferAcquire ? pTbm->ReleaseTargetBuffer(handle, 1) : pTbm->ReleaseTargetBuffer(handle);
}

// Makes a TBM with a metadata target and no stream, so MetadataOf answers for its frames while
// StreamBufferOf gives null. The default name "meta" appears in expected violation texts, so
// changing it breaks those tests.
host::HostTbm* MakeMetadataTbm(UINT32 capacity = 8, UINT32 firstSequenceId = 0, const std::string& name = "meta")
{
    host::TbmOptions options;
    options.name             = name;
    options.capacity         = capacity;
    options.metadataTargetId = kMetadataTargetId;
    options.firstSequenceId  = firstSequenceId;
    return host::HostTbm::Create(options);
}

ChiStream MakeStream(UINT32 format, UINT32 width, UINT32 height)
{
    // Zeroed first, so the fields not set here have a known value.
    ChiStream stream = {};
    stream.format    = format;
    stream.width     = width;
    stream.height    = height;
    return stream;
}

// Makes a TBM with a stream and no metadata target. The address of the stream is the key for
// GetTarget and comes back in ChiStreamBuffer::pStream, so the caller must keep the stream alive
// and in place while the TBM is in use.
host::HostTbm* MakeImageTbm(ChiStream* pStream, UINT32 capacity = 8, const std::string& name = "image")
{
    host::TbmOptions options;
    options.name     = name;
    options.capacity = capacity;
    options.pStream  = pStream;
    return host::HostTbm::Create(options);
}

/// Waits, in real time and at most `limit`, until `condition` holds.
bool AwaitCondition(const std::function<bool()>& condition,
                    std::chrono::milliseconds    limit = std::chrono::milliseconds(5000))
{
    // The steady clock does not jump when the system time is changed, so the limit holds.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        // The condition is tested before the deadline in each round, so one that already holds
        // gives true even with a limit of zero.
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

using HostTbmTest = HostPlatformTest;

TEST_F(HostTbmTest, FramesMoveFromProducerToConsumerInCompletionOrder)
{
    // Starting at 10 instead of 0 shows that numbering follows firstSequenceId, and leaves 9 as an
    // id below the range for the last check.
    host::HostTbm* pTbm = MakeMetadataTbm(8, 10);
    EXPECT_EQ(pTbm->BeginFrame(), 10u);
    EXPECT_EQ(pTbm->BeginFrame(), 11u);
    EXPECT_EQ(pTbm->BeginFrame(), 12u);
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionProducer, 1), (std::vector<UINT32>{10, 11, 12}));
    EXPECT_TRUE(pTbm->GetAllSequenceId(SearchOptionConsumer, 1).empty());

    // Completed out of order on purpose. The consumer list must then read {12, 10}, which is
    // completion order, while the list of all frames stays ascending whatever state each frame is
    // in.
    pTbm->CompleteFrame(12);
    pTbm->CompleteFrame(10);
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionProducer, 1), (std::vector<UINT32>{11}));
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionConsumer, 1), (std::vector<UINT32>{12, 10}));
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionAll, 0), (std::vector<UINT32>{10, 11, 12}));
    // AddCompletedFrame draws its id from the same counter as BeginFrame, so it gets 13 after 10
    // to 12, and it joins the end of the consumer list.
    EXPECT_EQ(pTbm->AddCompletedFrame(), 13u);
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionConsumer, 0), (std::vector<UINT32>{12, 10, 13}));

    // A frame exists while it is still being produced (11) as well as once it is complete (13).
    // Ids not yet handed out (14) or below the first one (9) do not.
    EXPECT_NE(pTbm->CheckSequenceIdExists(11), 0);
    EXPECT_NE(pTbm->CheckSequenceIdExists(13), 0);
    EXPECT_EQ(pTbm->CheckSequenceIdExists(14), 0);
    EXPECT_EQ(pTbm->CheckSequenceIdExists(9), 0);
}

TEST_F(HostTbmTest, CompletingAFrameNotBeingProducedIsAViolation)
{
    host::HostTbm* pTbm = MakeMetadataTbm();
    UINT32         seq  = pTbm->AddCompletedFrame();
    // The frame is already complete, so this is a second completion. The next call names an id
    // that was never begun. Both are recorded, and neither adds an entry to the consumer list.
    pTbm->CompleteFrame(seq);
    pTbm->CompleteFrame(seq + 5);
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionConsumer, 1), (std::vector<UINT32>{seq}));
    ExpectViolationsAndReset({"not being produced", "not being produced"});
}

TEST_F(HostTbmTest, CompleteFramesOverCapacityAreRecycledOldestFirst)
{
    host::HostTbm* pTbm      = MakeMetadataTbm(2);
    UINT32         producing = pTbm->BeginFrame(); // seq 0 stays in the producer list throughout
    // With capacity 2, frames 1 and 2 fill the queue, frame 3 pushes out 1, and frame 4 pushes out
    // 2, which leaves {3, 4}.
    for (int i = 0; i < 4; ++i)
    {
        pTbm->AddCompletedFrame(); // seq 1..4
    }
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionConsumer, 1), (std::vector<UINT32>{3, 4}));
    // Three frames are listed although the capacity is 2: the limit applies to complete frames,
    // and the one still being produced does not count towards it.
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionAll, 1), (std::vector<UINT32>{producing, 3, 4}));
    EXPECT_EQ(pTbm->CheckSequenceIdExists(1), 0);
    EXPECT_EQ(pTbm->CheckSequenceIdExists(2), 0);
    EXPECT_EQ(pTbm->MetadataOf(1), nullptr);
    // A recycled frame answers as an unknown id, not as a timeout, because no wait could bring it
    // back.
    EXPECT_EQ(FetchOne(pTbm, 1, TargetBufferPeek).result, CDKResultENoSuch);
    // Frame 0 has the lowest id but is the newest to complete, so 3 is recycled and {4, 0}
    // remains. Age is measured by completion, not by sequence id.
    pTbm->CompleteFrame(producing);
    EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionConsumer, 1), (std::vector<UINT32>{4, producing}));
}

TEST_F(HostTbmTest, PinnedFrameSurvivesRecyclingUntilReleased)
{
    // A peek must pin a frame just as an acquire does, so both modes go through the same steps.
    for (UINT32 mode : {TargetBufferAcquire, TargetBufferPeek})
    {
        SCOPED_TRACE(mode);
        host::HostTbm* pTbm = MakeMetadataTbm(2);
        pTbm->AddCompletedFrame(); // 0
        pTbm->AddCompletedFrame(); // 1
        // Pins the oldest frame. The queue then goes from {0, 1} to {0, 2} to {0, 3}: each new
        // frame replaces the one after the pinned frame, and the capacity of 2 still holds.
        Fetched pinned = FetchOne(pTbm, 0, mode);
        ASSERT_EQ(pinned.result, CDKResultSuccess);

        pTbm->AddCompletedFrame(); // 2: recycles 1, the oldest unpinned
        pTbm->AddCompletedFrame(); // 3: recycles 2
        EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionConsumer, 1), (std::vector<UINT32>{0, 3}));
        EXPECT_NE(pTbm->CheckSequenceIdExists(0), 0);
        EXPECT_EQ(pTbm->PinCount(0), 1u);

        EXPECT_EQ(ReleaseAsFetched(pTbm, pinned.handle, mode), CDKResultSuccess);
        // Dropping the last pin makes the frame eligible for recycling. The frame goes when the
        // next completed frame needs its place.
        EXPECT_EQ(pTbm->PinCount(0), 0u);
        pTbm->AddCompletedFrame(); // 4: now frame 0 is the oldest unpinned
        EXPECT_EQ(pTbm->GetAllSequenceId(SearchOptionConsumer, 1), (std::vector<UINT32>{3, 4}));
        EXPECT_EQ(pTbm->CheckSequenceIdExists(0), 0);
        // Clears the TBM and the ledger, so the second mode starts from the same state as the
        // first.
        host::ResetPlatform();
    }
}

TEST_F(HostTbmTest, MetadataOfARecycledFrameStaysReadable)
{
    // With room for one complete frame, the next completed frame is enough to recycle this one.
    host::HostTbm* pTbm     = MakeMetadataTbm(1);
    UINT32         seq      = pTbm->BeginFrame();
    ChiMetadata*   pMeta    = pTbm->MetadataOf(seq);
    INT64          expected = 123456789;
    ASSERT_NE(pMeta, nullptr);
    ASSERT_EQ(pMeta->SetTag(ChiTagSensorTimestamp, &expected, 1, 0), CDKResultSuccess);
    pTbm->CompleteFrame(seq);
    // The first of these frames recycles seq, and the second recycles the first. Two rounds give a
    // metadata object that was reused too early the chance to lose its tag.
    pTbm->AddCompletedFrame();
    pTbm->AddCompletedFrame();
    ASSERT_EQ(pTbm->CheckSequenceIdExists(seq), 0);
    // Callers read metadata after giving its handle back; the object must still be there.
    const INT64* pValue = static_cast<const INT64*>(pMeta->GetTag(ChiTagSensorTimestamp));
    ASSERT_NE(pValue, nullptr);
    EXPECT_EQ(*pValue, expected);
}

TEST_F(HostTbmTest, TargetsAreKeyedByStreamOrMetadataTargetId)
{
    ChiStream        stream      = MakeStream(ChiStreamFormatRaw10, 64, 8);
    // Same contents at another address. Looking it up must fail, which shows that the key is the
    // stream's address and not its format or size.
    ChiStream        other       = stream;
    int              privateData = 0;
    host::TbmOptions options;
    options.name            = "image";
    options.pStream         = &stream;
    // An arbitrary address: the test only checks that it arrives unchanged in the pPrivate field
    // of the frame's stream buffer.
    options.pBufferPrivate  = &privateData;
    host::HostTbm* pImage   = host::HostTbm::Create(options);
    host::HostTbm* pMeta    = MakeMetadataTbm();
    UINT32         imageSeq = pImage->AddCompletedFrame();
    UINT32         metaSeq  = pMeta->AddCompletedFrame();

    Fetched image = FetchOne(pImage, imageSeq, TargetBufferAcquire);
    Fetched meta  = FetchOne(pMeta, metaSeq, TargetBufferPeek);
    ASSERT_EQ(image.result, CDKResultSuccess);
    ASSERT_EQ(meta.result, CDKResultSuccess);

    // GetTarget takes one 64-bit key for both kinds of target, so a stream pointer is cast to an
    // integer, while a metadata target id is passed as it is.
    auto* pBuffer = static_cast<ChiStreamBuffer*>(pImage->GetTarget(image.handle, reinterpret_cast<UINT64>(&stream)));
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_EQ(pBuffer, pImage->StreamBufferOf(imageSeq));
    EXPECT_EQ(pBuffer->size, sizeof(ChiStreamBuffer));
    EXPECT_EQ(pBuffer->pStream, &stream);
    EXPECT_EQ(pBuffer->pPrivate, &privateData);
    EXPECT_EQ(pBuffer->bufferInfo.bufferType, static_cast<UINT32>(ChiGralloc));
    EXPECT_NE(pBuffer->bufferInfo.phBufferHandle, nullptr);
    EXPECT_EQ(host::BufferSize(pBuffer->bufferInfo), host::FrameBufferSize(stream));
    EXPECT_EQ(pImage->GetTarget(image.handle, reinterpret_cast<UINT64>(&other)), nullptr);
    // An image TBM has no target under the metadata id and no metadata object for its frame. The
    // metadata TBM is checked the other way round below.
    EXPECT_EQ(pImage->GetTarget(image.handle, kMetadataTargetId), nullptr);
    EXPECT_EQ(pImage->MetadataOf(imageSeq), nullptr);

    EXPECT_EQ(pMeta->GetTarget(meta.handle, kMetadataTargetId), pMeta->MetadataOf(metaSeq));
    EXPECT_NE(pMeta->MetadataOf(metaSeq), nullptr);
    EXPECT_EQ(pMeta->GetTarget(meta.handle, kMetadataTargetId + 1), nullptr);
    EXPECT_EQ(pMeta->StreamBufferOf(metaSeq), nullptr);

    // Removing the target takes it from the frame but leaves the frame and its handles. The
    // lookups below give null, yet both handles are still valid to release.
    pImage->RemoveTarget(imageSeq);
    pMeta->RemoveTarget(metaSeq);
    EXPECT_EQ(pImage->GetTarget(image.handle, reinterpret_cast<UINT64>(&stream)), nullptr);
    EXPECT_EQ(pMeta->GetTarget(meta.handle, kMetadataTargetId), nullptr);

    // Each release matches the mode of its fetch above: the image handle was acquired, the
    // metadata handle was peeked.
    EXPECT_EQ(pImage->ReleaseTargetBuffer(image.handle, 1), CDKResultSuccess);
    EXPECT_EQ(pMeta->ReleaseTargetBuffer(meta.handle), CDKResultSuccess);
}

TEST_F(HostTbmTest, FrameBuffersHaveTheSizeTheirFormatNeeds)
{
    struct Case
    {
        UINT32 format;
        UINT32 width;
        UINT32 height;
        // Expected size of the whole buffer, checked both against the computed FrameBufferSize and
        // against the buffer that a frame really gets.
        SIZE_T bytes;
    };
    // For 100x10 pixels: Raw16 takes 2 bytes a pixel, 2000 in all; Raw10 takes 10 bits, 1250;
    // YCbCr420 takes 1.5 bytes, 1500. Raw12 also takes 1.5 bytes but on the padded width, so 128 *
    // 10 * 1.5 = 1920, the same as for a true width of 128. An empty stream still needs 1 byte, so
    // a size is never zero here.
    const Case cases[] = {
        {ChiStreamFormatRaw16, 100, 10, 2000},
        {ChiStreamFormatRaw12, 100, 10, 1920}, // width rounded up to 128
        {ChiStreamFormatRaw12, 128, 10, 1920},
        {ChiStreamFormatRaw10, 100, 10, 1250},
        {ChiStreamFormatYCbCr420_888, 100, 10, 1500},
        {ChiStreamFormatBlob, 8, 2, 20},
        {ChiStreamFormatRaw10, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        // std::hex stays in force on the stream, so std::dec is needed to print the width and
        // height as decimal numbers.
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.format << std::dec << " " << c.width << "x"
                                        << c.height);
        ChiStream      stream = MakeStream(c.format, c.width, c.height);
        host::HostTbm* pTbm   = MakeImageTbm(&stream);
        UINT32         seq    = pTbm->AddCompletedFrame();
        ASSERT_NE(pTbm->StreamBufferOf(seq), nullptr);
        EXPECT_EQ(host::FrameBufferSize(stream), c.bytes);
        EXPECT_EQ(host::BufferSize(pTbm->StreamBufferOf(seq)->bufferInfo), c.bytes);
        // Resets while the stream of this round is still in scope, as the TBM was given its
        // address.
        host::ResetPlatform();
    }
}

TEST_F(HostTbmTest, RecycledImageBuffersAreReusedByLaterFrames)
{
    ChiStream      stream = MakeStream(ChiStreamFormatRaw16, 16, 4);
    host::HostTbm* pTbm   = MakeImageTbm(&stream, 2);
    UINT32         first  = pTbm->AddCompletedFrame();
    UINT32         second = pTbm->AddCompletedFrame();
    // Both frames are held at the same time, so they must not share a buffer.
    EXPECT_NE(pTbm->StreamBufferOf(first)->bufferInfo.phBufferHandle,
              pTbm->StreamBufferOf(second)->bufferInfo.phBufferHandle);
    // Each of these frames recycles an older one. Without reuse, the twelve frames of this test
    // would need twelve buffers.
    for (int i = 0; i < 10; ++i)
    {
        pTbm->AddCompletedFrame();
    }
    // Two frames held, and one buffer in hand for the next frame: the pool does not grow.
    EXPECT_EQ(host::LiveBufferCount(), 3u);
}

TEST_F(HostTbmTest, FetchOfSeveralBuffersGivesDistinctHandlesThatEachPin)
{
    host::HostTbm*            pTbm       = MakeMetadataTbm();
    UINT32                    seq        = pTbm->AddCompletedFrame();
    CHITARGETBUFFERINFOHANDLE handles[3] = {};
    // One call for three buffers of the same frame. Each handle counts as its own pin and its own
    // ledger entry, so all three have to be released before the count is back to 0.
    ASSERT_EQ(pTbm->GetTargetBuffers(seq, 3, handles, 1, nullptr, 0, TargetBufferAcquire, 0), CDKResultSuccess);
    EXPECT_NE(handles[0], nullptr);
    // The three handles are compared pair by pair, since a shared handle could not be tracked or
    // released separately.
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[1], handles[2]);
    EXPECT_NE(handles[0], handles[2]);
    EXPECT_EQ(pTbm->PinCount(seq), 3u);
    EXPECT_EQ(host::Ledger::Get().OutstandingHandles().size(), 3u);
    for (CHITARGETBUFFERINFOHANDLE handle : handles)
    {
        EXPECT_EQ(CHITargetBufferManager::GetSequenceId(handle), seq);
        EXPECT_EQ(pTbm->ReleaseTargetBuffer(handle, 1), CDKResultSuccess);
    }
    EXPECT_EQ(pTbm->PinCount(seq), 0u);
}

TEST_F(HostTbmTest, BadFetchArgumentsAreViolations)
{
    host::HostTbm*            pTbm                                           = MakeMetadataTbm();
    UINT32                    seq                                            = pTbm->AddCompletedFrame();
    // One slot more than the largest permitted fetch, so the oversized request below names an
    // array that really has that many elements.
    CHITARGETBUFFERINFOHANDLE handles[host::HostTbm::MaxBuffersPerFetch + 1] = {};
    EXPECT_EQ(pTbm->GetTargetBuffers(seq, 1, nullptr, 1, nullptr, 0, TargetBufferAcquire, 0), CDKResultEInvalidPointer);
    EXPECT_EQ(pTbm->GetTargetBuffers(seq, 0, handles, 1, nullptr, 0, TargetBufferAcquire, 0), CDKResultEInvalidArg);
    // The expected text "for 17 buffers" follows from a limit of 16 plus one.
    EXPECT_EQ(pTbm->GetTargetBuffers(seq, host::HostTbm::MaxBuffersPerFetch + 1, handles, 1, nullptr, 0,
                                     TargetBufferAcquire, 0),
              CDKResultEInvalidArg);
    // Peek is mode 0 and acquire is mode 1, as the violation texts in the release tests show, so 2
    // is the first value that is neither.
    EXPECT_EQ(pTbm->GetTargetBuffers(seq, 1, handles, 1, nullptr, 0, 2, 0), CDKResultEInvalidArg);
    // A rejected fetch must leave nothing behind: no pin and no ledger entry, even though the
    // frame itself exists and is complete.
    EXPECT_EQ(pTbm->PinCount(seq), 0u);
    EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty());
    ExpectViolationsAndReset({"null handle array", "for 0 buffers", "for 17 buffers", "with mode 2"});
}

TEST_F(HostTbmTest, UnknownSequenceIdAnswersNoSuchAndWritesNoHandle)
{
    host::HostTbm* pTbm = MakeMetadataTbm();
    pTbm->AddCompletedFrame();
    // The timeout is non-zero, yet the answer is CDKResultENoSuch and not a timeout: waiting is
    // for frames that have been begun.
    Fetched fetched = FetchOne(pTbm, 42, TargetBufferAcquire, 1000);
    EXPECT_EQ(fetched.result, CDKResultENoSuch);
    EXPECT_EQ(fetched.handle, Untouched());
    // Fetches are counted by the id that was asked for, even if no such frame exists, and a failed
    // fetch counts too.
    EXPECT_EQ(pTbm->FetchCount(42), 1u);
    EXPECT_EQ(pTbm->FetchCount(0), 0u);
    EXPECT_EQ(pTbm->TotalFetchCount(), 1u);
}

TEST_F(HostTbmTest, HandlesAreRecordedWithTheirModeUntilGivenBack)
{
    host::HostTbm* pTbm     = MakeMetadataTbm(8, 0, "cam0-meta");
    UINT32         seq      = pTbm->AddCompletedFrame();
    Fetched        acquired = FetchOne(pTbm, seq, TargetBufferAcquire);
    Fetched        peeked   = FetchOne(pTbm, seq, TargetBufferPeek);
    ASSERT_EQ(acquired.result, CDKResultSuccess);
    ASSERT_EQ(peeked.result, CDKResultSuccess);

    // The ledger lists handles in the order they were fetched, so the acquired one is at index 0
    // and the peeked one at index 1.
    std::vector<host::OutstandingHandle> outstanding = host::Ledger::Get().OutstandingHandles();
    ASSERT_EQ(outstanding.size(), 2u);
    EXPECT_EQ(outstanding[0].tbmName, "cam0-meta");
    EXPECT_EQ(outstanding[0].sequenceId, seq);
    EXPECT_EQ(outstanding[0].mode, TargetBufferAcquire);
    EXPECT_EQ(outstanding[0].handle, acquired.handle);
    EXPECT_EQ(outstanding[1].mode, TargetBufferPeek);
    EXPECT_EQ(outstanding[1].handle, peeked.handle);
    EXPECT_NE(host::Ledger::Get().Report().find("cam0-meta"), std::string::npos);

    EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(acquired.handle), pTbm);
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(peeked.handle), seq);
    EXPECT_EQ(pTbm->FetchCount(seq), 2u);

    // Releases the newer handle first. The entry that remains must be the older one, which shows
    // that entries are removed by handle and not by position.
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(peeked.handle), CDKResultSuccess);
    ASSERT_EQ(host::Ledger::Get().OutstandingHandles().size(), 1u);
    EXPECT_EQ(host::Ledger::Get().OutstandingHandles()[0].handle, acquired.handle);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(acquired.handle, 1), CDKResultSuccess);
}

TEST_F(HostTbmTest, HandleQueriesOnUnknownHandles)
{
    // The address of a local variable serves as a handle that is not null but was issued by no
    // TBM.
    int unknown = 0;
    // The product probes handles with GetTargetBufferManager: no violation for that.
    EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(&unknown), nullptr);
    EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(nullptr), nullptr);
    EXPECT_TRUE(Violations().empty());
    // Asking for the sequence id of an unknown handle is recorded, unlike the owner query above,
    // and gives InvalidSequenceId. It comes after the check for no violations because it adds one.
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(&unknown), host::HostTbm::InvalidSequenceId);
    ExpectViolationsAndReset({"GetSequenceId of handle"});
}

TEST_F(HostTbmTest, HandleGivenBackStillNamesItsTbmSoASecondReleaseIsCaught)
{
    host::HostTbm* pTbm    = MakeMetadataTbm();
    UINT32         seq     = pTbm->AddCompletedFrame();
    Fetched        fetched = FetchOne(pTbm, seq, TargetBufferAcquire);
    ASSERT_EQ(pTbm->ReleaseTargetBuffer(fetched.handle, 1), CDKResultSuccess);
    // A caller that releases through the owner of the handle reaches the TBM again.
    CHITargetBufferManager* pOwner = CHITargetBufferManager::GetTargetBufferManager(fetched.handle);
    // If the owner were forgotten on release, this would be null, and the second release below
    // would never reach the TBM that has to report it.
    ASSERT_EQ(pOwner, pTbm);
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(fetched.handle), seq);
    EXPECT_EQ(pOwner->ReleaseTargetBuffer(fetched.handle, 1), CDKResultEInvalidArg);
    ExpectViolationsAndReset({"a second time"});
}

TEST_F(HostTbmTest, EachReleaseMistakeIsOneViolationAndNeverCrashes)
{
    // One mistake in handling a fetched handle, with everything it should lead to: the result, a
    // piece of the violation text, and whether the handle is still held afterwards.
    struct Case
    {
        const CHAR* name;
        UINT32      fetchMode;
        /// Makes the mistake with the fetched handle; answers the result of the faulty release.
        std::function<CDKResult(host::HostTbm* pTbm, host::HostTbm* pOther, CHITARGETBUFFERINFOHANDLE h)> mistake;
        CDKResult                                                                                         result;
        const CHAR*                                                                                       violation;
        bool stillOutstanding; ///< the fetched handle is not given back by the mistake
    };
    // Static, so the lambda in the table can name it without a capture.
    static int unknown = 0;
    // The first three rows use the wrong form on the right TBM: the call reports an error but
    // still gives the handle back. The last three do not reach the fetched handle on its own TBM,
    // so it stays outstanding. In the double release, the handle is gone after the first, correct
    // call.
    const Case cases[] = {
        {"acquired handle released as a peek", TargetBufferAcquire,
         [](host::HostTbm* pTbm, host::HostTbm*, CHITARGETBUFFERINFOHANDLE h) { return pTbm->ReleaseTargetBuffer(h); },
         CDKResultEInvalidArg, "fetched with mode 1", false},
        {"peeked handle released as acquired", TargetBufferPeek,
         [](host::HostTbm* pTbm, host::HostTbm*, CHITARGETBUFFERINFOHANDLE h)
         { return pTbm->ReleaseTargetBuffer(h, 1); },
         CDKResultEInvalidArg, "fetched with mode 0", false},
        {"acquired flag other than 1", TargetBufferAcquire,
         [](host::HostTbm* pTbm, host::HostTbm*, CHITARGETBUFFERINFOHANDLE h)
         { return pTbm->ReleaseTargetBuffer(h, 0); },
         CDKResultEInvalidArg, "ReleaseTargetBuffer(h, 0)", false},
        {"double release", TargetBufferAcquire,
         [](host::HostTbm* pTbm, host::HostTbm*, CHITARGETBUFFERINFOHANDLE h)
         {
             // The correct release has to succeed, otherwise the second call would not be a double
             // release.
             EXPECT_EQ(pTbm->ReleaseTargetBuffer(h, 1), CDKResultSuccess);
             return pTbm->ReleaseTargetBuffer(h, 1);
         },
         CDKResultEInvalidArg, "a second time", false},
        {"handle no TBM issued", TargetBufferPeek,
         [](host::HostTbm* pTbm, host::HostTbm*, CHITARGETBUFFERINFOHANDLE)
         { return pTbm->ReleaseTargetBuffer(&unknown); },
         CDKResultEInvalidArg, "that no TBM issued", true},
        {"null handle", TargetBufferAcquire,
         [](host::HostTbm* pTbm, host::HostTbm*, CHITARGETBUFFERINFOHANDLE)
         { return pTbm->ReleaseTargetBuffer(nullptr, 1); },
         CDKResultEInvalidArg, "null handle", true},
        {"handle of another TBM", TargetBufferAcquire,
         [](host::HostTbm*, host::HostTbm* pOther, CHITARGETBUFFERINFOHANDLE h)
         { return pOther->ReleaseTargetBuffer(h, 1); },
         CDKResultEInvalidArg, "of TBM 'first'", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host::HostTbm* pTbm   = MakeMetadataTbm(8, 0, "first");
        // Both TBMs number from 0 and each gets one frame, so the fetched frame's id exists in
        // both. The release on the wrong TBM must therefore be refused because of the handle, not
        // because the id is unknown.
        host::HostTbm* pOther = MakeMetadataTbm(8, 0, "second");
        UINT32         seq    = pTbm->AddCompletedFrame();
        pOther->AddCompletedFrame();
        Fetched fetched = FetchOne(pTbm, seq, c.fetchMode);
        ASSERT_EQ(fetched.result, CDKResultSuccess);

        EXPECT_EQ(c.mistake(pTbm, pOther, fetched.handle), c.result);
        // The ledger and the pin count have to agree: a handle that is still outstanding keeps
        // exactly one pin on its frame.
        EXPECT_EQ(host::Ledger::Get().OutstandingHandles().size(), c.stillOutstanding ? 1u : 0u);
        EXPECT_EQ(pTbm->PinCount(seq), c.stillOutstanding ? 1u : 0u);
        // Gives back the handle that the mistake left outstanding, in the correct form, so that
        // the mistake stays the one violation of this round.
        if (c.stillOutstanding)
        {
            EXPECT_EQ(ReleaseAsFetched(pTbm, fetched.handle, c.fetchMode), CDKResultSuccess);
        }
        ExpectViolationsAndReset({c.violation});
    }
}

TEST_F(HostTbmTest, HandleUsedAfterGivingItBackIsAViolation)
{
    host::HostTbm* pTbm    = MakeMetadataTbm();
    UINT32         seq     = pTbm->AddCompletedFrame();
    Fetched        fetched = FetchOne(pTbm, seq, TargetBufferPeek);
    ASSERT_EQ(pTbm->ReleaseTargetBuffer(fetched.handle), CDKResultSuccess);
    // An arbitrary value, used to see that the refused status query does not write its output.
    UINT32 status = 77;
    EXPECT_EQ(pTbm->GetTarget(fetched.handle, kMetadataTargetId), nullptr);
    EXPECT_EQ(pTbm->GetTargetStreamBufferStatus(fetched.handle, kMetadataTargetId, &status), CDKResultEInvalidArg);
    EXPECT_EQ(status, 77u);
    ExpectViolationsAndReset({"GetTarget on TBM 'meta' with handle", "GetTargetStreamBufferStatus on TBM 'meta'"});
}

TEST_F(HostTbmTest, FetchOfAFrameBeingProducedWaitsForItsCompletion)
{
    host::HostTbm*    pTbm = MakeMetadataTbm();
    UINT32            seq  = pTbm->BeginFrame();
    // Atomic because this thread reads it while the fetching thread may be writing it. The plain
    // `fetched` is read only after join, which makes the other thread's write visible.
    std::atomic<bool> returned{false};
    Fetched           fetched = {CDKResultEFailed, nullptr};
    std::thread       fetcher(
        [&]
        {
            // The fetch may wait for 10 seconds, longer than the 5 seconds AwaitCondition allows,
            // so it does not time out while the test is still waiting for it to be counted.
            fetched  = FetchOne(pTbm, seq, TargetBufferAcquire, 10000);
            returned = true;
        });
    // The fetch counts itself under the TBM lock and keeps the lock until it waits, so once it is
    // counted, CompleteFrame below can only run while the fetch waits.
    ASSERT_TRUE(AwaitCondition([&] { return pTbm->FetchCount(seq) == 1; }));
    // The frame is not complete yet, so the fetch cannot have returned.
    EXPECT_FALSE(returned.load());
    pTbm->CompleteFrame(seq);
    fetcher.join();
    ASSERT_EQ(fetched.result, CDKResultSuccess);
    EXPECT_NE(fetched.handle, nullptr);
    EXPECT_EQ(CHITargetBufferManager::GetSequenceId(fetched.handle), seq);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(fetched.handle, 1), CDKResultSuccess);
}

TEST_F(HostTbmTest, FetchOfAFrameBeingProducedTimesOut)
{
    host::HostTbm* pTbm    = MakeMetadataTbm();
    UINT32         seq     = pTbm->BeginFrame();
    // Taken before the call, so the measured time covers the whole wait. Only a lower bound is
    // checked, since a busy machine may make the wait longer.
    auto           start   = std::chrono::steady_clock::now();
    Fetched        fetched = FetchOne(pTbm, seq, TargetBufferPeek, 50);
    auto           waited  = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(fetched.result, CDKResultETimeout);
    EXPECT_EQ(fetched.handle, Untouched());
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_EQ(pTbm->PinCount(seq), 0u);
    // A timeout of 0 polls: the frame is known but not complete, so the answer is a timeout and
    // not CDKResultENoSuch.
    EXPECT_EQ(FetchOne(pTbm, seq, TargetBufferPeek, 0).result, CDKResultETimeout);

    // A fetch that timed out leaves the frame as it was. It can still be completed, and then even
    // a fetch with no timeout succeeds.
    pTbm->CompleteFrame(seq);
    fetched = FetchOne(pTbm, seq, TargetBufferPeek, 0);
    ASSERT_EQ(fetched.result, CDKResultSuccess);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(fetched.handle), CDKResultSuccess);
}

TEST_F(HostTbmTest, WaitObserverHearsOnlyFetchesThatWaitAndCanDeliverTheFrame)
{
    host::HostTbm*          pTbm      = MakeMetadataTbm();
    UINT32                  complete  = pTbm->AddCompletedFrame();
    UINT32                  producing = pTbm->BeginFrame();
    // Guards waitedFor, which the observer fills on the fetching thread and the delivery thread
    // reads.
    std::mutex              mutex;
    std::condition_variable heard;
    std::vector<UINT32>     waitedFor;
    // Delivers on another thread, as the observer runs under the TBM's lock.
    pTbm->SetWaitObserver(
        [&](host::HostTbm& tbm, UINT32 seqId)
        {
            EXPECT_EQ(&tbm, pTbm);
            std::lock_guard<std::mutex> lock(mutex);
            waitedFor.push_back(seqId);
            heard.notify_all();
        });
    std::thread delivery(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers the case where the observer has already run before this thread
            // starts to wait, as that notification would otherwise be missed.
            heard.wait(lock, [&] { return !waitedFor.empty(); });
            // Released before CompleteFrame. The observer takes this mutex while the TBM lock is
            // held, so taking the TBM lock with the mutex held would be the opposite order and
            // could deadlock.
            lock.unlock();
            pTbm->CompleteFrame(producing);
        });

    // The frame is already complete, so this fetch does not wait and the observer must stay
    // silent, even though a long timeout is given.
    Fetched fetched = FetchOne(pTbm, complete, TargetBufferPeek, 10000);
    ASSERT_EQ(fetched.result, CDKResultSuccess);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(fetched.handle), CDKResultSuccess);
    // This fetch waits, the observer reports it, the delivery thread wakes and completes the
    // frame, and that lets the fetch return.
    fetched = FetchOne(pTbm, producing, TargetBufferPeek, 10000);
    delivery.join();
    ASSERT_EQ(fetched.result, CDKResultSuccess);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(fetched.handle), CDKResultSuccess);
    // Exactly one entry: the fetch of the complete frame was not reported, and the waiting fetch
    // was reported once.
    EXPECT_EQ(waitedFor, std::vector<UINT32>{producing});

    // Takes the observer out. The following fetch does wait, for 1 ms, but adds nothing to
    // waitedFor.
    pTbm->SetWaitObserver(nullptr);
    UINT32 unobserved = pTbm->BeginFrame();
    EXPECT_EQ(FetchOne(pTbm, unobserved, TargetBufferPeek, 1).result, CDKResultETimeout);
    EXPECT_EQ(waitedFor.size(), 1u);
}

TEST_F(HostTbmTest, DestroyWakesAWaitingFetch)
{
    host::HostTbm* pTbm    = MakeMetadataTbm();
    UINT32         seq     = pTbm->BeginFrame();
    Fetched        fetched = {CDKResultEFailed, nullptr};
    std::thread    fetcher([&] { fetched = FetchOne(pTbm, seq, TargetBufferAcquire, 10000); });
    ASSERT_TRUE(AwaitCondition([&] { return pTbm->FetchCount(seq) == 1; }));
    // The frame is never completed, so Destroy is what ends the wait. The fetch then answers
    // CDKResultEInvalidState instead of running on to its 10 second timeout, and no handle is
    // issued.
    pTbm->Destroy();
    fetcher.join();
    EXPECT_EQ(fetched.result, CDKResultEInvalidState);
    EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty());
}

TEST_F(HostTbmTest, DestroyLeavesOutstandingHandlesInTheLedger)
{
    host::HostTbm* pTbm    = MakeMetadataTbm(8, 0, "leaky");
    UINT32         seq     = pTbm->AddCompletedFrame();
    Fetched        fetched = FetchOne(pTbm, seq, TargetBufferAcquire);
    ASSERT_EQ(fetched.result, CDKResultSuccess);
    pTbm->Destroy();
    // The object can still be asked about its state after Destroy, which is what lets tests
    // inspect a TBM that the code under test has destroyed.
    EXPECT_TRUE(pTbm->IsDestroyed());
    EXPECT_EQ(pTbm->DestroyCount(), 1u);
    std::vector<host::OutstandingHandle> outstanding = host::Ledger::Get().OutstandingHandles();
    ASSERT_EQ(outstanding.size(), 1u);
    EXPECT_EQ(outstanding[0].handle, fetched.handle);
    EXPECT_EQ(outstanding[0].tbmName, "leaky");
    // Destroying a TBM while a handle is out is not a violation in itself. It shows as an
    // outstanding handle, and that alone makes IsClean false.
    EXPECT_TRUE(Violations().empty());
    EXPECT_FALSE(host::Ledger::Get().IsClean());
    // Drops the handle that was left outstanding on purpose, so the test does not end with it in
    // the ledger.
    host::ResetPlatform();
}

TEST_F(HostTbmTest, UseOfADestroyedTbmIsRecorded)
{
    host::HostTbm* pTbm    = MakeMetadataTbm(8, 0, "gone");
    UINT32         seq     = pTbm->AddCompletedFrame();
    Fetched        fetched = FetchOne(pTbm, seq, TargetBufferAcquire);
    ASSERT_EQ(fetched.result, CDKResultSuccess);
    pTbm->Destroy();

    UINT32 status = 0;
    // From here to the second Destroy, each call adds one violation, in the order of the list at
    // the end. Adding, removing or moving a call means changing that list too.
    EXPECT_TRUE(pTbm->GetAllSequenceId(SearchOptionConsumer, 1).empty());
    EXPECT_EQ(pTbm->CheckSequenceIdExists(seq), 0);
    EXPECT_EQ(FetchOne(pTbm, seq, TargetBufferPeek).result, CDKResultEInvalidState);
    EXPECT_EQ(pTbm->GetTarget(fetched.handle, kMetadataTargetId), nullptr);
    EXPECT_EQ(pTbm->GetTargetStreamBufferStatus(fetched.handle, kMetadataTargetId, &status), CDKResultEInvalidState);
    EXPECT_EQ(pTbm->BeginFrame(), host::HostTbm::InvalidSequenceId);
    // The result is an error, but the handle still leaves the ledger, so a late release is not
    // reported a second time as a leak.
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(fetched.handle, 1), CDKResultEInvalidState);
    pTbm->Destroy();

    // Inspection stays quiet and answers.
    EXPECT_EQ(pTbm->DestroyCount(), 2u);
    // One fetch before Destroy and one refused after it: refused fetches are counted as well.
    EXPECT_EQ(pTbm->FetchCount(seq), 2u);
    EXPECT_EQ(pTbm->Name(), "gone");
    // The late release still gave the handle back: one mistake, one record.
    EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty());
    ExpectViolationsAndReset({"GetAllSequenceId on destroyed TBM 'gone'", "CheckSequenceIdExists on destroyed",
                              "GetTargetBuffers on destroyed", "GetTarget on destroyed",
                              "GetTargetStreamBufferStatus on destroyed", "BeginFrame on destroyed",
                              "ReleaseTargetBuffer(h, acquired) on destroyed", "Destroy of TBM 'gone' called 2 times"});
}

TEST_F(HostTbmTest, InjectedFetchFaultsAnswerTheirResult)
{
    struct Case
    {
        const CHAR* name;
        CDKResult   result;
        // Handed to FailFetch, and asks for the handle slot to be overwritten with null.
        bool        nullHandle;
        UINT32      times;
        // Expected effect on the slot: null if true, otherwise the marker from Untouched() is
        // still there.
        bool        slotNulled;
    };
    // The third row reports success but gives a null handle, so a caller that checks only the
    // result would go on with a null. The last row checks that a fault can last for more than one
    // fetch.
    const Case cases[] = {
        {"failure keeps the slot", CDKResultETimeout, false, 1, false},
        {"failure with null handle", CDKResultEFailed, true, 1, true},
        {"success with null handle", CDKResultSuccess, true, 1, true},
        {"repeated failure", CDKResultENoMemory, false, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        host::HostTbm* pTbm = MakeMetadataTbm();
        UINT32         seq  = pTbm->AddCompletedFrame();
        // The frame is complete and would be fetched normally, so any failure below comes from the
        // injected fault.
        pTbm->FailFetch(seq, c.result, c.nullHandle, c.times);
        for (UINT32 attempt = 0; attempt < c.times; ++attempt)
        {
            Fetched fetched = FetchOne(pTbm, seq, TargetBufferAcquire);
            EXPECT_EQ(fetched.result, c.result);
            EXPECT_EQ(fetched.handle, c.slotNulled ? nullptr : Untouched());
            EXPECT_EQ(pTbm->PinCount(seq), 0u);
            EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty());
        }
        // The fault is used up after c.times fetches. With times = 2, attempts 0 and 1 fail, this
        // third fetch succeeds, and FetchCount is 3, because faulted fetches count too.
        Fetched after = FetchOne(pTbm, seq, TargetBufferAcquire);
        ASSERT_EQ(after.result, CDKResultSuccess);
        EXPECT_EQ(pTbm->FetchCount(seq), c.times + 1);
        EXPECT_EQ(pTbm->ReleaseTargetBuffer(after.handle, 1), CDKResultSuccess);
        EXPECT_TRUE(host::Ledger::Get().IsClean()) << host::Ledger::Get().Report();
        host::ResetPlatform();
    }
}

TEST_F(HostTbmTest, InjectedFaultAnswersAtOnceForAFrameBeingProduced)
{
    host::HostTbm* pTbm = MakeMetadataTbm();
    UINT32         seq  = pTbm->BeginFrame();
    // The frame is never completed in this test, so a fetch that waited first could only end in a
    // timeout.
    pTbm->FailFetch(seq, CDKResultEBusy);
    auto    start   = std::chrono::steady_clock::now();
    Fetched fetched = FetchOne(pTbm, seq, TargetBufferAcquire, 10000);
    EXPECT_EQ(fetched.result, CDKResultEBusy);
    // Half of the fetch timeout: generous for a slow machine, but too short for a fetch that
    // waited its full 10 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
}

TEST_F(HostTbmTest, StreamBufferStatusIsIntactUnlessInjected)
{
    ChiStream      stream    = MakeStream(ChiStreamFormatRaw10, 8, 8);
    host::HostTbm* pTbm      = MakeImageTbm(&stream);
    UINT32         clean     = pTbm->AddCompletedFrame();
    UINT32         bad       = pTbm->AddCompletedFrame();
    UINT32         notIntact = pTbm->AddCompletedFrame();
    // The second argument comes back as the result of the status query, the third as the status it
    // writes. Here both differ from those of an untouched frame.
    pTbm->SetStreamBufferStatus(bad, TargetStreamBufferStatusValid, 5);
    // The query itself succeeds but reports status 0, so a caller has to look at the status as
    // well as the result.
    pTbm->SetStreamBufferStatus(notIntact, CDKResultSuccess, 0);
    UINT64 key = reinterpret_cast<UINT64>(&stream);

    Fetched cleanFetch     = FetchOne(pTbm, clean, TargetBufferPeek);
    Fetched badFetch       = FetchOne(pTbm, bad, TargetBufferPeek);
    Fetched notIntactFetch = FetchOne(pTbm, notIntact, TargetBufferPeek);
    // A value that none of the three frames reports, so each check shows that the query really
    // wrote its output.
    UINT32  status         = 99;
    EXPECT_EQ(pTbm->GetTargetStreamBufferStatus(cleanFetch.handle, key, &status), CDKResultSuccess);
    EXPECT_EQ(status, host::HostTbm::IntactStreamBufferStatus);
    EXPECT_NE(status, 0u) << "a frame whose status was never set must read intact";
    EXPECT_EQ(pTbm->GetTargetStreamBufferStatus(badFetch.handle, key, &status), TargetStreamBufferStatusValid);
    EXPECT_EQ(status, 5u);
    EXPECT_EQ(pTbm->GetTargetStreamBufferStatus(notIntactFetch.handle, key, &status), CDKResultSuccess);
    EXPECT_EQ(status, 0u);
    // Set back to the marker, because the query with an unknown key must leave the output alone.
    status = 99;
    EXPECT_EQ(pTbm->GetTargetStreamBufferStatus(badFetch.handle, key + 1, &status), CDKResultENoSuch);
    EXPECT_EQ(status, 99u);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(cleanFetch.handle), CDKResultSuccess);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(badFetch.handle), CDKResultSuccess);
    EXPECT_EQ(pTbm->ReleaseTargetBuffer(notIntactFetch.handle), CDKResultSuccess);

    int unknown = 0;
    // Unlike the wrong key above, which answers CDKResultENoSuch, a handle that no TBM issued is
    // an invalid argument and is recorded as a violation.
    EXPECT_EQ(pTbm->GetTargetStreamBufferStatus(&unknown, key, &status), CDKResultEInvalidArg);
    ExpectViolationsAndReset({"GetTargetStreamBufferStatus on TBM 'image' with handle"});
}

TEST_F(HostTbmTest, ResetForgetsEveryTbmAndHandle)
{
    host::HostTbm* pTbm    = MakeMetadataTbm();
    UINT32         seq     = pTbm->AddCompletedFrame();
    Fetched        fetched = FetchOne(pTbm, seq, TargetBufferAcquire);
    ASSERT_EQ(fetched.result, CDKResultSuccess);
    // The handle is still outstanding here, so the reset has to drop it along with the TBM. pTbm
    // is not used after this point.
    host::ResetPlatform();
    EXPECT_TRUE(host::Ledger::Get().IsClean());
    // A handle that was merely released still names its TBM, but after a reset it is unknown, like
    // one that was never issued.
    EXPECT_EQ(CHITargetBufferManager::GetTargetBufferManager(fetched.handle), nullptr);
}

} // namespace
} // namespace test
