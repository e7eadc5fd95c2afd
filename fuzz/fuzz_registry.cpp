// Fuzz target: announce, destroy, register and unregister in any order over several cameras, checked
// step by step against a model of the holder life cycle.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hostplatform/control/hostservices.h"
#include "support/fuzzharness.h"
#include "tbmholderintf.h"
#include "vev/vevcapability.h"

namespace
{

const CHAR kTarget[] = "fuzz_registry";

/// FUZZ_TRACE=1 prints every step, to read a finding.
bool Tracing()
{
    static const bool s_trace = std::getenv("FUZZ_TRACE") != nullptr;
    return s_trace;
}

#define TRACE(...)                                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (Tracing())                                                                                                 \
        {                                                                                                              \
            std::fprintf(stderr, __VA_ARGS__);                                                                         \
        }                                                                                                              \
    } while (0)

/// Cameras the inputs use: 0..8 are accepted by the announcements, 9 is not, 15 is a table slot no
/// announcement reaches.
const UINT32 kCameraIds[] = {0, 1, 2, 8, 9, 15};

const CHAR* const kPortNames[] = {"LongRaw",  "ShortRaw",    "MergedRaw",  "RDIMetadataOutput",
                                  "ImageOut", "MetadataOut", "xShortRawx", "LongRawShortRaw",
                                  "",         nullptr};

/// A TBM the graph announced: its port data stays alive for the whole input.
struct AnnouncedTbm
{
    host::HostTbm*                      pTbm           = nullptr;
    ChiFeature2Base::ChiFeaturePortData data           = {};
    UINT32                              cameraId       = 0;
    INT                                 isHdr          = 0;
    bool                                torndown       = false; ///< the destroy callback was sent
    UINT32                              callerDestroys = 0;     ///< Destroy calls the harness made
    UINT32                              holderDestroys = 0;     ///< Destroy calls the model expects from holders
};

/// The life cycle of one holder as the registry's rules describe it.
struct ModelHolder
{
    ChiTBMHolder* pReal     = nullptr; ///< the library's object, learnt when it is created
    UINT32        cameraId  = 0;
    INT32         image     = -1; ///< index into the announced TBMs, -1 for none
    INT32         sub       = -1;
    INT32         meta      = -1;
    bool          imageFlag = false;
    bool          subFlag   = false;
    UINT32        refCount  = 0;
    bool          deferred  = false;
    bool          alive     = true;
};

class RegistryModel
{
public:
    explicit RegistryModel(FuzzedDataProvider& input) : m_input(input) {}

    void Run()
    {
        UINT32 steps = m_input.ConsumeIntegralInRange<UINT32>(0, 48);
        for (UINT32 step = 0; step < steps && m_input.remaining_bytes() > 0; step++)
        {
            switch (m_input.ConsumeIntegralInRange<UINT32>(0, 5))
            {
            case 0:
            case 1:
                Announce();
                break;
            case 2:
                Destroy(PickTbm(), m_input.ConsumeBool());
                break;
            case 3:
                Register();
                break;
            case 4:
                Unregister();
                break;
            default:
                host::SetSceneMode(m_input.ConsumeBool() ? 0 : m_input.PickValueInArray({28u, 31u, 59u, 5u}));
                break;
            }
            Check("step " + std::to_string(step));
        }
        Finish();
    }

private:
    ChiTBMHolderManager* Manager() const { return ChiTBMHolderManager::GetInstance(); }

    INT32 SlotHolder(UINT32 cameraId) const { return (cameraId < MaxTBMHolders) ? m_slots[cameraId] : -1; }

    [[noreturn]] void Disagree(const std::string& what) const
    {
        fuzz::Fail(kTarget, "model and library disagree: " + what);
    }

