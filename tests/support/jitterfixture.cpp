// Helpers of the jitter-rating tests.
#include "jitterfixture.h"

#include <dlfcn.h>

#include <cstring>

#include "algo/zslframeselect.h"
#include "hostplatform/control/hostmetadata.h"
#include "hostplatform/control/logcapture.h"

namespace test
{

// Prepares a device tree with the sensor name files and, on request, a scripted frame-select
// library, then gives frames metadata from which a rating can be computed. InstallScripted places
// the library where the device path resolves and keeps its controls in m_pLibrary. TearDown uses
// those controls to compare the library's instances before and after the base class has torn the
// holders down.
void JitterTest::SetUp()
{
    PerFrameTest::SetUp();
    m_tree.WriteFile("sys/devices/platform/orvek_sensor/acc_info", kGyroName);
    m_tree.WriteFile("sys/devices/platform/soc/ois-main/ois/ois_vendor", kOisMainName);
    m_tree.WriteFile("sys/devices/platform/soc/ois-tele/ois/ois_vendor", kOisTeleName);
}

void JitterTest::TearDown()
{
    // The holder's Destroy frees the library instance; the controls must outlive it to count that.
    int liveBeforeDestruction = (m_pLibrary != nullptr) ? m_pLibrary->LiveInstances() : 0;
    PerFrameTest::TearDown();
    // Also runs for tests that installed no library; m_pLibrary is then null and the count is 0.
    ScriptedFramesel::ExpectEndedAndClosed(m_pLibrary, m_withoutEndEntry, liveBeforeDestruction,
                                           m_tree.HostPath(ZSLFrameSelectLibraryPath));
}

void JitterTest::InstallScripted(const std::string& hostLibrary)
{
    m_tree.InstallLibrary(hostLibrary, ZSLFrameSelectLibraryPath);
    // The controls are made on the installed copy, not on hostLibrary, so they name the same file
    // that the device path leads to. The copy must therefore exist first.
    m_pLibrary.reset(new ScriptedFramesel(m_tree.HostPath(ZSLFrameSelectLibraryPath)));
    // Reset needs the full set of controls. An incomplete set skips it and fails at the assertion
    // below, before m_withoutEndEntry is set.
    if (m_pLibrary->Complete())
    {
        m_pLibrary->Reset();
    }
    ASSERT_TRUE(m_pLibrary->Complete()) << hostLibrary;
    m_withoutEndEntry = !m_pLibrary->HasEntry(ZSLFindsharpframeDeinitName);
}

// Derives each value from the sequence id through RatedFrameValues, so a test can compute the
// expected input of any frame from its id alone. If the frame has no metadata, the failure is
// recorded and the id is still returned.
UINT32 JitterTest::AddRatedFrame()
{
    UINT32       seqId     = AddFrame();
    ChiMetadata* pMetadata = MetadataTbm()->MetadataOf(seqId);
    EXPECT_NE(pMetadata, nullptr);
    if (pMetadata == nullptr)
    {
        return seqId;
    }
    UINT64 qtimerNs = RatedFrameValues::QtimerNs(seqId);
    EXPECT_EQ(host::SetTagValue(*pMetadata, host::FindVendorTag(host::QtimerSection, "timestamp"), qtimerNs),
              CDKResultSuccess);
    EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorExposureTime, RatedFrameValues::ExposureNs(seqId)),
              CDKResultSuccess);
    EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorRollingShutterSkew, RatedFrameValues::SkewNs(seqId)),
              CDKResultSuccess);
    EXPECT_EQ(host::SetTagValue(*pMetadata, ChiTagSensorTimestamp, RatedFrameValues::SensorTimestampNs(seqId)),
              CDKResultSuccess);
    SetNamedTag(*pMetadata, host::FocusValueSection, "FocusValue", RatedFrameValues::Focus(seqId));
    return seqId;
}

// Fills each field with a different value, so a swapped field shows up. Marker 3 gives 3.25, 3.5,
// 3.75 and 3 for the rates and blurs, then 3, 4 and 5 for the counts and window. Quarters are
// exact in binary floating point, so small markers can be compared for equality.
ZSLJitterResult JitterTest::ResultWithScore(FLOAT score, INT32 marker)
{
    ZSLJitterResult result = {};
    result.rawBlurMrad     = static_cast<FLOAT>(marker) + 0.25f;
    result.maxRowBlurMrad  = static_cast<FLOAT>(marker) + 0.5f;
    result.peakRate        = static_cast<FLOAT>(marker) + 0.75f;
    result.meanRate        = static_cast<FLOAT>(marker);
    result.gyroSamples     = marker;
    result.oisSamples      = marker + 1;
    result.windowUs        = marker + 2;
    result.jitterScore     = score;
    return result;
}

RatedOrder JitterTest::OrderOf(const std::multimap<FLOAT, FrameJitterData>& result)
{
    RatedOrder order;
    // A multimap iterates by ascending key, so the lowest score comes first and equal scores keep
    // their insertion order. Both vectors share one index.
    for (const auto& entry : result)
    {
        order.frameNos.push_back(entry.second.frameNo);
        order.scores.push_back(entry.first);
    }
    return order;
}

bool JitterTest::LoggedExactly(const std::string& message, const std::string& levelTag)
{
    for (const host::LogLine& line : host::CapturedLogs())
    {
        // Message and level must match in full; the line's group is not compared.
        if (line.message == message && line.levelTag == levelTag)
        {
            return true;
        }
    }
    return false;
}

} // namespace test
