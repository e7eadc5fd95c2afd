// A heap block shared by a few objects made with std::allocate_shared: each object dies with its own
// last reference, the block lasts until every object and its builder have let go, and what does not
// fit goes to the heap on its own.
#include "frame/sharedblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "frame/frameimpl.h"
#include "framework/vevframemetadata.h"
#include "support/casename.h"
#include "support/holdertest.h"

namespace
{
using VxCamera::SharedBlock;
using VxCamera::SharedBlockAllocator;
using VxCamera::SharedBlockHold;

/// Counts its own destructions, so that a test sees when each object dies.
struct Probe
{
    explicit Probe(int* pDestroyed) : m_pDestroyed(pDestroyed) {}
    ~Probe() { (*m_pDestroyed)++; }

    int*   m_pDestroyed;
    UINT64 m_words[4] = {};
    UINT8  m_tail     = 0;
};

struct alignas(16) WideProbe
{
    UINT64 m_words[2] = {};
};

template <typename T, typename... Args> std::shared_ptr<T> MakeIn(SharedBlock* pBlock, Args&&... args)
{
    return std::allocate_shared<T>(SharedBlockAllocator<T>(pBlock), std::forward<Args>(args)...);
}

class SharedBlockTest : public test::HolderTest
{
};

/// The order in which the builder and the two objects made in a block let go of it.
struct ReleaseOrder
{
    const char* name;
    char        steps[4]; ///< 'b' the builder, '0' the first object made, '1' the second
};

class SharedBlockReleaseTest : public test::HolderTest, public ::testing::WithParamInterface<ReleaseOrder>
{
};

std::ostream& operator<<(std::ostream& rOut, const ReleaseOrder& order)
{
    return rOut << order.name;
}

TEST_P(SharedBlockReleaseTest, EachObjectDiesWithItsOwnReferencesAndTheBlockWithTheLastHolder)
{
    const ReleaseOrder& order  = GetParam();
    SharedBlock*        pBlock = SharedBlock::New(SharedBlock::RoomFor<Probe>() + SharedBlock::RoomFor<Probe>());
    // The test's own hold keeps the block readable after everyone else has let go.
    pBlock->Hold();
    int                    destroyed[2] = {0, 0};
    std::shared_ptr<Probe> objects[2]   = {MakeIn<Probe>(pBlock, &destroyed[0]), MakeIn<Probe>(pBlock, &destroyed[1])};
    ASSERT_TRUE(pBlock->Holds(objects[0].get()));
    ASSERT_TRUE(pBlock->Holds(objects[1].get()));
    ASSERT_EQ(4u, pBlock->Holders()); // the builder, the test, two objects

    UINT32 holders = 4;
    for (int step = 0; step < 3; step++)
    {
        char who = order.steps[step];
        if (who == 'b')
        {
            pBlock->Release();
        }
        else
        {
            int index = who - '0';
            objects[index].reset();
            EXPECT_EQ(1, destroyed[index]) << "step " << step;
            EXPECT_EQ(objects[1 - index] == nullptr ? 1 : 0, destroyed[1 - index]) << "step " << step;
        }
        holders--;
        EXPECT_EQ(holders, pBlock->Holders()) << "step " << step;
    }
    EXPECT_EQ(1, destroyed[0]);
    EXPECT_EQ(1, destroyed[1]);
    pBlock->Release();
}

const ReleaseOrder kReleaseOrders[] = {
    {"BuilderFirst", "b01"}, {"BuilderFirstNewestObjectFirst", "b10"}, {"BuilderBetween", "0b1"},
    {"BuilderLast", "01b"},  {"BuilderLastNewestObjectFirst", "10b"},
};

INSTANTIATE_TEST_SUITE_P(Orders, SharedBlockReleaseTest, ::testing::ValuesIn(kReleaseOrders),
                         [](const ::testing::TestParamInfo<ReleaseOrder>& caseInfo)
                         { return test::CaseName(caseInfo.param.name); });

TEST_F(SharedBlockTest, WeakReferencesKeepTheRoomUntilTheyGo)
{
    SharedBlockHold block(SharedBlock::New(SharedBlock::RoomFor<Probe>()));
    block->Hold();
    int                    destroyed = 0;
    std::shared_ptr<Probe> pObject   = MakeIn<Probe>(block.get(), &destroyed);
    std::weak_ptr<Probe>   weak      = pObject;
    pObject.reset();
    EXPECT_EQ(1, destroyed);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(3u, block->Holders()) << "the control block lives on while a weak reference does";
    weak.reset();
    EXPECT_EQ(2u, block->Holders());
    block->Release();
}

TEST_F(SharedBlockTest, WhatDoesNotFitGoesToTheHeapAndStillHoldsTheBlock)
{
    SharedBlockHold        block(SharedBlock::New(SharedBlock::RoomFor<Probe>()));
    int                    destroyed[2] = {0, 0};
    std::shared_ptr<Probe> pInside      = MakeIn<Probe>(block.get(), &destroyed[0]);
    std::shared_ptr<Probe> pOutside     = MakeIn<Probe>(block.get(), &destroyed[1]);
    EXPECT_TRUE(block->Holds(pInside.get()));
    EXPECT_FALSE(block->Holds(pOutside.get()));
    EXPECT_EQ(3u, block->Holders());
    pOutside->m_tail = 7;
    // The block goes before the object on the heap: that one's allocator still reads the block.
    block.reset();
    pInside.reset();
    EXPECT_EQ(1, destroyed[0]);
    EXPECT_EQ(7, pOutside->m_tail);
    pOutside.reset();
    EXPECT_EQ(1, destroyed[1]);
}

TEST_F(SharedBlockTest, ObjectsAreAlignedAsTheirTypesAsk)
{
    SharedBlockHold block(SharedBlock::New(SharedBlock::RoomFor<UINT8>() + 3 * SharedBlock::RoomFor<WideProbe>()));
    std::shared_ptr<UINT8>                  pByte = MakeIn<UINT8>(block.get(), UINT8{1});
    std::vector<std::shared_ptr<WideProbe>> wide;
    for (int index = 0; index < 3; index++)
    {
        wide.push_back(MakeIn<WideProbe>(block.get()));
        EXPECT_TRUE(block->Holds(wide.back().get())) << index;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide.back().get()) % alignof(WideProbe)) << index;
    }
    EXPECT_TRUE(block->Holds(pByte.get()));
}

