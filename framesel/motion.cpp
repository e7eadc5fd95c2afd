// Motion blur of one frame from its gyro and OIS samples.
#include "motion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace framesel
{
namespace
{

/// One sample on the time axis: a gyro rate (rad/s) or an OIS lens shift.
struct Sample
{
    double t; ///< µs
    double x;
    double y;
    double z;
};

/// An angle about the three axes, rad.
struct Angle
{
    double x;
    double y;
    double z;
};

/// What turns the samples into image motion, for one frame.
struct Optics
{
    double radPerShift; ///< the angle a unit of lens shift takes back
    double rollScale;   ///< ρ: RMS pixel distance from the centre over the focal length
};

/// The samples of one frame and the gyro's turn up to each gyro sample.
struct Motion
{
    std::vector<Sample> gyro;
    std::vector<Angle>  turns; ///< turn from the first gyro sample to gyro[i]
    std::vector<Sample> ois;
};

/// The two trajectories of one row, kept between rows so that their storage is reused.
struct Trajectories
{
    std::vector<Angle> raw;      ///< the camera's turn
    std::vector<Angle> residual; ///< the turn less what the lens shift took back
};

std::vector<Sample> ValidSamples(const ZSLSensorSample* pData, int32_t count)
{
    std::vector<Sample> samples;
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
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.t < b.t; });
    return samples;
}

/// Index of the first sample later than `t`.
size_t FirstAfter(const std::vector<Sample>& samples, double t)
{
    auto after = std::upper_bound(samples.begin(), samples.end(), t, [](double v, const Sample& s) { return v < s.t; });
    return static_cast<size_t>(after - samples.begin());
}

/// The value at `t`: linear between neighbours, held beyond the ends, zero without samples.
Sample ValueAt(const std::vector<Sample>& samples, double t)
{
    if (samples.empty())
    {
        return {t, 0.0, 0.0, 0.0};
    }
    size_t after = FirstAfter(samples, t);
    if (after == 0)
    {
        return samples.front();
    }
    if (after == samples.size())
    {
        return samples.back();
    }
    const Sample& a    = samples[after - 1];
    const Sample& b    = samples[after];
    double        span = b.t - a.t;
    double        k    = (span > 0.0) ? (t - a.t) / span : 0.0;
    return {t, a.x + k * (b.x - a.x), a.y + k * (b.y - a.y), a.z + k * (b.z - a.z)};
}

/// Trapezoids of the rate between consecutive gyro samples, summed: exact for a rate that is
/// linear in between.
std::vector<Angle> TurnsAtSamples(const std::vector<Sample>& rates)
{
    std::vector<Angle> turns;
    turns.reserve(rates.size());
    Angle sum{0.0, 0.0, 0.0};
    for (size_t i = 0; i < rates.size(); i++)
    {
        if (i > 0)
        {
            double dt = (rates[i].t - rates[i - 1].t) * 1e-6;
            sum.x += 0.5 * (rates[i - 1].x + rates[i].x) * dt;
            sum.y += 0.5 * (rates[i - 1].y + rates[i].y) * dt;
            sum.z += 0.5 * (rates[i - 1].z + rates[i].z) * dt;
        }
        turns.push_back(sum);
    }
    return turns;
}

/// The turn from the first gyro sample to `t` (negative before it). `motion.gyro` is not empty.
Angle TurnAt(const Motion& motion, double t)
{
    size_t        after = FirstAfter(motion.gyro, t);
    size_t        from  = (after == 0) ? 0 : after - 1;
    const Sample& a     = motion.gyro[from];
    Sample        rate  = ValueAt(motion.gyro, t);
    double        dt    = (t - a.t) * 1e-6;
    const Angle&  base  = motion.turns[from];
    return {base.x + 0.5 * (a.x + rate.x) * dt, base.y + 0.5 * (a.y + rate.y) * dt, base.z + 0.5 * (a.z + rate.z) * dt};
}

void AddPoint(const Motion& motion, const Optics& optics, double t, Trajectories& row)
{
    Angle  turn  = TurnAt(motion, t);
    Sample shift = ValueAt(motion.ois, t);
    double roll  = optics.rollScale * turn.z;
    row.raw.push_back({turn.x, turn.y, roll});
    row.residual.push_back({turn.x - optics.radPerShift * shift.x, turn.y - optics.radPerShift * shift.y, roll});
}

void AddPointsInside(const Motion& motion, const Optics& optics, const std::vector<Sample>& samples, double a, double b,
                     Trajectories& row)
{
    for (size_t i = FirstAfter(samples, a); i < samples.size() && samples[i].t < b; i++)
    {
        AddPoint(motion, optics, samples[i].t, row);
    }
}

