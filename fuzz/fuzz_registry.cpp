// Fuzz target: announce (port by port, or a whole camera in an order the input picks), destroy,
// register, unregister and read in any order over several cameras, with the holder's lock failing to
// be made at chosen announcements; checked step by step against a model of the holder life cycle.
//
// The model's rules: an accepted announcement files its TBM into the camera's slot holder unless that
// holder has taken over a TBM (is deferred); then, and when the slot is empty, a new holder is made for
// it and takes the slot, the old one serving its clients from the deferred list. When no holder can be
// made the announcement is refused and changes nothing. A destroy callback hands the image (or, HDR,
// sub image) TBM to a registered holder that keeps it, and every holder that keeps the TBM without
// owning it lets go of it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostports.h"
#include "hostplatform/control/hostservices.h"
#include "hostplatform/control/ledger.h"
#include "hostplatform/control/logcapture.h"
#include "support/fuzzharness.h"
#include "tbmholder/tbmholderintf.h"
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
const UINT32 kCameraIds[] = {0, 1, 3, 5, 8, 9, 15};

const CHAR* const kPortNames[] = {"LongRaw",  "ShortRaw",    "MergedRaw",  "RDIMetadataOutput",
                                  "ImageOut", "MetadataOut", "xShortRawx", "LongRawShortRaw",
                                  "",         nullptr};

const UINT32 kMaxTbms         = 36;
const UINT32 kMaxFramesPerTbm = 6;
const UINT32 kTbmCapacity     = 2; ///< frames a TBM keeps; older ones are recycled
const UINT32 kMaxSteps        = 48;

/// What an announcement files a TBM as.
enum Role : UINT32
{
    RoleNone,
    RoleImage,
    RoleSub,
    RoleMetadata,
};

const CHAR* RoleName(UINT32 role)
{
    static const CHAR* const s_names[] = {"none", "image", "sub image", "metadata"};
    return s_names[role];
}

/// A TBM the graph announced: its port data and stream stay alive for the whole input.
struct AnnouncedTbm
{
    host::HostTbm*                      pTbm           = nullptr;
    ChiFeature2Base::ChiFeaturePortData data           = {};
    ChiStream                           stream         = {}; ///< the image target key filed with it
    UINT32                              cameraId       = 0;
    INT                                 isHdr          = 0;
    bool                                torndown       = false; ///< the destroy callback was sent
    UINT32                              callerDestroys = 0;     ///< Destroy calls the harness made
    UINT32                              holderDestroys = 0;     ///< Destroy calls the model expects from holders
    UINT32                              frames         = 0;     ///< frames completed on it
};

/// The ports of one camera announced together, as the graph sets a camera up.
struct CameraGroup
{
    UINT32             cameraId = 0;
    bool               hdr      = false;
    std::vector<INT32> tbms; ///< long RAW or image, [short RAW,] metadata
};

/// The life cycle of one holder as the registry's rules describe it.
struct ModelHolder
{
    ChiTBMHolder* pReal            = nullptr; ///< the library's object, learnt when it is created
    UINT32        cameraId         = 0;
    INT32         image            = -1; ///< index into the announced TBMs, -1 for none
    INT32         sub              = -1;
    INT32         meta             = -1;
    bool          imageFlag        = false;
    bool          subFlag          = false;
    ChiStream*    pImageStream     = nullptr;
    ChiStream*    pSubStream       = nullptr;
    UINT32        metadataTargetId = 0;
    UINT32        refCount         = 0;
    bool          alive            = true;
};

/// The checks and the model's searches are left out of the coverage feedback: their loop counts would
/// make every list length a new feature and slow the search down, without telling the library's paths.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

/// Port identifiers the inputs make: session 0..1, pipeline 0..2, port 0..15, direction 2..3, type 0..2.
const UINT32 kPortSlots = 2 * 3 * 16 * 2 * 3;

/// The place of a port identifier in the model's port map; kPortSlots for one no input makes.
NO_COVERAGE UINT32 PortSlot(const ChiFeature2Identifier& id)
{
    if (id.session > 1 || id.pipeline > 2 || id.port > 15 || id.portDirectionType < 2 || id.portDirectionType > 3 ||
        id.portType > 2)
    {
        return kPortSlots;
    }
    return (((id.session * 3u + id.pipeline) * 16u + id.port) * 2u + (id.portDirectionType - 2u)) * 3u + id.portType;
}

/// The sequence ids a TBM holds after `frames` complete frames and no handle out.
NO_COVERAGE std::vector<UINT32> HeldIds(UINT32 frames)
{
    std::vector<UINT32> ids;
    for (UINT32 id = (frames > kTbmCapacity) ? frames - kTbmCapacity : 0; id < frames; id++)
    {
        ids.push_back(id);
    }
    return ids;
}

class RegistryModel
{
public:
    explicit RegistryModel(FuzzedDataProvider& input) : m_input(input), m_pManager(ChiTBMHolderManager::GetInstance())
    {
        for (const auto& entry : m_pManager->m_portTBMMap)
        {
            if (entry.second != nullptr)
            {
                fuzz::Fail(kTarget, "the port map keeps a TBM of an earlier input");
            }
        }
    }

