// The registry under concurrent clients and a feature graph that keeps creating and tearing down TBMs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hostplatform/control/hosttbm.h"
#include "support/holdertest.h"
#include "tbmholder/chitbmholder.h"

namespace
{

// Runs one graph thread per camera against three client threads, all sharing the singleton
// ChiTBMHolderManager. Graphs announce and tear down TBM pairs while clients register and
// unregister holders for the same cameras, so teardown can meet a live registration. Clients loop
// until the last graph has counted itself out. Once every thread is joined, the test checks each
// TBM's destroy count and that the manager holds nothing.
class RegistryConcurrencyTest : public test::HolderTest
{
};

/// One camera's graph: announces an image and a metadata TBM, then tears both down, `rounds` times.
void RunGraph(UINT32 cameraId, const std::vector<host::HostTbm*>& tbms, std::atomic<bool>& done)
{
    ChiTBMHolderManager*                pManager  = ChiTBMHolderManager::GetInstance();
    ChiStream                           stream    = {};
    ChiFeature2Base::ChiFeaturePortData imagePort = {{0, 0, test::kImagePortId, 3, 0}, "ImageOut", &stream, 0, 0};
    ChiFeature2Base::ChiFeaturePortData metaPort  = {{0, 0, test::kMetadataPortId, 3, 1}, "MetaOut", nullptr, 0, 9};
    // Each round takes two neighbours, even index for image and odd for metadata; the `i + 1`
    // bound leaves an unpaired last TBM untouched.
    for (size_t i = 0; i + 1 < tbms.size(); i += 2)
    {
        pManager->OnTargetBufferManagerCreated(tbms[i], cameraId, &imagePort, 0, test::kImagePortId,
                                               test::kMetadataPortId);
        pManager->OnTargetBufferManagerCreated(tbms[i + 1], cameraId, &metaPort, 0, test::kImagePortId,
                                               test::kMetadataPortId);
        std::this_thread::yield();
        // True leaves the destroying to this thread. On false the graph must keep its hands off:
        // the TBM still has to end with a count of 1, so a Destroy here could make it 2.
        if (pManager->OnTargetBufferManagerDestroy(tbms[i + 1], cameraId, &metaPort, 0))
        {
            tbms[i + 1]->Destroy();
        }
        if (pManager->OnTargetBufferManagerDestroy(tbms[i], cameraId, &imagePort, 0))
        {
            tbms[i]->Destroy();
        }
    }
    done = true;
}

/// A client: registers and unregisters, reading the holder in between, until the graphs are done.
void RunClient(UINT32 cameras, const std::atomic<int>& graphsLeft, std::atomic<UINT64>& registrations)
{
    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    UINT32               camera   = 0;
    while (graphsLeft.load() > 0)
    {
        // Null is a normal answer here, as a graph may be between rounds or already finished.
        ChiTBMHolder* pHolder = pManager->Register(static_cast<INT>(camera));
        if (pHolder != nullptr)
        {
            EXPECT_EQ(pHolder->m_phyCameraId, camera);
            registrations++;
            // The holder is read only before this call, since giving back the last registration
            // can destroy it.
            pManager->Unregister(pHolder);
        }
        camera = (camera + 1) % cameras;
    }
}

TEST_F(RegistryConcurrencyTest, ClientsAndGraphsNeverLoseOrDoubleDestroyATbm)
{
    const UINT32                             kCameras = 3;
    const size_t                             kRounds  = 300;
    std::vector<std::vector<host::HostTbm*>> tbms(kCameras);
    for (UINT32 camera = 0; camera < kCameras; camera++)
    {
        // 2 * 300 gives 600 TBMs per camera, all created before any thread starts, so the threads
        // only read these vectors.
        for (size_t i = 0; i < 2 * kRounds; i++)
        {
            host::TbmOptions options;
            options.name = "c" + std::to_string(camera) + "-" + std::to_string(i);
            tbms[camera].push_back(host::HostTbm::Create(options));
        }
    }

    std::atomic<int>               graphsLeft{static_cast<int>(kCameras)};
    std::atomic<UINT64>            registrations{0};
    std::vector<std::thread>       threads;
    std::vector<std::atomic<bool>> done(kCameras);
    for (UINT32 camera = 0; camera < kCameras; camera++)
    {
        // `camera` is copied because the loop variable changes while the thread runs; the captured
        // references stay valid until the joins below.
        threads.emplace_back(
            [&, camera]
            {
                RunGraph(camera, tbms[camera], done[camera]);
                graphsLeft--;
            });
    }
    for (int client = 0; client < 3; client++)
    {
        threads.emplace_back([&] { RunClient(kCameras, graphsLeft, registrations); });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }

    for (const std::vector<host::HostTbm*>& cameraTbms : tbms)
    {
        for (host::HostTbm* pTbm : cameraTbms)
        {
            EXPECT_EQ(pTbm->DestroyCount(), 1u) << pTbm->Name() << " must be destroyed exactly once";
        }
    }
    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    EXPECT_TRUE(pManager->m_deferredTBMHolders.empty());
    for (ChiTBMHolder* pHolder : pManager->m_pTBMHolders)
    {
        EXPECT_EQ(pHolder, nullptr);
    }
    // Without this, a run where every Register returned null would pass the checks above.
    EXPECT_GT(registrations.load(), 0u) << "the clients never met a live holder";
}

} // namespace
