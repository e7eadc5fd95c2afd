// What really happened to a scenario's camera: its true motion and its stabiliser's lens, and the
// image's turn left after the lens took its part back.
#pragma once

#include <cstdint>
#include <vector>

#include "render/oismodel.h"
#include "render/truemotion.h"
#include "scenario/scenario.h"

namespace zslsim
{
namespace render
{

/// The true motion and the OIS model of one stream. Not thread safe; not copyable (the model refers
/// to the motion).
class CameraTruth
{
public:
    /// The scenario's shake (ShakeRateAt) from a frame interval before the earliest exposure of its
    /// frames (or of its stream template when it has none), with its OIS settings.
    explicit CameraTruth(const Scenario& scenario);

    /// Any rate of turn from `startNs`.
    CameraTruth(RateOfTime rate, const OisModelSettings& ois, uint64_t startNs);

    /// Grows the motion and the lens to cover `timeNs`.
    void ExtendTo(uint64_t timeNs);

    /// The image's turn at `timeNs`: the camera's true turn less what the lens takes back (pitch and
    /// yaw), its roll as it is.
    Angles ImageTurnAt(double timeNs) const;

    const TrueMotion& Motion() const { return m_motion; }
    const OisModel&   Ois() const { return m_ois; }

    /// The samples the stabiliser's sensor reports over [firstNs, lastNs] (extends first).
    std::vector<MotionPoint> OisSamples(uint64_t firstNs, uint64_t lastNs);

    CameraTruth(const CameraTruth&)            = delete;
    CameraTruth& operator=(const CameraTruth&) = delete;

private:
    TrueMotion m_motion;
    OisModel   m_ois;
};

/// The earliest exposure start of the scenario's frames less a frame interval (never below 0).
uint64_t MotionStartNs(const Scenario& scenario);

} // namespace render
} // namespace zslsim
