// Helpers of the per-frame data tests: a holder over an image and a metadata TBM that the test owns,
// frame metadata with timing, faces and sensor-mode tags, and motion samples on a time grid.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chi/chimetadata.h"
#include "chi/chistream.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/hostsensor.h"
#include "hostplatform/control/hosttbm.h"
#include "support/holdertest.h"
#include "tbmholder/chitbmholder.h"

namespace test
{

/// The timing tags of one frame: QTimer timestamp and exposure, rolling-shutter skew in ns.
struct FrameTiming
{
    UINT64 qtimerNs   = 0;
    INT64  exposureNs = 0;
    INT64  skewNs     = 0;
};

/// The image stream of a test holder.
struct ImageOptions
{
    UINT32 width       = 64;
    UINT32 height      = 8;
    UINT32 format      = ChiStreamFormatRaw12;
    UINT32 rawBitDepth = 12;
};

/// A holder that is not filed with the manager, with its own image and metadata TBMs, and a clean
/// sensor service and wall clock for every test.
class PerFrameTest : public HolderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The holder of camera `cameraId`, made on first use with `options` (later calls ignore them).
    ChiTBMHolder* Holder(UINT32 cameraId = 0, const ImageOptions& options = ImageOptions());

    host::HostTbm* ImageTbm() const { return m_pImage; }
    host::HostTbm* MetadataTbm() const { return m_pMetadata; }
    ChiStream&     ImageStream() const { return *m_pStream; }

    /// One completed frame on both TBMs; its sequence id.
    UINT32 AddFrame();

    /// A metadata object with the timing tags set (a field of 0 still sets its tag).
    static std::unique_ptr<ChiMetadata> TimedMetadata(const FrameTiming& timing);

    /// Stores `value` as the tag section/name.
    template <typename T>
    static void SetNamedTag(ChiMetadata& metadata, const CHAR* pSection, const CHAR* pName, const T& value)
    {
        UINT32 tagId = host::FindVendorTag(pSection, pName);
        ASSERT_NE(tagId, 0u) << pSection << "/" << pName;
        ASSERT_EQ(host::SetTagValue(metadata, tagId, value), CDKResultSuccess) << pSection << "/" << pName;
    }

    /// `count` samples from `firstNs` every `intervalNs`, sample i with axes (i, 2i, 3i, 4i).
    static std::vector<host::MotionSample> SamplesEvery(UINT64 firstNs, UINT64 intervalNs, UINT32 count);

private:
    ChiTBMHolder*              m_pHolder   = nullptr;
    host::HostTbm*             m_pImage    = nullptr;
    host::HostTbm*             m_pMetadata = nullptr;
    std::unique_ptr<ChiStream> m_pStream;
};

} // namespace test
