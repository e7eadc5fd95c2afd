// ChiTBMHolder's debug dumps of ZSL RAW frames, with faces drawn in, and their metadata text.
#define CHX_LOG_FILE "chiselectzslframes"

#include <algorithm>

#include "chi/cdkutils.h"
#include "chi/chibuffermanager.h"
#include "common/chxlog.h"
#include "common/streambufferlength.h"
#include "device/devicepath.h"
#include "scoring/dumpfiles.h"
#include "scoring/faceoutline.h"
#include "scoring/samplebounds.h"
#include "select/zslselectrecords.h"
#include "tbmholder/chitbmholder.h"

namespace
{
const SIZE_T kPathSize     = 512;
const SIZE_T kTimeTextSize = 64;

/// Bits per pixel the metadata dump maps its frames with.
const UINT32 kDumpRawBits = 12;

/// The image TBM of the holder's current mode and its target key.
struct ImageQueue
{
    // The TBM and its key belong together: PeekFrame looks the target up by the key's address, so
    // a key from the other mode would not name a target of this TBM.
    CHITargetBufferManager* pTbm;
    ChiStream*              pKey;
};

// Picks the pair afresh from the holder's fields on each call. The TBM may be null, so both dump
// methods test it before they peek.
ImageQueue ImageQueueOf(const ChiTBMHolder& holder)
{
    // Just the value 1 selects the sub-image pair; any other value falls through to the normal
    // image pair.
    if (holder.m_isSHDRMode == 1)
    {
        return ImageQueue{holder.m_pSubImageTargetBufferManager, holder.m_pSubImageStream};
    }
    return ImageQueue{holder.m_pImageTargetBufferManager, holder.m_pImageStream};
}

/// One frame peeked from the image TBM and mapped into the CPU; given back by Unmap.
struct MappedFrame
{
    // Filled in two steps: PeekFrame sets the handle, the stream buffer and the stream, then
    // MapFrame sets the size and the host address. The null defaults let each step's failure be
    // told from its result.
    CHITARGETBUFFERINFOHANDLE hBuffer       = nullptr;
    ChiStreamBuffer*          pStreamBuffer = nullptr;
    const ChiStream*          pStream       = nullptr;
    UINT32                    size          = 0;
    VOID*                     pHost         = nullptr;
};

/// Bytes of a width × height image at `bits` per pixel, in 32-bit arithmetic.
UINT32 RawImageBytes(const ChiStream& stream, UINT32 bits)
{
    // Counts tightly packed pixels without row padding: 4000 x 3000 at 12 bits gives 288,000,000 /
    // 16 = 18,000,000 bytes. The product is formed before the division, so at 12 bits the image
    // may have at most 178,956,970 pixels before it wraps.
    return (stream.width * stream.height * 2 * bits) / 16;
}

/// Peeks `sequenceId` and finds its stream buffer. False (nothing held) when there is no handle or no
/// stream buffer.
bool PeekFrame(const ImageQueue& queue, UINT32 sequenceId, MappedFrame& frame)
{
    // The call's result is not looked at; a handle still null afterwards is the sign of failure,
    // which is why the frame must come in freshly constructed.
    queue.pTbm->GetTargetBuffers(sequenceId, 1, &frame.hBuffer, 1, nullptr, 0, TargetBufferPeek, TargetBufferTimeoutMs);
    if (frame.hBuffer == nullptr)
    {
        return false;
    }
    // The target is identified by the stream's address passed as an integer, not by an index.
    frame.pStreamBuffer = static_cast<ChiStreamBuffer*>(
        queue.pTbm->GetTarget(frame.hBuffer, static_cast<UINT64>(reinterpret_cast<uintptr_t>(queue.pKey))));
    // The stream recorded in the buffer is preferred, because its width and height decide the
    // mapped size and the file names. The queue's key stands in when the buffer names no stream.
    frame.pStream = (frame.pStreamBuffer != nullptr && frame.pStreamBuffer->pStream != nullptr)
                        ? frame.pStreamBuffer->pStream
                        : queue.pKey;
    // A missing stream buffer can still have a stream here, taken from the key, so both are
    // tested. The handle goes back at once, since callers do not call UnmapAndRelease after a
    // false result.
    if (frame.pStreamBuffer == nullptr || frame.pStream == nullptr)
    {
        CHX_LOG_CONFIG("streambuffer is NULL");
        queue.pTbm->ReleaseTargetBuffer(frame.hBuffer);
        frame.hBuffer = nullptr;
        return false;
    }
    return true;
}

// Needs a frame for which PeekFrame returned true. A failed mapping leaves pHost null and the
// handle still held, so the caller must test pHost before touching pixels and still hand the frame
// to UnmapAndRelease.
VOID MapFrame(MappedFrame& frame, UINT32 bits)
{
    // A 12-bit size asked of a RAW10 buffer would reach past its end: never map more than the buffer holds.
    frame.size          = RawImageBytes(*frame.pStream, bits);
    UINT32 bufferLength = 0;
    // For a packed 10-bit 4000 x 3000 buffer of 15,000,000 bytes, the 12-bit request of 18,000,000
    // is cut to 15,000,000. When no length can be found, the computed size stands.
    if (StreamBufferLength(*frame.pStream, &bufferLength) && bufferLength < frame.size)
    {
        frame.size = bufferLength;
    }
    // This size is used again for drawing, for writing the file and for unmapping, so it must not
    // change while the frame is mapped.
    frame.pHost = CHIBufferManager::GetCPUAddress(&frame.pStreamBuffer->bufferInfo, frame.size);
    if (frame.pHost == nullptr)
    {
        CHX_LOG_CONFIG("pHostptr is null");
    }
}

// Call once for each successful PeekFrame. The mapping ends before the handle is released, because
// the handle is what keeps the buffer held.
VOID UnmapAndRelease(const ImageQueue& queue, MappedFrame& frame)
{
    CHIBufferManager::PutCPUAddress(&frame.pStreamBuffer->bufferInfo, frame.size, frame.pHost);
    queue.pTbm->ReleaseTargetBuffer(frame.hBuffer);
    // Clears the stale handle and pointers, so that nothing can reach the returned buffer through
    // this record.
    frame = MappedFrame();
}

/// The sequence id an offset names: consumer list from its end for a negative offset, producer
/// list otherwise. False when the offset lies outside the list.
bool SequenceIdOf(const std::vector<UINT32>& consumerList, const std::vector<UINT32>& producerList, INT32 offset,
                  UINT32& sequenceId)
{
    if (offset < 0)
    {
        // Widened to signed 64 bits so that a sum below zero stays negative instead of wrapping as
        // a size. With 5 consumer frames, offset -1 gives index 4, the last one, while -6 gives -1
        // and is refused.
        INT64 index = static_cast<INT64>(consumerList.size()) + offset;
        if (index < 0)
        {
            return false;
        }
        sequenceId = consumerList[static_cast<size_t>(index)];
        return true;
    }
    // Offset 0 names the first producer entry, so an empty producer list refuses it too. The
    // offset is known not to be negative here, so the cast keeps its value.
    if (static_cast<size_t>(offset) >= producerList.size())
    {
        return false;
    }
    sequenceId = producerList[static_cast<size_t>(offset)];
    return true;
}

/// Draws the frame's faces, logging each as the metadata dump does.
VOID DrawDumpFaces(const MappedFrame& frame, UINT32 sequenceId, INT32 offset, INT32 slot,
                   const fDResultForPortraitInfoN& faces)
{
    // The count comes with the face record and may exceed what the record holds; bounding it keeps
    // the loop inside the MaxFrameFaces entries.
    INT32 count = BoundedCount(PortraitFaceCount(faces), static_cast<INT32>(MaxFrameFaces), "dumped face");
    for (INT32 i = 0; i < count; i++)
    {
        FaceRectInfo face = PortraitFace(faces, static_cast<UINT32>(i));
        CHX_LOG_INFO("dump zslraw, final face, frame is %d, offset is %d, consumerListSize + offset %d faceNum %d: "
                     "left is %d, right is %d, top is %d, bottom is %d",
                     static_cast<INT32>(sequenceId), offset, slot, i, face.left, face.right, face.top, face.bottom);
    }
    // The caller's record is const, so the bounded count is set in a copy, and the drawing below
    // sees the same limit as the loop above.
    fDResultForPortraitInfoN bounded = faces;
    SetPortraitFaceCount(bounded, static_cast<UINT32>(count));
    // The outlines go straight into the mapped buffer, not into a copy, so a file written from
    // pHost afterwards contains them.
    DrawFaceOutlines(static_cast<BYTE*>(frame.pHost), frame.size, frame.pStream->width, frame.pStream->height, bounded);
}

/// The per-frame lists a metadata dump reads.
struct DumpLists
{
    // These are references, so the caller's lists must outlive this record. The two id lists are
    // read by offset, the others by slot.
    const std::vector<UINT32>&                   consumerList;
    const std::vector<UINT32>&                   producerList;
    const ZeroedSlots<FLOAT>&                    focusValue;
    const std::vector<UINT64>&                   wallClockTimestamps;
    const ZeroedSlots<UINT32>&                   exposureTime;
    const ZeroedSlots<UINT32>&                   rollingShutterSkew;
    const ZeroedSlots<UINT64>&                   frameTimeStamp;
    const ZeroedSlots<gyrodata_s>&               gyroData;
    const ZeroedSlots<oisdata_s>&                oisData;
    const ZeroedSlots<fDResultForPortraitInfoN>& faceInfo;

