// The camera's streams, TBMs and ports as the feature graph announces and tears them down.
#include "run/cameraports.h"

#include "hostplatform/control/hostports.h"
#include "tbmholder/chitbmholder.h"

namespace zslsim
{

namespace
{
/// Scene modes in which the HDR pipeline names its long-exposure port after the merged output.
bool MergesExposures(uint32_t sceneMode)
{
    return sceneMode == 28 || sceneMode == 31 || sceneMode == 59;
}

std::unique_ptr<ChiStream> MakeStream(const Scenario& scenario, VOID* pStreamData)
{
    std::unique_ptr<ChiStream> pStream(new ChiStream());
    // Only the pointer is stored, so the data behind it must outlive the stream. Create passes
    // members of CameraPorts, which are declared before the streams and so destroyed after them.
    pStream->pPrivateInfo = pStreamData;
    pStream->width        = scenario.width;
    pStream->height       = scenario.height;
    switch (scenario.format)
    {
    case StreamFormat::Raw12:
        pStream->format      = ChiStreamFormatRaw12;
        pStream->rawBitDepth = 12;
        break;
    case StreamFormat::Raw16:
        pStream->format      = ChiStreamFormatRaw16;
        pStream->rawBitDepth = 16;
        break;
    case StreamFormat::Raw10:
    // Raw10 shares the default, so an unlisted format still gets a matching pair of format and
    // rawBitDepth.
    default:
        pStream->format      = ChiStreamFormatRaw10;
        pStream->rawBitDepth = 10;
        break;
    }
    return pStream;
}

std::unique_ptr<CameraPort> MakePort(const std::string& name, UINT8 portId, UINT32 portType,
                                     const host::TbmOptions& tbm)
{
    // The port lives on the heap because its data points into its own name. Moving the unique_ptr
    // into m_ports leaves that address valid, whereas moving a CameraPort by value could move the
    // characters of a short name.
    std::unique_ptr<CameraPort> pPort(new CameraPort());
    pPort->name = name;
    pPort->pTbm = host::HostTbm::Create(tbm);
    // Built last, since it takes the characters of the stored name; changing the name afterwards
    // could leave data pointing at freed memory.
    pPort->data = host::OutputPortData(pPort->name.c_str(), portId, portType, tbm.pStream, MetadataTargetId);
    return pPort;
}
} // namespace

// Call it once per object: ports are appended, and the accessors rely on their positions. The
// object must then stay where it is, because the streams point at its stream data members.
void CameraPorts::Create(const Scenario& scenario, uint32_t firstSequenceId, uint32_t capacity)
{
    m_cameraId                 = scenario.cameraId;
    m_hdr                      = scenario.hdr;
    m_imageStreamData.cameraId = scenario.cameraId;
    m_subStreamData.cameraId   = scenario.cameraId;
    m_pImageStream             = MakeStream(scenario, &m_imageStreamData);

    std::string      camera = "cam" + std::to_string(m_cameraId);
    // One set of options is reused for all ports. Capacity and first sequence id stay the same, so
    // the TBMs number their frames alike; name and stream are replaced before each MakePort.
    host::TbmOptions tbm;
    tbm.capacity         = capacity;
    tbm.firstSequenceId  = firstSequenceId;
    tbm.name             = camera + (m_hdr ? "-long" : "-image");
    tbm.pStream          = m_pImageStream.get();
    std::string longName = MergesExposures(scenario.sceneMode) ? "MergedRaw" : "LongRaw";
    // The image port must come first, the short one second and the metadata port last, as Image,
    // SubImage and Metadata find them by position.
    m_ports.push_back(MakePort(m_hdr ? longName : "ImageOut", ImagePortId, ChiFeature2PortTypeImage, tbm));
    if (m_hdr)
    {
        m_pSubStream = MakeStream(scenario, &m_subStreamData);
        tbm.name     = camera + "-short";
        tbm.pStream  = m_pSubStream.get();
        m_ports.push_back(MakePort("ShortRaw", ShortImagePortId, ChiFeature2PortTypeImage, tbm));
    }
    tbm.name             = camera + "-meta";
    // Cleared because the options still hold the stream of the image port made before; the
    // metadata TBM has none.
    tbm.pStream          = nullptr;
    tbm.metadataTargetId = MetadataTargetId;
    m_ports.push_back(
        MakePort(m_hdr ? "RDIMetadataOutput" : "MetadataOut", MetadataPortId, ChiFeature2PortTypeMetadata, tbm));
}

void CameraPorts::Announce()
{
    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    for (const std::unique_ptr<CameraPort>& pPort : m_ports)
    {
        if (m_hdr)
        {
            // The manager gets the address of data inside the heap-allocated port, the same
            // address that TearDown passes later.
            pManager->OnTargetBufferManagerCreatedForHDR(pPort->pTbm, m_cameraId, &pPort->data);
        }
        else
        {
            pManager->OnTargetBufferManagerCreated(pPort->pTbm, m_cameraId, &pPort->data, 0, ImagePortId,
                                                   MetadataPortId);
        }
    }
}

void CameraPorts::TearDown()
{
    ChiTBMHolderManager* pManager = ChiTBMHolderManager::GetInstance();
    for (const std::unique_ptr<CameraPort>& pPort : m_ports)
    {
        if (pPort->torndown)
        {
            continue;
        }
        // Set before the call, so that a repeated TearDown skips this port and neither notifies
        // the manager nor destroys the TBM twice.
        pPort->torndown = true;
        // True means the manager leaves the TBM to the caller, which destroys it here; on false it
        // must not be touched.
        if (pManager->OnTargetBufferManagerDestroy(pPort->pTbm, m_cameraId, &pPort->data, m_hdr ? 1 : 0))
        {
            pPort->pTbm->Destroy();
        }
    }
}

host::HostTbm* CameraPorts::Image() const
{
    return m_ports.empty() ? nullptr : m_ports.front()->pTbm;
}

host::HostTbm* CameraPorts::SubImage() const
{
    // The HDR test matters because in the plain layout of two ports, index 1 is the metadata port.
    return (m_hdr && m_ports.size() > 2) ? m_ports[1]->pTbm : nullptr;
}

host::HostTbm* CameraPorts::Metadata() const
{
    return m_ports.empty() ? nullptr : m_ports.back()->pTbm;
}

std::vector<host::HostTbm*> CameraPorts::Images() const
{
    std::vector<host::HostTbm*> images;
    // The image comes before the short image, and nulls are dropped: two entries for HDR, one for
    // a plain camera, none before Create.
    for (host::HostTbm* pTbm : {Image(), SubImage()})
    {
        if (pTbm != nullptr)
        {
            images.push_back(pTbm);
        }
    }
    return images;
}

std::vector<host::HostTbm*> CameraPorts::All() const
{
    std::vector<host::HostTbm*> all;
    for (const std::unique_ptr<CameraPort>& pPort : m_ports)
    {
        all.push_back(pPort->pTbm);
    }
    return all;
}

} // namespace zslsim
