// Shots for the renderer's tests: one frame of a small stream under a motion given as a rate of turn,
// rendered with the settings a case names, and its reference.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include "render/cameratruth.h"
#include "render/framerender.h"
#include "render/sharpness.h"
#include "scenario/scenario.h"

namespace rendertest
{

/// Small enough that a test's chart is made in a blink, large enough for every shape of the chart.
constexpr uint32_t kWidth  = 128;
constexpr uint32_t kHeight = 96;
constexpr uint64_t kQtimer = 2000000000ull;
constexpr int64_t  kMs     = 1000000;

/// The focal length in pixels of the default 80° diagonal over kWidth × kHeight.
inline double FocalPx()
{
    return 0.5 * std::sqrt(double{kWidth} * kWidth + double{kHeight} * kHeight) /
           std::tan(80.0 * 3.14159265358979323846 / 360.0);
}

inline zslsim::render::RateOfTime Steady(double x, double y, double z)
{
    return [=](uint64_t) { return zslsim::Rate{x, y, z}; };
}

inline zslsim::render::RateOfTime Still()
{
    return Steady(0.0, 0.0, 0.0);
}

/// One frame and everything it is rendered with. Noise is off unless a case turns it on.
struct Shot
{
    zslsim::render::RateOfTime rate = Still();
    zslsim::OisModelSettings   ois;
    zslsim::RenderSettings     settings;
    zslsim::StreamFormat       format = zslsim::StreamFormat::Raw10;
    zslsim::FrameSpec          frame;

    Shot()
    {
        settings.enabled           = true;
        settings.readNoiseDn       = 0.0;
        settings.shotNoiseGain     = 0.0;
        frame.seq                  = 5;
        frame.qtimerNs             = kQtimer;
        frame.exposureNs           = 10 * kMs;
        frame.rollingShutterSkewNs = 0;
        frame.focusValue           = 100.0f;
    }

    Shot& Exposure(int64_t ns)
    {
        frame.exposureNs = ns;
        return *this;
    }
    Shot& Skew(int64_t ns)
    {
        frame.rollingShutterSkewNs = ns;
        return *this;
    }
    Shot& Noisy(double scale = 1.0)
    {
        settings.readNoiseDn   = 1.0 * scale;
        settings.shotNoiseGain = 0.25 * scale;
        return *this;
    }
};

/// What each rendering of a shot needs: its own truth (from a second before the frame) and renderer.
struct Rendering
{
    zslsim::render::CameraTruth   truth;
    zslsim::render::FrameRenderer renderer;

    explicit Rendering(const Shot& shot)
        : truth(shot.rate, shot.ois, kQtimer - 1000 * static_cast<uint64_t>(kMs)),
          renderer(shot.settings, shot.format, kWidth, kHeight, truth)
    {
    }
};

inline zslsim::render::RenderedFrame Render(const Shot& shot)
{
    Rendering rendering(shot);
    return rendering.renderer.Render(shot.frame);
}

inline zslsim::render::RenderedFrame Reference(const Shot& shot)
{
    Rendering rendering(shot);
    return rendering.renderer.RenderReference(shot.frame);
}

/// The unclamped energy ratio, so that a case sees a measure above 1 too.
inline double Ratio(const Shot& shot)
{
    Rendering                     rendering(shot);
    zslsim::render::RenderedFrame frame = rendering.renderer.Render(shot.frame);
    return zslsim::render::GradientEnergyRatio(frame, rendering.renderer.RenderReference(shot.frame));
}

} // namespace rendertest
