// The replay of each kind of recorded call: the same platform call with the replay's substitutes.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "algo/selectsupport.h"
#include "android/properties.h"
#include "chi/cdkutils.h"
#include "chi/chibuffermanager.h"
#include "chi/chifeature2request.h"
#include "chi/chilog.h"
#include "chi/chimetadata.h"
#include "chi/chimutex.h"
#include "chi/chitargetbuffermanager.h"
#include "chi/extensionmodule.h"
#include "control/hosttbm.h"
#include "device/devicepath.h"
#include "duv/duv.h"
#include "framework/camerabufferlibrary.h"
#include "framework/chinodeinterface.h"
#include "framework/vevproxy.h"
#include "ncs/chincs.h"
#include "os/boundedmemory.h"
#include "os/clocks.h"
#include "os/heapmemory.h"
#include "os/wallclock.h"
#include "os/zeroedpages.h"
#include "replay/recordhooks.h"
#include "replay/replayargs.h"
#include "replay/replaygroups.h"
#include "sensor/sensorops.h"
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

/// Bytes the replay writes in place of a road-only destination of a bounded memory call.
size_t BoundedBytes(uint64_t destMax, uint64_t count)
{
    // The minimum is taken in 64 bits before narrowing. A destination of 64 bytes with a count of
    // 200 gives 64, and with a count of 16 gives 16.
    return static_cast<size_t>(std::min(destMax, count));
}

CHITargetBufferManager* Tbm(const ReplayArgs& args)
{
    return args.As<CHITargetBufferManager>(0);
}

// Pointers go out through args.Out, so that later calls naming those slots get this run's objects.
// A kind without a case here leaves the code at the 0 set by IssueCall.
VOID ReplayTbm(const ReplayArgs& args, ReplayAnswer& answer)
{
    CallReplayer::State& state = args.State();
    switch (args.Call().kind)
    {
    case CallKind::TbmAllSequenceIds:
        // The ids replace the list of an earlier call. SameAnswer reads the list only for a call
        // with hasList, so a leftover list does not affect other kinds.
        answer.list =
            Tbm(args)->GetAllSequenceId(static_cast<SearchOption>(args.Value(1)), static_cast<UINT32>(args.Value(2)));
        answer.code = static_cast<int64_t>(answer.list.size());
        break;
    case CallKind::TbmStreamStatus:
    {
        UINT32* pStatus = args.Has(3) ? reinterpret_cast<UINT32*>(state.scratch.data()) : nullptr;
        answer.code     = Tbm(args)->GetTargetStreamBufferStatus(args.Pointer(1), args.Value(2), pStatus);
        break;
    }
    case CallKind::TbmFetch:
    {
        CHITARGETBUFFERINFOHANDLE* pHandles =
            args.Has(8) ? reinterpret_cast<CHITARGETBUFFERINFOHANDLE*>(state.scratch.data()) : nullptr;
        if (pHandles != nullptr)
        {
            // The scratch still holds bytes of earlier calls. Without this clearing, a fetch that
            // fills fewer handles than asked could hand out stale pointers as live slots. The cap
            // matches the space ScratchBytesOf reserves.
            std::fill(pHandles, pHandles + std::min<uint64_t>(args.Value(2), HostTbm::MaxBuffersPerFetch), nullptr);
        }
        answer.code = Tbm(args)->GetTargetBuffers(
            static_cast<UINT32>(args.Value(1)), static_cast<UINT32>(args.Value(2)), pHandles,
            static_cast<INT>(args.Value(3)), args.Pointer(4), static_cast<UINT32>(args.Value(5)),
            static_cast<UINT32>(args.Value(6)), args.Value(7));
        // With firstOut 10 and outCount 3, handles 0 to 2 go to slots 10 to 12. A null handle
        // leaves its slot not live, so nothing is released for it later.
        for (uint32_t out = 0; out < args.Call().outCount; ++out)
        {
            args.Out(out, pHandles == nullptr ? nullptr : pHandles[out]);
        }
        break;
    }
    case CallKind::TbmGetTarget:
    {
        VOID* pTarget = Tbm(args)->GetTarget(args.Pointer(1), args.Value(2));
        // Not live, as GiveBack has no release for this pointer. The answer is 1 or 0 rather than
        // the address, because addresses differ between the road and the replay.
        args.Out(0, pTarget, false);
        answer.code = pTarget != nullptr ? 1 : 0;
        break;
    }
    case CallKind::TbmReleaseAcquired:
        // The slot stops being live whatever the code says, so GiveBack does not release the same
        // buffer a second time.
        answer.code = Tbm(args)->ReleaseTargetBuffer(args.Pointer(1), static_cast<UINT32>(args.Value(2)));
        args.Released(1);
        break;
    case CallKind::TbmReleasePeeked:
        answer.code = Tbm(args)->ReleaseTargetBuffer(args.Pointer(1));
        args.Released(1);
        break;
    default:
        break;
    }
}