    void Announce()
    {
        if (m_tbms.size() >= 24)
        {
            return;
        }
        std::unique_ptr<AnnouncedTbm> pTbm(new AnnouncedTbm());
        host::TbmOptions              options;
        options.name              = "tbm" + std::to_string(m_tbms.size());
        options.capacity          = 2;
        pTbm->pTbm                = host::HostTbm::Create(options);
        pTbm->cameraId            = m_input.PickValueInArray(kCameraIds);
        ChiFeature2Identifier& id = pTbm->data.globalId;
        id.session                = m_input.ConsumeIntegralInRange<UINT8>(0, 8) == 0 ? 1 : 0;
        id.pipeline               = m_input.ConsumeIntegralInRange<UINT8>(0, 2);
        id.port                   = m_input.ConsumeIntegralInRange<UINT8>(0, 3);
        id.portDirectionType = m_input.ConsumeIntegralInRange<UINT8>(0, 8) == 0 ? 2 : ChiFeature2PortDirectionOutput;
        id.portType =
            m_input.ConsumeIntegralInRange<UINT32>(0, 8) == 0 ? 2 : m_input.ConsumeIntegralInRange<UINT32>(0, 1);
        pTbm->data.pPortName        = m_input.PickValueInArray(kPortNames);
        pTbm->data.pChiStream       = &m_stream;
        pTbm->data.metadataTargetId = m_input.ConsumeIntegral<UINT8>();

        UINT32 form          = m_input.ConsumeIntegralInRange<UINT32>(0, 2);
        pTbm->isHdr          = (form == 0) ? 0 : 1;
        UINT8 imagePortId    = m_input.ConsumeIntegralInRange<UINT8>(0, 3);
        UINT8 metadataPortId = m_input.ConsumeIntegralInRange<UINT8>(0, 3);
        INT32 index          = static_cast<INT32>(m_tbms.size());
        m_tbms.push_back(std::move(pTbm));
        AnnouncedTbm& tbm = *m_tbms.back();
        if (form == 2)
        {
            Manager()->OnTargetBufferManagerCreatedForHDR(tbm.pTbm, tbm.cameraId, &tbm.data);
        }
        else
        {
            INT isHdrArgument = (form == 1) ? m_input.ConsumeIntegralInRange<INT>(1, 3) : 0;
            Manager()->OnTargetBufferManagerCreated(tbm.pTbm, tbm.cameraId, &tbm.data, isHdrArgument, imagePortId,
                                                    metadataPortId);
        }
        ModelAnnounce(index, form != 0, imagePortId, metadataPortId);
        TRACE("announce %s camera %u form %u port %u type %u name %s role %u\n", tbm.pTbm->Name().c_str(), tbm.cameraId,
              form, id.port, id.portType, tbm.data.pPortName ? tbm.data.pPortName : "(null)",
              RoleOf(tbm, form != 0, imagePortId, metadataPortId));
    }

    /// Which role the announcement files the TBM under: 0 none, 1 image, 2 sub image, 3 metadata.
    UINT32 RoleOf(const AnnouncedTbm& tbm, bool hdr, UINT8 imagePortId, UINT8 metadataPortId) const
    {
        const ChiFeature2Identifier& id = tbm.data.globalId;
        if (tbm.cameraId > MaxAnnouncedCameraId || id.session != 0 ||
            id.portDirectionType != ChiFeature2PortDirectionOutput)
        {
            return 0;
        }
        if (!hdr)
        {
            if (id.port == imagePortId && id.portType == ChiFeature2PortTypeImage)
            {
                return 1;
            }
            return (id.port == metadataPortId && id.portType == ChiFeature2PortTypeMetadata) ? 3 : 0;
        }
        std::string name     = (tbm.data.pPortName != nullptr) ? tbm.data.pPortName : "";
        UINT32      scene    = Vev::Adapter::Common::VEVCapability::GetInstance()->GetSceneMode();
        std::string longRole = (scene == 28 || scene == 31 || scene == 59) ? "MergedRaw" : "LongRaw";
        bool        named    = tbm.data.pPortName != nullptr &&
                     (name.find(longRole) != std::string::npos || name.find("ShortRaw") != std::string::npos);
        if (named && id.portType == ChiFeature2PortTypeImage)
        {
            return (name == "ShortRaw") ? 2 : 1;
        }
        bool metadata = tbm.data.pPortName != nullptr && name.find("RDIMetadataOutput") != std::string::npos;
        return (metadata && id.portType == ChiFeature2PortTypeMetadata) ? 3 : 0;
    }

