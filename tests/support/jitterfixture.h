// Helpers of the jitter-rating tests: a holder over its own TBMs with frames of known metadata, the
// scripted frame-selection library installed at its device path with its jitter controls, and sensor-name
// files in a temporary device tree.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framesel/scripted/scriptedframesel.h"
#include "support/devicetree.h"
#include "support/perframefixture.h"
#include "support/scriptedframesel.h"
#include "tbmholder/chitbmholder.h"

namespace test
{

/// The metadata values a frame added by JitterTest::AddRatedFrame carries, by sequence id.
struct RatedFrameValues
{
    static UINT64 QtimerNs(UINT32 seqId) { return 1000000000ull + seqId * 100000000ull; }
    static INT64  ExposureNs(UINT32 seqId) { return 10000000 + static_cast<INT64>(seqId) * 1000; }
    static INT64  SkewNs(UINT32 seqId) { return 5000000 + static_cast<INT64>(seqId) * 2000; }
    static INT64  SensorTimestampNs(UINT32 seqId) { return 3000000000LL + static_cast<INT64>(seqId) * 33000000; }
    static FLOAT  Focus(UINT32 seqId) { return 200.0f + static_cast<FLOAT>(seqId); }
};

/// The outcome of one rating as the caller sees it: frame numbers and scores in map order.
struct RatedOrder
{
    std::vector<INT32> frameNos;
    std::vector<FLOAT> scores;
};

class JitterTest : public PerFrameTest
{
protected:
    /// Names in the sensor files that SetUp writes.
    static constexpr CHAR kGyroName[]    = "orvek-acc";
    static constexpr CHAR kOisMainName[] = "ois-main-vendor";
    static constexpr CHAR kOisTeleName[] = "ois-tele-vendor";

    void SetUp() override;
    void TearDown() override;

    /// Installs `hostLibrary` at the library's device path and loads its controls.
    void InstallScripted(const std::string& hostLibrary);

    /// A complete frame on both TBMs whose metadata carries RatedFrameValues; its sequence id.
    UINT32 AddRatedFrame();

    /// A result block with `score` as the jitter score and `marker` in every other field.
    static ZSLJitterResult ResultWithScore(FLOAT score, INT32 marker);

    static RatedOrder OrderOf(const std::multimap<FLOAT, FrameJitterData>& result);

    /// True when a line whose message is exactly `message` was logged at `levelTag`.
    static bool LoggedExactly(const std::string& message, const std::string& levelTag);

    DeviceTree                        m_tree;
    std::unique_ptr<ScriptedFramesel> m_pLibrary;
    /// The installed library has no end entry: the holder's destruction leaves the instance to it.
    bool m_withoutEndEntry = false;
};

} // namespace test
