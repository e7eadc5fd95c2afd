// The camera as the feature graph sets it up: its streams, its TBMs and the port data it announces
// them with, and their teardown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chistream.h"
#include "hostplatform/control/hosttbm.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// Port ids of the plain announcement (the manager files only these), the HDR short-image port, and
/// the metadata target id of the metadata port.
static const UINT8  ImagePortId      = 1;
static const UINT8  ShortImagePortId = 11;
static const UINT8  MetadataPortId   = 2;
static const UINT32 MetadataTargetId = 7;

/// One port of the camera: its TBM (owned by the host platform) and the data the graph passes.
struct CameraPort
{
    host::HostTbm*                      pTbm = nullptr;
    ChiFeature2Base::ChiFeaturePortData data = {};
    std::string                         name;             ///< data.pPortName points here
    bool                                torndown = false; ///< OnTargetBufferManagerDestroy was sent
};

/// Not thread safe; the TBMs themselves are.
class CameraPorts
{
public:
    /// Creates the streams and TBMs of `scenario`'s camera: the image TBM ("LongRaw", or "MergedRaw" in
    /// the scene modes that merge exposures, when `hdr`), the "ShortRaw" TBM when `hdr`, and the
    /// metadata TBM; each holds `capacity` complete frames and numbers them from `firstSequenceId`.
    void Create(const Scenario& scenario, uint32_t firstSequenceId, uint32_t capacity);

    /// The graph announces every port: OnTargetBufferManagerCreated, or OnTargetBufferManagerCreatedForHDR.
    void Announce();

    /// The graph tears every TBM down: OnTargetBufferManagerDestroy, then Destroy when the manager
    /// leaves it to the caller. Idempotent.
    void TearDown();

    uint32_t       CameraId() const { return m_cameraId; }
    host::HostTbm* Image() const;
    host::HostTbm* SubImage() const; ///< null unless HDR
    host::HostTbm* Metadata() const;
    /// Every image TBM (the short one too), then every TBM.
    std::vector<host::HostTbm*> Images() const;
    std::vector<host::HostTbm*> All() const;

private:
    uint32_t m_cameraId = 0;
    bool     m_hdr      = false;
    /// What the camera stack keeps behind a stream's private pointer; the holder copies the pointer
    /// into the stream buffers it hands out, so a phone's streams always carry one.
    struct StreamData
    {
        uint32_t cameraId = 0;
    };
    StreamData                               m_imageStreamData;
    StreamData                               m_subStreamData;
    std::unique_ptr<ChiStream>               m_pImageStream; ///< keys the image TBM's buffers
    std::unique_ptr<ChiStream>               m_pSubStream;   ///< HDR short image
    std::vector<std::unique_ptr<CameraPort>> m_ports;        ///< image, [short image], metadata
};

} // namespace zslsim
