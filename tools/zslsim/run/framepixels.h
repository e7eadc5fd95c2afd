// The sensor's pixels and the stabiliser of a run: each frame rendered into its image stream buffers,
// its sharpness measured on those pixels, and the OIS samples of the stabiliser model.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostplatform/control/hosttbm.h"
#include "render/cameratruth.h"
#include "render/framerender.h"
#include "render/renderedframe.h"
#include "render/sharpness.h"
#include "scenario/scenario.h"

namespace zslsim
{

/// Made only for a scenario that renders or models OIS (see Needed). Not thread safe: the rig's
/// thread streams the frames.
class FramePixels
{
public:
    /// True when the scenario renders its frames or models its stabiliser.
    static bool Needed(const Scenario& scenario);

    explicit FramePixels(const Scenario& scenario);

    /// When the scenario renders: draws `frame` and packs it into its stream buffer on every image TBM
    /// (the frame must be begun there), and keeps its sharpness against its reference render. False
    /// with a one-line `error` when a TBM holds no buffer of the frame.
    bool Write(const FrameSpec& frame, const std::vector<host::HostTbm*>& images, std::string& error);

    /// The sharpness of a frame Write drew; absent for any other.
    std::optional<double> SharpnessOf(uint32_t seq) const;

    /// The stabiliser model's samples over [firstNs, lastNs]; none when the scenario models no OIS or
    /// its samples are missing.
    std::vector<MotionPoint> OisSamples(uint64_t firstNs, uint64_t lastNs);

private:
    const render::SharpnessReference& ReferenceOf(const FrameSpec& frame);

    render::CameraTruth                    m_truth;
    std::unique_ptr<render::FrameRenderer> m_pRenderer; ///< null unless the scenario renders
    /// The reference of every frame without faces (they all see the same chart); made on first use.
    std::optional<render::SharpnessReference> m_plainReference;
    std::optional<render::SharpnessReference> m_faceReference; ///< of the last frame with faces
    std::map<uint32_t, double>                m_sharpness;     ///< by seq
};

} // namespace zslsim
