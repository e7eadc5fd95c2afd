// The offset list of best-shot scoring: sorting, candidates, reordering around the best frame, trim.
#define CHX_LOG_FILE "chiselectzslframes"

#include "scoring/bestshotorder.h"

#include <algorithm>

#include "common/chxlog.h"

namespace
{
/// The flagged positions up to and including `bestPosition`, which closes the list even when it is not
/// flagged itself: the slot it leaves is where the last flagged offset goes, so nothing is lost or doubled.
std::vector<size_t> RotationSlots(const SelectFlagView& flags, size_t bestPosition)
{
    // With positions 0, 2 and 5 flagged and the best at 3, the result is {0, 2, 3}: 5 lies behind
    // the best and is left out, and 3 is added although it is not flagged. The list is empty when
    // nothing up to the best is flagged.
    std::vector<size_t> slots;
    for (size_t position = 0; position < flags.positions && position <= bestPosition; position++)
    {
        if (flags.Flagged(position))
        {
            slots.push_back(position);
        }
    }
    if (!slots.empty() && slots.back() != bestPosition)
    {
        slots.push_back(bestPosition);
    }
    return slots;
}

// Rotates the offsets at the slots by one, the best going to the first slot. For {10, 11, 12, 13}
// with slots {0, 2, 3} and the best at 3, the result is {13, 11, 10, 12}; position 1 is no slot
// and keeps its 11.
VOID ReorderByFlags(std::vector<INT32>& offsets, const SelectFlagView& flags, size_t bestPosition)
{
    std::vector<size_t> slots = RotationSlots(flags, bestPosition);
    // The list then stays as it is. The check also protects the loop below, where size() - 1 would
    // wrap around for an empty list.
    if (slots.empty())
    {
        return;
    }
    INT32 best = offsets[bestPosition];
    // Runs from the back so that each offset is copied before its slot is overwritten. The last
    // slot is the best position, which is overwritten first, hence the copy in `best`.
    for (size_t k = slots.size() - 1; k > 0; k--)
    {
        offsets[slots[k]] = offsets[slots[k - 1]];
    }
    offsets[slots[0]] = best;
}

// Rebuilds the list as the best offset followed by a window of the others. The caller guarantees
// at least `requested` offsets; with fewer, count - requested would wrap around.
VOID ReorderByWindow(std::vector<INT32>& offsets, UINT32 requested, size_t bestPosition)
{
    const size_t count = offsets.size();
    size_t       begin = count - requested;
    size_t       end   = count - 1;
    if (bestPosition + requested - 1 < count)
    {
        begin = bestPosition;
        end   = bestPosition + requested - 1;
    }
    // For a list longer than requested, this window replaces the one chosen above. With 5 offsets,
    // 3 requested and the best at position 1, it covers positions 2 to 4, giving positions 1, 2,
    // 3, 4; TrimOffsets can then cut the last.
    if (count > requested)
    {
        begin = requested - 1;
        end   = count - 1;
    }
    CHX_LOG_CONFIG("selecting in consistent offsetBegin %d, offsetEnd %d", static_cast<INT32>(begin),
                   static_cast<INT32>(end));

    std::vector<INT32> reordered;
    // Room for the whole window plus the best offset, which may lie outside it.
    reordered.reserve(end - begin + 2);
    reordered.push_back(offsets[bestPosition]);
    for (size_t position = begin; position <= end; position++)
    {
        // The best is already at the front; without this test it would appear twice when it lies
        // inside the window.
        if (position != bestPosition)
        {
            reordered.push_back(offsets[position]);
        }
    }
    offsets.swap(reordered);
}
} // namespace

VOID SortAndPruneOffsets(std::vector<INT32>& offsets)
{
    std::sort(offsets.begin(), offsets.end());
    // Only the upper end is pruned: 256 stays, 257 goes, and negative offsets are kept at the
    // front.
    offsets.erase(
        std::remove_if(offsets.begin(), offsets.end(), [](INT32 offset) { return offset > MaxBestShotOffset; }),
        offsets.end());
    for (INT32 offset : offsets)
    {
        CHX_LOG_INFO("Init offsets: %d", offset);
    }
}

SelectFlagView ViewSelectFlags(const ChiVEVCaptureDataInfo* pCaptureInfo, size_t offsetCount, UINT32 requested)
{
    SelectFlagView view;
    if (pCaptureInfo == nullptr)
    {
        CHX_LOG_ERROR("vevCaptureInfo is nullptr, scoring without select flags");
        return view;
    }
    // The flags are matched by position, so they apply only when the list has exactly one offset
    // per requested frame. If pruning left 2 offsets of 3 requested, the default view is returned:
    // no flag path, and Flagged is false everywhere.
    if (pCaptureInfo->selectFlagCount < requested || offsetCount != requested)
    {
        return view;
    }
    view.flagPath  = true;
    // The view points at the capture's flags without copying them, so the capture description must
    // outlive it.
    view.pFlags    = pCaptureInfo->selectFlags;
    view.positions = static_cast<UINT32>(std::min<size_t>(offsetCount, MaxSelectFlags));
    if (offsetCount > MaxSelectFlags)
    {
        CHX_LOG_ERROR("select flags cover %u frame positions, %zu requested: positions from %u on are not flagged",
                      MaxSelectFlags, offsetCount, MaxSelectFlags);
    }
    return view;
}

std::vector<INT32> CandidateOffsets(const std::vector<INT32>& offsets, const SelectFlagView& flags)
{
    // Without the flag path every offset is a candidate. On it the result can be empty, when no
    // position is flagged.
    if (!flags.flagPath)
    {
        return offsets;
    }
    std::vector<INT32> candidates;
    for (size_t position = 0; position < flags.positions; position++)
    {
        if (flags.Flagged(position))
        {
            candidates.push_back(offsets[position]);
        }
    }
    return candidates;
}

size_t BestPosition(const std::vector<INT32>& offsets, INT32 bestOffset)
{
    // Searches from the back so that the last of equal offsets wins. For {3, 7, 7, 9} and 7, rend
    // - last is 3, which makes position 2.
    auto last = std::find(offsets.rbegin(), offsets.rend(), bestOffset);
    return (last == offsets.rend()) ? 0 : static_cast<size_t>(offsets.rend() - last) - 1;
}

VOID ReorderOffsets(std::vector<INT32>& offsets, const SelectFlagView& flags, UINT32 requested, size_t bestPosition)
{
    // The flag path is decided once, in ViewSelectFlags, and must be the same view that chose the
    // candidates; it never falls through to the window path.
    if (flags.flagPath)
    {
        ReorderByFlags(offsets, flags, bestPosition);
    }
    else if (offsets.size() >= requested)
    {
        ReorderByWindow(offsets, requested, bestPosition);
    }
}

// Matters after the window path, which can leave more than `requested` entries. It cuts from the
// end, so the best offset at the front survives as long as `requested` is at least 1.
VOID TrimOffsets(std::vector<INT32>& offsets, UINT32 requested)
{
    if (offsets.size() > requested)
    {
        offsets.resize(requested);
    }
}
