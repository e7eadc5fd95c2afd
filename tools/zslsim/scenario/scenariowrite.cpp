// A scenario as a file the parser reads back.
#include "scenario/scenariowrite.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace zslsim
{
namespace
{

using Json = nlohmann::ordered_json;

// The counterpart of the names ReadStream accepts. Any value other than Raw12 and Raw16 comes out
// as RAW10, so a new format needs a name here as well as there.
const char* FormatName(StreamFormat format)
{
    return format == StreamFormat::Raw12 ? "RAW12" : (format == StreamFormat::Raw16 ? "RAW16" : "RAW10");
}

// Each sample becomes a bare array, [timeNs, x, y, z], with w as a fifth number when `withW` is
// set. FrameJson sets it for the OIS samples and not for the gyro, whose w is left out.
Json Samples(const std::vector<MotionPoint>& samples, bool withW)
{
    Json list = Json::array();
    for (const MotionPoint& point : samples)
    {
        Json entry = {point.timeNs, point.x, point.y, point.z};
        if (withW)
        {
            entry.push_back(point.w);
        }
        list.push_back(std::move(entry));
    }
    return list;
}

Json Faces(const std::vector<Face>& faces)
{
    Json list = Json::array();
    for (const Face& face : faces)
    {
        // Braces whose entries are all pairs led by a string become a JSON object; the four plain
        // numbers of "rect" become an array.
        list.push_back({{"rect", {face.rect[0], face.rect[1], face.rect[2], face.rect[3]}},
                        {"roll", face.roll},
                        {"pitch", face.pitch},
                        {"yaw", face.yaw},
                        {"eyeOpen", face.eyeOpen}});
    }
    return list;
}

/// The values a generated frame and an explicit one share.
void FrameValues(const FrameSpec& frame, Json& json)
{
    // Adds to the object the caller has begun. ordered_json keeps the order of insertion, so these
    // keys follow the ones already there, and a value added here shows up both in "generate" and
    // in each frame.
    json["exposureNs"]           = frame.exposureNs;
    json["rollingShutterSkewNs"] = frame.rollingShutterSkewNs;
    json["frameDurationNs"]      = frame.frameDurationNs;
    json["aeState"]              = frame.aeState;
    json["aeStateForZSL"]        = frame.aeStateForZsl;
    json["frameType"]            = frame.frameType;
    json["afState"]              = frame.afState;
    json["focusValue"]           = frame.focusValue;
    json["status"]               = frame.status;
    json["statusResult"]         = frame.statusResult;
}

// Plain values are written whatever they hold, while optional ones get a key only when set. A
// sceneMode of 0 is thus written as 0, and an unset one leaves no key, which keeps the two apart
// when the file is read.
Json FrameJson(const FrameSpec& frame)
{
    Json json;
    json["seq"]               = frame.seq;
    json["sensorTimestampNs"] = frame.sensorTimestampNs;
    json["qtimerNs"]          = frame.qtimerNs;
    FrameValues(frame, json);
    json["fetchFails"] = frame.fetchFails;
    json["stalled"]    = frame.stalled;
    json["gyro"]       = Samples(frame.gyro, false);
    json["ois"]        = Samples(frame.ois, true);
    json["faces"]      = Faces(frame.faces);
    if (frame.tinySize)
    {
        json["tinysize"] = {frame.tinySize->first, frame.tinySize->second};
    }
    if (frame.crop)
    {
        json["crop"] = *frame.crop;
    }
    if (!frame.missing.empty())
    {
        Json missing = Json::array();
        for (FrameTag tag : frame.missing)
        {
            missing.push_back(NameOfFrameTag(tag));
        }
        json["missing"] = std::move(missing);
    }
    // The table holds pointers to the frame's own optionals, so it must not outlive `frame`.
    const std::pair<const char*, const std::optional<int32_t>*> optional[] = {
        {"sceneMode", &frame.sceneMode}, {"orientation", &frame.orientation}, {"colorFilter", &frame.colorFilter}};
    for (const auto& [key, value] : optional)
    {
        if (value->has_value())
        {
            // The first star follows the pointer and the second opens the optional, which is why
            // has_value is tested before.
            json[key] = **value;
        }
    }
    return json;
}

Json ShakeJson(const Shake& shake)
{
    Json still = Json::array();
    for (const auto& [from, to] : shake.still)
    {
        // Each still span becomes a two-number array, [from, to].
        still.push_back({from, to});
    }
    Json json = {
        {"amplitude", shake.amplitude}, {"frequencyHz", shake.frequencyHz}, {"seed", shake.seed}, {"still", still}};
    // The footfalls are left out when off, and any values they hold in that state are not written.
    if (shake.footfalls.enabled)
    {
        const Footfalls& footfalls = shake.footfalls;
        json["footfalls"]          = {{"stepsPerSecond", footfalls.stepsPerSecond},
                                      {"pitchRadPerS", footfalls.pitchRadPerS},
                                      {"rollRadPerS", footfalls.rollRadPerS},
                                      {"joltMs", footfalls.joltMs}};
    }
    return json;
}

Json GenerateJson(const Scenario& scenario)
{
    Json json;
    // ScenarioJson lists every frame under "frames", so nothing may be generated on reading; a
    // count above 0 would merge generated frames into the listed ones. The interval, template
    // values and shake are still written, as they describe the stream rather than single frames.
    json["count"]           = 0;
    json["frameIntervalNs"] = scenario.frameIntervalNs;
    FrameValues(scenario.streamTemplate, json);
    json["shake"] = ShakeJson(scenario.shake);
    return json;
}

Json OisJson(const OisModelSettings& ois)
{
    // "enabled" has to be spelled out, because a section that is present counts as on unless it
    // says false. The interval is divided as a double to keep fractions of a microsecond: 1500 ns
    // gives 1.5, where integer division would give 1.
    return {{"enabled", ois.enabled},
            {"strength", ois.strength},
            {"lagUs", ois.lagUs},
            {"recentreMs", ois.recentreMs},
            {"strokeUm", ois.strokeUm},
            {"jitterUm", ois.jitterUm},
            {"sampleNoiseUm", ois.sampleNoiseUm},
            {"focalLengthUm", ois.focalLengthUm},
            {"intervalUs", static_cast<double>(ois.intervalNs) / 1000.0},
            {"samplesMissing", ois.samplesMissing},
            {"seed", ois.seed}};
}

Json RenderJson(const RenderSettings& render)
{
    // Written in full even when rendering is off; only the explicit "enabled" keeps the section
    // from switching it on when read.
    return {{"enabled", render.enabled},
            {"seed", render.seed},
            {"diagonalFovDeg", render.diagonalFovDeg},
            {"inFocusValue", render.inFocusValue},
            {"maxDefocusPx", render.maxDefocusPx},
            {"readNoiseDn", render.readNoiseDn},
            {"shotNoiseGain", render.shotNoiseGain},
            {"maxSubExposures", render.maxSubExposures}};
}

// Serves both the scenario's capture and a select step's. No key may be left out: the reader fills
// a gap from Capture() in the first case and from the scenario's capture in the second, so the
// same omission would read back differently.
Json CaptureJson(const Capture& capture)
{
    return {{"modeName", capture.modeName},
            {"exposureType", capture.exposureType},
            {"dependencyCount", capture.dependencyCount},
            {"exposure", capture.exposure},
            {"expo", capture.expo},
            {"iso", capture.iso},
            {"forceZslReqByAlgo", capture.forceZslReqByAlgo},
            {"apkcaptime", capture.apkcaptime},
            {"startTime", capture.startTime},
            {"endTime", capture.endTime},
            {"hdrFrameCount", capture.hdrFrameCount},
            {"hdrZslFlags", capture.hdrZslFlags},
            {"hdrModeWord0", capture.hdrModeWord0},
            {"hdrModeWord1", capture.hdrModeWord1},
            {"selectFlags", capture.selectFlags},
            {"valid", capture.valid}};
}

Json ExpectJson(const Expect& expect)
{
    // Starts as an empty object, since a default Json is null and would be written as such if no
    // field were set. An expected 0 or an empty list is still an expectation and gets its key.
    Json json = Json::object();
    if (expect.result)
    {
        json["result"] = *expect.result;
    }
    if (expect.zslFinalList)
    {
        json["zslFinalList"] = *expect.zslFinalList;
    }
    if (expect.selectedFrameNumber)
    {
        json["selectedFrameNumber"] = *expect.selectedFrameNumber;
    }
    if (expect.selectedSensorTimestamp)
    {
        json["selectedSensorTimestamp"] = *expect.selectedSensorTimestamp;
    }
    if (expect.sequenceIds)
    {
        json["sequenceIds"] = *expect.sequenceIds;
    }
    if (expect.status)
    {
        json["status"] = *expect.status;
    }
    return json;
}

/// The values of the step's kind; a select step's capture in full, as it replaces the scenario's.
void StepValues(const Step& step, Json& json)
{
    switch (step.kind)
    {
    case StepKind::Select:
        // Without a capture of its own the step gets no key, and the reader leaves its capture
        // unset in turn.
        if (step.capture)
        {
            json["capture"] = CaptureJson(*step.capture);
        }
        break;
    case StepKind::Find:
        json["timestampNs"] = step.timestampNs;
        json["numBuffers"]  = step.numBuffers;
        json["timeoutMs"]   = step.timeoutMs;
        json["hdrPairs"]    = step.hdrPairs;
        break;
    case StepKind::FindHandle:
        json["seq"] = step.seq;
        break;
    case StepKind::Jitter:
        json["first"] = step.first;
        json["last"]  = step.last;
        break;
    case StepKind::Advance:
        json["frames"] = step.frames;
        break;
    // AfStatus and ZslOffsets steps have no values and end here. A new kind that has some needs
    // its own case, or they would be dropped without a sign.
    default:
        break;
    }
}

Json StepsJson(const std::vector<Step>& steps)
{
    Json list = Json::array();
    for (const Step& step : steps)
    {
        Json json;
        json["do"] = NameOfStepKind(step.kind);
        StepValues(step, json);
        // An empty expectation is left out, so the step reads back with none set.
        if (!step.expect.Empty())
        {
            json["expect"] = ExpectJson(step.expect);
        }
        list.push_back(std::move(json));
    }
    return list;
}

/// `value` on one line, or, at the two outer levels, one member or entry per line: the sections'
/// members and the frames and steps each get a line.
void WriteLaidOut(const Json& value, int depth, std::ostream& out)
{
    // The document is depth 0 and "frames" depth 1, so both are spread; a single frame is depth 2
    // and stays on one line. Empty objects and arrays are never spread, which gives {} or []
    // instead of a bracket pair around a blank line.
    bool spread = depth < 2 && (value.is_object() || value.is_array()) && !value.empty();
    if (!spread)
    {
        out << value.dump();
        return;
    }
    const std::string indent(static_cast<size_t>(2 * (depth + 1)), ' ');
    out << (value.is_object() ? "{" : "[");
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        // The comma goes before each entry but the first, as JSON allows none after the last.
        out << (first ? "\n" : ",\n") << indent;
        first = false;
        if (value.is_object())
        {
            // Dumping the key as a JSON string adds the quotes and escapes. Only an object's
            // iterator has a key, hence the test.
            out << Json(it.key()).dump() << ": ";
        }
        WriteLaidOut(*it, depth + 1, out);
    }
    // The closing bracket is indented one level less than the entries: four spaces for a frame,
    // two for the bracket that ends "frames".
    out << "\n" << std::string(static_cast<size_t>(2 * depth), ' ') << (value.is_object() ? "}" : "]");
}

} // namespace