    void Run()
    {
        UINT32 steps = m_input.ConsumeIntegralInRange<UINT32>(0, kMaxSteps);
        for (UINT32 step = 0; step < steps && m_input.remaining_bytes() > 0; step++)
        {
            m_when = "step " + std::to_string(step);
            RunAction(m_input.ConsumeIntegralInRange<UINT32>(0, 9));
            Check(m_when);
        }
        Finish();
    }

private:
    AnnouncedTbm&       Tbm(INT32 index) { return *m_tbms[static_cast<size_t>(index)]; }
    const AnnouncedTbm& Tbm(INT32 index) const { return *m_tbms[static_cast<size_t>(index)]; }
    ModelHolder&        Holder(INT32 index) { return m_holders[static_cast<size_t>(index)]; }
    const ModelHolder&  Holder(INT32 index) const { return m_holders[static_cast<size_t>(index)]; }

    INT32 SlotHolder(UINT32 cameraId) const { return (cameraId < MaxTBMHolders) ? m_slots[cameraId] : -1; }

    NO_COVERAGE bool IsDeferred(INT32 holder) const
    {
        return std::find(m_deferred.begin(), m_deferred.end(), holder) != m_deferred.end();
    }

    [[noreturn]] void Disagree(const std::string& what) const
    {
        fuzz::Fail(kTarget, "model and library disagree: " + what + " (FUZZ_TRACE=1 prints the steps)");
    }

    void RunAction(UINT32 action)
    {
        switch (action)
        {
        case 0:
            AnnouncePort();
            break;
        case 1:
        case 2:
            AnnounceCamera();
            break;
        case 3:
            DestroyOne();
            break;
        case 4:
            DestroyCamera();
            break;
        case 5:
            Register();
            break;
        case 6:
            Unregister();
            break;
        case 7:
            ReadOne();
            break;
        case 8:
            Produce();
            break;
        default:
            host::SetSceneMode(m_input.ConsumeBool() ? 0 : m_input.PickValueInArray({28u, 31u, 59u, 5u}));
            TRACE("scene mode %u\n", Vev::Adapter::Common::VEVCapability::GetInstance()->GetSceneMode());
            break;
        }
    }

    // ---- Announcements ----

    /// A new TBM: an image queue (its frames carry a buffer of the TBM's stream) or a metadata queue.
    INT32 NewTbm(UINT32 cameraId, bool image, UINT32 metadataTargetId)
    {
        std::unique_ptr<AnnouncedTbm> pTbm(new AnnouncedTbm());
        pTbm->stream.width       = 8;
        pTbm->stream.height      = 4;
        pTbm->stream.format      = ChiStreamFormatRaw10;
        pTbm->stream.rawBitDepth = 10;
        host::TbmOptions options;
        options.name             = "tbm" + std::to_string(m_tbms.size());
        options.capacity         = kTbmCapacity;
        options.pStream          = image ? &pTbm->stream : nullptr;
        options.metadataTargetId = metadataTargetId;
        pTbm->pTbm               = host::HostTbm::Create(options);
        pTbm->cameraId           = cameraId;
        pTbm->data.pChiStream    = &pTbm->stream;
        m_tbms.push_back(std::move(pTbm));
        return static_cast<INT32>(m_tbms.size()) - 1;
    }

    /// One port of any shape, accepted or not.
    void AnnouncePort()
    {
        if (m_tbms.size() >= kMaxTbms)
        {
            return;
        }
        INT32                  index = NewTbm(m_input.PickValueInArray(kCameraIds), false, 0);
        AnnouncedTbm&          tbm   = Tbm(index);
        ChiFeature2Identifier& id    = tbm.data.globalId;
        id.session                   = m_input.ConsumeIntegralInRange<UINT8>(0, 8) == 0 ? 1 : 0;
        id.pipeline                  = m_input.ConsumeIntegralInRange<UINT8>(0, 2);
        id.port                      = m_input.ConsumeIntegralInRange<UINT8>(0, 3);
        id.portDirectionType = m_input.ConsumeIntegralInRange<UINT8>(0, 8) == 0 ? 2 : ChiFeature2PortDirectionOutput;
        id.portType =
            m_input.ConsumeIntegralInRange<UINT32>(0, 8) == 0 ? 2 : m_input.ConsumeIntegralInRange<UINT32>(0, 1);
        tbm.data.pPortName        = m_input.PickValueInArray(kPortNames);
        tbm.data.metadataTargetId = m_input.ConsumeIntegral<UINT8>();

        UINT32 form          = m_input.ConsumeIntegralInRange<UINT32>(0, 2);
        tbm.isHdr            = (form == 0) ? 0 : 1;
        INT   isHdrArgument  = (form == 1) ? m_input.ConsumeIntegralInRange<INT>(1, 3) : 0;
        UINT8 imagePortId    = m_input.ConsumeIntegralInRange<UINT8>(0, 3);
        UINT8 metadataPortId = m_input.ConsumeIntegralInRange<UINT8>(0, 3);
        bool  failHolderLock = m_input.ConsumeIntegralInRange<UINT8>(0, 3) == 0;
        Announce(index, form, isHdrArgument, imagePortId, metadataPortId, failHolderLock);
    }

