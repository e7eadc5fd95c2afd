// Reading a scenario's `ois` and `render` objects: the stabiliser model and the frames' pixels.
#include <string>

#include "scenario/scenarioparts.h"

namespace zslsim
{
namespace scenariojson
{
namespace
{
/// Most pixels a rendered stream may have: the renderer keeps charts of several times as many texels.
constexpr uint64_t kMaxRenderedPixels = 2097152;

/// A duration in µs read into ns; `min` and `max` in µs.
bool Microseconds(const ObjectReader& reader, const char* key, double min, double max, uint64_t& ns)
{
    double us = static_cast<double>(ns) / 1000.0;
    if (!reader.Number(key, us, min, max))
    {
        return false;
    }
    ns = static_cast<uint64_t>(us * 1000.0 + 0.5);
    return true;
}

bool ReadOis(const ObjectReader& reader, OisModelSettings& ois)
{
    ois.enabled = true;
    return reader.Check(ObjectKind::Ois) && reader.Bool("enabled", ois.enabled) &&
           reader.Number("strength", ois.strength, 0.0, 1.0) && reader.Number("lagUs", ois.lagUs, 0.0, 100000.0) &&
           reader.Number("recentreMs", ois.recentreMs, 1.0, 1e6) &&
           reader.Number("strokeUm", ois.strokeUm, 0.0, 10000.0) &&
           reader.Number("jitterUm", ois.jitterUm, 0.0, 1000.0) &&
           reader.Number("sampleNoiseUm", ois.sampleNoiseUm, 0.0, 1000.0) &&
           reader.Number("focalLengthUm", ois.focalLengthUm, 1.0, 1e6) &&
           Microseconds(reader, "intervalUs", 10.0, 100000.0, ois.intervalNs) &&
           reader.Bool("samplesMissing", ois.samplesMissing) && reader.Unsigned("seed", ois.seed);
}

bool ReadRender(const ObjectReader& reader, RenderSettings& render)
{
    render.enabled = true;
    return reader.Check(ObjectKind::Render) && reader.Bool("enabled", render.enabled) &&
           reader.Unsigned("seed", render.seed) && reader.Number("diagonalFovDeg", render.diagonalFovDeg, 1.0, 170.0) &&
           reader.Number("inFocusValue", render.inFocusValue, 1e-3, 1e9) &&
           reader.Number("maxDefocusPx", render.maxDefocusPx, 0.0, 50.0) &&
           reader.Number("readNoiseDn", render.readNoiseDn, 0.0, 1000.0) &&
           reader.Number("shotNoiseGain", render.shotNoiseGain, 0.0, 100.0) &&
           reader.Unsigned("maxSubExposures", render.maxSubExposures, 256) &&
           (render.maxSubExposures > 0 || reader.Context().Fail(reader.Place("maxSubExposures"), "must be above 0"));
}

/// The renderer draws every pixel of the stream; a huge stream would take it minutes per frame.
bool CheckRenderedSize(const Scenario& scenario, ParseContext& context)
{
    uint64_t pixels = uint64_t{scenario.width} * scenario.height;
    if (!scenario.render.enabled || pixels <= kMaxRenderedPixels)
    {
        return true;
    }
    return context.Fail("/render", "renders streams of at most " + std::to_string(kMaxRenderedPixels) +
                                       " pixels, not " + std::to_string(scenario.width) + "x" +
                                       std::to_string(scenario.height));
}
} // namespace

bool ParseOis(const Json* value, Scenario& scenario, ParseContext& context)
{
    return value == nullptr || ReadOis(ObjectReader(*value, "/ois", context), scenario.ois);
}

bool ParseRender(const Json* value, Scenario& scenario, ParseContext& context)
{
    return value == nullptr || (ReadRender(ObjectReader(*value, "/render", context), scenario.render) &&
                                CheckRenderedSize(scenario, context));
}

} // namespace scenariojson
} // namespace zslsim
