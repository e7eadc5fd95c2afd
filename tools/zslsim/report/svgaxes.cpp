// Tick choice and axis drawing for the timeline.
#include "report/svgaxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zslsim
{
namespace
{
constexpr const char* kGridStyle  = " stroke=\"#e3e3e3\" stroke-width=\"1\"";
constexpr const char* kAxisStyle  = " stroke=\"#444444\" stroke-width=\"1\"";
constexpr const char* kLabelStyle = " font-size=\"11\" fill=\"#333333\"";

// Rounds the ideal spacing up to the next 1, 2, 5 or 10 times a power of ten. For 0 to 130 with 12
// wanted, `rough` is 10.83 and `power` 10; 1 * 10 is too small, so the spacing is 20. It needs hi
// > lo, since log10 has no finite result for zero.
double TickSpacing(double lo, double hi, int wanted)
{
    const double rough = (hi - lo) / std::max(wanted, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double step : {1.0, 2.0, 5.0})
    {
        if (step * power >= rough)
        {
            return step * power;
        }
    }
    // Reached when `rough` lies above five powers, as 7 does, which gives 10.
    return 10.0 * power;
}

} // namespace

double LinearScale::operator()(double value) const
{
    if (domainHi == domainLo)
    {
        return (rangeLo + rangeHi) / 2.0;
    }
    // Not clamped: a value outside the domain lands outside the range in proportion. rangeLo may
    // exceed rangeHi, which is how a y scale makes larger values go up.
    return rangeLo + (value - domainLo) * (rangeHi - rangeLo) / (domainHi - domainLo);
}

std::vector<double> NiceTicks(double lo, double hi, int wanted)
{
    std::vector<double> ticks;
    // Also keeps a zero or negative width away from the logarithm in TickSpacing.
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo)
    {
        return ticks;
    }
    const double spacing = TickSpacing(lo, hi, wanted);
    // Counted, not accumulated: far from zero an added spacing can vanish in rounding.
    const double first = std::ceil(lo / spacing - 1e-9);
    // The fixed bound ends the loop even if rounding keeps `tick` from passing `hi`.
    for (int i = 0; i < 1000; ++i)
    {
        const double tick = (first + i) * spacing;
        // The small tolerance keeps a last tick that rounding has pushed just past `hi`.
        if (tick > hi + spacing * 1e-9)
        {
            break;
        }
        ticks.push_back(std::fabs(tick) < spacing * 1e-9 ? 0.0 : tick);
    }
    return ticks;
}

std::string TickLabel(double value, double spacing)
{
    int decimals = 0;
    // A spacing of 0.5 gives one decimal and 0.02 gives two. The limit is 0.999 because 0.1 * 10
    // may come out just under 1 when the spacing is itself a difference of ticks.
    while (decimals < 6 && spacing > 0.0 && spacing * std::pow(10.0, decimals) < 0.999)
    {
        ++decimals;
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

void DrawTimeAxis(SvgWriter& svg, const LinearScale& scale, double gridTop, double y, const std::string& title,
                  int wanted)
{
    const std::vector<double> ticks   = NiceTicks(scale.domainLo, scale.domainHi, wanted);
    const double              spacing = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    for (double tick : ticks)
    {
        const double x = scale(tick);
        svg.Line(x, gridTop, x, y, kGridStyle);
        svg.Line(x, y, x, y + 5, kAxisStyle);
        svg.Text(x, y + 18, TickLabel(tick, spacing), std::string(kLabelStyle) + " text-anchor=\"middle\"");
    }
    svg.Line(scale.rangeLo, y, scale.rangeHi, y, kAxisStyle);
    if (title.empty())
    {
        return;
    }
    svg.Text((scale.rangeLo + scale.rangeHi) / 2.0, y + 36, title,
             " font-size=\"12\" fill=\"#222222\" text-anchor=\"middle\"");
}

void DrawValueAxis(SvgWriter& svg, const LinearScale& scale, double x, double xRight, const std::string& title)
{
    const std::vector<double> ticks   = NiceTicks(scale.domainLo, scale.domainHi, 4);
    const double              spacing = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    for (double tick : ticks)
    {
        const double y = scale(tick);
        svg.Line(x, y, xRight, y, kGridStyle);
        svg.Line(x - 5, y, x, y, kAxisStyle);
        svg.Text(x - 8, y + 4, TickLabel(tick, spacing), std::string(kLabelStyle) + " text-anchor=\"end\"");
    }
    svg.Line(x, scale.rangeLo, x, scale.rangeHi, kAxisStyle);
    const double titleX = x - 52;
    const double titleY = (scale.rangeLo + scale.rangeHi) / 2.0;
    // Rotating about the text's own anchor keeps the title centred on the axis; about the origin
    // it would swing away.
    svg.Text(titleX, titleY, title,
             " font-size=\"12\" fill=\"#222222\" text-anchor=\"middle\"" +
                 SvgAttribute("transform", "rotate(-90 " + SvgNumber(titleX) + " " + SvgNumber(titleY) + ")"));
}

} // namespace zslsim
