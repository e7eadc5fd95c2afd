// Several threads fetch, map and give back frames while a producer completes them.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "chi/chibuffermanager.h"
#include "chi/chimetadata.h"
#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hosttbm.h"
#include "hostplatformfixture.h"

namespace test
{
namespace
{

// Two races run against host frame managers. In the first, one producer fills and completes the
// same sequence id in an image and a metadata TBM, while four readers pick ids from the metadata
// TBM, fetch both halves of the frame, compare them with the id and release them. The content of a
// frame is derived from its id, so a mixed-up frame shows without any bookkeeping between threads.
// In the second, four threads each work on their own TBM and resolve handles through static
// queries. Threads report through atomics, which are judged after the joins.
const UINT32 kMetadataTargetId = 3;
const UINT32 kFrames           = 300;
// The timestamp of a frame is its id times this, so it names the frame: id 7 carries 7000.
const INT64  kNsPerFrame       = 1000;

using HostTbmConcurrencyTest = HostPlatformTest;

// Shared by all readers of a test and read for the verdict once they are joined.
struct Counters
{
    std::atomic<UINT32> fetched{0};    ///< frames fetched and checked
    std::atomic<UINT32> waited{0};     ///< frames fetched while being produced
    std::atomic<UINT32> corrupt{0};    ///< a frame whose handle, metadata or bytes were not its own
    std::atomic<UINT32> badResults{0}; ///< a fetch answer other than success or a recycled frame
};

/// Fetches `seq` from both TBMs, checks that handle, metadata and image bytes belong to it, and gives
/// everything back. `timeoutMs` 0 fetches complete frames only.
void VisitFrame(host::HostTbm* pImage, host::HostTbm* pMeta, ChiStream* pStream, UINT32 seq, UINT32 mode,
                UINT64 timeoutMs, Counters& counters)
{
    CHITARGETBUFFERINFOHANDLE hMeta  = nullptr;
    CDKResult                 result = pMeta->GetTargetBuffers(seq, 1, &hMeta, 1, nullptr, 0, mode, timeoutMs);
    if (result != CDKResultSuccess)
    {
        // Frames leave the queue at any time; anything else is a fault.
        counters.badResults += (result == CDKResultENoSuch) ? 0 : 1;
        // Nothing was fetched, so there is no handle to give back, and the visit does not count as
        // fetched.
        return;
    }
    auto*        pMetadata = static_cast<ChiMetadata*>(pMeta->GetTarget(hMeta, kMetadataTargetId));
    // Missing metadata gives a null time here, which the next check counts as corrupt instead of
    // reading through it.
    const INT64* pTime =
        pMetadata == nullptr ? nullptr : static_cast<const INT64*>(pMetadata->GetTag(ChiTagSensorTimestamp));
    if (CHITargetBufferManager::GetSequenceId(hMeta) != seq || pTime == nullptr || *pTime != seq * kNsPerFrame)
    {
        ++counters.corrupt;
    }

    // The image is fetched while the metadata handle is still held, and it is acquired even when
    // the metadata is only peeked. It may have left its queue in between; then the metadata alone
    // is checked.
    CHITARGETBUFFERINFOHANDLE hImage = nullptr;
    result = pImage->GetTargetBuffers(seq, 1, &hImage, 1, nullptr, 0, TargetBufferAcquire, timeoutMs);
    if (result == CDKResultSuccess)
    {
        // An image TBM knows its target by the address of the stream it was created with.
        auto*  pBuffer = static_cast<ChiStreamBuffer*>(pImage->GetTarget(hImage, reinterpret_cast<UINT64>(pStream)));
        SIZE_T size    = host::FrameBufferSize(*pStream);
        auto*  pBytes  = pBuffer == nullptr
                             ? nullptr
                             : static_cast<UINT8*>(CHIBufferManager::GetCPUAddress(&pBuffer->bufferInfo, size));
        // The producer fills the whole buffer with the low byte of the id, so 299 gives 43.
        // Looking at both ends also catches a buffer that is only partly filled.
        if (pBytes == nullptr || pBytes[0] != static_cast<UINT8>(seq) || pBytes[size - 1] != static_cast<UINT8>(seq))
        {
            ++counters.corrupt;
        }
        if (pBuffer != nullptr)
        {
            // The mapping ends before the release below, while the handle still holds the frame
            // that owns the buffer.
            CHIBufferManager::PutCPUAddress(&pBuffer->bufferInfo, size, pBytes);
        }
        if (pImage->ReleaseTargetBuffer(hImage, 1) != CDKResultSuccess)
        {
            ++counters.badResults;
        }
    }
    else if (result != CDKResultENoSuch)
    {
        ++counters.badResults;
    }

    // The release form has to match the fetch: an acquired handle takes the two-argument form, a
    // peeked one the other.
    CDKResult released =
        (mode == TargetBufferAcquire) ? pMeta->ReleaseTargetBuffer(hMeta, 1) : pMeta->ReleaseTargetBuffer(hMeta);
    counters.badResults += (released == CDKResultSuccess) ? 0 : 1;
    ++counters.fetched;
    counters.waited += (timeoutMs != 0) ? 1 : 0;
}

TEST_F(HostTbmConcurrencyTest, ReadersFetchAndGiveBackWhileAProducerCompletesFrames)
{
    ChiStream stream = {};
    stream.format    = ChiStreamFormatRaw16;
    stream.width     = 32;
    stream.height    = 4;

    host::TbmOptions imageOptions;
    imageOptions.name     = "image";
    // Far fewer than the 300 frames produced, so frames are recycled under the readers throughout
    // the run.
    imageOptions.capacity = 4;
    imageOptions.pStream  = &stream;
    host::TbmOptions metaOptions;
    metaOptions.name             = "meta";
    metaOptions.capacity         = 4;
    metaOptions.metadataTargetId = kMetadataTargetId;
    host::HostTbm* pImage        = host::HostTbm::Create(imageOptions);
    host::HostTbm* pMeta         = host::HostTbm::Create(metaOptions);

    std::atomic<bool>   producing{true};
    Counters            counters;
    std::atomic<UINT32> producerFaults{0};

    std::thread producer(
        [&]
        {
            for (UINT32 frame = 0; frame < kFrames; ++frame)
            {
                // Both TBMs advance in step, so one id names the image and the metadata of the
                // same frame. Readers rely on this when they use an id from the metadata TBM on
                // the image TBM.
                UINT32 seq = pMeta->BeginFrame();
                if (pImage->BeginFrame() != seq)
                {
                    ++producerFaults;
                }
                INT64 timestamp = seq * kNsPerFrame;
                // Tag and bytes are written before either half is completed, because from then on
                // a reader may look at them.
                pMeta->MetadataOf(seq)->SetTag(ChiTagSensorTimestamp, &timestamp, 1, 0);
                const ChiBufferInfo& info = pImage->StreamBufferOf(seq)->bufferInfo;
                memset(host::BufferData(info), static_cast<int>(seq & 0xFF), host::BufferSize(info));
                // The image goes first: readers choose ids by complete metadata and fetch with
                // timeout 0, so the image has to be ready by the time the metadata shows.
                pImage->CompleteFrame(seq);
                pMeta->CompleteFrame(seq);
            }
            producing = false;
        });

    std::vector<std::thread> readers;
    for (UINT32 reader = 0; reader < 3; ++reader)
    {
        readers.emplace_back(
            [&, reader]
            {
                // The readers go on until one frame was read, even when the producer finishes first.
                for (UINT32 round = 0; producing.load() || counters.fetched.load() == 0; ++round)
                {
                    std::vector<UINT32> complete = pMeta->GetAllSequenceId(SearchOptionConsumer, 1);
                    if (complete.empty())
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    // The list is a snapshot and the id may be gone at the fetch. Adding the
                    // reader number spreads the readers: in round 6 with four ids they take
                    // indexes 2, 3 and 0.
                    UINT32 seq  = complete[(reader + round) % complete.size()];
                    UINT32 mode = (round % 2 == 0) ? TargetBufferAcquire : TargetBufferPeek;
                    VisitFrame(pImage, pMeta, &stream, seq, mode, 0, counters);
                }
            });
    }
    // This reader goes for frames still in production, so its fetch has to wait for the producer,
    // for up to the 5000 given as timeout. It may find none in a run, which is why no check asks
    // for a minimum.
    readers.emplace_back(
        [&]
        {
            while (producing.load())
            {
                std::vector<UINT32> pending = pMeta->GetAllSequenceId(SearchOptionProducer, 1);
                if (pending.empty())
                {
                    std::this_thread::yield();
                    continue;
                }
                VisitFrame(pImage, pMeta, &stream, pending.front(), TargetBufferPeek, 5000, counters);
            }
        });

    // The producer clears the flag that ends the reader loops, so it is joined first.
    producer.join();
    for (std::thread& reader : readers)
    {
        reader.join();
    }

    EXPECT_EQ(producerFaults.load(), 0u);
    EXPECT_EQ(counters.corrupt.load(), 0u);
    EXPECT_EQ(counters.badResults.load(), 0u);
    EXPECT_GT(counters.fetched.load(), 0u);
    // Every fetch was paired with a release, so not even the newest frame, id 299, is still
    // pinned.
    EXPECT_EQ(pMeta->PinCount(kFrames - 1), 0u);
    EXPECT_LE(pMeta->GetAllSequenceId(SearchOptionConsumer, 1).size(), 4u);
    EXPECT_TRUE(host::Ledger::Get().IsClean()) << host::Ledger::Get().Report();
}

// The static queries get nothing but a handle and must find its owner while three other threads
// fetch and release on their own TBMs.
TEST_F(HostTbmConcurrencyTest, HandleQueriesRaceWithReleasesOnOtherTbms)
{
    const UINT32                kTbms = 4;
    std::vector<host::HostTbm*> tbms;
    for (UINT32 index = 0; index < kTbms; ++index)
    {
        host::TbmOptions options;
        options.name             = "tbm" + std::to_string(index);
        options.capacity         = 2;
        options.metadataTargetId = kMetadataTargetId;
        // Id ranges stay apart (0, 10000, 20000 and 30000 onwards), so a handle resolved to the
        // wrong TBM also yields a wrong id.
        options.firstSequenceId  = index * 10000;
        tbms.push_back(host::HostTbm::Create(options));
    }
    std::atomic<UINT32>      wrong{0};
    std::vector<std::thread> threads;
    for (UINT32 index = 0; index < kTbms; ++index)
    {
        threads.emplace_back(
            [&, index]
            {
                host::HostTbm* pTbm = tbms[index];
                for (UINT32 round = 0; round < 200; ++round)
                {
                    UINT32                    seq    = pTbm->AddCompletedFrame();
                    CHITARGETBUFFERINFOHANDLE handle = nullptr;
                    // The conditions run in order and stop at the first mismatch: the queries need
                    // a handle that is still held, so the release comes last.
                    if (pTbm->GetTargetBuffers(seq, 1, &handle, 1, nullptr, 0, TargetBufferAcquire, 0) !=
                            CDKResultSuccess ||
                        CHITargetBufferManager::GetTargetBufferManager(handle) != pTbm ||
                        CHITargetBufferManager::GetSequenceId(handle) != seq ||
                        pTbm->ReleaseTargetBuffer(handle, 1) != CDKResultSuccess)
                    {
                        ++wrong;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0u);
    for (host::HostTbm* pTbm : tbms)
    {
        // One fetch for each of the 200 rounds; the handle queries add none.
        EXPECT_EQ(pTbm->TotalFetchCount(), 200u);
    }
}

} // namespace
} // namespace test
