// The host services behind best-shot scoring: the VEDA recorder, the fixed boot-time and real-time
// clocks, and the heap whose blocks the ledger tracks.
#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <thread>
#include <vector>

#include "hostplatform/control/hostclock.h"
#include "hostplatform/control/hostheap.h"
#include "hostplatform/control/hostinjection.h"
#include "hostplatform/control/hostveda.h"
#include "hostplatform/control/ledger.h"
#include "os/clocks.h"
#include "os/heapmemory.h"
#include "support/holdertest.h"
#include "veda/vedaplatform.h"

namespace
{
// Each test starts and ends with an empty VEDA recorder, a reset heap and the system clocks, so
// that exact expectations such as three records or one allocation depend on the test body alone. A
// test that fixes the clocks or arms heap faults need not undo it for the next one.
class HostScoringServicesTest : public test::HolderTest
{
protected:
    void SetUp() override
    {
        HolderTest::SetUp();
        host::detail::ResetVeda();
        host::detail::ResetHeap();
        host::UseSystemClocks();
    }

    void TearDown() override
    {
        // The base tear-down runs before the resets, so its ledger check sees the state the test
        // left behind.
        HolderTest::TearDown();
        host::detail::ResetVeda();
        host::detail::ResetHeap();
        host::UseSystemClocks();
    }

    static Vev::Adapter::VEDA::VEDAPlatformImpl* Veda() { return Vev::Adapter::VEDA::VEDAPlatformImpl::GetInstance(); }
};

TEST_F(HostScoringServicesTest, VedaKeepsEveryRecordInOrderWithItsOrigin)
{
    Veda()->AddDataInfo("VEDA_DATA", "chiselectzslframes", "BestShot", 12, "best %d of %d", -2, 5);
    Veda()->AddDataInfo("OTHER", "file", "Function", 34, "%s and %.1f", "text", 1.5);
    // At 3000 characters the text is long enough to show up a formatter that works in a small
    // fixed buffer.
    std::string longText(3000, 'x');
    Veda()->AddDataInfo("VEDA_DATA", "f", "g", 56, "%s", longText.c_str());

    std::vector<host::VedaRecord> records = host::VedaRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].tag, "VEDA_DATA");
    EXPECT_EQ(records[0].sourceFile, "chiselectzslframes");
    EXPECT_EQ(records[0].function, "BestShot");
    EXPECT_EQ(records[0].line, 12);
    EXPECT_EQ(records[0].text, "best -2 of 5");
    EXPECT_EQ(records[1].tag, "OTHER");
    EXPECT_EQ(records[1].text, "text and 1.5");
    EXPECT_EQ(records[2].text, longText) << "a record is never cut";
    // The search covers the record texts: "and" stands in "text and 1.5" but not in "best -2 of 5"
    // or the run of x.
    EXPECT_EQ(host::VedaRecordsContaining("and").size(), 1u);

    host::ClearVedaRecords();
    EXPECT_TRUE(host::VedaRecords().empty());
}

TEST_F(HostScoringServicesTest, VedaAcceptsNullTextsAndRecordsFromManyThreads)
{
    // This call becomes record 0 with empty texts, which is why the order check below starts at
    // index 1.
    Veda()->AddDataInfo(nullptr, nullptr, nullptr, 0, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 100; i++)
                {
                    // The thread number travels as the line argument, so that a record can be
                    // traced back to its writer.
                    Veda()->AddDataInfo("VEDA_DATA", "thread", "Run", t, "%d/%d", t, i);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }

    std::vector<host::VedaRecord> records = host::VedaRecords();
    // One null record plus 4 threads times 100 calls makes 401.
    ASSERT_EQ(records.size(), 401u);
    EXPECT_EQ(records[0].tag, "");
    EXPECT_EQ(records[0].text, "");
    // Records of different threads may interleave freely, but each thread's must keep their order.
    // next[t] is the iteration expected from thread t: "2/0", "0/0", "2/1" passes, while "2/1"
    // ahead of "2/0" fails.
    std::vector<int> next(4, 0);
    for (size_t i = 1; i < records.size(); i++)
    {
        int t = records[i].line;
        // These are assertions because t indexes next below.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 4);
        EXPECT_EQ(records[i].text, std::to_string(t) + "/" + std::to_string(next[t])) << "each thread's own order";
        next[t]++;
    }
}

