// Fuzz target: the lookups by sensor timestamp and by buffer handle over a fuzzed queue, with and
// without request lists; every handle found is given back as a client does.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hostplatform/control/hostmetadata.h"
#include "support/fuzzharness.h"
#include "tbmholder/tbmholderintf.h"
#include "tbmholder/tbmholderrecords.h"

namespace
{

// Decodes one input into a camera, a queue of frames and up to five lookups on the registered
// holder. Each frame's sequence id and timestamp are remembered, so that a later lookup can ask
// for something the queue has held as well as for arbitrary values. Faults are injected while
// frames are added, and further frames may arrive between lookups. The camera must be announced
// and registered before the first frame, and every non-null handle goes back to the holder before
// teardown.
const CHAR kTarget[] = "fuzz_lookup";

// Success is among the outcomes, so an injected fetch result is not necessarily an error.
const CDKResult kFetchResults[] = {CDKResultSuccess, CDKResultEFailed, CDKResultEInvalidArg, CDKResultENoSuch,
                                   CDKResultETimeout};

/// A request list allocated with exactly its groups, so that a read past them is a heap overflow.
struct RequestList
{
    std::vector<UINT8>       storage;
    TargetBufferRequestInfo* pInfo = nullptr;
};

std::unique_ptr<RequestList> MakeRequestList(FuzzedDataProvider& input)
{
    std::unique_ptr<RequestList> pList(new RequestList());
    UINT32                       groups = input.ConsumeIntegralInRange<UINT32>(0, 8);
    // pInfo points into this storage, so the vector must not be resized once the pointer is taken.
    pList->storage.assign(TargetBufferRequestInfoSize(groups), 0);
    pList->pInfo             = reinterpret_cast<TargetBufferRequestInfo*>(pList->storage.data());
    pList->pInfo->groupCount = groups;
    for (UINT32 g = 0; g < groups; g++)
    {
        TargetBufferRequestGroup& group = pList->pInfo->groups[g];
        // -1 and 3 lie just outside the 0 to 2 entries that OutputEntries counts.
        group.entryCount                = input.ConsumeIntegralInRange<INT32>(-1, 3);
        // Every entry is filled whatever entryCount says, so entries beyond the count can look
        // enabled too.
        for (TargetBufferRequestEntry& entry : group.entries)
        {
            entry.enabled = input.ConsumeIntegralInRange<UINT32>(0, 2) != 0 ? 1 : 0;
            entry.kind =
                input.ConsumeIntegralInRange<UINT32>(0, 4) == 0 ? 2 : input.ConsumeIntegralInRange<UINT32>(0, 1);
        }
    }
    return pList;
}

/// Entries the caller sizes its output arrays with for option 1.
UINT32 OutputEntries(UINT32 numBuffers, const TargetBufferRequestInfo* pInfo)
{
    // Without a request list each buffer takes one output entry.
    if (pInfo == nullptr)
    {
        return numBuffers;
    }
    UINT32 entries = 0;
    // numBuffers and groupCount are drawn independently; the smaller one bounds the groups
    // counted.
    for (UINT32 g = 0; g < numBuffers && g < pInfo->groupCount; g++)
    {
        const TargetBufferRequestGroup& group = pInfo->groups[g];
        // Clamps the count to 0..2: -1 reads no entry and 3 reads two.
        INT32                           read = group.entryCount < 0 ? 0 : (group.entryCount > 2 ? 2 : group.entryCount);
        for (INT32 e = 0; e < read; e++)
        {
            const TargetBufferRequestEntry& entry = group.entries[e];
            // Only enabled image and sub image entries take a slot. With numBuffers 3 and two
            // groups, the first with count 3 and both kinds enabled, the second with count -1, the
            // total is 2 + 0 = 2.
            if (entry.enabled != 0 &&
                (entry.kind == TargetBufferRequestKindImage || entry.kind == TargetBufferRequestKindSubImage))
            {
                entries++;
            }
        }
    }
    return entries;
}

// State of a single input. Run sets m_pCamera first; the private methods dereference it unchecked.
class LookupRun
{
public:
    explicit LookupRun(FuzzedDataProvider& input) : m_input(input) {}

