// Counting a lookup's metadata reads per frame, and which of them the wait for its target made.
#include "roads/waitingreads.h"

#include <algorithm>
#include <map>
#include <set>

#include "chi/chitargetbuffermanager.h"

namespace roads
{
namespace
{
/// Where a line's arguments end: ") -> answer".
const char kAnswerMark[] = ") -> ";

bool IsProducerListFetch(const std::string& kind, const std::vector<std::string>& args, const std::string& imageTbm)
{
    // Arguments are text, so the option is compared in its decimal form.
    return kind == "TbmAllSequenceIds" && args.size() >= 2 && args[0] == imageTbm &&
           args[1] == std::to_string(static_cast<UINT32>(SearchOptionProducer));
}

bool IsFetchOf(const std::string& kind, const std::vector<std::string>& args, const std::string& tbm)
{
    return kind == "TbmFetch" && args.size() >= 2 && args[0] == tbm;
}

uint32_t MostOf(const std::map<std::string, uint32_t>& counts)
{
    uint32_t most = 0;
    for (const auto& entry : counts)
    {
        most = std::max(most, entry.second);
    }
    return most;
}
} // namespace

// Turns `TbmFetch(meta, 12) -> 0` into kind "TbmFetch" and args {"meta", "12"}. On false, kind and
// args keep their former values, so callers must test the answer first.
bool SplitCall(const std::string& line, std::string& kind, std::vector<std::string>& args)
{
    size_t open = line.find('(');
    size_t end  = line.find(kAnswerMark);
    if (open == std::string::npos || end == std::string::npos || end < open)
    {
        return false;
    }
    kind = line.substr(0, open);
    args.clear();
    std::string text = line.substr(open + 1, end - open - 1);
    std::string current;
    bool        quoted = false;
    for (size_t index = 0; index < text.size(); index++)
    {
        char c = text[index];
        if (c == '"')
        {
            // Quote marks stay in the argument; they only stop a ", " between them from splitting
            // it.
            quoted = !quoted;
        }
        if (!quoted && c == ',' && index + 1 < text.size() && text[index + 1] == ' ')
        {
            args.push_back(current);
            current.clear();
            index++;
            continue;
        }
        current += c;
    }
    // Empty parentheses give no arguments, while a trailing ", " gives an empty last one.
    if (!current.empty() || !args.empty())
    {
        args.push_back(current);
    }
    return true;
}

WaitingReads CountWaitingReads(const std::vector<std::string>& calls, const std::string& metadataTbm,
                               const std::string& imageTbm)
{
    WaitingReads             reads;
    std::string              kind;
    std::vector<std::string> args;
    // Also 0 when no list fetch is found, so listFetches tells the two cases apart.
    size_t                   lastPass = 0;
    for (size_t index = 0; index < calls.size(); index++)
    {
        // The last list fetch has to be known before counting, hence a separate pass over the
        // calls.
        if (SplitCall(calls[index], kind, args) && IsProducerListFetch(kind, args, imageTbm))
        {
            reads.listFetches++;
            lastPass = index;
        }
    }
    std::map<std::string, uint32_t> waitingFetches;
    std::map<std::string, uint32_t> tagReads;
    std::map<std::string, uint32_t> allFetches;
    std::set<std::string>           lastPassFrames;
    bool                            waiting = true;
    std::string                     fetched; ///< the frame whose metadata is fetched now
    for (size_t index = 0; index < calls.size(); index++)
    {
        if (!SplitCall(calls[index], kind, args))
        {
            continue;
        }
        if (IsFetchOf(kind, args, metadataTbm))
        {
            fetched = args[1];
            allFetches[fetched]++;
            // The set fills only after the last list fetch, so repeats in earlier passes do not
            // end the wait. With frames 9, 8, 7, 9 after it, the second 9 ends the phase and
            // counts in allFetches alone. Without a list fetch or a repeat, waiting lasts to the
            // end and separated stays false.
            if (waiting && index > lastPass && reads.listFetches > 0 && !lastPassFrames.insert(fetched).second)
            {
                waiting         = false;
                reads.separated = true;
            }
            if (waiting)
            {
                waitingFetches[fetched]++;
            }
        }
        else if (waiting && IsFetchOf(kind, args, imageTbm))
        {
            reads.waits++;
        }
        else if (waiting && kind == "MetadataGetTagById" && !fetched.empty())
        {
            // A tag read is credited to the frame fetched most recently, summed over all its
            // fetches in the phase; reads before the first fetch are dropped.
            tagReads[fetched]++;
        }
    }
    // One map entry per distinct frame, however often it was fetched.
    reads.frames         = waitingFetches.size();
    reads.maxFetches     = MostOf(waitingFetches);
    reads.maxTagReads    = MostOf(tagReads);
    reads.maxFetchesCall = MostOf(allFetches);
    return reads;
}

} // namespace roads
