// Fuzz target: the frame object's operations (buffer list, custom and side buffers, OIS and copies,
// hold and release, metadata access, accessors) in any order, with indexes and sizes from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <android/log.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/frameimpl.h"
#include "hostplatform/control/hostframework.h"
#include "hostplatform/control/hostmetadata.h"
#include "support/fuzzharness.h"
#include "tbmholder/chitbmholder.h"

namespace
{

const CHAR kTarget[] = "fuzz_frame";

// A short list, so that separate steps often pick the same name and meet each other's buffers. It
// also holds an empty name and a null one, which reach the attach and lookup calls as they are.
const CHAR* const kNames[] = {"luma", "depth", "", "a-rather-long-custom-buffer-name-for-the-map", "luma2", nullptr};

/// Drops the frame's own log lines after they are formatted (their arguments are checked all the same).
void DropLine(const struct __android_logger_data* /*pData*/, const char* /*pMessage*/) {}

// Half of the draws stay close to the short buffer lists built here, including just below zero and
// just past the end; the other half may be any INT, extremes included.
INT Index(FuzzedDataProvider& input)
{
    return input.ConsumeBool() ? input.ConsumeIntegralInRange<INT>(-2, 5) : input.ConsumeIntegral<INT>();
}

// Drives one frame through one input. Run builds the frame and a second one to copy from, lets
// Step pick the operations, then gives back what is still held and checks that the frame really
// went away.
class FrameRun
{
public:
    explicit FrameRun(FuzzedDataProvider& input) : m_input(input) {}

    void Run()
    {
        // One value in eight makes the metadata operations unavailable. This is settled before the
        // frames are built, so it holds for their constructors as well as for the steps.
        host::SetMetadataOpsAvailable(m_input.ConsumeIntegralInRange<UINT32>(0, 7) != 0);
        std::vector<VxCamera::CameraBufferPtr> buffers;
        // The count is drawn once, in the loop's initialiser, and then counted down, so the list
        // has zero to three entries.
        for (UINT32 i = m_input.ConsumeIntegralInRange<UINT32>(0, 3); i > 0; i--)
        {
            // One value in eight puts a null entry into the list instead of a buffer.
            buffers.push_back(m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0 ? nullptr : Buffer());
        }
        std::vector<UINT32> physicalIds;
        for (UINT32 i = m_input.ConsumeIntegralInRange<UINT32>(0, 3); i > 0; i--)
        {
            physicalIds.push_back(m_input.ConsumeIntegralInRange<UINT32>(0, 16));
        }
        // The physical ids are drawn apart from the buffers, so the two lists may differ in
        // length, for example three buffers with one id or none.
        m_pFrame =
            std::make_shared<VxCamera::FrameImpl>(buffers, m_input.ConsumeBool() ? Metadata() : nullptr, physicalIds);
        // The source for the steps that copy from another frame. It always has one buffer,
        // metadata and one physical id, so those steps have something to copy.
        m_pOther = std::make_shared<VxCamera::FrameImpl>(std::vector<VxCamera::CameraBufferPtr>{Buffer()}, Metadata(),
                                                         std::vector<UINT32>{1});
        bool deleted = false;
        // The callback writes to a local through a reference, so the frame has to be destroyed
        // before Run returns; the resets at the end see to that.
        m_pFrame->SetDeleteCallback([&deleted](VxCamera::Frame&) { deleted = true; });

        UINT32 steps = m_input.ConsumeIntegralInRange<UINT32>(1, 40);
        // Stops once the input is used up. From then on the provider answers each range with its
        // lowest value, so further steps would only repeat case 0.
        for (UINT32 i = 0; i < steps && m_input.remaining_bytes() > 0; i++)
        {
            Step();
        }
        // Gives back the holds the steps left open, so that the frame is idle when its last
        // reference goes.
        while (m_holds > 0)
        {
            m_pFrame->ReleaseFrame();
            m_holds--;
        }
        m_pOther.reset();
        m_pFrame.reset();
        // The steps hand out no reference to the frame that should survive them, so the reset
        // above has to destroy it. A callback that did not run means that a reference leaked or
        // the callback was lost.
        if (!deleted)
        {
            fuzz::Fail(kTarget, "the frame's delete callback did not run when its last reference went");
        }
    }

private:
    // Describes a small buffer with arbitrary properties. Each call makes a new one, and
    // LLVMFuzzerTestOneInput later counts those still alive, so a reference the frame fails to
    // drop shows up there.
    VxCamera::CameraBufferPtr Buffer()
    {
        host::CameraBufferDescription description;
        description.width       = m_input.ConsumeIntegralInRange<UINT32>(0, 64);
        description.height      = m_input.ConsumeIntegralInRange<UINT32>(0, 64);
        description.stride      = description.width;
        description.sliceHeight = description.height;
        description.format      = m_input.ConsumeIntegralInRange<INT32>(0, 40);
        // Drawn independently of the dimensions: a 64 by 64 buffer may have a size of 0, and an
        // empty one 4096 bytes. The frame's code cannot count on the two agreeing.
        description.size        = m_input.ConsumeIntegralInRange<UINT64>(0, 4096);
        description.fd          = m_input.ConsumeIntegralInRange<INT>(-1, 64);
        description.handBack    = m_input.ConsumeIntegralInRange<INT32>(0, 1);
        return host::MakeCameraBuffer(description);
    }

