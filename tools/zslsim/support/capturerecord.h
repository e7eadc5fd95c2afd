// The selection records a client fills from a capture description: ChiVEVCaptureDataInfo and ZSLSelectRequest.
#pragma once

#include "scenario/scenario.h"
#include "tbmholder/zslselectrequest.h"

namespace zslsim
{

/// The capture as the record the library reads. The mode name is cut to fit with its NUL; per-frame
/// arrays longer than the record's are cut (the library reads no further); selectFlagCount is the
/// number of flags given, even beyond the MaxSelectFlags the record holds, as a client would pass it.
ChiVEVCaptureDataInfo CaptureDataInfoOf(const Capture& capture);

/// A selection request over `captureInfo`, which must outlive every use of the request, with the
/// capture's apkcaptime and window bounds; the outputs preset to "nothing selected" (-1, 0).
ZSLSelectRequest SelectRequestOf(const Capture& capture, const ChiVEVCaptureDataInfo& captureInfo);

} // namespace zslsim
