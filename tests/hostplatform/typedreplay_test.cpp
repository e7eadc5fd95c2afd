// The replays the seam lines provide: every kind the call table marks ReplayTyped has exactly one.
#include <gtest/gtest.h>

#include <vector>

#include "replay/callkinds.h"
#include "seam/replaybytype.h"
#include "support/holdertest.h"

namespace
{
using host::detail::CallKind;
using host::detail::ReplayGroup;

struct TableRow
{
    CallKind    kind;
    ReplayGroup group;
};

// HOST_CALLS applies the macro to each row of the call table, and fault, site and compare are
// dropped. A kind added to the table is thus tested without a change here.
std::vector<TableRow> TableRows()
{
    return {
#define HOST_TABLE_ROW(kind, fault, site, group, compare) {CallKind::kind, ReplayGroup::group},
        HOST_CALLS(HOST_TABLE_ROW)
#undef HOST_TABLE_ROW
    };
}

// Needed as a function with an address different from the registered one.
VOID AnotherReplay(const host::detail::ReplayArgs&, host::detail::ReplayAnswer& answer)
{
    answer.code = -1;
}

class TypedReplayTest : public test::HolderTest
{
};

TEST_F(TypedReplayTest, EveryTypedKindHasTheReplayOfItsOneSeamLine)
{
    EXPECT_EQ(host::detail::TypedReplayConflicts(), 0u) << "a typed kind has two seam lines";
    for (const TableRow& row : TableRows())
    {
        bool registered = host::detail::TypedReplayOf(row.kind) != nullptr;
        // Works both ways: a typed kind must have a replay, and a kind of another group must have
        // none.
        EXPECT_EQ(registered, row.group == ReplayGroup::ReplayTyped) << host::detail::NameOfCallKind(row.kind);
    }
}

TEST_F(TypedReplayTest, ASecondReplayForAKindIsRefusedAndTheFirstStays)
{
    // Read first, so that only the growth of the counter is judged.
    const uint32_t                    conflicts = host::detail::TypedReplayConflicts();
    const host::detail::TypedReplayFn first     = host::detail::TypedReplayOf(CallKind::TraceNote);
    ASSERT_NE(first, nullptr);

    EXPECT_TRUE(host::detail::RegisterTypedReplay(CallKind::TraceNote, first)) << "the same line again is no conflict";
    EXPECT_FALSE(host::detail::RegisterTypedReplay(CallKind::TraceNote, &AnotherReplay));
    EXPECT_EQ(host::detail::TypedReplayOf(CallKind::TraceNote), first);
    // Grows by exactly one: repeating the same function adds nothing, the refused one adds 1.
    EXPECT_EQ(host::detail::TypedReplayConflicts(), conflicts + 1);
    // Count has no replay, and asking for it must answer null.
    EXPECT_EQ(host::detail::TypedReplayOf(CallKind::Count), nullptr);
}

} // namespace