TEST_F(SharedBlockTest, TheRoomForAFrameAndItsRecordsHoldsThemAll)
{
    // What a frame built from a held buffer carries in its block: its own object, its metadata record
    // and the record's one entry.
    SharedBlockHold                             block(SharedBlock::New(SharedBlock::RoomFor<VxCamera::FrameImpl>() +
                                                                       SharedBlock::RoomFor<VxCamera::VevFrameMetadata>() +
                                                                       SharedBlock::RoomFor<VxCamera::ChiMetaInfo>()));
    std::shared_ptr<VxCamera::VevFrameMetadata> pMetadata = MakeIn<VxCamera::VevFrameMetadata>(block.get());
    pMetadata->m_chiMetaInfos.push_back(MakeIn<VxCamera::ChiMetaInfo>(block.get()));
    std::shared_ptr<VxCamera::FrameImpl> pFrame =
        MakeIn<VxCamera::FrameImpl>(block.get(), VxCamera::CameraBufferPtr(), pMetadata, 0u);
    EXPECT_TRUE(block->Holds(pMetadata.get()));
    EXPECT_TRUE(block->Holds(pMetadata->m_chiMetaInfos.front().get()));
    EXPECT_TRUE(block->Holds(pFrame.get()));
}

TEST_F(SharedBlockTest, ConcurrencyObjectsLetGoOnTwoThreadsAtOnce)
{
    for (int round = 0; round < 200; round++)
    {
        int                    destroyed[2] = {0, 0};
        SharedBlock*           pBlock = SharedBlock::New(SharedBlock::RoomFor<Probe>() + SharedBlock::RoomFor<Probe>());
        std::shared_ptr<Probe> first  = MakeIn<Probe>(pBlock, &destroyed[0]);
        std::shared_ptr<Probe> second = MakeIn<Probe>(pBlock, &destroyed[1]);
        pBlock->Release();
        std::thread one([&first]() { first.reset(); });
        std::thread two([&second]() { second.reset(); });
        one.join();
        two.join();
        ASSERT_EQ(1, destroyed[0]) << round;
        ASSERT_EQ(1, destroyed[1]) << round;
    }
}

} // namespace
