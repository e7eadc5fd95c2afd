// A scenario as a file the parser reads back: the stream, render and stabiliser settings, the
// capture and every frame written out, so that the file replays the run it came from.
#pragma once

#include <nlohmann/json.hpp>

#include "scenario/scenario.h"

namespace zslsim
{

/// The scenario as scenario-file JSON. It covers the camera, stream, scoring, render, ois, the
/// generated stream's template and shake, every frame (values, gyro and OIS samples, faces, analysis
/// image and crop), producing, lastZSLFrameNumber and the scenario's capture; its steps are written as
/// the default single select, so a scenario with other steps or with expectations does not round-trip.
nlohmann::ordered_json ScenarioJson(const Scenario& scenario);

} // namespace zslsim