    // DumpFrameFiles indexes all the per-slot lists without further checks, so a slot must pass
    // here first. A per-slot list added to this struct needs its test here as well.
    bool Contains(INT32 slot) const
    {
        // The sign is tested before the cast, since a negative slot would turn into a huge size.
        return focusValue.Contains(slot) && exposureTime.Contains(slot) && rollingShutterSkew.Contains(slot) &&
               frameTimeStamp.Contains(slot) && gyroData.Contains(slot) && oisData.Contains(slot) &&
               faceInfo.Contains(slot) && slot >= 0 && static_cast<size_t>(slot) < wallClockTimestamps.size();
    }
};

/// Where one frame of a metadata dump goes.
struct DumpTarget
{
    const CHAR* pDirectory;
    UINT32      sequenceId;
    // Selects the entries in DumpLists, whereas sequenceId just labels the file names and log
    // lines.
    INT32       slot;
    bool        reference; ///< the first offset: the "_reference" names
};

/// The RAW image and the metadata text of one mapped frame, with its faces drawn in first.
VOID DumpFrameFiles(const MappedFrame& frame, const DumpLists& lists, const DumpTarget& target, MetaDumpHeader& header)
{
    // The caller must have set header.offset already, because the log lines, both file names and
    // the metadata text take it from there.
    INT32 slot = target.slot;
    DrawDumpFaces(frame, target.sequenceId, header.offset, slot, lists.faceInfo[slot]);

    const CHAR* pSuffix = target.reference ? "_reference" : "";
    INT32       width   = static_cast<INT32>(frame.pStream->width);
    INT32       height  = static_cast<INT32>(frame.pStream->height);
    CHAR        rawPath[kPathSize];
    // For sequence id 120, offset -2 and a 4000 x 3000 reference frame, the name ends in
    // _120_-2_4000x3000_reference.raw, after the wall clock timestamp.
    CdkUtils::SNPrintF(rawPath, sizeof(rawPath), "%s/zsl_inputimage_timestamp_%lu_%d_%d_%dx%d%s.raw", target.pDirectory,
                       lists.wallClockTimestamps[slot], static_cast<INT32>(target.sequenceId), header.offset, width,
                       height, pSuffix);
    // A failed image write is just logged; the metadata text is still attempted.
    if (WriteDumpFile(rawPath, frame.pHost, frame.size))
    {
        CHX_LOG_CONFIG("write raw file %s", rawPath);
    }
    else
    {
        CHX_LOG_CONFIG("fopen raw file %s fail", rawPath);
    }

    // One header serves all frames of a dump, so each per-frame field has to be overwritten here,
    // or it would carry the previous frame's value into this text.
    header.width              = frame.pStream->width;
    header.height             = frame.pStream->height;
    header.exposureTime       = lists.exposureTime[slot];
    header.rollingShutterSkew = lists.rollingShutterSkew[slot];
    header.frameTimeStamp     = lists.frameTimeStamp[slot];
    header.sensorTimestamp    = lists.wallClockTimestamps[slot];
    header.focusValue         = lists.focusValue[slot];
    CHAR metaPath[kPathSize];
    // Same name as the image apart from the extension, so the two files can be paired.
    CdkUtils::SNPrintF(metaPath, sizeof(metaPath), "%s/zsl_inputimage_timestamp_%lu_%d_%d_%dx%d%s.txt",
                       target.pDirectory, lists.wallClockTimestamps[slot], static_cast<INT32>(target.sequenceId),
                       header.offset, width, height, pSuffix);
    if (WriteMetaDumpFile(metaPath, header, lists.gyroData[slot], lists.oisData[slot]))
    {
        CHX_LOG_CONFIG("write Meta file %s", metaPath);
    }
    else
    {
        CHX_LOG_CONFIG("fopen meta %s fail", metaPath);
    }
}
} // namespace

