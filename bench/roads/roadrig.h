// A camera rig with the client's registration, set up for timing roads through libtbmholder.so.
#pragma once

#include <string>

#include "run/camerarig.h"
#include "scenario/scenario.h"
#include "tbmholder/chitbmholder.h"

namespace roads
{

/// One at a time (the host platform is process-wide); one thread. Builds the simulator's camera rig
/// for a scenario with every log group off (the roads time the library's work, not the log sink),
/// routes the scoring library's entry points through the host so that its calls are recorded, and
/// holds one registration of the camera's holder until Finish.
class RoadRig
{
public:
    RoadRig() = default;
    ~RoadRig(); ///< Finish, then the host platform is reset

    /// False with a one-line `error` when the rig cannot be built or no holder was announced.
    bool Build(const zslsim::Scenario& scenario, std::string& error);

    ChiTBMHolder*           Holder() const { return m_pHolder; }
    zslsim::CameraRig&      Rig() { return m_rig; }
    const zslsim::Scenario& Scenario() const { return m_scenario; }

    /// Gives the registration back and tears the camera down as the graph does; the ledgers' report
    /// of what stayed taken or broke a contract (empty when clean). Once; later calls answer "".
    std::string Finish();

    RoadRig(const RoadRig&)            = delete;
    RoadRig& operator=(const RoadRig&) = delete;

private:
    zslsim::Scenario  m_scenario;
    zslsim::CameraRig m_rig;
    ChiTBMHolder*     m_pHolder  = nullptr; ///< the client's registration
    bool              m_finished = false;
};

} // namespace roads
