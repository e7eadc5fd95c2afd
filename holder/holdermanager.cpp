// The process-wide registry of holders: registration counts, TBM announcements, deferred destroy.
#define CHX_LOG_FILE "chitbmholder"

#include <algorithm>
#include <cstring>

#include "common/chxlog.h"
#include "common/scopedmutex.h"
#include "tbmholder/chitbmholder.h"
#include "vev/vevcapability.h"

// Filled by the first GetInstance call and returned by the later ones; read and written there
// under sLock.
ChiTBMHolderManager* ChiTBMHolderManager::sTBMHodlerManager = nullptr;
Mutex*               ChiTBMHolderManager::sLock             = nullptr;

namespace
{
/// Scene modes whose long-exposure RAW port is the merged RAW port.
bool UsesMergedRaw(UINT32 sceneMode)
{
    return sceneMode == 28 || sceneMode == 31 || sceneMode == 59;
}

// A port without a name matches nothing, so callers need no null test of their own.
bool NameContains(const CHAR* pName, const CHAR* pPart)
{
    return pName != nullptr && std::strstr(pName, pPart) != nullptr;
}

bool IsSessionZeroOutput(const ChiFeature2Identifier& id)
{
    return id.session == 0 && id.portDirectionType == ChiFeature2PortDirectionOutput;
}

/// The creation callbacks accept camera ids 0..8.
bool IsValidAnnouncement(const CHITargetBufferManager* pTBM, UINT32 cameraId,
                         const ChiFeature2Base::ChiFeaturePortData* pPortData)
{
    return pTBM != nullptr && cameraId <= MaxAnnouncedCameraId && pPortData != nullptr;
}

// Runs once, as the initializer of the static in GetInstance, and also leaves the lock in the
// public sLock.
Mutex* CreateSingletonLock()
{
    ChiTBMHolderManager::sLock = Mutex::Create();
    return ChiTBMHolderManager::sLock;
}
} // namespace

// The table has a fixed number of slots, indexed by camera id; null means that the camera has no
// current holder.
ChiTBMHolderManager::ChiTBMHolderManager() : m_pTBMHolders(MaxTBMHolders, nullptr)
{
    m_pLock = Mutex::Create();
}

ChiTBMHolderManager::~ChiTBMHolderManager()
{
    if (m_pLock != nullptr)
    {
        m_pLock->Destroy();
        m_pLock = nullptr;
    }
}

ChiTBMHolderManager* ChiTBMHolderManager::GetInstance()
{
    // The lock is made once, thread safely, even when two threads arrive first together.
    static Mutex* const pCreationLock = CreateSingletonLock();
    ScopedMutex         lock(pCreationLock);
    if (sTBMHodlerManager == nullptr)
    {
        sTBMHodlerManager = new ChiTBMHolderManager();
    }
    return sTBMHodlerManager;
}

// Methods ending in Locked expect the caller to hold m_pLock. An id beyond the table gives null,
// just like an empty slot.
ChiTBMHolder* ChiTBMHolderManager::HolderForCameraLocked(UINT32 cameraId) const
{
    return (cameraId < m_pTBMHolders.size()) ? m_pTBMHolders[cameraId] : nullptr;
}

bool ChiTBMHolderManager::IsDeferredLocked(const ChiTBMHolder* pHolder) const
{
    return std::find(m_deferredTBMHolders.begin(), m_deferredTBMHolders.end(), pHolder) != m_deferredTBMHolders.end();
}

// Finds a replaced holder of the same camera that still uses pTBM and makes it the owner. A TBM
// already flagged is passed over, because that holder owns it already. Example: an HDR holder is
// deferred when its first RAW TBM goes, a new announcement then replaces it in the slot, and the
// destroy of its second RAW TBM finds it only here.
bool ChiTBMHolderManager::TakeOverFromDeferredLocked(CHITargetBufferManager* pTBM, UINT32 cameraId, bool isHDR)
{
    for (ChiTBMHolder* pHolder : m_deferredTBMHolders)
    {
        bool image = pHolder->m_pImageTargetBufferManager == pTBM && pHolder->m_imageTBMDestroyFlag == 0;
        bool sub   = isHDR && pHolder->m_pSubImageTargetBufferManager == pTBM && pHolder->m_subImageTBMDestroyFlag == 0;
        if (pHolder->m_phyCameraId == cameraId && (image || sub))
        {
            // A holder that left the table for a newer one still serves its clients with this TBM.
            pHolder->SetDestroyFlag(pTBM);
            CHX_LOG_INFO("deferred holder %p takes over TBM %p", pHolder, pTBM);
            return true;
        }
    }
    return false;
}