    void ModelAnnounce(INT32 index, bool hdr, UINT8 imagePortId, UINT8 metadataPortId)
    {
        const AnnouncedTbm& tbm  = *m_tbms[static_cast<size_t>(index)];
        UINT32              role = RoleOf(tbm, hdr, imagePortId, metadataPortId);
        if (role == 0)
        {
            return;
        }
        INT32 holder = m_slots[tbm.cameraId];
        if (holder >= 0)
        {
            // A holder that took over the TBM of this role keeps it and leaves the table for a new one.
            const ModelHolder& current = m_holders[static_cast<size_t>(holder)];
            if ((role == 1 && current.imageFlag && current.image >= 0) ||
                (role == 2 && current.subFlag && current.sub >= 0))
            {
                holder = -1;
            }
        }
        if (holder < 0)
        {
            ModelHolder created;
            created.cameraId = tbm.cameraId;
            created.pReal    = Manager()->m_pTBMHolders[tbm.cameraId];
            if (created.pReal == nullptr)
            {
                Disagree("an accepted announcement for camera " + std::to_string(tbm.cameraId) + " made no holder");
            }
            m_holders.push_back(created);
            holder                = static_cast<INT32>(m_holders.size()) - 1;
            m_slots[tbm.cameraId] = holder;
        }
        ModelHolder& model                                             = m_holders[static_cast<size_t>(holder)];
        (role == 1 ? model.image : role == 2 ? model.sub : model.meta) = index;
    }

    INT32 PickTbm()
    {
        std::vector<INT32> live;
        for (size_t i = 0; i < m_tbms.size(); i++)
        {
            if (!m_tbms[i]->torndown)
            {
                live.push_back(static_cast<INT32>(i));
            }
        }
        if (live.empty())
        {
            return -1;
        }
        return live[m_input.ConsumeIntegralInRange<size_t>(0, live.size() - 1)];
    }

    void Destroy(INT32 index, bool asAnnounced)
    {
        if (index < 0)
        {
            return;
        }
        AnnouncedTbm& tbm      = *m_tbms[static_cast<size_t>(index)];
        UINT32        cameraId = asAnnounced ? tbm.cameraId : m_input.PickValueInArray(kCameraIds);
        INT           isHdr    = asAnnounced ? tbm.isHdr : m_input.ConsumeIntegralInRange<INT>(0, 1);
        tbm.torndown           = true;
        bool expected          = ModelDestroy(index, cameraId, isHdr != 0);
        bool canDestroy        = Manager()->OnTargetBufferManagerDestroy(tbm.pTbm, cameraId, &tbm.data, isHdr);
        TRACE("destroy %s camera %u isHDR %d -> %d\n", tbm.pTbm->Name().c_str(), cameraId, isHdr, canDestroy);
        if (canDestroy != expected)
        {
            Disagree("OnTargetBufferManagerDestroy of " + tbm.pTbm->Name() + " answered " + std::to_string(canDestroy) +
                     ", the model says " + std::to_string(expected));
        }
        if (canDestroy)
        {
            tbm.callerDestroys++;
            tbm.pTbm->Destroy();
        }
    }