/// The largest distance between two of the points, rad.
double Diameter(const std::vector<Angle>& points)
{
    double largest = 0.0;
    for (size_t i = 0; i < points.size(); i++)
    {
        for (size_t j = i + 1; j < points.size(); j++)
        {
            double dx = points[i].x - points[j].x;
            double dy = points[i].y - points[j].y;
            double dz = points[i].z - points[j].z;
            largest   = std::max(largest, dx * dx + dy * dy + dz * dz);
        }
    }
    return std::sqrt(largest);
}

struct RowBlur
{
    double raw;      ///< rad
    double residual; ///< rad
};

/// The row exposed over [a, b], through its ends and every gyro and OIS sample in between.
RowBlur BlurOfRow(const Motion& motion, const Optics& optics, double a, double b, Trajectories& row)
{
    row.raw.clear();
    row.residual.clear();
    AddPoint(motion, optics, a, row);
    AddPointsInside(motion, optics, motion.gyro, a, b, row);
    AddPointsInside(motion, optics, motion.ois, a, b, row);
    AddPoint(motion, optics, b, row);
    return {Diameter(row.raw), Diameter(row.residual)};
}

/// ∫ |ω| dt over [a, b] (µs · rad/s) and the largest |ω| there, through every gyro sample inside.
void RateStats(const std::vector<Sample>& rates, double a, double b, double& path, double& peak)
{
    auto   norm      = [](const Sample& s) { return std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z); };
    double previousT = a;
    double previous  = norm(ValueAt(rates, a));
    path             = 0.0;
    peak             = previous;
    for (size_t i = FirstAfter(rates, a); i < rates.size() && rates[i].t < b; i++)
    {
        double current = norm(rates[i]);
        path += 0.5 * (previous + current) * (rates[i].t - previousT);
        peak      = std::max(peak, current);
        previous  = current;
        previousT = rates[i].t;
    }
    double last = norm(ValueAt(rates, b));
    path += 0.5 * (previous + last) * (b - previousT);
    peak = std::max(peak, last);
}

int CountInside(const std::vector<Sample>& samples, double a, double b)
{
    int count = 0;
    for (const Sample& sample : samples)
    {
        count += (sample.t >= a && sample.t <= b) ? 1 : 0;
    }
    return count;
}

bool AnyNear(const std::vector<Sample>& samples, double a, double b, double gap)
{
    for (const Sample& sample : samples)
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

Optics OpticsOf(const Config& config)
{
    const double kPi = 3.14159265358979323846;
    return {1.0 / config.oisFocalLength, std::tan(config.diagonalFovDeg * kPi / 360.0) / std::sqrt(3.0)};
}

} // namespace

MotionEstimate EstimateMotion(const ZSLImageInfo& image, const ZSLGyroInfo* pGyro, const ZSLOisInfo* pOis,
                              const Config& config)
{
    MotionEstimate estimate;
    double         exposure = ExposureUs(image, config);
    double         skew     = SkewUs(image);
    double         start    = static_cast<double>(image.frameStamp) - exposure;
    double         end      = static_cast<double>(image.frameStamp) + skew;
    Motion         motion;
    motion.gyro = ValidSamples(pGyro ? pGyro->data : nullptr, pGyro ? pGyro->count : 0);
    motion.ois  = ValidSamples(pOis ? pOis->data : nullptr, pOis ? pOis->count : 0);

    estimate.windowUs    = static_cast<int>(exposure + skew);
    estimate.gyroSamples = CountInside(motion.gyro, start, end);
    estimate.oisSamples  = CountInside(motion.ois, start, end);
    estimate.known       = AnyNear(motion.gyro, start, end, config.maxSampleGapUs);
    if (!estimate.known)
    {
        estimate.blurMrad       = config.missingMotionMrad;
        estimate.rawBlurMrad    = config.missingMotionMrad;
        estimate.maxRowBlurMrad = config.missingMotionMrad;
        return estimate;
    }

    motion.turns        = TurnsAtSamples(motion.gyro);
    Optics       optics = OpticsOf(config);
    Trajectories row;
    row.raw.reserve(motion.gyro.size() + motion.ois.size() + 2);
    row.residual.reserve(row.raw.capacity());
    int rows = (skew > 0.0) ? MotionRows : 1;
    for (int i = 0; i < rows; i++)
    {
        double  rowStart = start + ((rows > 1) ? skew * i / (rows - 1) : 0.0);
        RowBlur blur     = BlurOfRow(motion, optics, rowStart, rowStart + exposure, row);
        estimate.rawBlurMrad += blur.raw * 1e3 / rows;
        estimate.blurMrad += blur.residual * 1e3 / rows;
        estimate.maxRowBlurMrad = std::max(estimate.maxRowBlurMrad, blur.residual * 1e3);
    }
    double path = 0.0;
    RateStats(motion.gyro, start, end, path, estimate.peakRate);
    estimate.meanRate = (end > start) ? path / (end - start) : estimate.peakRate;
    return estimate;
}

} // namespace framesel
