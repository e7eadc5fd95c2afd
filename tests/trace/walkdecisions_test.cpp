// The decisions the walks report while tracing is on: one per frame looked at, naming the walk, the
// frame, whether it was taken and the rule that decided it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "hostplatform/control/hosttrace.h"
#include "select/selectionsteps.h"
#include "support/casename.h"
#include "support/selectfixture.h"

namespace
{
using HolderTrace::Reason;
using HolderTrace::Walk;
using test::Frames;
using test::Then;
using test::WalkTest;
using test::WithAe;
using test::WithAeForZsl;
using test::WithFrameType;
using test::WithoutTimestamp;
using test::WithStatus;
using test::ZslFrame;

/// One expected decision.
struct Decided
{
    UINT32 sequenceId;
    bool   taken;
    Reason reason;
};

// Needed to compare whole vectors of decisions, which checks their number and order along with
// each field.
bool operator==(const Decided& left, const Decided& right)
{
    return std::tie(left.sequenceId, left.taken, left.reason) == std::tie(right.sequenceId, right.taken, right.reason);
}

// Lets GoogleTest show a differing list as readable decisions with the name of the rule.
std::ostream& operator<<(std::ostream& stream, const Decided& decided)
{
    return stream << decided.sequenceId << (decided.taken ? " taken " : " passed ")
                  << HolderTrace::NameOfReason(decided.reason);
}

/// The decisions of `walk` among the recorded events, in order.
std::vector<Decided> DecisionsOf(Walk walk)
{
    // Filters by walk, so decisions of another walk or of the ordering do not disturb the expected
    // list.
    std::vector<Decided> decisions;
    for (const host::TraceEvent& event : host::TraceEvents())
    {
        if (event.type == host::TraceEvent::Type::Decision && event.walk == walk)
        {
            decisions.push_back(Decided{event.sequenceId, event.taken, event.reason});
        }
    }
    return decisions;
}

/// A fault on the newest frame, injected after the ring is filled.
enum class Fault
{
    // The ring stays as it was filled.
    None,
    MetadataFetch,  ///< the metadata TBM gives no handle
    MetadataTarget, ///< the metadata TBM's frame has no ChiMetadata
    ImageFetch,     ///< the image TBM gives no handle
};

struct WalkCase
{
    const char*           name;
    Walk                  walk;
    std::vector<ZslFrame> frames; ///< oldest first; sequence ids 0, 1, ...
    // How many frames the walk is asked for. Once it has them it stops, so older frames get no
    // decision.
    UINT32                wanted;
    // The newest frame already used: it and the older ones count as used. With 2, frames 2, 1 and
    // 0 are passed over and 3 is still new.
    UINT32                lastZslFrame;
    Fault                 fault;
    bool                  windowEndsBeforeNewest; ///< consumer walk: the window ends at the second newest frame
    // In the order the frames are looked at, which is newest first for both walks here, the
    // reverse of `frames`.
    std::vector<Decided>  expected;
};

void PrintTo(const WalkCase& walkCase, std::ostream* pStream)
{
    *pStream << walkCase.name;
}

class WalkDecisionTest : public WalkTest, public ::testing::WithParamInterface<WalkCase>
{
protected:
    // Only the newest frame is made faulty. Both walks start there, so the fault is met first, and
    // the next older frame shows whether the walk goes on after it.
    void Inject(Fault fault, UINT32 newest)
    {
        switch (fault)
        {
        case Fault::MetadataFetch:
            m_pCamera->Metadata()->FailFetch(newest, CDKResultETimeout, true, 10);
            break;
        case Fault::MetadataTarget:
            // Differs from a failed fetch in that the handle is still given and only the metadata
            // behind it is gone, which the walks report under another reason.
            m_pCamera->Metadata()->RemoveTarget(newest);
            break;
        case Fault::ImageFetch:
            m_pCamera->Image()->FailFetch(newest, CDKResultETimeout, true, 10);
            break;
        case Fault::None:
            break;
        }
    }