VOID ChiTBMHolderManager::LetGoOfTbmLocked(const CHITargetBufferManager* pTBM)
{
    // A holder may sit in its slot and in the deferred list at once: letting go twice changes nothing.
    for (ChiTBMHolder* pHolder : m_pTBMHolders)
    {
        if (pHolder != nullptr)
        {
            pHolder->LetGoOfTbm(pTBM);
        }
    }
    for (ChiTBMHolder* pHolder : m_deferredTBMHolders)
    {
        pHolder->LetGoOfTbm(pTBM);
    }
}

VOID ChiTBMHolderManager::RemoveDeferredLocked(const ChiTBMHolder* pHolder)
{
    m_deferredTBMHolders.erase(std::remove(m_deferredTBMHolders.begin(), m_deferredTBMHolders.end(), pHolder),
                               m_deferredTBMHolders.end());
}

// Compares pointers only, so the holder is not read; a holder that is in no slot leaves the table
// as it is.
VOID ChiTBMHolderManager::ClearSlotOfLocked(const ChiTBMHolder* pHolder)
{
    std::replace(m_pTBMHolders.begin(), m_pTBMHolders.end(), const_cast<ChiTBMHolder*>(pHolder),
                 static_cast<ChiTBMHolder*>(nullptr));
}

// Each successful call needs one Unregister. The count keeps the holder alive when its TBM is
// destroyed meanwhile: the holder is then deferred instead of deleted.
ChiTBMHolder* ChiTBMHolderManager::Register(INT cameraId)
{
    ChiTBMHolder* pHolder  = nullptr;
    UINT32        refCount = 0;
    {
        // The slot is read under the lock: a concurrent destroy may empty it.
        ScopedMutex lock(m_pLock);
        // The sign is tested before the cast, since -1 would turn into 4294967295 as an unsigned
        // id.
        pHolder = (cameraId >= 0) ? HolderForCameraLocked(static_cast<UINT32>(cameraId)) : nullptr;
        if (pHolder != nullptr)
        {
            // The new count is copied under the lock, so that the log line below need not read the
            // shared member again.
            refCount = ++pHolder->m_refCount;
        }
    }
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("this %p, m_pTBMHolders.data %p cameraId %d has not assoicated TBM", this,
                      static_cast<void*>(m_pTBMHolders.data()), cameraId);
        return nullptr;
    }
    CHX_LOG_VERBOSE("Register success. cameraId %d, pHolder %p, refCount %d", cameraId, pHolder, refCount);
    return pHolder;
}

