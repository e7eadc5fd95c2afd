// What best-shot scoring hands the frame-selection library for one candidate: its image (looked at and
// mapped), its image record, its motion samples and its face blocks.
#pragma once

#include <vector>

#include "algo/zslframeselect.h"
#include "tbmholder/chitbmholder.h"

/// The image TBM scoring reads and its target key: the sub image TBM in staggered-HDR mode.
struct ScoringQueue
{
    CHITargetBufferManager* pTbm = nullptr;
    ChiStream*              pKey = nullptr;
};

ScoringQueue ScoringQueueOf(const ChiTBMHolder& holder);

/// RAW bit depth assumed for a candidate without an image.
static const INT32 NoImageRawBit = 12;

/// One frame of the image queue looked at (mode 0) for scoring, and mapped on request. Release, or the
/// end of the object, unmaps it with the size it was mapped with and gives the handle back. One thread;
/// not copyable.
class CandidateImage
{
public:
    CandidateImage() = default;
    ~CandidateImage() { Release(); }

    CandidateImage(const CandidateImage&)            = delete;
    CandidateImage& operator=(const CandidateImage&) = delete;

    /// Looks at `sequenceId` (waiting up to TargetBufferTimeoutMs) and reads its stream buffer. False
    /// when no handle came back. Call once.
    bool Fetch(const ScoringQueue& queue, UINT32 sequenceId);

    bool Fetched() const { return m_hBuffer != nullptr; }

    /// The frame's stream; null without a handle, a stream buffer or a stream.
    const ChiStream* Stream() const;

    /// Maps (width × height × 2 × rawBitDepth) / 16 bytes, computed in 32 bits, once; null when there is
    /// no stream or the mapping fails.
    VOID* Map();

    VOID Release();

private:
    ScoringQueue              m_queue;
    CHITARGETBUFFERINFOHANDLE m_hBuffer       = nullptr; ///< peek handle, owned
    ChiStreamBuffer*          m_pStreamBuffer = nullptr; ///< valid while m_hBuffer is held
    VOID*                     m_pPixels       = nullptr; ///< owned mapping of m_mappedBytes bytes
    UINT32                    m_mappedBytes   = 0;
};

/// One candidate's motion samples for the library, in a block from HeapMemory that the object frees.
class SampleArray
{
public:
    SampleArray() = default;
    ~SampleArray();

    SampleArray(const SampleArray&)            = delete;
    SampleArray& operator=(const SampleArray&) = delete;

    /// {timestamp, x, y, z} of every sample of the record (its count limited to MaxFrameSamples, with
    /// an ERROR line). False when the block cannot be had.
    bool Fill(const gyrodata_s& samples);
    bool Fill(const oisdata_s& samples);

    ZSLSensorSample* Data() const { return m_pData; }
    INT32            Count() const { return m_count; }

private:
    template <typename Record> bool FillFrom(const Record& samples, const CHAR* pWhat);

    ZSLSensorSample* m_pData = nullptr; ///< owned; from HeapMemory
    INT32            m_count = 0;
};

/// The face blocks of the eye-open entry point: zero beyond `count`.
struct FaceBlocks
{
    INT32        count               = 0; ///< the frame's faces, limited to ZSLMaxFaces
    ZSLFaceRect  rects[ZSLMaxFaces]  = {};
    ZSLFaceAngle angles[ZSLMaxFaces] = {};
};

/// The face blocks of the frame at `slot` (a slot of the lists).
FaceBlocks FaceBlocksOf(const FrameSelectFrameParameter& parameter, INT32 slot);

/// What every image record of one selection shares.
struct ImageRecordContext
{
    const FrameSelectFrameParameter* pParameter   = nullptr;
    const std::vector<UINT64>*       pWallClock   = nullptr; ///< one entry per slot
    UINT32                           cameraId     = 0;
    INT8                             deviceType   = -1;
    INT32                            aeChangeFlag = 0;
    UINT64                           apkcaptime   = 0;
};

/// The image record of the candidate `offset` at `slot` (a slot of the lists) with its image size.
ZSLImageInfo MakeImageInfo(const ImageRecordContext& context, INT32 offset, INT32 slot, UINT32 width, UINT32 height);

/// True when `slot` names an entry of every per-frame list and of `wallClock`.
bool SlotInLists(const FrameSelectFrameParameter& parameter, const std::vector<UINT64>& wallClock, INT32 slot);

/// The candidates whose slot lies in the lists, in order; each other one is logged as an ERROR.
std::vector<INT32> ScorableCandidates(const std::vector<INT32>& candidates, UINT8 consumerCount,
                                      const FrameSelectFrameParameter& parameter, const std::vector<UINT64>& wallClock);
