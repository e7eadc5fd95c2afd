// Seeded random handheld captures for the evaluation: a 30 fps stream under a hand shake that may calm
// for a moment, AE settling at its start, now and then a manual-exposure frame among the newest, and
// one multi-frame ZSL snapshot scored by the reference library.
#pragma once

#include <cstdint>

#include "scenario/scenario.h"

namespace zslsim
{

/// Capture `index` of the evaluation seeded `seed`; the same pair always gives the same scenario, and
/// each capture can be rebuilt on its own. Every frame is complete (nothing still produced, so a run
/// never waits for the sensor), the newest frames are AE-converged with metadata, and the snapshot
/// asks for 3 to 6 ZSL frames of the default exposure type, so the consumer walk takes that many and
/// the best-shot ordering puts the one it scores best first.
Scenario RandomHandheldScenario(uint32_t seed, uint32_t index);

} // namespace zslsim
