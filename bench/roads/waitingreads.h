// The metadata reads a lookup by timestamp makes per frame while it waits for its target, from a recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace roads
{

struct WaitingReads
{
    size_t   listFetches    = 0;     ///< fetches of the image TBM's producer list
    size_t   waits          = 0;     ///< fetches of the image TBM in the waiting phase: each waits for a frame
    size_t   frames         = 0;     ///< frames whose metadata the waiting phase read
    uint32_t maxFetches     = 0;     ///< most metadata fetches of one frame in the waiting phase
    uint32_t maxTagReads    = 0;     ///< most tag reads (by id) while one frame's metadata was fetched
    uint32_t maxFetchesCall = 0;     ///< most metadata fetches of one frame over the whole call
    bool     separated      = false; ///< the waiting phase's end was found in the calls
};

/// Reads DescribeCalls lines of one lookup. `metadataTbm` and `imageTbm` are the objects as the lines
/// name them. The waiting phase runs up to the last list fetch of the image TBM's producer list and
/// then through the fetches of that last pass, which end at the first frame fetched a second time
/// after it (the window's own reads start again at the newest frame).
WaitingReads CountWaitingReads(const std::vector<std::string>& calls, const std::string& metadataTbm,
                               const std::string& imageTbm);

/// The arguments of one DescribeCalls line: the kind and the comma-separated arguments as text.
bool SplitCall(const std::string& line, std::string& kind, std::vector<std::string>& args);

} // namespace roads
