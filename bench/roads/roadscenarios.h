// The captures the road benchmarks drive through the simulator's camera rig.
#pragma once

#include <cstdint>

#include "scenario/scenario.h"

namespace roads
{

/// How a selection orders its candidates.
enum class Ordering
{
    Plain,    ///< EnableMFNRAnchorSelectionAlgorithmType 1: no scoring library
    BestShot, ///< type 0: scored by the reference library
};

const char* NameOf(Ordering ordering);

/// The simulator's default capture (40 frames, five ZSL frames) with `ordering`.
zslsim::Scenario DefaultCapture(Ordering ordering);

/// The default capture with `density` times the gyro samples per frame exposure and `density` times
/// the OIS samples (one per millisecond at density 1) over each frame's sample window.
zslsim::Scenario DenseMotionCapture(Ordering ordering, uint32_t density);

/// A queue of `frames` complete frames of which only the newest three carry an intact buffer (status
/// 1); the capture takes three ZSL frames, so the same three qualify whatever the queue length.
zslsim::Scenario QualifyingTailQueue(Ordering ordering, uint32_t frames);

/// `frames` complete frames followed by `producing` frames still being produced, for lookups.
zslsim::Scenario LookupQueue(uint32_t frames, uint32_t producing);

} // namespace roads