// Makes one directory per call and writes an image and a text file into it for each offset that
// can be resolved, peeked and mapped. A frame that cannot is skipped, while a missing directory or
// image TBM ends the dump.
VOID ChiTBMHolder::DumpRawAndMeta(const std::vector<UINT32>& consumerList, const std::vector<UINT32>& producerList,
                                  const std::vector<INT32>& offsets, const ZeroedSlots<FLOAT>& focusValue,
                                  const std::vector<UINT64>& wallClockTimestamps,
                                  const ZeroedSlots<UINT32>& exposureTime,
                                  const ZeroedSlots<UINT32>& rollingShutterSkew,
                                  const ZeroedSlots<UINT64>& frameTimeStamp, UINT64 apkcaptime,
                                  const ZeroedSlots<gyrodata_s>& gyroData, const ZeroedSlots<oisdata_s>& oisData,
                                  INT bestOffset, INT aeChangeFlag, INT deviceType, const CHAR* pGyroSensorName,
                                  const CHAR*                                  pOisSensorName,
                                  const ZeroedSlots<fDResultForPortraitInfoN>& faceInfo) const
{
    CHAR timeText[kTimeTextSize];
    DumpTimeText(timeText, sizeof(timeText));
    CHAR directory[kPathSize];
    CdkUtils::SNPrintF(directory, sizeof(directory), "%s/zsl_inputimage_time_%s_select%d", DumpDirectory, timeText,
                       bestOffset);
    // Done before any frame is peeked, so returning here leaves no buffer held.
    if (DevicePath::MakeDirectory(directory, 0777) < 0)
    {
        CHX_LOG_ERROR("mkdir %s fail!!", directory);
        return;
    }

    DumpLists lists = {
        consumerList, producerList, focusValue, wallClockTimestamps, exposureTime, rollingShutterSkew, frameTimeStamp,
        gyroData,     oisData,      faceInfo};
    // Values common to the whole dump are set once here; the offset and the frame's own values
    // follow inside the loop.
    MetaDumpHeader header  = {};
    header.pGyroSensorName = pGyroSensorName;
    header.pOisSensorName  = pOisSensorName;
    header.deviceType      = deviceType;
    header.cameraId        = m_phyCameraId;
    header.aeChangeFlag    = aeChangeFlag;
    header.apkcaptime      = apkcaptime;
    // A wide position counter: every offset is dumped, however long the list.
    for (size_t position = 0; position < offsets.size(); position++)
    {
        UINT32 sequenceId = 0;
        INT32  slot       = FrameSlot(ListCount(consumerList), offsets[position]);
        // The id finds the buffer and the slot finds the recorded values, so both must be valid.
        // Checking before the peek means the skip has nothing to give back.
        if (!SequenceIdOf(consumerList, producerList, offsets[position], sequenceId) || !lists.Contains(slot))
        {
            CHX_LOG_ERROR("offset %d names no frame of the lists (consumer %zu, producer %zu, frame index %d), "
                          "not dumped",
                          offsets[position], consumerList.size(), producerList.size(), slot);
            continue;
        }
        ImageQueue queue = ImageQueueOf(*this);
        if (queue.pTbm == nullptr)
        {
            CHX_LOG_ERROR("DumpRawAndMeta failed");
            return;
        }
        MappedFrame frame;
        if (!PeekFrame(queue, sequenceId, frame))
        {
            // PeekFrame has already returned any handle it got, so nothing leaks by moving on.
            continue;
        }
        MapFrame(frame, kDumpRawBits);
        if (frame.pHost != nullptr)
        {
            header.offset = offsets[position];
            // The reference mark is tied to the first position in the list, not to the first frame
            // written: if that offset is skipped, no file gets the suffix.
            DumpFrameFiles(frame, lists, DumpTarget{directory, sequenceId, slot, position == 0}, header);
        }
        // Reached whether or not the mapping worked, because the peeked handle is held in both
        // cases.
        UnmapAndRelease(queue, frame);
    }
}

