// The frame dropper's thread: each frame's last reference goes here, and with it the frame's release.
#include "run/framedropper.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace zslsim
{

FrameDropper::FrameDropper()
{
    m_thread = std::thread(&FrameDropper::Run, this);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Blocks until Run has stored its thread id. From then on the id never changes, so ThreadId
    // can read it without taking the mutex.
    m_wake.wait(lock, [this] { return m_threadId != 0; });
}

FrameDropper::~FrameDropper()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stopping discards nothing: Run looks at the flag only to wake up and returns only once
        // the queue is empty.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void FrameDropper::Drop(std::shared_ptr<vx::VxaIppFrame> frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(frame));
    }
    m_wake.notify_all();
}

void FrameDropper::WaitUntilDropped()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_frames.empty() && !m_busy; });
}

void FrameDropper::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_threadId = static_cast<uint64_t>(syscall(SYS_gettid));
    m_wake.notify_all();
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_stop || !m_frames.empty(); });
        if (m_frames.empty())
        {
            return;
        }
        std::shared_ptr<vx::VxaIppFrame> frame = std::move(m_frames.front());
        m_frames.pop_front();
        // Covers the gap between the pop and the release: the queue may already be empty while the
        // frame still lives, and WaitUntilDropped must not return then.
        m_busy = true;
        // The release callback runs without the mutex, so Drop can queue further frames meanwhile.
        lock.unlock();
        // The last reference: the frame's release callback runs here.
        frame.reset();
        lock.lock();
        m_busy = false;
        m_wake.notify_all();
    }
}

} // namespace zslsim
