// Frames built by every export on holders shared between threads and dropped concurrently on
// other threads: every mapping, handle and registration comes back.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "hostplatform/control/ledger.h"
#include "support/framefixture.h"
#include "tbmholder/tbmholderframeintf.h"
#include "tbmholder/tbmholderintf.h"

namespace
{
using test::FrameAssemblyTest;
using test::TestCamera;

/// Frames handed from the threads that build them to the threads that drop them.
class FrameQueue
{
public:
    void Push(std::shared_ptr<vx::VxaIppFrame> frame)
    {
        // One lock guards both the deque and m_closed, so a waiter in Pop cannot test its
        // condition between a change and the notification for it.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The reference is moved in, so the builder keeps none and the frame's last reference ends
        // up with whichever thread pops it.
        m_frames.push_back(std::move(frame));
        m_changed.notify_one();
    }

    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        // Each waiting dropper has to wake and see m_closed. With notify_one the others could
        // sleep on, and joining them would hang.
        m_changed.notify_all();
    }

    /// The next frame, or null once the queue is closed and empty.
    std::shared_ptr<vx::VxaIppFrame> Pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers spurious wake-ups and also a Push or Close that came before this
        // wait began.
        m_changed.wait(lock, [this]() { return m_closed || !m_frames.empty(); });
        // Emptiness decides, not m_closed: frames still queued when Close is called are handed out
        // before null is returned.
        if (m_frames.empty())
        {
            return nullptr;
        }
        // Moving the frame out before pop_front means it is destroyed in the caller, after the
        // lock is released, so frames can die on several droppers at once.
        std::shared_ptr<vx::VxaIppFrame> frame = std::move(m_frames.front());
        m_frames.pop_front();
        return frame;
    }

private:
    std::mutex                                   m_mutex;
    std::condition_variable                      m_changed;
    std::deque<std::shared_ptr<vx::VxaIppFrame>> m_frames;         ///< guarded by m_mutex
    bool                                         m_closed = false; ///< guarded by m_mutex
};

class FrameExportConcurrencyTest : public FrameAssemblyTest
{
protected:
    // Six builders make 72 frames. With four sequence ids each builder uses each id three times,
    // so 18 frames share an id.
    static const int kFramesPerBuilder = 12;

    /// Builds frames of the export `kind` (0 Ex1, 1 Dual, 2 Do) on cameras 0 and 1.
    static void Build(int kind, const std::vector<UINT32>& seqIds, FrameQueue& queue)
    {
        for (int n = 0; n < kFramesPerBuilder; n++)
        {
            // The ids are reused in turn, for example n = 5 with four ids takes seqIds[1], so
            // frames built at the same time compete for the same held buffers.
            UINT32                           seqId = seqIds[static_cast<size_t>(n) % seqIds.size()];
            std::shared_ptr<vx::VxaIppFrame> frame = kind == 0   ? BuildEx1(seqId)
                                                     : kind == 1 ? BuildDual(seqId)
                                                                 : BuildDo(seqId);
            EXPECT_NE(frame, nullptr) << "export " << kind;
            queue.Push(std::move(frame));
        }
    }

    static std::shared_ptr<vx::VxaIppFrame> BuildEx1(UINT32 seqId)
    {
        ChiTBMHolder*             pHolder = TBMHolder_Register(1);
        CHITARGETBUFFERINFOHANDLE handle  = Acquire(pHolder, seqId);
        // The registration is needed just for Acquire. The request carries the handle and no
        // holder, so it is given back here; kept, it would leave Holder(1)->m_refCount above zero
        // at the end.
        TBMHolder_Unregister(pHolder);
        TBMHolderFrameRequest request = {};
        request.handles               = &handle;
        request.cameraId              = 1;
        request.frameNumber           = seqId;
        request.phyCamId              = 1;
        VxaIppFrameList frames;
        EXPECT_EQ(TBMHolderGetVxCameraFrameEx1(&request, &frames), CDKResultSuccess);
        return frames.empty() ? nullptr : frames[0];
    }

