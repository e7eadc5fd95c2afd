// Shared pieces of the fuzz targets: cameras announced to the holder manager, a delivery thread for
// frames still being produced, and the check that every input ends with clean ledgers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chistream.h"
#include "hostplatform/control/hosttbm.h"
#include "tbmholder/chitbmholder.h"

namespace fuzz
{

/// Port ids the harness announces with; the plain announcement filters on them.
static const UINT8  kImagePortId      = 1;
static const UINT8  kMetadataPortId   = 2;
static const UINT32 kMetadataTargetId = 7;

/// Prints `what` with the target's name and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* pTarget, const std::string& what);

/// Starts an input: a fresh platform with every log group on (their formatting runs too).
void BeginInput();

/// Ends an input: the holder table and the deferred list must be empty and every ledger clean
/// (Fail otherwise); then the platform is reset. Pending deliveries are finished first.
void EndInput(const char* pTarget);

/// One announced port: its TBM and the port data the graph passes with it.
struct Port
{
    host::HostTbm*                      pTbm = nullptr;
    ChiFeature2Base::ChiFeaturePortData data = {};
    std::string                         name;
    bool                                torndown = false; ///< OnTargetBufferManagerDestroy was sent
};

struct CameraSetup
{
    UINT32 cameraId     = 0;
    UINT32 capacity     = 8;
    UINT32 width        = 32;
    UINT32 height       = 16;
    UINT32 format       = ChiStreamFormatRaw10;
    bool   withMetadata = true;
    bool   hdr          = false; ///< "LongRaw" + "ShortRaw" + "RDIMetadataOutput", announced as HDR
    bool   deliver      = true;  ///< frames a fetch waits for are completed by the delivery thread
};

/// A camera as the feature graph sets it up. The TBMs belong to the host platform; the streams and
/// port names to this object, which must outlive every use of the TBMs' port data.
struct Camera
{
    CameraSetup                        setup;
    std::unique_ptr<ChiStream>         pImageStream;
    std::unique_ptr<ChiStream>         pSubStream;
    std::vector<std::unique_ptr<Port>> ports;
    ChiTBMHolder*                      pHolder = nullptr; ///< registered once by Register()

    host::HostTbm* Image() const { return ports.empty() ? nullptr : ports[0]->pTbm; }
    host::HostTbm* SubImage() const; ///< null unless hdr
    host::HostTbm* Metadata() const; ///< null without metadata
};

/// Creates the camera's TBMs and announces them to the manager.
std::unique_ptr<Camera> AnnounceCamera(const CameraSetup& setup);

/// Registers the camera's holder once; null when the manager has none.
ChiTBMHolder* Register(Camera& camera);

/// One frame on every TBM of the camera (same sequence id); complete unless `complete` is false.
UINT32 BeginFrame(Camera& camera, bool complete);

/// Unregisters the holder (when registered) and tears every TBM down as the graph does: destroy
/// callback, then Destroy when the manager leaves it to the caller. A TBM destroyed twice or never
/// fails the input.
void TearDown(const char* pTarget, Camera& camera);

/// Completes frames that a fetch is about to wait for, on a thread of its own.
void DeliverOnWait(host::HostTbm* pTbm);

/// Waits until every delivery handed to the thread has been done.
void DrainDeliveries();

/// Points the device root at a private temporary tree holding the reference frame-selection library
/// and the motion-sensor name files (made once per process).
void InstallScoringTree();

} // namespace fuzz