    /// A whole camera, plain (image + metadata) or HDR (long or merged RAW + short RAW + metadata), its
    /// ports announced in the order the input picks; the holder's lock may fail at one of them.
    void AnnounceCamera()
    {
        if (m_tbms.size() + 3 > kMaxTbms)
        {
            return;
        }
        CameraGroup group;
        group.cameraId  = m_input.PickValueInArray(kCameraIds);
        group.hdr       = m_input.ConsumeBool();
        UINT8  pipeline = m_input.ConsumeIntegralInRange<UINT8>(0, 2);
        UINT8  targetId = m_input.ConsumeIntegralInRange<UINT8>(0, 3);
        bool   merged   = m_input.ConsumeIntegralInRange<UINT8>(0, 3) == 0;
        UINT32 form     = group.hdr ? m_input.ConsumeIntegralInRange<UINT32>(1, 2) : 0;
        if (group.hdr)
        {
            group.tbms.push_back(AddPort(group, pipeline, merged ? "MergedRaw" : "LongRaw", fuzz::kImagePortId,
                                         ChiFeature2PortTypeImage, 0));
            group.tbms.push_back(
                AddPort(group, pipeline, "ShortRaw", fuzz::kImagePortId + 10, ChiFeature2PortTypeImage, 0));
            group.tbms.push_back(AddPort(group, pipeline, "RDIMetadataOutput", fuzz::kMetadataPortId,
                                         ChiFeature2PortTypeMetadata, targetId));
        }
        else
        {
            group.tbms.push_back(AddPort(group, pipeline, "ImageOut", fuzz::kImagePortId, ChiFeature2PortTypeImage, 0));
            group.tbms.push_back(
                AddPort(group, pipeline, "MetadataOut", fuzz::kMetadataPortId, ChiFeature2PortTypeMetadata, targetId));
        }
        std::vector<INT32> order  = PickOrder(group.tbms);
        UINT32             failAt = m_input.ConsumeIntegralInRange<UINT32>(0, 2 * static_cast<UINT32>(order.size()));
        TRACE("camera %u %s (group %zu) announced in the order", group.cameraId, group.hdr ? "HDR" : "plain",
              m_groups.size());
        for (INT32 index : order)
        {
            TRACE(" %s", Tbm(index).pTbm->Name().c_str());
        }
        TRACE("\n");
        m_groups.push_back(group);
        for (size_t i = 0; i < order.size(); i++)
        {
            Announce(order[i], form, 1, fuzz::kImagePortId, fuzz::kMetadataPortId, failAt == i + 1);
            CheckHolders(m_when + ", after announcing " + Tbm(order[i]).pTbm->Name());
        }
    }

    INT32 AddPort(const CameraGroup& group, UINT8 pipeline, const CHAR* pName, UINT8 portId, UINT32 portType,
                  UINT8 targetId)
    {
        bool          image        = portType == ChiFeature2PortTypeImage;
        UINT32        metadata     = fuzz::kMetadataTargetId + targetId;
        INT32         index        = NewTbm(group.cameraId, image, image ? 0 : metadata);
        AnnouncedTbm& tbm          = Tbm(index);
        tbm.data                   = host::OutputPortData(pName, portId, portType, &tbm.stream, metadata);
        tbm.data.globalId.pipeline = pipeline;
        tbm.isHdr                  = group.hdr ? 1 : 0;
        return index;
    }

    /// The elements of `items` in one of their orders, chosen by the input.
    std::vector<INT32> PickOrder(std::vector<INT32> items)
    {
        std::sort(items.begin(), items.end());
        UINT32 orders = 1;
        for (UINT32 n = 2; n <= items.size(); n++)
        {
            orders *= n;
        }
        UINT32 pick = m_input.ConsumeIntegralInRange<UINT32>(0, orders - 1);
        for (UINT32 i = 0; i < pick; i++)
        {
            std::next_permutation(items.begin(), items.end());
        }
        return items;
    }

