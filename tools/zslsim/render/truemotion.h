// The camera's true orientation over time: the integral of the scenario's shake rate, never the
// gyro samples the sensor delivers (those are the measurement).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "scenario/motion.h"

namespace zslsim
{
namespace render
{

/// An angle about the camera's three axes (rad): x pitch, y yaw, z roll (about the optical axis).
struct Angles
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// `nodes` read at a grid position above 0 (in grid steps): linear between nodes, held at the last
/// node beyond it. `nodes` must not be empty.
Angles BetweenNodes(const std::vector<Angles>& nodes, double position);

/// The true rate of turn (rad/s) at a QTimer time (ns).
using RateOfTime = std::function<Rate(uint64_t timeNs)>;

/// The turn since `startNs`, integrated by Simpson's rule on a grid of `stepNs`. The grid grows on
/// demand and never changes behind its end, so a frame rendered early stays consistent with motion
/// streamed later. The camera is held at its start orientation before the start. Not thread safe.
class TrueMotion
{
public:
    static constexpr uint64_t kDefaultStepNs = 100000;

    TrueMotion(RateOfTime rate, uint64_t startNs, uint64_t stepNs = kDefaultStepNs);

    /// Grows the grid to cover `timeNs`.
    void ExtendTo(uint64_t timeNs);

    /// The turn at `timeNs`: linear between grid points (the turn is smooth: the error is far below a
    /// micro-radian), held beyond the grid's end (ExtendTo first).
    Angles At(double timeNs) const;

    uint64_t StartNs() const { return m_startNs; }
    uint64_t StepNs() const { return m_stepNs; }
    /// Grid point i lies at StartNs() + i × StepNs().
    size_t        Nodes() const { return m_turns.size(); }
    const Angles& Node(size_t index) const { return m_turns[index]; }

private:
    RateOfTime          m_rate;
    uint64_t            m_startNs;
    uint64_t            m_stepNs;
    std::vector<Angles> m_turns;    ///< at the grid points
    Rate                m_lastRate; ///< the rate at the last grid point
};

} // namespace render
} // namespace zslsim
