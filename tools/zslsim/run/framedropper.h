// The post-processing side of a run: frame objects are let go on a thread of their own, as a HAL's
// post-processing threads let them go, so that their release runs away from the client's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/vxframe.h"

namespace zslsim
{

/// One thread that drops the last reference of each frame handed to it, in the order handed.
/// Threads: the caller (Drop, WaitUntilDropped, the destructor) and its own.
class FrameDropper
{
public:
    FrameDropper();
    ~FrameDropper(); ///< drops what is left, then joins

    /// Hands `frame` over; the caller keeps no reference.
    void Drop(std::shared_ptr<vx::VxaIppFrame> frame);

    /// Returns once every frame handed over has been let go.
    void WaitUntilDropped();

    /// The kernel's id of the dropping thread.
    uint64_t ThreadId() const { return m_threadId; }

    FrameDropper(const FrameDropper&)            = delete;
    FrameDropper& operator=(const FrameDropper&) = delete;

private:
    void Run();

    std::mutex                                   m_mutex;
    std::condition_variable                      m_wake;             ///< m_mutex: a frame, the end, or the id known
    std::deque<std::shared_ptr<vx::VxaIppFrame>> m_frames;           ///< m_mutex
    bool                                         m_busy     = false; ///< m_mutex: a frame being let go
    bool                                         m_stop     = false; ///< m_mutex
    uint64_t                                     m_threadId = 0;     ///< written before the constructor returns
    std::thread                                  m_thread;
};

} // namespace zslsim