    /// Announces one TBM and follows it in the model. With `failHolderLock` the first lock the platform
    /// makes during the call fails, so that a holder made for this announcement cannot exist.
    void Announce(INT32 index, UINT32 form, INT isHdrArgument, UINT8 imagePortId, UINT8 metadataPortId,
                  bool failHolderLock)
    {
        AnnouncedTbm& tbm     = Tbm(index);
        UINT32        role    = RoleOf(tbm, form != 0, imagePortId, metadataPortId);
        bool          creates = role != RoleNone && NeedsNewHolder(tbm.cameraId);
        if (failHolderLock)
        {
            host::ClearLogs();
            host::FailCountedCallAt(host::CallSite::MutexCreate);
        }
        else
        {
            host::ArmCallCounting();
        }
        if (form == 2)
        {
            m_pManager->OnTargetBufferManagerCreatedForHDR(tbm.pTbm, tbm.cameraId, &tbm.data);
        }
        else
        {
            m_pManager->OnTargetBufferManagerCreated(tbm.pTbm, tbm.cameraId, &tbm.data, (form == 1) ? isHdrArgument : 0,
                                                     imagePortId, metadataPortId);
        }
        // A holder is made with exactly one lock: the locks made count the holders the library made.
        std::vector<host::CallSite> sites = host::CountedCallSites();
        host::DisarmCallCounting();
        UINT32 locksMade = static_cast<UINT32>(std::count(sites.begin(), sites.end(), host::CallSite::MutexCreate));
        const ChiFeature2Identifier& id = tbm.data.globalId;
        TRACE("announce %s camera %u form %u port %u type %u name %s: %s%s%s\n", tbm.pTbm->Name().c_str(), tbm.cameraId,
              form, id.port, id.portType, tbm.data.pPortName ? tbm.data.pPortName : "(null)", RoleName(role),
              creates ? ", new holder" : "",
              !failHolderLock ? ""
              : creates       ? " (its lock fails: refused)"
                              : " (a lock would fail)");
        if (locksMade != (creates ? 1u : 0u))
        {
            Disagree(m_when + ": announcing " + tbm.pTbm->Name() + " as " + RoleName(role) + " for camera " +
                     std::to_string(tbm.cameraId) + " made " + std::to_string(locksMade) +
                     " holder locks; the model says " + (creates ? "a new holder" : "no new holder"));
        }
        if (role == RoleNone)
        {
            return;
        }
        if (creates && failHolderLock)
        {
            ExpectErrorLogged(tbm);
            return;
        }
        ModelFile(index, static_cast<Role>(role), creates);
    }

    NO_COVERAGE void ExpectErrorLogged(const AnnouncedTbm& tbm) const
    {
        for (const host::LogLine& line : host::CapturedLogs())
        {
            if (line.levelTag == "[ERROR]")
            {
                return;
            }
        }
        Disagree(m_when + ": the refused announcement of " + tbm.pTbm->Name() + " logged no ERROR line");
    }

    /// Which role the announcement files the TBM under.
    UINT32 RoleOf(const AnnouncedTbm& tbm, bool hdr, UINT8 imagePortId, UINT8 metadataPortId) const
    {
        const ChiFeature2Identifier& id = tbm.data.globalId;
        if (tbm.cameraId > MaxAnnouncedCameraId || id.session != 0 ||
            id.portDirectionType != ChiFeature2PortDirectionOutput)
        {
            return RoleNone;
        }
        if (!hdr)
        {
            if (id.port == imagePortId && id.portType == ChiFeature2PortTypeImage)
            {
                return RoleImage;
            }
            return (id.port == metadataPortId && id.portType == ChiFeature2PortTypeMetadata) ? RoleMetadata : RoleNone;
        }
        std::string name     = (tbm.data.pPortName != nullptr) ? tbm.data.pPortName : "";
        UINT32      scene    = Vev::Adapter::Common::VEVCapability::GetInstance()->GetSceneMode();
        std::string longRole = (scene == 28 || scene == 31 || scene == 59) ? "MergedRaw" : "LongRaw";
        bool        named    = tbm.data.pPortName != nullptr &&
                     (name.find(longRole) != std::string::npos || name.find("ShortRaw") != std::string::npos);
        if (named && id.portType == ChiFeature2PortTypeImage)
        {
            return (name == "ShortRaw") ? RoleSub : RoleImage;
        }
        bool metadata = tbm.data.pPortName != nullptr && name.find("RDIMetadataOutput") != std::string::npos;
        return (metadata && id.portType == ChiFeature2PortTypeMetadata) ? RoleMetadata : RoleNone;
    }

    /// A holder that took over a TBM is handed no new one: the announcement needs a new holder.
    bool NeedsNewHolder(UINT32 cameraId) const
    {
        INT32 holder = m_slots[cameraId];
        return holder < 0 || IsDeferred(holder);
    }

    void ModelFile(INT32 index, Role role, bool creates)
    {
        const AnnouncedTbm& tbm    = Tbm(index);
        INT32               holder = m_slots[tbm.cameraId];
        if (creates)
        {
            holder                = LearnNewHolder(tbm);
            m_slots[tbm.cameraId] = holder;
        }
        m_ports[PortSlot(tbm.data.globalId)] = index;
        ModelHolder& model                   = Holder(holder);
        switch (role)
        {
        case RoleImage:
            model.image        = index;
            model.pImageStream = tbm.data.pChiStream;
            break;
        case RoleSub:
            model.sub        = index;
            model.pSubStream = tbm.data.pChiStream;
            break;
        default:
            model.meta             = index;
            model.metadataTargetId = tbm.data.metadataTargetId;
            break;
        }
    }

    INT32 LearnNewHolder(const AnnouncedTbm& tbm)
    {
        ModelHolder created;
        created.cameraId = tbm.cameraId;
        created.pReal    = m_pManager->m_pTBMHolders[tbm.cameraId];
        if (created.pReal == nullptr)
        {
            Disagree(m_when + ": announcing " + tbm.pTbm->Name() + " for camera " + std::to_string(tbm.cameraId) +
                     " left the slot empty");
        }
        for (const ModelHolder& model : m_holders)
        {
            if (model.alive && model.pReal == created.pReal)
            {
                Disagree(m_when + ": " + tbm.pTbm->Name() + " went to a holder that already served camera " +
                         std::to_string(model.cameraId) + "; the model says a new holder");
            }
        }
        m_holders.push_back(created);
        return static_cast<INT32>(m_holders.size()) - 1;
    }

