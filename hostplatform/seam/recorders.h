// How the calls whose arguments or answer their types do not describe are recorded: released
// pointers, copied payloads, handed-out sizes, out-parameters recorded as present or not.
#pragma once

#include <cstring>
#include <ctime>

#include "seam/seamcall.h"

namespace host
{
namespace seam
{

template <> struct Recorder<CallKind::MutexDestroy>
{
    static void Done(Mutex* pMutex) { detail::RecordCall(CallKind::MutexDestroy, {detail::Rel(pMutex)}, {}); }
};

template <> struct Recorder<CallKind::WallClockNow>
{
    static void Done(const std::tm&, const long&) { detail::RecordCall(CallKind::WallClockNow, {}, {}); }
};

template <> struct Recorder<CallKind::HeapAllocate>
{
    static void Answered(void* pBlock, size_t size)
    {
        detail::RecordCall(CallKind::HeapAllocate, {detail::Val(size)}, detail::Out(pBlock, size));
    }
};

template <> struct Recorder<CallKind::HeapFree>
{
    static void Done(void* pBlock) { detail::RecordCall(CallKind::HeapFree, {detail::Rel(pBlock)}, {}); }
};

template <> struct Recorder<CallKind::ZeroedAllocate>
{
    static void Answered(void* pMemory, size_t size)
    {
        detail::RecordCall(CallKind::ZeroedAllocate, {detail::Val(size)}, detail::Out(pMemory, size));
    }
};

template <> struct Recorder<CallKind::ZeroedFree>
{
    static void Done(void* pMemory, size_t size)
    {
        detail::RecordCall(CallKind::ZeroedFree, {detail::Rel(pMemory), detail::Val(size)}, {});
    }
};

template <> struct Recorder<CallKind::MemcpyS>
{
    // The source is copied too: the replay reads it where the road's memory is gone.
    static void Answered(int result, void* pDest, size_t destMax, const void* pSrc, size_t count)
    {
        detail::RecordCall(CallKind::MemcpyS,
                           {detail::Obj(pDest), detail::Val(destMax), detail::Obj(pSrc), detail::Val(count),
                            detail::Bytes(pSrc, count <= destMax ? count : 0)},
                           detail::Code(result));
    }
};

template <> struct Recorder<CallKind::PropertyGet>
{
    static void Answered(int length, const char* pKey, char* pValue, const char* pDefault)
    {
        detail::RecordCall(CallKind::PropertyGet,
                           {detail::Str(pKey), detail::Val(pValue != nullptr ? 1 : 0), detail::Str(pDefault)},
                           detail::Code(length));
    }
};

template <> struct Recorder<CallKind::PathResolve>
{
    static void Answered(bool resolved, const char* pDevicePath, char* pOut, size_t outSize)
    {
        detail::RecordCall(CallKind::PathResolve,
                           {detail::Str(pDevicePath), detail::Val(pOut != nullptr ? 1 : 0), detail::Val(outSize)},
                           detail::Code(resolved ? 1 : 0));
    }
};

} // namespace seam
} // namespace host