    bool ModelDestroy(INT32 index, UINT32 cameraId, bool hdr)
    {
        INT32 holder     = SlotHolder(cameraId);
        bool  canDestroy = true;
        if (holder >= 0)
        {
            ModelHolder& model   = m_holders[static_cast<size_t>(holder)];
            bool         isImage = model.image == index;
            bool         isSub   = hdr && model.sub == index;
            if ((isImage || isSub) && model.refCount == 0)
            {
                KillHolder(holder, false);
                holder = -1;
            }
            else if (isImage || isSub)
            {
                (isImage ? model.imageFlag : model.subFlag) = true;
                canDestroy                                  = false;
                if (!hdr || model.deferred)
                {
                    m_slots[cameraId] = -1;
                }
                model.deferred = true;
            }
        }
        for (size_t i = 0; canDestroy && i < m_holders.size(); i++)
        {
            // A deferred holder that left the table for a newer one takes over its RAW TBMs still.
            ModelHolder& model = m_holders[i];
            bool         image = model.image == index && !model.imageFlag;
            bool         sub   = hdr && model.sub == index && !model.subFlag;
            if (model.alive && model.deferred && model.cameraId == cameraId && (image || sub))
            {
                (image ? model.imageFlag : model.subFlag) = true;
                canDestroy                                = false;
            }
        }
        if (holder < 0)
        {
            // A deferred holder must not keep the metadata TBM its caller destroys.
            for (size_t i = 0; i < m_holders.size(); i++)
            {
                if (m_holders[i].alive && m_holders[i].deferred && m_holders[i].cameraId == cameraId &&
                    m_holders[i].meta == index)
                {
                    holder = static_cast<INT32>(i);
                    break;
                }
            }
        }
        if (holder >= 0 && m_holders[static_cast<size_t>(holder)].meta == index)
        {
            m_holders[static_cast<size_t>(holder)].meta = -1;
        }
        return canDestroy;
    }

    void KillHolder(INT32 holder, bool destroyTbms)
    {
        ModelHolder& model = m_holders[static_cast<size_t>(holder)];
        if (destroyTbms)
        {
            if (model.image >= 0 && model.imageFlag)
            {
                m_tbms[static_cast<size_t>(model.image)]->holderDestroys++;
            }
            if (model.sub >= 0 && model.subFlag)
            {
                m_tbms[static_cast<size_t>(model.sub)]->holderDestroys++;
            }
        }
        model.alive = false;
        for (INT32& slot : m_slots)
        {
            if (slot == holder)
            {
                slot = -1;
            }
        }
    }

    void Register()
    {
        INT           cameraId  = m_input.ConsumeBool() ? static_cast<INT>(m_input.PickValueInArray(kCameraIds))
                                                        : m_input.ConsumeIntegralInRange<INT>(-2, 17);
        bool          exported  = m_input.ConsumeBool();
        ChiTBMHolder* pHolder   = exported ? TBMHolder_Register(cameraId) : Manager()->Register(cameraId);
        INT32         holder    = (cameraId >= 0) ? SlotHolder(static_cast<UINT32>(cameraId)) : -1;
        ChiTBMHolder* pExpected = (holder >= 0) ? m_holders[static_cast<size_t>(holder)].pReal : nullptr;
        if (pHolder != pExpected)
        {
            Disagree("Register(" + std::to_string(cameraId) + ") gave another holder than the model's");
        }
        TRACE("register %d -> %s\n", cameraId, pHolder ? "holder" : "null");
        if (holder >= 0)
        {
            m_holders[static_cast<size_t>(holder)].refCount++;
            m_registrations.push_back(holder);
        }
    }

    void Unregister()
    {
        if (m_registrations.empty())
        {
            return;
        }
        size_t pick   = m_input.ConsumeIntegralInRange<size_t>(0, m_registrations.size() - 1);
        INT32  holder = m_registrations[pick];
        m_registrations.erase(m_registrations.begin() + static_cast<std::ptrdiff_t>(pick));
        UnregisterOne(holder, m_input.ConsumeBool());
    }

    void UnregisterOne(INT32 holder, bool exported)
    {
        ModelHolder& model = m_holders[static_cast<size_t>(holder)];
        if (exported)
        {
            TBMHolder_Unregister(model.pReal);
        }
        else
        {
            Manager()->Unregister(model.pReal);
        }
        model.refCount--;
        TRACE("unregister camera %u -> %u\n", model.cameraId, model.refCount);
        if (model.refCount == 0 && model.deferred)
        {
            KillHolder(holder, true);
        }
    }