VOID ReplayMetadata(const ReplayArgs& args, ReplayAnswer& answer)
{
    ChiMetadata* pMetadata = args.As<ChiMetadata>(0);
    switch (args.Call().kind)
    {
    case CallKind::MetadataGetTagById:
    {
        VOID* pValue = pMetadata->GetTag(static_cast<UINT32>(args.Value(1)), static_cast<UINT32>(args.Value(2)));
        args.Out(0, pValue, false);
        answer.code = pValue != nullptr ? 1 : 0;
        break;
    }
    case CallKind::MetadataGetTagByName:
    {
        VOID* pValue = pMetadata->GetTag(args.Text(1), args.Text(2), static_cast<UINT32>(args.Value(3)));
        args.Out(0, pValue, false);
        answer.code = pValue != nullptr ? 1 : 0;
        break;
    }
    case CallKind::MetadataSetTagById:
        answer.code = pMetadata->SetTag(static_cast<UINT32>(args.Value(1)), args.Pointer(2),
                                        static_cast<UINT32>(args.Value(3)), static_cast<UINT32>(args.Value(4)));
        break;
    case CallKind::MetadataSetTagByName:
        answer.code = pMetadata->SetTag(args.Text(1), args.Text(2), args.Pointer(3), static_cast<UINT32>(args.Value(4)),
                                        static_cast<UINT32>(args.Value(5)));
        break;
    case CallKind::MetadataCreate:
    {
        // The slot's owner keeps the copy alive for later calls, while pObject is only its raw
        // address. The move comes last because it empties pCopy, and the answer would then read 0.
        // The storage at place 1 is not live, since nothing releases it by itself.
        std::shared_ptr<ChiMetadata> pCopy =
            ChiMetadata::Create(*pMetadata, args.Has(1), static_cast<UINT32>(args.Value(2)), args.Has(3), nullptr);
        args.Out(0, pCopy.get());
        args.Out(1, pCopy == nullptr ? nullptr : pCopy->GetStorage(), false);
        answer.code           = pCopy != nullptr ? 1 : 0;
        args.OutSlot(0).owner = std::move(pCopy);
        break;
    }
    case CallKind::MetadataRelease:
    {
        // Dropping the slot's reference is the release, and it destroys the object if nobody else
        // shares it. An argument that is not a slot has no owner here, so nothing happens.
        const RecordedArg& arg = args.Arg(0);
        if (arg.type == RecordedArg::Type::Slot)
        {
            args.State().slots[arg.value].owner.reset();
        }
        args.Released(0);
        break;
    }
    case CallKind::VendorTagValue:
    {
        VOID*  pValue  = nullptr;
        VOID** ppValue = args.Has(2) ? &pValue : nullptr;
        ChxUtils::GetVendorTagValue(pMetadata, static_cast<UINT32>(args.Value(1)), ppValue);
        args.Out(0, pValue, false);
        answer.code = pValue != nullptr ? 1 : 0;
        break;
    }
    default:
        break;
    }
}

