// Tests of host buffers and of CHIBufferManager's mapping ledger over them.
#include <cstring>
#include <functional>
#include <set>

#include "chi/chibuffermanager.h"
#include "hostplatform/control/hostbuffers.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatformfixture.h"

namespace test
{
namespace
{

using HostBuffersTest = HostPlatformTest;

// Follows one mapping from start to end: the address is the buffer's own storage, a write through
// it is visible to ReadBuffer without an unmap, and the ledger lists the mapping until it is given
// back.
TEST_F(HostBuffersTest, MappedMemoryIsTheBuffersOwnBytes)
{
    ChiBufferInfo info = host::AllocateBuffer(100);
    ASSERT_NE(info.phBufferHandle, nullptr);
    EXPECT_EQ(info.bufferType, static_cast<UINT32>(ChiGralloc));
    EXPECT_EQ(host::BufferSize(info), 100u);
    // A new buffer is filled with zeros, so the later 0xAB can only come from the write through
    // the mapping.
    EXPECT_EQ(host::ReadBuffer(info), std::vector<UINT8>(100, 0));

    auto* pBytes = static_cast<UINT8*>(CHIBufferManager::GetCPUAddress(&info, 100));
    ASSERT_NE(pBytes, nullptr);
    EXPECT_EQ(pBytes, host::BufferData(info));
    memset(pBytes, 0xAB, 100);
    EXPECT_EQ(host::ReadBuffer(info), std::vector<UINT8>(100, 0xAB));

    std::vector<host::OutstandingMapping> mappings = host::Ledger::Get().OutstandingMappings();
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0].address, pBytes);
    EXPECT_EQ(mappings[0].size, 100u);
    EXPECT_EQ(mappings[0].bufferHandle, info.phBufferHandle);
    EXPECT_NE(host::Ledger::Get().Report().find("size 100"), std::string::npos);

    CHIBufferManager::PutCPUAddress(&info, 100, pBytes);
    EXPECT_TRUE(host::Ledger::Get().OutstandingMappings().empty());
}

// Mapping a buffer twice answers the same address, so the address alone does not identify a
// mapping. The ledger keeps an entry for each call and uses the size to choose which one an unmap
// ends.
TEST_F(HostBuffersTest, EveryMappingNeedsItsOwnUnmap)
{
    ChiBufferInfo info   = host::AllocateBuffer(64);
    VOID*         pWhole = CHIBufferManager::GetCPUAddress(&info, 64);
    VOID*         pPart  = CHIBufferManager::GetCPUAddress(&info, 16);
    ASSERT_NE(pWhole, nullptr);
    ASSERT_EQ(pPart, pWhole);
    EXPECT_EQ(host::Ledger::Get().OutstandingMappings().size(), 2u);

    // Ends the 16-byte mapping although the 64-byte one has the same address and is older.
    CHIBufferManager::PutCPUAddress(&info, 16, pPart);
    std::vector<host::OutstandingMapping> left = host::Ledger::Get().OutstandingMappings();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].size, 64u);
    CHIBufferManager::PutCPUAddress(&info, 64, pWhole);
}

