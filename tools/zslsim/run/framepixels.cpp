// Rendered frames into their stream buffers, their sharpness, and the stabiliser's samples.
#include "run/framepixels.h"

#include "hostplatform/control/hostbuffers.h"
#include "render/rawpacking.h"
#include "render/sharpness.h"

namespace zslsim
{

bool FramePixels::Needed(const Scenario& scenario)
{
    // With OIS alone the object exists but has no renderer: Write then succeeds without touching a
    // buffer, and SharpnessOf has nothing to report.
    return scenario.render.enabled || scenario.ois.enabled;
}

FramePixels::FramePixels(const Scenario& scenario) : m_truth(scenario)
{
    if (scenario.render.enabled)
    {
        m_pRenderer = std::make_unique<render::FrameRenderer>(scenario.render, scenario.format, scenario.width,
                                                              scenario.height, m_truth);
    }
}

bool FramePixels::Write(const FrameSpec& frame, const std::vector<host::HostTbm*>& images, std::string& error)
{
    if (m_pRenderer == nullptr)
    {
        return true;
    }
    // Rendered once per frame and packed into each image TBM, so all of them carry the same
    // picture.
    render::RenderedFrame pixels = m_pRenderer->Render(frame);
    for (host::HostTbm* pImage : images)
    {
        ChiStreamBuffer* pBuffer = pImage->StreamBufferOf(frame.seq);
        UINT8*           pBytes  = pBuffer != nullptr ? host::BufferData(pBuffer->bufferInfo) : nullptr;
        if (pBytes == nullptr)
        {
            error = "frame " + std::to_string(frame.seq) + " has no stream buffer on TBM '" + pImage->Name() + "'";
            return false;
        }
        render::PackRaw(pixels.pixels, pixels.bits, pBytes, host::BufferSize(pBuffer->bufferInfo));
    }
    // Reached only when every buffer was filled, so a frame that failed halfway has no sharpness.
    // Writing the same seq again replaces its value.
    m_sharpness[frame.seq] = render::RelativeSharpness(pixels, ReferenceOf(frame));
    return true;
}

const render::SharpnessReference& FramePixels::ReferenceOf(const FrameSpec& frame)
{
    if (!frame.faces.empty())
    {
        // Each call with faces renders a new reference and destroys the previous one, so the
        // returned reference holds only until the next frame with faces. Write uses it at once and
        // does not keep it.
        m_faceReference.emplace(m_pRenderer->RenderReference(frame));
        return *m_faceReference;
    }
    if (!m_plainReference)
    {
        m_plainReference.emplace(m_pRenderer->RenderReference(frame));
    }
    return *m_plainReference;
}

std::optional<double> FramePixels::SharpnessOf(uint32_t seq) const
{
    auto known = m_sharpness.find(seq);
    return known != m_sharpness.end() ? std::optional<double>(known->second) : std::nullopt;
}

std::vector<MotionPoint> FramePixels::OisSamples(uint64_t firstNs, uint64_t lastNs)
{
    return m_truth.OisSamples(firstNs, lastNs);
}

} // namespace zslsim
