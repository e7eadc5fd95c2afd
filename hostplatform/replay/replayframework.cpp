// The replay of the service, framework-table and scoring calls.
#include <algorithm>
#include <cstring>

#include "algo/selectsupport.h"
#include "chi/chifeature2request.h"
#include "chi/extensionmodule.h"
#include "duv/duv.h"
#include "framework/chinodeinterface.h"
#include "framework/vevproxy.h"
#include "ncs/chincs.h"
#include "replay/formatargs.h"
#include "replay/replaygroups.h"
#include "veda/vedaplatform.h"
#include "vev/ovextensionmodule.h"
#include "vev/vevcapability.h"

namespace host
{
namespace detail
{
namespace
{
using Capability = Vev::Adapter::Common::VEVCapability;
using Veda       = Vev::Adapter::VEDA::VEDAPlatformImpl;

/// A VEDA record as the road sent it: formatted again from the captured format and arguments, so the
/// replay pays the service's formatting too; the recorded text with "%s" when they were not captured.
void ReplayDataInfo(const ReplayArgs& args)
{
    Veda* pService = args.As<Veda>(0);
    int   line     = static_cast<int>(args.Value(4));
    // With eight arguments the format is argument 6 and the captured values are a FormatArgs block
    // in argument 7. With fewer, the finished text in argument 5 goes through "%s", so that a
    // percent sign in it is not read as a conversion.
    if (args.Call().argCount < 8)
    {
        pService->AddDataInfo(args.Text(1), args.Text(2), args.Text(3), line, "%s", args.Text(5));
        return;
    }
    FormatArgs captured;
    std::memcpy(&captured, args.Pointer(7), sizeof(captured));
    // A format such as "%d %f %d" takes i[0], d[0] and i[1]. This relies on a calling convention
    // that counts integer and floating arguments separately.
    const int64_t* i = captured.integers;
    const double*  d = captured.doubles;
    // Integers and doubles are passed as two sequences; see FormatArgs. Unused ones are ignored.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat"
    pService->AddDataInfo(args.Text(1), args.Text(2), args.Text(3), line, args.Text(6), i[0], i[1], i[2], i[3], i[4],
                          i[5], i[6], i[7], i[8], i[9], i[10], i[11], i[12], i[13], i[14], i[15], d[0], d[1], d[2],
                          d[3], d[4], d[5], d[6], d[7]);
#pragma GCC diagnostic pop
}

/// A node or proxy metadata request rebuilt on the replay's stack from the recorded fields.
struct NodeRequest
{
    // Callers point the request at the tagId, data and value beside it, so a filled NodeRequest
    // must not be copied or moved, and it has to outlive the call.
    ChiMetadataRequest request = {};
    UINT32             tagId   = 0;
    ChiTagData         data    = {};
    UINT32             value   = 0;
};

/// Fills a motion-info record and its samples from the recorded name, samples and count at `first`.
template <typename Info>
VOID PrepareMotion(const CallRecording& recording, const RecordedCall& call, uint32_t first, Info& info,
                   std::vector<ZSLSensorSample>& samples)
{
    // The size in bytes is divided down to whole samples and a trailing part is dropped: if a
    // sample took 16 bytes, 40 bytes would give 2 samples.
    const RecordedArg& data = recording.Arg(call, first + 2);
    samples.resize(static_cast<size_t>(data.size / sizeof(ZSLSensorSample)));
    if (!samples.empty())
    {
        std::memcpy(samples.data(), recording.Text(data), samples.size() * sizeof(ZSLSensorSample));
    }
    info.sensorName = recording.Text(recording.Arg(call, first + 1));
    // A null pointer on the road stays null here, apart from a list that was merely empty. `info`
    // points into `samples`, so the vector must not be resized or destroyed while `info` is in
    // use.
    info.data       = data.isNull ? nullptr : samples.data();
    info.count      = static_cast<int32_t>(recording.Arg(call, first + 3).value);
}

} // namespace

// Argument 0 is the service object, or the library wrapper for SelectInstanceInit. Calls that
// return nothing, such as AddDataInfo here, leave the code at 0.
VOID ReplayServices(const ReplayArgs& args, ReplayAnswer& answer)
{
    switch (args.Call().kind)
    {
    case CallKind::DuvPublish:
    {
        UINT16 size = static_cast<UINT16>(args.Value(3));
        answer.code = args.As<DUV::DUVService>(0)->PublishData(static_cast<UINT32>(args.Value(1)),
                                                               args.Has(2) ? &size : nullptr, args.Pointer(4));
        break;
    }
    case CallKind::VedaAddDataInfo:
        ReplayDataInfo(args);
        break;
    case CallKind::OvExtensionNcsOps:
    {
        ChiNCSOps ops = {};
        args.As<OvVev::ChiFramework::OvExtensionModule>(0)->GetNcsOps(args.Has(1) ? &ops : nullptr);
        break;
    }
    case CallKind::SelectInstanceInit:
    {
        void* pHandle = nullptr;
        // A handle that is not null makes the slot live whatever the code says, and GiveBack later
        // ends the instance with the same library wrapper.
        answer.code   = InitFindSharpFrameInit(args.As<vx::LibWrapper>(0), args.Has(1) ? &pHandle : nullptr);
        args.Out(0, pHandle);
        break;
    }
    default:
        break;
    }
}

// The function to call is found through argument 0, and the remaining arguments rebuild its
// parameters. Output variables live on the stack for one call; of their contents, only tag data
// pointers are kept, in slots that are not live.
VOID ReplayFramework(const ReplayArgs& args, ReplayAnswer& answer)
{
    switch (args.Call().kind)
    {
    case CallKind::NodeGetMetadata:
    case CallKind::NodeSetMetadata:
    {
        NodeRequest node;
        node.request.size         = static_cast<UINT32>(args.Value(2));
        // The handle is resolved as a pointer first and then turned into an integer, so a slot
        // gives this run's object and not the road's address.
        node.request.hChiHandle   = reinterpret_cast<uintptr_t>(args.Pointer(3));
        node.request.tagCount     = static_cast<UINT32>(args.Value(4));
        node.tagId                = static_cast<UINT32>(args.Value(6));
        node.request.pTagList     = args.Has(5) ? &node.tagId : nullptr;
        node.data.requestId       = args.Value(8);
        // For NodeSetMetadata this is the data to store. For NodeGetMetadata it is the starting
        // value of the field the entry may overwrite, and what it holds after the call is handed
        // out at place 0.
        node.data.pData           = args.Pointer(9);
        node.data.dataSize        = args.Value(10);
        node.request.pTagData     = args.Has(7) ? &node.data : nullptr;
        node.request.metadataType = static_cast<ChiMetadataType>(args.Value(11));
        node.value                = static_cast<UINT32>(args.Value(13));
        node.request.pPrivateData = args.Has(12) ? &node.value : nullptr;
        answer.code               = FunctionAt<ChiNodeMetadataOp>(args, 0)(args.Has(1) ? &node.request : nullptr);
        if (args.Call().kind == CallKind::NodeGetMetadata)
        {
            args.Out(0, node.data.pData, false);
        }
        break;
    }
    case CallKind::NodeVendorTagBase:
    {
        ChiVendorTagBaseInfo info = {static_cast<UINT32>(args.Value(2)), 0, args.Text(3), args.Text(4)};
        answer.code               = FunctionAt<ChiNodeVendorTagBaseOp>(args, 0)(args.Has(1) ? &info : nullptr);
        break;
    }
    case CallKind::NodePSMetadata:
    {
        UINT32               tagId   = static_cast<UINT32>(args.Value(7));
        // pData starts as null, so an entry that leaves it alone hands out null, and SameAnswer
        // notices if the road got an object there.
        ChiTagData           data    = {};
        ChiPSMetadataRequest request = {};
        request.size                 = static_cast<UINT32>(args.Value(2));
        request.hChiHandle           = reinterpret_cast<uintptr_t>(args.Pointer(3));
        request.psValue              = static_cast<UINT32>(args.Value(4));
        request.tagCount             = static_cast<UINT32>(args.Value(5));
        request.pTagList             = args.Has(6) ? &tagId : nullptr;
        data.requestId               = args.Value(9);
        request.pTagData             = args.Has(8) ? &data : nullptr;
        answer.code                  = FunctionAt<ChiNodePSMetadataOp>(args, 0)(args.Has(1) ? &request : nullptr);
        args.Out(0, data.pData, false);
        break;
    }
    case CallKind::NodeCameraId:
    {
        UINT32 cameraId = 0;
        answer.code     = FunctionAt<ChiNodeCameraIdOp>(args, 0)(reinterpret_cast<uintptr_t>(args.Pointer(1)),
                                                             args.Has(2) ? &cameraId : nullptr);
        break;
    }
    case CallKind::VevInitMetadataOps:
    {
        VxCamera::VevMetadataOps ops = {};
        FunctionAt<Vev::Adapter::Common::VEVProxy::InitMetadataOpsFn>(args, 0)(args.Has(1) ? &ops : nullptr);
        break;
    }
    case CallKind::VevVendorTagBase:
    {
        UINT32 base = 0;
        answer.code = FunctionAt<VxCamera::VevVendorTagBaseOp>(args, 0)(args.Text(1), args.Text(2),
                                                                        args.Has(3) ? &base : nullptr);
        break;
    }
    case CallKind::VevMetadataByHandle:
    {
        NodeRequest node;
        node.tagId            = static_cast<UINT32>(args.Value(4));
        node.request.pTagList = args.Has(3) ? &node.tagId : nullptr;
        node.data.requestId   = args.Value(6);
        node.request.pTagData = args.Has(5) ? &node.data : nullptr;
        answer.code = FunctionAt<VxCamera::VevMetadataByHandleOp>(args, 0)(reinterpret_cast<uintptr_t>(args.Pointer(1)),
                                                                           args.Has(2) ? &node.request : nullptr,
                                                                           static_cast<UINT32>(args.Value(7)));
        args.Out(0, node.data.pData, false);
        break;
    }
    default:
        break;
    }
}

// The inputs were built once by PrepareScoring in the constructor and are reused by each run. Only
// work memory and results are reset here, so that a repeated run starts from the same state.
VOID ReplayScoring(const ReplayArgs& args, ReplayAnswer& answer)
{
    CallReplayer::State& state    = args.State();
    size_t               index    = static_cast<size_t>(&args.Call() - state.recording->calls.data());
    PreparedScoring&     prepared = state.scoring[index];
    switch (args.Call().kind)
    {
    case CallKind::ScoringInit:
    {
        void* pHandle = nullptr;
        answer.code   = FunctionAt<FindsharpframeInitFunc>(args, 0)(args.Has(1) ? &pHandle : nullptr);
        args.Out(0, pHandle);
        break;
    }
    case CallKind::ScoringProcess:
    {
        // Without clearing, the entry would see what an earlier scoring call left in the shared
        // work block.
        std::fill(state.workBlock.begin(), state.workBlock.end(), 0);
        // Argument 3 is the recorded image itself, so it is tested by what it resolves to.
        // Arguments 4, 8 and 13 only tell whether the road passed gyro, OIS and the work block.
        answer.code = FunctionAt<FindsharpframeProcessFunc>(args, 0)(
            args.Pointer(1), args.Text(2), args.Pointer(3) != nullptr ? &prepared.image : nullptr,
            args.Has(4) ? &prepared.gyro : nullptr, args.Has(8) ? &prepared.ois : nullptr,
            static_cast<int>(args.Value(12)), args.Has(13) ? state.workBlock.data() : nullptr);
        break;
    }
    case CallKind::ScoringProcessWithEyeOpen:
    {
        std::fill(state.eyeArea.begin(), state.eyeArea.end(), 0);
        // The reset comes before pArea is set, because it would otherwise wipe the pointer.
        state.eyeWork       = ZSLEyeOpenWork{};
        state.eyeWork.pArea = state.eyeArea.data();
        answer.code         = FunctionAt<FindsharpframeProcessWithEyeOpenFunc>(args, 0)(
            args.Pointer(1), args.Text(2), args.Pointer(3) != nullptr ? &prepared.image : nullptr,
            args.Has(4) ? &prepared.gyro : nullptr, args.Has(8) ? &prepared.ois : nullptr,
            static_cast<int>(args.Value(12)), static_cast<int>(args.Value(13)),
            args.Pointer(14) != nullptr ? prepared.rects : nullptr,
            args.Pointer(15) != nullptr ? prepared.angles : nullptr, static_cast<int>(args.Value(16)), args.Pointer(17),
            static_cast<int>(args.Value(18)), static_cast<int>(args.Value(19)),
            args.Has(20) ? &state.eyeWork : nullptr);
        break;
    }
    case CallKind::ScoringJitter:
    {
        state.jitterResult      = ZSLJitterResult{};
        // PrepareScoring fills only the input half of the jitter block. The result pointer is set
        // here, and stays null if argument 13 says the road passed none.
        prepared.jitter.pResult = args.Has(13) ? &state.jitterResult : nullptr;
        answer.code             = FunctionAt<FindsharpframeProcessSencondFunc>(args, 0)(args.Pointer(1),
                                                                            args.Has(2) ? &prepared.jitter : nullptr);
        break;
    }
    case CallKind::ScoringDeinit:
    {
        // The entry takes the handle's address, so it gets a local copy and cannot change the
        // slot. Released then marks the instance as ended whatever the code says, which keeps
        // GiveBack from ending it again.
        void* pHandle = args.Pointer(2);
        answer.code   = FunctionAt<FindsharpframeDeinitFunc>(args, 0)(args.Has(1) ? &pHandle : nullptr);
        args.Released(2);
        break;
    }
    default:
        break;
    }
}

// Called by the constructor for the three scoring kinds. The results point into the recording and
// into `prepared` itself, so both must stay in place; the constructor sizes state.scoring before
// the first call and does not resize it after.
void PrepareScoring(const CallRecording& recording, const RecordedCall& call, PreparedScoring& prepared)
{
    // Inputs start after the entry and the instance (and, for the jitter entry, the call block's presence):
    // configuration path, image info, then gyro and OIS as presence, name, samples, count.
    uint32_t           motion = call.kind == CallKind::ScoringJitter ? 3 : 2;
    // For the two process kinds motion is 2: path at 2, image at 3, gyro at 4 to 7, OIS at 8 to
    // 11. For the jitter kind motion is 3 and each moves up by one, so gyro starts at 5 and OIS at
    // 9.
    const RecordedArg& image  = recording.Arg(call, motion + 1);
    // An image of another size is not copied, so prepared.image keeps its initial content.
    if (!image.isNull && image.size == sizeof(ZSLImageInfo))
    {
        std::memcpy(&prepared.image, recording.Text(image), sizeof(ZSLImageInfo));
    }
    PrepareMotion(recording, call, motion + 2, prepared.gyro, prepared.gyroSamples);
    PrepareMotion(recording, call, motion + 6, prepared.ois, prepared.oisSamples);
    if (call.kind == CallKind::ScoringProcessWithEyeOpen)
    {
        const RecordedArg& rects  = recording.Arg(call, 14);
        const RecordedArg& angles = recording.Arg(call, 15);
        // The recorded size is cut to the fixed array, so extra entries are dropped rather than
        // written past its end.
        std::memcpy(prepared.rects, recording.Text(rects), std::min<size_t>(rects.size, sizeof(prepared.rects)));
        std::memcpy(prepared.angles, recording.Text(angles), std::min<size_t>(angles.size, sizeof(prepared.angles)));
    }
    if (call.kind == CallKind::ScoringJitter)
    {
        // The jitter entry takes its inputs in one block, so the null choices that ReplayScoring
        // makes per call for the other kinds are settled here, once.
        prepared.jitter.input.xmlPath    = recording.Text(recording.Arg(call, motion));
        prepared.jitter.input.pImageInfo = image.isNull ? nullptr : &prepared.image;
        prepared.jitter.input.pGyroInfo  = recording.Arg(call, motion + 2).value != 0 ? &prepared.gyro : nullptr;
        prepared.jitter.input.pOisInfo   = recording.Arg(call, motion + 6).value != 0 ? &prepared.ois : nullptr;
    }
}

} // namespace detail
} // namespace host