    // Builds frame metadata with zero to three entries, some of them null, and keeps a reference
    // to the result in m_metadata for the rest of the run.
    std::shared_ptr<VxCamera::VevFrameMetadata> Metadata()
    {
        std::shared_ptr<VxCamera::VevFrameMetadata> pMeta = std::make_shared<VxCamera::VevFrameMetadata>();
        pMeta->m_frameNumber                              = m_input.ConsumeIntegral<UINT64>();
        pMeta->m_pChiNodeInterface                        = m_input.ConsumeBool() ? host::NodeInterface() : nullptr;
        pMeta->m_hChiHandle                               = m_input.ConsumeIntegral<UINT32>();
        pMeta->m_isRealtime                               = m_input.ConsumeIntegralInRange<UINT32>(0, 1);
        // Without the setter the frame has metadata but no function to write tags with, a case the
        // two tag writers in step 15 can then meet.
        pMeta->m_pSetTagValue                             = m_input.ConsumeBool() ? ChiTBMHolder::SetTagValue : nullptr;
        for (UINT32 i = m_input.ConsumeIntegralInRange<UINT32>(0, 3); i > 0; i--)
        {
            if (m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0)
            {
                // A null entry keeps its place in the list, so the entries after it retain their
                // index.
                pMeta->m_chiMetaInfos.push_back(nullptr);
                continue;
            }
            std::shared_ptr<VxCamera::ChiMetaInfo> pInfo = std::make_shared<VxCamera::ChiMetaInfo>();
            // Ownership passes from the pointer NewMetadata returns to the shared one, so the
            // metadata lives as long as something refers to this entry.
            pInfo->m_pChiMetadata                        = std::shared_ptr<ChiMetadata>(host::NewMetadata().release());
            ChiMetadata& metadata                        = *pInfo->m_pChiMetadata;
            host::SetTagValue(metadata, ChiTagSensorTimestamp, m_input.ConsumeIntegral<INT64>());
            // This tag and the next are written only on some draws, so that readers also meet
            // metadata in which they are absent. The sensor timestamp above is written in each
            // entry.
            if (m_input.ConsumeBool())
            {
                host::SetTagValue(metadata, host::FindVendorTag(host::CaptureSection, "timeIndex"),
                                  m_input.ConsumeIntegral<INT64>());
            }
            if (m_input.ConsumeBool())
            {
                host::SetTagValue(metadata, host::FindVendorTag(host::CaptureSection, "previewCameraIndex"),
                                  m_input.ConsumeIntegral<UINT8>());
            }
            if (m_input.ConsumeBool())
            {
                // The handle word of the copy, as frames from held buffers carry it.
                std::memcpy(&pInfo->m_metadataHandle, static_cast<const VOID*>(&metadata),
                            sizeof(pInfo->m_metadataHandle));
            }
            pMeta->m_chiMetaInfos.push_back(pInfo);
        }
        // The empty check has to come before the look at entry 0, and that entry may itself be
        // null.
        if (m_input.ConsumeBool() && !pMeta->m_chiMetaInfos.empty() && pMeta->m_chiMetaInfos[0] != nullptr)
        {
            // Hands over a plain pointer that keeps nothing alive. It stays valid because
            // m_metadata holds the entry until the run object is destroyed, after which
            // LLVMFuzzerTestOneInput clears it.
            host::SetNodeInterfaceMetadata(pMeta->m_chiMetaInfos[0]->m_pChiMetadata.get());
        }
        m_metadata.push_back(pMeta);
        return pMeta;
    }