void WriteScenarioText(const nlohmann::ordered_json& scenario, std::ostream& out)
{
    WriteLaidOut(scenario, 0, out);
    out << "\n";
}

// The order of the assignments is the order of the sections in the file, because ordered_json does
// not sort its keys.
nlohmann::ordered_json ScenarioJson(const Scenario& scenario)
{
    Json json;
    json["name"]   = scenario.name;
    json["camera"] = {{"id", scenario.cameraId}, {"hdr", scenario.hdr}};
    json["stream"] = {{"format", FormatName(scenario.format)}, {"width", scenario.width}, {"height", scenario.height}};
    json["settings"] = {{"EnableMFNRAnchorSelectionAlgorithmType", scenario.anchorSelectionAlgorithmType},
                        {"hdrFeatureMode", scenario.hdrFeatureModeCameras}};
    if (!scenario.properties.empty())
    {
        json["properties"] = scenario.properties;
    }
    json["capability"] = {{"sceneMode", scenario.sceneMode},
                          {"logicalCameraId", scenario.logicalCameraId},
                          {"deviceType", scenario.deviceType},
                          {"front", scenario.front}};
    json["scoring"]    = scenario.scoring;
    json["ois"]        = OisJson(scenario.ois);
    json["render"]     = RenderJson(scenario.render);
    json["generate"]   = GenerateJson(scenario);
    Json frames        = Json::array();
    for (const FrameSpec& frame : scenario.frames)
    {
        frames.push_back(FrameJson(frame));
    }
    json["frames"]    = std::move(frames);
    json["producing"] = scenario.producing;
    // Written only when set, since a 0 in its place would read back as a given frame number.
    if (scenario.lastZSLFrameNumber)
    {
        json["lastZSLFrameNumber"] = *scenario.lastZSLFrameNumber;
    }
    json["capture"] = CaptureJson(scenario.capture);
    // A scenario that relied on the default step comes out with that select step spelled out and
    // its expectation inside it, not as a top-level "expect".
    json["steps"]   = StepsJson(scenario.steps);
    return json;
}

} // namespace zslsim
