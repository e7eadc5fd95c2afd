// The frame-control state machine: hold, release, validate and invalidate, under m_frameCtrlLock.
#include <chrono>

#include "frame/frameimpl.h"
#include "frame/framelog.h"

namespace VxCamera
{
namespace
{
// Guards a frame's use with two flags, valid and busy, changed under one lock. HoldFrame turns a
// valid idle frame busy, ReleaseFrame turns it idle again and wakes waiters, and ValidateFrame
// makes an idle invalid frame valid. InvalidateFrame waits for a busy frame to become idle before
// it clears the valid flag, and gives up after a limited number of waits.
const UINT32                    InvalidateWaitCount = 10;
// Ten waits of 500 ms bound the wait at about five seconds; early wake-ups use up retries too and
// can shorten it.
const std::chrono::milliseconds InvalidateWaitStep(500);
} // namespace

// Holding is exclusive: a second call before the release returns false. A caller that gets false
// does not hold the frame and must not release it.
bool FrameImpl::HoldFrame()
{
    std::lock_guard<std::mutex> lock(m_frameCtrlLock);
    VEV_FRAME_LOGD("FRAME_CTRL: %s: enter, obj %p", __func__, static_cast<VOID*>(this));
    if (m_valid && !m_busy)
    {
        VEV_FRAME_LOGD("FRAME_CTRL: %s: valid idle frame set to busy", __func__);
        m_busy = true;
        return true;
    }
    VEV_FRAME_LOGD("FRAME_CTRL: %s: not a proper frame to hold, validFlag(%d), busyFlag(%d)", __func__, m_valid,
                   m_busy);
    return false;
}

// Does not record who holds the frame, so only the successful caller of HoldFrame may call this.
bool FrameImpl::ReleaseFrame()
{
    std::lock_guard<std::mutex> lock(m_frameCtrlLock);
    VEV_FRAME_LOGD("FRAME_CTRL: %s: enter, obj %p", __func__, static_cast<VOID*>(this));
    if (m_valid && m_busy)
    {
        VEV_FRAME_LOGD("FRAME_CTRL: %s: valid busy frame set to idle", __func__);
        m_busy = false;
        // A waiter in InvalidateFrame can proceed only once this function returns and gives up the
        // lock.
        m_frameCtrlCond.notify_all();
        return true;
    }
    VEV_FRAME_LOGD("FRAME_CTRL: %s: not a proper frame to release, validFlag(%d), busyFlag(%d)", __func__, m_valid,
                   m_busy);
    return false;
}

// Returns true on every path, including the busy invalid one where nothing changes, so the result
// does not tell whether the state changed.
bool FrameImpl::ValidateFrame()
{
    std::lock_guard<std::mutex> lock(m_frameCtrlLock);
    VEV_FRAME_LOGD("FRAME_CTRL: %s: enter, obj %p", __func__, static_cast<VOID*>(this));
    if (m_valid)
    {
        VEV_FRAME_LOGD("FRAME_CTRL: %s: frame already valid, just return", __func__);
    }
    else if (m_busy)
    {
        VEV_FRAME_LOGD("FRAME_CTRL: %s: busy Frame must be valid", __func__);
    }
    else
    {
        VEV_FRAME_LOGD("FRAME_CTRL: %s: idle invalid Frame, set to valid", __func__);
        m_valid = true;
    }
    return true;
}

bool FrameImpl::InvalidateFrame()
{
    // A unique_lock is needed because the wait must give up the mutex; otherwise ReleaseFrame
    // could never clear the busy flag.
    std::unique_lock<std::mutex> lock(m_frameCtrlLock);
    if (!m_valid)
    {
        return true;
    }
    // A busy frame gets a bounded wait: its holder may release it soon, or never.
    for (UINT32 retry = 0; m_busy && retry < InvalidateWaitCount; retry++)
    {
        VEV_FRAME_LOGD("FRAME_CTRL: %s: busy frame wait for idle, retry count %u", __func__, retry);
        // Wake-ups and time-outs are treated alike: the state decides.
        m_frameCtrlCond.wait_until(lock, std::chrono::system_clock::now() + InvalidateWaitStep);
        if (!m_busy)
        {
            VEV_FRAME_LOGD("FRAME_CTRL: %s: busy frame wait for idle done, retry count %u, set to invalid", __func__,
                           retry);
        }
    }
    if (m_busy)
    {
        VEV_FRAME_LOGD("FRAME_CTRL: %s: busy frame wait for idle timeout, invalidate frame failed, "
                       "validFlag(%d), busyFlag(%d)",
                       __func__, m_valid, m_busy);
        // The frame stays valid and busy after a failure, so its holder can still release it and
        // the caller may try again.
        return false;
    }
    m_valid = false;
    return true;
}

} // namespace VxCamera
