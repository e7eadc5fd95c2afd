// The shared test fixture: builds cameras (TBMs announced to the holder manager, frames with
// metadata) in a few calls, and fails any test that ends with a ledger that is not clean.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chistream.h"
#include "hostplatform/control/hosttbm.h"
#include "tbmholder/chitbmholder.h"

namespace test
{

/// Port ids the fixture announces with; the plain announcement filters on them.
static const UINT8  kImagePortId      = 1;
static const UINT8  kMetadataPortId   = 2;
static const UINT32 kMetadataTargetId = 7;

/// One announced port: its TBM and the port data the graph passes with it.
struct TestPort
{
    host::HostTbm*                      pTbm = nullptr;
    ChiFeature2Base::ChiFeaturePortData data = {};
    std::string                         name;
    bool                                torndown = false; ///< OnTargetBufferManagerDestroy was sent
};

struct CameraOptions
{
    UINT32 capacity        = 8;
    UINT32 width           = 64;
    UINT32 height          = 48;
    UINT32 format          = ChiStreamFormatRaw10;
    bool   withMetadata    = true;
    bool   hdr             = false; ///< announce "LongRaw" + "ShortRaw" + "RDIMetadataOutput" ports
    UINT32 firstSequenceId = 0;
    bool   announce        = true; ///< false: the ports are made, AnnouncePort announces them one by one
};

/// A camera as the feature graph sets it up: streams, TBMs, announced ports.
struct TestCamera
{
    UINT32                                 cameraId = 0;
    bool                                   hdr      = false;
    std::unique_ptr<ChiStream>             pImageStream;
    std::unique_ptr<ChiStream>             pSubStream;
    std::vector<std::unique_ptr<TestPort>> ports;

    host::HostTbm* Image() const;
    host::HostTbm* SubImage() const; ///< null unless hdr
    host::HostTbm* Metadata() const; ///< null without metadata
    TestPort*      PortOf(const host::HostTbm* pTbm) const;
};

class HolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ChiTBMHolderManager* Manager() const { return ChiTBMHolderManager::GetInstance(); }

    /// Creates the camera's TBMs and announces them to the manager.
    TestCamera& AnnounceCamera(UINT32 cameraId, const CameraOptions& options = CameraOptions());

    /// Announces one port of `camera` to the manager, as AnnounceCamera does for each.
    void AnnouncePort(TestCamera& camera, host::HostTbm* pTbm);

    /// The graph tears one TBM down: OnTargetBufferManagerDestroy, and Destroy when the manager
    /// leaves it to the caller. Returns the manager's answer.
    bool TearDownTbm(TestCamera& camera, host::HostTbm* pTbm);

    /// One frame on every TBM of the camera (same sequence id), its metadata carrying
    /// `timestampNs` as android.sensor.timestamp; complete unless `complete` is false.
    UINT32 AddFrame(TestCamera& camera, UINT64 timestampNs, bool complete = true);

    /// Completes a frame started with AddFrame(..., false).
    void CompleteFrame(TestCamera& camera, UINT32 seqId);

    /// The ledger report (empty when clean).
    static std::string LedgerReport();

private:
    void TearDownCameras();

    std::vector<std::unique_ptr<TestCamera>> m_cameras;
};

} // namespace test
