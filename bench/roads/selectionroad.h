// The snapshot selection road: SelectZSLFrames with the request the client builds, then the release.
#pragma once

#include <string>
#include <vector>

#include "roads/roadtiming.h"
#include "scenario/scenario.h"
#include "tbmholder/chitbmholder.h"
#include "tbmholder/zslselectrequest.h"

namespace roads
{

/// The client's selection on one registered holder: the exported member SelectZSLFrames (the answer
/// must be 0), then ReleaseFrameAndMetadata. One thread; the holder and capture outlive the road.
class SelectionRoad : public Road
{
public:
    SelectionRoad(ChiTBMHolder* pHolder, const zslsim::Capture& capture);

    bool Once(std::string& error) override;

    /// A fresh copy of the client's request (outputs preset to "nothing selected").
    ZSLSelectRequest Request() const { return m_request; }

    /// The frames the last pass selected.
    const std::vector<UINT32>& Selected() const;

    SelectionRoad(const SelectionRoad&)            = delete;
    SelectionRoad& operator=(const SelectionRoad&) = delete;

private:
    ChiTBMHolder*         m_pHolder;
    ChiVEVCaptureDataInfo m_captureInfo;
    ZSLSelectRequest      m_request; ///< the client's request as built; copied per pass (outputs reset)
};

} // namespace roads
