// The road benchmarks' rig: the simulator's camera with the client registered and the logs off.
#include "roads/roadrig.h"

#include "hostplatform/control/hostcallrecord.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "tbmholder/tbmholderintf.h"

namespace roads
{

RoadRig::~RoadRig()
{
    Finish();
    host::ResetPlatform();
}

bool RoadRig::Build(const zslsim::Scenario& scenario, std::string& error)
{
    m_scenario = scenario;
    // The build resets the platform, which ends the interposition: it goes on afterwards, still before
    // the holder's first best-shot selection resolves the library.
    if (!m_rig.Build(scenario, error))
    {
        return false;
    }
    host::InterposeScoringLibrary(true);
    host::EnableAllLogs(false);
    m_pHolder = TBMHolder_Register(static_cast<INT>(scenario.cameraId));
    if (m_pHolder == nullptr)
    {
        error = "no holder for camera " + std::to_string(scenario.cameraId);
        return false;
    }
    return true;
}

std::string RoadRig::Finish()
{
    if (m_finished)
    {
        return "";
    }
    m_finished = true;
    if (m_pHolder != nullptr)
    {
        TBMHolder_Unregister(m_pHolder);
        m_pHolder = nullptr;
    }
    m_rig.TearDown();
    return host::Ledger::Get().Report();
}

} // namespace roads