    void Run()
    {
        fuzz::CameraSetup setup;
        setup.cameraId     = m_input.ConsumeIntegralInRange<UINT32>(0, 3);
        setup.capacity     = m_input.ConsumeIntegralInRange<UINT32>(1, 24);
        setup.hdr          = m_input.ConsumeBool();
        setup.withMetadata = m_input.ConsumeIntegralInRange<UINT32>(0, 15) != 0;
        setup.deliver      = m_input.ConsumeBool();
        m_pCamera          = fuzz::AnnounceCamera(setup);
        fuzz::Register(*m_pCamera);

        // Up to 28 frames against a capacity of at most 24, so more frames can be added than the
        // setup asks room for.
        UINT32 frames = m_input.ConsumeIntegralInRange<UINT32>(0, 28);
        for (UINT32 i = 0; i < frames; i++)
        {
            AddFrame();
        }
        UINT32 lookups = m_input.ConsumeIntegralInRange<UINT32>(1, 5);
        // Stops once the input is used up, since further draws would only return the lowest value
        // of their range.
        for (UINT32 i = 0; i < lookups && m_input.remaining_bytes() > 0; i++)
        {
            if (m_input.ConsumeIntegralInRange<UINT32>(0, 3) == 0)
            {
                AddFrame();
            }
            if (m_input.ConsumeBool())
            {
                FindByTimestamp();
            }
            else
            {
                FindByHandle();
            }
        }
        fuzz::TearDown(kTarget, *m_pCamera);
    }

private:
    void AddFrame()
    {
        // Drawing 0 leaves the frame incomplete, so lookups also meet frames still in production.
        bool   complete = m_input.ConsumeIntegralInRange<UINT32>(0, 5) != 0;
        UINT32 seqId    = fuzz::BeginFrame(*m_pCamera, false);
        m_seqIds.push_back(seqId);
        // Drawing 0 takes any 64-bit value and leaves the running clock alone, so stamps can jump
        // or go backwards. Otherwise the clock advances by 0 to 40000000: from 1000000000 a step
        // of 33000000 gives 1033000000, and a step of 0 repeats the previous clock value.
        UINT64 timestamp = m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0
                               ? m_input.ConsumeIntegral<UINT64>()
                               : (m_lastTimestamp += m_input.ConsumeIntegralInRange<UINT64>(0, 40000000));
        // Recorded even if the metadata is not stamped below, so a lookup can ask for a time that
        // no frame carries.
        m_timestamps.push_back(timestamp);
        host::HostTbm* pMetadataTbm = m_pCamera->Metadata();
        if (pMetadataTbm != nullptr && m_input.ConsumeIntegralInRange<UINT32>(0, 9) != 0)
        {
            ChiMetadata* pMetadata = pMetadataTbm->MetadataOf(seqId);
            if (pMetadata != nullptr)
            {
                host::SetTagValue(*pMetadata, ChiTagSensorTimestamp, timestamp);
            }
        }
        // Faults are set up before the frame completes, and on one port only, so the camera's
        // queues can disagree about the same frame.
        if (m_input.ConsumeIntegralInRange<UINT32>(0, 5) == 0)
        {
            host::HostTbm* pTbm   = PickTbm();
            CDKResult      result = m_input.PickValueInArray(kFetchResults);
            pTbm->FailFetch(seqId, result, m_input.ConsumeBool(), m_input.ConsumeIntegralInRange<UINT32>(1, 4));
        }
        if (m_input.ConsumeIntegralInRange<UINT32>(0, 9) == 0)
        {
            // The id stays in m_seqIds, so FindByHandle can still pick the removed frame.
            PickTbm()->RemoveTarget(seqId);
        }
        if (complete)
        {
            for (const std::unique_ptr<fuzz::Port>& pPort : m_pCamera->ports)
            {
                pPort->pTbm->CompleteFrame(seqId);
            }
        }
    }

    host::HostTbm* PickTbm()
    {
        // Needs at least one port: with none, size() - 1 would wrap around.
        return m_pCamera->ports[m_input.ConsumeIntegralInRange<size_t>(0, m_pCamera->ports.size() - 1)]->pTbm;
    }

    UINT64 PickTimestamp()
    {
        UINT32 choice = m_input.ConsumeIntegralInRange<UINT32>(0, 3);
        // Zero is also the answer while no frame exists, which keeps the index range below valid.
        if (choice == 0 || m_timestamps.empty())
        {
            return 0;
        }
        if (choice == 1)
        {
            return m_input.ConsumeIntegral<UINT64>();
        }
        // Choices 2 and 3 both land here, favouring stamps that were given to a frame.
        return m_timestamps[m_input.ConsumeIntegralInRange<size_t>(0, m_timestamps.size() - 1)];
    }

    void FindByTimestamp()
    {
        std::unique_ptr<RequestList> pList;
        if (m_input.ConsumeBool())
        {
            pList = MakeRequestList(m_input);
        }
        // pList owns the memory and must outlive the call below.
        TargetBufferRequestInfo* pInfo = pList ? pList->pInfo : nullptr;

        TBMHolderFindRequest request = {};
        request.option               = 1;
        request.numBuffers           = m_input.ConsumeIntegralInRange<UINT32>(0, 8);
        request.targetTimestamp      = PickTimestamp();
        request.timeout              = m_input.ConsumeIntegralInRange<UINT32>(0, 5);
        request.pRequestInfo         = pInfo;
        UINT32 entries               = OutputEntries(request.numBuffers, pInfo);
        // Exactly as large as the caller sizes them: a write past the end is a heap overflow.
        UINT32                                       slots = (entries == 0) ? 1 : entries;
        // The parentheses zero the arrays, so a slot the lookup leaves untouched reads as null and
        // is skipped by GiveBack. At least one slot exists, so pHandles[0] can be read even when
        // entries is 0.
        std::unique_ptr<CHITARGETBUFFERINFOHANDLE[]> pHandles(new CHITARGETBUFFERINFOHANDLE[slots]());
        std::unique_ptr<UINT32[]>                    pSeqIds(new UINT32[slots]());
        request.phTBMHandles = entries == 0 ? nullptr : pHandles.get();
        request.pSequenceIds = entries == 0 ? nullptr : pSeqIds.get();
        if (entries == 0 && m_input.ConsumeBool())
        {
            // A caller that sized nothing still passes arrays; one slot each, never to be written.
            request.phTBMHandles = pHandles.get();
            request.pSequenceIds = pSeqIds.get();
        }
        CDKResult result = TBMHolder_FindAndGetTargetBuffers(m_pCamera->pHolder, &request);
        if (entries == 0 && request.phTBMHandles != nullptr && (pHandles[0] != nullptr))
        {
            fuzz::Fail(kTarget, "a lookup sized for no handle wrote one");
        }
        // With entries at 0 this releases nothing.
        GiveBack(pHandles.get(), entries, result);
    }