TEST_F(HostBuffersTest, MappingMistakesAreViolations)
{
    // A row holds one misuse and a part of the violation text it must produce. The lambdas clean
    // up after themselves, so the ledger can be checked in the same way after each row.
    struct Case
    {
        const CHAR* name;
        /// Makes the mistake on a 100-byte buffer, leaving no mapping behind.
        std::function<VOID(ChiBufferInfo& info)> mistake;
        const CHAR*                              violation;
    };
    // Static, so that the lambda below can take its address without a capture. The address is a
    // real one but belongs to no host buffer.
    static int notABuffer = 0;
    const Case cases[]    = {
           {"unmap with another size",
            [](ChiBufferInfo& info)
            {
             VOID* pAddress = CHIBufferManager::GetCPUAddress(&info, 100);
             CHIBufferManager::PutCPUAddress(&info, 50, pAddress);
         },
            "with size 50, mapped with 100"},
           {"unmap of an address not mapped",
            [](ChiBufferInfo& info) { CHIBufferManager::PutCPUAddress(&info, 100, host::BufferData(info)); },
            "that is not mapped"},
           {"double unmap",
            [](ChiBufferInfo& info)
            {
             VOID* pAddress = CHIBufferManager::GetCPUAddress(&info, 100);
             CHIBufferManager::PutCPUAddress(&info, 100, pAddress);
             // The first unmap has already removed the entry, so this one is reported like an
             // unmap of an address that was never mapped.
             CHIBufferManager::PutCPUAddress(&info, 100, pAddress);
         },
            "that is not mapped"},
           {"unmap of a null address never answered",
            [](ChiBufferInfo& info) { CHIBufferManager::PutCPUAddress(&info, 100, nullptr); }, "did not answer null"},
           {"unmap with a null buffer info",
            [](ChiBufferInfo& info)
            {
             VOID* pAddress = CHIBufferManager::GetCPUAddress(&info, 100);
             CHIBufferManager::PutCPUAddress(nullptr, 100, pAddress);
             // An unmap without buffer info does not end the mapping, so a correct one has to
             // follow. It adds no violation of its own.
             CHIBufferManager::PutCPUAddress(&info, 100, pAddress);
         },
            "with a null buffer info"},
           {"map past the end",
            [](ChiBufferInfo& info)
            {
             // One byte more than the buffer has is enough: the map is refused with null. That
             // null is then handed back, which is accepted, so the refused map is the only
             // mistake.
             EXPECT_EQ(CHIBufferManager::GetCPUAddress(&info, 101), nullptr);
             CHIBufferManager::PutCPUAddress(&info, 101, nullptr);
         },
            "of 101 bytes of buffer"},
           {"map of a handle that is no buffer",
            [](ChiBufferInfo&)
            {
             ChiBufferInfo bogus  = {};
             bogus.phBufferHandle = &notABuffer;
             EXPECT_EQ(CHIBufferManager::GetCPUAddress(&bogus, 4), nullptr);
         },
            "names no live host buffer"},
           {"map of a null buffer info",
            [](ChiBufferInfo&) { EXPECT_EQ(CHIBufferManager::GetCPUAddress(nullptr, 4), nullptr); }, "null buffer info"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new buffer for each row, so that no row depends on the mappings of an earlier one.
        ChiBufferInfo info = host::AllocateBuffer(100);
        c.mistake(info);
        // A mistaken unmap still ends the mapping: one mistake, one record.
        EXPECT_TRUE(host::Ledger::Get().OutstandingMappings().empty());
        ExpectViolationsAndReset({c.violation});
    }
}

// Code may pair every map with an unmap without testing the address for null. The ledger allows
// this by counting the null answers it gave and accepting that many back.
TEST_F(HostBuffersTest, GivingBackAFailedMappingIsAccepted)
{
    ChiBufferInfo info = host::AllocateBuffer(32);
    // Exactly the next two maps fail, and the third on the same buffer succeeds.
    host::FailNextCalls(host::CallSite::CpuMap, 2);
    EXPECT_EQ(CHIBufferManager::GetCPUAddress(&info, 32), nullptr);
    EXPECT_EQ(CHIBufferManager::GetCPUAddress(&info, 32), nullptr);
    VOID* pAddress = CHIBufferManager::GetCPUAddress(&info, 32);
    EXPECT_NE(pAddress, nullptr);
    // The nulls are given back after a later map has succeeded, so the order of maps and unmaps
    // does not matter.
    CHIBufferManager::PutCPUAddress(&info, 32, nullptr);
    CHIBufferManager::PutCPUAddress(&info, 32, nullptr);
    CHIBufferManager::PutCPUAddress(&info, 32, pAddress);
    EXPECT_TRUE(Violations().empty());

    // Size 0 maps nothing, and its null is accepted back too.
    EXPECT_EQ(CHIBufferManager::GetCPUAddress(&info, 0), nullptr);
    CHIBufferManager::PutCPUAddress(&info, 0, nullptr);
    EXPECT_TRUE(Violations().empty());

    // Only as many null answers as were given.
    CHIBufferManager::PutCPUAddress(&info, 32, nullptr);
    ExpectViolationsAndReset({"did not answer null"});
}

// Checks both directions: from a buffer to its gralloc handle and descriptor, and from those back
// to the buffer. Repeated queries must give the same values, and another buffer must give
// different ones.
TEST_F(HostBuffersTest, GrallocHandleAndFileDescriptorAreStablePerBuffer)
{
    ChiBufferInfo    first  = host::AllocateBuffer(8);
    ChiBufferInfo    second = host::AllocateBuffer(8);
    buffer_handle_t* pSlot  = CHIBufferManager::GetGrallocHandle(&first);
    ASSERT_NE(pSlot, nullptr);
    EXPECT_NE(*pSlot, nullptr);
    EXPECT_EQ(CHIBufferManager::GetGrallocHandle(&first), pSlot);
    // The buffer handle is itself the address of the slot that holds the gralloc handle, so the
    // two pointers are equal while the value inside the slot is a different thing.
    EXPECT_EQ(static_cast<VOID*>(pSlot), first.phBufferHandle);
    EXPECT_NE(CHIBufferManager::GetGrallocHandle(&second), pSlot);
    EXPECT_EQ(host::BufferOfGrallocHandle(*pSlot), first.phBufferHandle);

    INT fd = CHIBufferManager::GetFileDescriptor(&first);
    EXPECT_GE(fd, host::FirstFakeBufferFd);
    EXPECT_EQ(CHIBufferManager::GetFileDescriptor(&first), fd);
    EXPECT_NE(CHIBufferManager::GetFileDescriptor(&second), fd);
    EXPECT_EQ(host::BufferOfFileDescriptor(fd), first.phBufferHandle);

    ASSERT_TRUE(host::FreeBuffer(first));
    // A second free is refused with false. After the first, every lookup answers its "no such
    // buffer" value: null, -1 or an empty vector.
    EXPECT_FALSE(host::FreeBuffer(first));
    EXPECT_EQ(CHIBufferManager::GetGrallocHandle(&first), nullptr);
    EXPECT_EQ(CHIBufferManager::GetFileDescriptor(&first), -1);
    EXPECT_EQ(host::BufferOfFileDescriptor(fd), nullptr);
    EXPECT_EQ(host::BufferData(first), nullptr);
    EXPECT_TRUE(host::ReadBuffer(first).empty());
}

TEST_F(HostBuffersTest, LiveBuffersAreCountedAndHandlesNeverReused)
{
    std::set<CHIBUFFERHANDLE> handles;
    // Buffers 0, 2 and 4 are freed at once and 1 and 3 stay, which gives the two live ones below.
    // The set also keeps the handles of freed buffers, so a reused handle would make the insert
    // fail.
    for (int i = 0; i < 5; ++i)
    {
        ChiBufferInfo info = host::AllocateBuffer(i == 0 ? 0 : 16, ChiNative);
        EXPECT_EQ(info.bufferType, static_cast<UINT32>(ChiNative));
        EXPECT_TRUE(handles.insert(info.phBufferHandle).second);
        if (i % 2 == 0)
        {
            EXPECT_TRUE(host::FreeBuffer(info));
        }
    }
    EXPECT_EQ(host::LiveBufferCount(), 2u);
    // A reset also drops the buffers nobody freed.
    host::ResetPlatform();
    EXPECT_EQ(host::LiveBufferCount(), 0u);
}

TEST_F(HostBuffersTest, ZeroSizedBufferStillHasOneByte)
{
    ChiBufferInfo info = host::AllocateBuffer(0);
    // A request for 0 bytes is rounded up to 1, so even such a buffer can be mapped and has an
    // address. Mapping with size 0, in contrast, answers null.
    EXPECT_EQ(host::BufferSize(info), 1u);
    VOID* pAddress = CHIBufferManager::GetCPUAddress(&info, 1);
    ASSERT_NE(pAddress, nullptr);
    CHIBufferManager::PutCPUAddress(&info, 1, pAddress);
}

} // namespace
} // namespace test
