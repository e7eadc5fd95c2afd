// The chart with a frame's faces painted in: kept between frames and changed only where faces were
// or are, so that a stream whose faces stay put pays for them once.
#pragma once

#include <memory>
#include <vector>

#include "render/chart.h"
#include "render/facepatch.h"

namespace zslsim
{
namespace render
{

/// Not thread safe.
class FaceScene
{
public:
    explicit FaceScene(std::shared_ptr<const Chart> chart) : m_chart(std::move(chart)) {}

    /// What the pixels see of the chart with `faces` (the plain chart's when there are none). Valid
    /// until the next call.
    const Texture& Seen(const std::vector<FacePatch>& faces);

private:
    /// Puts the chart back over the texels of the faces painted so far.
    void Restore();

    std::shared_ptr<const Chart> m_chart;
    std::unique_ptr<Chart>       m_pPainted; ///< the chart with m_faces; null until faces first came
    std::vector<FacePatch>       m_faces;
};

} // namespace render
} // namespace zslsim
