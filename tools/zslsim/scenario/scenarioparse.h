// Scenario files: JSON, checked completely before anything runs.
#pragma once

#include <string>

#include "scenario/scenario.h"

namespace zslsim
{

/// Parses scenario text. On failure `error` is one line naming the file, the place (a JSON pointer
/// such as "/frames/2/aeState") and the problem, and `scenario` is unspecified.
bool ParseScenario(const std::string& text, const std::string& fileName, Scenario& scenario, std::string& error);

/// Reads and parses a file ("-" reads stdin).
bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error);

/// The built-in scenario: a handheld 30 fps stream with AE converging, one manual-exposure frame, a
/// shake that calms for a moment, and a multi-frame snapshot scored by the reference library.
Scenario DefaultScenario();

} // namespace zslsim