// Gives back one reference. A holder that reaches 0 while still current stays in its slot for the
// next Register; only a deferred one is destroyed here, as its TBM's destroy has already been
// announced.
VOID ChiTBMHolderManager::Unregister(ChiTBMHolder* pHolder)
{
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("Invalid pTBMHolder %p", pHolder);
        return;
    }

    ScopedMutex lock(m_pLock);
    // Both searches compare addresses without reading the holder, so a stale pointer can be
    // refused before its count is looked at.
    bool        inTable  = std::find(m_pTBMHolders.begin(), m_pTBMHolders.end(), pHolder) != m_pTBMHolders.end();
    bool        deferred = IsDeferredLocked(pHolder);
    if (!inTable && !deferred)
    {
        // Not a live holder (already destroyed, or never ours): reading it would touch freed memory.
        CHX_LOG_ERROR("Unregister unknown holder %p", pHolder);
        return;
    }
    // The count is unsigned: one more decrement would wrap 0 to 4294967295 and the holder would
    // never be seen as unused.
    if (pHolder->m_refCount == 0)
    {
        CHX_LOG_ERROR("Unregister holder %p cameraId %u whose refCount is already 0", pHolder, pHolder->m_phyCameraId);
        return;
    }

    UINT32        cameraId = pHolder->m_phyCameraId;
    UINT32        refCount = --pHolder->m_refCount;
    ChiTBMHolder* pLogged  = pHolder;
    if (refCount == 0 && deferred)
    {
        CHX_LOG_INFO("found holder %p is deferred, destroy it.", pHolder);
        RemoveDeferredLocked(pHolder);
        // An HDR holder can be deferred and still sit in its slot, waiting for the camera's other
        // RAW TBM. Left there, the freed holder would be handed out by the next Register.
        ClearSlotOfLocked(pHolder);
        // The 1 makes the holder destroy the TBMs flagged as its own: their creator was told not
        // to destroy them.
        pHolder->Destroy(1);
        // The log below then prints null instead of the address of a deleted holder.
        pLogged = nullptr;
    }
    CHX_LOG_INFO("Unregister cameraId %u, holder %p, refCount %d, deferred size %u", cameraId, pLogged, refCount,
                 static_cast<UINT32>(m_deferredTBMHolders.size()));
}

ChiTBMHolder* ChiTBMHolderManager::HolderForAnnouncementLocked(CHITargetBufferManager* pTBM, UINT32 cameraId)
{
    // Indexed without a range test: both announcement methods have already refused ids above
    // MaxAnnouncedCameraId.
    ChiTBMHolder* pCurrent = m_pTBMHolders[cameraId];
    // A holder that took over a TBM keeps what it has for its clients: a new TBM of any role, in any
    // order, goes to the holder that replaces it, so that the camera's new ports end up together.
    if (pCurrent != nullptr && !IsDeferredLocked(pCurrent))
    {
        return pCurrent;
    }
    // The new holder is not in the table yet; FileTBMLocked puts it there. A replaced holder is
    // not lost, because the deferred list still has it until its last Unregister.
    ChiTBMHolder* pHolder = ChiTBMHolder::Create(cameraId);
    if (pHolder == nullptr)
    {
        CHX_LOG_ERROR("no holder for cameraId %u, TBM %p is not filed", cameraId, pTBM);
        return nullptr;
    }
    if (pCurrent != nullptr)
    {
        CHX_LOG_INFO("holder %p keeps the TBMs it took over; cameraId %u gets a new holder", pCurrent, cameraId);
    }
    return pHolder;
}

ChiTBMHolder* ChiTBMHolderManager::FileTBMLocked(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                                 ChiFeature2Base::ChiFeaturePortData* pPortData, TbmRole role)
{
    // Refused before anything changes: the camera's holders and the port map stay as they were.
    ChiTBMHolder* pHolder = HolderForAnnouncementLocked(pTBM, cameraId);
    if (pHolder == nullptr)
    {
        return nullptr;
    }

    // A port seen for the first time gets a null entry here. OnTargetBufferManagerDestroy sets the
    // entry back to null, so the warning below means that the port's earlier TBM was not announced
    // as destroyed.
    CHITargetBufferManager*& rEntry = m_portTBMMap[pPortData->globalId];
    if (rEntry != nullptr)
    {
        CHX_LOG_WARN("old TBM not nullptr pointer %p", rEntry);
    }
    rEntry = pTBM;

    switch (role)
    {
    case TbmRole::Metadata:
        pHolder->SetMetadataTarget(pTBM, pPortData->metadataTargetId);
        break;
    case TbmRole::SubImage:
        pHolder->SetSubImageTarget(pTBM, pPortData->pChiStream);
        break;
    case TbmRole::Image:
        pHolder->SetImageTarget(pTBM, pPortData->pChiStream);
        break;
    }
    // Stored only after the TBM is set, and under the same lock, so Register cannot hand out a new
    // holder that has no TBM yet.
    m_pTBMHolders[cameraId] = pHolder;
    return pHolder;
}