    void RunWalk(const WalkCase& walkCase, const std::vector<UINT32>& ids)
    {
        Prepare(walkCase.wanted);
        // The AE-gated walk is given no time window, so it is run before one is worked out, and
        // windowEndsBeforeNewest has no effect on it.
        if (walkCase.walk == Walk::AeGated)
        {
            RunAeGatedWalk(*m_pHolder, m_info, m_parameter);
            return;
        }
        // Ending the window early needs at least two frames. With ids 0, 1 and 2 the window ends
        // at the timestamp of frame 1: frame 2 lies outside, while frame 1 is still taken, so the
        // end itself belongs to the window.
        UINT32 windowEnd   = walkCase.windowEndsBeforeNewest ? ids[ids.size() - 2] : ids.back();
        UINT64 lastShutter = SensorTimestampOf(windowEnd);
        m_pHolder->SelectFromConsumer(m_info, m_parameter, lastShutter, 0, lastShutter);
    }
};

TEST_P(WalkDecisionTest, ReportsOneDecisionPerFrameByItsRule)
{
    const WalkCase& walkCase = GetParam();
    MakeCamera();
    std::vector<UINT32> ids = FillZslRingBuffer(walkCase.frames);
    // Comes after the fill, which supplies the id, and before the walk. The ring must not be
    // empty, because back() is undefined on an empty vector.
    Inject(walkCase.fault, ids.back());
    m_pHolder->SetLastZSLFrameinTBM(walkCase.lastZslFrame);
    // Enabled last, so that neither filling the ring nor injecting the fault can add to the log.
    host::EnableTrace(true);

    RunWalk(walkCase, ids);

    host::EnableTrace(false);
    EXPECT_EQ(DecisionsOf(walkCase.walk), walkCase.expected);
    // Covers the decisions of whatever walk reported them, not only the one under test: the taken
    // flag has to agree with the reason, and only Taken and TakenUnchecked stand for a taken
    // frame.
    for (const host::TraceEvent& event : host::TraceEvents())
    {
        if (event.type == host::TraceEvent::Type::Decision)
        {
            bool takes = event.reason == Reason::Taken || event.reason == Reason::TakenUnchecked;
            EXPECT_EQ(event.taken, takes) << "frame " << event.sequenceId;
        }
    }
    // Holds for the fault cases too: a walk may not keep a frame after it returns, whether it took
    // the frame, passed over it or failed to fetch it.
    EXPECT_TRUE(HeldFrames().empty());
}

// A short name that keeps the tables below readable.
const Reason kTaken = Reason::Taken;

// Some rules skip one frame and others end the walk. A corrupt frame 2 is passed over and frame 1
// taken in its place, but after unsettled frames 5, 4 and 3 the consumer walk stops, although 2, 1
// and 0 are settled. Asked for nothing, it still reports one decision, EnoughFrames, on the newest
// frame. The walks also differ on a frame without metadata: the consumer walk passes over it,
// while the AE-gated walk takes it unchecked.
INSTANTIATE_TEST_SUITE_P(
    Rules, WalkDecisionTest,
    ::testing::Values(WalkCase{"consumer takes the newest frames",
                               Walk::Consumer,
                               Frames(3),
                               2,
                               0,
                               Fault::None,
                               false,
                               {{2, true, kTaken}, {1, true, kTaken}}},
                      WalkCase{"consumer passes over used frames",
                               Walk::Consumer,
                               Frames(4),
                               2,
                               2,
                               Fault::None,
                               false,
                               {{3, true, kTaken},
                                {2, false, Reason::AlreadyUsed},
                                {1, false, Reason::AlreadyUsed},
                                {0, false, Reason::AlreadyUsed}}},
                      WalkCase{"consumer passes over a frame outside the window",
                               Walk::Consumer,
                               Frames(3),
                               1,
                               0,
                               Fault::None,
                               true,
                               {{2, false, Reason::OutsideWindow}, {1, true, kTaken}}},
                      WalkCase{"consumer passes over a corrupt frame",
                               Walk::Consumer,
                               Then(Frames(2), {WithStatus(2, 1)}),
                               1,
                               0,
                               Fault::None,
                               false,
                               {{2, false, Reason::Corrupt}, {1, true, kTaken}}},
                      WalkCase{"consumer passes over a frame with status word 0",
                               Walk::Consumer,
                               Then(Frames(2), {WithStatus(0, 0)}),
                               1,
                               0,
                               Fault::None,
                               false,
                               {{2, false, Reason::NotIntact}, {1, true, kTaken}}},
                      WalkCase{"consumer passes over a frame whose image cannot be fetched",
                               Walk::Consumer,
                               Frames(3),
                               1,
                               0,
                               Fault::ImageFetch,
                               false,
                               {{2, false, Reason::NotIntact}, {1, true, kTaken}}},
                      WalkCase{"consumer passes over a frame whose metadata cannot be fetched",
                               Walk::Consumer,
                               Frames(3),
                               1,
                               0,
                               Fault::MetadataFetch,
                               false,
                               {{2, false, Reason::FetchFailed}, {1, true, kTaken}}},
                      WalkCase{"consumer passes over a frame without metadata",
                               Walk::Consumer,
                               Frames(3),
                               1,
                               0,
                               Fault::MetadataTarget,
                               false,
                               {{2, false, Reason::NoMetadata}, {1, true, kTaken}}},
                      WalkCase{"consumer passes over a frame without timestamp",
                               Walk::Consumer,
                               Then(Frames(2), {WithoutTimestamp()}),
                               1,
                               0,
                               Fault::None,
                               false,
                               {{2, false, Reason::NoTimestamp}, {1, true, kTaken}}},
                      WalkCase{"consumer stops at three unsettled frames",
                               Walk::Consumer,
                               Then(Frames(3), Frames(3, WithAe(1))),
                               2,
                               0,
                               Fault::None,
                               false,
                               {{5, false, Reason::AeNotSettled},
                                {4, false, Reason::AeNotSettled},
                                {3, false, Reason::AeNotSettled}}},
                      WalkCase{"consumer drops a manual-exposure frame",
                               Walk::Consumer,
                               Then(Frames(2), {WithFrameType(3)}),
                               1,
                               0,
                               Fault::None,
                               false,
                               {{2, false, Reason::ManualExposure}, {1, true, kTaken}}},
                      WalkCase{"consumer wanting nothing has enough",
                               Walk::Consumer,
                               Frames(2),
                               0,
                               0,
                               Fault::None,
                               false,
                               {{1, false, Reason::EnoughFrames}}},
                      WalkCase{"AE-gated walk takes settled frames",
                               Walk::AeGated,
                               Frames(3),
                               2,
                               0,
                               Fault::None,
                               false,
                               {{2, true, kTaken}, {1, true, kTaken}}},
                      WalkCase{"AE-gated walk passes over used frames",
                               Walk::AeGated,
                               Frames(3),
                               2,
                               1,
                               Fault::None,
                               false,
                               {{2, true, kTaken}, {1, false, Reason::AlreadyUsed}, {0, false, Reason::AlreadyUsed}}},
                      WalkCase{"AE-gated walk passes over unsettled frames",
                               Walk::AeGated,
                               Then(Frames(2), {WithAeForZsl(1)}),
                               1,
                               0,
                               Fault::None,
                               false,
                               {{2, false, Reason::AeNotSettled}, {1, true, kTaken}}},
                      WalkCase{"AE-gated walk passes over a frame it cannot fetch",
                               Walk::AeGated,
                               Frames(3),
                               1,
                               0,
                               Fault::MetadataFetch,
                               false,
                               {{2, false, Reason::FetchFailed}, {1, true, kTaken}}},
                      WalkCase{"AE-gated walk takes a frame without metadata unchecked",
                               Walk::AeGated,
                               Frames(3),
                               1,
                               0,
                               Fault::MetadataTarget,
                               false,
                               {{2, true, Reason::TakenUnchecked}}},
                      WalkCase{"AE-gated walk drops a manual-exposure frame",
                               Walk::AeGated,
                               Then(Frames(2), {WithFrameType(2)}),
                               1,
                               0,
                               Fault::None,
                               false,
                               {{2, false, Reason::ManualExposure}, {1, true, kTaken}}}),
    [](const ::testing::TestParamInfo<WalkCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

/// How one producer entry answers the walk's look at its metadata.
enum class Entry
{
    // Metadata can be fetched and read, so the entry is taken after its check.
    Fine,
    // Its metadata shows manual exposure, which is a reason to drop the entry.
    Manual,
    // The metadata fetch times out. Unlike the consumer walk, this walk takes such an entry
    // without a check.
    NoHandle,
    // The fetch gives a handle but there is no metadata behind it; the entry is also taken
    // unchecked.
    NoMetadata,
};

struct ProducerCase
{
    const char*          name;
    // In the order the walk looks at them, lowest id first, unlike the consumer walk.
    std::vector<Entry>   entries; ///< the producer list; sequence ids 1, 2, ...
    // How many frames are still wanted. It also limits how many entries are looked at: with 2,
    // only ids 1 and 2 get a decision, even when one of them is passed over.
    UINT32               missing;
    // Entries up to this id count as used. The value 0 lies below the first id and so marks none.
    UINT32               lastZslFrame;
    std::vector<Decided> expected;
};

void PrintTo(const ProducerCase& producerCase, std::ostream* pStream)
{
    *pStream << producerCase.name;
}

class ProducerDecisionTest : public WalkTest, public ::testing::WithParamInterface<ProducerCase>
{
};

TEST_P(ProducerDecisionTest, ReportsEachEntryLookedAt)
{
    const ProducerCase& producerCase = GetParam();
    test::CameraOptions options;
    // Starting at 1 keeps id 0 free, so that a last used frame of 0 can mean that no entry has
    // been used.
    options.firstSequenceId = 1;
    MakeCamera(options);
    std::vector<UINT32> ids;
    for (Entry entry : producerCase.entries)
    {
        // Only the manual entry differs in the frame itself. The other two kinds start as ordinary
        // frames and are spoiled afterwards, because the fault needs the id that AddZslFrame
        // returns.
        UINT32 id = AddZslFrame((entry == Entry::Manual) ? WithFrameType(3) : ZslFrame());
        if (entry == Entry::NoHandle)
        {
            m_pCamera->Metadata()->FailFetch(id, CDKResultETimeout, true);
        }
        if (entry == Entry::NoMetadata)
        {
            m_pCamera->Metadata()->RemoveTarget(id);
        }
        ids.push_back(id);
    }
    m_pHolder->SetLastZSLFrameinTBM(producerCase.lastZslFrame);
    // Has to come before the assignments below, which replace the lists and the parameter for this
    // walk.
    Prepare(producerCase.missing);
    // With the consumer list empty and the ids placed in the producer list, the outcome depends on
    // the producer walk alone.
    m_info.consumerList = {};
    m_info.producerList = ids;
    // Sized by the number of entries, so there is room even if every one of them were taken.
    m_parameter         = FrameSelectFrameParameter(ids.size());
    host::EnableTrace(true);

    // Called directly, without a consumer walk before it, so `missing` is exactly what the case
    // says.
    m_pHolder->SelectFromProducer(m_info, m_parameter);

    host::EnableTrace(false);
    EXPECT_EQ(DecisionsOf(Walk::Producer), producerCase.expected);
    // Applies to entries taken unchecked as well: a fetch that failed or found no metadata may not
    // leave a handle behind.
    EXPECT_TRUE(HeldFrames().empty());
}

// Entries passed over are not made up for. In the first case two frames are missing: id 1 is
// already used, id 2 is taken unchecked, and the walk ends with one frame although 3, 4 and 5 are
// fine. The list must also be longer than the number missing: four entries are enough for two
// missing frames, but three are not, and then no entry is looked at and the expected list is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProducerDecisionTest,
    ::testing::Values(ProducerCase{"used entries are passed over and unready ones taken unchecked",
                                   {Entry::Fine, Entry::NoHandle, Entry::Fine, Entry::Fine, Entry::Fine},
                                   2,
                                   1,
                                   {{1, false, Reason::AlreadyUsed}, {2, true, Reason::TakenUnchecked}}},
                      ProducerCase{"fine entries are taken",
                                   {Entry::Fine, Entry::Fine, Entry::Fine, Entry::Fine},
                                   2,
                                   0,
                                   {{1, true, Reason::Taken}, {2, true, Reason::Taken}}},
                      ProducerCase{"a manual-exposure entry is dropped",
                                   {Entry::Manual, Entry::Fine, Entry::Fine, Entry::Fine},
                                   2,
                                   0,
                                   {{1, false, Reason::ManualExposure}, {2, true, Reason::Taken}}},
                      ProducerCase{"an entry without metadata is taken unchecked",
                                   {Entry::NoMetadata, Entry::Fine, Entry::Fine},
                                   1,
                                   0,
                                   {{1, true, Reason::TakenUnchecked}}},
                      ProducerCase{"a list too short for the frames missing looks at nothing",
                                   {Entry::Fine, Entry::Fine, Entry::Fine},
                                   2,
                                   0,
                                   {}}),
    [](const ::testing::TestParamInfo<ProducerCase>& caseInfo) { return test::CaseName(caseInfo.param.name); });

} // namespace
