// The steps of SelectZSLFrames that are not holder methods of their own: the AE-gated walk and the
// publication of the result.
#pragma once

#include "select/zslselectrecords.h"
#include "tbmholder/chitbmholder.h"

/// The walk over the newest consumer frames for a capture that mixes ZSL and fresh frames: takes the
/// newest frames above m_lastZSLFrameNumber whose AEStateForZSL is settled (the check ends at the first
/// frame taken or dropped), ending at an unsettled third-newest frame. Gathers per-frame data, without
/// faces. Selection thread.
VOID RunAeGatedWalk(ChiTBMHolder& holder, FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter);

/// The sequence id `offset` names: consumer entry (length + offset) when negative, producer entry
/// `offset` otherwise. False when it names no entry.
bool ResolveOffset(const FrameSelectRequestInfo& info, INT32 offset, UINT32& sequenceId);

/// Writes the ordered offsets into the holder (m_zslFinalList, the motion records), the request's outputs
/// and the DUV service. False, with nothing written to the request, when no offset names a frame.
bool PublishSelection(ChiTBMHolder& holder, const FrameSelectRequestInfo& info, FrameSelectFrameParameter& parameter,
                      ZSLSelectRequest& request);
