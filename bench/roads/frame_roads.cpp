// A frame object built with TBMHolderGetVxCameraFrameDo around a selected frame and dropped, through
// libtbmholder.so beside its replay floor.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "roads/frameroad.h"
#include "roads/roadrig.h"
#include "roads/roadscenarios.h"
#include "roads/roadtiming.h"
#include "roads/selectionroad.h"

namespace roads
{
namespace
{

/// The selection is made once, outside the loop, and its holds stay until the loop ends: the road is
/// the frame of its first selected frame, as post-processing builds one per selected frame.
void BM_FrameRoad(benchmark::State& state)
{
    RoadRig     rig;
    std::string error;
    if (!rig.Build(DefaultCapture(Ordering::Plain), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    ChiTBMHolder*    pHolder = rig.Holder();
    SelectionRoad    selection(pHolder, rig.Scenario().capture);
    ZSLSelectRequest request = selection.Request();
    if (pHolder->SelectZSLFrames(&request) != 0 || pHolder->m_zslFinalList.empty())
    {
        pHolder->ReleaseFrameAndMetadata();
        state.SkipWithError("nothing was selected");
        return;
    }
    FrameRoad                           road(rig.Scenario().cameraId, pHolder->m_zslFinalList.front());
    std::unique_ptr<host::CallReplayer> pReplayer = RecordRoad(road, error);
    if (pReplayer != nullptr)
    {
        TimeInterleaved(state, road, *pReplayer);
    }
    else
    {
        state.SkipWithError(error.c_str());
    }
    pHolder->ReleaseFrameAndMetadata();
    std::string ledgers = rig.Finish();
    if (pReplayer != nullptr && !ledgers.empty())
    {
        state.SkipWithError(("unclean ledgers: " + ledgers).c_str());
    }
}
} // namespace

BENCHMARK(BM_FrameRoad)->Apply(RoadStatistics);

} // namespace roads
