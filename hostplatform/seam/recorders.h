// How the calls whose arguments or answer their types do not describe are recorded: released
// pointers, copied payloads, handed-out sizes, out-parameters recorded as present or not.
#pragma once

#include <cstring>
#include <ctime>
#include <vector>

#include "chi/chimutex.h"
#include "control/hosttbm.h"
#include "seam/seamcall.h"
#include "tbm/tbmqueue.h"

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

template <> struct Recorder<CallKind::TbmAllSequenceIds>
{
    static void Answered(const std::vector<UINT32>& ids, HostTbm* pTbm, SearchOption option, UINT32 lockFlag)
    {
        detail::AnswerIn answer = detail::Code(static_cast<int64_t>(ids.size()));
        answer.pList            = &ids;
        detail::RecordCall(CallKind::TbmAllSequenceIds, {detail::Obj(pTbm), detail::Val(option), detail::Val(lockFlag)},
                           answer);
    }
};

template <> struct Recorder<CallKind::TbmStreamStatus>
{
    static void Answered(CDKResult result, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey,
                         UINT32* pStatus)
    {
        detail::RecordCall(
            CallKind::TbmStreamStatus,
            {detail::Obj(pTbm), detail::Obj(handle), detail::Val(targetKey), detail::Val(pStatus != nullptr ? 1 : 0)},
            detail::Code(result));
    }
};

template <> struct Recorder<CallKind::TbmFetch>
{
    static void Answered(CDKResult result, HostTbm* pTbm, UINT32 sequenceId, UINT32 numBuffers,
                         CHITARGETBUFFERINFOHANDLE* phTargetBuffers, INT flag, VOID* pCallbackData, UINT32 reserved,
                         UINT32 mode, UINT64 timeoutMs)
    {
        detail::AnswerIn answer = detail::Code(result);
        if (phTargetBuffers != nullptr && numBuffers <= HostTbm::MaxBuffersPerFetch)
        {
            for (UINT32 index = 0; index < numBuffers; ++index)
            {
                answer.out.push_back(detail::HandedOut{phTargetBuffers[index], 0});
            }
        }
        detail::RecordCall(CallKind::TbmFetch,
                           {detail::Obj(pTbm), detail::Val(sequenceId), detail::Val(numBuffers),
                            detail::Val(static_cast<uint64_t>(flag)), detail::Obj(pCallbackData), detail::Val(reserved),
                            detail::Val(mode), detail::Val(timeoutMs), detail::Val(phTargetBuffers != nullptr ? 1 : 0)},
                           answer);
    }
};

template <> struct Recorder<CallKind::TbmGetTarget>
{
    // An image TBM's target is a stream buffer: pointers into it are followed too.
    static void Answered(VOID* pTarget, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT64 targetKey)
    {
        detail::RecordCall(CallKind::TbmGetTarget, {detail::Obj(pTbm), detail::Obj(handle), detail::Val(targetKey)},
                           detail::Out(pTarget, HostTbm::State::IsImageTbm(pTbm) ? sizeof(ChiStreamBuffer) : 0));
    }
};

template <> struct Recorder<CallKind::TbmReleaseAcquired>
{
    static void Answered(CDKResult result, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle, UINT32 acquired)
    {
        detail::RecordCall(CallKind::TbmReleaseAcquired,
                           {detail::Obj(pTbm), detail::Rel(handle), detail::Val(acquired)}, detail::Code(result));
    }
};

template <> struct Recorder<CallKind::TbmReleasePeeked>
{
    static void Answered(CDKResult result, HostTbm* pTbm, CHITARGETBUFFERINFOHANDLE handle)
    {
        detail::RecordCall(CallKind::TbmReleasePeeked, {detail::Obj(pTbm), detail::Rel(handle)}, detail::Code(result));
    }
};

} // namespace seam
} // namespace host