// Files a new TBM with the camera's holder. Plain ports are recognised by port id and type, HDR
// ports by name in the method below; other ports are ignored without a message. The lock is taken
// only once the port is known to matter.
VOID ChiTBMHolderManager::OnTargetBufferManagerCreated(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                                       ChiFeature2Base::ChiFeaturePortData* pPortData, INT isHDR,
                                                       UINT8 imagePortId, UINT8 metadataPortId)
{
    if (!IsValidAnnouncement(pTBM, cameraId, pPortData))
    {
        CHX_LOG_ERROR("Invalid paramter, %p %u %p", pTBM, cameraId, pPortData);
        return;
    }
    if (isHDR != 0)
    {
        OnTargetBufferManagerCreatedForHDR(pTBM, cameraId, pPortData);
        return;
    }

    const ChiFeature2Identifier& id         = pPortData->globalId;
    bool                         isImage    = id.port == imagePortId && id.portType == ChiFeature2PortTypeImage;
    bool                         isMetadata = id.port == metadataPortId && id.portType == ChiFeature2PortTypeMetadata;
    if (!IsSessionZeroOutput(id) || (!isImage && !isMetadata))
    {
        return;
    }

    ScopedMutex   lock(m_pLock);
    ChiTBMHolder* pHolder = FileTBMLocked(pTBM, cameraId, pPortData, isMetadata ? TbmRole::Metadata : TbmRole::Image);
    if (pHolder == nullptr)
    {
        return;
    }
    CHX_LOG_CONFIG("OnTargetBufferManagerCreated this %p, m_pTBMHolders.data %p, TBM %p, cameraId %d, holder %p", this,
                   static_cast<void*>(m_pTBMHolders.data()), pTBM, cameraId, pHolder);
}

VOID ChiTBMHolderManager::OnTargetBufferManagerCreatedForHDR(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                                             ChiFeature2Base::ChiFeaturePortData* pPortData)
{
    // Also an entry point of its own: the same argument checks as the plain announcement.
    if (!IsValidAnnouncement(pTBM, cameraId, pPortData))
    {
        CHX_LOG_ERROR("Invalid paramter, %p %u %p", pTBM, cameraId, pPortData);
        return;
    }

    const CHAR* pLongRole  = "LongRaw";
    const CHAR* pShortRole = "ShortRaw";
    // The scene mode is read anew for each announcement. In mode 28, for example, a port named
    // LongRaw no longer matches and MergedRaw is looked for instead; ShortRaw is accepted in
    // either case.
    if (UsesMergedRaw(Vev::Adapter::Common::VEVCapability::GetInstance()->GetSceneMode()))
    {
        pLongRole = "MergedRaw";
    }

    const ChiFeature2Identifier& id    = pPortData->globalId;
    const CHAR*                  pName = pPortData->pPortName;
    bool isRaw = (NameContains(pName, pLongRole) || NameContains(pName, pShortRole)) && IsSessionZeroOutput(id) &&
                 id.portType == ChiFeature2PortTypeImage;
    bool isMetadata = NameContains(pName, "RDIMetadataOutput") && IsSessionZeroOutput(id) &&
                      id.portType == ChiFeature2PortTypeMetadata;
    if (!isRaw && !isMetadata)
    {
        return;
    }

    // The name can be passed to strcmp: a null one matched neither test above and has already
    // returned.
    TbmRole       role = isMetadata                              ? TbmRole::Metadata
                         : (std::strcmp(pName, pShortRole) == 0) ? TbmRole::SubImage
                                                                 : TbmRole::Image;
    ScopedMutex   lock(m_pLock);
    ChiTBMHolder* pHolder = FileTBMLocked(pTBM, cameraId, pPortData, role);
    if (pHolder == nullptr)
    {
        return;
    }
    CHX_LOG_CONFIG("OnTargetBufferManagerCreatedForHDR this %p, m_pTBMHolders.data %p, TBM %p, cameraId %d, holder %p",
                   this, static_cast<void*>(m_pTBMHolders.data()), pTBM, cameraId, pHolder);
}

