// A scenario as a file the parser reads back.
#include "scenario/scenariowrite.h"

#include <string>

namespace zslsim
{
namespace
{

using Json = nlohmann::ordered_json;

const char* FormatName(StreamFormat format)
{
    return format == StreamFormat::Raw12 ? "RAW12" : (format == StreamFormat::Raw16 ? "RAW16" : "RAW10");
}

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
    return json;
}

Json ShakeJson(const Shake& shake)
{
    Json still = Json::array();
    for (const auto& [from, to] : shake.still)
    {
        still.push_back({from, to});
    }
    Json json = {
        {"amplitude", shake.amplitude}, {"frequencyHz", shake.frequencyHz}, {"seed", shake.seed}, {"still", still}};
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
    json["count"]           = 0;
    json["frameIntervalNs"] = scenario.frameIntervalNs;
    FrameValues(scenario.streamTemplate, json);
    json["shake"] = ShakeJson(scenario.shake);
    return json;
}

Json OisJson(const OisModelSettings& ois)
{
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
    return {{"enabled", render.enabled},
            {"seed", render.seed},
            {"diagonalFovDeg", render.diagonalFovDeg},
            {"inFocusValue", render.inFocusValue},
            {"maxDefocusPx", render.maxDefocusPx},
            {"readNoiseDn", render.readNoiseDn},
            {"shotNoiseGain", render.shotNoiseGain},
            {"maxSubExposures", render.maxSubExposures}};
}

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

} // namespace

nlohmann::ordered_json ScenarioJson(const Scenario& scenario)
{
    Json json;
    json["name"]    = scenario.name;
    json["camera"]  = {{"id", scenario.cameraId}, {"hdr", scenario.hdr}};
    json["stream"]  = {{"format", FormatName(scenario.format)}, {"width", scenario.width}, {"height", scenario.height}};
    json["scoring"] = scenario.scoring;
    json["ois"]     = OisJson(scenario.ois);
    json["render"]  = RenderJson(scenario.render);
    json["generate"] = GenerateJson(scenario);
    Json frames      = Json::array();
    for (const FrameSpec& frame : scenario.frames)
    {
        frames.push_back(FrameJson(frame));
    }
    json["frames"]    = std::move(frames);
    json["producing"] = scenario.producing;
    if (scenario.lastZSLFrameNumber)
    {
        json["lastZSLFrameNumber"] = *scenario.lastZSLFrameNumber;
    }
    json["capture"] = CaptureJson(scenario.capture);
    return json;
}

} // namespace zslsim
