// The frame's buffer list: queries by index, insertion and removal, and the format mapping.
#include <iterator>

#include "frame/frameimpl.h"
#include "frame/framelog.h"

namespace VxCamera
{
namespace
{
// Answers questions about the frame's buffers by index and changes the list. The queries fetch
// their buffer through BufferAt, whose shared pointer keeps it alive while it is asked. Its
// validity flag separates an index outside the list from a slot that holds null, a difference that
// some queries use just to log a different message. Failure values differ between the queries:
// null, -1 or 0. The list is not locked here, so queries must not run alongside insertion or
// removal.
struct FormatMapping
{
    INT32 bufferFormat; ///< the camera-buffer library's code
    INT   frameFormat;  ///< what getFormat reports
};

// The mapping is not one to one: 277 and 1022 both report 11, so a frame format cannot be turned
// back into a single buffer code.
const FormatMapping FormatMappings[] = {
    {266, 12}, {269, 0},   {270, 1},  {274, 5},  {275, 13}, {276, 6},
    {277, 11}, {1022, 11}, {280, 14}, {281, 15}, {282, 16},
};
} // namespace

// A null result with *pValid true means that the slot exists but is empty. pValid itself must not
// be null, as it is written first.
CameraBufferPtr FrameImpl::BufferAt(INT index, bool* pValid) const
{
    *pValid = index >= 0 && static_cast<size_t>(index) < m_buffers.size();
    return *pValid ? m_buffers[static_cast<size_t>(index)] : nullptr;
}

// A bad index and an empty slot look the same to the caller: both give null.
VOID* FrameImpl::getBuffer(INT index)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(index, &valid);
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s getBuffer failed", __func__);
        return nullptr;
    }
    return pBuffer->getCpuAddress();
}

// The three outputs are written together on success; on -1 they keep their old values.
INT FrameImpl::getFrameSizeInfo(UINT32* pWidth, UINT32* pHeight, UINT32* pSize, INT index)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(index, &valid);
    if (!valid)
    {
        VEV_FRAME_LOGE("%s getBuffer failed %d, %zu", __func__, index, m_buffers.size());
        return -1;
    }
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s getFrameSizeInfo failed", __func__);
        return -1;
    }
    *pWidth  = pBuffer->getWidth();
    *pHeight = pBuffer->getHeight();
    *pSize   = static_cast<UINT32>(pBuffer->getSize());
    return 0;
}

// Reports buffer 0 only. There is no return value, so a caller should preset both outputs to
// notice that they were not written.
VOID FrameImpl::getActualSize(UINT32* pWidth, UINT32* pHeight)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(0, &valid);
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s getActualSize failed", __func__);
        return;
    }
    *pWidth  = pBuffer->getWidth();
    *pHeight = pBuffer->getHeight();
}

// Both failures return -1 and differ only in the log line.
INT FrameImpl::getStride(INT index)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(index, &valid);
    if (!valid)
    {
        VEV_FRAME_LOGE("%s getBuffer failed", __func__);
        return -1;
    }
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s getStride failed", __func__);
        return -1;
    }
    return static_cast<INT>(pBuffer->getStride());
}

INT FrameImpl::getSliceHeight(INT index)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(index, &valid);
    if (!valid)
    {
        VEV_FRAME_LOGE("%s getBuffer failed", __func__);
        return -1;
    }
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s getSliceHeight failed", __func__);
        return -1;
    }
    return static_cast<INT>(pBuffer->getSliceHeight());
}

// Failure is reported as 0 here, not as the -1 of the stride and format queries.
INT FrameImpl::getShareFd(INT index)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(index, &valid);
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("invalid index=%d, bufCount=%zu or buffer is null", index, m_buffers.size());
        return 0;
    }
    return pBuffer->getFd();
}

// Hands out the buffer object itself as an untyped pointer without sharing ownership. It stays
// usable only while the list or another shared pointer holds the buffer.
VOID* FrameImpl::getGraphicBuffer(INT index)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(index, &valid);
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("invalid index=%d, bufCount=%zu or buffer is null", index, m_buffers.size());
        return nullptr;
    }
    return pBuffer.get();
}

// Returns 0 even when the code is not in the table, so callers should preset *pFormat to recognise
// that case. For example, buffer code 274 reports 5.
INT FrameImpl::getFormat(INT* pFormat, INT index)
{
    bool            valid   = false;
    CameraBufferPtr pBuffer = BufferAt(index, &valid);
    if (!valid)
    {
        VEV_FRAME_LOGE("%s getBuffer failed", __func__);
        return -1;
    }
    if (pBuffer == nullptr)
    {
        VEV_FRAME_LOGE("%s getFormat failed", __func__);
        return -1;
    }
    // A code outside the table leaves the output as it was.
    INT32 bufferFormat = pBuffer->getFormat();
    for (const FormatMapping& mapping : FormatMappings)
    {
        if (mapping.bufferFormat == bufferFormat)
        {
            *pFormat = mapping.frameFormat;
            break;
        }
    }
    return 0;
}

INT FrameImpl::InsertBuffer(UINT32 index, CameraBufferPtr buffer)
{
    // An index equal to the size is allowed: with two buffers, 0, 1 and 2 are accepted and 3 is
    // refused.
    if (index > m_buffers.size())
    {
        VEV_FRAME_LOGE("insertBuffer: invalid index %u!", index);
        return -1;
    }
    m_buffers.insert(index, buffer);
    return 0;
}

// The index is checked against this frame's list first, and an invalid one ends the call silently,
// without any callback.
VOID FrameImpl::deleteBuffer(std::shared_ptr<vx::VxaIppFrame> frame, INT index)
{
    bool valid = false;
    BufferAt(index, &valid);
    if (!valid)
    {
        return;
    }
    // The hand-back query goes to the given frame's buffer; it need not be this frame.
    Frame* pFrame = dynamic_cast<Frame*>(frame.get());
    // The cast gives null for a null frame or one that is not a Frame; the hand-back is then
    // skipped, but the removal still happens.
    if (pFrame != nullptr)
    {
        std::vector<CameraBufferPtr> buffers = pFrame->getCameraBuffers();
        size_t                       slot    = static_cast<size_t>(index);
        // The given frame's list may be shorter than this one's, so the slot is checked against it
        // before the buffer is touched.
        if (slot < buffers.size() && buffers[slot] != nullptr && buffers[slot]->needHandBack() == 1 &&
            RecordsRead().deleteBufferCallback)
        {
            // Runs before the erase below, so the callback still finds this frame's list
            // unchanged.
            RecordsRead().deleteBufferCallback(*pFrame, index);
        }
    }
    m_buffers.erase(static_cast<size_t>(index));
}

// The new frame takes nothing from this one. Its constructor gets a list of exactly one entry,
// even when the buffer is null.
std::shared_ptr<vx::VxaIppFrame> FrameImpl::VevCreateFrame(CameraBufferPtr buffer)
{
    return std::make_shared<FrameImpl>(std::vector<CameraBufferPtr>{buffer}, nullptr, std::vector<UINT32>());
}

} // namespace VxCamera
