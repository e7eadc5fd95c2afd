// Shared pieces of the fuzz targets.
#include "support/fuzzharness.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostports.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "scoring/bestshotsensors.h"

namespace fuzz
{

// Builds simulated cameras, announces their TBMs to the holder manager, and checks at teardown and
// at the end of an input that nothing is left over. A target calls BeginInput, announces cameras,
// optionally registers holders, begins frames, tears the cameras down and calls EndInput. When a
// fetch has to wait, the TBM's observer queues the TBM and sequence id, and one process-wide
// thread completes the frame. Queued entries are raw TBM pointers, so the queue is drained before
// TBMs are destroyed or the platform is reset. A failed check aborts the process.
[[noreturn]] void Fail(const char* pTarget, const std::string& what)
{
    std::fprintf(stderr, "==%s== FINDING: %s\n", pTarget, what.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace
{

/// The thread that completes frames a fetch waits for. The wait observer runs under the TBM's lock
/// and must not call into it, so the completion is handed over here.
class Deliverer
{
public:
    Deliverer() : m_thread([this]() { Run(); }) {}

    void Post(host::HostTbm* pTbm, UINT32 seqId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.emplace_back(pTbm, seqId);
        // One condition variable serves two different waits, Run for work and Drain for idleness.
        // Waking a single waiter could pick a Drain and leave the new item unnoticed.
        m_changed.notify_all();
    }

    void Drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // An empty queue alone is not enough: Run removes the last item before completing its
        // frame, and m_busy covers that gap.
        m_changed.wait(lock, [this]() { return m_work.empty() && !m_busy; });
    }

private:
    [[noreturn]] void Run()
    {
        for (;;)
        {
            // Copied out so that the TBM is called without m_mutex. Post runs with the TBM's lock
            // held and then takes m_mutex; taking them here in the opposite order could deadlock.
            std::pair<host::HostTbm*, UINT32> item;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this]() { return !m_work.empty(); });
                item = m_work.front();
                m_work.pop_front();
                // Set under the same lock as the pop, so Drain cannot see an empty queue and an
                // idle thread while an item is in hand.
                m_busy = true;
            }
            // Several fetches may have waited for the same frame: complete it once.
            std::vector<UINT32> producing = item.first->GetAllSequenceId(SearchOptionProducer, 1);
            if (std::find(producing.begin(), producing.end(), item.second) != producing.end())
            {
                item.first->CompleteFrame(item.second);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = false;
                m_changed.notify_all();
            }
        }
    }

    std::mutex                                    m_mutex;
    std::condition_variable                       m_changed;
    std::deque<std::pair<host::HostTbm*, UINT32>> m_work;         ///< m_mutex
    bool                                          m_busy = false; ///< m_mutex
    // Declared last because members are constructed in declaration order: the new thread enters
    // Run at once and uses the mutex, queue and flag above.
    std::thread                                   m_thread;
};

Deliverer& TheDeliverer()
{
    // Never destroyed: the thread runs until the process ends.
    static Deliverer* s_pDeliverer = new Deliverer();
    return *s_pDeliverer;
}

std::unique_ptr<ChiStream> MakeStream(const CameraSetup& setup)
{
    std::unique_ptr<ChiStream> pStream(new ChiStream());
    pStream->width       = setup.width;
    pStream->height      = setup.height;
    pStream->format      = setup.format;
    pStream->rawBitDepth = 10;
    return pStream;
}

std::unique_ptr<Port> MakePort(const std::string& name, UINT8 portId, UINT32 portType, const host::TbmOptions& tbm)
{
    std::unique_ptr<Port> pPort(new Port());
    pPort->name = name;
    pPort->pTbm = host::HostTbm::Create(tbm);
    // The name pointer is taken from the string inside the heap-allocated Port, not from the
    // argument, so it stays valid while the Port lives, even when the vector of ports grows.
    pPort->data = host::OutputPortData(pPort->name.c_str(), portId, portType, tbm.pStream, kMetadataTargetId);
    return pPort;
}

} // namespace

void BeginInput()
{
    host::ResetPlatform();
    host::EnableAllLogs(true);
}

