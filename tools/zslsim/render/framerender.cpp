// Drawing a frame: exposure instants per row, the image's turn at each, defocus and readout.
#include "render/framerender.h"

#include <algorithm>
#include <cmath>

#include "render/chart.h"
#include "render/defocus.h"
#include "render/renderrandom.h"
#include "render/sensornoise.h"

namespace zslsim
{
namespace render
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/// Largest image motion between consecutive exposure instants, pixels.
constexpr double kInstantStepPx = 0.5;

/// A row whose image moves less than this (pixels) over its exposure is drawn at one instant.
constexpr double kStillPx = 0.01;

/// Points of a row's exposure at which its path is measured to choose the instants.
constexpr int kPathPoints = 9;

/// Pixels of a row whose texels AddInside finds together.
constexpr uint32_t kSpan = 64;

Angles Less(const Angles& a, const Angles& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

uint64_t NonNegative(int64_t value)
{
    return value > 0 ? static_cast<uint64_t>(value) : 0;
}
} // namespace

FrameRenderer::FrameRenderer(const RenderSettings& settings, StreamFormat format, uint32_t width, uint32_t height,
                             CameraTruth& truth)
    : m_settings(settings), m_width(width), m_height(height), m_bits(BitsOf(format)), m_truth(truth),
      m_scene(ChartOf(width, height))
{
    double halfDiagonal = 0.5 * std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
    m_focalPx           = halfDiagonal / std::tan(settings.diagonalFovDeg * kPi / 360.0);
}

const Texture& FrameRenderer::SceneOf(const FrameSpec& frame)
{
    return m_scene.Seen(FacePatchesOf(frame, m_width, m_height));
}

uint32_t FrameRenderer::InstantsOf(double startNs, double endNs, const Angles& reference) const
{
    if (!(endNs > startNs))
    {
        return 1;
    }
    double corner = 0.5 * std::sqrt(static_cast<double>(m_width) * m_width + static_cast<double>(m_height) * m_height);
    double path   = 0.0;
    Angles last   = Less(m_truth.ImageTurnAt(startNs), reference);
    for (int k = 1; k < kPathPoints; k++)
    {
        Angles turn = Less(m_truth.ImageTurnAt(startNs + (endNs - startNs) * k / (kPathPoints - 1)), reference);
        double dx   = m_focalPx * (turn.y - last.y);
        double dy   = m_focalPx * (turn.x - last.x);
        path += std::sqrt(dx * dx + dy * dy) + corner * std::fabs(turn.z - last.z);
        last = turn;
    }
    if (path < kStillPx)
    {
        return 1;
    }
    // K instants at the middles of K equal parts span (K − 1) / K of the path: one more than the path
    // needs keeps a short drag from collapsing onto one instant.
    double instants = std::ceil(path / kInstantStepPx) + 1.0;
    return static_cast<uint32_t>(
        std::clamp(instants, 1.0, static_cast<double>(std::max(1u, m_settings.maxSubExposures))));
}

void FrameRenderer::AddRow(const Texture& scene, const Angles& turn, uint32_t row, float* pAccumulator) const
{
    // The pixel at (c, r) sees the scene point centre + R(roll) · ((c, r) − centre) + f · (yaw, pitch).
    double cx = 0.5 * (m_width - 1.0);
    double cy = 0.5 * (m_height - 1.0);
    double c  = std::cos(turn.z);
    double s  = std::sin(turn.z);
    double ry = static_cast<double>(row) - cy;
    double x0 = cx - c * cx - s * ry + m_focalPx * turn.y;
    double y0 = cy - s * cx + c * ry + m_focalPx * turn.x;
    float  u0 = scene.U(x0);
    float  v0 = scene.U(y0);
    float  du = static_cast<float>(scene.scale * c);
    float  dv = static_cast<float>(scene.scale * s);
    float  uN = u0 + du * static_cast<float>(m_width - 1);
    float  vN = v0 + dv * static_cast<float>(m_width - 1);
    if (scene.Holds(u0, v0) && scene.Holds(uN, vN))
    {
        AddInside(scene, u0, v0, du, dv, pAccumulator);
        return;
    }
    for (uint32_t col = 0; col < m_width; col++)
    {
        pAccumulator[col] += scene.Nearest(u0 + du * static_cast<float>(col), v0 + dv * static_cast<float>(col));
    }
}

void FrameRenderer::AddInside(const Texture& scene, float u0, float v0, float du, float dv, float* pAccumulator) const
{
    // The texel coordinates of a whole span are worked out first, a loop of fixed length the compiler
    // turns into vector instructions (the same float arithmetic, lane by lane); then the texels are added.
    int32_t is[kSpan];
    int32_t js[kSpan];
    for (uint32_t base = 0; base < m_width; base += kSpan)
    {
        const int32_t  first = static_cast<int32_t>(base);
        const uint32_t count = std::min(kSpan, m_width - base);
        if (count == kSpan)
        {
            for (int32_t k = 0; k < static_cast<int32_t>(kSpan); k++)
            {
                is[k] = Texture::NearestTexel(u0 + du * static_cast<float>(first + k));
                js[k] = Texture::NearestTexel(v0 + dv * static_cast<float>(first + k));
            }
        }
        else
        {
            for (int32_t k = 0; k < static_cast<int32_t>(count); k++)
            {
                is[k] = Texture::NearestTexel(u0 + du * static_cast<float>(first + k));
                js[k] = Texture::NearestTexel(v0 + dv * static_cast<float>(first + k));
            }
        }
        float* pSpan = pAccumulator + base;
        for (uint32_t k = 0; k < count; k++)
        {
            pSpan[k] += scene.texels[scene.IndexOf(is[k], js[k])];
        }
    }
}

RenderedFrame FrameRenderer::Render(const FrameSpec& frame)
{
    const Texture& scene    = SceneOf(frame);
    double         exposure = static_cast<double>(NonNegative(frame.exposureNs));
    double         skew     = static_cast<double>(NonNegative(frame.rollingShutterSkewNs));
    double         first    = static_cast<double>(frame.qtimerNs);
    m_truth.ExtendTo(frame.qtimerNs + NonNegative(frame.rollingShutterSkewNs));

    Angles             reference = m_truth.ImageTurnAt(first + 0.5 * skew - 0.5 * exposure);
    std::vector<float> image(static_cast<size_t>(m_width) * m_height, 0.0f);
    for (uint32_t row = 0; row < m_height; row++)
    {
        double   end      = first + (m_height > 1 ? skew * row / (m_height - 1.0) : 0.0);
        double   start    = end - exposure;
        uint32_t instants = InstantsOf(start, end, reference);
        float*   pRow     = image.data() + static_cast<size_t>(row) * m_width;
        for (uint32_t k = 0; k < instants; k++)
        {
            double at = exposure > 0.0 ? start + exposure * (k + 0.5) / instants : end;
            AddRow(scene, Less(m_truth.ImageTurnAt(at), reference), row, pRow);
        }
        float scale = 1.0f / static_cast<float>(instants);
        std::for_each(pRow, pRow + m_width, [scale](float& value) { value *= scale; });
    }
    Defocus(image, m_width, m_height, DefocusRadiusPx(m_settings, frame.focusValue));
    return ReadOut(image, m_width, m_height, LevelsOf(m_settings, m_bits, frame.exposureNs),
                   Hash(m_settings.seed, frame.seq), true);
}

RenderedFrame FrameRenderer::RenderReference(const FrameSpec& frame)
{
    const Texture&     scene = SceneOf(frame);
    std::vector<float> image(static_cast<size_t>(m_width) * m_height, 0.0f);
    for (uint32_t row = 0; row < m_height; row++)
    {
        AddRow(scene, Angles(), row, image.data() + static_cast<size_t>(row) * m_width);
    }
    return ReadOut(image, m_width, m_height, LevelsOf(m_settings, m_bits, frame.exposureNs), 0, false);
}

} // namespace render
} // namespace zslsim
