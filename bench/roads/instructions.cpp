// Callgrind's counts over the default capture's selections and their replays, nothing else.
#include "roads/instructions.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "roads/frameroad.h"
#include "roads/lookuproad.h"
#include "roads/roadrig.h"
#include "roads/roadscenarios.h"
#include "roads/roadtiming.h"
#include "roads/selectionroad.h"

namespace roads
{
namespace
{
const int kDefaultPasses = 20;

int PassesOf(int argc, char** argv)
{
    for (int index = 1; index + 1 < argc; index++)
    {
        if (std::strcmp(argv[index], "--passes") == 0)
        {
            int passes = std::atoi(argv[index + 1]);
            return passes > 0 ? passes : kDefaultPasses;
        }
    }
    return kDefaultPasses;
}

/// Collects over `passes` runs of `pass` and dumps the counts as `name`.
template <typename Pass> bool Collect(const std::string& name, int passes, Pass pass)
{
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    bool ok = true;
    for (int index = 0; index < passes && ok; index++)
    {
        ok = pass();
    }
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    ClearGrowingRecords();
    if (ok)
    {
        std::printf("dump %s passes %d\n", name.c_str(), passes);
    }
    return ok;
}

/// Warms `road` up, records its replay and collects over `passes` of each, dumped as `name` and
/// `name`-replay. False with a line on stderr when a pass fails.
bool CountRoad(const std::string& name, Road& road, int passes)
{
    std::string                         error;
    std::unique_ptr<host::CallReplayer> pReplayer = RecordRoad(road, error);
    // A second warm pass: the first recorded one may still have grown the platform's records.
    bool ok = pReplayer != nullptr && road.Once(error) && pReplayer->Run();
    ok      = ok && Collect(name, passes, [&road, &error]() { return road.Once(error); });
    ok      = ok && Collect(name + "-replay", passes, [&pReplayer]() { return pReplayer->Run(); });
    if (!ok)
    {
        std::fprintf(stderr, "road_benchmarks: %s: %s\n", name.c_str(),
                     error.empty() && pReplayer != nullptr ? pReplayer->Mismatch().c_str() : error.c_str());
    }
    return ok;
}

/// The rig's ledgers after the road: false with a line on stderr when unclean.
bool FinishClean(const std::string& name, RoadRig& rig)
{
    std::string ledgers = rig.Finish();
    if (!ledgers.empty())
    {
        std::fprintf(stderr, "road_benchmarks: %s: unclean ledgers: %s\n", name.c_str(), ledgers.c_str());
    }
    return ledgers.empty();
}

bool Build(const std::string& name, RoadRig& rig, const zslsim::Scenario& scenario)
{
    std::string error;
    if (!rig.Build(scenario, error))
    {
        std::fprintf(stderr, "road_benchmarks: %s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool CountSelection(Ordering ordering, int passes)
{
    std::string name = NameOf(ordering);
    RoadRig     rig;
    if (!Build(name, rig, DefaultCapture(ordering)))
    {
        return false;
    }
    SelectionRoad road(rig.Holder(), rig.Scenario().capture);
    return CountRoad(name, road, passes) && FinishClean(name, rig);
}

/// The lookup road of the benchmarks: five frames around the third newest of 64.
bool CountLookup(int passes)
{
    RoadRig rig;
    if (!Build("lookup", rig, LookupQueue(64, 0)))
    {
        return false;
    }
    LookupRoad road(rig.Holder(), rig.Rig().SensorTimestampOf(62), 5, 3000);
    return CountRoad("lookup", road, passes) && FinishClean("lookup", rig);
}

/// The frame road of the benchmarks: the first frame of a plain selection on the default capture.
bool CountFrame(int passes)
{
    RoadRig rig;
    if (!Build("frame", rig, DefaultCapture(Ordering::Plain)))
    {
        return false;
    }
    SelectionRoad    selection(rig.Holder(), rig.Scenario().capture);
    ZSLSelectRequest request = selection.Request();
    bool             ok      = rig.Holder()->SelectZSLFrames(&request) == 0 && !rig.Holder()->m_zslFinalList.empty();
    if (ok)
    {
        FrameRoad road(rig.Scenario().cameraId, rig.Holder()->m_zslFinalList.front());
        ok = CountRoad("frame", road, passes);
    }
    else
    {
        std::fprintf(stderr, "road_benchmarks: frame: nothing was selected\n");
    }
    rig.Holder()->ReleaseFrameAndMetadata();
    return FinishClean("frame", rig) && ok;
}
} // namespace

int CountInstructions(int argc, char** argv)
{
    int  passes = PassesOf(argc, argv);
    bool plain  = CountSelection(Ordering::Plain, passes);
    bool best   = CountSelection(Ordering::BestShot, passes);
    bool lookup = CountLookup(passes);
    bool frame  = CountFrame(passes);
    return (plain && best && lookup && frame) ? 0 : 1;
}

} // namespace roads
