// Motion blur of one frame from its gyro and OIS samples.
#include "motion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace framesel
{
namespace
{

struct Rate
{
    double t; ///< µs
    double x;
    double y;
    double z;
};

/// Path-length integrands of one instant: pitch/yaw and roll kept apart, OIS acting on the first.
struct Integrand
{
    double xy;
    double z;
    double full;
};

std::vector<Rate> ValidSamples(const ZSLSensorSample* pData, int32_t count)
{
    std::vector<Rate> samples;
    if (pData == nullptr || count <= 0)
    {
        return samples;
    }
    int used = std::min<int>(count, MaxMotionSamples);
    samples.reserve(static_cast<size_t>(used));
    for (int i = 0; i < used; i++)
    {
        const ZSLSensorSample& sample = pData[i];
        if (std::isfinite(sample.x) && std::isfinite(sample.y) && std::isfinite(sample.z))
        {
            samples.push_back({static_cast<double>(sample.timestamp), sample.x, sample.y, sample.z});
        }
    }
    std::stable_sort(samples.begin(), samples.end(), [](const Rate& a, const Rate& b) { return a.t < b.t; });
    return samples;
}

/// The rate at `t`: linear between neighbours, held beyond the ends. `samples` is sorted, not empty.
Rate RateAt(const std::vector<Rate>& samples, double t)
{
    auto after = std::upper_bound(samples.begin(), samples.end(), t, [](double v, const Rate& r) { return v < r.t; });
    if (after == samples.begin())
    {
        return samples.front();
    }
    if (after == samples.end())
    {
        return samples.back();
    }
    const Rate& a    = *(after - 1);
    const Rate& b    = *after;
    double      span = b.t - a.t;
    double      k    = (span > 0.0) ? (t - a.t) / span : 0.0;
    return {t, a.x + k * (b.x - a.x), a.y + k * (b.y - a.y), a.z + k * (b.z - a.z)};
}

Integrand IntegrandOf(const Rate& rate)
{
    double xy = std::sqrt(rate.x * rate.x + rate.y * rate.y);
    return {xy, std::fabs(rate.z), std::sqrt(xy * xy + rate.z * rate.z)};
}

/// ∫ of the integrands over [a, b] (µs · rad/s), trapezoids through every sample inside.
Integrand Integrate(const std::vector<Rate>& samples, double a, double b, double* pPeak)
{
    std::vector<double> points{a};
    for (const Rate& sample : samples)
    {
        if (sample.t > a && sample.t < b)
        {
            points.push_back(sample.t);
        }
    }
    points.push_back(b);
    Integrand sum{0.0, 0.0, 0.0};
    Integrand previous = IntegrandOf(RateAt(samples, a));
    double    peak     = previous.full;
    for (size_t i = 1; i < points.size(); i++)
    {
        Integrand current = IntegrandOf(RateAt(samples, points[i]));
        double    dt      = points[i] - points[i - 1];
        sum.xy += 0.5 * (previous.xy + current.xy) * dt;
        sum.z += 0.5 * (previous.z + current.z) * dt;
        sum.full += 0.5 * (previous.full + current.full) * dt;
        peak     = std::max(peak, current.full);
        previous = current;
    }
    if (pPeak != nullptr)
    {
        *pPeak = peak;
    }
    return sum;
}

int CountInside(const std::vector<Rate>& samples, double a, double b)
{
    int count = 0;
    for (const Rate& sample : samples)
    {
        count += (sample.t >= a && sample.t <= b) ? 1 : 0;
    }
    return count;
}

bool AnyNear(const std::vector<Rate>& samples, double a, double b, double gap)
{
    for (const Rate& sample : samples)
    {
        if (sample.t >= a - gap && sample.t <= b + gap)
        {
            return true;
        }
    }
    return false;
}

double ExposureUs(const ZSLImageInfo& image, const Config& config)
{
    double exposure = (image.exposureTime > 0) ? static_cast<double>(image.exposureTime) : config.defaultExposureUs;
    return std::min(exposure, 1000000.0);
}

double SkewUs(const ZSLImageInfo& image)
{
    double skew = static_cast<double>(image.rsTime);
    return (std::isfinite(skew) && skew > 0.0) ? std::min(skew, 1000000.0) : 0.0;
}

/// Milliradians from µs · rad/s.
double ToMrad(double integral)
{
    return integral * 1e-3;
}

} // namespace

MotionEstimate EstimateMotion(const ZSLImageInfo& image, const ZSLGyroInfo* pGyro, const ZSLOisInfo* pOis,
                              const Config& config)
{
    MotionEstimate    estimate;
    double            exposure = ExposureUs(image, config);
    double            skew     = SkewUs(image);
    double            start    = static_cast<double>(image.frameStamp) - exposure;
    double            end      = static_cast<double>(image.frameStamp) + skew;
    std::vector<Rate> gyro     = ValidSamples(pGyro ? pGyro->data : nullptr, pGyro ? pGyro->count : 0);
    std::vector<Rate> ois      = ValidSamples(pOis ? pOis->data : nullptr, pOis ? pOis->count : 0);

    estimate.windowUs    = static_cast<int>(exposure + skew);
    estimate.gyroSamples = CountInside(gyro, start, end);
    estimate.oisSamples  = CountInside(ois, start, end);
    estimate.known       = AnyNear(gyro, start, end, config.maxSampleGapUs);
    if (!estimate.known)
    {
        estimate.blurMrad       = config.missingMotionMrad;
        estimate.rawBlurMrad    = config.missingMotionMrad;
        estimate.maxRowBlurMrad = config.missingMotionMrad;
        return estimate;
    }

    double oisShare = AnyNear(ois, start, end, config.maxSampleGapUs) ? config.oisReduction : 0.0;
    int    rows     = (skew > 0.0) ? MotionRows : 1;
    for (int row = 0; row < rows; row++)
    {
        double    rowStart = start + ((rows > 1) ? skew * row / (rows - 1) : 0.0);
        Integrand path     = Integrate(gyro, rowStart, rowStart + exposure, nullptr);
        double    raw      = ToMrad(path.xy + config.rollWeight * path.z);
        double    blur     = ToMrad((1.0 - oisShare) * path.xy + config.rollWeight * path.z);
        estimate.rawBlurMrad += raw / rows;
        estimate.blurMrad += blur / rows;
        estimate.maxRowBlurMrad = std::max(estimate.maxRowBlurMrad, blur);
    }
    Integrand whole   = Integrate(gyro, start, end, &estimate.peakRate);
    estimate.meanRate = (end > start) ? whole.full / (end - start) : estimate.peakRate;
    return estimate;
}

} // namespace framesel
