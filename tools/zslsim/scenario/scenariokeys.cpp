// The closed objects of a scenario file and their keys.
#include "scenario/scenariokeys.h"

#include <cstddef>

namespace zslsim
{
namespace scenariojson
{

// Tabulates the objects of a scenario file: for each kind, the path patterns where it appears and
// the keys that belong to it. The whole table is handed out by reference, and KeysOf picks one row
// from it by using the kind's enum value as the index. A row only lists keys; reading them is
// separate work, as in ReadOis and ReadRender, which name each key again, so a new key has to be
// added in both places.
const std::vector<ObjectKeys>& AllObjectKeys()
{
    // Built on the first call and kept from then on; C++ guarantees that concurrent first calls
    // initialise it once. In the paths, `*` stands for an array element and `[do=find]` narrows it
    // to steps whose "do" has that value. An object allowed in several places has one row with
    // several paths: Capture serves both the top-level "capture" and the one inside a select step.
    // The top-level "expect" shares its keys with a select step's. NoExpect has an empty key list,
    // since jitter and advance steps have nothing to compare.
    static const std::vector<ObjectKeys> kObjects = {
        {ObjectKind::TopLevel,
         {""},
         {"name", "camera", "stream", "settings", "properties", "capability", "scoring", "ois", "render", "generate",
          "frames", "producing", "lastZSLFrameNumber", "capture", "steps", "expect"}},
        {ObjectKind::Camera, {"/camera"}, {"id", "hdr"}},
        {ObjectKind::Stream, {"/stream"}, {"format", "width", "height"}},
        {ObjectKind::Settings, {"/settings"}, {"EnableMFNRAnchorSelectionAlgorithmType", "hdrFeatureMode"}},
        {ObjectKind::Capability, {"/capability"}, {"sceneMode", "logicalCameraId", "deviceType", "front"}},
        {ObjectKind::Ois,
         {"/ois"},
         {"enabled", "strength", "lagUs", "recentreMs", "strokeUm", "jitterUm", "sampleNoiseUm", "focalLengthUm",
          "intervalUs", "samplesMissing", "seed"}},
        {ObjectKind::Render,
         {"/render"},
         {"enabled", "seed", "diagonalFovDeg", "inFocusValue", "maxDefocusPx", "readNoiseDn", "shotNoiseGain",
          "maxSubExposures"}},
        {ObjectKind::Generate,
         {"/generate"},
         {"count", "fps", "frameIntervalNs", "firstSequenceId", "firstSensorTimestampNs", "qtimerOffsetNs",
          "exposureNs", "rollingShutterSkewNs", "frameDurationNs", "aeState", "aeStateForZSL", "frameType", "afState",
          "focusValue", "status", "statusResult", "shake"}},
        {ObjectKind::Shake, {"/generate/shake"}, {"amplitude", "frequencyHz", "seed", "still", "footfalls"}},
        {ObjectKind::Footfalls,
         {"/generate/shake/footfalls"},
         {"enabled", "stepsPerSecond", "pitchRadPerS", "rollRadPerS", "joltMs"}},
        {ObjectKind::Frame,
         {"/frames/*"},
         {"seq",
          "exposureNs",
          "rollingShutterSkewNs",
          "frameDurationNs",
          "aeState",
          "aeStateForZSL",
          "frameType",
          "afState",
          "focusValue",
          "status",
          "statusResult",
          "sensorTimestampNs",
          "qtimerNs",
          "missing",
          "fetchFails",
          "stalled",
          "gyro",
          "ois",
          "faces",
          "tinysize",
          "crop",
          "sceneMode",
          "orientation",
          "colorFilter"}},
        {ObjectKind::Face, {"/frames/*/faces/*"}, {"rect", "roll", "pitch", "yaw", "eyeOpen"}},
        {ObjectKind::Capture,
         {"/capture", "/steps/*[do=select]/capture"},
         {"modeName", "exposureType", "dependencyCount", "exposure", "expo", "iso", "forceZslReqByAlgo", "apkcaptime",
          "startTime", "endTime", "hdrFrameCount", "hdrZslFlags", "hdrModeWord0", "hdrModeWord1", "selectFlags",
          "valid"}},
        {ObjectKind::SelectStep, {"/steps/*[do=select]"}, {"do", "capture", "expect"}},
        {ObjectKind::FindStep,
         {"/steps/*[do=find]"},
         {"do", "timestampNs", "numBuffers", "timeoutMs", "hdrPairs", "expect"}},
        {ObjectKind::FindHandleStep, {"/steps/*[do=findHandle]"}, {"do", "seq", "expect"}},
        {ObjectKind::AfStatusStep, {"/steps/*[do=afStatus]"}, {"do", "expect"}},
        {ObjectKind::ZslOffsetsStep, {"/steps/*[do=zslOffsets]"}, {"do", "expect"}},
        {ObjectKind::JitterStep, {"/steps/*[do=jitter]"}, {"do", "first", "last", "expect"}},
        {ObjectKind::AdvanceStep, {"/steps/*[do=advance]"}, {"do", "frames", "expect"}},
        {ObjectKind::SelectExpect,
         {"/expect", "/steps/*[do=select]/expect"},
         {"result", "zslFinalList", "selectedFrameNumber", "selectedSensorTimestamp"}},
        {ObjectKind::LookupExpect,
         {"/steps/*[do=find]/expect", "/steps/*[do=findHandle]/expect"},
         {"result", "sequenceIds"}},
        {ObjectKind::AfStatusExpect, {"/steps/*[do=afStatus]/expect"}, {"status"}},
        {ObjectKind::ZslOffsetsExpect, {"/steps/*[do=zslOffsets]/expect"}, {"zslFinalList"}},
        {ObjectKind::NoExpect, {"/steps/*[do=jitter]/expect", "/steps/*[do=advance]/expect"}, {}},
    };
    return kObjects;
}

// Takes constant time, with no search and no bounds check, so every kind needs its row at exactly
// its own position. For example, Ois is the sixth row and must have the enum value 5; a row
// inserted above it without an enumerator at the same place would give Ois, and each kind after
// it, the keys of its neighbour. The reference points into the static table, so callers may keep
// it without copying.
const ObjectKeys& KeysOf(ObjectKind kind)
{
    // The table is in the order of the kinds; a test holds it there.
    return AllObjectKeys()[static_cast<size_t>(kind)];
}

} // namespace scenariojson
} // namespace zslsim
