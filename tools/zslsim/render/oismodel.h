// The stabiliser's response to the camera's true motion: the angle its lens takes back (what the
// renderer uses) and the lens shift its Hall sensor reports (the OIS samples the sensor streams).
#pragma once

#include <cstdint>
#include <vector>

#include "render/truemotion.h"
#include "scenario/scenario.h"

namespace zslsim
{
namespace render
{

/// The model of OisModelSettings (scenario.h) over a TrueMotion's grid: the controller's estimate
/// of the turn is the true turn high-passed with the recentre time; the lens takes back `strength`
/// of it `lagUs` late plus the servo jitter (a few sines of 50 to 250 Hz with the given RMS), box-
/// clamped to the stroke. Follows the motion's grid (Follow after the motion grew). Not thread safe.
class OisModel
{
public:
    /// `motion` must outlive the model.
    OisModel(const OisModelSettings& settings, const TrueMotion& motion);

    /// Catches up with the grid of the motion.
    void Follow();

    /// The angle (rad) the lens takes back about x and y at `timeNs`; z is 0. All 0 when off.
    Angles TakenBackAt(double timeNs) const;

    /// What the Hall sensor reports at every multiple of the sample interval in [firstNs, lastNs]:
    /// x and y the lens shift in µm (the taken-back angle times the focal length, plus the reading
    /// noise), z and w 0. None when off or `samplesMissing`.
    std::vector<MotionPoint> Samples(uint64_t firstNs, uint64_t lastNs) const;

    const OisModelSettings& Settings() const { return m_settings; }

private:
    static constexpr int kJitterWaves = 4;

    struct Wave
    {
        double amplitude   = 0.0; ///< rad
        double frequencyHz = 0.0;
        double phase       = 0.0;
    };

    Angles Estimate(double timeNs) const; ///< the high-passed turn, linear between grid points
    double Jitter(const Wave (&waves)[kJitterWaves], double timeNs) const;

    OisModelSettings    m_settings;
    const TrueMotion&   m_motion;
    std::vector<Angles> m_estimate; ///< at the motion's grid points
    Wave                m_jitter[2][kJitterWaves];
};

} // namespace render
} // namespace zslsim
