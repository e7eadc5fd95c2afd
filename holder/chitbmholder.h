// The per-camera holder of ZSL target buffer managers and the process-wide registry of holders.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "chi/chifeature2.h"
#include "chi/chimutex.h"
#include "chi/chitargetbuffermanager.h"
#include "common/export.h"
#include "holderrecords.h"

namespace vx
{
class LibWrapper;
}

namespace DUV
{
struct FrameGyroData;
struct FrameOisData;
} // namespace DUV

/// Number of slots of the holder table, indexed by physical camera id.
static const UINT32 MaxTBMHolders = 16;

/// Highest camera id that a TBM announcement may carry.
static const UINT32 MaxAnnouncedCameraId = 8;

/// Keeps, for one physical camera, the image, sub image (HDR short RAW) and metadata TBMs of the
/// ports that matter to snapshots, and the state of its selections. Created and destroyed by
/// ChiTBMHolderManager under the manager lock. Apart from `m_mappedBufferList` (guarded by
/// `m_pLock`), the members are used by the one thread that drives selection and buffer access for
/// the camera; callers serialise those calls per holder.
class TBMHOLDER_EXPORT ChiTBMHolder
{
public:
    /// A new holder for `cameraId` with its lock; owned by the manager's table.
    static ChiTBMHolder* Create(UINT32 cameraId);

    /// Destroys the TBMs this holder has taken over when `bDestroyImageTBM` is non-zero, closes the
    /// algorithm library, frees the lock and deletes the holder.
    VOID Destroy(INT bDestroyImageTBM);

    /// Marks `pTBM` as owned by this holder when it is the image or sub image TBM.
    VOID SetDestroyFlag(CHITargetBufferManager* pTBM);

    virtual ~ChiTBMHolder();

    // ---- Buffer access and lookup (bufferaccess.cpp, bufferlookup.cpp) ----

    // ---- Per-frame data: metadata readers, motion samples, faces, dumps (select/, scoring/) ----

    CHITargetBufferManager* m_pImageTargetBufferManager    = nullptr; ///< image TBM; set by the manager
    UINT32                  m_imageTBMDestroyFlag          = 0;       ///< 1 = this holder destroys it
    CHITargetBufferManager* m_pSubImageTargetBufferManager = nullptr; ///< HDR short RAW TBM, or null
    UINT32                  m_subImageTBMDestroyFlag       = 0;       ///< 1 = this holder destroys it
    CHITargetBufferManager* m_pMetadataTargetBufferManager = nullptr; ///< never destroyed here
    UINT32                  m_refCount                     = 0;       ///< registrations; manager lock
    UINT32                  m_metadataTargetId             = 0;       ///< key of ChiMetadata targets
    ChiStream*              m_pImageStream                 = nullptr; ///< key of image targets
    ChiStream*              m_pSubImageStream              = nullptr; ///< key of sub image targets
    UINT32                  m_phyCameraId                  = 0;       ///< equals the table slot
    UINT32                  m_isSHDRMode                   = 0;       ///< 1 = ids from the sub image TBM

    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslHoldSelectBufferHandle;     ///< range hold, image
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslHoldSelectMetaBufferHandle; ///< range hold, metadata
    std::vector<CpuMappedBuffer>           m_mappedBufferList;              ///< guarded by m_pLock
    std::vector<UINT32>                    m_zslFinalList;                  ///< selected sequence ids
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslFinaLlistBufferHandle;      ///< held image buffers
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslSubFinaLlistBufferHandle;   ///< held sub image buffers
    std::vector<CHITARGETBUFFERINFOHANDLE> m_zslFinalListMetaBufferHandle;  ///< held metadata buffers

    UINT32 m_lastZSLFrameNumber = 0; ///< frames at or below it are not selected

    vx::LibWrapper* m_pAlgoLib                          = nullptr; ///< owned; frame-select library
    VOID*           m_pFindsharpframeProcess            = nullptr;
    VOID*           m_pFindsharpframeProcessWithEyeOpen = nullptr;
    VOID*           m_pFindsharpframeProcessSencond     = nullptr;
    UINT64          m_algoHandle                        = 0;       ///< algorithm instance
    INT8            m_deviceType                        = -1;      ///< -1 until known