    void Check(const std::string& when) const
    {
        ChiTBMHolderManager*    pManager = Manager();
        std::set<ChiTBMHolder*> deferred;
        for (size_t i = 0; i < m_holders.size(); i++)
        {
            const ModelHolder& model = m_holders[i];
            if (!model.alive)
            {
                continue;
            }
            if (model.pReal->m_refCount != model.refCount)
            {
                Disagree(when + ": holder of camera " + std::to_string(model.cameraId) + " counts " +
                         std::to_string(model.pReal->m_refCount) + ", the model " + std::to_string(model.refCount));
            }
            if (model.deferred)
            {
                deferred.insert(model.pReal);
            }
        }
        for (UINT32 slot = 0; slot < MaxTBMHolders; slot++)
        {
            INT32         holder    = m_slots[slot];
            ChiTBMHolder* pExpected = (holder >= 0) ? m_holders[static_cast<size_t>(holder)].pReal : nullptr;
            if (pManager->m_pTBMHolders.size() != MaxTBMHolders || pManager->m_pTBMHolders[slot] != pExpected)
            {
                Disagree(when + ": slot " + std::to_string(slot) + " holds another holder than the model's");
            }
        }
        std::set<ChiTBMHolder*> real(pManager->m_deferredTBMHolders.begin(), pManager->m_deferredTBMHolders.end());
        if (real != deferred || real.size() != pManager->m_deferredTBMHolders.size())
        {
            Disagree(when + ": the deferred list has " + std::to_string(pManager->m_deferredTBMHolders.size()) +
                     " entries, the model " + std::to_string(deferred.size()));
        }
        for (const std::unique_ptr<AnnouncedTbm>& pTbm : m_tbms)
        {
            UINT32 expected = pTbm->callerDestroys + pTbm->holderDestroys;
            if (pTbm->pTbm->DestroyCount() != expected || expected > 1)
            {
                Disagree(when + ": " + pTbm->pTbm->Name() + " was destroyed " +
                         std::to_string(pTbm->pTbm->DestroyCount()) + " times, the model says " +
                         std::to_string(expected) + " (at most once)");
            }
        }
    }

    /// Gives back every registration and tears down every TBM; holders left in the table then are idle
    /// ones the graph cannot reach any more, and the harness removes them so that the next input starts
    /// with an empty table.
    void Finish()
    {
        while (!m_registrations.empty())
        {
            INT32 holder = m_registrations.back();
            m_registrations.pop_back();
            UnregisterOne(holder, false);
            Check("final unregister");
        }
        for (size_t i = 0; i < m_tbms.size(); i++)
        {
            if (!m_tbms[i]->torndown)
            {
                Destroy(static_cast<INT32>(i), true);
                Check("final destroy");
            }
        }
        for (size_t i = 0; i < m_tbms.size(); i++)
        {
            if (m_tbms[i]->pTbm->DestroyCount() != 1)
            {
                Disagree(m_tbms[i]->pTbm->Name() + " ends destroyed " +
                         std::to_string(m_tbms[i]->pTbm->DestroyCount()) + " times");
            }
        }
        ChiTBMHolderManager* pManager = Manager();
        for (UINT32 slot = 0; slot < MaxTBMHolders; slot++)
        {
            INT32 holder = m_slots[slot];
            if (holder < 0)
            {
                continue;
            }
            // A holder whose image TBM was never announced, or torn down under another camera id, is
            // never destroyed by the graph; it must at least be idle.
            ModelHolder& model = m_holders[static_cast<size_t>(holder)];
            if (model.refCount != 0 || model.deferred)
            {
                Disagree("camera " + std::to_string(slot) + " keeps a registered or deferred holder");
            }
            model.pReal->Destroy(0);
            pManager->m_pTBMHolders[slot] = nullptr;
            KillHolder(holder, false);
        }
    }

    FuzzedDataProvider&                        m_input;
    ChiStream                                  m_stream = {};
    std::vector<std::unique_ptr<AnnouncedTbm>> m_tbms;
    std::vector<ModelHolder>                   m_holders;
    std::vector<INT32>                         m_registrations; ///< model holder of each registration held
    INT32 m_slots[MaxTBMHolders] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    fuzz::BeginInput();
    {
        FuzzedDataProvider input(pData, size);
        RegistryModel      model(input);
        model.Run();
    }
    fuzz::EndInput(kTarget);
    return 0;
}
