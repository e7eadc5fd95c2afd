// The test chart: its shapes as signed distances, rasterised once per image size.
#include "render/chart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "render/renderrandom.h"

namespace zslsim
{
namespace render
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/// Width (pixels) over which an edge goes from one side's value to the other's.
constexpr double kEdgePx = 0.75;

constexpr double kDark  = 0.08;
constexpr double kLight = 0.88;

/// How much of a point at signed distance `d` (negative inside) a shape covers.
double Coverage(double d)
{
    return std::clamp(0.5 - d / kEdgePx, 0.0, 1.0);
}

double Blend(double outside, double inside, double coverage)
{
    return outside + (inside - outside) * coverage;
}

/// Smooth lattice noise in [−1, 1] with one value per `scale` pixels; `salt` picks the lattice.
double ValueNoise(double x, double y, double scale, uint64_t salt)
{
    double gx   = x / scale;
    double gy   = y / scale;
    double fx   = std::floor(gx);
    double fy   = std::floor(gy);
    double tx   = gx - fx;
    double ty   = gy - fy;
    tx          = tx * tx * (3.0 - 2.0 * tx);
    ty          = ty * ty * (3.0 - 2.0 * ty);
    auto corner = [&](double cx, double cy)
    {
        uint64_t key = Hash(Hash(salt, static_cast<uint64_t>(static_cast<int64_t>(cx))),
                            static_cast<uint64_t>(static_cast<int64_t>(cy)));
        return 2.0 * UnitOf(key) - 1.0;
    };
    double top = corner(fx, fy) + (corner(fx + 1.0, fy) - corner(fx, fy)) * tx;
    double bot = corner(fx, fy + 1.0) + (corner(fx + 1.0, fy + 1.0) - corner(fx, fy + 1.0)) * tx;
    return top + (bot - top) * ty;
}

/// The chart's proportions for one image size, in pixels.
struct Layout
{
    double w;
    double h;
    double s; ///< the shorter side
};

struct Square
{
    double u;       ///< centre, fraction of the width
    double v;       ///< centre, fraction of the height
    double degrees; ///< turn of its edges from the rows
    double value;
};

const Square kSquares[] = {
    {0.14, 0.20, 5.0, kDark},
    {0.86, 0.20, -8.0, kLight},
    {0.14, 0.80, 20.0, kLight},
    {0.86, 0.80, 37.0, kDark},
};

double Background(double x, double y)
{
    return 0.42 + 0.10 * ValueNoise(x, y, 8.0, 11) + 0.05 * ValueNoise(x, y, 2.0, 12);
}

/// Distance to the box of half side `half` centred at (cx, cy) and turned by `degrees`.
double SquareDistance(double x, double y, double cx, double cy, double half, double degrees)
{
    double a  = degrees * kPi / 180.0;
    double dx = x - cx;
    double dy = y - cy;
    double lx = std::cos(a) * dx + std::sin(a) * dy;
    double ly = -std::sin(a) * dx + std::cos(a) * dy;
    return std::max(std::fabs(lx), std::fabs(ly)) - half;
}

/// Distance to the rectangle [x0, x1] × [y0, y1].
double BoxDistance(double x, double y, double x0, double y0, double x1, double y1)
{
    return std::max(std::max(x0 - x, x - x1), std::max(y0 - y, y - y1));
}

/// A square wave of period `period` along `t`: near each crossing its signed distance is about
/// sin · period / 2π, which ramps the edge over kEdgePx like every other edge.
double Bars(double t, double period)
{
    double d = std::sin(2.0 * kPi * t / period) * period / (2.0 * kPi);
    return Blend(kDark, kLight, Coverage(-d));
}

double Star(double x, double y, const Layout& layout, double value)
{
    constexpr double kCycles = 16.0;
    double           dx      = x - 0.5 * layout.w;
    double           dy      = y - 0.5 * layout.h;
    double           r       = std::sqrt(dx * dx + dy * dy);
    double           radius  = 0.28 * layout.s;
    double           inside  = Coverage(r - radius);
    if (inside <= 0.0)
    {
        return value;
    }
    // Near the centre the spokes grow finer than a pixel and this ramp greys them out, as a lens does.
    double d     = std::sin(kCycles * std::atan2(dy, dx)) * r / kCycles;
    double spoke = Blend(kDark + 0.04, kLight - 0.04, Coverage(-d));
    return Blend(value, spoke, inside);
}

double Patches(double x, double y, const Layout& layout, double value)
{
    const double u[2] = {0.03, 0.75};
    for (int k = 0; k < 2; k++)
    {
        double cover =
            Coverage(BoxDistance(x, y, u[k] * layout.w, 0.38 * layout.h, (u[k] + 0.22) * layout.w, 0.62 * layout.h));
        if (cover > 0.0)
        {
            double texture =
                0.47 + 0.40 * std::clamp(1.6 * ValueNoise(x, y, 1.5, 20 + static_cast<uint64_t>(k)), -1.0, 1.0);
            value = Blend(value, texture, cover);
        }
    }
    return value;
}

double BarGroups(double x, double y, const Layout& layout, double value)
{
    double x0     = 0.38 * layout.w;
    double x1     = 0.62 * layout.w;
    double across = Coverage(BoxDistance(x, y, x0, 0.04 * layout.h, x1, 0.17 * layout.h));
    if (across > 0.0)
    {
        value = Blend(value, Bars(x - x0, 4.0), across);
    }
    double along = Coverage(BoxDistance(x, y, x0, 0.83 * layout.h, x1, 0.96 * layout.h));
    if (along > 0.0)
    {
        value = Blend(value, Bars(y - 0.83 * layout.h, 4.0), along);
    }
    return value;
}

double Shapes(double x, double y, const Layout& layout, double value)
{
    for (const Square& square : kSquares)
    {
        double d = SquareDistance(x, y, square.u * layout.w, square.v * layout.h, 0.1 * layout.s, square.degrees);
        value    = Blend(value, square.value, Coverage(d));
    }
    const double discs[2][3] = {{0.30, 0.12, kDark}, {0.70, 0.88, kLight}};
    for (const auto& disc : discs)
    {
        double dx = x - disc[0] * layout.w;
        double dy = y - disc[1] * layout.h;
        value     = Blend(value, disc[2], Coverage(std::sqrt(dx * dx + dy * dy) - 0.05 * layout.s));
    }
    return value;
}
} // namespace