VOID ReplayOs(const ReplayArgs& args, ReplayAnswer& answer)
{
    CallReplayer::State& state = args.State();
    switch (args.Call().kind)
    {
    case CallKind::MutexDestroy:
        args.As<Mutex>(0)->Destroy();
        args.Released(0);
        break;
    case CallKind::WallClockNow:
    {
        // The time read is dropped and the code stays 0, so the answer does not depend on when the
        // replay runs.
        std::tm localTime    = {};
        long    microseconds = 0;
        WallClock::Now(localTime, microseconds);
        break;
    }
    case CallKind::HeapAllocate:
    {
        void* pBlock = HeapMemory::Allocate(static_cast<size_t>(args.Value(0)));
        args.Out(0, pBlock);
        answer.code = pBlock != nullptr ? 1 : 0;
        break;
    }
    case CallKind::HeapFree:
        HeapMemory::Free(args.Pointer(0));
        args.Released(0);
        break;
    case CallKind::ZeroedAllocate:
    {
        void* pMemory = ZeroedPages::Allocate(static_cast<size_t>(args.Value(0)));
        args.Out(0, pMemory);
        answer.code = pMemory != nullptr ? 1 : 0;
        break;
    }
    case CallKind::ZeroedFree:
        ZeroedPages::Free(args.Pointer(0), static_cast<size_t>(args.Value(1)));
        args.Released(0);
        break;
    case CallKind::MemsetS:
        // Destination turns a raw address into the scratch, which ScratchBytesOf made large enough
        // for the smaller of arguments 1 and 3. A slot's object is written in place.
        answer.code = memset_s(args.Destination(0), static_cast<size_t>(args.Value(1)), static_cast<int>(args.Value(2)),
                               static_cast<size_t>(args.Value(3)));
        break;
    case CallKind::MemcpyS:
    {
        // A raw source is an address from the road's process and cannot be read here, so argument
        // 4 supplies the bytes. Other sources resolve through argument 2.
        const void* pSource = args.Arg(2).type == RecordedArg::Type::Raw ? args.Pointer(4) : args.Pointer(2);
        answer.code         = memcpy_s(args.Destination(0), static_cast<size_t>(args.Value(1)), pSource,
                                       static_cast<size_t>(args.Value(3)));
        break;
    }
    case CallKind::PropertyGet:
        answer.code = property_get(args.Text(0), args.Has(1) ? reinterpret_cast<char*>(state.scratch.data()) : nullptr,
                                   args.Text(2));
        break;
    case CallKind::PathResolve:
        answer.code =
            DevicePath::Resolve(args.Text(0), args.Has(1) ? reinterpret_cast<char*>(state.scratch.data()) : nullptr,
                                static_cast<size_t>(args.Value(2)))
                ? 1
                : 0;
        break;
    case CallKind::PathOpenLibrary:
    {
        void* pLibrary = DevicePath::OpenLibrary(args.Text(0), static_cast<int>(args.Value(1)));
        args.Out(0, pLibrary, false);
        // This list, not the slot, carries the duty to close: CloseOpened calls dlclose on its
        // entries. The constructor sizes it by the number of PathOpenLibrary calls. Closing waits
        // for the end of the run because later calls may use symbols from the library.
        if (pLibrary != nullptr && state.libraryCount < state.openLibraries.size())
        {
            state.openLibraries[state.libraryCount++] = pLibrary;
        }
        answer.code = pLibrary != nullptr ? 1 : 0;
        break;
    }
    case CallKind::PathLookupSymbol:
    {
        void* pSymbol = DevicePath::LookupSymbol(args.Pointer(0), args.Text(1));
        args.Out(0, pSymbol, false);
        answer.code = pSymbol != nullptr ? 1 : 0;
        break;
    }
    case CallKind::PathOpenFile:
    {
        FILE* pFile = DevicePath::OpenFile(args.Text(0), args.Text(1));
        args.Out(0, pFile, false);
        if (pFile != nullptr && state.fileCount < state.openFiles.size())
        {
            state.openFiles[state.fileCount++] = pFile;
        }
        answer.code = pFile != nullptr ? 1 : 0;
        break;
    }
    case CallKind::LogSystem:
        // The recorded text is an argument of "%s", so a percent sign in it, as in "50% done", is
        // printed and not read as a conversion.
        ChiLog::LogSystem(args.Text(0), args.Text(1), args.Text(2), args.Text(3), args.Text(4),
                          static_cast<INT32>(args.Value(5)), "%s", args.Text(6));
        break;
    case CallKind::SNPrintF:
        // ScratchBytesOf asks for at most 1048576 bytes for this call, so a recorded size of
        // 4194304 can exceed the scratch. Cutting it to the scratch size keeps the write inside
        // the buffer.
        answer.code = CdkUtils::SNPrintF(args.Has(0) ? reinterpret_cast<char*>(state.scratch.data()) : nullptr,
                                         std::min<size_t>(static_cast<size_t>(args.Value(1)), state.scratch.size()),
                                         "%s", args.Text(2));
        break;
    default:
        break;
    }
}