    // ---- Destroy callbacks ----

    NO_COVERAGE std::vector<INT32> LiveTbms() const
    {
        std::vector<INT32> live;
        for (size_t i = 0; i < m_tbms.size(); i++)
        {
            if (!m_tbms[i]->torndown)
            {
                live.push_back(static_cast<INT32>(i));
            }
        }
        return live;
    }

    void DestroyOne()
    {
        std::vector<INT32> live = LiveTbms();
        if (live.empty())
        {
            return;
        }
        INT32 index = live[m_input.ConsumeIntegralInRange<size_t>(0, live.size() - 1)];
        Destroy(index, m_input.ConsumeBool());
    }

    /// Some ports of one camera torn down as announced, in the order the input picks.
    void DestroyCamera()
    {
        if (m_groups.empty())
        {
            return;
        }
        const CameraGroup& group = m_groups[m_input.ConsumeIntegralInRange<size_t>(0, m_groups.size() - 1)];
        UINT8              ports = m_input.ConsumeIntegral<UINT8>();
        std::vector<INT32> chosen;
        for (size_t i = 0; i < group.tbms.size(); i++)
        {
            if ((ports & (1u << i)) != 0 && !Tbm(group.tbms[i]).torndown)
            {
                chosen.push_back(group.tbms[i]);
            }
        }
        for (INT32 index : PickOrder(chosen))
        {
            Destroy(index, true);
            CheckHolders(m_when + ", after destroying " + Tbm(index).pTbm->Name());
        }
    }

    void Destroy(INT32 index, bool asAnnounced)
    {
        AnnouncedTbm& tbm      = Tbm(index);
        UINT32        cameraId = asAnnounced ? tbm.cameraId : m_input.PickValueInArray(kCameraIds);
        INT           isHdr    = asAnnounced ? tbm.isHdr : m_input.ConsumeIntegralInRange<INT>(0, 1);
        tbm.torndown           = true;
        bool expected          = ModelDestroy(index, cameraId, isHdr != 0);
        bool canDestroy        = m_pManager->OnTargetBufferManagerDestroy(tbm.pTbm, cameraId, &tbm.data, isHdr);
        TRACE("destroy %s camera %u isHDR %d -> %d\n", tbm.pTbm->Name().c_str(), cameraId, isHdr, canDestroy);
        if (canDestroy != expected)
        {
            Disagree(m_when + ": OnTargetBufferManagerDestroy of " + tbm.pTbm->Name() + " answered " +
                     std::to_string(canDestroy) + ", the model says " + std::to_string(expected));
        }
        if (canDestroy)
        {
            tbm.callerDestroys++;
            tbm.pTbm->Destroy();
        }
    }

    bool ModelDestroy(INT32 index, UINT32 cameraId, bool hdr)
    {
        bool canDestroy = HandOverToSlotHolder(index, cameraId, hdr);
        if (canDestroy)
        {
            canDestroy = !TakeOverFromDeferred(index, cameraId, hdr);
        }
        // No holder keeps a TBM that its caller destroys, or that another holder now owns.
        for (ModelHolder& model : m_holders)
        {
            if (!model.alive)
            {
                continue;
            }
            model.meta  = (model.meta == index) ? -1 : model.meta;
            model.image = (model.image == index && !model.imageFlag) ? -1 : model.image;
            model.sub   = (model.sub == index && !model.subFlag) ? -1 : model.sub;
        }
        m_ports[PortSlot(Tbm(index).data.globalId)] = -1;
        return canDestroy;
    }

    /// The slot holder's part of a destroy callback; false when the holder takes the TBM over.
    bool HandOverToSlotHolder(INT32 index, UINT32 cameraId, bool hdr)
    {
        INT32 holder = SlotHolder(cameraId);
        if (holder < 0)
        {
            return true;
        }
        ModelHolder& model   = Holder(holder);
        bool         isImage = model.image == index;
        bool         isSub   = hdr && model.sub == index;
        if (!isImage && !isSub)
        {
            return true;
        }
        if (model.refCount == 0)
        {
            KillHolder(holder, false);
            return true;
        }
        SetDestroyFlag(model, index);
        if (hdr && !IsDeferred(holder))
        {
            // The slot keeps the holder so that the other RAW TBM of the camera finds it.
            m_deferred.push_back(holder);
            return false;
        }
        if (!IsDeferred(holder))
        {
            m_deferred.push_back(holder);
        }
        m_slots[cameraId] = -1;
        return false;
    }

    /// A deferred holder that left the table for a newer one takes over its RAW TBMs still.
    bool TakeOverFromDeferred(INT32 index, UINT32 cameraId, bool hdr)
    {
        for (INT32 holder : m_deferred)
        {
            ModelHolder& model = Holder(holder);
            bool         image = model.image == index && !model.imageFlag;
            bool         sub   = hdr && model.sub == index && !model.subFlag;
            if (model.cameraId == cameraId && (image || sub))
            {
                SetDestroyFlag(model, index);
                return true;
            }
        }
        return false;
    }