    InfoForSecondSelectFrame m_infoForSecondSelect = {};

    UINT8  m_algoInited = 0;       ///< 1 = the algorithm instance was initialised
    Mutex* m_pLock      = nullptr; ///< guards m_mappedBufferList; never taken under the manager lock
    CHAR   m_accInfo[30] = {};     ///< motion-sensor name
    UINT32 m_useEyeOpenSelect = 0; ///< 1 = scoring uses the eye-open entry

    std::shared_ptr<DUV::FrameGyroData> m_pFrameGyroData; ///< gyro samples of the current selection
    std::shared_ptr<DUV::FrameOisData>  m_pFrameOisData;  ///< OIS samples of the current selection

private:
    explicit ChiTBMHolder(UINT32 cameraId);
    ChiTBMHolder(const ChiTBMHolder&) = delete;
    ChiTBMHolder& operator=(const ChiTBMHolder&) = delete;
};

/// The process-wide registry of holders: the feature graph announces and tears down TBMs here,
/// clients register and unregister holders by camera id. Lives until the process ends.
class TBMHOLDER_EXPORT ChiTBMHolderManager
{
public:
    /// Statistics record; only its first member is reported and nothing updates it.
    struct MemoryStat
    {
        UINT64 totalSize;
        UINT64 imageSize;
        UINT64 metadataSize;
        UINT32 imageCount;
        UINT32 metadataCount;
    };

    /// The singleton, created on first use.
    static ChiTBMHolderManager* GetInstance();

    /// The camera's holder with its count raised by one, or null when no TBM was announced for it.
    ChiTBMHolder* Register(INT cameraId);

    /// Gives back one registration; the last one of a holder that took over TBMs destroys it.
    VOID Unregister(ChiTBMHolder* pHolder);

    VOID OnTargetBufferManagerCreated(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                      ChiFeature2Base::ChiFeaturePortData* pPortData, INT isHDR,
                                      UINT8 imagePortId, UINT8 metadataPortId);

    VOID OnTargetBufferManagerCreatedForHDR(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                            ChiFeature2Base::ChiFeaturePortData* pPortData);

    /// True when the caller must destroy `pTBM` itself, false when a registered holder took it over.
    bool OnTargetBufferManagerDestroy(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                      ChiFeature2Base::ChiFeaturePortData* pPortData, INT isHDR);

    /// Has no effect.
    VOID UpdateMemoryStat(UINT32 type, UINT32 size, INT isAdd);

    /// Copies the statistics record.
    VOID QueryMemoryStat(MemoryStat& stat);

    virtual ~ChiTBMHolderManager();

    static ChiTBMHolderManager* sTBMHodlerManager; ///< the singleton; guarded by sLock while made
    static Mutex*               sLock;             ///< guards creation of the singleton only

    Mutex* m_pLock = nullptr; ///< the manager lock: counts, table, deferred list, port map
    std::map<ChiFeature2Identifier, CHITargetBufferManager*, ChiFeature2PortIdLessComparator>
                               m_portTBMMap;         ///< last TBM per port; manager lock
    std::vector<ChiTBMHolder*> m_deferredTBMHolders; ///< holders that took over TBMs; manager lock
    std::vector<ChiTBMHolder*> m_pTBMHolders;        ///< MaxTBMHolders slots; manager lock
    MemoryStat                 m_memoryStat = {};

private:
    ChiTBMHolderManager();
    ChiTBMHolderManager(const ChiTBMHolderManager&) = delete;
    ChiTBMHolderManager& operator=(const ChiTBMHolderManager&) = delete;

    ChiTBMHolder* HolderForCameraLocked(UINT32 cameraId) const;
    ChiTBMHolder* FileTBMLocked(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                ChiFeature2Base::ChiFeaturePortData* pPortData);
    bool IsDeferredLocked(const ChiTBMHolder* pHolder) const;
    ChiTBMHolder* DeferredHolderWithMetadataLocked(UINT32 cameraId, const CHITargetBufferManager* pTBM) const;
    VOID RemoveDeferredLocked(const ChiTBMHolder* pHolder);
    VOID ClearSlotOfLocked(const ChiTBMHolder* pHolder);
};