// Structures are rebuilt on the stack from recorded fields. A separate argument tells whether the
// road passed the structure at all, so that a null pointer is repeated as null.
VOID ReplaySensor(const ReplayArgs& args, ReplayAnswer& answer)
{
    switch (args.Call().kind)
    {
    case CallKind::SensorRegister:
    {
        ChiDataSourceHandle handle = {static_cast<UINT32>(args.Value(2)), nullptr};
        answer.code = FunctionAt<INT (*)(ChiDataSourceHandle*, UINT32)>(args, 0)(args.Has(1) ? &handle : nullptr,
                                                                                 static_cast<UINT32>(args.Value(3)));
        args.Out(0, answer.code == 0 ? handle.pConnection : nullptr);
        break;
    }
    case CallKind::SensorGetData:
    {
        ChiDataSource     source  = {static_cast<UINT32>(args.Value(2)), args.Pointer(3)};
        ChiNCSTimeWindow  window  = {};
        ChiNCSDataRequest request = {static_cast<UINT32>(args.Value(5)), nullptr, static_cast<UINT32>(args.Value(7))};
        // pWindow stays null unless argument 6 resolves to something. The copy reads
        // sizeof(window) bytes, so the recorded block must be at least that long.
        if (args.Pointer(6) != nullptr)
        {
            std::memcpy(&window, args.Pointer(6), sizeof(window));
            request.pWindow = &window;
        }
        UINT32 size  = 0;
        VOID*  pData = FunctionAt<VOID* (*)(ChiDataSource*, ChiNCSDataRequest*, UINT32*)>(args, 0)(
            args.Has(1) ? &source : nullptr, args.Has(4) ? &request : nullptr, args.Has(8) ? &size : nullptr);
        // Data of a time window request has to be released, by SensorReleaseData or GiveBack. For
        // other request types the slot is not live and no release follows.
        args.Out(0, pData, request.requestType == ChiNCSRequestTimeWindow);
        answer.code = pData != nullptr ? 1 : 0;
        break;
    }
    case CallKind::SensorReleaseData:
    {
        ChiDataSource source = {static_cast<UINT32>(args.Value(2)), args.Pointer(3)};
        FunctionAt<VOID (*)(ChiDataSource*, VOID*)>(args, 0)(args.Has(1) ? &source : nullptr, args.Pointer(4));
        args.Released(4);
        break;
    }
    case CallKind::SensorUnregister:
        answer.code = FunctionAt<INT (*)(VOID*)>(args, 0)(args.Pointer(1));
        // A failed unregister leaves the connection live, so that GiveBackEverything still tries
        // it if the run ends in a mismatch.
        if (answer.code == 0)
        {
            args.Released(1);
        }
        break;
    default:
        break;
    }
}