    static void SetDestroyFlag(ModelHolder& model, INT32 index)
    {
        if (model.image == index)
        {
            model.imageFlag = true;
        }
        else if (model.sub == index)
        {
            model.subFlag = true;
        }
    }

    void KillHolder(INT32 holder, bool destroyTbms)
    {
        ModelHolder& model = Holder(holder);
        if (destroyTbms)
        {
            if (model.image >= 0 && model.imageFlag)
            {
                Tbm(model.image).holderDestroys++;
            }
            if (model.sub >= 0 && model.subFlag)
            {
                Tbm(model.sub).holderDestroys++;
            }
        }
        model.alive = false;
        std::replace(std::begin(m_slots), std::end(m_slots), holder, -1);
        m_deferred.erase(std::remove(m_deferred.begin(), m_deferred.end(), holder), m_deferred.end());
    }

    // ---- Clients ----

    void Register()
    {
        INT           cameraId  = m_input.ConsumeBool() ? static_cast<INT>(m_input.PickValueInArray(kCameraIds))
                                                        : m_input.ConsumeIntegralInRange<INT>(-2, 17);
        bool          exported  = m_input.ConsumeBool();
        ChiTBMHolder* pHolder   = exported ? TBMHolder_Register(cameraId) : m_pManager->Register(cameraId);
        INT32         holder    = (cameraId >= 0) ? SlotHolder(static_cast<UINT32>(cameraId)) : -1;
        ChiTBMHolder* pExpected = (holder >= 0) ? Holder(holder).pReal : nullptr;
        TRACE("register %d -> %s\n", cameraId, pHolder ? "holder" : "null");
        if (pHolder != pExpected)
        {
            Disagree(m_when + ": Register(" + std::to_string(cameraId) + ") gave another holder than the model's");
        }
        if (holder >= 0)
        {
            Holder(holder).refCount++;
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
        ModelHolder& model = Holder(holder);
        if (exported)
        {
            TBMHolder_Unregister(model.pReal);
        }
        else
        {
            m_pManager->Unregister(model.pReal);
        }
        model.refCount--;
        TRACE("unregister camera %u -> %u\n", model.cameraId, model.refCount);
        if (model.refCount == 0 && IsDeferred(holder))
        {
            KillHolder(holder, true);
        }
    }

    // ---- Frames and reads ----

    /// A frame on each port of one camera still set up, or on one TBM still set up.
    void Produce()
    {
        std::vector<INT32> tbms;
        if (!m_groups.empty() && m_input.ConsumeBool())
        {
            tbms = m_groups[m_input.ConsumeIntegralInRange<size_t>(0, m_groups.size() - 1)].tbms;
        }
        else
        {
            tbms = LiveTbms();
            if (tbms.empty())
            {
                return;
            }
            tbms = {tbms[m_input.ConsumeIntegralInRange<size_t>(0, tbms.size() - 1)]};
        }
        for (INT32 index : tbms)
        {
            AnnouncedTbm& tbm = Tbm(index);
            if (!tbm.torndown && tbm.frames < kMaxFramesPerTbm)
            {
                tbm.pTbm->AddCompletedFrame();
                tbm.frames++;
                TRACE("frame %u on %s\n", tbm.frames - 1, tbm.pTbm->Name().c_str());
            }
        }
    }

    void ReadOne()
    {
        if (m_registrations.empty())
        {
            return;
        }
        INT32 holder = m_registrations[m_input.ConsumeIntegralInRange<size_t>(0, m_registrations.size() - 1)];
        ReadThrough(holder, m_input.ConsumeIntegralInRange<UINT32>(0, kMaxFramesPerTbm));
    }

    std::vector<UINT32> ExpectedIds(INT32 index) const
    {
        return (index >= 0) ? HeldIds(Tbm(index).frames) : std::vector<UINT32>();
    }

    /// What a client does with its holder: the queue of each image TBM, one frame's metadata and a
    /// search for the newest frame; every fetch must reach a live TBM, the one the model files.
    void ReadThrough(INT32 holder, UINT32 frame)
    {
        const ModelHolder& model   = Holder(holder);
        ChiTBMHolder*      pHolder = model.pReal;
        TRACE("read through the holder of camera %u, frame %u\n", model.cameraId, frame);
        ExpectIds(model, "image", pHolder->GetAllSequenceId(SearchOptionAll), ExpectedIds(model.image));
        pHolder->m_isSHDRMode = 1;
        ExpectIds(model, "sub image", pHolder->GetAllSequenceId(SearchOptionAll), ExpectedIds(model.sub));
        pHolder->m_isSHDRMode = 0;

        std::vector<UINT32> metaIds   = ExpectedIds(model.meta);
        bool                held      = std::find(metaIds.begin(), metaIds.end(), frame) != metaIds.end();
        ChiMetadata*        pMetadata = nullptr;
        CDKResult           result    = pHolder->GetChiMetadata(frame, &pMetadata);
        if ((result == CDKResultSuccess) != (model.meta >= 0 && held))
        {
            Disagree(m_when + ": GetChiMetadata(" + std::to_string(frame) + ") through the holder of camera " +
                     std::to_string(model.cameraId) + " answered " + std::to_string(result));
        }

        CHITARGETBUFFERINFOHANDLE handles[2]     = {};
        UINT32                    sequenceIds[2] = {};
        pHolder->FindBySensorTimestamp(0, 1 + frame % 2, handles, sequenceIds, 1, nullptr);
        for (CHITARGETBUFFERINFOHANDLE hBuffer : handles)
        {
            if (hBuffer != nullptr)
            {
                pHolder->ReleaseTargetBuffer(hBuffer);
            }
        }
        ExpectCleanLedger("reading through the holder of camera " + std::to_string(model.cameraId));
    }

    NO_COVERAGE void ExpectIds(const ModelHolder& model, const CHAR* pRole, const std::vector<UINT32>& ids,
                               const std::vector<UINT32>& expected) const
    {
        if (ids != expected)
        {
            Disagree(m_when + ": the " + pRole + " queue read through the holder of camera " +
                     std::to_string(model.cameraId) + " has " + std::to_string(ids.size()) +
                     " frames, the model's TBM " + std::to_string(expected.size()));
        }
    }

    NO_COVERAGE void ExpectCleanLedger(const std::string& what) const
    {
        std::vector<std::string> violations = host::Ledger::Get().Violations();
        if (!violations.empty())
        {
            Disagree(m_when + ": " + what + " broke a contract: " + violations.front());
        }
        if (!host::Ledger::Get().OutstandingHandles().empty())
        {
            Disagree(m_when + ": " + what + " left a handle out");
        }
    }

    // ---- Checks ----

    NO_COVERAGE void Check(const std::string& when) const
    {
        CheckHolders(when);
        CheckPortMap(when);
    }

    /// The table, the deferred list, every holder and every TBM's destroys; cheap enough for each
    /// callback of a step.
    NO_COVERAGE void CheckHolders(const std::string& when) const
    {
        CheckTable(when);
        CheckDeferredList(when);
        for (const ModelHolder& model : m_holders)
        {
            if (model.alive)
            {
                CheckHolder(when, model);
            }
        }
        CheckDestroyCounts(when);
    }

    NO_COVERAGE void CheckTable(const std::string& when) const
    {
        if (m_pManager->m_pTBMHolders.size() != MaxTBMHolders)
        {
            Disagree(when + ": the holder table has " + std::to_string(m_pManager->m_pTBMHolders.size()) + " slots");
        }
        for (UINT32 slot = 0; slot < MaxTBMHolders; slot++)
        {
            INT32         holder    = m_slots[slot];
            ChiTBMHolder* pExpected = (holder >= 0) ? Holder(holder).pReal : nullptr;
            if (m_pManager->m_pTBMHolders[slot] != pExpected)
            {
                Disagree(when + ": slot " + std::to_string(slot) + " holds another holder than the model's");
            }
        }
    }

    NO_COVERAGE void CheckDeferredList(const std::string& when) const
    {
        std::vector<ChiTBMHolder*> expected;
        for (INT32 holder : m_deferred)
        {
            expected.push_back(Holder(holder).pReal);
        }
        if (m_pManager->m_deferredTBMHolders != expected)
        {
            Disagree(when + ": the deferred list has " + std::to_string(m_pManager->m_deferredTBMHolders.size()) +
                     " entries, the model " + std::to_string(expected.size()) + " (or another order)");
        }
    }

    /// The TBM behind a holder's pointer, -1 when none; a pointer to no TBM of this input fails.
    NO_COVERAGE INT32 IndexOfTbm(const std::string& when, const ModelHolder& model, const CHITargetBufferManager* pTbm,
                                 const CHAR* pRole) const
    {
        if (pTbm == nullptr)
        {
            return -1;
        }
        for (size_t i = 0; i < m_tbms.size(); i++)
        {
            if (m_tbms[i]->pTbm == pTbm)
            {
                if (m_tbms[i]->pTbm->IsDestroyed())
                {
                    Disagree(when + ": the holder of camera " + std::to_string(model.cameraId) + " keeps its " + pRole +
                             " TBM " + m_tbms[i]->pTbm->Name() + ", which is destroyed");
                }
                return static_cast<INT32>(i);
            }
        }
        Disagree(when + ": the holder of camera " + std::to_string(model.cameraId) + " keeps a " + pRole +
                 " TBM this input never announced");
    }

    NO_COVERAGE void ExpectTbm(const std::string& when, const ModelHolder& model, const CHITargetBufferManager* pTbm,
                               INT32 expected, const CHAR* pRole) const
    {
        INT32 actual = IndexOfTbm(when, model, pTbm, pRole);
        if (actual != expected)
        {
            std::string has  = (actual >= 0) ? Tbm(actual).pTbm->Name() : "none";
            std::string want = (expected >= 0) ? Tbm(expected).pTbm->Name() : "none";
            Disagree(when + ": the holder of camera " + std::to_string(model.cameraId) + " keeps " + has + " as its " +
                     pRole + " TBM, the model " + want);
        }
    }

    NO_COVERAGE void CheckHolder(const std::string& when, const ModelHolder& model) const
    {
        const ChiTBMHolder& real = *model.pReal;
        auto                who  = [&]() { return when + ": the holder of camera " + std::to_string(model.cameraId); };
        ExpectTbm(when, model, real.m_pImageTargetBufferManager, model.image, "image");
        ExpectTbm(when, model, real.m_pSubImageTargetBufferManager, model.sub, "sub image");
        ExpectTbm(when, model, real.m_pMetadataTargetBufferManager, model.meta, "metadata");
        if (real.m_refCount != model.refCount)
        {
            Disagree(who() + " counts " + std::to_string(real.m_refCount) + ", the model " +
                     std::to_string(model.refCount));
        }
        if ((real.m_imageTBMDestroyFlag != 0) != model.imageFlag ||
            (real.m_subImageTBMDestroyFlag != 0) != model.subFlag)
        {
            Disagree(who() + " owns other TBMs than the model's (destroy flags " +
                     std::to_string(real.m_imageTBMDestroyFlag) + "/" + std::to_string(real.m_subImageTBMDestroyFlag) +
                     ")");
        }
        if (real.m_pImageStream != model.pImageStream || real.m_pSubImageStream != model.pSubStream ||
            real.m_metadataTargetId != model.metadataTargetId || real.m_phyCameraId != model.cameraId)
        {
            Disagree(who() + " has other stream keys, metadata target id or camera id than the model's");
        }
    }

    NO_COVERAGE void CheckPortMap(const std::string& when) const
    {
        // Every entry the library keeps a TBM in is the model's; as many as the model's, none is missing.
        size_t filed = 0;
        for (const auto& entry : m_pManager->m_portTBMMap)
        {
            UINT32                        slot      = PortSlot(entry.first);
            INT32                         index     = (slot < kPortSlots) ? m_ports[slot] : -1;
            const CHITargetBufferManager* pExpected = (index >= 0) ? Tbm(index).pTbm : nullptr;
            if (entry.second != pExpected)
            {
                Disagree(when + ": the port map entry of port " + std::to_string(entry.first.port) + " (pipeline " +
                         std::to_string(entry.first.pipeline) + ") keeps another TBM than the model's");
            }
            filed += (entry.second != nullptr) ? 1 : 0;
        }
        size_t modelled = 0;
        for (INT32 index : m_ports)
        {
            modelled += (index >= 0) ? 1 : 0;
        }
        if (filed != modelled)
        {
            Disagree(when + ": the port map keeps " + std::to_string(filed) + " TBMs, the model " +
                     std::to_string(modelled));
        }
    }

    NO_COVERAGE void CheckDestroyCounts(const std::string& when) const
    {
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

    // ---- End of the input ----

    /// Reads through every registration, gives them back and tears down every TBM; holders left in
    /// the table then are idle ones the graph cannot reach any more, and the harness removes them so
    /// that the next input starts with an empty table.
    void Finish()
    {
        m_when = "end";
        for (INT32 holder : m_registrations)
        {
            INT32 meta = Holder(holder).meta;
            ReadThrough(holder, (meta >= 0 && Tbm(meta).frames > 0) ? Tbm(meta).frames - 1 : 0);
        }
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
                Check("final destroy of " + m_tbms[i]->pTbm->Name());
            }
        }
        for (const std::unique_ptr<AnnouncedTbm>& pTbm : m_tbms)
        {
            if (pTbm->pTbm->DestroyCount() != 1)
            {
                Disagree(pTbm->pTbm->Name() + " ends destroyed " + std::to_string(pTbm->pTbm->DestroyCount()) +
                         " times");
            }
        }
        RemoveIdleHolders();
    }