    void FindByHandle()
    {
        CHIBUFFERHANDLE bufferHandle = nullptr;
        // Either the handle of a frame added earlier, from the image port or a picked one, or a
        // 16-bit number posing as a handle.
        if (!m_seqIds.empty() && m_input.ConsumeBool())
        {
            host::HostTbm*   pTbm = m_input.ConsumeBool() ? m_pCamera->Image() : PickTbm();
            ChiStreamBuffer* pBuffer =
                pTbm->StreamBufferOf(m_seqIds[m_input.ConsumeIntegralInRange<size_t>(0, m_seqIds.size() - 1)]);
            // A frame without a stream buffer on that port leads to a search for a null handle,
            // which differs from the null pBufferHandle passed further down.
            bufferHandle = (pBuffer != nullptr) ? pBuffer->bufferInfo.phBufferHandle : nullptr;
        }
        else
        {
            bufferHandle = reinterpret_cast<CHIBUFFERHANDLE>(static_cast<uintptr_t>(m_input.ConsumeIntegral<UINT16>()));
        }
        std::unique_ptr<CHITARGETBUFFERINFOHANDLE[]> pHandles(new CHITARGETBUFFERINFOHANDLE[1]());
        std::unique_ptr<UINT32[]>                    pSeqIds(new UINT32[1]());
        TBMHolderFindRequest                         request = {};
        // Option 2 replaces 0 for one draw in six; the check for a missing handle applies to
        // option 0 alone.
        request.option        = m_input.ConsumeIntegralInRange<UINT32>(0, 5) == 0 ? 2 : 0;
        request.pBufferHandle = m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0 ? nullptr : &bufferHandle;
        request.phTBMHandles  = pHandles.get();
        request.pSequenceIds  = pSeqIds.get();
        // The search by handle acquires each frame with a 3000 ms wait: frames still being produced
        // are delivered, as the sensor would, so that the input does not stall.
        for (const std::unique_ptr<fuzz::Port>& pPort : m_pCamera->ports)
        {
            fuzz::DeliverOnWait(pPort->pTbm);
        }
        CDKResult result = TBMHolder_FindAndGetTargetBuffers(m_pCamera->pHolder, &request);
        fuzz::DrainDeliveries();
        // Delivery on wait was switched on for this lookup only, unless the setup asked for it
        // throughout.
        if (!m_pCamera->setup.deliver)
        {
            for (const std::unique_ptr<fuzz::Port>& pPort : m_pCamera->ports)
            {
                pPort->pTbm->SetWaitObserver(nullptr);
            }
        }
        if (result == CDKResultSuccess && request.option == 0 && pHandles[0] == nullptr)
        {
            fuzz::Fail(kTarget, "a lookup by buffer handle answered found without a handle");
        }
        GiveBack(pHandles.get(), 1, result);
    }

    /// The caller gives back every non-null entry, found or not.
    void GiveBack(CHITARGETBUFFERINFOHANDLE* phHandles, UINT32 entries, CDKResult /*result*/)
    {
        // Needs the zeroed arrays of its callers, because it tells a handle from an unused slot by
        // null alone.
        for (UINT32 i = 0; i < entries; i++)
        {
            if (phHandles[i] != nullptr)
            {
                TBMHolder_ReleaseTargetBuffer(m_pCamera->pHolder, phHandles[i]);
            }
        }
    }

    // Held by reference, so the provider must outlive this object.
    FuzzedDataProvider&           m_input;
    std::unique_ptr<fuzz::Camera> m_pCamera;
    // AddFrame appends to this and to m_timestamps together, so equal indexes mean the same frame;
    // nothing is ever removed.
    std::vector<UINT32>           m_seqIds;
    std::vector<UINT64>           m_timestamps;
    // Starts above zero, so a clock stamp never equals the 0 that PickTimestamp can return.
    UINT64                        m_lastTimestamp = 1000000000ull;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    fuzz::BeginInput();
    {
        // The inner scope destroys the run and its camera before EndInput is called.
        FuzzedDataProvider input(pData, size);
        LookupRun          run(input);
        run.Run();
    }
    fuzz::EndInput(kTarget);
    return 0;
}
