// The offset list of best-shot scoring: sorting and pruning, the candidates, and the reordering around
// the best frame (the select-flag path and the window path) with the final trim.
#pragma once

#include <vector>

#include "chi/chitypes.h"
#include "tbmholder/zslselectrequest.h"

/// Offsets above this name no frame a selection keeps; they are dropped before anything else.
static const INT32 MaxBestShotOffset = 256;

/// How the capture's select flags apply to one offset list of length S for R requested frames.
struct SelectFlagView
{
    bool          flagPath  = false;   ///< selectFlagCount >= R and S == R
    UINT32        positions = 0;       ///< positions the flags are read for: min(S, MaxSelectFlags)
    const UINT32* pFlags    = nullptr; ///< the capture's selectFlags; null unless flagPath

    /// True when position `position` is flagged (read only below `positions`).
    bool Flagged(size_t position) const { return position < positions && pFlags[position] == 1; }
};

/// Sorts ascending (signed), then drops every offset above MaxBestShotOffset; logs each one kept.
VOID SortAndPruneOffsets(std::vector<INT32>& offsets);

/// The flag view for `offsetCount` offsets and `requested` frames. A null capture description reads as
/// one without flags; more than MaxSelectFlags positions on the flag path are cut to MaxSelectFlags.
/// Both are logged as ERROR.
SelectFlagView ViewSelectFlags(const ChiVEVCaptureDataInfo* pCaptureInfo, size_t offsetCount, UINT32 requested);

/// The offsets to score, in list order: the flagged ones on the flag path, otherwise all.
std::vector<INT32> CandidateOffsets(const std::vector<INT32>& offsets, const SelectFlagView& flags);

/// The last position whose offset equals `bestOffset`; 0 when none does.
size_t BestPosition(const std::vector<INT32>& offsets, INT32 bestOffset);

/// Moves the offset at `bestPosition` to the front: to the first flagged position on the flag path
/// (the flagged offsets before it shift one flagged slot later; the length stays), else through the
/// window path when S >= R; an S below R stays as it is. `requested` (R) is at least 1 and
/// `bestPosition` below S.
VOID ReorderOffsets(std::vector<INT32>& offsets, const SelectFlagView& flags, UINT32 requested, size_t bestPosition);

/// Drops entries from the end until at most `requested` remain.
VOID TrimOffsets(std::vector<INT32>& offsets, UINT32 requested);
