// A scenario as a file the parser reads back: the stream, render and stabiliser settings, the
// capture and every frame written out, so that the file replays the run it came from.
#pragma once

#include <ostream>

#include <nlohmann/json.hpp>

#include "scenario/scenario.h"

namespace zslsim
{

/// The scenario as scenario-file JSON that reads back to the same scenario: the camera, stream,
/// settings, properties, capability, scoring, render, ois, the generated stream's template and
/// shake, every frame with all its values (gyro and OIS samples, faces, missing tags, scene
/// information), producing, lastZSLFrameNumber, the capture and the steps with their expectations.
nlohmann::ordered_json ScenarioJson(const Scenario& scenario);

/// Writes scenario JSON laid out for reading: the sections one member per line, each frame and each
/// step on a line of its own.
void WriteScenarioText(const nlohmann::ordered_json& scenario, std::ostream& out);

} // namespace zslsim
