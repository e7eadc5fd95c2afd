// The shared test fixture.
#include "holdertest.h"

#include "chi/chimetadata.h"
#include "hostplatform/control/hostports.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"

namespace test
{

// Builds cameras out of host TBMs, announces them to the holder manager, feeds them frames and
// takes everything down again. AnnounceCamera fixes the order of a camera's ports, which the
// TestCamera accessors index by position. AddFrame starts a frame on every port and CompleteFrame
// finishes it. TearDown releases what the test left behind, reports it as a failure, and reads the
// ledgers before the platform is reset.
host::HostTbm* TestCamera::Image() const
{
    return ports.empty() ? nullptr : ports[0]->pTbm;
}

host::HostTbm* TestCamera::SubImage() const
{
    return hdr ? ports[1]->pTbm : nullptr;
}

host::HostTbm* TestCamera::Metadata() const
{
    // Ports are stored as image, metadata or, for hdr, long, short, metadata. Without metadata the
    // list has one or two entries, so the index falls just past its end and the result is null.
    size_t index = hdr ? 2 : 1;
    return (ports.size() > index) ? ports[index]->pTbm : nullptr;
}

TestPort* TestCamera::PortOf(const host::HostTbm* pTbm) const
{
    for (const std::unique_ptr<TestPort>& pPort : ports)
    {
        if (pPort->pTbm == pTbm)
        {
            return pPort.get();
        }
    }
    return nullptr;
}

void HolderTest::SetUp()
{
    host::ResetPlatform();
    host::EnableAllLogs(true);
}

void HolderTest::TearDown()
{
    // Comes before the report, so that the ledgers are read after the cameras' own TBMs have been
    // given back.
    TearDownCameras();
    std::string report = LedgerReport();
    if (!report.empty())
    {
        ADD_FAILURE() << "ledgers are not clean at the end of the test:\n" << report;
    }
    host::ResetPlatform();
}

std::string HolderTest::LedgerReport()
{
    return host::Ledger::Get().Report();
}

namespace
{
std::unique_ptr<ChiStream> MakeStream(const CameraOptions& options)
{
    std::unique_ptr<ChiStream> pStream(new ChiStream());
    pStream->width       = options.width;
    pStream->height      = options.height;
    pStream->format      = options.format;
    pStream->rawBitDepth = 10;
    return pStream;
}

std::unique_ptr<TestPort> MakePort(const std::string& name, UINT8 portId, UINT32 portType, const host::TbmOptions& tbm)
{
    std::unique_ptr<TestPort> pPort(new TestPort());
    pPort->name = name;
    pPort->pTbm = host::HostTbm::Create(tbm);
    // The name passed is the one stored in the port, not the argument. The port lives on the heap,
    // so the characters stay in place when its unique_ptr moves into the camera's list.
    pPort->data = host::OutputPortData(pPort->name.c_str(), portId, portType, tbm.pStream, kMetadataTargetId);
    return pPort;
}
} // namespace

// Makes all ports first and announces them afterwards in list order. The returned reference stays
// valid when more cameras are added, because m_cameras holds pointers; it ends with
// TearDownCameras.
TestCamera& HolderTest::AnnounceCamera(UINT32 cameraId, const CameraOptions& options)
{
    std::unique_ptr<TestCamera> pCamera(new TestCamera());
    pCamera->cameraId     = cameraId;
    pCamera->hdr          = options.hdr;
    pCamera->pImageStream = MakeStream(options);

    // One options object serves all ports in turn. Capacity and first sequence id are shared,
    // which lets AddFrame expect the same id from each TBM.
    host::TbmOptions tbm;
    tbm.capacity        = options.capacity;
    tbm.firstSequenceId = options.firstSequenceId;

    tbm.name    = "cam" + std::to_string(cameraId) + (options.hdr ? "-long" : "-image");
    tbm.pStream = pCamera->pImageStream.get();
    pCamera->ports.push_back(
        MakePort(options.hdr ? "LongRaw" : "ImageOut", kImagePortId, ChiFeature2PortTypeImage, tbm));
    if (options.hdr)
    {
        pCamera->pSubStream = MakeStream(options);
        tbm.name            = "cam" + std::to_string(cameraId) + "-short";
        tbm.pStream         = pCamera->pSubStream.get();
        // Port id 11 differs from both ids that AnnouncePort passes to the manager; the long port
        // carries the image id itself.
        pCamera->ports.push_back(MakePort("ShortRaw", kImagePortId + 10, ChiFeature2PortTypeImage, tbm));
    }
    if (options.withMetadata)
    {
        tbm.name             = "cam" + std::to_string(cameraId) + "-meta";
        // The metadata port comes last: it changes the shared options in ways an image port must
        // not inherit, with no stream and a metadata target.
        tbm.pStream          = nullptr;
        tbm.metadataTargetId = kMetadataTargetId;
        pCamera->ports.push_back(MakePort(options.hdr ? "RDIMetadataOutput" : "MetadataOut", kMetadataPortId,
                                          ChiFeature2PortTypeMetadata, tbm));
    }

    m_cameras.push_back(std::move(pCamera));
    // pCamera is empty after the move, so the camera is reached through the list.
    TestCamera& camera = *m_cameras.back();
    for (const std::unique_ptr<TestPort>& pPort : camera.ports)
    {
        if (options.announce)
        {
            AnnouncePort(camera, pPort->pTbm);
        }
    }
    return camera;
}

void HolderTest::AnnouncePort(TestCamera& camera, host::HostTbm* pTbm)
{
    TestPort* pPort = camera.PortOf(pTbm);
    ASSERT_NE(pPort, nullptr) << "not a TBM of camera " << camera.cameraId;
    Manager()->OnTargetBufferManagerCreated(pTbm, camera.cameraId, &pPort->data, camera.hdr ? 1 : 0, kImagePortId,
                                            kMetadataPortId);
}

bool HolderTest::TearDownTbm(TestCamera& camera, host::HostTbm* pTbm)
{
    TestPort* pPort = camera.PortOf(pTbm);
    EXPECT_NE(pPort, nullptr) << "not a TBM of camera " << camera.cameraId;
    // A TBM already torn down is skipped without calling the manager again. Tests can therefore
    // tear down single TBMs in their own order, and TearDownCameras handles the rest.
    if (pPort == nullptr || pPort->torndown)
    {
        return false;
    }
    // Set before the manager is told and left set whatever it answers, so Destroy cannot be called
    // twice from here.
    pPort->torndown = true;
    bool canDestroy = Manager()->OnTargetBufferManagerDestroy(pTbm, camera.cameraId, &pPort->data, camera.hdr ? 1 : 0);
    if (canDestroy)
    {
        pTbm->Destroy();
    }
    return canDestroy;
}

UINT32 HolderTest::AddFrame(TestCamera& camera, UINT64 timestampNs, bool complete)
{
    UINT32 seqId = 0;
    bool   first = true;
    for (const std::unique_ptr<TestPort>& pPort : camera.ports)
    {
        UINT32 id = pPort->pTbm->BeginFrame();
        if (first)
        {
            seqId = id;
            first = false;
        }
        // The first port sets the id and the others must match it. A test that began a frame on
        // only one TBM breaks this step for every later frame.
        EXPECT_EQ(id, seqId) << "TBMs of camera " << camera.cameraId << " are out of step";
    }
    if (camera.Metadata() != nullptr)
    {
        ChiMetadata* pMetadata = camera.Metadata()->MetadataOf(seqId);
        EXPECT_NE(pMetadata, nullptr);
        if (pMetadata != nullptr)
        {
            INT64 timestamp = static_cast<INT64>(timestampNs);
            EXPECT_EQ(pMetadata->SetTag(ChiTagSensorTimestamp, &timestamp, 1, 0), CDKResultSuccess);
        }
    }
    // Completion follows the timestamp, so code that reacts to a completed frame finds the
    // metadata filled in.
    if (complete)
    {
        CompleteFrame(camera, seqId);
    }
    return seqId;
}

void HolderTest::CompleteFrame(TestCamera& camera, UINT32 seqId)
{
    for (const std::unique_ptr<TestPort>& pPort : camera.ports)
    {
        pPort->pTbm->CompleteFrame(seqId);
    }
}

// Works in a fixed order: leftover registrations are dropped, then the TBMs are torn down, then
// holders in the deferred list are released. Each leftover registration is a test failure, but
// cleanup continues so the next test starts without it.
void HolderTest::TearDownCameras()
{
    ChiTBMHolderManager* pManager = Manager();
    for (UINT32 slot = 0; slot < MaxTBMHolders; slot++)
    {
        ChiTBMHolder* pHolder = pManager->m_pTBMHolders[slot];
        if (pHolder != nullptr && pHolder->m_refCount != 0)
        {
            ADD_FAILURE() << "holder of camera " << slot << " still has " << pHolder->m_refCount << " registrations";
            // The last Unregister stands outside the loop because it may free the holder, after
            // which m_refCount must not be read. With 3 registrations the loop runs twice and the
            // final call drops the third.
            while (pHolder->m_refCount > 1)
            {
                pManager->Unregister(pHolder);
            }
            pManager->Unregister(pHolder);
        }
    }
    for (const std::unique_ptr<TestCamera>& pCamera : m_cameras)
    {
        for (const std::unique_ptr<TestPort>& pPort : pCamera->ports)
        {
            TearDownTbm(*pCamera, pPort->pTbm);
        }
    }
    m_cameras.clear();

    for (UINT32 slot = 0; slot < MaxTBMHolders; slot++)
    {
        EXPECT_EQ(pManager->m_pTBMHolders[slot], nullptr) << "holder of camera " << slot << " outlived its TBMs";
    }
    while (!pManager->m_deferredTBMHolders.empty())
    {
        ChiTBMHolder* pHolder  = pManager->m_deferredTBMHolders.front();
        // Copied because the holder may be gone after the last Unregister, so the loop below
        // cannot test the member.
        UINT32        refCount = pHolder->m_refCount;
        ADD_FAILURE() << "deferred holder of camera " << pHolder->m_phyCameraId << " still has " << refCount
                      << " registrations";
        for (UINT32 i = 0; i < refCount; i++)
        {
            pManager->Unregister(pHolder);
        }
        // With no registration to drop, the front entry would stay in the list and the outer loop
        // would not end.
        if (refCount == 0)
        {
            break;
        }
    }
}

} // namespace test