    // Three of the four choices give tags the host knows, two of which Metadata writes, so that
    // lookups often succeed; the last gives an arbitrary 32-bit id.
    UINT32 AnyTag()
    {
        switch (m_input.ConsumeIntegralInRange<UINT32>(0, 3))
        {
        case 0:
            return ChiTagSensorTimestamp;
        case 1:
            return host::FindVendorTag(host::CaptureSection, "timeIndex");
        case 2:
            return ChiTagJpegOrientation;
        default:
            return m_input.ConsumeIntegral<UINT32>();
        }
    }

    /// Output pointers are null only where the frame's contract checks them.
    void Step()
    {
        VxCamera::FrameImpl& frame = *m_pFrame;
        // Values 0 to 18 have a case of their own, and 19 goes to the default. A new case needs
        // the upper bound raised with it, or it is never drawn.
        switch (m_input.ConsumeIntegralInRange<UINT32>(0, 19))
        {
        case 0:
        {
            UINT32 width = 0, height = 0, size = 0;
            INT    format = 0;
            // One index serves the whole group, so the getters are asked about the same slot,
            // whether it exists or not.
            INT    index  = Index(m_input);
            frame.getBuffer(index);
            frame.getFrameSizeInfo(&width, &height, &size, index);
            frame.getActualSize(&width, &height);
            frame.getStride(index);
            frame.getSliceHeight(index);
            frame.getShareFd(index);
            frame.getGraphicBuffer(index);
            frame.getFormat(&format, index);
            break;
        }
        case 1:
            // The cast turns negative indexes into very large ones: -2 becomes 4294967294.
            frame.InsertBuffer(static_cast<UINT32>(Index(m_input)), m_input.ConsumeBool() ? Buffer() : nullptr);
            break;
        case 2:
            frame.addBuffer(m_input.ConsumeBool() ? Buffer() : nullptr);
            break;
        case 3:
        {
            bool withCallback = m_input.ConsumeBool();
            // Nothing here removes the callback again, so deletions are tried without one only
            // until a step first sets it.
            if (withCallback)
            {
                frame.SetDeleteBuffer([](VxCamera::Frame&, INT) {});
            }
            frame.deleteBuffer(m_input.ConsumeBool() ? m_pOther : nullptr, Index(m_input));
            frame.VevCreateFrame(m_input.ConsumeBool() ? Buffer() : nullptr);
            break;
        }
        case 4:
        {
            INT                size = m_input.ConsumeIntegralInRange<INT>(-4, 2048);
            // A size of zero or less gives an empty vector and so a null pointer, passed along
            // with that size. One value in eight also passes null with a positive size. The bytes
            // are gone when the case ends, so a frame that kept the pointer instead of a copy
            // would be left with a dangling one.
            std::vector<UINT8> bytes(size > 0 ? static_cast<size_t>(size) : 0, 0x5A);
            frame.attachCustomBuffer(bytes.empty() || m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0 ? nullptr
                                                                                                        : bytes.data(),
                                     size, m_input.PickValueInArray(kNames));
            break;
        }
        case 5:
        {
            VxCamera::CustomBufferMap map;
            for (UINT32 i = m_input.ConsumeIntegralInRange<UINT32>(0, 3); i > 0; i--)
            {
                const CHAR* pName                  = m_input.PickValueInArray(kNames);
                // A std::string cannot be made from null, so the null name is mapped to the empty
                // one. Equal names share an entry, and the later buffer replaces the earlier, so
                // the map may hold fewer entries than were drawn.
                map[pName == nullptr ? "" : pName] = m_input.ConsumeBool() ? Buffer() : nullptr;
            }
            frame.insertCustomBuffer(map);
            frame.GetCustomBuffer();
            frame.GetCustomBufferNames();
            frame.GetCustomBufferSize();
            break;
        }
        case 6:
        {
            VOID* pData = nullptr;
            INT   size  = -1;
            frame.GetCustomBufferByName(m_input.PickValueInArray(kNames), &pData, size);
            // Detached on one value in four only, so that custom buffers usually stay attached and
            // later steps find them.
            if (m_input.ConsumeIntegralInRange<UINT32>(0, 3) == 0)
            {
                frame.detachCustomBuffer();
            }
            break;
        }
        case 7:
        {
            INT                size = m_input.ConsumeIntegralInRange<INT>(-4, 1024);
            // As with custom buffers, the source bytes end with this case, while the frame may be
            // asked for its depth data again in a later step.
            std::vector<UINT8> bytes(size > 0 ? static_cast<size_t>(size) : 0, 0x33);
            frame.attachDepthBuffer(bytes.empty() ? nullptr : bytes.data(), size);
            VOID* pData = nullptr;
            INT   got   = 0;
            frame.getDepthBuffer(m_input.ConsumeBool() ? &pData : nullptr, m_input.ConsumeBool() ? &got : nullptr);
            break;
        }
        case 8:
        {
            frame.attachRGBDBuffer(m_input.ConsumeBool() ? Buffer() : nullptr,
                                   m_input.ConsumeBool() ? Buffer() : nullptr, Index(m_input));
            VOID* pFirst  = nullptr;
            VOID* pSecond = nullptr;
            INT   size    = 0;
            // The second output is passed in each call; only the first one and the size are
            // sometimes null.
            frame.getRGBDBuffer(m_input.ConsumeBool() ? &pFirst : nullptr, &pSecond,
                                m_input.ConsumeBool() ? &size : nullptr);
            if (m_input.ConsumeBool())
            {
                frame.detachRGBDBuffer();
            }
            break;
        }
        case 9:
        {
            // The size given is drawn apart from the buffer's own, so it can be negative or exceed
            // the 4096 bytes a buffer has at most.
            frame.AttachLumBuffer(m_input.ConsumeBool() ? Buffer() : nullptr,
                                  m_input.ConsumeIntegralInRange<INT>(-4, 8192));
            VOID* pData = nullptr;
            INT   size  = 0;
            frame.GetLumBuffer(m_input.ConsumeBool() ? &pData : nullptr, m_input.ConsumeBool() ? &size : nullptr);
            frame.AttachRefYuvBuffer(m_input.ConsumeBool() ? Buffer() : nullptr);
            frame.AttachRefRawBuffer(m_input.ConsumeBool() ? Buffer() : nullptr);
            frame.AttachRefBodyMaskBuffer(m_input.ConsumeBool() ? Buffer() : nullptr);
            break;
        }
        case 10:
        {
            INT index = Index(m_input);
            frame.AttachWarpInfo(m_input.ConsumeBool() ? std::make_shared<vdh_warp_info>() : nullptr,
                                 m_input.ConsumeBool() ? std::make_shared<vdh_warp_roi>() : nullptr, index);
            std::shared_ptr<vdh_warp_info> pInfo;
            std::shared_ptr<vdh_warp_roi>  pRoi;
            // The lookup and the detach draw indexes of their own, so they may hit the entry just
            // attached, one from an earlier step, or none.
            frame.GetWarpInfo(pInfo, pRoi, Index(m_input));
            if (m_input.ConsumeBool())
            {
                frame.DetachWarpInfo(Index(m_input));
            }
            break;
        }
        case 11:
        {
            INT                                   count = m_input.ConsumeIntegralInRange<INT>(-2, 300);
            // The vector has max(count, 0) records, so a positive count always matches the data,
            // and a count of -2 goes out with a null pointer.
            std::vector<VxCamera::FrameOisRecord> records(count > 0 ? static_cast<size_t>(count) : 0);
            for (VxCamera::FrameOisRecord& record : records)
            {
                // One input byte fills a whole record, so even 300 records use up only 300 bytes
                // of input and leave some for later steps.
                std::memset(record.bytes, m_input.ConsumeIntegral<UINT8>(), sizeof(record.bytes));
            }
            frame.SetOISData(records.empty() ? nullptr : records.data(), count);
            VOID* pData = nullptr;
            INT   got   = 0;
            frame.GetOISData(m_input.ConsumeBool() ? &pData : nullptr, got);
            break;
        }
        case 12:
            // Copies from the second frame, or from null to take the path without a source.
            frame.attachBuffers(m_input.ConsumeBool() ? m_pOther.get() : nullptr, m_input.ConsumeBool());
            break;
        case 13:
            if (m_input.ConsumeBool())
            {
                // Only holds the frame granted are counted, so the number of releases later
                // matches them.
                m_holds += frame.HoldFrame() ? 1 : 0;
            }
            else if (m_holds > 0 && frame.ReleaseFrame())
            {
                m_holds--;
            }
            else
            {
                frame.ValidateFrame();
                if (m_holds == 0)
                {
                    // A busy frame is waited for up to five seconds: only an idle one is invalidated.
                    frame.InvalidateFrame();
                }
            }
            break;
        case 14:
        {
            UINT32 tag  = AnyTag();
            // The type is drawn apart from the tag, so a tag may be asked for under a type that
            // does not fit it.
            auto   type = static_cast<ChiMetadataType>(m_input.ConsumeIntegralInRange<UINT32>(0, 3));
            frame.GetMetaData(tag, type, m_input.ConsumeIntegral<UINT32>(),
                              m_input.ConsumeIntegralInRange<UINT32>(0, 4), m_input.ConsumeBool());
            frame.GetRealtimeMetaData(tag, type, m_input.ConsumeIntegral<UINT32>());
            frame.GetDataList(tag, type, m_input.ConsumeIntegral<UINT32>(), 0);
            frame.GetDynamicMetaByCamId(m_input.ConsumeIntegralInRange<UINT32>(0, 4), type,
                                        m_input.ConsumeIntegral<UINT32>(), 0);
            frame.GetPSMetaData(tag, m_input.ConsumeIntegral<UINT32>(), 0);
            break;
        }
        case 15:
        {
            UINT32 tag = AnyTag();
            // A known tag is written with its own count, as the stack does: another count is the
            // writer's broken contract, which the host records. Unknown tags take any count.
            UINT32 count =
                host::TagCount(tag) != 0 ? host::TagCount(tag) : m_input.ConsumeIntegralInRange<UINT32>(0, 4);
            // Room for `count` values of any element size the registry gives.
            UINT32             element = host::TagElementSize(tag) == 0 ? 8 : host::TagElementSize(tag);
            // The extra byte keeps the vector from being empty at a count of 0, so that data()
            // points to real storage. A count of 4 with 8-byte elements gives 33 bytes. The cast
            // makes the product a size_t one.
            std::vector<UINT8> value(static_cast<size_t>(count) * element + 1, 0x11);
            if (m_input.ConsumeBool())
            {
                // Null values are passed with the count unchanged, so the writer has to look at
                // the pointer as well as the count.
                frame.SetMetaData(tag, m_input.ConsumeBool() ? value.data() : nullptr, count);
            }
            else
            {
                frame.SetMetaTagValue(tag, m_input.ConsumeBool() ? value.data() : nullptr, count, 0,
                                      m_input.ConsumeIntegralInRange<UINT32>(0, 4));
            }
            break;
        }
        case 16:
        {
            ChiVendorTagBaseInfo info = {};
            frame.GetVendorTagBase(&info);
            frame.GetCameraID();
            frame.GetRequestID();
            INT unused = 0;
            // The same index goes to the address, timestamp and logical id getters, so their
            // answers concern one slot.
            INT index  = Index(m_input);
            frame.getMdBufferAddr(&unused, index);
            frame.getTimestamp(index);
            frame.getRealTimestamp(index);
            frame.GetTimeIndex(index);
            INT logicalId = 0;
            frame.getBufferLogicalId(&logicalId, index);
            frame.SetCaptureTimestamp();
            break;
        }
        case 17:
        {
            INT    index    = Index(m_input);
            INT    sensorId = 0;
            UINT32 word     = 0;
            frame.getBufferSensorId(m_input.ConsumeBool() ? &sensorId : nullptr, index);
            frame.GetPhysicalCameraID(index);
            frame.getDropFlag(m_input.ConsumeBool() ? &word : nullptr);
            frame.GetSensorModeIndex(m_input.ConsumeBool() ? &word : nullptr);
            frame.GetColorFilterArrayType(m_input.ConsumeBool() ? &word : nullptr);
            frame.GetBpp(m_input.ConsumeBool() ? &word : nullptr);
            frame.getExParamsData(index);
            // The address of a member is passed rather than that of a local, so it stays valid if
            // the frame keeps it beyond this step. The index is a fresh draw, not the one just
            // read.
            frame.setExParamsData(Index(m_input), m_input.ConsumeBool() ? &m_exParams : nullptr);
            UINT32 left = 0, top = 0, width = 0, height = 0;
            frame.GetframeDimension(&left, &top, &width, &height);
            frame.GetcropInfo(&left, &top, &width, &height);
            break;
        }
        case 18:
        {
            // The frame owns the data it is given and frees it as an array.
            capture_exif_info exifs = {};
            UINT32            size  = m_input.ConsumeIntegralInRange<UINT32>(0, 512);
            // Allocated with new[] to match the way the frame frees it, and zero-filled so that no
            // uninitialised bytes are read. One value in eight gives null with a non-zero size.
            exifs.data = (size == 0 || m_input.ConsumeIntegralInRange<UINT32>(0, 7) == 0) ? nullptr : new UINT8[size]();
            exifs.size = size;
            frame.SetCaptureExifs(exifs);
            UINT8* pData = nullptr;
            UINT32 got   = 0;
            // The pointer received still belongs to the frame, so it is not freed here.
            frame.GetCaptureExifs(&pData, got);
            break;
        }
        default:
        {
            // The array has exactly the size the frame's jitter data has, and serves as source
            // first and as destination afterwards.
            UINT8 jitter[VxCamera::FrameJitterDataBytes] = {};
            frame.SetJitterData(jitter);
            frame.GetJitterData(jitter);
            fDResultForPortraitInfoN faces = {};
            // Returns fewer bytes than asked for when the input runs short; the rest of the record
            // then stays zero.
            std::vector<UINT8>       bytes = m_input.ConsumeBytes<UINT8>(sizeof(faces));
            // An empty vector may have a null data(), which memcpy must not be given even for a
            // length of 0.
            if (!bytes.empty())
            {
                std::memcpy(&faces, bytes.data(), bytes.size());
            }
            frame.SetFacePortraitInfo(faces);
            std::string name;
            frame.getJpegName(name);
            INT seqId = 0;
            frame.getRefindexSeqId(seqId);
            frame.getSeqId(seqId);
            FLOAT ratio = 0;
            frame.GetZoomRatio(ratio);
            break;
        }
        }
    }