VOID ReplayBuffers(const ReplayArgs& args, ReplayAnswer& answer)
{
    CallReplayer::State& state = args.State();
    const ChiBufferInfo* pInfo = args.As<const ChiBufferInfo>(0);
    switch (args.Call().kind)
    {
    case CallKind::CpuMap:
    {
        VOID* pAddress = CHIBufferManager::GetCPUAddress(pInfo, static_cast<SIZE_T>(args.Value(1)));
        args.Out(0, pAddress);
        answer.code = pAddress != nullptr ? 1 : 0;
        break;
    }
    case CallKind::CpuUnmap:
        CHIBufferManager::PutCPUAddress(pInfo, static_cast<SIZE_T>(args.Value(1)), args.Pointer(2));
        args.Released(2);
        break;
    case CallKind::CamBufferConvert:
    {
        // The call's index is its distance from the start of the calls array: the call at calls[7]
        // reads names[7], which the constructor filled. This works because args.Call() refers into
        // that array and is not a copy.
        std::shared_ptr<VxCamera::ICameraBuffer> pBuffer =
            VxCamera::CameraBufferConvert::ConvertChiStreamBufferToCameraBuffer(
                *args.As<const ChiStreamBuffer>(0), args.Pointer(1), args.Value(2), static_cast<INT>(args.Value(3)),
                args.As<buffer_handle_t>(4), args.Pointer(5), static_cast<INT>(args.Value(6)),
                state.names[static_cast<size_t>(&args.Call() - state.recording->calls.data())]);
        args.Out(0, pBuffer.get());
        answer.code           = pBuffer != nullptr ? 1 : 0;
        args.OutSlot(0).owner = std::move(pBuffer);
        break;
    }
    case CallKind::CamBufferRelease:
    {
        const RecordedArg& arg = args.Arg(0);
        if (arg.type == RecordedArg::Type::Slot)
        {
            state.slots[arg.value].owner.reset();
        }
        args.Released(0);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Leaves the result in state.answer, which Run compares before the next call overwrites it. Calls
// must be issued in recorded order, since arguments resolve to what earlier calls put in the
// slots. The code is reset here, the list is not.
void IssueCall(CallReplayer::State& state, size_t index)
{
    ReplayArgs    args(state, index);
    ReplayAnswer& answer = state.answer;
    answer.code          = 0;
    switch (args.Call().kind)
    {
// HOST_CALLS expands to a case for each kind it lists, which passes the call to its group
// function. The macro's other parameters are unused here.
#define HOST_REPLAY_GROUP(kind, fault, site, group, compare)                                                           \
    case CallKind::kind:                                                                                               \
        group(args, answer);                                                                                           \
        break;
        HOST_CALLS(HOST_REPLAY_GROUP)
#undef HOST_REPLAY_GROUP
    case CallKind::Count:
        break;
    }
}

// Undoes the call that handed out `slot`, for an object the recording did not give back. The
// call's arguments are resolved again through the current slots, so objects this one depends on
// must still exist. The callers therefore go from the newest slot to the oldest.
void GiveBack(CallReplayer::State& state, uint32_t slot)
{
    const CallRecording& recording = *state.recording;
    size_t               index     = recording.slots[slot].call;
    ReplayArgs           args(state, index);
    ReplaySlot&          held = state.slots[slot];
    switch (args.Call().kind)
    {
    case CallKind::TbmFetch:
        // The release has to match the fetch: an acquired buffer takes the overload with a second
        // argument, another one the overload without it.
        if (args.Value(6) == TargetBufferAcquire)
        {
            Tbm(args)->ReleaseTargetBuffer(held.pObject, 1);
        }
        else
        {
            Tbm(args)->ReleaseTargetBuffer(held.pObject);
        }
        break;
    case CallKind::MutexCreate:
        static_cast<Mutex*>(held.pObject)->Destroy();
        break;
    case CallKind::HeapAllocate:
        HeapMemory::Free(held.pObject);
        break;
    case CallKind::ZeroedAllocate:
        // The size is argument 0 of the allocation; a recorded ZeroedFree carries its own in
        // argument 1.
        ZeroedPages::Free(held.pObject, static_cast<size_t>(args.Value(0)));
        break;
    case CallKind::SensorRegister:
    case CallKind::SensorGetData:
    {
        // Argument 0 of the recorded call is the entry that registered or fetched, not the one
        // that undoes it, so the undoing functions come from a freshly filled table.
        ChiNCSOps ops = {};
        FillSensorOps(&ops);
        if (args.Call().kind == CallKind::SensorRegister && ops.pfnUnregister != nullptr)
        {
            ops.pfnUnregister(held.pObject);
        }
        else if (ops.pfnReleaseData != nullptr)
        {
            ChiDataSource source = {static_cast<UINT32>(args.Value(2)), args.Pointer(3)};
            ops.pfnReleaseData(&source, held.pObject);
        }
        break;
    }
    case CallKind::CpuMap:
        CHIBufferManager::PutCPUAddress(args.As<const ChiBufferInfo>(0), static_cast<SIZE_T>(args.Value(1)),
                                        held.pObject);
        break;
    case CallKind::SelectInstanceInit:
        // Argument 0 is the library wrapper for this kind. ScoringInit has an entry function
        // there, so it passes null instead.
        EndScoringInstance(args.As<vx::LibWrapper>(0), held.pObject);
        break;
    case CallKind::ScoringInit:
        EndScoringInstance(nullptr, held.pObject);
        break;
    default:
        break;
    }
    // Objects from MetadataCreate and CamBufferConvert have no case above; this reset is their
    // release. Clearing live keeps the slot from being given back twice.
    held.owner.reset();
    held.live = false;
}

// The constructor takes the largest result over the recording's calls, and at least 64 bytes, so
// one buffer serves them all in turn. A kind that may write more than 64 bytes of scratch needs
// its own case here.
size_t ScratchBytesOf(const CallRecording& recording, const RecordedCall& call)
{
    auto value = [&](uint32_t index) { return recording.Arg(call, index).value; };
    switch (call.kind)
    {
    case CallKind::TbmFetch:
        return HostTbm::MaxBuffersPerFetch * sizeof(CHITARGETBUFFERINFOHANDLE);
    case CallKind::MemsetS:
    case CallKind::MemcpyS:
        return BoundedBytes(value(1), value(3));
    case CallKind::PropertyGet:
        return PROPERTY_VALUE_MAX;
    case CallKind::PathResolve:
        return static_cast<size_t>(value(2));
    case CallKind::SNPrintF:
        return std::min<size_t>(static_cast<size_t>(value(1)), 1u << 20);
    default:
        return 0;
    }
}

} // namespace detail
} // namespace host
