// The instruction-count mode of road_benchmarks, run under valgrind's callgrind.
#pragma once

namespace roads
{

/// `road_benchmarks --instructions [--passes N]`: for plain and best-shot ordering on the default
/// capture, warms the road up, then collects callgrind's counts over N selection passes only (and
/// over N passes of their replay), dumping each under its own name ("plain", "plain-replay",
/// "bestshot", "bestshot-replay"); then the same for the lookup and frame roads of the benchmarks
/// ("lookup", "frame"). Prints one line per dump: "dump <name> passes <N>". Run it as
/// valgrind --tool=callgrind --collect-atstart=no; natively it only runs the passes. 0 when every
/// pass succeeded and the ledgers ended clean.
int CountInstructions(int argc, char** argv);

} // namespace roads