double ChartReflectance(double x, double y, uint32_t width, uint32_t height)
{
    Layout layout{static_cast<double>(width), static_cast<double>(height),
                  static_cast<double>(std::min(width, height))};
    double value = Background(x, y);
    value        = Patches(x, y, layout, value);
    value        = BarGroups(x, y, layout, value);
    value        = Shapes(x, y, layout, value);
    value        = Star(x, y, layout, value);
    return std::clamp(value, 0.05, 0.92);
}

uint32_t ChartMargin(uint32_t width, uint32_t height)
{
    double diagonal = std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
    return std::max<uint32_t>(16, static_cast<uint32_t>(std::ceil(0.1 * diagonal)));
}

uint32_t ChartScale(uint32_t width, uint32_t height)
{
    return static_cast<uint64_t>(width) * height <= 1048576u ? 4 : 2;
}

std::shared_ptr<const Chart> ChartOf(uint32_t width, uint32_t height)
{
    static std::mutex                                                            s_lock;
    static std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<const Chart>> s_charts;
    std::lock_guard<std::mutex>                                                  lock(s_lock);
    auto                                                                         known = s_charts.find({width, height});
    if (known != s_charts.end())
    {
        return known->second;
    }
    auto chart     = std::make_shared<Chart>();
    chart->scene   = Texture::ForImage(width, height, ChartMargin(width, height), ChartScale(width, height));
    Texture& scene = chart->scene;
    for (uint32_t j = 0; j < scene.height; j++)
    {
        double y = scene.X(j);
        for (uint32_t i = 0; i < scene.width; i++)
        {
            scene.At(i, j) = static_cast<float>(ChartReflectance(scene.X(i), y, width, height));
        }
    }
    chart->seen = scene;
    ThroughPixels(scene, chart->seen,
                  TexelBox{0, 0, static_cast<int64_t>(scene.width) - 1, static_cast<int64_t>(scene.height) - 1});
    s_charts[{width, height}] = chart;
    return chart;
}

} // namespace render
} // namespace zslsim
