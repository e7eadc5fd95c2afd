// A stream's true motion and lens.
#include "render/cameratruth.h"

#include <algorithm>
#include <utility>

namespace zslsim
{
namespace render
{

// Joins a stream's true motion to the lens model built on it. The earliest exposure start less one
// frame interval fixes where the motion begins. Extending grows the motion before the lens follows
// it, and the image's turn is the one less the other. ImageTurnAt extends nothing itself, while
// OisSamples first extends to its last time.
uint64_t MotionStartNs(const Scenario& scenario)
{
    uint64_t earliest = ~0ull;
    auto     consider = [&earliest](const FrameSpec& frame)
    {
        uint64_t exposure = frame.exposureNs > 0 ? static_cast<uint64_t>(frame.exposureNs) : 0;
        // An exposure of 30 ending at 20 counts as starting at 0, since the unsigned subtraction
        // would wrap.
        earliest          = std::min(earliest, frame.qtimerNs > exposure ? frame.qtimerNs - exposure : 0);
    };
    std::for_each(scenario.frames.begin(), scenario.frames.end(), consider);
    if (scenario.frames.empty())
    {
        consider(scenario.streamTemplate);
    }
    return earliest > scenario.frameIntervalNs ? earliest - scenario.frameIntervalNs : 0;
}

CameraTruth::CameraTruth(const Scenario& scenario)
    : CameraTruth([shake = scenario.shake](uint64_t timeNs) { return ShakeRateAt(shake, timeNs); }, scenario.ois,
                  MotionStartNs(scenario))
{
}

CameraTruth::CameraTruth(RateOfTime rate, const OisModelSettings& ois, uint64_t startNs)
    : m_motion(std::move(rate), startNs), m_ois(ois, m_motion)
{
}

void CameraTruth::ExtendTo(uint64_t timeNs)
{
    m_motion.ExtendTo(timeNs);
    m_ois.Follow();
}

Angles CameraTruth::ImageTurnAt(double timeNs) const
{
    Angles turn = m_motion.At(timeNs);
    Angles back = m_ois.TakenBackAt(timeNs);
    return {turn.x - back.x, turn.y - back.y, turn.z};
}

std::vector<MotionPoint> CameraTruth::OisSamples(uint64_t firstNs, uint64_t lastNs)
{
    ExtendTo(lastNs);
    return m_ois.Samples(firstNs, lastNs);
}

} // namespace render
} // namespace zslsim