    FuzzedDataProvider&                                      m_input;
    std::shared_ptr<VxCamera::FrameImpl>                     m_pFrame;
    std::shared_ptr<VxCamera::FrameImpl>                     m_pOther;
    // Keeps the metadata of both frames alive until the run object is destroyed, also for the node
    // interface, which has only a plain pointer to it.
    std::vector<std::shared_ptr<VxCamera::VevFrameMetadata>> m_metadata;
    // Holds granted and not yet released. It decides whether a release may be tried and whether
    // the frame is idle enough to be invalidated.
    UINT32                                                   m_holds    = 0;
    UINT64                                                   m_exParams = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*pArgv*/)
{
    // libFuzzer calls this once before the first input, so the logger is in place for each run.
    // The lowest priority is let through so that verbose lines are formatted too instead of being
    // filtered out early.
    __android_log_set_logger(DropLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    fuzz::BeginInput();
    // Clears what the previous input left in the host, so that an input gives the same result
    // alone as in a long session.
    host::ResetFramework();
    {
        FuzzedDataProvider input(pData, size);
        // The inner scope destroys the run, and with it the metadata and the frames, before the
        // buffers are counted below.
        FrameRun           run(input);
        run.Run();
    }
    // The metadata this may point to went with the run, so the pointer is cleared before the next
    // input can reach it.
    host::SetNodeInterfaceMetadata(nullptr);
    // Both frames are gone by now, so a buffer still alive has a reference that was never dropped.
    if (host::LiveCameraBufferCount() != 0)
    {
        fuzz::Fail(kTarget, std::to_string(host::LiveCameraBufferCount()) + " camera buffers outlived the frames");
    }
    fuzz::EndInput(kTarget);
    return 0;
}
