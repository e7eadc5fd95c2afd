// The holder's lists of held handles: a frame held into a list, a whole list given back.
#pragma once

#include <vector>

#include "common/chxlogsite.h"
#include "tbmholder/chitbmholder.h"

/// Capture exposure type of HDR captures, whose frames come as a main and a sub image.
const UINT8 kHdrExposureType = 4;

/// The sub image TBM, or the main one when the camera has none.
CHITargetBufferManager* SubImageOrMain(const ChiTBMHolder& holder);

/// Holds `sequenceId` of `pTBM` (HoldFrame), appends the handle to `list` (also a null one, when
/// nothing came) and logs "<pWhat> HANDLE: <handle>" as the statement at `site`. The handle.
CHITARGETBUFFERINFOHANDLE HoldListed(CHITargetBufferManager* pTBM, UINT32 sequenceId,
                                     std::vector<CHITARGETBUFFERINFOHANDLE>& list, const CHAR* pWhat, ChxLogSite site);

/// A holder's way of giving a handle back: ReleaseTargetBuffer or ReleaseMetadataTargetBuffer.
typedef CDKResult (ChiTBMHolder::*HandleRelease)(CHITARGETBUFFERINFOHANDLE);

/// Gives back every handle of `list` in order through `release`, each logged first as
/// "<pWhat> HANDLE: <handle>" at `site` (null entries too), then empties the list.
VOID ReleaseListed(ChiTBMHolder& holder, HandleRelease release, std::vector<CHITARGETBUFFERINFOHANDLE>& list,
                   const CHAR* pWhat, ChxLogSite site);
