// The two TBM fetch forms of selection: a look at a frame within one call, and a hold beyond it.
#pragma once

#include "chi/chitargetbuffermanager.h"
#include "trace/holdertrace.h"

/// A look (mode 0) at one frame of a TBM, given back when the object goes or at Release. The fetch
/// waits up to TargetBufferTimeoutMs for a frame still being produced. Not copyable; one thread.
class FramePeek
{
public:
    /// Fetches `sequenceId` from `pTBM`; a null TBM fetches nothing.
    FramePeek(CHITargetBufferManager* pTBM, UINT32 sequenceId) : m_pTBM(pTBM)
    {
        if (m_pTBM != nullptr)
        {
            HOLDER_TRACE_SECTION(TbmFetch, sequenceId);
            m_result = m_pTBM->GetTargetBuffers(sequenceId, 1, &m_hBuffer, 1, nullptr, 0, TargetBufferPeek,
                                                TargetBufferTimeoutMs);
        }
    }

    ~FramePeek() { Release(); }

    FramePeek(const FramePeek&)            = delete;
    FramePeek& operator=(const FramePeek&) = delete;

    /// The fetch's result; CDKResultEInvalidState when there was no TBM to fetch from.
    CDKResult Result() const { return m_result; }

    /// The handle while it is held; null when the fetch gave none or after Release.
    CHITARGETBUFFERINFOHANDLE Handle() const { return m_hBuffer; }

    /// True when the fetch succeeded with a handle.
    bool Succeeded() const { return m_result == CDKResultSuccess && m_hBuffer != nullptr; }

    /// The frame's target under `targetKey`; null without a handle.
    VOID* Target(UINT64 targetKey) const
    {
        return (m_hBuffer == nullptr) ? nullptr : m_pTBM->GetTarget(m_hBuffer, targetKey);
    }

    /// Gives the handle back (once); targets read through it must not be used afterwards.
    VOID Release()
    {
        if (m_hBuffer != nullptr)
        {
            m_pTBM->ReleaseTargetBuffer(m_hBuffer);
            m_hBuffer = nullptr;
        }
    }

private:
    CHITargetBufferManager*   m_pTBM    = nullptr; ///< not owned
    CHITARGETBUFFERINFOHANDLE m_hBuffer = nullptr; ///< peek handle, owned until Release
    CDKResult                 m_result  = CDKResultEInvalidState;
};

/// Holds (mode 1) one frame of `pTBM` for the caller, who gives it back with the holder's release
/// functions. Null when there is no TBM or the fetch gave no handle.
inline CHITARGETBUFFERINFOHANDLE HoldFrame(CHITargetBufferManager* pTBM, UINT32 sequenceId)
{
    CHITARGETBUFFERINFOHANDLE hBuffer = nullptr;
    if (pTBM != nullptr)
    {
        HOLDER_TRACE_SECTION(TbmFetch, sequenceId);
        pTBM->GetTargetBuffers(sequenceId, 1, &hBuffer, 1, nullptr, 0, TargetBufferAcquire, TargetBufferTimeoutMs);
    }
    return hBuffer;
}