TEST_F(HostScoringServicesTest, FixedClocksAnswerTheirValuesAndStepTheRealTimeClock)
{
    // The third value is the step: each real-time read answers 5000 plus 7 for every earlier read,
    // while boot time stays at 100.
    host::SetBootAndRealTime(100, 5000, 7);
    EXPECT_EQ(Clocks::BootTimeNs(), 100);
    EXPECT_EQ(Clocks::RealTimeNs(), 5000);
    EXPECT_EQ(Clocks::RealTimeNs(), 5007);
    EXPECT_EQ(Clocks::BootTimeNs(), 100);

    host::UseSystemClocks();
    timespec before = {};
    // The system clock is read first, so the service's later answer can only be bounded from
    // below.
    clock_gettime(CLOCK_BOOTTIME, &before);
    INT64 bootNs = Clocks::BootTimeNs();
    EXPECT_GE(bootNs, static_cast<INT64>(before.tv_sec) * 1000000000LL + before.tv_nsec);
    clock_gettime(CLOCK_REALTIME, &before);
    INT64 realNs = Clocks::RealTimeNs();
    EXPECT_GE(realNs, static_cast<INT64>(before.tv_sec) * 1000000000LL + before.tv_nsec);
}

TEST_F(HostScoringServicesTest, HeapBlocksStayInTheLedgerUntilFreed)
{
    void* pBlock = HeapMemory::Allocate(40);
    ASSERT_NE(pBlock, nullptr);
    std::vector<host::OutstandingEntry> entries = host::Ledger::Get().OutstandingEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "heap block");
    EXPECT_NE(entries[0].description.find("40 bytes"), std::string::npos);

    HeapMemory::Free(pBlock);
    HeapMemory::Free(nullptr);
    EXPECT_TRUE(host::Ledger::Get().OutstandingEntries().empty());
    // The allocation count is a running total; freeing the block does not lower it.
    EXPECT_EQ(host::HeapAllocationCount(), 1u);
}

TEST_F(HostScoringServicesTest, HeapFaultsStartAfterTheGivenSuccesses)
{
    // Two failures after one success: the four calls below succeed, fail, fail and succeed.
    host::FailNextCalls(host::CallSite::HeapAllocate, 2, 1);
    void* pFirst  = HeapMemory::Allocate(8);
    void* pSecond = HeapMemory::Allocate(8);
    void* pThird  = HeapMemory::Allocate(8);
    void* pFourth = HeapMemory::Allocate(8);

    EXPECT_NE(pFirst, nullptr);
    EXPECT_EQ(pSecond, nullptr);
    EXPECT_EQ(pThird, nullptr);
    EXPECT_NE(pFourth, nullptr);
    // Only the first and fourth calls produced blocks, and both must go back before the shared
    // tear-down looks at the ledger.
    HeapMemory::Free(pFirst);
    HeapMemory::Free(pFourth);
}

TEST_F(HostScoringServicesTest, FreeingABlockTwiceIsAViolationNotACrash)
{
    void* pBlock = HeapMemory::Allocate(16);
    HeapMemory::Free(pBlock);
    // The second free is recorded as one violation that names the call, and the test runs on.
    HeapMemory::Free(pBlock);

    std::vector<std::string> violations = host::Ledger::Get().Violations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("HeapMemory::Free"), std::string::npos);
    host::ResetPlatform(); // the violation was the point; the shared tear-down checks a clean ledger
}
} // namespace
