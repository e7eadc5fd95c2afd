// The three reports of a run: readable text, JSON for machines, an SVG timeline for people.
#pragma once

#include <ostream>
#include <string>

#include "report/runresult.h"

namespace zslsim
{

/// Frames, each selection's walk with the reason per frame, each step's outcome and failed
/// expectations, the selected frames in final order, each step's dump files, where the device tree
/// is on the host, the ledgers.
void WriteTextReport(const RunResult& run, std::ostream& out);

/// {"schemaVersion", "scenario", "frames": [...], "steps": [...], "ledgers": {"handles", "mappings",
/// "sensors", "violations"}, "expectationsHeld"}; each step has "do" and the keys of its kind's
/// expectations; a select step also "duv", the parsed counts, "outcome", "window" and every frame's
/// "reasons"; a find step its "matched", "fillPhase" and "waits"; a step that wrote dump files its
/// "dumps" ([{"devicePath", "bytes"}]); a run whose steps wrote dump files or whose device tree was kept "deviceTree"
/// ({"hostPath", "kept"}).
void WriteJsonReport(const RunResult& run, std::ostream& out);

/// Frames as exposure bars on a time axis (a long queue zoomed to the frames the steps name, the
/// rest counted), an AE lane, one lane per step with its marks, reasons and outcome in words (a
/// selection's walks and window, a lookup's target, returns and waits), the gyro magnitude under
/// them; never more than 32 767 px either way.
void WriteSvgTimeline(const RunResult& run, std::ostream& out);

} // namespace zslsim
