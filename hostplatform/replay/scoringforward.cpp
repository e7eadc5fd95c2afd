// Forwarding entries of the frame-selection library: the host's symbol lookup answers them while
// interposition is on, and they record each scoring call with copies of its inputs.
#include <cstring>

#include "algo/zslframeselect.h"
#include "replay/recordhooks.h"
#include "vx/libwrapper.h"

namespace host
{
namespace detail
{
namespace
{

// These values index kEntryNames, g_real and kForwarders alike, so a new entry has to be added at
// the same position in both initialised tables. EntryCount stays last because it sizes all three
// arrays and bounds the search in InterposedSymbol.
enum Entry : uint32_t
{
    EntryInit,
    EntryProcess,
    EntryEyeOpen,
    EntryJitter,
    EntryDeinit,
    EntryCount,
};

const char* const kEntryNames[EntryCount] = {ZSLFindsharpframeInitName, ZSLFindsharpframeProcessName,
                                             ZSLFindsharpframeProcessWithEyeOpenName,
                                             ZSLFindsharpframeProcessSencondName, ZSLFindsharpframeDeinitName};

// Read only when a symbol is looked up. Turning it off does not take back forwarders already
// handed out; they keep passing calls on to the entry in g_real.
std::atomic<bool>  g_interpose{false};
std::atomic<void*> g_real[EntryCount] = {}; ///< the library's own entries, as last looked up

/// The library's entry through `call`; recorded by `record` when this is a recorded call.
template <typename Call, typename Record> auto Forwarded(Call call, Record record) -> decltype(call())
{
    // Asked anew on every call, so one forwarder pointer serves both recorded and plain calls. The
    // record callback takes the call's result, so it can only run once the library has answered.
    if (RecordingThisCall())
    {
        return RunRecorded(call, record);
    }
    return call();
}

// The acquire load pairs with the release store in InterposedSymbol. A forwarder may only be
// called after a lookup has handed it out, because the slot is null until then and the result is
// called unchecked.
template <typename Fn> Fn Real(Entry entry)
{
    return reinterpret_cast<Fn>(g_real[entry].load(std::memory_order_acquire));
}

uint64_t AddressOf(void* pEntry)
{
    return reinterpret_cast<uintptr_t>(pEntry);
}

// Adds exactly four arguments, even for a null info, so that the positions of all later arguments
// stay fixed: presence flag, sensor name, sample bytes, sample count.
template <typename Info> VOID AppendMotion(std::vector<ArgIn>& args, const Info* pInfo)
{
    args.push_back(Val(pInfo != nullptr ? 1 : 0));
    args.push_back(Str(pInfo != nullptr ? pInfo->sensorName : nullptr));
    // A zero or negative count copies no samples, which keeps a negative value from becoming a
    // huge size. With a count of 3, three samples are copied.
    size_t samples = (pInfo != nullptr && pInfo->count > 0) ? static_cast<size_t>(pInfo->count) : 0;
    args.push_back(Bytes(pInfo != nullptr ? pInfo->data : nullptr, samples * sizeof(ZSLSensorSample)));
    // The count is kept as the caller gave it, widened with its sign: -1 is recorded as 64 one
    // bits, although no sample bytes go with it.
    args.push_back(Val(pInfo != nullptr ? static_cast<uint64_t>(static_cast<int64_t>(pInfo->count)) : 0));
}

/// The inputs every scoring entry reads: configuration path, image info, gyro and OIS infos.
VOID AppendInputs(std::vector<ArgIn>& args, const char* pXml, const ZSLImageInfo* pImage, const ZSLGyroInfo* pGyro,
                  const ZSLOisInfo* pOis)
{
    // Ten arguments in all: path, image info, then four each for gyro and OIS. In ForwardProcess
    // they take positions 2 to 11, which puts frameCount at 12 and the work flag at 13.
    args.push_back(Str(pXml));
    args.push_back(Bytes(pImage, sizeof(ZSLImageInfo)));
    AppendMotion(args, pGyro);
    AppendMotion(args, pOis);
}

int ForwardInit(void** handle)
{
    FindsharpframeInitFunc pReal = Real<FindsharpframeInitFunc>(EntryInit);
    return Forwarded([&] { return pReal(handle); },
                     [&](int result)
                     {
                         AnswerIn answer = Code(result);
                         // The handle is read here, after the library has run, because the entry
                         // delivers it through the pointer. A null pointer is recorded as a null
                         // object.
                         answer.out.push_back(HandedOut{handle != nullptr ? *handle : nullptr, 0});
                         RecordCall(CallKind::ScoringInit,
                                    {Val(AddressOf(reinterpret_cast<void*>(pReal))), Val(handle != nullptr ? 1 : 0)},
                                    answer);
                     });
}

int ForwardProcess(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo, ZSLGyroInfo* pGyroInfo,
                   ZSLOisInfo* pOisInfo, int frameCount, void* work)
{
    FindsharpframeProcessFunc pReal = Real<FindsharpframeProcessFunc>(EntryProcess);
    return Forwarded([&] { return pReal(handle, xmlPath, pImageInfo, pGyroInfo, pOisInfo, frameCount, work); },
                     [&](int result)
                     {
                         std::vector<ArgIn> args = {Val(AddressOf(reinterpret_cast<void*>(pReal))), Obj(handle)};
                         AppendInputs(args, xmlPath, pImageInfo, pGyroInfo, pOisInfo);
                         args.push_back(Val(static_cast<uint64_t>(static_cast<int64_t>(frameCount))));
                         // Only the presence of the work block is recorded, not its contents; the
                         // replayer's state has a zeroed block of its own for this.
                         args.push_back(Val(work != nullptr ? 1 : 0));
                         RecordCallArgs(CallKind::ScoringProcess, args, Code(result));
                     });
}

int ForwardEyeOpen(void* handle, const char* xmlPath, ZSLImageInfo* pImageInfo, ZSLGyroInfo* pGyroInfo,
                   ZSLOisInfo* pOisInfo, int frameCount, int faceCount, ZSLFaceRect* faceRectangles,
                   ZSLFaceAngle* faceAngles, int orientation, void* rawPixels, int rawBit, int bayerPattern,
                   void* eyeWork)
{
    FindsharpframeProcessWithEyeOpenFunc pReal = Real<FindsharpframeProcessWithEyeOpenFunc>(EntryEyeOpen);
    return Forwarded(
        [&]
        {
            return pReal(handle, xmlPath, pImageInfo, pGyroInfo, pOisInfo, frameCount, faceCount, faceRectangles,
                         faceAngles, orientation, rawPixels, rawBit, bayerPattern, eyeWork);
        },
        [&](int result)
        {
            std::vector<ArgIn> args = {Val(AddressOf(reinterpret_cast<void*>(pReal))), Obj(handle)};
            AppendInputs(args, xmlPath, pImageInfo, pGyroInfo, pOisInfo);
            args.push_back(Val(static_cast<uint64_t>(static_cast<int64_t>(frameCount))));
            args.push_back(Val(static_cast<uint64_t>(static_cast<int64_t>(faceCount))));
            // Both face arrays are copied at their full ZSLMaxFaces length whatever faceCount
            // says, so non-null arrays must be that long.
            args.push_back(Bytes(faceRectangles, sizeof(ZSLFaceRect) * ZSLMaxFaces));
            args.push_back(Bytes(faceAngles, sizeof(ZSLFaceAngle) * ZSLMaxFaces));
            args.push_back(Val(static_cast<uint64_t>(static_cast<int64_t>(orientation))));
            args.push_back(Obj(rawPixels));
            args.push_back(Val(static_cast<uint64_t>(static_cast<int64_t>(rawBit))));
            args.push_back(Val(static_cast<uint64_t>(static_cast<int64_t>(bayerPattern))));
            args.push_back(Val(eyeWork != nullptr ? 1 : 0));
            RecordCallArgs(CallKind::ScoringProcessWithEyeOpen, args, Code(result));
        });
}

int ForwardJitter(void* handle, ZSLJitterCall* callBlock)
{
    FindsharpframeProcessSencondFunc pReal = Real<FindsharpframeProcessSencondFunc>(EntryJitter);
    return Forwarded([&] { return pReal(handle, callBlock); },
                     [&](int result)
                     {
                         std::vector<ArgIn>    args   = {Val(AddressOf(reinterpret_cast<void*>(pReal))), Obj(handle),
                                                         Val(callBlock != nullptr ? 1 : 0)};
                         // The jitter entry gets its inputs inside one block. A null block is
                         // recorded as null inputs, so the argument list keeps its length and the
                         // result flag is at position 13 either way.
                         const ZSLJitterInput* pInput = callBlock != nullptr ? &callBlock->input : nullptr;
                         AppendInputs(args, pInput != nullptr ? pInput->xmlPath : nullptr,
                                      pInput != nullptr ? pInput->pImageInfo : nullptr,
                                      pInput != nullptr ? pInput->pGyroInfo : nullptr,
                                      pInput != nullptr ? pInput->pOisInfo : nullptr);
                         args.push_back(Val(callBlock != nullptr && callBlock->pResult != nullptr ? 1 : 0));
                         RecordCallArgs(CallKind::ScoringJitter, args, Code(result));
                     });
}

int ForwardDeinit(void** handle)
{
    FindsharpframeDeinitFunc pReal  = Real<FindsharpframeDeinitFunc>(EntryDeinit);
    // Taken before the call, since the library receives the address of the handle and may
    // overwrite it. The record needs the value that was released.
    void*                    before = handle != nullptr ? *handle : nullptr;
    return Forwarded(
        [&] { return pReal(handle); },
        [&](int result)
        {
            RecordCall(CallKind::ScoringDeinit,
                       {Val(AddressOf(reinterpret_cast<void*>(pReal))), Val(handle != nullptr ? 1 : 0), Rel(before)},
                       Code(result));
        });
}

// Must follow the order of Entry: InterposedSymbol returns the element at the index where it found
// the name.
void* const kForwarders[EntryCount] = {reinterpret_cast<void*>(&ForwardInit), reinterpret_cast<void*>(&ForwardProcess),
                                       reinterpret_cast<void*>(&ForwardEyeOpen),
                                       reinterpret_cast<void*>(&ForwardJitter),
                                       reinterpret_cast<void*>(&ForwardDeinit)};

} // namespace

// Answers a symbol lookup: pReal comes back unchanged unless interposition is on and the name is
// one of the five scoring entries. A failed lookup stays null, so callers still see a missing
// symbol.
void* InterposedSymbol(const char* pName, void* pReal)
{
    if (pReal == nullptr || pName == nullptr || !g_interpose.load())
    {
        return pReal;
    }
    for (uint32_t entry = 0; entry < EntryCount; ++entry)
    {
        if (std::strcmp(pName, kEntryNames[entry]) == 0)
        {
            // Stored before the forwarder is returned, so whoever receives the forwarder finds the
            // real entry behind it. A later lookup of the same name replaces the address for all
            // forwarders of that entry.
            g_real[entry].store(pReal, std::memory_order_release);
            return kForwarders[entry];
        }
    }
    return pReal;
}

/// The wrapper's own table answers the end entry (it keeps it from the holder's lookup); its type
/// information is the product's, hidden from the sanitizer's check of the virtual call.
__attribute__((no_sanitize("vptr"))) int EndScoringInstance(vx::LibWrapper* pLib, void* pInstance)
{
    // Without a wrapper, the end entry seen by the last interposed lookup is used; it is null if
    // there was none.
    void* pEntry = pLib != nullptr ? pLib->preFetchFunction(ZSLFindsharpframeDeinitName)
                                   : g_real[EntryDeinit].load(std::memory_order_acquire);
    if (pEntry == nullptr || pInstance == nullptr)
    {
        return 0;
    }
    // The entry wants the address of a handle, so it gets a local copy. The caller's own pointer
    // is not cleared and must not be used afterwards.
    void* handle = pInstance;
    return reinterpret_cast<FindsharpframeDeinitFunc>(pEntry)(&handle);
}

// Leaves g_real filled, so forwarders still held from before the reset keep reaching the library.
void ResetScoringInterposition()
{
    g_interpose.store(false);
}

} // namespace detail

VOID InterposeScoringLibrary(bool on)
{
    detail::g_interpose.store(on);
}

} // namespace host