void EndInput(const char* pTarget)
{
    DrainDeliveries();
    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    for (UINT32 slot = 0; slot < pManager->m_pTBMHolders.size(); slot++)
    {
        if (pManager->m_pTBMHolders[slot] != nullptr)
        {
            Fail(pTarget, "the holder of camera " + std::to_string(slot) + " outlived its TBMs");
        }
    }
    if (!pManager->m_deferredTBMHolders.empty())
    {
        Fail(pTarget, std::to_string(pManager->m_deferredTBMHolders.size()) + " deferred holders left");
    }
    std::string report = host::Ledger::Get().Report();
    if (!report.empty())
    {
        Fail(pTarget, "ledgers are not clean at the end of the input:\n" + report);
    }
    // Reached only when every check passed, since Fail does not return.
    host::ResetPlatform();
}

host::HostTbm* Camera::SubImage() const
{
    // The size alone cannot tell: a camera without HDR but with metadata also has two ports, and
    // there ports[1] is the metadata port.
    return (setup.hdr && ports.size() > 1) ? ports[1]->pTbm : nullptr;
}

host::HostTbm* Camera::Metadata() const
{
    // AnnounceCamera adds the metadata port last, so it is at index 1 without HDR and at index 2
    // with it.
    return setup.withMetadata ? ports.back()->pTbm : nullptr;
}

std::unique_ptr<Camera> AnnounceCamera(const CameraSetup& setup)
{
    std::unique_ptr<Camera> pCamera(new Camera());
    pCamera->setup        = setup;
    pCamera->pImageStream = MakeStream(setup);

    std::string      prefix = "cam" + std::to_string(setup.cameraId);
    host::TbmOptions tbm;
    tbm.capacity = setup.capacity;
    tbm.name     = prefix + (setup.hdr ? "-long" : "-image");
    tbm.pStream  = pCamera->pImageStream.get();
    pCamera->ports.push_back(MakePort(setup.hdr ? "LongRaw" : "ImageOut", kImagePortId, ChiFeature2PortTypeImage, tbm));
    if (setup.hdr)
    {
        pCamera->pSubStream = MakeStream(setup);
        tbm.name            = prefix + "-short";
        tbm.pStream         = pCamera->pSubStream.get();
        // The id is 1 + 10 = 11, which differs from both the image id (1) and the metadata id (2)
        // passed to the manager below.
        pCamera->ports.push_back(MakePort("ShortRaw", kImagePortId + 10, ChiFeature2PortTypeImage, tbm));
    }
    if (setup.withMetadata)
    {
        tbm.name             = prefix + "-meta";
        tbm.pStream          = nullptr;
        // Set after the image ports were made from the same options object, so their TBMs keep the
        // default target id.
        tbm.metadataTargetId = kMetadataTargetId;
        pCamera->ports.push_back(MakePort(setup.hdr ? "RDIMetadataOutput" : "MetadataOut", kMetadataPortId,
                                          ChiFeature2PortTypeMetadata, tbm));
    }

    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    for (const std::unique_ptr<Port>& pPort : pCamera->ports)
    {
        if (setup.deliver)
        {
            // Installed before the manager learns of the TBM, so a fetch through a holder finds
            // the observer already in place.
            DeliverOnWait(pPort->pTbm);
        }
        pManager->OnTargetBufferManagerCreated(pPort->pTbm, setup.cameraId, &pPort->data, setup.hdr ? 1 : 0,
                                               kImagePortId, kMetadataPortId);
    }
    return pCamera;
}

ChiTBMHolder* Register(Camera& camera)
{
    if (camera.pHolder == nullptr)
    {
        // Only a non-null holder is remembered; after a null result the next call asks the manager
        // again.
        camera.pHolder = ChiTBMHolderManager::GetInstance()->Register(static_cast<INT>(camera.setup.cameraId));
    }
    return camera.pHolder;
}

