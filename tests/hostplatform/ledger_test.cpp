// Tests of the host ledger: what it reports, and that it is clean only when everything came back.
#include <thread>
#include <vector>

#include "hostplatform/control/ledger.h"
#include "hostplatform/internal/ledgerrecord.h"
#include "hostplatformfixture.h"

namespace test
{
namespace
{

using LedgerTest = HostPlatformTest;

// Plain, case-sensitive substring search: a fragment matches wherever it stands, so callers pass
// enough context, as in "size 4096", to pin down one record.
bool Mentions(const std::string& text, const std::string& fragment)
{
    return text.find(fragment) != std::string::npos;
}

// Depends on the fixture handing over a ledger without leftovers. The report of a clean ledger is
// the empty string, not a heading or an "all clear" text.
TEST_F(LedgerTest, CleanLedgerReportsNothing)
{
    EXPECT_TRUE(host::Ledger::Get().IsClean());
    EXPECT_EQ(host::Ledger::Get().Report(), "");
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u);
}

TEST_F(LedgerTest, ReportNamesEveryKindOfRecord)
{
    // The test uses only the addresses of these locals, as keys. &handle serves twice, for the
    // handle record and for the mapping made on it.
    int handle  = 0;
    int address = 0;
    host::detail::LedgerAddHandle(host::OutstandingHandle{"cam3-image", 17, 1, &handle});
    host::detail::LedgerAddMapping(&handle, &address, 4096);
    host::detail::LedgerOpenSensorConnection();
    host::detail::LedgerAddEntry("gyro data", 5, "12 samples");
    host::Ledger::Get().RecordViolation("double release of something");

    // Taken once, so that all fragments are looked for in the same text.
    std::string report = host::Ledger::Get().Report();
    EXPECT_FALSE(host::Ledger::Get().IsClean());
    // The record {"cam3-image", 17, 1} comes back as name, sequence number and mode, and mode 1 is
    // also spelled out as "acquire".
    EXPECT_TRUE(Mentions(report, "tbm 'cam3-image' seq 17 mode 1 (acquire)")) << report;
    EXPECT_TRUE(Mentions(report, "size 4096")) << report;
    EXPECT_TRUE(Mentions(report, "open sensor connections: 1")) << report;
    EXPECT_TRUE(Mentions(report, "gyro data #5: 12 samples")) << report;
    EXPECT_TRUE(Mentions(report, "double release of something")) << report;

    // None of the five records is taken back one by one. The reset has to drop them together, the
    // violation included.
    host::ResetPlatform();
    EXPECT_TRUE(host::Ledger::Get().IsClean());
}

TEST_F(LedgerTest, EachKindAloneMakesTheLedgerUnclean)
{
    // Plain function pointers suffice because the lambdas below capture nothing.
    struct Case
    {
        const CHAR* name;
        void (*record)();
        void (*undo)();
    };
    // Static, because a lambda that captures nothing can name these but not ordinary locals, and a
    // lambda with captures would not convert to the function pointers in Case.
    static int handle  = 0;
    static int address = 0;
    const Case cases[] = {
        {"handle",
         [] {
             host::detail::LedgerAddHandle(host::OutstandingHandle{"t", 1, 0, &handle});
         },
         [] { EXPECT_TRUE(host::detail::LedgerRemoveHandle(&handle)); }},
        {"mapping", [] { host::detail::LedgerAddMapping(&handle, &address, 8); },
         [] {
             // Null for the last argument: the caller does not want the recorded size. Sizes 8 and
             // 8 agree, so the answer is Exact.
             EXPECT_EQ(host::detail::LedgerRemoveMapping(&handle, &address, 8, nullptr),
                       host::detail::MappingRemoval::Exact);
         }},
        {"sensor connection", [] { host::detail::LedgerOpenSensorConnection(); },
         [] { EXPECT_TRUE(host::detail::LedgerCloseSensorConnection()); }},
        {"entry", [] { host::detail::LedgerAddEntry("ois data", 9, "x"); },
         [] { EXPECT_TRUE(host::detail::LedgerRemoveEntry("ois data", 9)); }},
    };
    for (const Case& c : cases)
    {
        // Puts the row's name on failures, also on those raised inside the undo lambdas, which do
        // not know their row.
        SCOPED_TRACE(c.name);
        c.record();
        EXPECT_FALSE(host::Ledger::Get().IsClean());
        c.undo();
        // Must hold before the next row starts; otherwise a leftover would make the next row's
        // "unclean" check pass by itself.
        EXPECT_TRUE(host::Ledger::Get().IsClean()) << host::Ledger::Get().Report();
    }
}

TEST_F(LedgerTest, RemovingWhatIsNotThereAnswersFalse)
{
    int handle  = 0;
    int address = 0;
    // These four calls meet an empty ledger. A miss is told by the return value, and the mapping
    // call has its own answer for it, NotFound.
    EXPECT_FALSE(host::detail::LedgerRemoveHandle(&handle));
    EXPECT_FALSE(host::detail::LedgerCloseSensorConnection());
    EXPECT_FALSE(host::detail::LedgerRemoveEntry("gyro data", 1));
    EXPECT_EQ(host::detail::LedgerRemoveMapping(&handle, &address, 8, nullptr), host::detail::MappingRemoval::NotFound);

    host::detail::LedgerAddEntry("gyro data", 1, "a");
    // An entry is found by kind and number together. With "gyro data" 1 present, "ois data" 1 and
    // "gyro data" 2 both miss, and neither miss may remove it, or the last call would fail.
    EXPECT_FALSE(host::detail::LedgerRemoveEntry("ois data", 1));
    EXPECT_FALSE(host::detail::LedgerRemoveEntry("gyro data", 2));
    EXPECT_TRUE(host::detail::LedgerRemoveEntry("gyro data", 1));
}

TEST_F(LedgerTest, UnmapPrefersTheMappingOfTheSameSize)
{
    int    buffer  = 0;
    int    address = 0;
    SIZE_T mapped  = 0;
    // Both mappings share buffer and address, so only the size tells them apart. The larger one
    // goes in first, so taking the first match would give OtherSize for 40.
    host::detail::LedgerAddMapping(&buffer, &address, 100);
    host::detail::LedgerAddMapping(&buffer, &address, 40);
    EXPECT_EQ(host::detail::LedgerRemoveMapping(&buffer, &address, 40, &mapped), host::detail::MappingRemoval::Exact);
    // No mapping of 60 is left. The one of 100 is removed all the same, the answer says that the
    // sizes differ, and mapped receives the recorded 100.
    EXPECT_EQ(host::detail::LedgerRemoveMapping(&buffer, &address, 60, &mapped),
              host::detail::MappingRemoval::OtherSize);
    EXPECT_EQ(mapped, 100u);
    EXPECT_TRUE(host::Ledger::Get().OutstandingMappings().empty());
}

TEST_F(LedgerTest, ViolationsKeepTheirOrder)
{
    // One violation comes through the printf-style call and one as a finished string; both land in
    // the same list in call order.
    host::detail::LedgerViolation("first %d", 1);
    host::Ledger::Get().RecordViolation("second");
    EXPECT_EQ(Violations(), (std::vector<std::string>{"first 1", "second"}));
    ExpectViolationsAndReset({"first 1", "second"});
}

using LedgerConcurrencyTest = HostPlatformTest;

TEST_F(LedgerConcurrencyTest, RecordsFromManyThreadsAreAllKept)
{
    const int                kThreads = 4;
    const int                kRounds  = 500;
    // Sized before the threads start, so the elements never move and each thread has its own
    // address as handle key.
    std::vector<int>         handles(kThreads);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index)
    {
        threads.emplace_back(
            [&, index]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    host::detail::LedgerAddHandle(
                        host::OutstandingHandle{"t", static_cast<UINT32>(round), 0, &handles[index]});
                    host::detail::LedgerOpenSensorConnection();
                    // No other thread uses this key, so the removal must succeed however the
                    // threads interleave.
                    EXPECT_TRUE(host::detail::LedgerRemoveHandle(&handles[index]));
                    // The connection count is shared, but each close follows an open of the same
                    // thread, so the count is at least 1 here and the close cannot miss.
                    EXPECT_TRUE(host::detail::LedgerCloseSensorConnection());
                    host::detail::LedgerViolation("thread %d round %d", index, round);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_TRUE(host::Ledger::Get().OutstandingHandles().empty());
    EXPECT_EQ(host::Ledger::Get().OpenSensorConnections(), 0u);
    // 4 threads times 500 rounds: 2000 violations, none lost to a race. Their order across threads
    // is left open.
    EXPECT_EQ(Violations().size(), static_cast<size_t>(kThreads * kRounds));
    host::ResetPlatform();
}

} // namespace
} // namespace test