// Dumps one frame by sequence id, image only, directly into DumpDirectory. It shares the peek, map
// and release order of DumpRawAndMeta but needs no per-frame lists.
VOID ChiTBMHolder::DumpConsumerRaw(INT sequenceId, const fDResultForPortraitInfoN& faces) const
{
    ImageQueue queue = ImageQueueOf(*this);
    if (queue.pTbm == nullptr)
    {
        CHX_LOG_ERROR("DumpRawAndMeta failed");
        return;
    }
    MappedFrame frame;
    if (!PeekFrame(queue, static_cast<UINT32>(sequenceId), frame))
    {
        return;
    }
    // The stream's own depth is used here instead of kDumpRawBits: at 10 bits, 4000 x 3000 asks
    // for 15,000,000 bytes.
    UINT32 bits = frame.pStream->rawBitDepth;
    CHX_LOG_ERROR("in dumpconsumeraw, w %d h %d, bit %d!", static_cast<INT32>(frame.pStream->width),
                  static_cast<INT32>(frame.pStream->height), static_cast<INT32>(bits));
    MapFrame(frame, bits);
    if (frame.pHost != nullptr)
    {
        CHAR timeText[kTimeTextSize];
        DumpTimeText(timeText, sizeof(timeText));
        // A copy again, as the caller's faces are const and their count has to be bounded before
        // drawing.
        fDResultForPortraitInfoN bounded = faces;
        SetPortraitFaceCount(bounded, static_cast<UINT32>(BoundedCount(
                                          PortraitFaceCount(faces), static_cast<INT32>(MaxFrameFaces), "dumped face")));
        DrawFaceOutlines(static_cast<BYTE*>(frame.pHost), frame.size, frame.pStream->width, frame.pStream->height,
                         bounded);
        CHAR rawPath[kPathSize];
        CdkUtils::SNPrintF(rawPath, sizeof(rawPath), "%s/zsl_inputimage_timestamp_%d_%s_%dx%d.raw", DumpDirectory,
                           sequenceId, timeText, static_cast<INT32>(frame.pStream->width),
                           static_cast<INT32>(frame.pStream->height));
        if (WriteDumpFile(rawPath, frame.pHost, frame.size))
        {
            CHX_LOG_CONFIG("write raw file %s", rawPath);
        }
        else
        {
            CHX_LOG_CONFIG("fopen raw file %s fail", rawPath);
        }
    }
    UnmapAndRelease(queue, frame);
}
