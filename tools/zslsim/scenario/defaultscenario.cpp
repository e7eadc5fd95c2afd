// The built-in scenario, written in the scenario-file format and read by the same parser.
#include <cstdio>
#include <cstdlib>

#include "scenario/scenarioparse.h"

namespace zslsim
{
namespace
{
// A handheld 30 fps stream of 40 frames, 10 ms exposures read out over 5 ms. AE converges over the
// first ten frames (state 1, then 2). Frame 38, among the newest few, is a manual-exposure frame the
// walk must pass over. The hand shakes at about 0.3 rad/s and 4 Hz but holds still from 2.120 s to
// 2.175 s on the QTimer clock, which covers the whole exposure (all rows) of frames 35 and 36 and
// no other: a scorer that sees the motion should put those two first. The snapshot takes five ZSL
// frames of the default exposure type.
const char* const kHandheldSnapshot = R"json({
  "name": "handheld-snapshot",
  "camera": {"id": 0, "hdr": false},
  "stream": {"format": "RAW10", "width": 64, "height": 48},
  "scoring": "reference",
  "generate": {
    "count": 40,
    "fps": 30,
    "firstSequenceId": 1,
    "firstSensorTimestampNs": 1000000000,
    "qtimerOffsetNs": 0,
    "exposureNs": 10000000,
    "rollingShutterSkewNs": 5000000,
    "aeState": 2,
    "aeStateForZSL": 2,
    "focusValue": 100,
    "shake": {"amplitude": 0.3, "frequencyHz": 4, "seed": 7, "still": [[2120000000, 2175000000]]}
  },
  "frames": [
    {"seq": 1, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 2, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 3, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 4, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 5, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 6, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 7, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 8, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 9, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 10, "aeState": 1, "aeStateForZSL": 1},
    {"seq": 38, "frameType": 2}
  ],
  "capture": {"modeName": "zsl", "exposureType": 0, "dependencyCount": 5, "valid": true},
  "steps": [{"do": "select"}]
})json";
} // namespace

Scenario DefaultScenario()
{
    Scenario    scenario;
    std::string error;
    if (!ParseScenario(kHandheldSnapshot, "", scenario, error))
    {
        // The text is a constant of this file; only a broken edit of it gets here.
        std::fprintf(stderr, "zslsim: the built-in scenario does not read: %s\n", error.c_str());
        std::abort();
    }
    return scenario;
}

} // namespace zslsim