    static std::shared_ptr<vx::VxaIppFrame> BuildDual(UINT32 seqId)
    {
        // These registrations are not given back here: they stay with the frame until it is
        // dropped, unlike the one in BuildEx1.
        std::vector<ChiTBMHolder*>             holders{TBMHolder_Register(0), TBMHolder_Register(1)};
        // Handles follow the order of the holders, camera 0 and then camera 1.
        std::vector<CHITARGETBUFFERINFOHANDLE> handles{Acquire(holders[0], seqId), Acquire(holders[1], seqId)};
        TBMHolderFrameRequest                  request = {};
        request.handles                                = handles.data();
        request.frameNumber                            = seqId;
        VxaIppFrameList frames;
        EXPECT_EQ(TBMHolderGetVxCameraFrameDual(&request, &holders, &frames), CDKResultSuccess);
        return frames.empty() ? nullptr : frames[0];
    }

    static std::shared_ptr<vx::VxaIppFrame> BuildDo(UINT32 seqId)
    {
        TBMHolderFrameRequest request = {};
        request.frameNumber           = seqId;
        request.sensorModeIndex       = -1;
        // No handle is acquired and request.handles stays null: the call gets a holder and a frame
        // number instead. The registration made in the argument comes back when the frame dies.
        EXPECT_EQ(TBMHolderGetVxCameraFrameDo(TBMHolder_Register(0), &request), CDKResultSuccess);
        return request.frame;
    }
};

TEST_F(FrameExportConcurrencyTest, FramesDroppedOnOtherThreadsGiveEverythingBack)
{
    TestCamera&         first  = AnnounceCamera(0);
    TestCamera&         second = AnnounceCamera(1);
    std::vector<UINT32> seqIds;
    for (int i = 0; i < 4; i++)
    {
        UINT32 seqId = AddFrame(first, 1000 + i);
        // Both cameras must give the pair the same sequence id, because BuildDual uses one id to
        // acquire from both holders.
        EXPECT_EQ(AddFrame(second, 1000 + i), seqId);
        seqIds.push_back(seqId);
    }

    // Declared ahead of the threads, which hold it by reference until they are joined.
    FrameQueue               queue;
    std::vector<std::thread> droppers;
    for (int i = 0; i < 3; i++)
    {
        droppers.emplace_back(
            [&queue]()
            {
                // Each frame dies here, possibly while another thread's frame of the same holder dies.
                while (queue.Pop() != nullptr)
                {
                }
            });
    }
    std::vector<std::thread> builders;
    for (int kind = 0; kind < 3; kind++)
    {
        for (int copy = 0; copy < 2; copy++)
        {
            // The loop variable kind is captured by value because it changes while the builder
            // runs.
            builders.emplace_back([kind, &seqIds, &queue]() { Build(kind, seqIds, queue); });
        }
    }
    // Builders finish before Close. Otherwise the droppers could leave on an empty, closed queue,
    // and frames pushed later would still be alive at the checks.
    for (std::thread& builder : builders)
    {
        builder.join();
    }
    queue.Close();
    // A popped frame may still be dying on its dropper, so the counts below mean something only
    // after these joins.
    for (std::thread& dropper : droppers)
    {
        dropper.join();
    }

    EXPECT_EQ(OutstandingMappings(), 0u);
    EXPECT_EQ(OutstandingHandles(), 0u);
    EXPECT_EQ(Holder(0)->m_refCount, 0u);
    EXPECT_EQ(Holder(1)->m_refCount, 0u);
    EXPECT_TRUE(Holder(0)->m_mappedBufferList.empty());
    EXPECT_TRUE(Holder(1)->m_mappedBufferList.empty());
    EXPECT_TRUE(host::Ledger::Get().Violations().empty()) << host::Ledger::Get().Report();
}

} // namespace