UINT32 BeginFrame(Camera& camera, bool complete)
{
    UINT32 seqId = host::HostTbm::InvalidSequenceId;
    for (const std::unique_ptr<Port>& pPort : camera.ports)
    {
        UINT32 id = pPort->pTbm->BeginFrame();
        if (seqId == host::HostTbm::InvalidSequenceId)
        {
            // Keeps the id from the first port, the image TBM. A camera without ports returns
            // InvalidSequenceId.
            seqId = id;
        }
        if (complete)
        {
            pPort->pTbm->CompleteFrame(id);
        }
    }
    return seqId;
}

void TearDown(const char* pTarget, Camera& camera)
{
    DrainDeliveries();
    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    if (camera.pHolder != nullptr)
    {
        pManager->Unregister(camera.pHolder);
        // Cleared so that a repeated TearDown does not unregister the same holder twice.
        camera.pHolder = nullptr;
    }
    for (const std::unique_ptr<Port>& pPort : camera.ports)
    {
        if (pPort->torndown)
        {
            continue;
        }
        pPort->torndown = true;
        bool canDestroy = pManager->OnTargetBufferManagerDestroy(pPort->pTbm, camera.setup.cameraId, &pPort->data,
                                                                 camera.setup.hdr ? 1 : 0);
        // On false the manager has kept the TBM, and destroying it here as well would make its
        // count 2.
        if (canDestroy)
        {
            pPort->pTbm->Destroy();
        }
    }
    // Counted in a second pass, once every port has been announced as destroyed, because a TBM the
    // manager kept may be destroyed during a later port's callback.
    for (const std::unique_ptr<Port>& pPort : camera.ports)
    {
        if (pPort->pTbm->DestroyCount() != 1)
        {
            Fail(pTarget, "TBM " + pPort->pTbm->Name() + " destroyed " + std::to_string(pPort->pTbm->DestroyCount()) +
                              " times after the camera's teardown");
        }
    }
}

void DeliverOnWait(host::HostTbm* pTbm)
{
    pTbm->SetWaitObserver([](host::HostTbm& tbm, UINT32 seqId) { TheDeliverer().Post(&tbm, seqId); });
}

void DrainDeliveries()
{
    TheDeliverer().Drain();
}

namespace
{
/// Puts `source` (a file to copy) or `contents` at `path` through a private name and a rename, so
/// that processes sharing the tree never see a half-written file, nor change a library another one
/// has mapped.
void PlaceFile(const std::filesystem::path& path, const CHAR* pSource, const std::string& contents)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // Staged beside its target, so the rename stays within one filesystem; the process id keeps
    // concurrent writers apart, for example process 4321 writes to the path plus ".4321".
    std::filesystem::path staged = path.string() + "." + std::to_string(getpid());
    if (pSource != nullptr)
    {
        std::filesystem::copy_file(pSource, staged, std::filesystem::copy_options::overwrite_existing, error);
    }
    else
    {
        std::ofstream(staged, std::ios::binary) << contents;
    }
    if (!error)
    {
        std::filesystem::rename(staged, path, error);
    }
    if (error)
    {
        Fail("harness", "cannot place " + path.string() + ": " + error.message());
    }
}
} // namespace

void InstallScoringTree()
{
    // One tree for every fuzzing process of the user: libFuzzer's fork mode ends its workers without
    // running exit handlers, so private trees would pile up.
    static const std::string s_root = []()
    {
        std::string root = (std::filesystem::temp_directory_path() / "tbmholder-fuzz-device").string();
        PlaceFile(root + "/" + GyroSensorNamePath, nullptr, "orvek-acc");
        PlaceFile(root + "/" + OisMainSensorNamePath, nullptr, "ois-main-vendor");
        PlaceFile(root + "/" + OisTeleSensorNamePath, nullptr, "ois-tele-vendor");
        std::string library = root + ZSLFrameSelectLibraryPath;
        PlaceFile(library, TBM_FRAMESEL_LIBRARY, "");
        // The library carries coverage counters that libFuzzer reads after every input: it must stay
        // mapped when a holder closes it, so the harness keeps it open for good.
        if (dlopen(library.c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr)
        {
            Fail("harness", std::string("cannot open the installed library: ") + dlerror());
        }
        return root;
    }();
    // Outside the one-time initializer: the tree is built on the first call, but every call sets
    // the device root.
    host::SetDeviceRoot(s_root);
}

} // namespace fuzz