// Tells the caller whether it may destroy pTBM itself. False means that a holder with registered
// clients has become its owner and will destroy it after the last Unregister.
bool ChiTBMHolderManager::OnTargetBufferManagerDestroy(CHITargetBufferManager* pTBM, UINT32 cameraId,
                                                       ChiFeature2Base::ChiFeaturePortData* pPortData, INT isHDR)
{
    bool          canDestroy = true;
    ChiTBMHolder* pHolder    = nullptr;
    {
        ScopedMutex lock(m_pLock);
        pHolder = HolderForCameraLocked(cameraId);
        if (pHolder != nullptr && pTBM != nullptr)
        {
            bool isImage = pTBM == pHolder->m_pImageTargetBufferManager;
            bool isSub   = isHDR != 0 && pTBM == pHolder->m_pSubImageTargetBufferManager;
            // No client is registered, so the holder goes at once. It cannot be in the deferred
            // list: holders enter it with a count above 0, and Unregister removes them when the
            // count reaches 0.
            if ((isImage || isSub) && pHolder->m_refCount == 0)
            {
                // The 0 leaves the TBM alone, since the caller gets true and destroys it.
                pHolder->Destroy(0);
                m_pTBMHolders[cameraId] = nullptr;
                pHolder                 = nullptr;
            }
            else if (isImage || isSub)
            {
                pHolder->SetDestroyFlag(pTBM);
                canDestroy = false;
                if (isHDR != 0)
                {
                    // Second RAW TBM of an HDR camera: the first one deferred the holder and left
                    // it in the slot. With both announced, nothing more has to find it there, so
                    // the slot is freed.
                    if (IsDeferredLocked(pHolder))
                    {
                        CHX_LOG_INFO("holder %p (TBM %p) has moved to deferred destory list, size %d", pHolder, pTBM,
                                     static_cast<INT>(m_deferredTBMHolders.size()));
                        m_pTBMHolders[cameraId] = nullptr;
                    }
                    else
                    {
                        // The slot keeps the holder so that the other RAW TBM of the camera finds it.
                        m_deferredTBMHolders.push_back(pHolder);
                        CHX_LOG_INFO("moved holder %p (TBM %p) to deferred destory list, size %d", pHolder, pTBM,
                                     static_cast<INT>(m_deferredTBMHolders.size()));
                    }
                }
                else
                {
                    // One entry per holder: a second entry would outlive the holder's destruction.
                    if (!IsDeferredLocked(pHolder))
                    {
                        m_deferredTBMHolders.push_back(pHolder);
                    }
                    CHX_LOG_INFO("moved TBM %p to deferred destory list, size %d", pTBM,
                                 static_cast<INT>(m_deferredTBMHolders.size()));
                    // A plain camera has one image TBM to wait for, so the slot is emptied at
                    // once. Register then finds no holder until a new TBM is announced, while
                    // present clients keep the deferred one.
                    m_pTBMHolders[cameraId] = nullptr;
                }
            }
        }

        // Reached with canDestroy still true when the slot was empty, its holder was just
        // destroyed, or it does not use this TBM. A deferred holder may still need it, and then
        // the answer changes to false.
        if (canDestroy && pTBM != nullptr && TakeOverFromDeferredLocked(pTBM, cameraId, isHDR != 0))
        {
            canDestroy = false;
        }
        // Still under the lock: the holders' members and the port map belong to it. No holder may keep
        // a TBM its caller is about to destroy, or one another holder now owns.
        LetGoOfTbmLocked(pTBM);
        if (pPortData != nullptr)
        {
            // The key stays with a null value, so the next TBM filed for this port raises no
            // warning.
            m_portTBMMap[pPortData->globalId] = nullptr;
        }
    }
    // Logged after the lock is released, which is fine for pHolder because only its address is
    // printed.
    CHX_LOG_INFO("OnTargetBufferManagerDestroy TBM %p, cameraId %d,  holder %p, canDestroy %d", pTBM, cameraId, pHolder,
                 canDestroy);
    return canDestroy;
}

VOID ChiTBMHolderManager::UpdateMemoryStat(UINT32 /*type*/, UINT32 /*size*/, INT /*isAdd*/) {}

VOID ChiTBMHolderManager::QueryMemoryStat(MemoryStat& stat)
{
    stat = m_memoryStat;
}