    void RemoveIdleHolders()
    {
        for (UINT32 slot = 0; slot < MaxTBMHolders; slot++)
        {
            INT32 holder = m_slots[slot];
            if (holder < 0)
            {
                continue;
            }
            // A holder whose image TBM was never announced, or was torn down under another camera id,
            // is never destroyed by the graph; it must at least be idle.
            ModelHolder& model = Holder(holder);
            if (model.refCount != 0 || IsDeferred(holder))
            {
                Disagree("camera " + std::to_string(slot) + " keeps a registered or deferred holder");
            }
            model.pReal->Destroy(0);
            m_pManager->m_pTBMHolders[slot] = nullptr;
            KillHolder(holder, false);
        }
    }

    FuzzedDataProvider&                        m_input;
    ChiTBMHolderManager*                       m_pManager;
    std::string                                m_when;
    std::vector<std::unique_ptr<AnnouncedTbm>> m_tbms;
    std::vector<CameraGroup>                   m_groups;
    std::vector<ModelHolder>                   m_holders;
    std::vector<INT32>                         m_deferred;           ///< model holders, in the list's order
    std::vector<INT32>                         m_registrations;      ///< model holder of each registration held
    std::vector<INT32> m_ports = std::vector<INT32>(kPortSlots, -1); ///< announced TBM per port, -1 for none
    INT32              m_slots[MaxTBMHolders] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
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
